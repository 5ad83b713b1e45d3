// Film grain: the permutation, simplex noise against an independent
// reference, the whole grain of a pixel against a slow reference, strength
// 0, the response across the tonal range, lightness beyond the table, an
// empty area, and the planes it must not touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/filmgrain.h"

using namespace kxengine;

namespace {

// Simplex noise from its definition, in double: skew to the simplex
// lattice, rank the offsets to find the simplex, sum the four corners'
// radial kernels times their gradients.
double referenceSimplex(double x, double y, double z)
{
    // The order of the twelve rows matters as much as their content: the hash modulo 12 is an
    // index into it, so a reordered table would give a different noise field.
    static const int gradients[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                                         {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
    const int* P = filmGrainPermutation();
    // The lookups nest z first, then y, then x. In C++ % keeps the sign of its left side, so 256
    // is added before the second %: -1 becomes 255 and not an index before the table.
    auto hashAt = [&](int i, int j, int k) {
        const int a = P[((k % 256) + 256) % 256];
        const int b = P[(((j + a) % 256) + 256) % 256];
        return P[(((i + b) % 256) + 256) % 256] % 12;
    };
    // Exact integers at or below 0 step one lower.
    auto lattice = [](double v) { return v > 0 ? static_cast<int>(v) : static_cast<int>(v) - 1; };
    // Worked through for (1, 2, 3): s = 2 gives cell (3, 4, 5), t = 12 / 6 = 2, and the offset on
    // each axis is 0, so the point sits exactly on a lattice corner.
    const double s = (x + y + z) / 3.0;
    const int cell[3] = {lattice(x + s), lattice(y + s), lattice(z + s)};
    const double t = (cell[0] + cell[1] + cell[2]) / 6.0;
    const double origin[3] = {x - cell[0] + t, y - cell[1] + t, z - cell[2] + t};

    // The simplex steps along the axes by decreasing offset; ties step the
    // earlier axis first.
    std::array<int, 3> order = {0, 1, 2};
    // The sort has to be stable, because equal offsets must keep the order 0, 1, 2; integer points
    // such as (1, 2, 3) have three equal offsets.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return origin[a] > origin[b]; });
    double sum = 0.0;
    int step[3] = {0, 0, 0};
    // Corner 0 is the cell itself and each later corner steps one more axis, so the last is always
    // (1, 1, 1) from the cell.
    for (int corner = 0; corner < 4; ++corner) {
        if (corner > 0) {
            step[order[static_cast<std::size_t>(corner - 1)]] = 1;
        }
        double d[3];
        for (int a = 0; a < 3; ++a) {
            // Each step along one axis moves the unskewed corner back by 1/6 on all three axes;
            // the last corner's offset is therefore origin - 1 + 3/6.
            d[a] = origin[a] - step[a] + corner / 6.0;
        }
        const double r = 0.6 - d[0] * d[0] - d[1] * d[1] - d[2] * d[2];
        // Corners out of reach must be skipped, since the even power below would turn a negative r
        // into a positive contribution.
        if (r < 0) {
            continue;
        }
        const int* g = gradients[hashAt(cell[0] + step[0], cell[1] + step[1], cell[2] + step[2])];
        sum += r * r * r * r * (g[0] * d[0] + g[1] * d[1] + g[2] * d[2]);
    }
    return sum;
}

// The film response of base k / 127 at noise column j, in double.
double referenceResponse(int k, int j)
{
    // The constants 1.0004 and 0.0002 widen the curve slightly past 0 to 1, which keeps the
    // logarithm finite at both ends: its argument is 5001 at x = 0 and about 0.0002 at x = 1.
    const double x = k / 127.0;
    // Inverts the S-curve to find where the base lies on it, then shifts that position by the
    // noise, from -0.5 at column 0 to +0.5 at column 127.
    const double d = 0.5 - 0.25 * 1.0004 * std::log(1.0004 / (x + 0.0002) - 1.0) + (j / 127.0 - 0.5);
    // Runs the shifted position through the curve again. Without a shift this returns x itself, so
    // the response is zero at the imaginary column 63.5.
    const double y = 1.0004 / (std::exp((0.5 - d) * 4.0 / 1.0004) + 1.0) - 0.0002;
    return (y - x) * 32768.0;
}

// The change of lightness L at (x, y) for the call's five ints, scale 1.
double referenceGrain(double L, int x, int y, int coarseness, int strength, int normaliser, int w, int h)
{
    const double octaves[3][2] = {{0.491, 0.234}, {0.9441, 0.785}, {1.728, 1.215}};
    // For coarseness 400 this is about 1.15 / 800 = 0.00144. Multiplied by the shorter side below,
    // it ties the grain size to the picture size.
    const double q = (coarseness / 213.2 * 8 / 100 + 1) / 800;
    const double m = std::min(w, h);
    // A normaliser below 1 counts as 1, which keeps the division finite; 100 gives N = 1.
    const double N = 1.0 / (std::max(normaliser, 1) / 100.0);
    double noise = 0.0;
    for (int o = 0; o < 3; ++o) {
        // The octave number doubles as the z coordinate, so the three octaves read different
        // slices of the noise.
        noise += octaves[o][1] * 32 *
                 referenceSimplex(octaves[o][0] * x / (m * q), octaves[o][0] * y / (m * q), o);
    }
    const double n = noise / N * (strength / 100.0) * 0.15;
    // Zero noise lands on 63.5, midway between columns 63 and 64. The clamps hold stronger noise
    // and out-of-range lightness at the table's edge.
    const double X = std::clamp((n + 0.5) * 127, 0.0, 127.0);
    const double Y = std::clamp(L / 32768 * 127, 0.0, 127.0);
    // The cell stops at 126 so that cx + 1 and cy + 1 stay within 127. At X = 127 the fraction
    // becomes 1 and selects the last column fully.
    const int cx = std::min(static_cast<int>(X), 126), cy = std::min(static_cast<int>(Y), 126);
    const double fx = X - cx, fy = Y - cy;
    const double top = referenceResponse(cy, cx) * (1 - fx) + referenceResponse(cy, cx + 1) * fx;
    const double bottom = referenceResponse(cy + 1, cx) * (1 - fx) + referenceResponse(cy + 1, cx + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

std::unique_ptr<Imagefloat> planes(int w, int h, float L)
{
    auto image = std::make_unique<Imagefloat>(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The first and third planes vary with position, so a test comparing them sees a
            // swapped or shifted sample as well as a changed one.
            image->r(y, x) = 1000.f + x;
            image->g(y, x) = L;
            image->b(y, x) = -2000.f - y;
        }
    }
    return image;
}

void grain(Imagefloat* image, int coarseness, int strength, int normaliser, int w, int h)
{
    // Declared before ops, which takes its address, so that it is destroyed after it.
    const ProcessingSettings record;
    ImageOps ops(&record);
    ops.applyFilmGrain(image, coarseness, strength, normaliser, w, h);
}

} // namespace

TEST(FilmGrain, PermutationIsTheImprovedNoiseOne)
{
    const int* P = filmGrainPermutation();
    const int start[8] = {151, 160, 137, 91, 90, 15, 131, 13};
    EXPECT_TRUE(std::equal(start, start + 8, P));
    // Sorting a copy and comparing it with 0 to 255 proves that each value occurs exactly once;
    // the first eight entries and the last one pin the order.
    std::vector<int> sorted(P, P + 256);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(P[255], 180);
}

TEST(FilmGrain, SimplexNoiseMatchesAnIndependentReference)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coordinate(-3000.0, 3000.0);
    // Fixed points for the delicate cases: lattice points with equal offsets, negative
    // coordinates, and indices around the wrap at 256.
    std::vector<std::array<double, 3>> points = {
        {0, 0, 0}, {1, 2, 3}, {-1, -1, 0}, {0.25, 0.5, 2}, {255.5, -256, 1}, {-0.5, 0.5, 0},
    };
    for (int i = 0; i < 5000; ++i) {
        // z takes just 0, 1 and 2, the slices that the grain's octaves use.
        points.push_back({coordinate(rng), coordinate(rng), static_cast<double>(i % 3)});
    }
    double largest = 0.0;
    for (const auto& p : points) {
        const double want = referenceSimplex(p[0], p[1], p[2]);
        ASSERT_NEAR(simplexNoise3(p[0], p[1], p[2]), want, 1e-12) << p[0] << ", " << p[1] << ", " << p[2];
        largest = std::max(largest, std::fabs(want));
    }
    // Inside the range the grain's factor 32 expects, and not trivially 0.
    EXPECT_GT(largest, 0.02);
    EXPECT_LT(largest, 0.035);
    // Neither NaN nor 3e9 can be converted to a 32-bit int lattice index, and the expected answer
    // for both is exactly 0.
    EXPECT_EQ(simplexNoise3(std::nan(""), 0.0, 0.0), 0.0);
    EXPECT_EQ(simplexNoise3(3e9, 0.0, 0.0), 0.0);
}

TEST(FilmGrain, EveryPixelMatchesASlowReferenceAndOnlyTheSecondPlaneChanges)
{
    const int w = 48, h = 36;
    auto image = planes(w, h, 0.f);
    std::mt19937 rng(9);
    // The range runs past 0 and 32768 on both sides, so the clamped rows are compared as well.
    std::uniform_real_distribution<float> lightness(-2000.f, 36000.f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image->g(y, x) = lightness(rng);
        }
    }
    std::vector<float> before(image->g.ptrs[0], image->g.ptrs[0] + w);
    std::vector<std::vector<float>> original(h);
    for (int y = 0; y < h; ++y) {
        // The grain is written in place, so the input must be saved to compute the expected values
        // from it.
        original[static_cast<std::size_t>(y)].assign(image->g.ptrs[y], image->g.ptrs[y] + w);
    }
    // The size passed is 40 x 30 while the image is 48 x 36. It sets the scale through its shorter
    // side, 30, but the pixels beyond it must get grain too.
    grain(image.get(), 400, 80, 100, 40, 30);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float L = original[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            const double want = L + referenceGrain(L, x, y, 400, 80, 100, 40, 30);
            ASSERT_NEAR(image->g(y, x), want, 0.1) << x << ", " << y;
            ASSERT_EQ(image->r(y, x), 1000.f + x);
            ASSERT_EQ(image->b(y, x), -2000.f - y);
        }
    }
}

// With strength 0 the lookup still averages columns 63 and 64, whose shifts are -0.5 / 127 and
// +0.5 / 127. Their responses nearly cancel, and what remains comes from the bend of the curve.
TEST(FilmGrain, StrengthZeroLeavesOnlyATinyResidue)
{
    for (const float L : {0.f, 8000.f, 16384.f, 30000.f, 32768.f}) {
        auto image = planes(30, 20, L);
        grain(image.get(), 400, 0, 100, 30, 20);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                // Half-way between the columns around zero noise: below 0.4.
                ASSERT_NEAR(image->g(y, x), L, 0.4f) << L;
            }
        }
    }
}

TEST(FilmGrain, MidtonesGetTheMostGrainAndOutOfRangeLightnessTheEdgeRows)
{
    auto meanChange = [](float L) {
        auto image = planes(64, 48, L);
        grain(image.get(), 400, 100, 100, 64, 48);
        double sum = 0.0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Grain goes both ways, so absolute changes are averaged; signed ones would
                // largely cancel.
                sum += std::fabs(image->g(y, x) - L);
            }
        }
        return sum / (64 * 48);
    };
    // The response follows the slope of the S-curve, which is steepest at half lightness and
    // almost flat at black and white.
    const double black = meanChange(0.f), mid = meanChange(16384.f), white = meanChange(32768.f);
    EXPECT_GT(mid, 200.0);
    EXPECT_GT(mid, 10 * black);
    EXPECT_GT(mid, 10 * white);

    // Beyond the table the first or last row applies, offset included.
    auto beyond = planes(16, 12, 40000.f), top = planes(16, 12, 32768.f);
    // 40000 would be row 155 and is held at 127, the row of 32768; -500 is held at row 0. Equal
    // sizes and positions give each pair the same noise.
    auto below = planes(16, 12, -500.f), bottom = planes(16, 12, 0.f);
    for (Imagefloat* image : {beyond.get(), top.get(), below.get(), bottom.get()}) {
        grain(image, 400, 100, 100, 16, 12);
    }
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Changes are compared, not values. The tolerance covers float rounding, as
            // neighbouring floats near 40000 are about 0.004 apart.
            ASSERT_NEAR(beyond->g(y, x) - 40000.f, top->g(y, x) - 32768.f, 0.01f);
            ASSERT_NEAR(below->g(y, x) + 500.f, bottom->g(y, x), 0.01f);
        }
    }
}

TEST(FilmGrain, AnEmptyAreaOrPictureReturnsAtOnce)
{
    // One case each for zero width, zero height and a negative size. Full strength on a midtone
    // would show at once if any grain were applied.
    for (const auto& [w, h] : {std::pair{0, 20}, std::pair{20, 0}, std::pair{-5, 20}}) {
        auto image = planes(20, 20, 16384.f);
        grain(image.get(), 400, 100, 100, w, h);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                ASSERT_EQ(image->g(y, x), 16384.f) << w << " x " << h;
            }
        }
    }
    // The reverse case: the area is valid but the image has no samples, and the call merely has to
    // return.
    Imagefloat empty;
    grain(&empty, 400, 100, 100, 20, 20);
}
