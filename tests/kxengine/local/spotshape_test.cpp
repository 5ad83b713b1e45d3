// Zones and transition weights of the spot shapes, the scope weight, and
// the small numeric helpers of the spot tools.
#include <gtest/gtest.h>

#include <cmath>

#include "kxengine/local/spotmathhelpers.h"
#include "kxengine/local/spotshape.h"

using namespace kxengine;

namespace {

SpotWorkingParameters spotAt(float xc, float yc, float extent, float weakness = 1.f, float gradient = 0.f)
{
    SpotWorkingParameters lp;
    lp.xc = xc;
    lp.yc = yc;
    lp.lx = lp.lxL = lp.ly = lp.lyT = extent;
    lp.transitionWeakness = weakness;
    lp.transitionGradient = gradient;
    return lp;
}

struct Weight {
    int zone;
    float weight;
};

Weight ellipse(float x, float y, float t, const SpotWorkingParameters& lp)
{
    Weight w{-1, 1.f};
    ellipseTransitionWeight(x, y, t, lp, w.zone, w.weight);
    return w;
}

Weight rectangle(float x, float y, float t, const SpotWorkingParameters& lp)
{
    Weight w{-1, 1.f};
    rectangleTransitionWeight(x, y, t, lp, w.zone, w.weight);
    return w;
}

// The ellipse falloff written out with the library cosine.
float referenceFalloff(float dx, float dy, float X, float Y, float t, float g)
{
    const double q = X / Y;
    const double m = std::max(std::sqrt((dx / q) * (dx / q) + dy * dy), 1e-4);
    const double rho = q * m / X;
    const double theta = M_PI * (rho - t) / (1.0 - t);
    const double e = std::pow(1.0 + g * std::fabs(dy / m), 2.0);
    return static_cast<float>(std::pow((1.0 + std::cos(theta)) / 2.0, e));
}

} // namespace

TEST(SpotShape, EllipseZonesAndWeightsOnTheAxis)
{
    const SpotWorkingParameters lp = spotAt(500.f, 400.f, 100.f);
    EXPECT_EQ(ellipse(550.f, 400.f, 0.6f, lp).zone, kSpotCore);
    const Weight band = ellipse(580.f, 400.f, 0.6f, lp);
    EXPECT_EQ(band.zone, kSpotTransition);
    EXPECT_NEAR(band.weight, 0.5f, 1e-5f);
    EXPECT_EQ(ellipse(600.f, 400.f, 0.6f, lp).zone, kSpotOutside);
    EXPECT_NEAR(ellipse(420.f, 400.f, 0.6f, lp).weight, 0.5f, 1e-5f); // left half, row of the centre

    EXPECT_NEAR(ellipse(580.f, 400.f, 0.6f, spotAt(500.f, 400.f, 100.f, 2.f)).weight, 0.25f, 1e-5f);
    // Straight below the centre with gradient 1 the exponent is (1 + 1)^2.
    EXPECT_NEAR(ellipse(500.f, 480.f, 0.6f, spotAt(500.f, 400.f, 100.f, 1.f, 1.f)).weight, 0.0625f, 1e-5f);
}

TEST(SpotShape, EllipseCoreMeetsTheBandWithoutARing)
{
    const SpotWorkingParameters lp = spotAt(500.f, 400.f, 100.f);
    // Exactly on the inner ellipse (s = 1) is core, not outside.
    const Weight onInner = ellipse(560.f, 400.f, 0.6f, lp);
    EXPECT_EQ(onInner.zone, kSpotCore);
    // Just beyond it the band starts at full weight.
    const Weight justOut = ellipse(560.01f, 400.f, 0.6f, lp);
    EXPECT_EQ(justOut.zone, kSpotTransition);
    EXPECT_NEAR(justOut.weight, 1.f, 1e-4f);
    // No core at t = 0: the centre is in the band, at full weight.
    const Weight centre = ellipse(500.f, 400.f, 0.f, lp);
    EXPECT_EQ(centre.zone, kSpotTransition);
    EXPECT_NEAR(centre.weight, 1.f, 1e-5f);
    // t = 1: the whole shape is core.
    EXPECT_EQ(ellipse(599.f, 400.f, 1.f, lp).zone, kSpotCore);
}

TEST(SpotShape, EllipseFalloffMatchesItsFormula)
{
    const float pts[][2] = {{62.f, 13.f}, {-70.f, 5.f}, {20.f, -75.f}, {-40.f, -60.f}, {65.f, 30.f}};
    for (const auto& p : pts) {
        for (float g : {0.f, 0.5f}) {
            const float got = ellipseTransitionFalloff(500.f + p[0], 400.f + p[1], 500.f, 100.f, 400.f, 80.f, 0.6f, g);
            EXPECT_NEAR(got, referenceFalloff(p[0], p[1], 100.f, 80.f, 0.6f, g), 2e-5f) << p[0] << ", " << p[1];
        }
    }
}

TEST(SpotShape, RectangleZonesAndFalloff)
{
    const SpotWorkingParameters lp = spotAt(0.f, 0.f, 100.f);
    EXPECT_NEAR(rectangleTransitionFalloff(80.f, 0.f, 0.f, 100.f, 0.f, 100.f, 0.6f, 0.f), 0.5f, 1e-4f);
    EXPECT_EQ(rectangle(50.f, 50.f, 0.6f, lp).zone, kSpotCore);
    // A corner of the core is core; past the inner edge on one axis is band.
    EXPECT_EQ(rectangle(59.f, -59.f, 0.6f, lp).zone, kSpotCore);
    const Weight band = rectangle(80.f, 10.f, 0.6f, lp);
    EXPECT_EQ(band.zone, kSpotTransition);
    EXPECT_GT(band.weight, 0.f);
    EXPECT_LT(band.weight, 1.f);
    EXPECT_EQ(rectangle(100.f, 0.f, 0.6f, lp).zone, kSpotOutside);
    EXPECT_EQ(rectangle(-50.f, 120.f, 0.6f, lp).zone, kSpotOutside);
    // Weights stay within 0 .. 1 all across the band.
    for (float x = 60.f; x < 100.f; x += 3.7f) {
        for (float y = -99.f; y < 100.f; y += 13.f) {
            const Weight w = rectangle(x, y, 0.6f, lp);
            EXPECT_GE(w.weight, 0.f);
            EXPECT_LE(w.weight, 1.f);
        }
    }
}

TEST(SpotShape, ScopeWeight)
{
    EXPECT_NEAR(deltaEScopeWeight(10.f, 20.f, 5.f, 200.f, 10.f, 1.f, 50), 2.f / 3.f, 1e-5f);
    EXPECT_EQ(deltaEScopeWeight(25.f, 20.f, 5.f, 200.f, 10.f, 1.f, 50), 0.f);
    EXPECT_EQ(deltaEScopeWeight(3.f, 20.f, 5.f, 200.f, 10.f, 1.f, 50), 1.f);
    EXPECT_NEAR(deltaEScopeWeight(200.f, 20.f, 5.f, 200.f, 10.f, 2.f, 90), 0.5f, 1e-6f);
    EXPECT_EQ(deltaEScopeWeight(201.f, 20.f, 5.f, 200.f, 10.f, 2.f, 90), 0.f);
    const SpotScopeBounds b = spotScopeBounds(60.f, 2.f);
    EXPECT_NEAR(b.maxdE, 60.f * 1.25f * 1.2f + 5.f, 1e-4f);
    EXPECT_NEAR(b.mindE, 0.025f * 60.f * 2.f + 2.f, 1e-5f);
    EXPECT_NEAR(b.maxdElim, 125.f, 1e-4f);
    EXPECT_NEAR(b.mindElim, 6.f, 1e-6f);
}

TEST(SpotHelpers, BlendFormulas)
{
    EXPECT_FLOAT_EQ(softLightBlend(0.25f, 0.25f, 0.f, 1.f), 0.15625f);
    EXPECT_FLOAT_EQ(softLightBlend(0.25f, 0.75f, 0.f, 1.f), 0.375f);
    EXPECT_EQ(softLightPowBlend(0.3f, 0.f), 0.f);
    EXPECT_NEAR(softLightPowBlend(0.5f, 0.25f), 0.25f, 1e-6f);
    EXPECT_NEAR(softLightPowBlend(0.f, 0.5f), 0.25f, 1e-6f);
    EXPECT_EQ(softLightPowBlend(200.f, 0.5f), 1.f);
    EXPECT_FLOAT_EQ(rescaleAroundPivot(20000.f, 10000.f, 10000.f), 10000.f + (-10000.f) * 10000.f / 20000.f);
    EXPECT_FLOAT_EQ(rescaleAroundPivot(10000.f, 15000.f, 20000.f),
                    20000.f + 5000.f * (65535.f - 20000.f) / (65535.f - 10000.f));
    // A pivot side that would divide by 0 leaves the value.
    EXPECT_EQ(rescaleAroundPivot(65535.f, 100.f, 65535.f), 100.f);
}

TEST(SpotHelpers, GreyBaseRoots)
{
    EXPECT_NEAR(solveGreyBase(1.f / 3.f, 0.18f), 4.845f, 2e-3f);
    // Roots below 2: (sqrt x - 1) / (x - 1) = 1 / (sqrt x + 1) = 0.45, and
    // (x^2 - 1) / (x - 1) = x + 1 = 2.5, where f starts below 0.
    EXPECT_NEAR(solveGreyBase(0.5f, 0.45f), 1.4938f, 2e-3f);
    EXPECT_NEAR(solveGreyBase(2.f, 2.5f), 1.5f, 2e-3f);
    EXPECT_NEAR(solveGreyBase(2.f, 5.f), 4.f, 2e-3f);
    EXPECT_NEAR(solveGreyBase(0.5f, 0.3f), 5.445f, 2e-3f);
    // No root and a curve that stays on one side end too.
    EXPECT_EQ(solveGreyBase(-1.f, 0.f), 0.f);
    EXPECT_EQ(solveGreyBase(1.f, 0.f), 0.f);
}

TEST(SpotHelpers, ClampedLookupAndFourSinesCosines)
{
    LUTf table(3, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    table[0] = -5.f;
    table[1] = 100.f;
    table[2] = 40000.f;
    EXPECT_EQ(lutValueClamped(0.f, table), 0.f);
    EXPECT_EQ(lutValueClamped(0.5f, table), 47.5f);
    EXPECT_EQ(lutValueClamped(2.f, table), 32767.f);
    const float angles[4] = {0.f, 1.f, -2.5f, 3.1f};
    float s[4];
    float c[4];
    fastSinCos4(angles, s, c);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i], std::sin(angles[i]), 1e-6f);
        EXPECT_NEAR(c[i], std::cos(angles[i]), 1e-6f);
    }
}
