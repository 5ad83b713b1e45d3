/*
 * Checks the plane blur on each of its methods, which sigma, the box flag and the mode choose
 * between: copying, 3 x 3, 5 x 5 and 7 x 7 kernels, recursion in float, recursion in double, and
 * repeated boxes. The kernel and recursion references are computed in double straight from the
 * formulas, without the filter's own code. Most tests go through blurred(), which works on copies
 * so that one source plane can serve many calls. The later tests drive the row and column passes
 * directly and ask for equal bits at different lane widths. There the rows must run before the
 * columns, under the same denormal setting as the public function.
 */
#include "kxengine/filters/gaussianblur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "blurtestplane.h"
#include "kxengine/filters/boxblur.h"
#include "kxengine/filters/denormalflush.h"
#include "kxengine/filters/recursivegaussiankernel.h"

using blurtest::Plane;
using blurtest::randomPlane;
using kxengine::GaussianFilterMode;
using kxengine::gaussianFilterPlane;

namespace {

// ---- independent references, in double ----

struct Yvv {
    // B weighs the input and a1 to a3 the three previous outputs, nearest first. The four add up
    // to 1, so a constant line passes unchanged.
    double B, a1, a2, a3;
};

// Young-van Vliet coefficients straight from their published formulas.
Yvv yvvFor(double sigma)
{
    // Sigma 2.5 itself belongs to the linear branch, where q = 0.98711 · 2.5 - 0.9633 ≈ 1.504. The
    // branch is needed for more than accuracy: above sigma 3.72 the square root's argument would
    // be negative.
    const double q = sigma < 2.5 ? 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma) : 0.98711 * sigma - 0.9633;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = 2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q);
    const double b3 = 0.422205 * q * q * q;
    // Dividing by b0 here spares the recursion a division, and taking B as the remainder to 1
    // fixes the gain for a constant at 1.
    return {1 - (b1 + b2 + b3) / b0, b1 / b0, b2 / b0, b3 / b0};
}

// The recursion on the line continued by its end samples far enough that
// the continuation's own ends no longer matter (no boundary formula used).
std::vector<double> yvvLineReplicated(const std::vector<double>& line, double sigma)
{
    const Yvv c = yvvFor(sigma);
    // Grows with sigma because the recursion's memory does. Sigma 3 gives 105 extra samples on
    // either side, 35 times sigma.
    const int margin = static_cast<int>(25 * sigma) + 30;
    const int n = static_cast<int>(line.size());
    std::vector<double> x(static_cast<std::size_t>(n + 2 * margin));
    for (int i = 0; i < n + 2 * margin; ++i) {
        // The clamp repeats the end samples. With a margin of 105, indices 0 to 105 all read
        // line[0], and the samples past the line's end read its last one.
        x[i] = line[std::clamp(i - margin, 0, n - 1)];
    }
    std::vector<double> w(x.size());
    // Starts the history as if the first sample had gone on for ever. With coefficients that add
    // up to 1, a filter at rest on a constant outputs that constant.
    double h1 = x.front(), h2 = h1, h3 = h1;
    for (std::size_t i = 0; i < x.size(); ++i) {
        w[i] = c.B * x[i] + c.a1 * h1 + c.a2 * h2 + c.a3 * h3;
        h3 = h2;
        h2 = h1;
        h1 = w[i];
    }
    // The forward pass has run through a whole margin of equal samples, so its last output has
    // settled and can serve as the history for the way back.
    h1 = h2 = h3 = w.back();
    // The test comes before the decrement, so the body sees size - 1 down to 0 and the unsigned
    // index is not used after it wraps.
    for (std::size_t i = x.size(); i-- > 0;) {
        const double v = c.B * w[i] + c.a1 * h1 + c.a2 * h2 + c.a3 * h3;
        h3 = h2;
        h2 = h1;
        h1 = v;
        // Storing in place is fine because the way back needs the forward value at i, already
        // read, and the three later outputs, which are kept in h1 to h3.
        w[i] = v;
    }
    return std::vector<double>(w.begin() + margin, w.begin() + margin + n);
}

// 2-D blur of the replicate-extended plane: rows, then columns (the filter
// and the extension are both separable).
std::vector<double> yvvPlane(const Plane& p, double sigma, bool rowsOnly = false)
{
    const int w = p.width, h = p.height;
    std::vector<double> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        std::vector<double> line(p.rowTable[y], p.rowTable[y] + w);
        const std::vector<double> r = yvvLineReplicated(line, sigma);
        std::copy(r.begin(), r.end(), out.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    // Stopping here gives what the recursive multiply leaves behind in its source plane, which one
    // of the mode tests compares.
    if (rowsOnly) {
        return out;
    }
    for (int x = 0; x < w; ++x) {
        std::vector<double> line(h);
        for (int y = 0; y < h; ++y) {
            // Reads the row result from out and not the source plane, so the second direction
            // works on the first one's output.
            line[y] = out[static_cast<std::size_t>(y) * w + x];
        }
        const std::vector<double> r = yvvLineReplicated(line, sigma);
        for (int y = 0; y < h; ++y) {
            out[static_cast<std::size_t>(y) * w + x] = r[y];
        }
    }
    return out;
}

// The fixed 3 x 3 kernel: interior 2-D, edge rows and columns 1-D along the
// edge, corners unchanged.
std::vector<double> kernel3x3Reference(const Plane& p, double sigma)
{
    // The Gaussian at distance 1 relative to its centre. Sigma 0.45 gives e ≈ 0.0847 and, divided
    // by 1 + 2e, the weights 0.072, 0.855 and 0.072.
    const double e = std::exp(-1 / (2 * sigma * sigma));
    const double k1[3] = {e / (1 + 2 * e), 1 / (1 + 2 * e), e / (1 + 2 * e)};
    const int w = p.width, h = p.height;
    std::vector<double> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // In a plane one row high this holds for every pixel, and likewise for one column, so
            // such planes fall to the one-dimensional branches and a single pixel counts as a
            // corner.
            const bool edgeRow = y == 0 || y == h - 1;
            const bool edgeColumn = x == 0 || x == w - 1;
            double g = 0;
            // The order of the branches keeps every read inside the plane: a corner uses just
            // itself, an edge pixel its neighbours along that edge.
            if (edgeRow && edgeColumn) {
                g = p.at(x, y);
            } else if (edgeRow) {
                for (int i = -1; i <= 1; ++i) g += k1[i + 1] * p.at(x + i, y);
            } else if (edgeColumn) {
                for (int j = -1; j <= 1; ++j) g += k1[j + 1] * p.at(x, y + j);
            } else {
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) g += k1[i + 1] * k1[j + 1] * p.at(x + i, y + j);
            }
            out[static_cast<std::size_t>(y) * w + x] = g;
        }
    }
    return out;
}

// Circular kernel of radius 2 or 3 (support limit 2.52 or 3.45), applied
// where it fits; elsewhere NaN.
std::vector<double> circularReference(const Plane& p, double sigma, int radius)
{
    // Squared, to compare with d2. Radius 2 has the limit 6.35, which keeps (1, 2) at 5 and drops
    // (2, 2) at 8; radius 3 has 11.9, which keeps (1, 3) at 10 and drops (2, 3) at 13.
    const double limit = radius == 2 ? 2.52 * 2.52 : 3.45 * 3.45;
    double sum = 0;
    std::vector<double> k((2 * radius + 1) * (2 * radius + 1));
    for (int j = -radius; j <= radius; ++j)
        for (int i = -radius; i <= radius; ++i) {
            const double d2 = i * i + j * j;
            const double v = d2 <= limit ? std::exp(-d2 / (2 * sigma * sigma)) : 0;
            k[(j + radius) * (2 * radius + 1) + i + radius] = v;
            sum += v;
        }
    const int w = p.width, h = p.height;
    // NaN makes any near comparison fail, so a test that looked at the frame by mistake would
    // notice. A plane too small for the kernel stays NaN throughout.
    std::vector<double> out(static_cast<std::size_t>(w) * h, std::numeric_limits<double>::quiet_NaN());
    for (int y = radius; y < h - radius; ++y)
        for (int x = radius; x < w - radius; ++x) {
            double g = 0;
            for (int j = -radius; j <= radius; ++j)
                for (int i = -radius; i <= radius; ++i)
                    g += k[(j + radius) * (2 * radius + 1) + i + radius] * p.at(x + i, y + j);
            // Divides by the sum of the weights that were kept, so cutting off the corners does
            // not darken the result.
            out[static_cast<std::size_t>(y) * w + x] = g / sum;
        }
    return out;
}

// Walks the length of a, so b must hold at least as many values in the same row order.
double maxAbsDifference(const std::vector<float>& a, const std::vector<double>& b)
{
    double m = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        m = std::max(m, std::fabs(a[i] - b[i]));
    }
    return m;
}

// A tilted plane with spikes of 0.3 on one column in five of each row. The tilt makes the values
// at opposite edges differ, which shows how a blur continues the plane, and no seed is needed.
Plane rampPlane(int w, int h)
{
    Plane p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = 0.02f * x - 0.015f * y + 0.3f * ((x * 7 + y * 3) % 5 == 0);
    return p;
}

Plane blurred(const Plane& src, double sigma, bool box = false, GaussianFilterMode mode = GaussianFilterMode::Plain,
              Plane* dstInit = nullptr, Plane* divisor = nullptr)
{
    // A copy, because some paths write into their source: the recursive multiply leaves its row
    // blur there.
    Plane s = src;
    // Without a given content the destination holds -7, so samples that a method leaves unwritten
    // stand out in a comparison. A given plane is copied and keeps its own samples.
    Plane d = dstInit ? *dstInit : Plane(src.width, src.height, -7.f);
    gaussianFilterPlane(s.rows(), d.rows(), src.width, src.height, sigma, box, mode, divisor ? divisor->rows() : nullptr);
    return d;
}

// ---- coefficients ----

TEST(RecursiveGaussianCoefficients, MatchPublishedValues)
{
    struct Row {
        double sigma, B, a1, a2, a3;
    };
    const Row rows[] = {{1.0, 0.541422, 0.570436, -0.123131, 0.011274},
                        {2.5, 0.159011, 1.456358, -0.760221, 0.144852},
                        {10.0, 0.003629, 2.628583, -2.3181, 0.685887}};
    for (const Row& r : rows) {
        // The call fills all of these, M included. The comparisons below cover the four recursion
        // coefficients.
        double a1, a2, a3, B, M[3][3];
        kxengine::computeRecursiveGaussianCoefficients(r.sigma, a1, a2, a3, B, M);
        EXPECT_NEAR(B, r.B, 1e-6) << r.sigma;
        EXPECT_NEAR(a1, r.a1, 1e-6) << r.sigma;
        EXPECT_NEAR(a2, r.a2, 1e-6) << r.sigma;
        EXPECT_NEAR(a3, r.a3, 1e-6) << r.sigma;
        // Much tighter than the tolerance above, because unit gain holds by construction while the
        // table's figures are rounded to six decimals.
        EXPECT_NEAR(B + a1 + a2 + a3, 1.0, 1e-12) << r.sigma;
    }
}

// ---- the recursive paths against the replicate-extended blur ----

struct RecursiveCase {
    // Also becomes the end of the test's name, so it must be unique within the list and made of
    // letters, digits or underscores.
    const char* name;
    int width, height;
    double sigma;
    // Absolute, on a plane of range about 2. Float feedback loses accuracy
    // as sigma grows (a few 1e-5 at sigma 10 and 1e-3 near 25), which is why
    // double precision takes over at 25.
    double tolerance;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in failure
// messages instead of the struct's bytes.
void PrintTo(const RecursiveCase& c, std::ostream* os) { *os << c.name; }

class RecursiveAgainstExtendedPlane : public ::testing::TestWithParam<RecursiveCase> {};

TEST_P(RecursiveAgainstExtendedPlane, MatchesIncludingEdges)
{
    const RecursiveCase c = GetParam();
    const Plane src = rampPlane(c.width, c.height);
    const std::vector<double> ref = yvvPlane(src, c.sigma);
    const Plane out = blurred(src, c.sigma);
    // Only the largest error and its place are kept, so a mismatch gives one message with a
    // position and not one for each pixel.
    double worst = 0;
    int worstX = 0, worstY = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const double e = std::fabs(out.at(x, y) - ref[static_cast<std::size_t>(y) * c.width + x]);
            if (e > worst) {
                worst = e;
                worstX = x;
                worstY = y;
            }
        }
    EXPECT_LE(worst, c.tolerance) << "at " << worstX << "," << worstY;

    // In place gives the same samples.
    Plane inPlace = src;
    gaussianFilterPlane(inPlace.rows(), inPlace.rows(), c.width, c.height, c.sigma);
    // Exact equality: reading and writing the same rows may not change a single operation.
    EXPECT_EQ(inPlace.samples, out.samples);
}

// The sigmas fall on both sides of 2.5, where the formula for q changes, and of 25, where double
// takes over. The recursion looks back three samples, so lines of one and two samples test the
// boundary state at its shortest.
INSTANTIATE_TEST_SUITE_P(
    Paths, RecursiveAgainstExtendedPlane,
    ::testing::Values(RecursiveCase{"singleAtSmallestSigma", 37, 29, 0.6, 2e-6},
                      RecursiveCase{"singleLinearQFormula", 37, 29, 2.5, 3e-6},
                      RecursiveCase{"singleSigma10", 70, 45, 10.0, 1e-4},
                      RecursiveCase{"singleSigma24", 90, 61, 24.0, 5e-3},
                      RecursiveCase{"doubleAtSigma25", 90, 61, 25.0, 1e-6},
                      RecursiveCase{"doubleSigma30", 83, 50, 30.0, 1e-6},
                      RecursiveCase{"doubleSigma100", 67, 71, 100.0, 1e-6},
                      RecursiveCase{"singlePixel", 1, 1, 3.0, 1e-6}, RecursiveCase{"singleRow", 23, 1, 3.0, 2e-6},
                      RecursiveCase{"singleColumn", 1, 23, 3.0, 2e-6}, RecursiveCase{"twoByTwo", 2, 2, 3.0, 2e-6},
                      RecursiveCase{"twoRows", 19, 2, 8.0, 1e-5}, RecursiveCase{"twoColumns", 2, 19, 8.0, 1e-5},
                      RecursiveCase{"tinyDouble", 2, 3, 40.0, 1e-6}, RecursiveCase{"rowDouble", 30, 1, 40.0, 1e-6}),
    [](const ::testing::TestParamInfo<RecursiveCase>& info) { return std::string(info.param.name); });

// The last column and row see the plane continued by its edge samples, not
// a boundary state off by part of the slope.
TEST(GaussianBlur, RampEdgesMatchTheReplicateExtendedBlur)
{
    // The first two sigmas run in float and the last in double, which is why the tolerance below
    // depends on 25.
    for (const double sigma : {5.0, 12.0, 30.0}) {
        const int w = 64, h = 48;
        Plane ramp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ramp.at(x, y) = (x + 2.f * y) / 160.f;
        const std::vector<double> ref = yvvPlane(ramp, sigma);
        const Plane out = blurred(ramp, sigma);
        const double tolerance = sigma < 25 ? 1e-4 : 1e-6;
        // One loop walks both edges, with the shorter index held at its end. On 64 x 48, i from 48
        // to 63 moves along the bottom row while the right-hand check repeats y = 47.
        for (int i = 0; i < std::max(w, h); ++i) {
            const int x = std::min(i, w - 1), y = std::min(i, h - 1);
            EXPECT_NEAR(out.at(w - 1, y), ref[static_cast<std::size_t>(y) * w + w - 1], tolerance) << sigma;
            EXPECT_NEAR(out.at(x, h - 1), ref[static_cast<std::size_t>(h - 1) * w + x], tolerance) << sigma;
        }
        // The constant plane at the same sigma stays constant at its edges.
        const Plane flat = blurred(Plane(w, h, 0.4f), sigma);
        for (int y = 0; y < h; ++y) ASSERT_NEAR(flat.at(w - 1, y), 0.4f, 2e-6f) << sigma;
        for (int x = 0; x < w; ++x) ASSERT_NEAR(flat.at(x, h - 1), 0.4f, 2e-6f) << sigma;
    }
}

TEST(GaussianBlur, ConstantPlaneStaysConstantOnEveryPath)
{
    const struct {
        double sigma;
        bool box;
    } cases[] = {{0.2, false}, {0.5, false}, {0.6, false}, {0.8, false}, {1.0, false}, {3.0, false},
                 {10.0, false}, {24.5, false}, {25.0, false}, {80.0, false}, {1.0, true}, {5.0, true}};
    for (const auto& c : cases) {
        const Plane src(50, 41, 0.75f);
        // Chosen so that the modes give distinct values: 2 · 0.75 = 1.5 for the product, 0.75 /
        // 0.75 = 1 for the quotient, and 0.75 where the mode is ignored.
        Plane two(50, 41, 2.f);
        Plane q(50, 41, 0.75f);
        const Plane plain = blurred(src, c.sigma, c.box);
        const Plane product = blurred(src, c.sigma, c.box, GaussianFilterMode::Multiply, &two);
        const Plane quotient = blurred(src, c.sigma, c.box, GaussianFilterMode::Divide, nullptr, &q);
        // The box approximation and sigma 25 or more ignore the mode; the
        // 5 x 5 and 7 x 7 frames keep the destination.
        const bool plainOnly = c.box || c.sigma >= 25 || c.sigma < 0.25;
        // The width of the border that the circular kernels do not reach, equal to their radius.
        // The 3 x 3 kernel at sigma 0.5 and the recursion have none.
        const int frame = c.box ? 0 : c.sigma >= 0.6 && c.sigma <= 0.84 ? 2 : c.sigma > 0.84 && c.sigma <= 1.15 ? 3 : 0;
        for (std::size_t i = 0; i < plain.samples.size(); ++i) {
            const int x = static_cast<int>(i % 50), y = static_cast<int>(i / 50);
            const bool inFrame = x < frame || y < frame || x >= 50 - frame || y >= 41 - frame;
            ASSERT_NEAR(plain.samples[i], 0.75f, 3e-6f) << c.sigma << " at " << i;
            // At sigma 0.8 the pixel (1, 20) lies in the frame and keeps the destination's 2,
            // while (25, 20) becomes 1.5.
            ASSERT_NEAR(product.samples[i], plainOnly ? 0.75f : inFrame ? 2.f : 1.5f, 6e-6f) << c.sigma << " at " << i;
            // Q / G = 1, which is also what the 5 x 5 and 7 x 7 frames hold.
            ASSERT_NEAR(quotient.samples[i], plainOnly ? 0.75f : 1.f, 6e-6f) << c.sigma << " at " << i;
        }
    }
}

// ---- impulse response: symmetric, unit sum, Gaussian shape ----

TEST(GaussianBlur, ImpulseResponseIsANormalisedGaussian)
{
    for (const double sigma : {1.5, 3.0, 10.0, 30.0}) {
        // Odd for every sigma, so there is a middle sample, with at least 12 sigma on either side
        // to keep the edges out of the response. Sigma 3 gives 113 samples with the impulse at 56.
        const int n = 2 * static_cast<int>(12 * sigma) + 41;
        const int c = n / 2;
        Plane src(n, 1);
        src.at(c, 0) = 1.f;
        const Plane out = blurred(src, sigma);
        double sum = 0, asymmetry = 0, shapeError = 0, peak = 0;
        double gaussSum = 0;
        // The sampled Gaussian is divided by its own sum, as the filter has unit gain and the two
        // are compared sample by sample.
        for (int x = 0; x < n; ++x) gaussSum += std::exp(-0.5 * (x - c) * (x - c) / (sigma * sigma));
        for (int x = 0; x < n; ++x) {
            const double v = out.at(x, 0);
            sum += v;
            // The mirror image of x about the middle is n - 1 - x, which equals 2c - x.
            asymmetry = std::max(asymmetry, std::fabs(v - out.at(n - 1 - x, 0)));
            const double g = std::exp(-0.5 * (x - c) * (x - c) / (sigma * sigma)) / gaussSum;
            shapeError = std::max(shapeError, std::fabs(v - g));
            peak = std::max(peak, g);
        }
        // Float feedback loses a little of the unit gain at large sigma.
        EXPECT_NEAR(sum, 1.0, sigma < 25 ? 1e-4 : 1e-6) << sigma;
        // The allowance grows with sigma, since a longer memory in the feedback gathers more
        // rounding.
        EXPECT_LE(asymmetry, 1e-6 * (1 + sigma)) << sigma;
        // Young-van Vliet: the peak within 3 % of the sampled Gaussian's and
        // no sample off by more than 8 % of it (its tails are exponential,
        // so the second moment is not a fair measure).
        EXPECT_NEAR(out.at(c, 0), peak, 0.03 * peak) << sigma;
        EXPECT_LE(shapeError, 0.08 * peak) << sigma;
    }
}

TEST(GaussianBlur, TwoDimensionalImpulseIsSymmetricInBothAxes)
{
    // Ten sigma from the impulse to each edge at sigma 4, so little of the response reaches the
    // border and the sum stays near 1.
    const int n = 81, c = 40;
    Plane src(n, n);
    src.at(c, c) = 1.f;
    const Plane out = blurred(src, 4.0);
    double sum = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            sum += out.at(x, y);
            ASSERT_NEAR(out.at(x, y), out.at(n - 1 - x, y), 1e-7);
            ASSERT_NEAR(out.at(x, y), out.at(x, n - 1 - y), 1e-7);
            // Swapping the axes compares the row pass with the column pass, which are separate
            // code and have to blur alike.
            ASSERT_NEAR(out.at(x, y), out.at(y, x), 1e-7);
        }
    EXPECT_NEAR(sum, 1.0, 2e-5);
}

// ---- small kernels ----

TEST(GaussianBlur, CopyBelowSigmaQuarterInEveryMode)
{
    const Plane src = randomPlane(13, 9, 4);
    Plane q = randomPlane(13, 9, 5);
    Plane d = randomPlane(13, 9, 6);
    for (const GaussianFilterMode mode :
         {GaussianFilterMode::Plain, GaussianFilterMode::Multiply, GaussianFilterMode::Divide}) {
        // The modes are given a destination and a divisor that differ from the source, so a copy
        // that still multiplied or divided would show.
        EXPECT_EQ(blurred(src, 0.2, false, mode, &d, &q).samples, src.samples);
    }
    Plane same = src;
    gaussianFilterPlane(same.rows(), same.rows(), 13, 9, 0.2);
    EXPECT_EQ(same.samples, src.samples);
}

TEST(GaussianBlur, ThreeByThreeKernel)
{
    for (const auto& size : {std::pair{17, 11}, std::pair{1, 1}, std::pair{1, 6}, std::pair{6, 1}, std::pair{2, 2},
                            std::pair{2, 5}, std::pair{5, 2}, std::pair{3, 3}}) {
        const int w = size.first, h = size.second;
        // Samples between 0.1 and 1 keep the blur positive, so the quotient below does not meet
        // the guard for values of 0 or less. The seed depends on the size, so the planes differ.
        const Plane src = randomPlane(w, h, 11u + w * 13u + h, 0.1f, 1.f);
        const std::vector<double> ref = kernel3x3Reference(src, 0.45);
        const Plane plain = blurred(src, 0.45);
        EXPECT_LE(maxAbsDifference(plain.samples, ref), 1e-6) << w << "x" << h;

        // In place: the separable form, equal within float precision.
        Plane inPlace = src;
        // Asks for Multiply with source and destination the same rows, and the expected result is
        // still the plain blur: in this form the mode takes no part.
        gaussianFilterPlane(inPlace.rows(), inPlace.rows(), w, h, 0.45, false, GaussianFilterMode::Multiply);
        EXPECT_LE(maxAbsDifference(inPlace.samples, ref), 1e-6) << "in place " << w << "x" << h;

        Plane d = randomPlane(w, h, 3, 0.5f, 2.f);
        Plane q = randomPlane(w, h, 8, 0.f, 3.f);
        const Plane product = blurred(src, 0.45, false, GaussianFilterMode::Multiply, &d);
        const Plane quotient = blurred(src, 0.45, false, GaussianFilterMode::Divide, nullptr, &q);
        for (std::size_t i = 0; i < ref.size(); ++i) {
            EXPECT_NEAR(product.samples[i], d.samples[i] * plain.samples[i], 1e-6);
            EXPECT_NEAR(quotient.samples[i], q.samples[i] / plain.samples[i], 1e-5);
        }
    }
}

TEST(GaussianBlur, ThreeByThreeDivideGuardsNonPositiveBlur)
{
    Plane src(6, 5, -1.f);
    // One 0 among samples of -1 cannot lift any weighted mean above 0, so the guard applies to all
    // pixels and the result is the divisor plane clamped at 0: 3 everywhere except 0 at (4, 1).
    src.at(2, 2) = 0.f;
    Plane q(6, 5, 3.f);
    q.at(4, 1) = -2.f;
    const Plane out = blurred(src, 0.5, false, GaussianFilterMode::Divide, nullptr, &q);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(out.at(x, y), std::max(0.f, q.at(x, y))) << x << "," << y;
}

TEST(GaussianBlur, CircularKernelsAreNormalisedAndCircular)
{
    float k5[25], k7[49];
    kxengine::gaussianKernel5x5(0.7f, k5);
    kxengine::gaussianKernel7x7(1.1f, k7);
    double s5 = 0, s7 = 0;
    for (float v : k5) s5 += v;
    for (float v : k7) s7 += v;
    EXPECT_NEAR(s5, 1.0, 1e-6);
    EXPECT_NEAR(s7, 1.0, 1e-6);
    // Index 0 is the offset (-2, -2) with squared distance 8, outside the support. Index 1 is (-1,
    // -2) with 5, inside it.
    EXPECT_EQ(k5[0], 0.f);
    EXPECT_GT(k5[1], 0.f);
    EXPECT_EQ(k7[0], 0.f);  // (-3, -3)
    EXPECT_EQ(k7[1], 0.f);  // (-2, -3)
    EXPECT_GT(k7[2], 0.f);  // (-1, -3)
    EXPECT_GT(k7[8], 0.f);  // (-2, -2)
    const double ratio = std::exp(-1.0 / (2 * 0.7 * 0.7));
    // Index 12 is the centre and 13 its right neighbour. The common divisor cancels in the ratio,
    // which leaves exp(-1 / 0.98) ≈ 0.360.
    EXPECT_NEAR(k5[13] / k5[12], ratio, 1e-6);
    // Index 48 - i is the offset opposite to i, so this checks symmetry about the centre, in exact
    // bits of value.
    for (int i = 0; i < 49; ++i) EXPECT_EQ(k7[i], k7[48 - i]);
}

// Which method runs shows in the frame the combined modes leave alone.
TEST(GaussianBlur, CombinedModesChooseTheirKernelBySigma)
{
    const struct {
        double sigma;
        int frame; // 2: 5 x 5, 3: 7 x 7, 0: recursive
    } cases[] = {{0.6, 2}, {0.84, 2}, {0.85, 3}, {1.15, 3}, {1.2, 0}, {2.0, 0}};
    const int w = 23, h = 19;
    // Starts at 0.2 so that the blur stays positive and the quotient needs no guard.
    const Plane src = randomPlane(w, h, 21, 0.2f, 1.f);
    Plane d = randomPlane(w, h, 22, 0.5f, 1.5f);
    Plane q = randomPlane(w, h, 23, 0.f, 2.f);
    for (const auto& c : cases) {
        // Kept apart because the source is inspected after the call, and a fresh copy is needed
        // for the next sigma.
        Plane srcCopy = src;
        Plane product = d;
        gaussianFilterPlane(srcCopy.rows(), product.rows(), w, h, c.sigma, false, GaussianFilterMode::Multiply);
        const Plane quotient = blurred(src, c.sigma, false, GaussianFilterMode::Divide, nullptr, &q);
        // frame doubles as the kernel's radius, 2 for 5 x 5 and 3 for 7 x 7. Sigmas above 1.15
        // compare with the recursion, which covers the whole plane.
        const std::vector<double> g = c.frame ? circularReference(src, c.sigma, c.frame) : yvvPlane(src, c.sigma);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                const bool frame = c.frame && (x < c.frame || y < c.frame || x >= w - c.frame || y >= h - c.frame);
                if (frame) {
                    // Exact, since the frame must be left alone by Multiply and set to 1 by
                    // Divide, with no arithmetic on it in either case.
                    ASSERT_EQ(product.samples[i], d.samples[i]) << c.sigma << " " << x << "," << y;
                    ASSERT_EQ(quotient.samples[i], 1.f) << c.sigma << " " << x << "," << y;
                } else {
                    ASSERT_NEAR(product.samples[i], d.samples[i] * g[i], 2e-6) << c.sigma << " " << x << "," << y;
                    ASSERT_NEAR(quotient.samples[i], q.samples[i] / g[i], 1e-5) << c.sigma << " " << x << "," << y;
                }
            }
        if (!c.frame) {
            // The recursive multiply leaves the source holding its row blur.
            EXPECT_LE(maxAbsDifference(srcCopy.samples, yvvPlane(src, c.sigma, true)), 2e-6) << c.sigma;
        }
    }
}

TEST(GaussianBlur, CircularKernelGuardsAndTinyPlanes)
{
    // Below 0.00001 the 5 x 5 blur divides by 0.00001.
    Plane src(9, 9, 0.f);
    // The blur of the zero plane is 0, so the divisor falls back to 0.00001 and 2e-6 / 1e-5 gives
    // 0.2.
    Plane q(9, 9, 2e-6f);
    const Plane out = blurred(src, 0.7, false, GaussianFilterMode::Divide, nullptr, &q);
    EXPECT_NEAR(out.at(4, 4), 0.2f, 1e-6f);

    // Multiply on four rows leaves the destination; divide sets all to 1.
    for (const auto& size : {std::pair{9, 4}, std::pair{4, 9}, std::pair{1, 1}, std::pair{6, 6}}) {
        const Plane s = randomPlane(size.first, size.second, 2);
        Plane d = randomPlane(size.first, size.second, 3);
        // Sigma 1.0 selects the 7 x 7 kernel, which fits nowhere in 6 x 6. The other sizes use the
        // 5 x 5 one, which needs five rows and five columns.
        const double sigma = size.first == 6 ? 1.0 : 0.7;
        EXPECT_EQ(blurred(s, sigma, false, GaussianFilterMode::Multiply, &d).samples, d.samples);
        Plane qq = randomPlane(size.first, size.second, 4);
        for (float v : blurred(s, sigma, false, GaussianFilterMode::Divide, nullptr, &qq).samples) EXPECT_EQ(v, 1.f);
    }
}

// ---- the recursive combined modes against plain blur then the operation ----

TEST(GaussianBlur, RecursiveCombinedModesMatchPlainThenOperation)
{
    const int w = 35, h = 22;
    // Takes in negative samples so that the blur can come out at or below 0 and the divide mode
    // meets both its branches.
    const Plane src = randomPlane(w, h, 31, -0.5f, 1.f);
    Plane d = randomPlane(w, h, 32, 0.5f, 1.5f);
    Plane q = randomPlane(w, h, 33, -1.f, 2.f);
    for (const double sigma : {2.0, 7.5}) {
        const Plane g = blurred(src, sigma);
        const Plane product = blurred(src, sigma, false, GaussianFilterMode::Multiply, &d);
        const Plane quotient = blurred(src, sigma, false, GaussianFilterMode::Divide, nullptr, &q);
        Plane inPlace = src;
        // Source and destination are the same rows, while the divisor stays a separate plane.
        gaussianFilterPlane(inPlace.rows(), inPlace.rows(), w, h, sigma, false, GaussianFilterMode::Divide,
                            q.rows());
        for (std::size_t i = 0; i < g.samples.size(); ++i) {
            EXPECT_FLOAT_EQ(product.samples[i], d.samples[i] * g.samples[i]);
            // A blur above 0 divides, any other passes the divisor plane through, and both results
            // are clamped at 0. Divisor sample 1.5 over a blur of -0.1 gives 1.5; -1 over 0.5
            // gives 0.
            const float expected = g.samples[i] > 0 ? std::max(0.f, q.samples[i] / g.samples[i])
                                                    : std::max(0.f, q.samples[i]);
            EXPECT_FLOAT_EQ(quotient.samples[i], expected);
            EXPECT_FLOAT_EQ(inPlace.samples[i], expected);
        }
    }
}

TEST(GaussianBlur, ModeIgnoredFromSigma25AndUnknownModeWritesNothing)
{
    const Plane src = randomPlane(30, 20, 41);
    Plane d = randomPlane(30, 20, 42);
    Plane q = randomPlane(30, 20, 43);
    const Plane plain = blurred(src, 30.0);
    EXPECT_EQ(blurred(src, 30.0, false, GaussianFilterMode::Multiply, &d).samples, plain.samples);
    EXPECT_EQ(blurred(src, 30.0, false, GaussianFilterMode::Divide, nullptr, &q).samples, plain.samples);

    // A value outside the named modes. Sigma 3 sends it through the recursion and 0.4 through the
    // 3 x 3 kernel, so both choices are covered.
    const auto unknown = static_cast<GaussianFilterMode>(7);
    EXPECT_EQ(blurred(src, 3.0, false, unknown, &d).samples, d.samples);
    EXPECT_EQ(blurred(src, 0.4, false, unknown, &d).samples, d.samples);
    // The divide mode without divisor rows writes nothing either.
    EXPECT_EQ(blurred(src, 3.0, false, GaussianFilterMode::Divide, &d).samples, d.samples);
}

// ---- lanes and blocks do not change results ----

TEST(RecursivePasses, ResultsDoNotDependOnRowOrColumnPosition)
{
    const int w = 21, h = 7; // a short group of rows, a partial block of columns
    const Plane src = randomPlane(w, h, 51);
    Plane reversed(w, h);
    // Turning the plane upside down moves every row but the middle one to another place in its
    // group, so a result that depended on the lane would differ.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reversed.at(x, h - 1 - y) = src.at(x, y);
    Plane a = src, b = reversed;
    kxengine::recursiveGaussianHorizontal(a.rows(), a.rows(), w, h, 3.f);
    kxengine::recursiveGaussianHorizontal(b.rows(), b.rows(), w, h, 3.f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(a.at(x, y), b.at(x, h - 1 - y));

    // Columns shifted right by 5 give the same column results.
    Plane shifted(w + 5, h);
    // Five is no multiple of 4 or 8, so each column changes its lane as well as its block.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shifted.at(x + 5, y) = src.at(x, y);
    Plane s1 = src, s2 = shifted;
    // The combining pass multiplies its blur into the destination. A destination of ones makes the
    // product the blur itself.
    Plane ones1(w, h, 1.f), ones2(w + 5, h, 1.f);
    kxengine::recursiveGaussianVerticalCombine(s1.rows(), ones1.rows(), w, h, 3.f);
    kxengine::recursiveGaussianVerticalCombine(s2.rows(), ones2.rows(), w + 5, h, 3.f);
    // The double pass runs here at sigma 40 and in place, so source and destination of each plane
    // are the same rows.
    Plane d1 = src, d2 = shifted;
    kxengine::recursiveGaussianVertical(d1.rows(), d1.rows(), w, h, 40.0);
    kxengine::recursiveGaussianVertical(d2.rows(), d2.rows(), w + 5, h, 40.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(ones1.at(x, y), ones2.at(x + 5, y));
            ASSERT_EQ(d1.at(x, y), d2.at(x + 5, y));
        }

    // The column passes against the reference (columns only: rows of 1).
    Plane column(1, 40);
    for (int y = 0; y < 40; ++y) column.at(0, y) = std::sin(0.3f * y);
    const std::vector<double> ref = yvvPlane(column, 6.0);
    // The combining pass has to leave its source as it was: colCopy goes on to feed the next pass,
    // which is compared with the same reference.
    Plane one(1, 40, 1.f), colCopy = column;
    kxengine::recursiveGaussianVerticalCombine(colCopy.rows(), one.rows(), 1, 40, 6.f);
    EXPECT_LE(maxAbsDifference(one.samples, ref), 1e-5);
    // The pass itself works at any sigma. The switch to double at 25 belongs to the function that
    // chooses between the passes.
    kxengine::recursiveGaussianVertical(colCopy.rows(), colCopy.rows(), 1, 40, 6.0);
    EXPECT_LE(maxAbsDifference(colCopy.samples, ref), 1e-6);
}

// ---- box approximation ----

Plane boxesOf(const Plane& src, std::initializer_list<int> radii)
{
    Plane out = src;
    // Each box averages the previous one's output in place, so the order of the radii matters for
    // the rounding of the result.
    for (int r : radii) kxengine::boxAveragePlane(out.rows(), out.rows(), r, src.width, src.height);
    return out;
}

TEST(GaussianBlur, BoxApproximationRadii)
{
    // The comparison is exact, so radii lists the boxes in the order they run. A box of width w
    // has variance (w² - 1) / 12: for sigma 5 the widths 9, 9 and 11 add up to 280 / 12 ≈ 23.3
    // against 25.
    const struct {
        const char* name;
        double sigma;
        int w, h;
        std::initializer_list<int> radii;
    } cases[] = {{"sigma1", 1.0, 30, 25, {0, 0, 1}},
                 {"sigma5", 5.0, 18, 18, {4, 4, 5}},
                 {"sigma10On20", 10.0, 20, 20, {8, 8, 8, 9}}};
    for (const auto& c : cases) {
        const Plane src = randomPlane(c.w, c.h, 61);
        Plane d = randomPlane(c.w, c.h, 62);
        const Plane expected = boxesOf(src, c.radii);
        EXPECT_EQ(blurred(src, c.sigma, true).samples, expected.samples) << c.name;
        // The plain result whatever the mode.
        EXPECT_EQ(blurred(src, c.sigma, true, GaussianFilterMode::Multiply, &d).samples, expected.samples) << c.name;
    }
}

TEST(GaussianBlur, BoxApproximationOnOnePixelWidePlanesCopies)
{
    for (const auto& size : {std::pair{1, 40}, std::pair{40, 1}, std::pair{1, 1}}) {
        const Plane src = randomPlane(size.first, size.second, 71);
        EXPECT_EQ(blurred(src, 6.0, true).samples, src.samples);
        // The huge sigma must not send the choice of box count or radius out of range. On a plane
        // with one pixel across the outcome is still a copy.
        EXPECT_EQ(blurred(src, 1e30, true).samples, src.samples);
    }
    // Two wide: more than six boxes would be needed; six narrow ones run.
    const Plane src = randomPlane(2, 40, 72);
    const Plane out = blurred(src, 50.0, true);
    for (float v : out.samples) EXPECT_TRUE(std::isfinite(v));
}

// ---- the caller's floating-point mode ----

#if defined(__SSE__)
TEST(GaussianBlur, LeavesTheCallersFloatingPointModeAlone)
{
    // The low six bits are sticky exception flags that any arithmetic may
    // raise; the mode is the rest (rounding, flush-to-zero, masks).
    const auto mode = [] { return _mm_getcsr() & ~0x3Fu; };
    // Taken before the first call, so that both paths and the direct passes are measured against
    // the caller's own setting.
    const unsigned before = mode();
    Plane src = randomPlane(40, 30, 101);
    Plane dst(40, 30);
    for (const double sigma : {3.0, 40.0}) {
        gaussianFilterPlane(src.rows(), dst.rows(), 40, 30, sigma);
        EXPECT_EQ(mode(), before) << sigma;
    }
    // The passes can also be called without the chooser, so each has to put the mode back by
    // itself.
    kxengine::recursiveGaussianHorizontal(src.rows(), dst.rows(), 40, 30, 3.f);
    kxengine::recursiveGaussianVerticalCombine(src.rows(), dst.rows(), 40, 30, 3.f);
    kxengine::recursiveGaussianVertical(src.rows(), dst.rows(), 40, 30, 30.0);
    EXPECT_EQ(mode(), before);
}
#endif

// ---- bad input ----

TEST(GaussianBlur, NonFiniteSigmaCopiesAndEmptyPlanesDoNothing)
{
    const Plane src = randomPlane(9, 8, 81);
    // NaN, infinity and a negative sigma select no kernel. The source is copied, so the
    // destination still holds a usable picture.
    EXPECT_EQ(blurred(src, std::numeric_limits<double>::quiet_NaN()).samples, src.samples);
    EXPECT_EQ(blurred(src, std::numeric_limits<double>::infinity(), true).samples, src.samples);
    EXPECT_EQ(blurred(src, -3.0).samples, src.samples);
    Plane s = src, d(9, 8, 4.f);
    // A width of 0, a negative height and missing source rows must all return before anything is
    // written, so the 4s remain.
    gaussianFilterPlane(s.rows(), d.rows(), 0, 8, 3.0);
    gaussianFilterPlane(s.rows(), d.rows(), 9, -1, 3.0);
    gaussianFilterPlane(nullptr, d.rows(), 9, 8, 3.0);
    for (float v : d.samples) EXPECT_EQ(v, 4.f);
}

TEST(GaussianBlur, TinyPlanesOnEveryPath)
{
    for (const auto& size : {std::pair{1, 1}, std::pair{1, 3}, std::pair{3, 1}, std::pair{2, 2}, std::pair{2, 4}}) {
        const int w = size.first, h = size.second;
        const Plane src = randomPlane(w, h, 91, 0.5f, 1.f);
        // One sigma for each method: 3 x 3, 5 x 5, 7 x 7, float recursion and double recursion.
        // With the planes used here several kernels fit nowhere or have no interior.
        for (const double sigma : {0.5, 0.7, 1.0, 2.0, 30.0}) {
            for (const bool box : {false, true}) {
                Plane d(w, h, 1.f), q(w, h, 1.f);
                for (const GaussianFilterMode mode :
                     {GaussianFilterMode::Plain, GaussianFilterMode::Multiply, GaussianFilterMode::Divide}) {
                    const Plane out = blurred(src, sigma, box, mode, &d, &q);
                    for (float v : out.samples) ASSERT_TRUE(std::isfinite(v)) << w << "x" << h << " " << sigma;
                }
            }
        }
    }
}

// ---- lane widths ----

namespace rd = kxengine::recursive_detail;
using kxengine::gaussian_detail::ColumnOutput;

bool sameBits(const Plane& a, const Plane& b)
{
    // Bytes are compared, so zeros of different sign count as a difference. The sizes are checked
    // first because memcmp reads both planes over the same length.
    return a.samples.size() == b.samples.size() &&
           std::memcmp(a.samples.data(), b.samples.data(), sizeof(float) * a.samples.size()) == 0;
}

// Where two different NaNs meet in one operation, x86 returns the first
// operand's, and the compiler may swap the operands of a commutative
// operation at either width: only the sign or payload of a NaN may differ.
bool sameBitsOrBothNaN(const Plane& a, const Plane& b)
{
    if (a.samples.size() != b.samples.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        const float x = a.samples[i], y = b.samples[i];
        // One NaN is enough to enter here, so a NaN against a number is a difference and only two
        // NaNs pass without a look at their bits.
        if (std::isnan(x) || std::isnan(y)) {
            if (!(std::isnan(x) && std::isnan(y))) {
                return false;
            }
        } else if (std::memcmp(&x, &y, sizeof x) != 0) {
            return false;
        }
    }
    return true;
}

// Signed samples over a wide range with the awkward values mixed in: zeros
// of both signs, denormals, huge values, an infinity and a NaN.
Plane awkwardPlane(int w, int h, unsigned seed, bool nonFinite)
{
    Plane p = randomPlane(w, h, seed, -3e4f, 3e4f);
    // 1e-41 and -3e-39 lie below the smallest normal float, about 1.18e-38, so they change when
    // denormals are flushed. The values near 3e38 are close to the largest float.
    const float specials[] = {0.f, -0.f, 1e-41f, -3e-39f, 1e-30f, 3e38f, -2e38f, 65535.f};
    std::mt19937 rng(seed + 1);
    // Steps of 1 to 7 samples starting at the first, so on average every fourth sample is replaced
    // and the gaps follow no lane pattern.
    for (std::size_t i = 0; i < p.samples.size(); i += 1 + rng() % 7) {
        p.samples[i] = specials[rng() % (sizeof specials / sizeof specials[0])];
    }
    // With more than four samples the two places differ, so the NaN does not overwrite the
    // infinity: five samples give indices 1 and 2.
    if (nonFinite && p.samples.size() > 4) {
        p.samples[p.samples.size() / 3] = std::numeric_limits<float>::infinity();
        p.samples[p.samples.size() / 2] = std::numeric_limits<float>::quiet_NaN();
    }
    return p;
}

// Every pass at both widths on the same planes, compared bit for bit.
// Sizes cover partial bands of rows and partial blocks of columns.
TEST(RecursivePasses, WideLanesGiveTheSameBitsAsTheSseReference)
{
    if (!rd::avx2Available()) {
        GTEST_SKIP() << "this processor runs only the SSE forms";
    }
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 3}, {8, 16}, {17, 25}, {33, 41},
                                         {63, 31}, {70, 49}, {100, 7}};
    int checked = 0;
    for (const auto& size : sizes) {
        const int w = size.first, h = size.second;
        for (const bool nonFinite : {false, true}) {
            // The awkward planes hold denormals, whose results depend on the mode, so the widths
            // must agree both with flushing and without.
            for (const bool flush : {true, false}) {
                const Plane src = awkwardPlane(w, h, static_cast<unsigned>(w * 131 + h), nonFinite);
                const Plane q = awkwardPlane(w, h, static_cast<unsigned>(w * 7 + h * 3), false);
                const Plane d0 = randomPlane(w, h, static_cast<unsigned>(w + h), -2.f, 2.f);
                for (const double sigma : {0.6, 0.9, 3.0, 24.9, 25.0, 60.0, 100.0, 400.0}) {
                    // The optional makes the scope exist in the flushed runs alone. It ends with
                    // this turn of the loop, so the mode is put back before the next sigma.
                    std::optional<kxengine::ScopedDenormalFlush> scope;
                    if (flush) {
                        scope.emplace();
                    }
                    const std::string where = std::to_string(w) + "x" + std::to_string(h) + " sigma " +
                                              std::to_string(sigma) + (nonFinite ? " non-finite" : "") +
                                              (flush ? " flushed" : "");
                    const rd::Coefficients c = rd::coefficientsFor(sigma);
                    const rd::FloatTaps ft = rd::floatTaps(c);
                    const rd::DoubleTaps dt = rd::doubleTaps(c);
                    // Gives each width its own copy of the same start, which matters where the
                    // pass reads its destination: in place and in the multiply mode. EXPECT lets
                    // the remaining passes run after a mismatch.
                    const auto both = [&](const char* pass, auto run, const Plane& start) {
                        Plane sse = start, avx = start;
                        run(sse, rd::LaneWidth::Sse);
                        run(avx, rd::LaneWidth::Avx2);
                        EXPECT_TRUE(nonFinite ? sameBitsOrBothNaN(sse, avx) : sameBits(sse, avx)) << pass << " " << where;
                        ++checked;
                    };
                    both("float rows", [&](Plane& p, rd::LaneWidth l) {
                        rd::rowsFloat(src.rowTable.data(), p.rows(), w, h, ft, l);
                    }, d0);
                    both("double rows", [&](Plane& p, rd::LaneWidth l) {
                        rd::rowsDouble(src.rowTable.data(), p.rows(), w, h, dt, l);
                    }, d0);
                    both("float rows in place", [&](Plane& p, rd::LaneWidth l) {
                        rd::rowsFloat(p.rows(), p.rows(), w, h, ft, l);
                    }, src);
                    for (const ColumnOutput out : {ColumnOutput::Plain, ColumnOutput::Multiply, ColumnOutput::Divide}) {
                        both("float columns", [&](Plane& p, rd::LaneWidth l) {
                            rd::columnsFloat(src.rowTable.data(), p.rows(), q.rowTable.data(), w, h, ft, out, l);
                        }, d0);
                    }
                    both("float columns in place", [&](Plane& p, rd::LaneWidth l) {
                        // A plain output uses no divisor, so no divisor rows are given.
                        rd::columnsFloat(p.rows(), p.rows(), nullptr, w, h, ft, ColumnOutput::Plain, l);
                    }, src);
                    both("double columns", [&](Plane& p, rd::LaneWidth l) {
                        rd::columnsDouble(src.rowTable.data(), p.rows(), w, h, dt, l);
                    }, d0);
                    both("double columns in place", [&](Plane& p, rd::LaneWidth l) {
                        rd::columnsDouble(p.rows(), p.rows(), w, h, dt, l);
                    }, src);
                }
            }
        }
    }
    // Ten sizes, two kinds of plane, two flush settings, eight sigmas and nine passes make 2880
    // comparisons. The count catches a loop or pass that is dropped without notice.
    EXPECT_EQ(checked, 10 * 2 * 2 * 8 * 9);
}

// The public entry points take the widest lanes; they give the bits of the
// SSE passes chained by hand.
TEST(RecursivePasses, EntryPointsGiveTheBitsOfTheSsePasses)
{
    const int w = 77, h = 45;
    const Plane src = awkwardPlane(w, h, 5, false);
    for (const double sigma : {2.0, 12.0, 30.0, 90.0}) {
        Plane fast(w, h);
        {
            // gaussianFilterPlane takes writable source rows, so it works on a copy and src stays
            // intact for the reference.
            Plane s = src;
            gaussianFilterPlane(s.rows(), fast.rows(), w, h, sigma);
        }
        Plane reference(w, h);
        {
            // The source holds denormals, so the passes run by hand need the flushing that the
            // public function applies, or the bits could differ.
            const kxengine::ScopedDenormalFlush flush;
            const rd::Coefficients c = rd::coefficientsFor(sigma);
            if (sigma < 25.0) {
                // The float path gets its coefficients from sigma narrowed to float. Nothing is
                // lost for 2 and 12, which float holds exactly, but the same steps are followed.
                const rd::Coefficients cf = rd::coefficientsFor(static_cast<float>(sigma));
                rd::rowsFloat(src.rowTable.data(), reference.rows(), w, h, rd::floatTaps(cf), rd::LaneWidth::Sse);
                rd::columnsFloat(reference.rows(), reference.rows(), nullptr, w, h, rd::floatTaps(cf),
                                 ColumnOutput::Plain, rd::LaneWidth::Sse);
            } else {
                rd::rowsDouble(src.rowTable.data(), reference.rows(), w, h, rd::doubleTaps(c), rd::LaneWidth::Sse);
                // Runs in place on the row result, the same order as in the float branch: rows
                // first, then columns.
                rd::columnsDouble(reference.rows(), reference.rows(), w, h, rd::doubleTaps(c), rd::LaneWidth::Sse);
            }
        }
        EXPECT_TRUE(sameBits(fast, reference)) << sigma;
    }
}

} // namespace
