/*
 * Checks the guided filter, its grid choice and its log forms, partly against a slow
 * double-precision model and partly against properties the result must have, such as flat planes
 * staying flat. Test planes come from seeded noise; for the reference tests they are widened to
 * RefPlane, run through referenceGuided with the factor the case expects, and compared by
 * maxDifference. Tests on aliasing and untouched planes compare bits instead, because there two
 * runs or two planes must agree exactly. The log functions and the in-place calls overwrite their
 * input, so those tests work out the expected result or take a copy before the call.
 */
#include "kxengine/filters/guidedfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using kxengine::array2D;
using kxengine::guidedFilterGrid;
using kxengine::guidedFilterPlane;
using kxengine::guidedFilterPlaneLog;
using kxengine::guidedFilterPlaneLogForward;
using kxengine::GuidedFilterGrid;

namespace {

// ---- test planes ----------------------------------------------------------

// Noise over a soft diagonal edge and a bright square, so that the guide has
// both flat and structured windows; values 0 .. 1.
array2D<float> structuredPlane(int w, int h, unsigned seed)
{
    array2D<float> p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.08f, 0.08f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The noise reaches 0.08 either way, so the two flat levels stay within 0.12 .. 0.78
            // and only the bright square, up to 1.03, is ever cut to 1. On sides too short for the
            // strict comparisons the square vanishes: with w = 4 no x lies between 1 and 2.
            float v = (x + 0.7f * y < 0.6f * w) ? 0.2f : 0.7f;
            if (x > w / 4 && x < w / 2 && y > h / 4 && y < h / 2) {
                v = 0.95f;
            }
            p[y][x] = std::min(1.f, std::max(0.f, v + noise(rng)));
        }
    }
    return p;
}

array2D<float> constantPlane(int w, int h, float value)
{
    array2D<float> p(w, h);
    for (int y = 0; y < h; ++y) {
        std::fill(p[y], p[y] + w, value);
    }
    return p;
}

// Compares bit patterns rather than values: 0 and -0 count as different, and a NaN equals a NaN
// with the same bits. Planes of different size are never equal, which also keeps the loop inside
// both of them.
bool sameBits(const array2D<float>& a, const array2D<float>& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
        return false;
    }
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            if (std::memcmp(&a[y][x], &b[y][x], sizeof(float)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// ---- slow double-precision reference ---------------------------------------

struct RefPlane {
    int w = 0;
    int h = 0;
    std::vector<double> v;

    // The width is widened to size_t before the product, so the sample count is not computed in
    // int. The other constructor delegates here and then fills the zeroed samples, so v holds w *
    // h values, row after row, as at() assumes.
    RefPlane(int width, int height) : w(width), h(height), v(static_cast<std::size_t>(width) * height, 0.0) {}
    explicit RefPlane(const array2D<float>& a) : RefPlane(int(a.getWidth()), int(a.getHeight()))
    {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                at(x, y) = a[y][x];
            }
        }
    }
    double& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    double at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};

// Blends the four samples around (x, y). Only the upper side is clamped, so x and y must not be
// negative. Past the last sample both neighbours are the same one and the weights still add up to
// 1, so the edge value is repeated: in a row of 4, x = 3.5 gives x0 = x1 = 3 and returns sample 3.
double bilinear(const RefPlane& p, double x, double y)
{
    const int x0 = std::min(static_cast<int>(std::floor(x)), p.w - 1);
    const int y0 = std::min(static_cast<int>(std::floor(y)), p.h - 1);
    const int x1 = std::min(x0 + 1, p.w - 1);
    const int y1 = std::min(y0 + 1, p.h - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    const double top = p.at(x0, y0) * (1 - fx) + p.at(x1, y0) * fx;
    const double bottom = p.at(x0, y1) * (1 - fx) + p.at(x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Point samples at x' * (full width / reduced width), no footprint average.
RefPlane pointSample(const RefPlane& in, int w, int h)
{
    RefPlane out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The step is the true size ratio, not the integer factor. A width of 37 reduced by 3
            // gives 12 columns, and column 11 reads position 11 * 37 / 12 = 33.92, between samples
            // 33 and 34. As the ratio uses the input's own size, a guide and a source of different
            // sizes land on the same grid.
            out.at(x, y) = bilinear(in, x * double(in.w) / w, y * double(in.h) / h);
        }
    }
    return out;
}

// Mean over the window cut at the edges.
RefPlane boxMean(const RefPlane& in, int r)
{
    RefPlane out(in.w, in.h);
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            double sum = 0;
            // Counts the samples actually inside the plane, so windows at the edge are true means
            // of what is there. With r = 2 a corner averages 3 * 3 = 9 samples, an inner window
            // 25. With r = 0 the input comes back unchanged.
            int n = 0;
            for (int j = std::max(0, y - r); j <= std::min(in.h - 1, y + r); ++j) {
                for (int i = std::max(0, x - r); i <= std::min(in.w - 1, x + r); ++i) {
                    sum += in.at(i, j);
                    ++n;
                }
            }
            out.at(x, y) = sum / n;
        }
    }
    return out;
}

// He, Sun & Tang on the grid reduced by factor s, coefficients interpolated
// back over the destination size; the guide is read at its nearest sample.
RefPlane referenceGuided(const RefPlane& guide, const RefPlane& src, int dw, int dh, int s, int radius, double eps)
{
    // Integer division drops the remainder: 41 x 35 by 4 becomes 10 x 8. The factor must not
    // exceed the smaller source side, or the grid would have no samples.
    const int w = src.w / s;
    const int h = src.h / s;
    // The radius shrinks with the grid and is then limited by the smaller reduced side. For 41 x
    // 35, factor 4 and radius 8 the candidates are 8 / 4 = 2 and (8 - 1) / 2 - 1 = 2. A reduced
    // side of 4 or less, or a negative radius, ends at 0.
    const int r = std::max(0, std::min(radius / s, (std::min(w, h) - 1) / 2 - 1));
    const RefPlane I = pointSample(guide, w, h);
    const RefPlane p = pointSample(src, w, h);
    RefPlane Ip(w, h);
    RefPlane II(w, h);
    for (std::size_t i = 0; i < Ip.v.size(); ++i) {
        // The products are formed after the reduction, from the sampled values. Sampling a
        // full-size product instead would give other numbers wherever a sample falls between two
        // inputs.
        Ip.v[i] = I.v[i] * p.v[i];
        II.v[i] = I.v[i] * I.v[i];
    }
    const RefPlane mI = boxMean(I, r);
    const RefPlane mp = boxMean(p, r);
    const RefPlane cIp = boxMean(Ip, r);
    const RefPlane cII = boxMean(II, r);
    RefPlane a(w, h);
    RefPlane b(w, h);
    for (std::size_t i = 0; i < a.v.size(); ++i) {
        const double var = cII.v[i] - mI.v[i] * mI.v[i];
        const double cov = cIp.v[i] - mI.v[i] * mp.v[i];
        // Where the guide varies much more than eps, a self-guided plane gets a near 1 and keeps
        // its detail; where the guide is flat, a goes to 0 and b becomes the local mean. Nothing
        // here protects against var + eps being 0, so callers must pass a positive eps.
        a.v[i] = cov / (var + eps);
        b.v[i] = mp.v[i] - a.v[i] * mI.v[i];
    }
    // Each sample lies in many windows, each with its own a and b, so the coefficients are
    // averaged once more with the same radius before use.
    const RefPlane ma = boxMean(a, r);
    const RefPlane mb = boxMean(b, r);
    RefPlane out(dw, dh);
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            // Destination positions can lie past the last grid column, where bilinear repeats the
            // edge. With 41 columns on a grid of 10, x = 40 maps to 9.76 and takes column 9.
            const double sx = x * double(w) / dw;
            const double sy = y * double(h) / dh;
            // The full-size guide value enters here, so detail lost in the reduction returns
            // through it. A guide smaller than the destination is read at its last column or row:
            // with 15 guide columns, destination columns 15 to 19 use column 14.
            const double g = guide.at(std::min(x, guide.w - 1), std::min(y, guide.h - 1));
            out.at(x, y) = bilinear(ma, sx, sy) * g + bilinear(mb, sx, sy);
        }
    }
    return out;
}

double maxDifference(const array2D<float>& got, const RefPlane& want)
{
    double worst = 0;
    for (int y = 0; y < want.h; ++y) {
        for (int x = 0; x < want.w; ++x) {
            const double d = std::fabs(got[y][x] - want.at(x, y));
            // std::max(worst, NaN) would return worst and hide the NaN, so it is turned into
            // infinity. Infinity then survives the later std::max calls and makes any upper-bound
            // check fail.
            worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(worst, d);
        }
    }
    return worst;
}

} // namespace

// ---- grid choice --------------------------------------------------------------

struct GridCase {
    const char* name;
    int radius;
    int width;
    int height;
    // 0 leaves the factor to the automatic choice; a positive value asks for that factor, which
    // may still be cut to fit the plane.
    int subsampling;
    GuidedFilterGrid expected;
};

// Pins the exact grid for chosen inputs, so that a change in the choice rules shows up here by
// name and not as a small numeric difference in the reference tests.
class GuidedFilterGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GuidedFilterGridTest, MatchesTheChoiceRules)
{
    const GridCase& c = GetParam();
    const GuidedFilterGrid g = guidedFilterGrid(c.radius, c.width, c.height, c.subsampling);
    EXPECT_EQ(g.factor, c.expected.factor);
    EXPECT_EQ(g.width, c.expected.width);
    EXPECT_EQ(g.height, c.expected.height);
    EXPECT_EQ(g.boxRadius, c.expected.boxRadius);
}

// The expected grids read factor, width, height, box radius. Among the automatic cases, radius 20
// at 601 columns takes 5 although 4 divides it too, radius 7 has no fitting factor and stays at 1,
// and 600 columns stay at full size. In FactorCutToSmallerSide the requested 4 drops to 3, the
// height, which leaves a 3 x 1 grid. The case names become part of the test names, so they must be
// unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuidedFilterGridTest,
    ::testing::Values(GridCase{"RadiusTenTakesFive", 10, 2000, 1500, 0, {5, 400, 300, 2}},
                      GridCase{"RadiusSevenHasNoDivisor", 7, 2000, 1500, 0, {1, 2000, 1500, 7}},
                      GridCase{"RadiusTwelveTakesFour", 12, 2000, 1500, 0, {4, 500, 375, 3}},
                      GridCase{"RadiusNineTakesThree", 9, 2000, 1500, 0, {3, 666, 500, 3}},
                      GridCase{"RadiusOneKeepsFullSize", 1, 2000, 1500, 0, {1, 2000, 1500, 1}},
                      GridCase{"RadiusZeroKeepsFullSize", 0, 2000, 1500, 0, {1, 2000, 1500, 0}},
                      GridCase{"SmallPlaneKeepsFullSize", 20, 600, 400, 0, {1, 600, 400, 20}},
                      GridCase{"JustAboveSixHundred", 20, 601, 400, 0, {5, 120, 80, 4}},
                      GridCase{"ExplicitFourOnOddSize", 8, 1001, 803, 4, {4, 250, 200, 2}},
                      GridCase{"BoxRadiusCutToReducedPlane", 100, 64, 20, 1, {1, 64, 20, 8}},
                      GridCase{"ReducedSideOfFourHasNoBox", 40, 1600, 16, 4, {4, 400, 4, 0}},
                      GridCase{"NegativeRadiusHasNoBox", -8, 50, 50, 1, {1, 50, 50, 0}},
                      GridCase{"FactorCutToSmallerSide", 10, 9, 3, 4, {3, 3, 1, 0}},
                      GridCase{"HugeRadius", 2147483647, 5000, 5000, 1, {1, 5000, 5000, 2498}}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// ---- against the reference -------------------------------------------------------

enum class GuideKind { Separate, Source, Constant };

struct FilterCase {
    const char* name;
    int width;
    int height;
    int radius;
    float epsilon;
    int subsampling;
    // Given to the reference as its factor and also checked against guidedFilterGrid, so the
    // reference does not take its grid from the code under test.
    int expectedFactor;
    GuideKind guideKind;
    int destWidth = 0;  // 0: the source size
    int destHeight = 0;
    int guideWidth = 0; // 0: the destination size
    int guideHeight = 0;
};

// GoogleTest finds these overloads through the argument's namespace, so they must stay in the same
// one as the structs. Without them a failing case would be printed as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GuidedFilterReferenceTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(GuidedFilterReferenceTest, MatchesDoublePrecisionReference)
{
    const FilterCase& c = GetParam();
    const int dw = c.destWidth ? c.destWidth : c.width;
    const int dh = c.destHeight ? c.destHeight : c.height;
    const int gw = c.guideWidth ? c.guideWidth : dw;
    const int gh = c.guideHeight ? c.guideHeight : dh;

    const array2D<float> source = structuredPlane(c.width, c.height, 11);
    array2D<float> guide;
    switch (c.guideKind) {
    case GuideKind::Separate:
        guide = structuredPlane(gw, gh, 23);
        break;
    case GuideKind::Source:
        // This copy only feeds the reference; the filter itself receives source twice. The guide
        // sizes of the case are not used here.
        guide = source;
        break;
    case GuideKind::Constant:
        guide = constantPlane(gw, gh, 0.4f);
        break;
    }
    // No correct result comes near -7, so a destination sample the filter fails to write shows as
    // a large difference.
    array2D<float> dest = constantPlane(dw, dh, -7.f);

    // The source itself as guide, not a copy of it.
    const array2D<float>& guideArg = c.guideKind == GuideKind::Source ? source : guide;
    guidedFilterPlane(guideArg, source, dest, c.radius, c.epsilon, c.subsampling);

    // Stops the test when the factor differs from the expected one, since a comparison made on
    // another grid would say nothing useful.
    ASSERT_EQ(guidedFilterGrid(c.radius, c.width, c.height, c.subsampling).factor, c.expectedFactor);
    const RefPlane want =
        referenceGuided(RefPlane(guide), RefPlane(source), dw, dh, c.expectedFactor, c.radius, c.epsilon);
    EXPECT_LT(maxDifference(dest, want), 5e-5);
}

// The automatic cases that should reduce are 610 wide to pass the 600 limit, with a low height to
// keep the slow reference affordable. ConstantGuideSmoothsTwice has zero variance, so a is 0 and
// the result is the mean of the local means. GuideSmallerThanDestination passes 0, 0 for the
// destination only to reach the guide size behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuidedFilterReferenceTest,
    ::testing::Values(
        FilterCase{"FullResolutionSeparateGuide", 23, 17, 2, 0.01f, 1, 1, GuideKind::Separate},
        FilterCase{"AutomaticSmallPlaneStaysFull", 40, 30, 10, 0.075f, 0, 1, GuideKind::Separate},
        FilterCase{"AutomaticRadiusTenOnWidePlane", 610, 40, 10, 0.01f, 0, 5, GuideKind::Separate},
        FilterCase{"AutomaticRadiusTwelveOnWidePlane", 610, 40, 12, 0.01f, 0, 4, GuideKind::Separate},
        FilterCase{"AutomaticRadiusSevenOnWidePlane", 610, 24, 7, 0.01f, 0, 1, GuideKind::Separate},
        FilterCase{"FactorThreeUnevenSize", 37, 29, 6, 0.02f, 3, 3, GuideKind::Separate},
        FilterCase{"FactorFourOddSize", 41, 35, 8, 0.075f, 4, 4, GuideKind::Separate},
        FilterCase{"SelfGuided", 30, 20, 3, 0.02f, 1, 1, GuideKind::Source},
        FilterCase{"SelfGuidedSubsampled", 33, 26, 4, 0.02f, 2, 2, GuideKind::Source},
        FilterCase{"ConstantGuideSmoothsTwice", 25, 19, 2, 0.01f, 1, 1, GuideKind::Constant},
        FilterCase{"LargerDestination", 20, 16, 2, 0.01f, 1, 1, GuideKind::Separate, 40, 32},
        FilterCase{"SmallerDestination", 36, 28, 4, 0.01f, 2, 2, GuideKind::Separate, 17, 13},
        FilterCase{"GuideSmallerThanDestination", 20, 16, 2, 0.01f, 1, 1, GuideKind::Separate, 0, 0, 15, 12}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// ---- invariants ------------------------------------------------------------------

TEST(GuidedFilter, FlatSourceStaysFlat)
{
    // With a constant source the covariance is 0 whatever the guide does, so a is 0 and b is 0.3
    // in each window. The width of 650 makes subsampling 0 choose factor 5 for radius 10, so the
    // loop covers automatic, full-size and explicit reduced grids.
    const array2D<float> guide = structuredPlane(650, 30, 5);
    const array2D<float> source = constantPlane(650, 30, 0.3f);
    for (int subsampling : {0, 1, 3, 4}) {
        array2D<float> dest(650, 30);
        guidedFilterPlane(guide, source, dest, 10, 0.075f, subsampling);
        float lo = dest[0][0];
        float hi = dest[0][0];
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 650; ++x) {
                lo = std::min(lo, dest[y][x]);
                hi = std::max(hi, dest[y][x]);
            }
        }
        EXPECT_NEAR(lo, 0.3f, 1e-5f) << "subsampling " << subsampling;
        EXPECT_NEAR(hi, 0.3f, 1e-5f) << "subsampling " << subsampling;
    }
}

TEST(GuidedFilter, SelfGuidedWithTinyEpsilonKeepsThePlane)
{
    const array2D<float> source = structuredPlane(31, 23, 3);
    array2D<float> dest(31, 23);
    // Guide and source are the same, so a = var / (var + eps). Noise of this spread alone has a
    // variance near 0.002, against which 1e-9 hardly counts: a is almost 1, b almost 0, and the
    // plane passes through.
    guidedFilterPlane(source, source, dest, 3, 1e-9f, 1);
    double worst = 0;
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 31; ++x) {
            worst = std::max(worst, double(std::fabs(dest[y][x] - source[y][x])));
        }
    }
    EXPECT_LT(worst, 1e-3);
}

// A plane guiding itself skips repeated means; the result must be that of a
// separate copy as guide.
TEST(GuidedFilter, SelfGuidedMatchesGuideCopy)
{
    for (int subsampling : {1, 3}) {
        array2D<float> plane = structuredPlane(47, 35, 19);
        const array2D<float> copy = plane;
        array2D<float> fromCopy(47, 35);
        guidedFilterPlane(copy, plane, fromCopy, 6, 0.03f, subsampling);
        array2D<float> fromSelf(47, 35);
        guidedFilterPlane(plane, plane, fromSelf, 6, 0.03f, subsampling);
        EXPECT_TRUE(sameBits(fromSelf, fromCopy)) << "subsampling " << subsampling;
        // This call overwrites plane, so it has to come last in the round; the two runs before it
        // still need the original values.
        guidedFilterPlane(plane, plane, plane, 6, 0.03f, subsampling);
        EXPECT_TRUE(sameBits(plane, fromCopy)) << "in place, subsampling " << subsampling;
    }
}

TEST(GuidedFilter, InPlaceMatchesSeparateDestination)
{
    const array2D<float> guide = structuredPlane(45, 38, 8);
    const array2D<float> source = structuredPlane(45, 38, 9);
    for (int subsampling : {1, 3}) {
        array2D<float> separate(45, 38);
        guidedFilterPlane(guide, source, separate, 6, 0.05f, subsampling);

        array2D<float> inPlace = source;
        guidedFilterPlane(guide, inPlace, inPlace, 6, 0.05f, subsampling);
        EXPECT_TRUE(sameBits(inPlace, separate)) << "source as destination, subsampling " << subsampling;

        array2D<float> guideAsDest = guide;
        // The guide is needed twice, for the coefficients and again when they are applied to the
        // destination. Writing over it must therefore not disturb any guide sample that is still
        // to be read.
        guidedFilterPlane(guideAsDest, source, guideAsDest, 6, 0.05f, subsampling);
        EXPECT_TRUE(sameBits(guideAsDest, separate)) << "guide as destination, subsampling " << subsampling;
    }
}

// Each case has one side of at most 4, where the radius limit (4 - 1) / 2 - 1 is 0. A side of 5
// would be the first to allow a box radius of 1.
struct TinyCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const TinyCase& c, std::ostream* os) { *os << c.name; }

class GuidedFilterTinyPlaneTest : public ::testing::TestWithParam<TinyCase> {};

// Planes of one to four samples across get box radius 0, so a = 0 and the
// result is the reduced source brought back; at full resolution that is the
// source itself.
TEST_P(GuidedFilterTinyPlaneTest, NeverFailsAndKeepsTheSource)
{
    const TinyCase& c = GetParam();
    const array2D<float> source = structuredPlane(c.width, c.height, 2);
    const array2D<float> guide = structuredPlane(c.width, c.height, 7);
    float lo = source[0][0];
    float hi = source[0][0];
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            lo = std::min(lo, source[y][x]);
            hi = std::max(hi, source[y][x]);
        }
    }
    // The request of 100 is far above each smaller side and 1000 far above each possible box, so
    // both have to be cut down rather than lead to an empty grid or a window outside the plane.
    for (int subsampling : {0, 1, 2, 4, 100}) {
        for (int radius : {0, 1, 5, 1000}) {
            array2D<float> dest(c.width, c.height);
            guidedFilterPlane(guide, source, dest, radius, 0.075f, subsampling);
            const int factor = guidedFilterGrid(radius, c.width, c.height, subsampling).factor;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    if (factor == 1) {
                        ASSERT_EQ(dest[y][x], source[y][x]) << subsampling << " " << radius;
                    } else {
                        // On a reduced grid the source is only interpolated, and interpolation
                        // cannot leave the range of its inputs. The exact values are not known
                        // here, so the bounds are checked, with a little room for rounding.
                        ASSERT_GE(dest[y][x], lo - 1e-6f);
                        ASSERT_LE(dest[y][x], hi + 1e-6f);
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GuidedFilterTinyPlaneTest,
                         ::testing::Values(TinyCase{"OneByOne", 1, 1}, TinyCase{"OneWide", 1, 9},
                                           TinyCase{"OneHigh", 9, 1}, TinyCase{"TwoByTwo", 2, 2},
                                           TinyCase{"TwoWide", 2, 13}, TinyCase{"FourHigh", 30, 4}),
                         [](const ::testing::TestParamInfo<TinyCase>& info) { return std::string(info.param.name); });

TEST(GuidedFilter, EmptyPlanesLeaveTheDestination)
{
    const array2D<float> empty;
    const array2D<float> plane = structuredPlane(8, 8, 1);
    // The value 5 lies outside the range of structuredPlane, so any write to dest would be
    // noticed.
    array2D<float> dest = constantPlane(8, 8, 5.f);
    guidedFilterPlane(empty, plane, dest, 2, 0.01f, 0);
    guidedFilterPlane(plane, empty, dest, 2, 0.01f, 0);
    EXPECT_TRUE(sameBits(dest, constantPlane(8, 8, 5.f)));
    array2D<float> emptyDest;
    guidedFilterPlane(plane, plane, emptyDest, 2, 0.01f, 0);
    EXPECT_EQ(emptyDest.getHeight(), 0);
}

// Without regularisation a flat window would be 0 / 0; it keeps its mean.
// 0.5 makes every mean and variance exact, so the variance is exactly 0.
TEST(GuidedFilter, ZeroOrNegativeEpsilonOnFlatPlaneStaysFinite)
{
    const array2D<float> flat = constantPlane(20, 20, 0.5f);
    // NaN is tried as well because it compares false with everything: a test for eps < 0 alone
    // would let it through and it would spread into each coefficient.
    for (float eps : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()}) {
        array2D<float> dest(20, 20);
        guidedFilterPlane(flat, flat, dest, 3, eps, 1);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                ASSERT_EQ(dest[y][x], 0.5f) << "epsilon " << eps;
            }
        }
    }
}

// Box radius 0 makes every window a single sample: variance and covariance
// are exactly 0, and with epsilon 0 the source must come back unchanged.
TEST(GuidedFilter, ZeroEpsilonOnSingleSampleWindowsKeepsTheSource)
{
    const array2D<float> source = structuredPlane(4, 4, 17);
    const array2D<float> guide = structuredPlane(4, 4, 18);
    array2D<float> dest(4, 4);
    // The requested radius of 3 is cut to 0 by the plane's side of 4, which is what produces the
    // single-sample windows.
    guidedFilterPlane(guide, source, dest, 3, 0.f, 1);
    EXPECT_TRUE(sameBits(dest, source));
}

// ---- log forms ---------------------------------------------------------------------

namespace {

// Maps 0 to 0 and 1 to 1 and lifts the values between: 0.5 becomes log10(5.5) = 0.740. Negative
// input is raised to 0 first, which also keeps the logarithm's argument at 1 or above.
RefPlane encodeLog10(const RefPlane& p)
{
    RefPlane out = p;
    for (double& v : out.v) {
        v = std::log10(1 + 9 * std::max(v, 0.0));
    }
    return out;
}

// Inverse of encodeLog10 for values from 0 up: 0.740 gives (5.5 - 1) / 9 = 0.5. A filtered value
// slightly below 0 is raised to 0, so the decoded plane is never negative.
RefPlane decodeLog10(const RefPlane& p)
{
    RefPlane out = p;
    for (double& v : out.v) {
        v = (std::pow(10.0, std::max(v, 0.0)) - 1) / 9;
    }
    return out;
}

} // namespace

TEST(GuidedFilterLog, BaseTenMatchesReference)
{
    const array2D<float> guide = structuredPlane(29, 21, 12);
    array2D<float> plane = structuredPlane(29, 21, 13);
    plane[3][4] = -0.5f; // enters as 0
    // Has to be computed before the filter call, which replaces plane with its result. Only the
    // plane is encoded; the guide goes in with its plain values.
    const RefPlane want = decodeLog10(
        referenceGuided(RefPlane(guide), encodeLog10(RefPlane(plane)), 29, 21, 1, 3, 0.01));
    guidedFilterPlaneLog(guide, 10.f, plane, 3, 0.01f, 1);
    EXPECT_LT(maxDifference(plane, want), 1e-4);
}

TEST(GuidedFilterLog, ForwardUsesTheEncodedPlaneAsGuide)
{
    array2D<float> plane = structuredPlane(34, 27, 14);
    // Encoding happens at full size, before the reduction. The order matters because the logarithm
    // is not linear: the 27 rows reduced to 13 fall between samples, and blending before encoding
    // would give other values.
    const RefPlane encoded = encodeLog10(RefPlane(plane));
    const RefPlane want = decodeLog10(referenceGuided(encoded, encoded, 34, 27, 2, 4, 0.02));
    guidedFilterPlaneLogForward(10.f, plane, 4, 0.02f, 2);
    EXPECT_LT(maxDifference(plane, want), 1e-4);
}

struct LogFlatCase {
    const char* name;
    float value;
    float expected;
};

void PrintTo(const LogFlatCase& c, std::ostream* os) { *os << c.name; }

class GuidedFilterLogFlatTest : public ::testing::TestWithParam<LogFlatCase> {};

TEST_P(GuidedFilterLogFlatTest, FlatPlaneRoundTrips)
{
    const LogFlatCase& c = GetParam();
    // A flat plane passes the filter unchanged, so what remains is the encoding and decoding. The
    // value -3 is raised to 0 on the way in and therefore comes back as 0.
    array2D<float> plane = constantPlane(12, 10, c.value);
    guidedFilterPlaneLogForward(10.f, plane, 2, 0.01f, 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            ASSERT_NEAR(plane[y][x], c.expected, 1e-5f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Values, GuidedFilterLogFlatTest,
                         ::testing::Values(LogFlatCase{"Zero", 0.f, 0.f}, LogFlatCase{"One", 1.f, 1.f},
                                           LogFlatCase{"Half", 0.5f, 0.5f},
                                           LogFlatCase{"NegativeBecomesZero", -3.f, 0.f}),
                         [](const ::testing::TestParamInfo<LogFlatCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(GuidedFilterLog, InvalidBaseLeavesThePlane)
{
    const array2D<float> original = structuredPlane(10, 9, 15);
    // None of these gives a usable encoding: at base 1 the logarithm of the base is 0, at 0.5 it
    // is negative, for -10 it does not exist, and the last two are not finite. The plane must stay
    // as it was, bit for bit.
    for (float base : {1.f, 0.5f, -10.f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        array2D<float> plane = original;
        guidedFilterPlaneLogForward(base, plane, 2, 0.01f, 1);
        EXPECT_TRUE(sameBits(plane, original)) << "base " << base;
    }
}
