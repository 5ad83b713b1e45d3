// Perceptual tone-curve mode: its constants and contrast figure against
// closed forms, and the apply invariants (straight curves keep ordinary
// colours, white and black shortcuts, out-of-range channels kept, the same
// result in every working space, the lane forms at every width equal to the
// plain form bit for bit).
#include "kxengine/curves/perceptualtonecurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "kxengine/colour/appearancemodel.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/curves/perceptualrows.h"

using namespace kxengine;

namespace {

void initialiseOnce()
{
    // The static runs both initialisers once per process, ColorMath's tables first, however many
    // tests call in.
    static const bool done = [] {
        ColorMath::initTables();
        initPerceptualToneCurve();
        return true;
    }();
    (void)done;
}

class PerceptualToneCurveTest : public testing::Test {
protected:
    // Tests outside this fixture either use helpers that take all their data as arguments or call
    // initialiseOnce themselves.
    void SetUp() override { initialiseOnce(); }
};

// The mode's own sRGB-style transfer, in double.
double encode(double y) { return y <= 0.00304 ? 12.9231 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055; }
// The two branches meet: 12.9231 * 0.00304 is about 0.0393, the threshold used here, so decode
// undoes encode on both sides of the switch.
double decode(double x) { return x <= 0.03928 ? x / 12.9231 : std::pow((x + 0.055) / 1.055, 2.4); }

// A filled curve with entry i = 65535 f(i / 65535), f on linear values.
ToneCurve linearCurve(const std::function<double(double)>& f)
{
    ToneCurve curve;
    curve.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        // f sees and returns linear values in 0 .. 1; both axes are scaled by 65535. Values of f
        // outside that range are stored as they are, so f has to clamp by itself where that
        // matters.
        curve.lutToneCurve[i] = static_cast<float>(65535.0 * f(i / 65535.0));
    }
    return curve;
}

// A curve drawn on encoded values: G(x) on 0..1.
ToneCurve encodedCurve(const std::function<double(double)>& g)
{
    // Each linear entry is encoded, sent through g, clamped and decoded. With g constantly 0.5 the
    // entries are decode(0.5), about 0.214, or some 14000 on the engine scale. The clamp makes
    // steep curves saturate at black and white instead of leaving the table's range.
    return linearCurve([&](double v) { return decode(std::min(1.0, std::max(0.0, g(encode(v))))); });
}

ToneCurve identityCurve()
{
    return linearCurve([](double v) { return v; });
}

PerceptualApplyState stateFor(const ToneCurve& curve, const char* space)
{
    PerceptualApplyState state;
    // The state depends on both the curve and the working space, so it has to be applied together
    // with the curve it was prepared from.
    curve.preparePerceptualState(state, space);
    return state;
}

struct Pixel {
    float r, g, b;
};

Pixel applyOne(const ToneCurve& curve, const PerceptualApplyState& state, Pixel p)
{
    // The pixel is a copy, so the caller's value stays available for comparison. Each channel
    // serves as a row of length one, range [0, 1).
    curve.applyPerceptualRows(0, 1, &p.r, &p.g, &p.b, state);
    return p;
}

// Appearance-model J and C of a ProPhoto pixel under the mode's conditions.
void jcOf(const Pixel& p, float& J, float& C)
{
    const PerceptualCurveConstants& k = perceptualCurveConstants();
    // These are the ProPhoto to XYZ coefficients under D50. The Y row adds up to 1, so white at
    // 65535 gets Y = 65535, which the factor s turns into the 100 that the model works with.
    const double X = 0.7976749 * p.r + 0.1351917 * p.g + 0.0313534 * p.b;
    const double Y = 0.2880402 * p.r + 0.7118741 * p.g + 0.0000857 * p.b;
    const double Z = 0.82521 * p.b;
    const float s = 100.f / 65535.f;
    // The model also returns a hue, which these tests do not compare.
    float h;
    AppearanceModel::jchFromXyz(J, C, h, k.aw, k.fl, float(X) * s, float(Y) * s, float(Z) * s, k.whiteX, k.whiteY,
                                k.whiteZ, k.c, k.nc, k.chromaExponentTerm, k.nbb, k.ncb, k.z, k.d);
}

void expectPixelNear(const Pixel& got, const Pixel& want, float relative)
{
    // The half unit added to the relative part keeps channels near 0 from having to match exactly.
    // For a wanted value of 30000 and a relative tolerance of 2e-3 the allowance is 60.5.
    EXPECT_NEAR(got.r, want.r, relative * std::fabs(want.r) + 0.5f);
    EXPECT_NEAR(got.g, want.g, relative * std::fabs(want.g) + 0.5f);
    EXPECT_NEAR(got.b, want.b, relative * std::fabs(want.b) + 0.5f);
}

} // namespace

TEST_F(PerceptualToneCurveTest, ConstantsHoldTheViewingConditions)
{
    const PerceptualCurveConstants& k = perceptualCurveConstants();
    EXPECT_FLOAT_EQ(k.n, 0.2f);
    EXPECT_EQ(k.d, 1.f);
    EXPECT_EQ(k.nbb, k.ncb);
    EXPECT_NEAR(k.z, 1.48 + std::sqrt(0.2), 1e-6);
    // la5 is five times the adapting luminance of 20, as the CIECAM02 formula for fl takes it.
    // With q = 1 / 101 the q4 terms almost vanish, and fl comes to about 0.1 * cbrt(100) = 0.464.
    const double la5 = 100.0, q = 1.0 / (la5 + 1.0), q4 = q * q * q * q;
    EXPECT_NEAR(k.fl, 0.2 * q4 * la5 + 0.1 * (1 - q4) * (1 - q4) * std::cbrt(la5), 1e-6);
    // This is the CIECAM02 chroma term (1.64 - 0.29^n)^0.73 for n = 0.2, about 0.895.
    EXPECT_NEAR(k.chromaExponentTerm, std::pow(1.64 - std::pow(0.29, 0.2), 0.73), 2e-6);
    EXPECT_EQ(k.contrastChromaRange[0], 0.6f);
    EXPECT_EQ(k.contrastChromaRange[1], 2.0f);
}

// The table passes through its handles and has the end handles at its ends.
TEST_F(PerceptualToneCurveTest, ChromaTableFollowsTheHandles)
{
    const PerceptualCurveConstants& k = perceptualCurveConstants();
    const int n = PerceptualCurveConstants::contrastChromaEntries;
    EXPECT_NEAR(k.contrastChromaTable[0], 0.7f, 1e-6f);
    EXPECT_NEAR(k.contrastChromaTable[n - 1], 1.22f, 1e-6f);
    // Inner handles as pairs of contrast figure and chroma scale. They need not fall on table
    // entries, so they are read through the interpolating lookup and get a wider tolerance than
    // the two ends.
    const float handles[][2] = {{0.7f, 0.8f}, {0.9f, 0.94f}, {1.0f, 1.0f}, {1.2f, 1.08f}, {1.3f, 1.12f}, {1.8f, 1.2f}};
    for (const auto& h : handles) {
        EXPECT_NEAR(lookupChromaScale(h[0], k.contrastChromaRange, k.contrastChromaTable, n), h[1], 2e-3f) << h[0];
    }
}

TEST(PerceptualSpline, MatchesTheHandDerivedNaturalSpline)
{
    // Through (0, 0), (1, 1), (2, 0) the natural spline is 1.5x - 0.5x^3 on
    // [0, 1] and symmetric about x = 1.
    const float x[] = {0.f, 1.f, 2.f};
    const float y[] = {0.f, 1.f, 0.f};
    const float at[] = {0.f, 0.25f, 0.5f, 1.f, 1.5f, 2.f, -0.1f, 2.1f};
    float out[8];
    sampleNaturalCubicSpline(3, x, y, 8, at, out);
    for (int i = 0; i < 6; ++i) {
        // Positions right of the middle point are mirrored: 1.5 becomes 0.5, where the cubic gives
        // 0.75 - 0.0625 = 0.6875.
        const double u = at[i] <= 1.f ? at[i] : 2.0 - at[i];
        EXPECT_NEAR(out[i], 1.5 * u - 0.5 * u * u * u, 1e-6) << at[i];
    }
    // Carrying the first cubic on to -0.1 would give about -0.15, so an exact 0 shows that
    // positions outside the points are not extrapolated.
    EXPECT_EQ(out[6], 0.f);
    EXPECT_EQ(out[7], 0.f);

    // Points on a line give the line.
    const float lx[] = {0.f, 0.3f, 1.f, 2.5f};
    // These points lie on 1 + 2x with uneven spacing. The second derivatives are then 0
    // throughout, and the spline must not bend because of the spacing.
    const float ly[] = {1.f, 1.6f, 3.f, 6.f};
    const float lat[] = {0.1f, 0.7f, 2.2f};
    float lout[3];
    sampleNaturalCubicSpline(4, lx, ly, 3, lat, lout);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lout[i], 1.0 + 2.0 * lat[i], 1e-5);
    }
}

TEST(PerceptualLookup, ChromaScaleLookupEnds)
{
    // Five entries over the range 1 .. 2 are 0.25 apart. The value 1.375 falls at position 1.5,
    // halfway between 2 and 4, which gives 3; 1.75 falls on entry 3 and gives 8. Not-a-number must
    // come out as the first entry and not as an index.
    const float table[] = {1.f, 2.f, 4.f, 8.f, 16.f};
    const float range[2] = {1.f, 2.f};
    struct Row {
        const char* name;
        float v, expected;
    } rows[] = {
        {"below the range", 0.5f, 1.f},     {"at the start", 1.f, 1.f},      {"between entries", 1.375f, 3.f},
        {"on an entry", 1.75f, 8.f},        {"at the end", 2.f, 16.f},      {"above the range", 9.f, 16.f},
        {"huge", 1e30f, 16.f},              {"not a number", std::nanf(""), 1.f},
    };
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(lookupChromaScale(r.v, range, table, 5), r.expected) << r.name;
    }
}

namespace {

// Passed through the minimiser's untyped data pointer: centre goes in, and calls comes back as the
// number of cost evaluations.
struct Parabola {
    float centre;
    int calls = 0;
};

float parabolaCost(float x, void* data)
{
    auto* p = static_cast<Parabola*>(data);
    ++p->calls;
    return (x - p->centre) * (x - p->centre);
}

} // namespace

TEST(PerceptualMinimiser, FindsTheMinimumWithinTheTolerance)
{
    // The search interval is 4.9 wide, and nine halvings bring that below 0.01 (4.9 / 512 =
    // 0.0096), well within the 20 steps allowed. The bound of 60 calls allows three evaluations
    // per step.
    for (float centre : {0.37f, 1.f, 2.3f, 4.6f}) {
        Parabola p{centre};
        const float x = minimiseByIntervalHalving(parabolaCost, &p, 0.1f, 5.f, 0.01f, 20);
        EXPECT_NEAR(x, centre, 0.02f);
        EXPECT_LE(p.calls, 60);
    }
    Parabola p{3.f};
    // With no steps allowed the result is the middle of the interval, (0.1 + 5) / 2 = 2.55, and
    // the cost function is not called.
    EXPECT_EQ(minimiseByIntervalHalving(parabolaCost, &p, 0.1f, 5.f, 0.01f, 0), 2.55f);
    EXPECT_EQ(p.calls, 0);
}

// An affine curve on encoded values, G(x) = p + q x, fits the line through the
// origin with k = q + p S1 / S2 (S1, S2 the sums of x and x^2 over the ten
// samples), so its figure is 1 - p S1 / S2.
TEST_F(PerceptualToneCurveTest, ContrastFigureOfAffineCurves)
{
    // The ten samples run evenly from 0.1 to 0.6 in encoded values, giving S1 = 3.5 and S2 of
    // about 1.48. The row with p = -0.1 should thus measure about 1 + 0.1 * 2.366 = 1.24, and the
    // one with p = 0.1 about 0.76.
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < 10; ++i) {
        const double x = 0.1 + 0.5 * i / 9.0;
        s1 += x;
        s2 += x * x;
    }
    struct Row {
        const char* name;
        double p, q;
    } rows[] = {
        {"straight", 0.0, 1.0},      {"gain only", 0.0, 1.4},     {"steeper mid-tones", -0.1, 1.3},
        {"flatter mid-tones", 0.1, 0.7}, {"much flatter", 0.2, 0.5},
    };
    for (const Row& r : rows) {
        // Within the sampled stretch these lines stay between 0.03 and 0.84, so the clamp in
        // encodedCurve does not bend them and the closed form holds.
        const ToneCurve curve = encodedCurve([&](double x) { return r.p + r.q * x; });
        EXPECT_NEAR(measureCurveContrast(curve), 1.0 - r.p * s1 / s2, 0.012) << r.name;
    }
}

TEST_F(PerceptualToneCurveTest, ExtremeContrastTakesTheTableEnds)
{
    // A constant has p = 0.5 and q = 0, so the figure is about 1 - 0.5 * 2.366 = -0.18, below the
    // table's range. The chroma scale must then be the first entry and not an extrapolated one.
    const ToneCurve flat = encodedCurve([](double) { return 0.5; });
    EXPECT_LT(measureCurveContrast(flat), 0.6f);
    EXPECT_NEAR(stateFor(flat, "ProPhoto").contrastChromaScale, 0.7f, 1e-6f);

    // The line passes through (0.35, 0.35), the mean of the sample positions, with slope 4. Its
    // figure lies above the range, so the last entry is used.
    const ToneCurve steep = encodedCurve([](double x) { return 4.0 * (x - 0.35) + 0.35; });
    EXPECT_GT(measureCurveContrast(steep), 2.0f);
    EXPECT_NEAR(stateFor(steep, "ProPhoto").contrastChromaScale, 1.22f, 1e-6f);

    EXPECT_NEAR(stateFor(identityCurve(), "ProPhoto").contrastChromaScale, 1.0f, 0.01f);
    // No table to measure: counted as straight.
    EXPECT_EQ(measureCurveContrast(ToneCurve()), 1.f);
}

TEST_F(PerceptualToneCurveTest, WorkingSpaceMatrices)
{
    const ToneCurve curve = identityCurve();
    const PerceptualApplyState proPhoto = stateFor(curve, "ProPhoto");
    EXPECT_TRUE(proPhoto.isProPhoto);

    const PerceptualApplyState srgb = stateFor(curve, "sRGB");
    // A name that is not known gets the sRGB matrices, which is why the two states are compared
    // for exact equality.
    const PerceptualApplyState unknown = stateFor(curve, "no such space");
    EXPECT_FALSE(srgb.isProPhoto);
    for (int i = 0; i < 3; ++i) {
        double white = 0.0;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(srgb.workingToProPhoto[i][j], unknown.workingToProPhoto[i][j]);
            EXPECT_EQ(srgb.proPhotoToWorking[i][j], unknown.proPhotoToWorking[i][j]);
            // A row sum is what that channel of white (1, 1, 1) becomes after the conversion.
            white += srgb.workingToProPhoto[i][j];
            // The two matrices are inverses.
            double product = 0.0;
            for (int k = 0; k < 3; ++k) {
                product += double(srgb.proPhotoToWorking[i][k]) * srgb.workingToProPhoto[k][j];
            }
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 2e-4);
        }
        // Both spaces share the D50 white.
        EXPECT_NEAR(white, 1.0, 2e-4);
    }
}

TEST_F(PerceptualToneCurveTest, StraightCurveKeepsOrdinaryColours)
{
    const ToneCurve curve = identityCurve();
    const PerceptualApplyState state = stateFor(curve, "ProPhoto");
    // Mid-tones and highlights of moderate chroma: every chroma factor is 1.
    const Pixel pixels[] = {{30000, 25000, 20000}, {40000, 40000, 40000}, {52000, 47000, 50000}, {28000, 30000, 36000}};
    for (const Pixel& p : pixels) {
        float J, C;
        jcOf(p, J, C);
        // Guards the choice of samples: the case speaks of moderate chroma, so a pixel added here
        // has to stay below this limit.
        ASSERT_LT(C, 35.f);
        SCOPED_TRACE(testing::Message() << p.r << ", " << p.g << ", " << p.b);
        expectPixelNear(applyOne(curve, state, p), p, 2e-3f);
    }
}

TEST_F(PerceptualToneCurveTest, ShadowsGainChromaAndNearBlackDoesNot)
{
    const ToneCurve curve = identityCurve();
    const PerceptualApplyState state = stateFor(curve, "ProPhoto");
    const Pixel shadow{2400, 1500, 900};
    float J0, C0, J1, C1;
    jcOf(shadow, J0, C0);
    // Keeps the sample clear of the near-black range tested further down, where the chroma factors
    // do not apply.
    ASSERT_GT(J0, 7.f);
    const Pixel out = applyOne(curve, state, shadow);
    jcOf(out, J1, C1);
    // The gain must go into chroma alone: lightness stays within 1 percent while chroma rises by
    // more than 5.
    EXPECT_NEAR(J1, J0, 0.01f * J0);
    EXPECT_GT(C1, 1.05f * C0);

    // Below J = 4 the curve's chroma factors do not apply, whatever the curve:
    // a pure gain is carried over unchanged.
    const ToneCurve gain = linearCurve([](double v) { return 1.5 * v; });
    const PerceptualApplyState gainState = stateFor(gain, "ProPhoto");
    const Pixel deep{100, 80, 60};
    float J, C;
    // (150, 120, 90) is the deep pixel times 1.5. The lightness limit is checked on this result,
    // since it is the colour after the curve that has to be near black.
    jcOf(Pixel{150, 120, 90}, J, C);
    ASSERT_LT(J, 4.f);
    expectPixelNear(applyOne(gain, gainState, deep), Pixel{150, 120, 90}, 5e-3f);
}

TEST_F(PerceptualToneCurveTest, FlatterCurveLowersChroma)
{
    const ToneCurve flat = encodedCurve([](double x) { return 0.1 + 0.7 * x; });
    const PerceptualApplyState state = stateFor(flat, "ProPhoto");
    // The curve's figure is about 0.76, between the handles (0.7, 0.8) and (0.9, 0.94). The
    // assertion makes sure that the factor is far enough from 1 for the last check to tell it from
    // no change.
    ASSERT_LT(state.contrastChromaScale, 0.95f);
    // A bright colour of moderate chroma: only the curve's factor applies.
    const Pixel p{42000, 36000, 30000};
    Pixel keepHue = p;
    flat.applyKeepingHue(keepHue.r, keepHue.g, keepHue.b);
    const double yOld = 0.2880402 * p.r + 0.7118741 * p.g + 0.0000857 * p.b;
    const double yNew = 0.2880402 * keepHue.r + 0.7118741 * keepHue.g + 0.0000857 * keepHue.b;
    // The curve changes luminance as well as chroma. Scaling the input by yNew / yOld gives the
    // same chromaticity at the new luminance, so the chroma ratio C1 / C0 shows the contrast
    // factor alone; comparing with p directly would mix in the lightness change.
    const double s = yNew / yOld;
    const Pixel sameChromaticity{float(p.r * s), float(p.g * s), float(p.b * s)};
    float J0, C0, J1, C1;
    jcOf(sameChromaticity, J0, C0);
    const Pixel out = applyOne(flat, state, p);
    jcOf(out, J1, C1);
    EXPECT_NEAR(J1, J0, 0.01f * J0);
    EXPECT_NEAR(C1 / C0, state.contrastChromaScale, 0.01f);
}

TEST_F(PerceptualToneCurveTest, WhiteAndBlackResultsSkipTheAppearanceStep)
{
    // Everything from 30000 up becomes white, everything below 1000 black.
    const ToneCurve curve = linearCurve([](double v) { return v >= 30000 / 65535.0 ? 1.0 : (v < 1000 / 65535.0 ? 0.0 : v); });
    for (const char* space : {"ProPhoto", "sRGB"}) {
        SCOPED_TRACE(space);
        const PerceptualApplyState state = stateFor(curve, space);
        // Red and blue reach the curve's white and must be exactly 65535, without rounding from a
        // trip through the appearance model. Green was above the range on input and keeps its
        // 70000.
        Pixel white = applyOne(curve, state, Pixel{50000, 70000, 62000});
        EXPECT_EQ(white.r, 65535.f);
        EXPECT_EQ(white.g, 70000.f);
        EXPECT_EQ(white.b, 65535.f);
        // The curve turns 10 and 20 into exact zeros, while the negative red is outside the range
        // and is returned as it came.
        Pixel black = applyOne(curve, state, Pixel{-5, 10, 20});
        EXPECT_EQ(black.r, -5.f);
        EXPECT_EQ(black.g, 0.f);
        EXPECT_EQ(black.b, 0.f);
    }
}

TEST_F(PerceptualToneCurveTest, OutOfRangeChannelsAreKept)
{
    const ToneCurve curve = encodedCurve([](double x) { return 0.05 + 1.2 * x * x; });
    const PerceptualApplyState state = stateFor(curve, "sRGB");
    // 65536 and -0.5 lie just outside 0 .. 65535, so they test the limits closely. This curve
    // alters most values, so channels that come back unchanged were really skipped.
    const Pixel allOut[] = {{-1, -2, -3}, {70000, 80000, 65536}, {-1, 70000, -0.5f}};
    for (const Pixel& p : allOut) {
        const Pixel out = applyOne(curve, state, p);
        EXPECT_EQ(out.r, p.r);
        EXPECT_EQ(out.g, p.g);
        EXPECT_EQ(out.b, p.b);
    }
    // One channel above the range works as its clamped value and keeps its own.
    const Pixel high = applyOne(curve, state, Pixel{20000, 70000, 30000});
    // The same pixel with green at the limit. Red and blue must agree exactly with the pixel
    // above, because an out-of-range channel takes part in the calculation as its clamped value.
    const Pixel clamped = applyOne(curve, state, Pixel{20000, 65535, 30000});
    EXPECT_EQ(high.r, clamped.r);
    EXPECT_EQ(high.g, 70000.f);
    EXPECT_EQ(high.b, clamped.b);
}

// The result does not depend on the working space (for colours inside both).
TEST_F(PerceptualToneCurveTest, SameResultInEveryWorkingSpace)
{
    // An S-curve in two parabolas that meet at (0.5, 0.5): 0.25 goes to 0.125 and 0.75 to 0.875.
    const ToneCurve curve = encodedCurve([](double x) { return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); });
    const PerceptualApplyState proPhoto = stateFor(curve, "ProPhoto");
    const double xyzToProPhoto[3][3] = {
        {1.3459433, -0.2556075, -0.0511118}, {-0.5445989, 1.5081673, 0.0205351}, {0, 0, 1.2118128}};
    const double proPhotoToXyz[3][3] = {
        {0.7976749, 0.1351917, 0.0313534}, {0.2880402, 0.7118741, 0.0000857}, {0, 0, 0.82521}};
    auto mul = [](const double (&m)[3][3], const double v[3], double out[3]) {
        for (int i = 0; i < 3; ++i) {
            out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        }
    };
    // The same product as mul, for the matrix type the ICC store returns.
    auto mulStore = [](const Matrix3x3& m, const double v[3], double out[3]) {
        for (int i = 0; i < 3; ++i) {
            out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        }
    };
    for (const char* space : {"sRGB", "Adobe RGB", "Rec2020"}) {
        const PerceptualApplyState working = stateFor(curve, space);
        const Matrix3x3& w2x = ICCStore::instance()->rgbToXyzMatrix(space);
        const Matrix3x3& x2w = ICCStore::instance()->xyzToRgbMatrix(space);
        const Pixel pixels[] = {{30000, 12000, 8000}, {6000, 9000, 15000}, {40000, 41000, 39000}, {3000, 2500, 2000}};
        for (const Pixel& p : pixels) {
            SCOPED_TRACE(testing::Message() << space << ": " << p.r << ", " << p.g << ", " << p.b);
            const double in[3] = {p.r, p.g, p.b};
            double xyz[3], pp[3];
            // The long way round: working space to XYZ to ProPhoto, apply there, then back through
            // XYZ. The direct call in the working space has to land on the same pixel, apart from
            // the rounding of these extra conversions.
            mulStore(w2x, in, xyz);
            mul(xyzToProPhoto, xyz, pp);
            const Pixel viaProPhoto = applyOne(curve, proPhoto, Pixel{float(pp[0]), float(pp[1]), float(pp[2])});
            const double outPP[3] = {viaProPhoto.r, viaProPhoto.g, viaProPhoto.b};
            double xyz2[3], back[3];
            mul(proPhotoToXyz, outPP, xyz2);
            mulStore(x2w, xyz2, back);
            expectPixelNear(applyOne(curve, working, p), Pixel{float(back[0]), float(back[1]), float(back[2])}, 1e-3f);
        }
    }
}

TEST_F(PerceptualToneCurveTest, RowsGiveTheSameValuesAsSinglePixels)
{
    const ToneCurve curve = encodedCurve([](double x) { return std::min(1.0, 0.03 + 1.25 * x * (1.2 - 0.4 * x)); });
    // The fixed seed makes each run see the same pixels, so a reported index can be reproduced.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-2000.f, 68000.f);
    std::uniform_real_distribution<float> dark(0.f, 600.f);
    // 203 is 25 groups of eight plus three, so a row handled in groups of four or eight leaves a
    // remainder. Both ways of handling a pixel therefore occur in one row.
    const std::size_t n = 203;
    std::vector<float> r(n), g(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool shadow = i % 5 == 0;
        r[i] = shadow ? dark(rng) : value(rng);
        g[i] = shadow ? dark(rng) : value(rng);
        b[i] = shadow ? dark(rng) : value(rng);
    }
    r[3] = g[3] = b[3] = 0.f;
    // One channel is not a number. The last check in the loop demands that none of the outputs is,
    // so the value must not pass through or spread to the other channels.
    r[7] = std::numeric_limits<float>::quiet_NaN();
    for (const char* space : {"ProPhoto", "sRGB"}) {
        SCOPED_TRACE(space);
        const PerceptualApplyState state = stateFor(curve, space);
        std::vector<float> rowR = r, rowG = g, rowB = b;
        curve.applyPerceptualRows(0, n, rowR.data(), rowG.data(), rowB.data(), state);
        for (std::size_t i = 0; i < n; ++i) {
            float pr = r[i], pg = g[i], pb = b[i];
            curve.applyPerceptualRows(0, 1, &pr, &pg, &pb, state);
            ASSERT_EQ(rowR[i], pr) << i;
            ASSERT_EQ(rowG[i], pg) << i;
            ASSERT_EQ(rowB[i], pb) << i;
            ASSERT_FALSE(std::isnan(pr) || std::isnan(pg) || std::isnan(pb)) << i;
        }
    }
}

// Samples for the lane forms: ordinary, dark and near-white pixels, greys
// and pairs of equal channels, a photograph-like run, then every triple of
// the edge values.
void laneSamples(std::vector<float>& r, std::vector<float>& g, std::vector<float>& b)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Includes negative zero, a subnormal, values on both sides of 65535, infinities and a number
    // close to the largest float. The 18 values give 18 * 18 * 18 = 5832 triples.
    const float edges[] = {0.f,     -0.f,     1e-40f,   1e-30f, 0.5f,  1.f,   64.f,     32767.5f, 65534.5f,
                           65535.f, 65535.5f, 70000.f,  -1.f,   -1e-7f, inf,  -inf,     3.4e38f,
                           std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> any(-3000.f, 69000.f);
    std::uniform_real_distribution<float> dark(0.f, 400.f);
    std::uniform_real_distribution<float> bright(60000.f, 65535.f);
    for (int i = 0; i < 40000; ++i) {
        // All three values are drawn before the switch, and remainders 0 and 5 keep them as they
        // are. The range reaches below 0 and above 65535, so out-of-range channels turn up among
        // ordinary ones.
        float p = any(rng), q = any(rng), s = any(rng);
        switch (i % 6) {
        case 1:
            p = dark(rng), q = dark(rng), s = dark(rng);
            break;
        case 2:
            p = bright(rng), q = bright(rng), s = bright(rng);
            break;
        case 3:
            q = s = p;
            break;
        case 4:
            s = q;
            break;
        default:
            break;
        }
        r.push_back(p);
        g.push_back(q);
        b.push_back(s);
    }
    // Neighbouring pixels as in a photograph, from black to near white: slow
    // colour changes with a little noise, so that whole groups of lanes take
    // the short paths of the fast functions, and some groups mix both.
    std::normal_distribution<float> noise(0.f, 150.f);
    for (int i = 0; i < 6000; ++i) {
        const float u = static_cast<float>(i) / 6000.f;
        // Squaring u spends more of the run in the shadows: halfway along, the level is 62000 / 4
        // = 15500. Near the start the noise can push channels below 0.
        const float level = 62000.f * u * u;
        r.push_back(level * (0.8f + 0.3f * std::sin(7.f * u)) + noise(rng));
        g.push_back(level * (0.8f + 0.2f * std::sin(5.f * u + 1.f)) + noise(rng));
        b.push_back(level * (0.7f + 0.3f * std::sin(3.f * u + 2.f)) + noise(rng));
    }
    for (float p : edges) {
        for (float q : edges) {
            for (float s : edges) {
                r.push_back(p);
                g.push_back(q);
                b.push_back(s);
            }
        }
    }
    // A count that leaves a few pixels for the plain form.
    r.push_back(1000.f);
    // The total is 40000 + 6000 + 5832 + 1 = 51833, one more than a multiple of eight, so at least
    // one pixel is left over at four and at eight lanes.
    g.push_back(2000.f);
    b.push_back(3000.f);
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& v)
{
    std::vector<std::uint32_t> u(v.size());
    // Comparing bits tells -0 from 0 and lets equal not-a-number patterns match, neither of which
    // float comparison does. Copying the bytes avoids reading floats through an integer pointer.
    std::memcpy(u.data(), v.data(), v.size() * sizeof(float));
    return u;
}

TEST_F(PerceptualToneCurveTest, LaneFormsGiveThePlainFormsBitsAtEveryWidth)
{
    std::vector<float> r, g, b;
    laneSamples(r, g, b);
    const std::size_t n = r.size();
    // The wider form is tested where the processor has AVX2; on other machines the run covers the
    // SSE width alone.
    std::vector<LaneWidth> widths = {LaneWidth::Sse};
    if (avx2Available()) {
        widths.push_back(LaneWidth::Avx2);
    }
    // The curves cover a gentle S, no change, a flattened curve with lifted black, and one that
    // saturates at white from an encoded value of 0.4.
    const ToneCurve curves[] = {
        encodedCurve([](double x) { return x + 0.2 * std::sin(6.2831853 * x) / 6.2831853; }),
        identityCurve(),
        encodedCurve([](double x) { return 0.1 + 0.8 * x; }),
        encodedCurve([](double x) { return std::min(1.0, 2.5 * x); }),
    };
    for (const ToneCurve& curve : curves) {
        for (const char* space : {"ProPhoto", "sRGB", "Rec2020"}) {
            SCOPED_TRACE(space);
            const PerceptualApplyState state = stateFor(curve, space);
            std::vector<float> plainR = r, plainG = g, plainB = b;
            perceptual_detail::applyPixelByPixel(curve, state, plainR.data(), plainG.data(), plainB.data(), n);
            for (LaneWidth width : widths) {
                std::vector<float> laneR = r, laneG = g, laneB = b;
                // Returns how many pixels from the start were done in whole groups. The bounds
                // below ask for fewer than 16 left over but at least one, so the join between the
                // two forms is tested too.
                const std::size_t done = perceptual_detail::applyLaneGroups(curve, state, laneR.data(), laneG.data(),
                                                                            laneB.data(), n, width);
                ASSERT_GT(done, n - 16);
                ASSERT_LT(done, n);
                // The rest starts at the returned count, so no pixel is treated twice; a second
                // pass of the curve would change it again.
                perceptual_detail::applyPixelByPixel(curve, state, laneR.data() + done, laneG.data() + done,
                                                     laneB.data() + done, n - done);
                const std::vector<std::uint32_t> want[] = {bitsOf(plainR), bitsOf(plainG), bitsOf(plainB)};
                const std::vector<std::uint32_t> got[] = {bitsOf(laneR), bitsOf(laneG), bitsOf(laneB)};
                int mismatches = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    for (int c = 0; c < 3; ++c) {
                        // The counter goes up on each mismatch because the increment comes after
                        // the bit comparison, while just the first five are printed. The check
                        // after the loop therefore still reports the full number.
                        if (got[c][i] != want[c][i] && mismatches++ < 5) {
                            ADD_FAILURE() << "width " << int(width) << " pixel " << i << " (" << r[i] << ", " << g[i]
                                          << ", " << b[i] << ") channel " << c;
                        }
                    }
                }
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}

TEST_F(PerceptualToneCurveTest, RangeBoundsAreRespected)
{
    const ToneCurve curve = encodedCurve([](double x) { return 0.1 + 0.8 * x; });
    const PerceptualApplyState state = stateFor(curve, "ProPhoto");
    std::vector<float> r(12, 20000.f), g(12, 15000.f), b(12, 9000.f);
    // The end is exclusive: of the twelve equal pixels, 3 to 8 change and 9 does not. The loop
    // uses red to tell, as the curve moves 20000 to another value.
    curve.applyPerceptualRows(3, 9, r.data(), g.data(), b.data(), state);
    for (std::size_t i = 0; i < 12; ++i) {
        const bool inside = i >= 3 && i < 9;
        EXPECT_EQ(r[i] != 20000.f, inside) << i;
    }
    // An empty range and a reversed one must both return without work; in the reversed case end -
    // begin would wrap round to a huge unsigned count.
    curve.applyPerceptualRows(5, 5, r.data(), g.data(), b.data(), state);
    curve.applyPerceptualRows(9, 3, r.data(), g.data(), b.data(), state);
}

TEST_F(PerceptualToneCurveTest, LiftedBlackStaysFinite)
{
    // The curve turns 0 into decode(0.1), so the new luminance is positive while the old one is 0.
    // A ratio of the two would divide by zero, which is what the finite checks watch for.
    const ToneCurve lift = encodedCurve([](double x) { return 0.1 + 0.9 * x; });
    const PerceptualApplyState state = stateFor(lift, "sRGB");
    const Pixel out = applyOne(lift, state, Pixel{0, 0, 0});
    EXPECT_TRUE(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b));
    EXPECT_GE(out.r, 0.f);
}

TEST(PerceptualToneCurveDeathTest, EmptyCurveStopsOnTheTableAssertion)
{
    initialiseOnce();
    const ToneCurve empty;
    PerceptualApplyState state;
    // Preparing a state from an empty curve has to work, as this call stands outside the death
    // check; it is applying the curve that must stop.
    empty.preparePerceptualState(state, "ProPhoto");
    float r = 100.f, g = 200.f, b = 300.f;
    EXPECT_DEATH(empty.applyPerceptualRows(0, 1, &r, &g, &b, state), "lutToneCurve");
}
