// Lanczos-3 resampling of Lab and RGB planes against a plain double-precision
// evaluation of the same windows, and its identities.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/geometry/lanczoskernel.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// The Lanczos kernel with three lobes. Near 0 the quotient would become 0/0, so its limit 1 is
// returned; beyond 3 the kernel is 0. At t = 1.5 the sines are -1 and 1, which gives -3 / 22.21,
// about -0.135.
double referenceKernel(double t)
{
    if (t * t < 1e-6) {
        return 1.0;
    }
    if (t * t > 9.0) {
        return 0.0;
    }
    const double pt = M_PI * t;
    return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

// The window of output index i, straight from its definition.
std::vector<std::pair<int, double>> referenceWindow(int i, double scale, int length)
{
    // Enlarging keeps the kernel at its natural width, while shrinking widens it by 1/scale so
    // that every source sample contributes.
    const double k = scale > 1.0 ? 1.0 : scale;
    // Maps sample centres, not corners: output 10 at scale 0.25 lies at 10.5 * 4 - 0.5 = 41.5 in
    // the source.
    const double c = (i + 0.5) / scale - 0.5;
    // The range is half open and clipped to the plane. For centre 41.5 and reach 12, start is
    // floor(29.5) + 1 = 30 and end is floor(53.5) + 1 = 54, hence 24 taps.
    const int start = std::max(0, static_cast<int>(std::floor(c - 3.0 / k)) + 1);
    const int end = std::min(length, static_cast<int>(std::floor(c + 3.0 / k)) + 1);
    std::vector<std::pair<int, double>> taps;
    double sum = 0.0;
    for (int j = start; j < end; ++j) {
        const double w = referenceKernel((c - j) * k);
        taps.push_back({j, w});
        sum += w;
    }
    // Dividing by the sum of the taps that remain keeps the weights at a total of 1, also where
    // the border cut the window.
    for (auto& tap : taps) {
        tap.second /= sum;
    }
    return taps;
}

// Values lie between 10 and 90, and the plane shifts the phase, so swapped planes would not match.
float sample(int plane, int x, int y) { return static_cast<float>(50 + 40 * std::sin(0.37 * x + 0.61 * y + plane)); }

void fill(LabPlanes& lab)
{
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            lab.L[y][x] = sample(0, x, y);
            lab.a[y][x] = sample(1, x, y);
            lab.b[y][x] = sample(2, x, y);
        }
    }
}

// A source size and scale; the output size is worked out by rounding in the test.
struct ResampleCase {
    int sourceWidth;
    int sourceHeight;
    float scale;
};

} // namespace

TEST(LanczosKernel, FastSineFollowsTheSine)
{
    // The kernel needs sines up to 3 * pi, about 9.42, which this range covers. Both sides receive
    // the same float argument, so only the error of the approximation is measured.
    for (double x = -10.0; x <= 10.0; x += 0.001) {
        ASSERT_NEAR(lanczos::fastSin(static_cast<float>(x)), std::sin(static_cast<float>(x)), 2e-6) << x;
    }
}

TEST(LanczosKernel, TapCountAndKernelScale)
{
    // Enlarging reaches 3 samples to each side, 2 * 3 + 1 = 7 taps. At 0.25 the reach is 3 / 0.25
    // = 12, which gives 25.
    const lanczos::Footprint up = lanczos::footprint(2.f);
    EXPECT_EQ(up.taps, 7);
    EXPECT_EQ(up.kernelScale, 1.f);
    const lanczos::Footprint down = lanczos::footprint(0.25f);
    EXPECT_EQ(down.taps, 25);
    EXPECT_EQ(down.kernelScale, 0.25f);
    // Shrinking by 0.25 reaches 12 source samples to either side of the centre.
    std::vector<float> weights(down.taps + 1);
    int start = 0;
    const int count = lanczos::window(10, 4.f, 0.25f, 1000, down.taps + 1, start, weights.data());
    const float centre = 10.5f * 4.f - 0.5f;
    EXPECT_EQ(start, static_cast<int>(std::floor(centre - 12.f)) + 1);
    // One less than the tap count, because the centre 41.5 falls between two samples: 30 to 53 are
    // used.
    EXPECT_EQ(count, 24);
}

TEST(LanczosResample, MatchesTheDirectEvaluation)
{
    // Two shrinking and two enlarging scales. The output size is rounded: 37 by 23 at 0.6 is 22.2
    // by 13.8 and becomes 22 by 14.
    for (const ResampleCase& c : {ResampleCase{40, 30, 0.25f}, ResampleCase{37, 23, 0.6f}, ResampleCase{9, 7, 2.f},
                                  ResampleCase{12, 10, 1.5f}}) {
        LabPlanes source(c.sourceWidth, c.sourceHeight);
        fill(source);
        const int outWidth = static_cast<int>(c.sourceWidth * c.scale + 0.5f);
        const int outHeight = static_cast<int>(c.sourceHeight * c.scale + 0.5f);
        LabPlanes out(outWidth, outHeight);
        const ProcessingSettings record;
        const ImageOps ops(&record);
        ops.lanczosResampleLab(&source, &out, c.scale);

        float* const* sourcePlanes[3] = {source.L, source.a, source.b};
        float* const* outPlanes[3] = {out.L, out.a, out.b};
        for (int y = 0; y < outHeight; ++y) {
            const auto rows = referenceWindow(y, c.scale, c.sourceHeight);
            for (int x = 0; x < outWidth; ++x) {
                const auto columns = referenceWindow(x, c.scale, c.sourceWidth);
                for (int p = 0; p < 3; ++p) {
                    // The two-dimensional weight is the product of a row weight and a column
                    // weight, so the direct sum must agree with resampling one direction after the
                    // other, apart from rounding.
                    double expected = 0.0;
                    for (const auto& row : rows) {
                        for (const auto& column : columns) {
                            expected += row.second * column.second * sourcePlanes[p][row.first][column.first];
                        }
                    }
                    ASSERT_NEAR(outPlanes[p][y][x], expected, 2e-3)
                        << "scale " << c.scale << " at " << x << ", " << y << " plane " << p;
                }
            }
        }
    }
}

// Only normalised weights pass here. At scale 0.5 output 0 is centred on 0.5 and would use samples
// -5 to 6; the border leaves 0 to 6, and their weights alone must still add up to 1.
TEST(LanczosResample, ConstantPictureStaysConstantAtTheBorders)
{
    for (float scale : {0.25f, 0.5f, 0.7f, 2.f, 3.f}) {
        LabPlanes source(24, 18);
        for (int y = 0; y < 18; ++y) {
            for (int x = 0; x < 24; ++x) {
                source.L[y][x] = 20000.f;
                source.a[y][x] = -300.f;
                source.b[y][x] = 1200.f;
            }
        }
        const int outWidth = static_cast<int>(24 * scale + 0.5f);
        const int outHeight = static_cast<int>(18 * scale + 0.5f);
        LabPlanes out(outWidth, outHeight);
        // No settings are given, so the resampling must not depend on them.
        const ImageOps ops(nullptr);
        ops.lanczosResampleLab(&source, &out, scale);
        for (int y = 0; y < outHeight; ++y) {
            for (int x = 0; x < outWidth; ++x) {
                // The larger allowance follows the larger value: 0.05 on 20000 is a relative error
                // of 2.5e-6.
                ASSERT_NEAR(out.L[y][x], 20000.f, 0.05f) << scale;
                ASSERT_NEAR(out.a[y][x], -300.f, 0.01f) << scale;
                ASSERT_NEAR(out.b[y][x], 1200.f, 0.01f) << scale;
            }
        }
    }
}

// Exact equality requires both forms to use the same weights and the same order of operations. The
// output size fits the scale: 31 * 0.42 = 13.02 and 17 * 0.42 = 7.14.
TEST(LanczosResample, RgbAndLabFormsGiveTheSameSamples)
{
    LabPlanes lab(31, 17);
    fill(lab);
    Imagefloat rgb(31, 17);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 31; ++x) {
            rgb.r(y, x) = lab.L[y][x];
            rgb.g(y, x) = lab.a[y][x];
            rgb.b(y, x) = lab.b[y][x];
        }
    }
    const ImageOps ops(nullptr);
    LabPlanes labOut(13, 7);
    Imagefloat rgbOut(13, 7);
    ops.lanczosResampleLab(&lab, &labOut, 0.42f);
    ops.lanczosResample(&rgb, &rgbOut, 0.42f);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 13; ++x) {
            EXPECT_EQ(rgbOut.r(y, x), labOut.L[y][x]);
            EXPECT_EQ(rgbOut.g(y, x), labOut.a[y][x]);
            EXPECT_EQ(rgbOut.b(y, x), labOut.b[y][x]);
        }
    }
}

TEST(LanczosResample, EmptyDestinationAndUnusableScale)
{
    LabPlanes source(8, 8);
    fill(source);
    const ImageOps ops(nullptr);
    LabPlanes empty(0, 0);
    // Nothing is asserted, since there is no sample to look at; the call only has to return.
    ops.lanczosResampleLab(&source, &empty, 0.5f);

    // A scale that maps no position leaves every window empty: all zero.
    LabPlanes out(4, 4);
    // Fills the destination with values of at least 10, so the zeros found below must have been
    // written by the call.
    fill(out);
    ops.lanczosResampleLab(&source, &out, std::nanf(""));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(out.L[y][x], 0.f);
            EXPECT_EQ(out.b[y][x], 0.f);
        }
    }
}
