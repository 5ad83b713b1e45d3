// 3D colour lookup tables: the trilinear lookup against a plain double
// reference at random points, its ends and strengths, inputs outside the
// cube (read under the sanitizers with a block of exactly 4 N³ values), the
// empty table, and the store that always answers with an empty handle.

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colorlut3d.h"
#include "kxengine/colour/colorlut3dstore.h"

using namespace kxengine;

namespace {

// A usable table of edge n with random cells, or the identity when asked.
ColorLut3DHandle makeTable(unsigned n, unsigned seed, bool identity = false)
{
    auto table = std::make_shared<ColorLut3D>();
    const std::size_t values = 4u * n * n * n;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot
    // stand in a function that returns a handle.
    EXPECT_TRUE(table->samples.resize(values, sizeof(std::uint16_t)));
    std::uint16_t* cells = table->samples.as<std::uint16_t>();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 65535);
    for (unsigned bi = 0; bi < n; ++bi) {
        for (unsigned gi = 0; gi < n; ++gi) {
            for (unsigned ri = 0; ri < n; ++ri) {
                // Four values per cell, with red running fastest, then green, then blue. With n =
                // 5, the cell (ri 1, gi 2, bi 3) is number 1 + 10 + 75 = 86 and starts at value
                // 344. reference() walks the cells in the same order.
                std::uint16_t* c = cells + 4 * (ri + n * gi + n * n * bi);
                // The edge must be at least 2, since an edge of 1 would divide by zero here. An
                // edge of 5 puts the cells 16383.75 apart.
                const double step = 65535.0 / (n - 1);
                c[0] = identity ? static_cast<std::uint16_t>(std::lround(ri * step)) : value(rng);
                c[1] = identity ? static_cast<std::uint16_t>(std::lround(gi * step)) : value(rng);
                c[2] = identity ? static_cast<std::uint16_t>(std::lround(bi * step)) : value(rng);
                // The fourth value is random even in an identity table, so tests on such a table
                // compare only the first three.
                c[3] = value(rng);
            }
        }
    }
    table->edgeSize = n;
    // The scale takes a sample to cell units: 65535 lands on n - 1, the last cell of an axis.
    table->scale = static_cast<float>(n - 1) / 65535.f;
    // The highest cell a lookup may start from, one below the last, because it also reads the
    // neighbour at +1. For n = 2 this is 0.
    table->maxIndex = static_cast<float>(n - 2);
    return table;
}

// Trilinear interpolation in double, over the eight cells that surround
// the point (clamped to the cube).
void reference(const ColorLut3D& t, double r, double g, double b, double strength, double out[4])
{
    const unsigned n = t.edgeSize;
    const std::uint16_t* cells = t.samples.as<std::uint16_t>();
    const double c[3] = {r * (n - 1) / 65535.0, g * (n - 1) / 65535.0, b * (n - 1) / 65535.0};
    unsigned i0[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
        // Clamping comes before the cast, as a negative double has no defined conversion to
        // unsigned. At 65535 the floor is n - 1, which becomes n - 2, and the fraction below is
        // then 1 instead of 0.
        i0[k] = static_cast<unsigned>(std::min(std::max(std::floor(c[k]), 0.0), double(n - 2)));
        f[k] = c[k] - i0[k];
    }
    const double in[4] = {r, g, b, 0.0};
    for (int v = 0; v < 4; ++v) {
        double sum = 0.0;
        for (int corner = 0; corner < 8; ++corner) {
            // The bits of corner choose the near or far cell on each axis: corner 5 is binary 101,
            // so red and blue take the far cell and green the near one.
            const unsigned dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
            const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
            sum += w * cells[4 * ((i0[0] + dr) + n * (i0[1] + dg) + n * n * (i0[2] + db)) + v];
        }
        // The input has no fourth value and counts as 0 there, so out[3] is the interpolated value
        // times the strength.
        out[v] = in[v] + (sum - in[v]) * strength;
    }
}

} // namespace

TEST(ColorLut3D, LookupMatchesTheTrilinearReference)
{
    // Edge 2 is the smallest table: its only start cell is 0, so every point is blended from the
    // same eight cells.
    for (unsigned n : {2u, 5u, 17u}) {
        SCOPED_TRACE(n);
        const ColorLut3DHandle table = makeTable(n, n);
        std::mt19937 rng(7u);
        std::uniform_real_distribution<float> value(0.f, 65535.f);
        std::vector<float> r(64), g(64), b(64), out(4 * 64);
        for (int i = 0; i < 64; ++i) {
            r[i] = value(rng), g[i] = value(rng), b[i] = value(rng);
        }
        for (float strength : {0.f, 0.35f, 1.f}) {
            table->applyRows(strength, 64, r.data(), g.data(), b.data(), out.data());
            for (int i = 0; i < 64; ++i) {
                double expected[4];
                reference(*table, r[i], g[i], b[i], strength, expected);
                for (int v = 0; v < 4; ++v) {
                    // Floats between 32768 and 65536 are 1/256 apart, so 0.05 leaves room for
                    // about a dozen rounding steps.
                    ASSERT_NEAR(out[4 * i + v], expected[v], 0.05) << "pixel " << i << " value " << v;
                }
            }
        }
    }
}

TEST(ColorLut3D, EndsAndStrengths)
{
    const ColorLut3DHandle table = makeTable(9, 3u);
    const std::uint16_t* cells = table->samples.as<std::uint16_t>();
    const float r[2] = {0.f, 65535.f}, g[2] = {0.f, 65535.f}, b[2] = {0.f, 65535.f};
    float out[8];
    table->applyRows(1.f, 2, r, g, b, out);
    // The last of the 729 cells starts at value 4 × 728 = 2912.
    const std::size_t last = 4 * (9 * 9 * 9 - 1);
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(out[v], cells[v]) << "first cell exactly";
        EXPECT_NEAR(out[4 + v], cells[last + v], 0.1f) << "last cell, fractions 1";
    }
    // Strength 0: the input colour and 0 as the fourth value.
    const float pr[1] = {1234.5f}, pg[1] = {40000.f}, pb[1] = {65000.f};
    table->applyRows(0.f, 1, pr, pg, pb, out);
    EXPECT_EQ(out[0], 1234.5f);
    EXPECT_EQ(out[1], 40000.f);
    EXPECT_EQ(out[2], 65000.f);
    EXPECT_EQ(out[3], 0.f);
}

TEST(ColorLut3D, IdentityTableReturnsItsInput)
{
    const ColorLut3DHandle table = makeTable(33, 1u, true);
    // Cells of edge 33 lie about 2047.97 apart and are rounded to integers, so each is off by up
    // to 0.5. A blend of them inside the cube is off by no more than that, which the tolerance of
    // 1 covers.
    const float r[3] = {0.f, 12345.f, 65535.f}, g[3] = {65535.f, 777.f, 30000.f}, b[3] = {5.f, 50000.f, 0.f};
    float out[12];
    table->applyRows(1.f, 3, r, g, b, out);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[4 * i], r[i], 1.f);
        EXPECT_NEAR(out[4 * i + 1], g[i], 1.f);
        EXPECT_NEAR(out[4 * i + 2], b[i], 1.f);
    }
}

TEST(ColorLut3D, InputsOutsideTheCubeReadOnlyItsCells)
{
    // Below 0 extends the first cells, above 65535 the last ones; NaN and
    // infinities start at a corner. The block holds exactly 4 N³ values, so
    // a read past it shows under the sanitizers.
    const ColorLut3DHandle table = makeTable(4, 11u, true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Edge 4 puts the cells exactly 21845 apart, so the identity has no rounding of its own. Red
    // at -30000 starts from cell 0 with a fraction of about -1.373, and 21845 × -1.373 gives back
    // about -30000. Only red and green of the first two pixels are compared; the other pixels are
    // there for their reads.
    const float r[6] = {-30000.f, 90000.f, nan, -inf, inf, -1.f};
    const float g[6] = {-1.f, 70000.f, 100.f, 0.f, 0.f, -1e30f};
    const float b[6] = {-65535.f, 1e9f, 100.f, 0.f, 0.f, 1e30f};
    float out[24];
    table->applyRows(1.f, 6, r, g, b, out);
    // The identity extended keeps the value.
    EXPECT_NEAR(out[0], -30000.f, 2.f);
    EXPECT_NEAR(out[1], -1.f, 2.f);
    EXPECT_NEAR(out[4], 90000.f, 2.f);
    EXPECT_NEAR(out[5], 70000.f, 2.f);
}

TEST(ColorLut3D, EmptyTable)
{
    ColorLut3D table;
    EXPECT_FALSE(table.isValid());
    EXPECT_EQ(table.fileName(), "");
    EXPECT_EQ(table.profileName(), "sRGB");
    // A failed load has to report false and leave the table invalid.
    EXPECT_FALSE(table.load("film.png"));
    EXPECT_FALSE(table.isValid());
}

namespace {

// Counts each kind of call from a store. The counters are plain ints, so the observer suits a
// store used from one thread.
struct CountingObserver : CacheObserver {
    void entryDiscarded(const std::string&, const ColorLut3DHandle&) override { ++discarded; }
    void entryDisplaced(const std::string&, const ColorLut3DHandle&) override { ++displaced; }
    void entryRemoved(const std::string&, const ColorLut3DHandle&) override { ++removed; }
    void cacheDestroyed() override { ++destroyed; }
    int discarded = 0, displaced = 0, removed = 0, destroyed = 0;
};

} // namespace

TEST(ColorLut3DStore, AnswersEveryNameWithAnEmptyHandle)
{
    ColorLut3DStore& store = ColorLut3DStore::instance();
    EXPECT_EQ(&store, &ColorLut3DStore::instance());
    for (const char* name : {"", "film.png", "/no/such/file.cube"}) {
        EXPECT_EQ(store.tableFor(name), nullptr) << name;
    }
    store.purgeCache();
    EXPECT_EQ(store.cachedCount(), 0u);
}

TEST(ColorLut3DStore, TellsItsObserverThatTheCacheIsGone)
{
    // Declared outside the block so that it outlives the store, which calls cacheDestroyed() on it
    // when the block ends.
    CountingObserver observer;
    {
        ColorLut3DStore store;
        store.setObserver(&observer);
        store.purgeCache();
        // Purging a cache that holds nothing must not report a removal.
        EXPECT_EQ(observer.removed, 0);
    }
    EXPECT_EQ(observer.destroyed, 1);
    EXPECT_EQ(observer.discarded, 0);
}

TEST(ColorLut3DStore, OverlappingJobsAskAndPurgeTogether)
{
    ColorLut3DStore store;
    std::vector<std::thread> jobs;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // store can be taken by reference, since every thread is joined before it goes out of
        // scope.
        jobs.emplace_back([&store, t] {
            for (int i = 0; i < 2000; ++i) {
                EXPECT_EQ(store.tableFor("film" + std::to_string(t)), nullptr);
                store.purgeCache();
            }
        });
    }
    // Joining comes before the count is read, and destroying a thread that is still joinable would
    // end the process.
    for (std::thread& job : jobs) {
        job.join();
    }
    EXPECT_EQ(store.cachedCount(), 0u);
}
