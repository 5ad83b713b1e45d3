// Histogram, unclipped average and spot white-balance sums of the storages,
// against slow references written from the definitions.
#include "storagetestimages.h"

#include "kxengine/LUT.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/core/histogramcurve.h"
#include "kxengine/core/transformmask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace kxengine;
using storagetest::Picture;
using storagetest::load;
using storagetest::store;

namespace {

// Stored in float storages directly and widened to double for coordinates; either way it must come
// out as "adds 0" or "not a pixel".
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// referenceHistogram() indexes this curve for each sample, so the tables have to exist before the
// first comparison. The check skips the rebuild when an earlier test has already filled them.
void ensureCurve()
{
    if (!getHistogramCurve()) {
        ColorMath::initTables();
    }
}

// Reference: one pass written straight from the definition.
struct HistogramResult {
    // The sums and the count cover only pixels whose three channels are all at most 64000, while
    // the bins take the samples of every pixel. The two parts therefore describe different sets of
    // pixels as soon as one is clipped.
    double sumR = 0, sumG = 0, sumB = 0;
    int count = 0;
    std::vector<unsigned> bins;
};

// Brings a sample to the 0..65535 scale of the sums. Bytes are multiplied by 257, so 255 becomes
// 65535 exactly; other types keep their value, and a float NaN counts as 0.
template <typename T>
double scaled(T v)
{
    if (std::is_same<T, unsigned char>::value) {
        return double(v) * 257.0;
    }
    return std::isnan(double(v)) ? 0.0 : double(v);
}

// Works on the plain picture instead of the storage. The sample type T is taken from what
// Access<S>::at returns, so one template serves planar and chunky storages alike.
template <typename S>
HistogramResult referenceHistogram(const Picture& p, std::size_t bins, int compression)
{
    using T = std::remove_reference_t<decltype(storagetest::Access<S>::at(std::declval<S&>(), 0, 0, 0))>;
    HistogramResult out;
    out.bins.assign(bins, 0);
    const LUT<float>& curve = getHistogramCurve();
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            double v[3];
            for (int c = 0; c < 3; ++c) {
                // The cast to T repeats the conversion that store() makes, so the reference starts
                // from the very value the storage holds.
                v[c] = scaled(T(p.at(c, y, x)));
                // The curve's value is cut to a whole number before the shift: 65535 at
                // compression 8 gives 255. With only 100 bins, results from 100 to 255 are then
                // clamped into bin 99, and negative ones into bin 0.
                long bin = long(curve[float(v[c])]) >> compression;
                bin = std::max(0L, std::min(bin, long(bins) - 1));
                // Green weighs double, so one pixel adds 4 to the histogram's total.
                out.bins[bin] += c == 1 ? 2 : 1;
            }
            // One channel above 64000 drops the whole pixel from all three sums, not just that
            // channel. Its samples are already in the bins by now, as binning knows no clip limit.
            if (v[0] <= 64000 && v[1] <= 64000 && v[2] <= 64000) {
                out.sumR += v[0];
                out.sumG += v[1];
                out.sumB += v[2];
                ++out.count;
            }
        }
    }
    return out;
}

// Runs the storage's own computeHistogram() and returns the outcome in the reference's form. The
// bins and the count start with junk, so a storage that adds to what it finds instead of starting
// from zero fails the comparison.
template <typename S>
HistogramResult histogramOf(const S& s, std::size_t bins, int compression)
{
    LUT<unsigned> histogram{int(bins)};
    for (std::size_t i = 0; i < bins; ++i) {
        histogram[i] = 12345;  // must be cleared first
    }
    HistogramResult out;
    out.count = -7;
    s.computeHistogram(out.sumR, out.sumG, out.sumB, out.count, histogram, compression);
    // Copied into a vector so that expectSame() can compare all bins at once, including their
    // number.
    out.bins.assign(histogram.data, histogram.data + bins);
    return out;
}

// Count and bins must agree exactly. The sums may differ by the few units in the last place that
// EXPECT_DOUBLE_EQ allows.
void expectSame(const HistogramResult& got, const HistogramResult& want, const std::string& what)
{
    EXPECT_EQ(got.count, want.count) << what;
    EXPECT_DOUBLE_EQ(got.sumR, want.sumR) << what;
    EXPECT_DOUBLE_EQ(got.sumG, want.sumG) << what;
    EXPECT_DOUBLE_EQ(got.sumB, want.sumB) << what;
    EXPECT_EQ(got.bins, want.bins) << what;
}

// Rounding down gives whole samples from lo to hi − 1, which integer storages take without loss.
// The fixed seed repeats the same picture in each run, so a failure can be reproduced.
Picture randomPicture(int w, int h, double lo, double hi, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    Picture p(w, h, 3);
    for (double& v : p.v) {
        v = std::floor(dist(gen));
    }
    return p;
}

} // namespace

template <typename S>
class StorageHistogramTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCurve(); }
};

using StatisticsTypes =
    ::testing::Types<PlanarRGBData<float>, PlanarRGBData<unsigned short>, ChunkyRGBData<unsigned char>>;
TYPED_TEST_SUITE(StorageHistogramTest, StatisticsTypes);

TYPED_TEST(StorageHistogramTest, MatchesReference)
{
    const bool bytes = std::is_same<TypeParam, ChunkyRGBData<unsigned char>>::value;
    // The upper bound is exclusive: bytes get 0 to 255, the wider types 0 to 65535. A row of 37
    // samples does not divide into groups of 4 or 8, so code that works in groups has a remainder
    // to handle.
    const Picture p = randomPicture(37, 23, 0, bytes ? 256 : 65536, 7);
    TypeParam s;
    store(s, p);
    struct Case {
        std::size_t bins;
        int compression;
    };
    // 4096 bins at compression 4 and 256 at 8 hold the shifted range exactly. 100 bins at 8 are
    // too few, so high samples pile up in the last one, and the single bin takes everything: 4 ×
    // 37 × 23 = 3404.
    for (const Case c : {Case{65536, 0}, Case{4096, 4}, Case{256, 8}, Case{100, 8}, Case{1, 0}}) {
        expectSame(histogramOf(s, c.bins, c.compression), referenceHistogram<TypeParam>(p, c.bins, c.compression),
                   std::to_string(c.bins) + " bins, compression " + std::to_string(c.compression));
    }
}

TYPED_TEST(StorageHistogramTest, EmptyImageAndEmptyHistogram)
{
    TypeParam empty;
    // Without a pixel the bins must still be cleared, because histogramOf() filled them with 12345
    // and set the count to −7.
    const HistogramResult none = histogramOf(empty, 16, 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.sumR, 0.0);
    EXPECT_EQ(none.bins, std::vector<unsigned>(16, 0));

    // A histogram without entries: sums only, nothing written.
    TypeParam s;
    // Samples stay below 200, and even as bytes 199 × 257 = 51143 is under the clip limit. All 16
    // pixels must therefore count.
    store(s, randomPicture(4, 4, 0, 200, 3));
    LUT<unsigned> noBins;
    double r = -1, g = -1, b = -1;
    int count = -1;
    s.computeHistogram(r, g, b, count, noBins, 0);
    EXPECT_EQ(count, 16);
    EXPECT_GT(r, 0.0);
}

TEST(StorageHistogramEdges, ClipLimitAndNotANumber)
{
    ensureCurve();
    // 8-bit: 249 × 257 = 63993 counts, 250 × 257 = 64250 does not.
    ChunkyRGBData<unsigned char> bytes;
    bytes.allocate(2, 1);
    bytes.r(0, 0) = 249, bytes.g(0, 0) = 0, bytes.b(0, 0) = 0;
    bytes.r(0, 1) = 250, bytes.g(0, 1) = 0, bytes.b(0, 1) = 0;
    HistogramResult got = histogramOf(bytes, 256, 8);
    EXPECT_EQ(got.count, 1);
    EXPECT_DOUBLE_EQ(got.sumR, 63993.0);

    // Float: exactly 64000 counts; NaN is binned and summed as 0 and counts.
    PlanarRGBData<float> floats;
    floats.allocate(3, 1);
    // The middle pixel is half a unit over the limit and drops out with all its channels. The
    // other two leave red 64000 + 0, green 1 + 10 = 11 and blue 2 + 0 = 2.
    const float values[3][3] = {{64000.f, 1.f, 2.f}, {64000.5f, 0.f, 0.f}, {notANumber, 10.f, notANumber}};
    for (int x = 0; x < 3; ++x) {
        floats.r(0, x) = values[x][0], floats.g(0, x) = values[x][1], floats.b(0, x) = values[x][2];
    }
    got = histogramOf(floats, 65536, 0);
    EXPECT_EQ(got.count, 2);
    EXPECT_DOUBLE_EQ(got.sumR, 64000.0);
    EXPECT_DOUBLE_EQ(got.sumG, 11.0);
    EXPECT_DOUBLE_EQ(got.sumB, 2.0);
    // Every green and blue here, and the NaN red, map below 1: bin 0 gets
    // 2 per green and 1 per red or blue.
    EXPECT_EQ(got.bins[0], 3u * 2u + 3u + 1u);
}

TEST(StorageHistogramEdges, FullScaleFallsIntoLastBin)
{
    ensureCurve();
    PlanarRGBData<float> s;
    s.allocate(1, 1);
    s.r(0, 0) = s.g(0, 0) = s.b(0, 0) = 65535.f;
    // The single pixel carries weight 1 + 2 + 1 = 4. Full scale shifted by 8 is 255, the last of
    // 256 bins; with 200 bins it is clamped to 199.
    EXPECT_EQ(histogramOf(s, 256, 8).bins[255], 4u);
    EXPECT_EQ(histogramOf(s, 200, 8).bins[199], 4u);
    // Far above the range and far below it stay inside the histogram.
    s.r(0, 0) = 1e30f, s.g(0, 0) = -1e30f, s.b(0, 0) = std::numeric_limits<float>::infinity();
    // Red and the infinite blue go to the top with 1 each, the negative green to bin 0 with its
    // weight of 2. Such values do not fit an integer index, so they have to be limited before the
    // conversion.
    const HistogramResult got = histogramOf(s, 256, 8);
    EXPECT_EQ(got.bins[255], 2u);
    EXPECT_EQ(got.bins[0], 2u);
    // Compressions beyond the int width do not misbehave.
    s.r(0, 0) = s.g(0, 0) = s.b(0, 0) = 65535.f;
    // Shifting by 40 moves every bit of a 16-bit value out, so the whole weight belongs in bin 0.
    EXPECT_EQ(histogramOf(s, 256, 40).bins[0], 4u);
    // A negative compression must leave full scale at the top of the histogram. Adding the last
    // two bins allows for a curve value that truncates to 65534.
    EXPECT_EQ(histogramOf(s, 65536, -3).bins[65535] + histogramOf(s, 65536, -3).bins[65534], 4u);
}

TEST(StorageAverageUnclipped, MeansOfUnclippedPixels)
{
    PlanarRGBData<float> s;
    s.allocate(3, 1);
    // The third pixel is clipped by its red alone, and its green and blue go with it. Two pixels
    // remain: red (100 + 0) / 2 = 50, since the NaN adds 0 but is counted, green (200 + 400) / 2
    // and blue (300 + 500) / 2.
    const float values[3][3] = {{100.f, 200.f, 300.f}, {notANumber, 400.f, 500.f}, {64001.f, 1.f, 1.f}};
    for (int x = 0; x < 3; ++x) {
        s.r(0, x) = values[x][0], s.g(0, x) = values[x][1], s.b(0, x) = values[x][2];
    }
    double r, g, b;
    s.averageUnclipped(r, g, b);
    EXPECT_DOUBLE_EQ(r, 50.0);
    EXPECT_DOUBLE_EQ(g, 300.0);
    EXPECT_DOUBLE_EQ(b, 400.0);

    ChunkyRGBData<unsigned char> bytes;
    bytes.allocate(2, 1);
    // As the only pixel left, it is its own mean on the 16-bit scale: 10 × 257 = 2570.
    bytes.r(0, 0) = 10, bytes.g(0, 0) = 20, bytes.b(0, 0) = 30;
    bytes.r(0, 1) = 0, bytes.g(0, 1) = 255, bytes.b(0, 1) = 0;  // 255 × 257 is clipped
    bytes.averageUnclipped(r, g, b);
    EXPECT_DOUBLE_EQ(r, 2570.0);
    EXPECT_DOUBLE_EQ(g, 5140.0);
    EXPECT_DOUBLE_EQ(b, 7710.0);
}

TEST(StorageAverageUnclipped, NothingCountedGivesNeutralMultipliers)
{
    PlanarRGBData<float> empty;
    PlanarRGBData<unsigned short> clipped;
    clipped.allocate(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            clipped.r(y, x) = 100, clipped.g(y, x) = 65000, clipped.b(y, x) = 100;
    // A storage with one channel has pixels but no red, green and blue to average, so it must give
    // the same answer as an empty one.
    PlanarWhateverData<float> plane;
    plane.allocate(2, 2);
    const ImageDatas* cases[] = {&empty, &clipped, &plane};
    for (const ImageDatas* s : cases) {
        // Starting from 0 shows that the call itself writes the 1, the factor that leaves a
        // channel unchanged.
        double r = 0, g = 0, b = 0;
        s->averageUnclipped(r, g, b);
        EXPECT_EQ(r, 1.0);
        EXPECT_EQ(g, 1.0);
        EXPECT_EQ(b, 1.0);
    }
    double r = 0, g = 0, b = 0;
    WhiteBalanceEstimateInputs inputs;
    plane.estimateWhiteBalance(inputs, r, g, b);
    EXPECT_EQ(r + g + b, 3.0);
}

namespace {

// The displayed picture under a mask, built with the storage's own turns and
// mirrors (tested on their own): rotate first, then mirror.
Picture displayed(const Picture& stored, int transform)
{
    PlanarRGBData<float> s;
    store(s, stored);
    // The rotation bits count quarter turns, 0 to 3, hence the factor 90. Turning has to come
    // before mirroring: after a quarter turn, a horizontal flip acts on what was the stored
    // vertical axis.
    s.rotate(90 * (transform & TRANSFORM_ROTATION));
    if (transform & TRANSFORM_FLIP_HORIZONTAL) {
        s.hflip();
    }
    if (transform & TRANSFORM_FLIP_VERTICAL) {
        s.vflip();
    }
    return load(s);
}

} // namespace

TEST(StorageSpotWhiteBalance, EveryMaskReadsTheDisplayedPixel)
{
    // Width and height differ, so a quarter turn that fails to swap them is noticed. Within a
    // channel the 15 samples of this pattern are all different, so reading a wrong pixel gives a
    // wrong value.
    const Picture stored = storagetest::patternPicture(5, 3, 3);
    PlanarRGBData<float> s;
    store(s, stored);
    for (int rotation = 0; rotation < 4; ++rotation) {
        // Four rotations times four flip combinations give 16 masks.
        for (int flips : {0, int(TRANSFORM_FLIP_VERTICAL), int(TRANSFORM_FLIP_HORIZONTAL),
                          TRANSFORM_FLIP_VERTICAL | TRANSFORM_FLIP_HORIZONTAL}) {
            const int mask = rotation | flips;
            const Picture shown = displayed(stored, mask);
            for (int y = 0; y < shown.height; ++y) {
                for (int x = 0; x < shown.width; ++x) {
                    // The fractions must be cut off, not rounded: x + 0.7 still means column x,
                    // where rounding would read column x + 1.
                    const PixelCoordinateList point = {{x + 0.7, y + 0.2}};
                    double r, g, b;
                    int nr, ng, nb;
                    s.sumSpotWhiteBalance(r, g, b, nr, ng, nb, point, point, point, mask);
                    // Each list holds one point inside the shown picture, so a count of 3 means
                    // none was rejected. Without that the sums below say nothing.
                    ASSERT_EQ(nr + ng + nb, 3) << "mask " << mask;
                    EXPECT_EQ(r, shown.at(0, y, x)) << "mask " << mask << " at " << x << "," << y;
                    EXPECT_EQ(g, shown.at(1, y, x)) << "mask " << mask;
                    EXPECT_EQ(b, shown.at(2, y, x)) << "mask " << mask;
                }
            }
        }
    }
}

TEST(StorageSpotWhiteBalance, ListsOfOwnLengthsAndPointsOutside)
{
    ChunkyRGBData<unsigned char> s;
    s.allocate(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            s.r(y, x) = 1, s.g(y, x) = 2, s.b(y, x) = 3;
    const double big = 1e300;
    const PixelCoordinateList red = {{-0.5, 0}};  // truncates to column 0
    // Only (0, 0) and (3, 1) lie in the 4 × 2 image. (4, 0) and (0, 2) are one step past the right
    // and bottom edges, and −1 is a whole column to the left, unlike −0.5 above. NaN and 1e300
    // have no int value, so they must be sorted out before any conversion.
    const PixelCoordinateList green = {{0, 0}, {3, 1}, {4, 0}, {0, 2}, {-1, 0}, {double(notANumber), 0}, {big, 0}};
    const PixelCoordinateList blue;
    // Each output starts at −1 so that blue, whose list is empty, proves that sum and count are
    // written as 0 and not left alone.
    double r = -1, g = -1, b = -1;
    int nr = -1, ng = -1, nb = -1;
    s.sumSpotWhiteBalance(r, g, b, nr, ng, nb, red, green, blue, 0);
    EXPECT_EQ(nr, 1);
    EXPECT_EQ(r, 257.0);
    EXPECT_EQ(ng, 2);
    // Two accepted points of byte value 2, each scaled by 257.
    EXPECT_EQ(g, 2 * 2 * 257.0);
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(b, 0.0);
}

TEST(StorageSpotWhiteBalance, NotANumberAddsNothingButCounts)
{
    PlanarRGBData<float> s;
    s.allocate(1, 1);
    // Only red is NaN: its sum stays 0 while its count rises to 1, so a mean formed from them is
    // pulled down. The finite green is unaffected.
    s.r(0, 0) = notANumber, s.g(0, 0) = 5.f, s.b(0, 0) = 6.f;
    const PixelCoordinateList p = {{0, 0}};
    double r, g, b;
    int nr, ng, nb;
    s.sumSpotWhiteBalance(r, g, b, nr, ng, nb, p, p, p, 0);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(nr, 1);
    EXPECT_EQ(g, 5.0);
}
