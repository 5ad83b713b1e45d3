// Highlight recovery of the raw source, against the steps written out
// plainly for single pixels.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/sources/rawhighlights.h"

using namespace kxengine;

namespace {

// Checks the recovery functions on separate r, g and b planes, where index i is the same pixel in
// all three. The luminance method is held to what it must preserve, the blend to a
// double-precision model of a single pixel, and the row function to direct calls of the other two.
// M is the maximum, the level at which a sample counts as clipped. The functions can write over
// their input, so the tests rebuild or copy the planes before a second run.
constexpr float M = 65535.f;

struct Pixel {
    float r;
    float g;
    float b;
};

TEST(LuminanceHighlights, KeepsTheSumAndTakesTheClippedChroma)
{
    // In turn: r = g above the maximum, one channel above it, none above it, and r = b above it.
    const std::vector<Pixel> in = {{70000.f, 70000.f, 1000.f}, {80000.f, 40000.f, 20000.f}, {30000.f, 20000.f, 10000.f},
                                   {90000.f, 20000.f, 90000.f}};
    std::vector<float> r, g, b;
    for (const Pixel& p : in) {
        r.push_back(p.r);
        g.push_back(p.g);
        b.push_back(p.b);
    }
    std::vector<float> ro(4), go(4), bo(4);
    luminanceHighlights(r.data(), g.data(), b.data(), ro.data(), go.data(), bo.data(), 4, M);
    for (int i = 0; i < 4; ++i) {
        // Summed in double, with a tolerance that grows with the pixel: the first one sums to
        // 141000 and may be off by 0.141.
        const double sumIn = double(r[i]) + g[i] + b[i];
        EXPECT_NEAR(double(ro[i]) + go[i] + bo[i], sumIn, sumIn * 1e-6) << i;
    }
    // Not clipped: copied.
    EXPECT_EQ(ro[2], 30000.f);
    EXPECT_EQ(bo[2], 10000.f);
    // r = g keeps its chroma as it is: the output is the input.
    EXPECT_NEAR(ro[0], 70000.f, 0.05f);
    EXPECT_NEAR(bo[0], 1000.f, 0.05f);
    // A general pixel: the chroma length of the clipped values.
    const double rc = M, gc = 40000.0, bc = 20000.0;
    // √3·(r − g) and 2b − r − g are the two chroma axes, and hypot gives the length. Here it is
    // hypot(44228, −65535), about 79063.
    const double clippedChroma = std::hypot(std::sqrt(3.0) * (rc - gc), 2.0 * bc - rc - gc);
    const double outChroma = std::hypot(std::sqrt(3.0) * (ro[1] - go[1]), 2.0 * bo[1] - ro[1] - go[1]);
    EXPECT_NEAR(outChroma, clippedChroma, clippedChroma * 1e-5);

    // In place gives the same.
    luminanceHighlights(r.data(), g.data(), b.data(), r.data(), g.data(), b.data(), 4, M);
    EXPECT_EQ(r, ro);
    EXPECT_EQ(b, bo);
}

// The blend's steps, one pixel, as the procedure reads.
Pixel blendReference(Pixel p, double maximum, const double clip[3])
{
    // Clips of 60000, 65535 and 50000 give maxAve 58511.67, so clipX is 58511.67, 58511.67 and
    // 50000. blendPt is then 25000 and blendThresh 62023.33.
    const double maxAve = (clip[0] + clip[1] + clip[2]) / 3.0;
    const double clipX[3] = {std::min(clip[0], maxAve), std::min(clip[1], maxAve), std::min(clip[2], maxAve)};
    const double blendPt = 0.5 * std::min({clip[0], clip[1], clip[2]});
    const double blendThresh = 0.5 * maxAve + 0.5 * maximum;
    double x[3] = {p.r, p.g, p.b};
    // One sample above 0.95 · 65535 = 62258.25 is enough to process the whole pixel. The test uses
    // the maximum, not the clip levels.
    if (!(x[0] > 0.95 * maximum || x[1] > 0.95 * maximum || x[2] > 0.95 * maximum)) {
        return p;
    }
    // Taken before the loop overwrites x, because it later scales the chroma of the blended pixel.
    const double sumClip = std::min(x[0], clipX[0]) + std::min(x[1], clipX[1]) + std::min(x[2], clipX[2]);
    const double c0[3] = {x[0], x[1], x[2]};
    const double c1[3] = {std::min(x[0], maximum), std::min(x[1], maximum), std::min(x[2], maximum)};
    const double a0 = 1.7320508 * (c0[0] - c0[1]), b0 = -c0[0] - c0[1] + 2.0 * c0[2];
    const double a1 = 1.7320508 * (c1[0] - c1[1]), b1 = -c1[0] - c1[1] + 2.0 * c1[2];
    // Length of the clipped chroma over that of the unclipped one. For 70000, 50000, 30000 it is
    // about 0.891. A grey pixel would make this 0 / 0.
    const double ratio = std::sqrt((a1 * a1 + b1 * b1) / (a0 * a0 + b0 * b0));
    const double l0 = c0[0] + c0[1] + c0[2];
    const double la = a0 * ratio, lb = b0 * ratio;
    // The inverse transform without its division: each entry is three times the sample, hence
    // cam[c] / 3 below.
    const double cam[3] = {l0 + 0.8660254 * la - 0.5 * lb, l0 - 0.8660254 * la - 0.5 * lb, l0 + lb};
    for (int c = 0; c < 3; ++c) {
        if (x[c] > blendPt) {
            // The weight is 0 at blendPt and 1 at the channel's cap. With all clips at 65535, a
            // sample of 50000 gives 0.526² = 0.277, so it stays mostly itself.
            const double f = std::pow((std::min(x[c], clipX[c]) - blendPt) / (clipX[c] - blendPt), 2.0);
            x[c] = std::min(maxAve, x[c] * (1.0 - f) + cam[c] / 3.0 * f);
        }
    }
    const double y = x[0] + x[1] + x[2];
    const double q = sumClip / y;
    const double chroma = q * (x[0] - x[1]);
    const double hue = q * (2.0 * x[2] - x[0] - x[1]);
    // These three add up to y again, with r − g equal to chroma and 2b − r − g equal to hue. Only
    // the colour differences are scaled by q.
    double r = y / 3.0 - hue / 6.0 + chroma / 2.0;
    double g = y / 3.0 - hue / 6.0 - chroma / 2.0;
    double b = y / 3.0 + hue / 3.0;
    const double mean = (r + g + b) / 3.0;
    if (mean > blendThresh) {
        // With maxAve above blendThresh, d falls from 1 at the threshold to 0 at maxAve, fading
        // the pixel to grey. The max keeps d from going negative and inverting the colours.
        const double d = std::max(0.0, (maxAve - mean) / (maxAve - blendThresh));
        const double h = 2.0 * b - r - g, k = r - g;
        r = mean - d * h / 6.0 + d * k / 2.0;
        g = mean - d * h / 6.0 - d * k / 2.0;
        b = mean + d * h / 3.0;
    }
    return {float(r), float(g), float(b)};
}

TEST(BlendHighlights, MatchesTheStepsPixelByPixel)
{
    // The second pixel passes the 0.95 test without exceeding the maximum, so its chroma ratio is
    // 1. The last one has all three samples above the maximum.
    const std::vector<Pixel> pixels = {{70000.f, 50000.f, 30000.f}, {64000.f, 63000.f, 10000.f},
                                       {30000.f, 20000.f, 10000.f}, {66000.f, 20000.f, 65000.f},
                                       {90000.f, 85000.f, 80000.f}};
    const double clipSets[2][3] = {{65535.0, 65535.0, 65535.0}, {60000.0, 65535.0, 50000.0}};
    for (const auto& clip : clipSets) {
        std::vector<float> r, g, b;
        for (const Pixel& p : pixels) {
            r.push_back(p.r);
            g.push_back(p.g);
            b.push_back(p.b);
        }
        const float clipF[3] = {float(clip[0]), float(clip[1]), float(clip[2])};
        blendHighlights(r.data(), g.data(), b.data(), int(pixels.size()), M, clipF);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const Pixel expected = blendReference(pixels[i], M, clip);
            const double tolerance = 0.5;
            EXPECT_NEAR(r[i], expected.r, tolerance) << i << " clip " << clip[0];
            EXPECT_NEAR(g[i], expected.g, tolerance) << i << " clip " << clip[0];
            EXPECT_NEAR(b[i], expected.b, tolerance) << i << " clip " << clip[0];
        }
        // Below 0.95 of the maximum nothing changes.
        EXPECT_EQ(r[2], 30000.f);
    }
}

// A grey pixel has no chroma to scale: the blend must not divide 0 by 0.
TEST(BlendHighlights, NeutralAndZeroClipPixelsStayFinite)
{
    float r[] = {80000.f, 70000.f};
    float g[] = {80000.f, 10.f};
    float b[] = {80000.f, 10.f};
    const float clip[3] = {M, M, M};
    blendHighlights(r, g, b, 2, M, clip);
    EXPECT_TRUE(std::isfinite(r[0]) && std::isfinite(g[0]) && std::isfinite(b[0]));
    EXPECT_FLOAT_EQ(r[0], g[0]);
    EXPECT_FLOAT_EQ(g[0], b[0]);
    const float zeroClip[3] = {0.f, 0.f, 0.f};
    // The offset pointers select the second pixel alone. With zero clips the cap and blendPt are
    // both 0, so the weight as written in blendReference would be 0 / 0.
    blendHighlights(r + 1, g + 1, b + 1, 1, M, zeroClip);
    EXPECT_TRUE(std::isfinite(r[1]) && std::isfinite(g[1]) && std::isfinite(b[1]));
}

TEST(RecoverHighlightsRow, DispatchesByMethod)
{
    const float clip[3] = {60000.f, 65535.f, 62000.f};
    const std::vector<float> r0 = {70000.f, 1000.f, 66000.f};
    const std::vector<float> g0 = {50000.f, 2000.f, 64000.f};
    const std::vector<float> b0 = {90000.f, 3000.f, 20000.f};
    for (const std::string method : {"Luminance", "Blend", "CIELab blending", "Unknown"}) {
        std::vector<float> r = r0, g = g0, b = b0;
        recoverHighlightsRow(method, r.data(), g.data(), b.data(), 3, clip[0], clip[1], clip[2]);
        // Names without a branch below leave these copies untouched, so for them the row must come
        // back unchanged.
        std::vector<float> er = r0, eg = g0, eb = b0;
        if (method == "Luminance") {
            luminanceHighlights(er.data(), eg.data(), eb.data(), er.data(), eg.data(), eb.data(), 3, M);
        } else if (method == "Blend") {
            blendHighlights(er.data(), eg.data(), eb.data(), 3, M, clip);
        }
        EXPECT_EQ(r, er) << method;
        EXPECT_EQ(g, eg) << method;
        EXPECT_EQ(b, eb) << method;
    }
}

} // namespace
