/*
 * Holds 21 fixed-kernel bilateral filters, and the function that picks one by sigma, against a
 * slow double-precision reference. Plane supplies the row tables for source, destination and
 * scratch. The table in kernels() ties each filter function to its radius and weights; it drives
 * the parameterised tests and feeds referenceAt, which averages samples weighted by spatialWeight
 * times rangeWeight. Dispatch is checked by comparing output bits with those of the expected
 * instance, and the remaining tests cover tiny planes, aliasing and extreme sensitivities.
 */
#include "kxengine/filters/bilateralfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Instance = void (*)(const float* const*, float**, float**, int, int, double);

// ---- planes ---------------------------------------------------------------------

struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> samples;
    std::vector<float*> rowTable;

    // Negative sizes count as zero. The row pointers aim into samples, so that vector must not be
    // resized afterwards.
    Plane(int w, int h, float value = 0.f)
        : width(w), height(h), samples(static_cast<std::size_t>(std::max(w, 0)) * std::max(h, 0), value),
          rowTable(static_cast<std::size_t>(std::max(h, 0)))
    {
        for (int y = 0; y < h; ++y) {
            rowTable[static_cast<std::size_t>(y)] = samples.data() + static_cast<std::size_t>(y) * w;
        }
    }
    // A member-wise copy would leave the row pointers aimed at the source's samples. The delegated
    // constructor builds rows over this object's own buffer, and the assignment then fills that
    // buffer with the same number of values.
    Plane(const Plane& o) : Plane(o.width, o.height) { samples = o.samples; }
    Plane& operator=(const Plane&) = delete;

    float** rows() { return rowTable.data(); }
    float& at(int x, int y) { return rowTable[static_cast<std::size_t>(y)][x]; }
    float at(int x, int y) const { return rowTable[static_cast<std::size_t>(y)][x]; }
};

bool sameBits(const Plane& a, const Plane& b)
{
    // Compares bytes, so equal NaN patterns match and 0 differs from -0. Only sample counts are
    // compared, not shapes: a 4x100 and a 100x4 plane could match.
    return a.samples.size() == b.samples.size() &&
           std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)) == 0;
}

// Lightness-like samples: noise over two levels with a vertical edge.
Plane edgePlane(int w, int h, unsigned seed)
{
    // The fixed seed repeats the same plane. Samples lie between 4500 and 27500, so no difference
    // exceeds 23000 and the range stays inside the weight table. For w = 27 the edge falls between
    // columns 12 and 13.
    Plane p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1500.f, 1500.f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p.at(x, y) = (x < w / 2 ? 6000.f : 26000.f) + noise(rng);
        }
    }
    return p;
}

// Differences beyond the table on both sides.
Plane wideRangePlane(int w, int h, unsigned seed)
{
    Plane p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-60000.f, 60000.f);
    for (float& v : p.samples) {
        v = d(rng);
    }
    return p;
}

// ---- reference ------------------------------------------------------------------

// Spatial weights listed for (horizontal a, vertical b), a >= b:
// (0,0), (1,0), (1,1), (2,0), (2,1), (2,2), ...
struct KernelRow {
    const char* name;
    Instance instance;
    int radius;
    // The triangle for radius R takes (R + 1)(R + 2) / 2 entries, for instance 6 for radius 2 and
    // 21 for radius 5; a shorter list would be read past its end.
    std::vector<int> weights;
};

int spatialWeight(const KernelRow& k, int dx, int dy)
{
    const int a = std::abs(dx);
    const int b = std::abs(dy);
    // This one kernel is not symmetric in x and y: offset (3,5) weighs 0, while (5,3) keeps the
    // listed 1.
    if (k.instance == kxengine::fixedSigmaBilateral22 && a == 3 && b == 5) {
        return 0;
    }
    // Folds mirrored offsets into one entry. Offset (-1,2) gives hi = 2 and lo = 1, hence index 3
    // + 1 = 4, the (2,1) weight.
    const int hi = std::max(a, b);
    const int lo = std::min(a, b);
    return k.weights[static_cast<std::size_t>(hi * (hi + 1) / 2 + lo)];
}

// The range weight as a continuous Gaussian, with the table's end rules.
double rangeWeight(double d, double s)
{
    // Differences off the ends take the end entry's weight, so there the weight stops falling. The
    // upper test is at 65534 but the value used is 65535: 65534.5 is treated as 65535. s must not
    // be 0, since d = 0 would give 0 / 0.
    if (d < -65536) {
        d = -65536;
    } else if (d > 65534) {
        d = 65535;
    }
    return std::exp(-d * d / (2 * s * s));
}

// Direct weighted mean over the square window. Pixels whose window would leave the plane return
// the source sample. The centre's own weight is positive, so den cannot be 0 for finite samples.
double referenceAt(const KernelRow& k, const Plane& src, int x, int y, double s)
{
    const int R = k.radius;
    if (x < R || y < R || x >= src.width - R || y >= src.height - R || src.width < 2 * R + 1 ||
        src.height < 2 * R + 1) {
        return src.at(x, y);
    }
    const double c = src.at(x, y);
    double num = 0;
    double den = 0;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            const double v = src.at(x + dx, y + dy);
            const double w = spatialWeight(k, dx, dy) * rangeWeight(v - c, s);
            num += w * v;
            den += w;
        }
    }
    return num / den;
}

const std::vector<KernelRow>& kernels()
{
    using namespace kxengine;
    // Built once, on the first call, so references returned by kernelOf stay valid. Radius and
    // weights must agree with the instance beside them.
    static const std::vector<KernelRow> rows = {
        {"Sigma05", fixedSigmaBilateral05, 1, {55, 7, 1}},
        {"Sigma06", fixedSigmaBilateral06, 1, {16, 4, 1}},
        {"Sigma07", fixedSigmaBilateral07, 2, {59, 21, 8, 1, 0, 0}},
        {"Sigma08", fixedSigmaBilateral08, 2, {23, 10, 5, 1, 0, 0}},
        {"Sigma09", fixedSigmaBilateral09, 2, {22, 12, 6, 2, 1, 0}},
        {"Sigma10", fixedSigmaBilateral10, 2, {12, 7, 4, 2, 1, 0}},
        {"Sigma11", fixedSigmaBilateral11, 3, {41, 27, 18, 8, 5, 2, 1, 1, 0, 0}},
        {"Sigma12", fixedSigmaBilateral12, 3, {23, 16, 11, 6, 4, 1, 1, 1, 0, 0}},
        {"Sigma13", fixedSigmaBilateral13, 3, {19, 14, 11, 6, 4, 2, 1, 1, 0, 0}},
        {"Sigma14", fixedSigmaBilateral14, 3, {28, 21, 17, 10, 8, 4, 3, 2, 1, 0}},
        {"Sigma15", fixedSigmaBilateral15, 4, {35, 28, 22, 14, 12, 6, 5, 4, 2, 1, 1, 1, 0, 0, 0}},
        {"Sigma16", fixedSigmaBilateral16, 4, {23, 19, 15, 10, 9, 5, 4, 3, 2, 1, 1, 1, 0, 0, 0}},
        {"Sigma17", fixedSigmaBilateral17, 4, {19, 16, 13, 9, 8, 5, 4, 3, 2, 1, 1, 1, 1, 0, 0}},
        {"Sigma18", fixedSigmaBilateral18, 4, {22, 19, 16, 12, 10, 6, 5, 5, 3, 1, 2, 2, 1, 0, 0}},
        {"Sigma19", fixedSigmaBilateral19, 4, {16, 14, 12, 9, 8, 5, 5, 4, 3, 1, 2, 2, 1, 0, 0}},
        {"Sigma20", fixedSigmaBilateral20, 5, {23, 20, 18, 14, 12, 8, 7, 7, 4, 2, 3, 3, 2, 1, 0, 1, 1, 1, 0, 0, 0}},
        {"Sigma21", fixedSigmaBilateral21, 5, {19, 17, 15, 12, 11, 8, 7, 6, 4, 2, 3, 3, 2, 1, 0, 1, 1, 1, 0, 0, 0}},
        {"Sigma22", fixedSigmaBilateral22, 5, {20, 18, 16, 13, 12, 9, 8, 7, 5, 3, 4, 3, 3, 2, 1, 2, 1, 1, 1, 0, 0}},
        {"Sigma23", fixedSigmaBilateral23, 5, {16, 14, 13, 11, 10, 7, 7, 6, 5, 3, 3, 3, 2, 1, 1, 1, 1, 1, 1, 0, 0}},
        {"Sigma24", fixedSigmaBilateral24, 5, {12, 11, 10, 9, 8, 6, 6, 5, 4, 3, 3, 3, 2, 1, 1, 1, 1, 1, 1, 0, 0}},
        {"Sigma25", fixedSigmaBilateral25, 5, {10, 9, 9, 7, 7, 5, 5, 5, 4, 2, 3, 3, 2, 1, 1, 1, 1, 1, 1, 0, 0}},
    };
    return rows;
}

const KernelRow& kernelOf(Instance f)
{
    for (const KernelRow& k : kernels()) {
        if (k.instance == f) {
            return k;
        }
    }
    throw std::logic_error("unknown instance");
}

// Marks untouched samples; it lies outside edgePlane's 4500 to 27500, so filtered output there
// cannot equal it.
constexpr float kSentinel = -12345.f;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void PrintTo(const KernelRow& k, std::ostream* os) { *os << k.name; }

} // namespace

// ---- every instance against the reference -------------------------------------------

class FixedSigmaBilateralInstanceTest : public ::testing::TestWithParam<KernelRow> {};

// An instance copies the border into dst only; scratch receives just the interior, with the same
// values as dst. The sentinels show which samples were written.
TEST_P(FixedSigmaBilateralInstanceTest, MatchesReferenceAndKeepsBorders)
{
    const KernelRow& k = GetParam();
    struct Input {
        const char* what;
        Plane plane;
        double sensitivity;
    };
    // The second input makes the table's ends matter. At 1e5 a difference of 120000 is clamped to
    // 65535 and weighs exp(-0.215), about 0.81, where the unclamped Gaussian would give 0.49.
    const Input inputs[] = {
        {"edges, sensitivity 1800", edgePlane(27, 21, 3), 1800},
        {"wide range, sensitivity 1e5", wideRangePlane(27, 21, 4), 1e5},
    };
    for (const Input& in : inputs) {
        Plane dst(in.plane.width, in.plane.height, kSentinel);
        Plane scratch(in.plane.width, in.plane.height, kSentinel);
        // The temporary copy gives a mutable row table for a const plane and lives until the call
        // returns, so the plane the reference reads stays untouched.
        k.instance(Plane(in.plane).rows(), dst.rows(), scratch.rows(), in.plane.width, in.plane.height,
                   in.sensitivity);
        const int R = k.radius;
        for (int y = 0; y < in.plane.height; ++y) {
            for (int x = 0; x < in.plane.width; ++x) {
                const bool border = x < R || y < R || x >= in.plane.width - R || y >= in.plane.height - R;
                if (border) {
                    ASSERT_TRUE(sameBits(dst.at(x, y), in.plane.at(x, y)))
                        << in.what << " at " << x << "," << y;
                    ASSERT_EQ(scratch.at(x, y), kSentinel) << in.what << " at " << x << "," << y;
                } else {
                    const double want = referenceAt(k, in.plane, x, y, in.sensitivity);
                    // The reference takes the Gaussian at the exact difference, not from a table,
                    // hence a fixed slack plus a relative one: about 0.07 at 26000.
                    ASSERT_NEAR(dst.at(x, y), want, 0.02 + 2e-6 * std::fabs(want))
                        << in.what << " at " << x << "," << y;
                    ASSERT_EQ(scratch.at(x, y), dst.at(x, y));
                }
            }
        }
    }
}

// A plain normalised convolution once every range weight rounds to the
// table multiplier: an impulse spreads as K / sum of K.
TEST_P(FixedSigmaBilateralInstanceTest, ImpulseSpreadsAsTheSpatialWeights)
{
    const KernelRow& k = GetParam();
    const int R = k.radius;
    // The impulse sits at 2R + 1 and the pixels checked span R + 1 to 3R + 1, all within the
    // interior R to 3R + 2, so no copied border is compared.
    const int n = 4 * R + 3;
    Plane src(n, n, 0.f);
    src.at(n / 2, n / 2) = 1.f;
    Plane dst(n, n);
    Plane scratch(n, n);
    k.instance(src.rows(), dst.rows(), scratch.rows(), n, n, 1e9);
    double sum = 0;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            sum += spatialWeight(k, dx, dy);
        }
    }
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            // The pixel at offset (dx, dy) from the impulse sees it at (-dx, -dy).
            const double want = spatialWeight(k, -dx, -dy) / sum;
            // For Sigma05 the weights sum to 55 + 4 * 7 + 4 * 1 = 87, so the impulse pixel keeps
            // 55 / 87, about 0.632.
            ASSERT_NEAR(dst.at(n / 2 + dx, n / 2 + dy), want, 1e-6) << dx << "," << dy;
        }
    }
}

// The vector steps and the scalar tail give the same bits for the same
// window; shifting the plane moves every pixel to another lane position.
TEST_P(FixedSigmaBilateralInstanceTest, ResultDoesNotDependOnLanePosition)
{
    const KernelRow& k = GetParam();
    const Plane base = edgePlane(30, 13, 9);
    Plane dstBase(30, 13);
    Plane scratchBase(30, 13);
    k.instance(Plane(base).rows(), dstBase.rows(), scratchBase.rows(), 30, 13, 1800);
    for (int shift = 1; shift < 8; ++shift) {
        // The filler stays outside the compared windows, and 100 keeps the plane's range inside
        // the table, so the lookup path does not change.
        Plane shifted(30 + shift, 13, 100.f);
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 30; ++x) {
                shifted.at(x + shift, y) = base.at(x, y);
            }
        }
        Plane dst(30 + shift, 13);
        Plane scratch(30 + shift, 13);
        k.instance(shifted.rows(), dst.rows(), scratch.rows(), 30 + shift, 13, 1800);
        for (int y = k.radius; y < 13 - k.radius; ++y) {
            for (int x = k.radius; x < 30 - k.radius; ++x) {
                ASSERT_TRUE(sameBits(dst.at(x + shift, y), dstBase.at(x, y)))
                    << "shift " << shift << " at " << x << "," << y;
            }
        }
    }
}

// One far sample that pushes the plane's range past the table changes the
// lookup path, but not the pixels whose windows do not reach it.
TEST_P(FixedSigmaBilateralInstanceTest, ResultDoesNotDependOnLookupPath)
{
    const KernelRow& k = GetParam();
    const int w = 40;
    const int h = 24;
    const Plane near = edgePlane(w, h, 21);
    Plane far(near);
    far.at(w - 1, h - 1) = 100000.f;
    Plane dNear(w, h);
    Plane dFar(w, h);
    Plane scratch(w, h);
    k.instance(Plane(near).rows(), dNear.rows(), scratch.rows(), w, h, 1800);
    k.instance(far.rows(), dFar.rows(), scratch.rows(), w, h, 1800);
    // Skips R more rows than the window requires. For radius 5 rows 0 to 12 are compared, while
    // the far sample in row 23 is first reached from row 18.
    for (int y = 0; y < h - 1 - 2 * k.radius; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_TRUE(sameBits(dNear.at(x, y), dFar.at(x, y))) << x << "," << y;
        }
    }
}

// A NaN reaches exactly the pixels that give it a nonzero spatial weight;
// elsewhere the result is that of the plane without it.
TEST_P(FixedSigmaBilateralInstanceTest, NotANumberStaysInItsWindows)
{
    const KernelRow& k = GetParam();
    const int w = 30;
    const int h = 26;
    const int nx = 14;
    const int ny = 12;
    const Plane clean = edgePlane(w, h, 22);
    Plane withNan(clean);
    withNan.at(nx, ny) = std::numeric_limits<float>::quiet_NaN();
    Plane dClean(w, h);
    Plane dNan(w, h);
    Plane scratch(w, h);
    k.instance(Plane(clean).rows(), dClean.rows(), scratch.rows(), w, h, 1800);
    k.instance(withNan.rows(), dNan.rows(), scratch.rows(), w, h, 1800);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The distance tests must come before spatialWeight: an offset beyond the radius could
            // index past the end of the weights. referenceAt cannot supply the expected value,
            // because it multiplies zero weights too and 0 * NaN is NaN.
            const bool reached = x >= k.radius && y >= k.radius && x < w - k.radius && y < h - k.radius &&
                                 std::abs(x - nx) <= k.radius && std::abs(y - ny) <= k.radius &&
                                 spatialWeight(k, nx - x, ny - y) != 0;
            if (reached) {
                ASSERT_TRUE(std::isnan(dNan.at(x, y))) << x << "," << y;
            } else {
                ASSERT_TRUE(sameBits(dNan.at(x, y), dClean.at(x, y))) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Instances, FixedSigmaBilateralInstanceTest, ::testing::ValuesIn(kernels()),
                         [](const ::testing::TestParamInfo<KernelRow>& info) { return std::string(info.param.name); });

// ---- dispatch -----------------------------------------------------------------------

struct DispatchCase {
    const char* name;
    double sigma;
    Instance expected;
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class FixedSigmaBilateralDispatchTest : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(FixedSigmaBilateralDispatchTest, ChoosesTheInstance)
{
    const DispatchCase& c = GetParam();
    // The choice shows only in the output. Radius 5 still leaves a 16x14 interior here, so kernels
    // can differ over many pixels instead of agreeing on copied borders.
    const Plane src = wideRangePlane(26, 24, 31);
    Plane want(26, 24);
    Plane wantScratch(26, 24);
    c.expected(Plane(src).rows(), want.rows(), wantScratch.rows(), 26, 24, 20000);
    Plane got(26, 24);
    Plane gotScratch(26, 24);
    kxengine::fixedSigmaBilateral(Plane(src).rows(), got.rows(), gotScratch.rows(), 26, 24, c.sigma, 20000);
    EXPECT_TRUE(sameBits(got, want));
}

// The bounds tested belong to the upper kernel: 0.55 selects Sigma06 and 2.45 selects Sigma25.
// Sigmas above the last bound, and NaN, also take Sigma25.
INSTANTIATE_TEST_SUITE_P(
    Sigmas, FixedSigmaBilateralDispatchTest,
    ::testing::Values(DispatchCase{"LowestStep", 0.45, kxengine::fixedSigmaBilateral05},
                      DispatchCase{"JustBelowFirstBound", 0.5499, kxengine::fixedSigmaBilateral05},
                      DispatchCase{"BoundaryGoesUp", 0.55, kxengine::fixedSigmaBilateral06},
                      DispatchCase{"OnePointOne", 1.1, kxengine::fixedSigmaBilateral11},
                      DispatchCase{"DefaultEdgeRadius", 1.9, kxengine::fixedSigmaBilateral19},
                      DispatchCase{"TwoPointTwo", 2.2, kxengine::fixedSigmaBilateral22},
                      DispatchCase{"JustBelowLastBound", 2.449, kxengine::fixedSigmaBilateral24},
                      DispatchCase{"LastBound", 2.45, kxengine::fixedSigmaBilateral25},
                      DispatchCase{"Large", 40.0, kxengine::fixedSigmaBilateral25},
                      DispatchCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(),
                                   kxengine::fixedSigmaBilateral25}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

TEST(FixedSigmaBilateral, SmallSigmaCopiesIntoScratchAndDestination)
{
    const Plane src = edgePlane(12, 9, 2);
    // Below 0.45, zero and negative values included, the whole plane goes to scratch as well,
    // unlike a plane too small for its window.
    for (double sigma : {0.449, 0.0, -3.0}) {
        Plane dst(12, 9, kSentinel);
        Plane scratch(12, 9, kSentinel);
        kxengine::fixedSigmaBilateral(Plane(src).rows(), dst.rows(), scratch.rows(), 12, 9, sigma, 1800);
        EXPECT_TRUE(sameBits(dst, src)) << sigma;
        EXPECT_TRUE(sameBits(scratch, src)) << sigma;
    }
}

// ---- sizes, aliasing and range sensitivity ---------------------------------------------

TEST(FixedSigmaBilateral, PlaneNarrowerThanWindowIsCopied)
{
    // Radius 2 needs 5 columns, so width 4 leaves no interior however tall the plane is. dst
    // receives the source and scratch is not written.
    const Plane src = edgePlane(4, 100, 5);
    Plane dst(4, 100, kSentinel);
    Plane scratch(4, 100, kSentinel);
    kxengine::fixedSigmaBilateral07(Plane(src).rows(), dst.rows(), scratch.rows(), 4, 100, 1800);
    EXPECT_TRUE(sameBits(dst, src));
    EXPECT_TRUE(sameBits(scratch, Plane(4, 100, kSentinel)));
}

TEST(FixedSigmaBilateral, TinyPlanesNeverFail)
{
    struct Step {
        double sigma;
        int radius; // 0: copy only
    };
    const Step steps[] = {{0.3, 0}, {0.5, 1}, {1.0, 2}, {1.4, 3}, {1.9, 4}, {2.5, 5}};
    const int sizes[][2] = {{0, 0}, {0, 5}, {5, 0}, {1, 1}, {2, 2}, {1, 40}, {40, 1}, {2, 40}, {3, 3}, {5, 4}};
    for (const auto& size : sizes) {
        const int w = size[0];
        const int h = size[1];
        for (const Step& step : steps) {
            Plane src = edgePlane(w, h, 8);
            Plane dst(w, h, kSentinel);
            Plane scratch(w, h, kSentinel);
            kxengine::fixedSigmaBilateral(src.rows(), dst.rows(), scratch.rows(), w, h, step.sigma, 1800);
            const int side = 2 * step.radius + 1;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (step.radius == 0 || w < side || h < side) {
                        ASSERT_EQ(dst.at(x, y), src.at(x, y)) << w << "x" << h << " sigma " << step.sigma;
                    } else {
                        // Of the listed sizes only 3x3 and 5x4 at sigma 0.5 get here; 5x4 at
                        // radius 2 lacks a row and is copied.
                        const KernelRow& k = kernelOf(step.radius == 1 ? kxengine::fixedSigmaBilateral05
                                                                       : kxengine::fixedSigmaBilateral10);
                        const double want = referenceAt(k, src, x, y, 1800);
                        ASSERT_NEAR(dst.at(x, y), want, 0.02 + 2e-6 * std::fabs(want));
                    }
                }
            }
        }
    }
}

TEST(FixedSigmaBilateral, InPlaceAndScratchAsDestinationMatchSeparate)
{
    const Plane src = edgePlane(25, 22, 12);
    Plane want(25, 22);
    Plane scratch(25, 22);
    kxengine::fixedSigmaBilateral(Plane(src).rows(), want.rows(), scratch.rows(), 25, 22, 1.6, 1800);

    // Results written straight into the source would feed filtered samples to later windows, so a
    // match shows that the windows read the original values.
    Plane inPlace(src);
    Plane scratch2(25, 22);
    kxengine::fixedSigmaBilateral(inPlace.rows(), inPlace.rows(), scratch2.rows(), 25, 22, 1.6, 1800);
    EXPECT_TRUE(sameBits(inPlace, want));

    // Scratch borders are normally left alone; here the same plane is dst, so the copied border
    // has to be present in it.
    Plane intoScratch(25, 22, kSentinel);
    kxengine::fixedSigmaBilateral(Plane(src).rows(), intoScratch.rows(), intoScratch.rows(), 25, 22, 1.6, 1800);
    EXPECT_TRUE(sameBits(intoScratch, want));
}

TEST(FixedSigmaBilateral, FlatPlanesStayFlat)
{
    for (float value : {0.f, 1234.5f, -300.f}) {
        Plane src(20, 18, value);
        Plane dst(20, 18);
        Plane scratch(20, 18);
        kxengine::fixedSigmaBilateral(src.rows(), dst.rows(), scratch.rows(), 20, 18, 2.1, 1800);
        for (float v : dst.samples) {
            // The tolerance is relative, so the zero plane must come back as exactly 0, while
            // 1234.5 may drift by about 0.012.
            ASSERT_NEAR(v, value, 1e-5 * std::fabs(value));
        }
    }
}

// Across a step of 30000 with sensitivity 1800 the far side's weights
// underflow to 0, so each flat side keeps its own level.
TEST(FixedSigmaBilateral, StepIsNotSmoothedAcross)
{
    // The exponent is -30000^2 / (2 * 1800^2), about -139, and exp of that is near 5e-61, below
    // the smallest positive float.
    Plane src(24, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 24; ++x) {
            src.at(x, y) = x < 11 ? 1000.f : 31000.f;
        }
    }
    Plane dst(24, 20);
    Plane scratch(24, 20);
    kxengine::fixedSigmaBilateral(src.rows(), dst.rows(), scratch.rows(), 24, 20, 2.5, 1800);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 24; ++x) {
            // Float sums of ~100 weighted terms; a leak across would be
            // thousands.
            ASSERT_NEAR(dst.at(x, y), src.at(x, y), 1e-5 * src.at(x, y)) << x << "," << y;
        }
    }
}

TEST(FixedSigmaBilateral, AsymmetricWindowOfTwoPointTwo)
{
    Plane src(31, 31, 0.f);
    src.at(15, 15) = 1.f;
    Plane dst(31, 31);
    Plane scratch(31, 31);
    kxengine::fixedSigmaBilateral22(src.rows(), dst.rows(), scratch.rows(), 31, 31, 1e9);
    // Pixel (20,18) sees the impulse at offset (-5,-3), weight 1 out of a sum of 592; (18,20) sees
    // it at (-3,-5), weight 0. With both orientations weighted 1 the sum would be 596.
    EXPECT_NEAR(dst.at(20, 18), 1.0 / 592, 1e-7);
    EXPECT_EQ(dst.at(18, 20), 0.f);
}

TEST(FixedSigmaBilateral, SensitivityEntersOnlyAsItsSquare)
{
    const Plane src = edgePlane(22, 19, 14);
    Plane a(22, 19);
    Plane b(22, 19);
    Plane scratch(22, 19);
    kxengine::fixedSigmaBilateral(Plane(src).rows(), a.rows(), scratch.rows(), 22, 19, 1.3, 1800);
    kxengine::fixedSigmaBilateral(Plane(src).rows(), b.rows(), scratch.rows(), 22, 19, 1.3, -1800);
    EXPECT_TRUE(sameBits(a, b));
}

// Sensitivity 0 keeps only neighbours within one step of the centre: a plane
// whose neighbours all differ by more than 1 comes back unchanged.
TEST(FixedSigmaBilateral, ZeroSensitivityKeepsDistinctSamples)
{
    Plane src(16, 14);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Samples are multiples of 3, so different ones are at least 3 apart. Within the
            // radius 2 window the sums before the modulo differ by at most 2 * 37 + 2 * 211 = 496,
            // and by 0 only at the centre, so no neighbour repeats the centre's remainder modulo
            // 997.
            src.at(x, y) = static_cast<float>((x * 37 + y * 211) % 997) * 3.f;
        }
    }
    Plane dst(16, 14);
    Plane scratch(16, 14);
    kxengine::fixedSigmaBilateral(Plane(src).rows(), dst.rows(), scratch.rows(), 16, 14, 1.0, 0.0);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Weight times sample divided by the same weight can round in float, so a few units in
            // the last place are allowed.
            ASSERT_FLOAT_EQ(dst.at(x, y), src.at(x, y)) << x << "," << y;
        }
    }
}
