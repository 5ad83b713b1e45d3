/*
 * Tests the cosine-transform blur against the transform written out from its definition in double:
 * transform both axes, weight the coefficients, transform back, divide by 4wh. Further tests use
 * properties that need no such reference, namely the Gaussian an impulse turns into, flat planes
 * that stay flat, and sigmas that must copy the source. The rest covers the calling contract: the
 * same bits for every buffer layout, success for empty planes, and failure with the destination
 * untouched when the plane is too large or memory runs out. Most tests call through blurred(),
 * which works on a copy of its input.
 */
#include "kxengine/filters/dctgaussianblur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "blurtestplane.h"
#include "support/addressspacelimit.h"
#include "kxengine/core/fftwplans.h"
#include "kxengine/ops/imageops.h"

using blurtest::Plane;
using blurtest::randomPlane;
using kxengine::DctBlurKernel;
using kxengine::DctBlurMode;
using kxengine::dctGaussianBlur;
using kxengine::dctGaussianBlurContiguous;

namespace {

// ---- the transform by its definitions, in double ----

// FFTW's REDFT10 (kind 2) or REDFT01 (kind 3) along both axes of a
// height x width block.
std::vector<double> cosineTransform(const std::vector<double>& in, int width, int height, int kind)
{
    auto line = [kind](const std::vector<double>& x) {
        const int n = static_cast<int>(x.size());
        std::vector<double> y(x.size(), 0.0);
        for (int k = 0; k < n; ++k) {
            // REDFT01 takes the first coefficient once and the others twice, so kind 3 starts the
            // sum with x[0] and the loop at 1. REDFT10 doubles every term and starts from 0.
            double sum = kind == 2 ? 0.0 : x[0];
            for (int j = kind == 2 ? 0 : 1; j < n; ++j) {
                const double angle = kind == 2 ? M_PI * (j + 0.5) * k / n : M_PI * j * (k + 0.5) / n;
                sum += 2.0 * x[j] * std::cos(angle);
            }
            y[k] = sum;
        }
        return y;
    };
    // The transform is separable: rows first into a buffer, then the columns of that buffer. Each
    // line costs n² cosines, so this suits only the small planes of the cases below.
    std::vector<double> rows(in.size());
    for (int y = 0; y < height; ++y) {
        const std::vector<double> r(in.begin() + y * width, in.begin() + (y + 1) * width);
        const std::vector<double> t = line(r);
        std::copy(t.begin(), t.end(), rows.begin() + y * width);
    }
    std::vector<double> out(in.size());
    for (int x = 0; x < width; ++x) {
        std::vector<double> c(height);
        for (int y = 0; y < height; ++y) {
            c[y] = rows[y * width + x];
        }
        const std::vector<double> t = line(c);
        for (int y = 0; y < height; ++y) {
            out[y * width + x] = t[y];
        }
    }
    return out;
}

double transferFactor(int u, int v, int width, int height, double sigma, DctBlurKernel kernel)
{
    if (kernel == DctBlurKernel::Gaussian) {
        // The factor at u = v = 0 is 1 / (2 pi sigma²), not 1, so this form also scales the mean:
        // by about 1.77 at sigma 0.3.
        const double x = static_cast<double>(u) / width;
        const double y = static_cast<double>(v) / height;
        return std::exp(-(x * x + y * y) / (2 * sigma * sigma)) / (2 * M_PI * sigma * sigma);
    }
    // A Gaussian of deviation s has the frequency response exp(-s² w² / 2), so sigma stands for s²
    // / 2 here. The factor at u = v = 0 is 1, which keeps the mean.
    const double x = M_PI * u / width;
    const double y = M_PI * v / height;
    return std::exp(-sigma * (x * x + y * y));
}

std::vector<double> referenceBlur(const Plane& p, double sigma, DctBlurMode mode, DctBlurKernel kernel)
{
    const int w = p.width, h = p.height;
    std::vector<double> c = cosineTransform(std::vector<double>(p.samples.begin(), p.samples.end()), w, h, 2);
    // Weights of 1 remain for a mode that is neither of the two below, so the transform pair just
    // returns the source, as the "no weighting" case expects.
    std::vector<double> weight(c.size(), 1.0);
    if (mode == DctBlurMode::Multiply || mode == DctBlurMode::MultiplyByTransform) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                weight[y * w + x] = transferFactor(x, y, w, h, sigma, kernel);
            }
        }
        if (mode == DctBlurMode::MultiplyByTransform) {
            // The factors themselves go through the forward transform before they multiply the
            // coefficients, unnormalized, so the result is scaled as well.
            weight = cosineTransform(weight, w, h, 2);
        }
    }
    for (std::size_t i = 0; i < c.size(); ++i) {
        c[i] *= weight[i];
    }
    std::vector<double> out = cosineTransform(c, w, h, 3);
    for (double& v : out) {
        // The unnormalized pair multiplies a line of n samples by 2n, so both axes together give
        // 2w times 2h: 140 for a 7 x 5 plane.
        v /= 4.0 * w * h;
    }
    return out;
}

Plane blurred(const Plane& in, float sigma, DctBlurMode mode = DctBlurMode::Multiply,
              DctBlurKernel kernel = DctBlurKernel::Exponential)
{
    Plane source(in);
    // The fill of -7 exposes samples that are never written, which matters most where the blur is
    // expected to copy.
    Plane out(in.width, in.height, -7.f);
    EXPECT_TRUE(dctGaussianBlur(source.rows(), out.rows(), in.width, in.height, sigma, mode, kernel));
    return out;
}

// A plane far too large for FFTW's int sizes, every row the same short
// block, so nothing large is ever allocated by the test itself.
struct HugeRows {
    // 65536 x 65536 is 2^32 samples, beyond the int maximum of 2147483647, although each side on
    // its own fits.
    static constexpr int kSide = 65536;
    std::vector<float> row = std::vector<float>(kSide, 3.f);
    // Must be declared after row, because members are initialized in order of declaration and this
    // one takes row.data(). All entries share one row, so a write through any of them shows up in
    // it.
    std::vector<float*> table = std::vector<float*>(kSide, row.data());
};

} // namespace

TEST(DctGaussianBlur, MatchesTheTransformByDefinition)
{
    struct Case {
        const char* what;
        int width;
        int height;
        float sigma;
        DctBlurMode mode;
        DctBlurKernel kernel;
    };
    const Case cases[] = {
        {"odd plane", 7, 5, 2.f, DctBlurMode::Multiply, DctBlurKernel::Exponential},
        {"wide sigma", 16, 9, 30.f, DctBlurMode::Multiply, DctBlurKernel::Exponential},
        {"one column blurs down only", 1, 6, 1.5f, DctBlurMode::Multiply, DctBlurKernel::Exponential},
        {"one row blurs across only", 6, 1, 1.5f, DctBlurMode::Multiply, DctBlurKernel::Exponential},
        {"one pixel", 1, 1, 3.f, DctBlurMode::Multiply, DctBlurKernel::Exponential},
        {"Gaussian form", 9, 4, 0.3f, DctBlurMode::Multiply, DctBlurKernel::Gaussian},
        {"transformed factors", 8, 6, 0.5f, DctBlurMode::MultiplyByTransform, DctBlurKernel::Exponential},
        {"transformed Gaussian factors", 5, 7, 0.4f, DctBlurMode::MultiplyByTransform, DctBlurKernel::Gaussian},
        {"no weighting", 6, 5, 2.f, static_cast<DctBlurMode>(5), DctBlurKernel::Exponential},
    };
    for (const Case& c : cases) {
        const Plane in = randomPlane(c.width, c.height, 11u + static_cast<unsigned>(c.width * c.height), -50.f, 80.f);
        const std::vector<double> expected = referenceBlur(in, c.sigma, c.mode, c.kernel);
        const Plane out = blurred(in, c.sigma, c.mode, c.kernel);
        // The allowance follows the largest expected value, so an expected peak of 80 permits
        // 1.6e-3. Starting at 1 keeps it from falling below 2e-5 for small results.
        double scale = 1.0;
        for (double v : expected) {
            scale = std::max(scale, std::fabs(v));
        }
        for (int i = 0; i < c.width * c.height; ++i) {
            ASSERT_NEAR(out.samples[i], expected[i], 2e-5 * scale) << c.what << " at " << i;
        }
    }
}

TEST(DctGaussianBlur, HalfTheSquaredDeviationGivesThatGaussian)
{
    // The impulse sits 50 samples from each border, more than 16 deviations away, so reflections
    // at the borders do not disturb the comparison with a free Gaussian.
    const int side = 101;
    const double s = 3.0;
    Plane impulse(side, side);
    impulse.at(50, 50) = 1.f;
    // Passes 4.5 for a deviation of 3. The expected peak is 1 / (18 pi), about 0.0177, far above
    // the tolerance of 2e-5.
    const Plane out = blurred(impulse, static_cast<float>(s * s / 2));
    for (int y = 35; y <= 65; y += 3) {
        for (int x = 35; x <= 65; x += 2) {
            const double r2 = (x - 50) * (x - 50) + (y - 50) * (y - 50);
            const double gauss = std::exp(-r2 / (2 * s * s)) / (2 * M_PI * s * s);
            EXPECT_NEAR(out.at(x, y), gauss, 2e-5) << x << "," << y;
        }
    }
}

TEST(DctGaussianBlur, FlatPlaneStaysFlatAndBordersDoNotDarken)
{
    for (const float sigma : {0.5f, 10.f, 1000.f, 1e6f}) {
        const Plane out = blurred(Plane(23, 17, 1234.5f), sigma);
        for (float v : out.samples) {
            ASSERT_NEAR(v, 1234.5f, 0.02f) << "sigma " << sigma;
        }
    }
}

TEST(DctGaussianBlur, SigmaWithoutAFactorCopiesTheSource)
{
    const Plane in = randomPlane(9, 7, 3u);
    for (const float sigma : {0.f, -2.f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()}) {
        for (const DctBlurKernel kernel : {DctBlurKernel::Exponential, DctBlurKernel::Gaussian}) {
            const Plane out = blurred(in, sigma, DctBlurMode::Multiply, kernel);
            EXPECT_EQ(out.samples, in.samples) << "sigma " << sigma;
        }
    }
    // The Gaussian form divides by sigma²: one whose square underflows copies.
    EXPECT_EQ(blurred(in, 1e-25f, DctBlurMode::Multiply, DctBlurKernel::Gaussian).samples, in.samples);
    // A sigma too small to matter gives the source back up to rounding.
    const Plane nearly = blurred(in, 1e-9f);
    // The exponent stays below 2 pi² times 1e-9, about 2e-8, so the factors are 1 to float
    // precision and only the rounding of the transforms remains.
    for (std::size_t i = 0; i < in.samples.size(); ++i) {
        ASSERT_NEAR(nearly.samples[i], in.samples[i], 1e-5f);
    }
}

TEST(DctGaussianBlur, RowsContiguousInPlaceAndUnalignedGiveTheSameBits)
{
    const int w = 31, h = 12;
    const Plane in = randomPlane(w, h, 5u, 0.f, 30000.f);
    const Plane rows = blurred(in, 7.f);

    Plane inPlace(in);
    ASSERT_TRUE(dctGaussianBlur(inPlace.rows(), inPlace.rows(), w, h, 7.f));
    EXPECT_EQ(inPlace.samples, rows.samples);

    // The same block as input and output.
    std::vector<float> block(in.samples);
    ASSERT_TRUE(dctGaussianBlurContiguous(block.data(), block.data(), w, h, 7.f));
    EXPECT_EQ(block, rows.samples);

    // An output one float off FFTW's alignment, and one that is aligned.
    std::vector<float> shifted(w * h + 1, 0.f);
    // The extra float in shifted makes room for the offset of one, and the comparison below skips
    // that first element.
    ASSERT_TRUE(dctGaussianBlurContiguous(in.samples.data(), shifted.data() + 1, w, h, 7.f));
    EXPECT_TRUE(std::equal(rows.samples.begin(), rows.samples.end(), shifted.begin() + 1));
    kxengine::FftwFloatBuffer aligned(w * h);
    ASSERT_TRUE(aligned);
    ASSERT_TRUE(dctGaussianBlurContiguous(in.samples.data(), aligned.data(), w, h, 7.f));
    EXPECT_TRUE(std::equal(rows.samples.begin(), rows.samples.end(), aligned.data()));

    // Repeated calls reuse the cached plans and give the same bits again.
    EXPECT_EQ(blurred(in, 7.f).samples, rows.samples);
}

TEST(DctGaussianBlur, EmptyPlanesDoNothing)
{
    // Zero or negative sides and null blocks count as success with nothing to do, not as failure,
    // and the plane must keep its 2s.
    Plane p(3, 3, 2.f);
    EXPECT_TRUE(dctGaussianBlur(p.rows(), p.rows(), 0, 3, 5.f));
    EXPECT_TRUE(dctGaussianBlur(p.rows(), p.rows(), 3, -1, 5.f));
    EXPECT_TRUE(dctGaussianBlurContiguous(nullptr, nullptr, 3, 3, 5.f));
    EXPECT_EQ(p.samples, std::vector<float>(9, 2.f));
}

TEST(DctGaussianBlur, PlaneBeyondFftwSizesFailsAndLeavesTheDestination)
{
    HugeRows huge;
    EXPECT_FALSE(dctGaussianBlur(huge.table.data(), huge.table.data(), HugeRows::kSide, HugeRows::kSide, 2.f));
    EXPECT_EQ(huge.row, std::vector<float>(HugeRows::kSide, 3.f));
    // The render's entry ends the render instead (the worker catches it).
    EXPECT_THROW(kxengine::ImageOps::gaussianBlurByDct(huge.table.data(), huge.table.data(), HugeRows::kSide,
                                                       HugeRows::kSide, 2.f, 0, 0),
                 std::bad_alloc);
    // Repeated because the throwing entry is a separate call that must leave the shared row alone
    // too.
    EXPECT_EQ(huge.row, std::vector<float>(HugeRows::kSide, 3.f));
}

TEST(DctGaussianBlurDeathTest, WorkBlockThatCannotBeAllocatedIsReportedNotFatal)
{
    if (!addressspace::addressSpaceLimitWorks) {
        GTEST_SKIP() << "the sanitizer's allocator does not return null under an address-space limit";
    }
    // In a child process: plans made first, then no room for a 64 MB block.
    EXPECT_EXIT(
        {
            addressspace::largeBlocksUnpooled();
            const int side = 4096;
            Plane plane(side, side, 1.f);
            if (!dctGaussianBlur(plane.rows(), plane.rows(), side, side, 1.f)) {
                // The exit codes tell the outcomes apart: 2 when the first blur fails, 3 when the
                // limit cannot be set, 1 when the second blur succeeds or changes the plane. Only
                // 0 passes.
                std::exit(2);
            }
            plane.samples.assign(plane.samples.size(), 5.f);
            if (!addressspace::limitToCurrentPlus(16u << 20)) {
                // 4096 x 4096 floats take 64 MB and the limit leaves 16 MB more. The assign above
                // reuses the existing storage, so the row table stays valid and the plane itself
                // needs no new memory.
                std::exit(3);
            }
            const bool done = dctGaussianBlur(plane.rows(), plane.rows(), side, side, 1.f);
            const bool untouched = std::all_of(plane.samples.begin(), plane.samples.end(),
                                               [](float v) { return v == 5.f; });
            std::exit(!done && untouched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
