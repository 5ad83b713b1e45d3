// RGB-stage pixel operations: the hue-stable clip, the edit-pipette fill,
// the toning weight quadratics, the colour stretch, the slider and
// two-colour toning rules and the LabGrid tint.

#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/rgbstagepixelops.h"
#include "kxengine/pipeline/rgbstagetile.h"

using namespace kxengine;

namespace {

// Checks the per-pixel arithmetic of the RGB stage directly, without running a render. Most tests
// feed hand-picked pixels on a 0 to 65535 scale, some deliberately outside it, and compare with
// values worked out from the expected formula. The two tests that work on whole planes also check
// that pixels outside the given rectangle stay untouched. Exact comparison is used where a value
// must pass through unchanged, and a float tolerance where it is computed.
struct Rgb {
    float r, g, b;
};

TEST(ClipRgbHueStable, MiddleChannelKeepsItsPlace)
{
    struct Case {
        const char* name;
        Rgb in, out;
    };
    // The middle channel keeps its relative position between lowest and highest. With 70000,
    // 30000, 10000 it sits (30000 - 10000) / (70000 - 10000) = 1/3 of the way up, so after the top
    // drops to 65535 it becomes 10000 + 55535 / 3, about 28511.67.
    const float mid = 10000.f + (65535.f - 10000.f) * (20000.f / 60000.f);
    // The first six rows run through every strict ordering of the channels with the same three
    // numbers. The others cover a middle equal to the lowest, which stays put, a pixel wholly
    // above the limit, which turns white, and one that needs no clipping.
    const Case cases[] = {
        {"r > g > b", {70000.f, 30000.f, 10000.f}, {65535.f, mid, 10000.f}},
        {"b > r > g", {30000.f, 10000.f, 70000.f}, {mid, 10000.f, 65535.f}},
        {"r > b > g", {70000.f, 10000.f, 30000.f}, {65535.f, 10000.f, mid}},
        {"g > r > b", {30000.f, 70000.f, 10000.f}, {mid, 65535.f, 10000.f}},
        {"b > g > r", {10000.f, 30000.f, 70000.f}, {10000.f, mid, 65535.f}},
        {"g > b > r", {10000.f, 70000.f, 30000.f}, {10000.f, 65535.f, mid}},
        {"r > g = b", {70000.f, 20000.f, 20000.f}, {65535.f, 20000.f, 20000.f}},
        {"all above", {80000.f, 80000.f, 70000.f}, {65535.f, 65535.f, 65535.f}},
        {"all below the top", {1000.f, 50000.f, 3000.f}, {1000.f, 50000.f, 3000.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy because the clip overwrites its arguments.
        Rgb p = c.in;
        clipRgbHueStable(p.r, p.g, p.b);
        EXPECT_FLOAT_EQ(p.r, c.out.r);
        EXPECT_FLOAT_EQ(p.g, c.out.g);
        EXPECT_FLOAT_EQ(p.b, c.out.b);
    }
    EXPECT_NEAR(mid, 28511.67f, 0.01f);
}

TEST(FillEditBufferTile, EncodesTheRectangleOnly)
{
    initialiseEngine();
    RgbStageTile in, out;
    ASSERT_TRUE(in.allocate(3));
    ASSERT_TRUE(out.allocate(3));
    for (int i = 0; i < rgbStageTileSize * rgbStageTileSize; ++i) {
        // Red varies from pixel to pixel, starting at -1000 and never exceeding 68999, so a read
        // from the wrong position shows up.
        in.r()[i] = static_cast<float>(i % 70000) - 1000.f;
        in.g()[i] = 123.f;
        // Above 65535 on purpose: the clipping table must cap it, so the encoded result is exactly
        // 1.
        in.b()[i] = 70000.f;
    }
    // The bounds are row start, row end, column start, column end, with the ends excluded: rows 2
    // to 4 and columns 10 to 19.
    fillEditBufferTile(out.r(), out.g(), out.b(), in.r(), in.g(), in.b(), 2, 5, 10, 20);
    for (int y = 0; y < rgbStageTileSize; ++y) {
        for (int x = 0; x < rgbStageTileSize; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * rgbStageTileSize + x;
            if (y >= 2 && y < 5 && x >= 10 && x < 20) {
                ASSERT_EQ(out.r()[i], ColorMath::srgbEncodeClipTable[in.r()[i]] / 65535.f);
                ASSERT_EQ(out.g()[i], ColorMath::srgbEncodeClipTable[123.f] / 65535.f);
                ASSERT_EQ(out.b()[i], 1.f);
            } else {
                // The test never writes to out itself, so this needs allocate() to leave the
                // planes zeroed as well as a fill that keeps inside its rectangle.
                ASSERT_EQ(out.r()[i], 0.f);
            }
        }
    }
}

TEST(ToningQuadratics, PassThroughTheirPoints)
{
    for (float p : {0.2f, 0.5f, 0.7f}) {
        for (float k : {0.3f, 0.5f, 0.9f}) {
            float a, b, c;
            toningFalloffCoefficients(k, p, a, b, c);
            auto f = [&](float x) { return a * x * x + b * x + c; };
            const float m = (p + 1.f) / 2.f;
            EXPECT_NEAR(f(p), 1.f, 1e-4f);
            EXPECT_NEAR(f(m), k, 1e-4f);
            EXPECT_NEAR(f(1.f), 0.f, 1e-4f);

            float ra, rb, ap;
            toningRiseCoefficients(k, p, ra, rb, ap);
            // There is no constant term, so the rise starts at 0. With p = 0.2 and k = 0.3 the
            // points (0.1, 0.3) and (0.2, 1) give ra = 20 and rb = 1, hence ap = 20 x 0.2 = 4.
            auto g = [&](float x) { return ra * x * x + rb * x; };
            EXPECT_NEAR(g(p / 2.f), k, 1e-4f);
            EXPECT_NEAR(g(p), 1.f, 1e-4f);
            EXPECT_FLOAT_EQ(ap, ra * p);
        }
    }
}

TEST(NormalizeToningColor, StretchesTheChannels)
{
    struct Case {
        const char* name;
        Rgb in, out;
    };
    // The lowest channel goes to 0 and the highest to 65535. The middle is its distance from the
    // lowest divided by the highest, not by the range: (20000 - 10000) / 40000 x 65535 = 16383.75.
    const Case cases[] = {
        {"r > g > b", {40000.f, 20000.f, 10000.f}, {65535.f, 16383.75f, 0.f}},
        {"g > r > b", {20000.f, 40000.f, 10000.f}, {16383.75f, 65535.f, 0.f}},
        {"r > b > g", {40000.f, 10000.f, 20000.f}, {65535.f, 0.f, 16383.75f}},
        {"b > r > g", {20000.f, 10000.f, 40000.f}, {16383.75f, 0.f, 65535.f}},
        {"b > g > r", {10000.f, 20000.f, 40000.f}, {0.f, 16383.75f, 65535.f}},
        {"g > b > r", {10000.f, 40000.f, 20000.f}, {0.f, 65535.f, 16383.75f}},
        {"black stays", {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rgb p = c.in;
        ImageOps::normalizeToningColor(p.r, p.g, p.b);
        EXPECT_FLOAT_EQ(p.r, c.out.r);
        EXPECT_FLOAT_EQ(p.g, c.out.g);
        EXPECT_FLOAT_EQ(p.b, c.out.b);
    }
    // With a NaN in red, the other two channels must come back untouched.
    Rgb nan{std::nanf(""), 1.f, 2.f};
    ImageOps::normalizeToningColor(nan.r, nan.g, nan.b);
    EXPECT_EQ(nan.g, 1.f);
    EXPECT_EQ(nan.b, 2.f);
}

TEST(ToneBySliders, SliderRules)
{
    float r, g, b;
    // All sliders 0: the pixel comes back.
    ImageOps::toneBySliders(20000.f, 30000.f, 40000.f, r, g, b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.3f, 0, 1.f);
    EXPECT_EQ(r, 20000.f);
    EXPECT_EQ(g, 30000.f);
    EXPECT_EQ(b, 40000.f);

    // A shadow red slider at v = 0.1 (mode 0): e = 20000 x kl u added to red.
    const float v = 6553.5f / 65535.f;
    // At v = 0.1 this is -0.3556 + 1.2 = 0.8444, so a slider of 0.5 moves a channel by 20000 x 0.5
    // x 0.8444, about 8444.
    const float kl = -35.555553f * v * v + 12.f * v;
    ImageOps::toneBySliders(6553.5f, 3000.f, 2000.f, r, g, b, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0.3f, 0, 1.f);
    EXPECT_FLOAT_EQ(r, 6553.5f + 20000.f * 0.5f * kl);
    EXPECT_EQ(g, 3000.f);
    // A negative one takes from the two others instead.
    ImageOps::toneBySliders(6553.5f, 3000.f, 2000.f, r, g, b, -0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0.3f, 0, 1.f);
    EXPECT_EQ(r, 6553.5f);
    EXPECT_FLOAT_EQ(g, 3000.f + 20000.f * 0.5f * kl);
    EXPECT_FLOAT_EQ(b, 2000.f + 20000.f * 0.5f * kl);

    // A midtone green slider at v = 0.25: own channel +20000 e, others -10000 e.
    const float gm = 2.f - 4.f * 0.3f;
    // gm is 0.8, so km = 0.2 + 0.1 = 0.3 and e = 0.3 x 0.4 x 1.5 = 0.18. Green gains 3600 while
    // red and blue lose 1800 each, leaving the channel sum unchanged.
    const float km = 4.f * gm * 0.0625f + (2.f - 2.f * gm) * 0.25f;
    const float e = km * 0.4f * 1.5f;
    ImageOps::toneBySliders(16383.75f, 10000.f, 5000.f, r, g, b, 0, 0, 0, 0, 0.4f, 0, 0, 0, 0, 0.3f, 0, 1.f);
    EXPECT_FLOAT_EQ(g, 10000.f + 20000.f * e);
    EXPECT_FLOAT_EQ(r, 16383.75f - 10000.f * e);
    EXPECT_FLOAT_EQ(b, 5000.f - 10000.f * e);
}

TEST(ToneTwoColors, OutOfRangePixelAndClamping)
{
    float r = -10.f, g = 70000.f, b = -3.f;
    // The same variables serve as input and output, so these calls also exercise in-place use.
    // Here both strengths are 1, yet the pixel must come back exactly, not even clamped.
    ImageOps::toneTwoColors(r, g, b, r, g, b, 0.3f, 0.7f, 0.5f, 0.3f, 0.2f, 0.1f, 0.6f, 0.3f, 1.f, 1.f, 1.f, 1.f, 0.4f,
                            0, false, 1.f);
    EXPECT_EQ(r, -10.f);
    EXPECT_EQ(g, 70000.f);
    EXPECT_EQ(b, -3.f);

    // No saturation: only the clamp acts.
    r = -10.f;
    g = 70000.f;
    b = 500.f;
    ImageOps::toneTwoColors(r, g, b, r, g, b, 0.3f, 0.7f, 0.5f, 0.3f, 0.2f, 0.1f, 0.6f, 0.3f, 0.f, 0.f, 1.f, 1.f, 0.4f,
                            0, false, 1.f);
    EXPECT_EQ(r, 0.f);
    EXPECT_EQ(g, 65535.f);
    EXPECT_EQ(b, 500.f);

    // A shadow pass on a pixel with a negative channel stays defined.
    r = -100.f;
    g = 3000.f;
    b = 2000.f;
    ImageOps::toneTwoColors(r, g, b, r, g, b, 0.3f, 0.7f, 0.5f, 0.3f, 0.2f, 0.1f, 0.6f, 0.3f, 1.f, 0.f, 1.f, 1.f, 0.4f,
                            0, false, 1.f);
    // Only the absence of NaN is required; the values themselves are left open.
    EXPECT_FALSE(std::isnan(r) || std::isnan(g) || std::isnan(b));

    // A highlight colour adds its positive fractions to the channels.
    r = g = b = 30000.f;
    // The highlight colour is (1, 0, 0) and the shadow strength is 0, so red alone may rise and
    // the other two must stay exactly equal.
    ImageOps::toneTwoColors(r, g, b, r, g, b, 0.3f, 0.7f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.4f, 1,
                            false, 1.f);
    EXPECT_GT(r, 30000.f);
    EXPECT_EQ(g, 30000.f);
    EXPECT_EQ(b, 30000.f);
}

TEST(LabGridToning, AddsTheGridTintByLightness)
{
    ProcessingSettings record;
    record.colorToning.GridValue1 = -3000.0; // a low
    record.colorToning.GridValue2 = 1500.0;  // b low
    record.colorToning.GridValue3 = 6000.0;  // a high
    record.colorToning.GridValue4 = -900.0;  // b high
    // The operations object is given a pointer to the record, so the record is declared first and
    // outlives it.
    ImageOps ops(&record);
    LabPlanes lab(4, 3, true);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Lightness differs at every pixel, so a tint computed from a neighbour's L would not
            // match.
            lab.L[y][x] = 8000.f * x + 100.f * y;
            lab.a[y][x] = 10.f;
            lab.b[y][x] = -20.f;
        }
    }
    // Bounds are column start, column end, row start, row end, ends excluded: columns 1 and 2 of
    // rows 0 and 1. The column pair comes first, unlike in fillEditBufferTile().
    ops.applyLabGridToning(&lab, 1, 3, 0, 2);
    // The tint is a straight line in L, from a third of the low value at L = 0 to a third of the
    // high value at L = 36000. For a, the slope is 9000 / 36000 / 3 = 0.0833 and the offset -3000
    // / 3 = -1000, so L = 8000 adds about -333.3 to the 10 already there.
    const float aScale = static_cast<float>((6000.0 + 3000.0) / 36000.0 / 3.0);
    const float bScale = static_cast<float>((-900.0 - 1500.0) / 36000.0 / 3.0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y < 2;
            const float L = lab.L[y][x];
            EXPECT_FLOAT_EQ(lab.a[y][x], inside ? 10.f + (L * aScale + static_cast<float>(-1000.0)) : 10.f);
            EXPECT_FLOAT_EQ(lab.b[y][x], inside ? -20.f + (L * bScale + static_cast<float>(500.0)) : -20.f);
        }
    }
}

} // namespace
