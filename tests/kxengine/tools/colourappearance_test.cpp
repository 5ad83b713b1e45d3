// The colour-appearance stage and its per-pixel adjustments: the group off,
// the picture's mean and the automatic Yb, the surround and white-model
// texts, the algorithms, the neutral adjustments, the guarded brightness and
// lightness ends, the row transforms against the scalar model, and the
// passes through the planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kxengine/colour/appearancemodel.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/appearanceadjustments.h"
#include "kxengine/tools/appearancerows.h"
#include "kxengine/tools/appearancesetup.h"

using namespace kxengine;

namespace {

// One Lab unit in the stored scale, so pictures and tolerances below can be written in Lab units.
constexpr float kLab = 327.68f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class ColourAppearance : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The tests below count on the engine being
    // initialised and do not do it themselves.
    static void SetUpTestSuite() { initialiseEngine(); }
};

// The stage writes its results here through references. The -1 defaults mark values it has not
// written, which is how the test with the group off sees that nothing was reported.
struct Outcome {
    // Both input and output: NaN asks the stage to measure the picture, while a number given by
    // the caller is kept.
    float mean;
    float d = -1.f;
    float dj = -1.f;
    float yb = -1.f;
};

// One call as the output step makes it, on lab in place.
Outcome runStage(const ProcessingSettings& record, LabPlanes& lab, float mean = kNaN, AppearancePlanes* planes = nullptr)
{
    ImageOps ops(&record);
    // These planes are built on each call but used only when the caller passes none, so the stage
    // always gets planes through this helper. The case without planes needs a direct call.
    AppearancePlanes own(lab.width, lab.height);
    ColorAppearance curves[3];
    LUTu histL, histC;
    LUTf curveJ, curveQ;
    Outcome o{mean};
    // The stage rewrites lab in place and updates o.mean, o.d, o.dj and o.yb. The last planes test
    // repeats this argument list by hand, so a change here has to be made there too.
    ops.applyColorAppearance(planes ? planes : &own, 2000.f, 1, 2, &lab, &record, curves[0], curves[1], curves[2],
                             histL, histC, curveJ, curveQ, o.mean, 0, 1, true, o.d, o.dj, o.yb, 1, false);
    return o;
}

// Only the group's switch differs from the default record, so each test shows just the settings it
// depends on.
ProcessingSettings appearanceOn()
{
    ProcessingSettings record;
    record.colorAppearance.Enabled = true;
    return record;
}

LabPlanes colourful(int w = 13, int h = 9)
{
    LabPlanes lab(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // At the default width L runs from 8 to 86. At the width of 24 used by the planes
            // tests it climbs to 157.5, well past white, so those tests include out-of-range
            // colours on purpose of their size alone.
            lab.L[y][x] = (8.f + 6.5f * x) * kLab;
            lab.a[y][x] = (7.f * (y - 4) + 2.f * x) * kLab;
            lab.b[y][x] = (-5.f * (x - 6) + 3.f * y) * kLab;
        }
    }
    return lab;
}

std::vector<float> samples(const LabPlanes& lab)
{
    // Copies the three planes as one block, which relies on their lying one after another without
    // row padding. The cast comes before the multiplication by height, so the size is not computed
    // in int.
    return std::vector<float>(lab.data, lab.data + 3 * static_cast<std::size_t>(lab.width) * lab.height);
}

void expectFinite(const LabPlanes& lab)
{
    for (const float v : samples(lab)) {
        // In a helper, ASSERT returns from the helper only. The calling test goes on, though it is
        // already marked as failed.
        ASSERT_TRUE(std::isfinite(v));
    }
}

// Scene conditions like the stage's defaults, for direct calls.
struct Conditions {
    // Scene and viewing share white, background and surround and differ in adaptation, 2000
    // against 16, so going forward and back does not simply return the input.
    AppearanceScene scene;
    AppearanceViewing viewing;
    Conditions()
    {
        const float white[3] = {96.42f, 100.f, 82.49f};
        setSceneConditions(scene, 18.f, 2.f, 0.69f, 1.f, 2000.f, white);
        setViewingConditions(viewing, 18.f, 2.f, 0.69f, 1.f, 16.f, white);
    }
};

// Flat lightness and brightness tables and the neutral sliders.
struct NeutralAdjustments {
    LUTf curveJ{32768, LUT_CLIP_ABOVE};
    LUTf curveQ{32768, LUT_CLIP_ABOVE};
    AppearanceAdjustments p;
    explicit NeutralAdjustments(const AppearanceScene& s, int algorithm)
    {
        for (int i = 0; i < 32768; ++i) {
            // Index and value describe the same lightness: entry 16384 gives 50. The brightness
            // table below likewise returns its own index, so neither changes what passes through
            // it.
            curveJ[i] = i / 327.68f;
            curveQ[i] = static_cast<float>(i);
        }
        setAppearanceSliders(p, ColorAppearanceSettings(), algorithm);
        p.curveJ = &curveJ;
        p.curveQ = &curveQ;
        setAppearanceScene(p, s.Wh, s.Aw, s.c, s.FLpow025);
    }
};

AppearanceCorrelates forwardOf(const AppearanceScene& s, float L, float a, float b)
{
    // A single colour is passed as a row of length 1, with the address of each member standing for
    // an output row, so these tests use the same forward transform as the picture.
    AppearanceCorrelates c;
    correlatesFromLabRow(s, &L, &a, &b, 1, &c.J, &c.C, &c.h, &c.Q, &c.M, &c.s);
    return c;
}

} // namespace

TEST_F(ColourAppearance, GroupOffTouchesNothing)
{
    ProcessingSettings record;
    LabPlanes lab = colourful();
    const std::vector<float> before = samples(lab);
    AppearancePlanes planes(lab.width, lab.height);
    // A mark in the planes: if the stage stored anything there while switched off, this value
    // would be lost.
    planes.J[0][0] = 123.f;
    const Outcome o = runStage(record, lab, kNaN, &planes);
    EXPECT_EQ(samples(lab), before);
    EXPECT_EQ(planes.J[0][0], 123.f);
    EXPECT_TRUE(std::isnan(o.mean));
    EXPECT_EQ(o.d, -1.f);
    EXPECT_EQ(o.dj, -1.f);
    EXPECT_EQ(o.yb, -1.f);
}

TEST_F(ColourAppearance, MidGreyGivesItsWeightedMeanAndAutomaticYb)
{
    LabPlanes lab(8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            lab.L[y][x] = 50.f * kLab;
            lab.a[y][x] = lab.b[y][x] = 0.f;
        }
    }
    const Outcome o = runStage(appearanceOn(), lab);
    // Lightness 50 has the weight 0.75, so an even grey has the weighted mean 50 * 0.75 = 37.5.
    // That mean falls in the band whose automatic Yb is 10.
    EXPECT_NEAR(o.mean, 37.5f, 1e-4f);
    EXPECT_EQ(o.yb, 10.f);
    EXPECT_GT(o.d, 0.f);
    EXPECT_GT(o.dj, 0.f);
    // A given mean stays; the record's Yb without the automatic choice.
    ProcessingSettings fixed = appearanceOn();
    fixed.colorAppearance.AutoSceneYb = false;
    fixed.colorAppearance.SceneYb = 25;
    // lab already holds the first run's result, as the stage works in place. That does not matter
    // here, because the mean is given and Yb is fixed, so neither is taken from the picture.
    const Outcome kept = runStage(fixed, lab, 60.f);
    EXPECT_EQ(kept.mean, 60.f);
    EXPECT_EQ(kept.yb, 25.f);
}

TEST_F(ColourAppearance, AutomaticYbByMean)
{
    // Pairs such as 14.9 and 15 sit on either side of a step and show that a limit belongs to the
    // band above it: 14.9 still gives 3, while 15 gives 5. Means beyond 100 stay at the top value
    // of 90.
    const struct {
        float mean;
        float yb;
    } cases[] = {{0.f, 3.f},   {14.9f, 3.f},  {15.f, 5.f},  {29.9f, 5.f},  {37.5f, 10.f}, {44.f, 15.f},
                 {49.f, 18.f}, {54.f, 23.f},  {59.f, 30.f}, {69.f, 40.f},  {79.f, 60.f},  {89.9f, 80.f},
                 {90.f, 90.f}, {150.f, 90.f}};
    for (const auto& c : cases) {
        EXPECT_EQ(automaticSceneYb(c.mean), c.yb) << c.mean;
    }
    // The weight does not simply fall with lightness: it is 1 at 10, drops to 0.75 at 50 and is
    // back at 0.97 near white.
    EXPECT_EQ(appearanceLightnessWeight(10.f), 1.f);
    EXPECT_EQ(appearanceLightnessWeight(50.f), 0.75f);
    EXPECT_EQ(appearanceLightnessWeight(99.f), 0.97f);
}

TEST_F(ColourAppearance, UnknownTextsFallBackInsteadOfDividingByZero)
{
    // The two fallbacks are not the same: an unknown scene surround gets c 0.69, an unknown
    // viewing surround gets c 1. Both are nonzero, which matters because the model divides by
    // values derived from c.
    const SurroundFactors unknownScene = sceneSurround("Candlelit");
    EXPECT_EQ(unknownScene.c, 0.69f);
    EXPECT_EQ(unknownScene.F, 1.f);
    const SurroundFactors unknownViewing = viewingSurround("Candlelit");
    EXPECT_EQ(unknownViewing.c, 1.f);
    EXPECT_EQ(unknownViewing.F, 1.f);
    EXPECT_EQ(sceneSurround("Dim").c, 0.59f);
    EXPECT_EQ(viewingSurround("ExtremelyDark").F, 0.8f);

    LabPlanes average = colourful();
    // The plain default record gives the reference picture that the record with odd texts must
    // match exactly.
    runStage(appearanceOn(), average);
    ProcessingSettings odd = appearanceOn();
    odd.colorAppearance.SceneSurround = "Candlelit";
    odd.colorAppearance.WbModel = "nonsense";
    odd.colorAppearance.GreenOut = 0.0;
    LabPlanes lab = colourful();
    runStage(odd, lab);
    expectFinite(lab);
    // Unknown scene surround and white model take the defaults; a viewing
    // green of 0 counts as 1.
    EXPECT_EQ(samples(lab), samples(average));
}

TEST_F(ColourAppearance, AlgorithmTexts)
{
    // These numbers are what the other tests pass as the algorithm: 0 to 2 each work on one pair
    // of correlates, 3 applies all adjustments.
    EXPECT_EQ(appearanceAlgorithm("JC"), 0);
    EXPECT_EQ(appearanceAlgorithm("JS"), 1);
    EXPECT_EQ(appearanceAlgorithm("QM"), 2);
    EXPECT_EQ(appearanceAlgorithm("No"), 3);
    EXPECT_EQ(appearanceAlgorithm(""), 3);
}

TEST_F(ColourAppearance, SliderEnds)
{
    ColorAppearanceSettings group;
    // The same group and p serve all the calls. A slider the algorithm does not use must therefore
    // be set to 0, or the value of the previous call would show through.
    AppearanceAdjustments p;
    group.Saturation = 100.0;
    setAppearanceSliders(p, group, 3);
    // With all adjustments the positive end of saturation is halved, 100 becoming 50, while the
    // negative end stops at -99, just short of removing everything.
    EXPECT_EQ(p.saturation, 50.f);
    group.Saturation = -100.0;
    setAppearanceSliders(p, group, 3);
    EXPECT_EQ(p.saturation, -99.f);
    setAppearanceSliders(p, group, 1);
    // The same -100 ends at -99.8 when saturation is the algorithm's own slider, and at 0 under
    // algorithm 0, which works on chroma.
    EXPECT_EQ(p.saturation, -99.8f);
    setAppearanceSliders(p, group, 0);
    EXPECT_EQ(p.saturation, 0.f);
    group.Colorfulness = 100.0;
    group.Chroma = -100.0;
    setAppearanceSliders(p, group, 3);
    // Colourfulness stops just below 100 and chroma just above -100. Algorithm 1 then clears both,
    // as it moves saturation only.
    EXPECT_EQ(p.colourfulness, 99.9f);
    EXPECT_EQ(p.chroma, -99.8f);
    setAppearanceSliders(p, group, 1);
    EXPECT_EQ(p.colourfulness, 0.f);
    EXPECT_EQ(p.chroma, 0.f);
}

TEST_F(ColourAppearance, NeutralAdjustmentsKeepTheCorrelates)
{
    const Conditions k;
    const float colours[][3] = {{50 * kLab, 20 * kLab, -10 * kLab}, {80 * kLab, -30 * kLab, 40 * kLab},
                                {20 * kLab, 5 * kLab, 5 * kLab}, {65 * kLab, 30 * kLab, 25 * kLab}};
    for (int algorithm = 0; algorithm < 4; ++algorithm) {
        const NeutralAdjustments n(k.scene, algorithm);
        for (const auto& lab : colours) {
            const AppearanceCorrelates in = forwardOf(k.scene, lab[0], lab[1], lab[2]);
            const AppearanceCorrelates out = adjustAppearance(n.p, in);
            // Lightness passes through a table with steps of about 0.003, so it returns close to
            // the input but not bit for bit. The chroma limit grows with chroma: at 40 it allows
            // 0.05. Hue has to come back unchanged.
            EXPECT_NEAR(out.J, in.J, 0.02f) << "algorithm " << algorithm;
            EXPECT_NEAR(out.C, in.C, 0.01f + 1e-3f * in.C) << "algorithm " << algorithm;
            EXPECT_EQ(out.h, in.h) << "algorithm " << algorithm;
        }
    }
}

TEST_F(ColourAppearance, HueRotationOnlyWithAllAdjustments)
{
    const Conditions k;
    const AppearanceCorrelates in = forwardOf(k.scene, 50 * kLab, 20 * kLab, -10 * kLab);
    for (int algorithm = 0; algorithm < 4; ++algorithm) {
        NeutralAdjustments n(k.scene, algorithm);
        // Set on p directly, past setAppearanceSliders, so algorithms 0 to 2 have to ignore the
        // rotation inside adjustAppearance itself.
        n.p.hueRotation = 30.f;
        const AppearanceCorrelates out = adjustAppearance(n.p, in);
        // The sum is brought back onto the circle, so a hue of 340 turned by 30 is expected at 10.
        // The result gets the same treatment, which accepts 370 as well as 10.
        const float expected = algorithm == 3 ? std::fmod(in.h + 30.f, 360.f) : in.h;
        EXPECT_NEAR(std::fmod(out.h, 360.f), expected, 1e-3f) << "algorithm " << algorithm;
    }
}

TEST_F(ColourAppearance, ABrightnessTableOfZeroDividesByNothing)
{
    const Conditions k;
    for (const int algorithm : {2, 3}) {
        NeutralAdjustments n(k.scene, algorithm);
        for (int i = 0; i < 32768; ++i) {
            // p already points at this table, so clearing it after construction is enough for
            // adjustAppearance to read zeros.
            n.curveQ[i] = 0.f;
        }
        const AppearanceCorrelates out = adjustAppearance(n.p, forwardOf(k.scene, 50 * kLab, 20 * kLab, 10 * kLab));
        // Algorithm 2 must give a brightness of exactly 0. For algorithm 3 the value is compared
        // with itself, which holds for any number except NaN.
        EXPECT_EQ(out.Q, algorithm == 2 ? 0.f : out.Q);
        for (const float v : {out.J, out.C, out.h, out.Q, out.M, out.s}) {
            EXPECT_TRUE(std::isfinite(v)) << "algorithm " << algorithm;
        }
    }
}

TEST_F(ColourAppearance, TheLightnessCurveNeverGoesBelowOne)
{
    const Conditions k;
    NeutralAdjustments n(k.scene, 3);
    LUTf black(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        black[i] = 0.f;
    }
    // The curve sends every lightness to 0, so any result above that comes from the softening or
    // from the floor of 1.
    n.p.curve1 = &black;
    n.p.mode1 = 0;
    // Falls are softened, so only a dark colour reaches the floor.
    const AppearanceCorrelates out = adjustAppearance(n.p, forwardOf(k.scene, 4 * kLab, 1 * kLab, 1 * kLab));
    EXPECT_EQ(out.J, 1.f);
    const AppearanceCorrelates mid = adjustAppearance(n.p, forwardOf(k.scene, 40 * kLab, 10 * kLab, 10 * kLab));
    EXPECT_GT(mid.J, 1.f);
}

TEST_F(ColourAppearance, RowTransformsMatchTheScalarModel)
{
    const Conditions k;
    // Widths 1 to 9 cover each possible remainder for groups of four and of eight, including rows
    // shorter than one group.
    for (int width = 1; width <= 9; ++width) {
        LabPlanes lab = colourful(width, 1);
        std::vector<float> J(width), C(width), h(width), Q(width), M(width), s(width);
        correlatesFromLabRow(k.scene, lab.L[0], lab.a[0], lab.b[0], width, J.data(), C.data(), h.data(), Q.data(),
                             M.data(), s.data());
        AppearanceGamut noFit;
        // The scalar model has no gamut step, so the row must run without it for the two to be
        // comparable.
        noFit.fit = false;
        std::vector<float> L(width), a(width), b(width), scratch(3 * width);
        labFromCorrelatesRow(k.viewing, noFit, J.data(), C.data(), h.data(), width, L.data(), a.data(), b.data(),
                             scratch.data());
        for (int x = 0; x < width; ++x) {
            float X, Y, Z;
            ColorMath::xyzFromLab(lab.L[0][x], lab.a[0][x], lab.b[0][x], X, Y, Z);
            float j, c, hue, q, m, sat;
            const AppearanceScene& e = k.scene;
            // Stored XYZ has 65535 for 100, so dividing by 655.35 gives the model's scale, and the
            // way back multiplies by the same number.
            AppearanceModel::jchFromXyzFull(j, c, hue, q, m, sat, e.Aw, e.FL, e.Wh, X / 655.35f, Y / 655.35f,
                                            Z / 655.35f, e.Xw, e.Yw, e.Zw, e.c, e.F, e.chromaTerm, e.Nbb, e.Ncb,
                                            e.FLpow025, e.z, e.D);
            // The relative part of the limit serves large values, and the small constant keeps it
            // above zero when the correlate itself is near 0.
            EXPECT_NEAR(J[x], j, 1e-4f * j + 1e-5f) << width << ":" << x;
            EXPECT_NEAR(C[x], c, 1e-4f * c + 1e-5f) << width << ":" << x;
            EXPECT_NEAR(h[x], hue, 1e-3f) << width << ":" << x;
            const AppearanceViewing& v = k.viewing;
            // The scalar inverse continues from the scalar correlates, not from the row's, so the
            // comparison below covers the errors of both directions together. The viewing
            // conditions hold the reciprocal of the product the model wants, hence 1 / inverseCz.
            AppearanceModel::xyzFromJch(X, Y, Z, j, c, hue, v.Xw, v.Yw, v.Zw, 1.f, v.F, v.chromaTerm, v.Nbb, v.Ncb,
                                        v.FL, 1.f / v.inverseCz, v.D, v.Aw);
            float refL, refA, refB;
            ColorMath::labFromXyz(X * 655.35f, Y * 655.35f, Z * 655.35f, refL, refA, refB);
            // Half a stored unit is about 0.0015 Lab units.
            EXPECT_NEAR(L[x], refL, 0.5f) << width << ":" << x;
            EXPECT_NEAR(a[x], refA, 0.5f) << width << ":" << x;
            EXPECT_NEAR(b[x], refB, 0.5f) << width << ":" << x;
        }
    }
}

TEST_F(ColourAppearance, SameViewingAsSceneComesBackNearTheInput)
{
    // Scene and viewing alike (adaptation, background, surround, a full
    // degree of adaptation to the same white): the round trip returns the
    // picture up to the model's rounding.
    ProcessingSettings record = appearanceOn();
    ColorAppearanceSettings& g = record.colorAppearance;
    // Each automatic choice is switched off first, otherwise the stage would replace the fixed
    // number set beside it.
    g.AutoSceneAdaptation = false;
    g.SceneAdaptation = 16.0;
    g.AutoSceneYb = false;
    g.AutoDegree = false;
    g.AutoDegreeOut = false;
    g.Degree = g.DegreeOut = 100;
    // With the free model the scene white follows SceneTemperature. Setting that, the viewing
    // temperature and the white balance to one value makes both whites the same.
    g.WbModel = "free";
    g.SceneTemperature = g.TemperatureOut;
    record.whiteBalance.Setting = "Custom";
    record.whiteBalance.Temperature = g.TemperatureOut;
    // The gamut fit would pull in some colours, and that change could not be told from an error of
    // the round trip.
    g.Gamut = false;
    // Moderate colours: the model clips negative cone responses, so far-out
    // dark colours would not come back.
    LabPlanes lab(12, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 12; ++x) {
            lab.L[y][x] = (20.f + 6.f * x) * kLab;
            lab.a[y][x] = (4.f * (y - 3) + x) * kLab;
            lab.b[y][x] = (-2.f * (x - 6) + 2.f * y) * kLab;
        }
    }
    // The stage overwrites lab, so the input has to be kept before the call.
    const LabPlanes before(lab);
    runStage(record, lab);
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            // The limits are in Lab units, 0.3 for lightness and 0.6 for a and b, since the round
            // trip goes through the model and its tables and is not exact.
            ASSERT_NEAR(lab.L[y][x], before.L[y][x], 0.3f * kLab) << x << ", " << y;
            ASSERT_NEAR(lab.a[y][x], before.a[y][x], 0.6f * kLab) << x << ", " << y;
            ASSERT_NEAR(lab.b[y][x], before.b[y][x], 0.6f * kLab) << x << ", " << y;
        }
    }
}

TEST_F(ColourAppearance, NotANumberStaysOutOfThePicture)
{
    LabPlanes lab = colourful();
    // One bad value goes into each channel, each at a different pixel. The stage also measures the
    // mean from this picture, so a NaN that got into the mean could spread to all pixels, which
    // the check over the whole picture would show.
    lab.L[2][3] = kNaN;
    lab.a[4][4] = kNaN;
    lab.b[0][0] = std::numeric_limits<float>::infinity();
    for (const bool gamut : {true, false}) {
        ProcessingSettings record = appearanceOn();
        record.colorAppearance.Gamut = gamut;
        // The stage rewrites its input, so each round needs a picture that still holds the bad
        // values.
        LabPlanes copy(lab);
        runStage(record, copy);
        expectFinite(copy);
    }
}

TEST_F(ColourAppearance, ThePlanesPathRewritesEveryPixel)
{
    // Sharpening (a tool of the appearance planes) sends the picture through
    // the second pass; tone mapping in the stage runs on Q there.
    // Without the gamut fit, whose chroma steps turn a rounding difference
    // of a far-out colour into a step.
    const LabPlanes source = colourful(24, 16);
    ProcessingSettings unfitted = appearanceOn();
    unfitted.colorAppearance.Gamut = false;
    LabPlanes plain(source);
    runStage(unfitted, plain);

    ProcessingSettings sharpened = unfitted;
    sharpened.sharpening.Enabled = true;
    // An amount of 0 keeps the tool switched on, and so the second pass in use, without changing
    // the picture.
    sharpened.sharpening.Amount = 0;
    LabPlanes second(source);
    AppearancePlanes planes(24, 16);
    runStage(sharpened, second, kNaN, &planes);
    expectFinite(second);
    // With nothing sharpened the second pass gives the first pass's result.
    for (std::size_t i = 0; i < samples(plain).size(); ++i) {
        // The two passes do their arithmetic by different routes, so they are held to 0.05 Lab
        // units and not to equal bits.
        ASSERT_NEAR(samples(second)[i], samples(plain)[i], 0.05f * kLab) << i;
    }

    ProcessingSettings mapped = appearanceOn();
    // Both switches are needed: the stage's own flag and the tone mapping tool. With the tool off
    // the flag has no effect on the planes, as the storage test below shows.
    mapped.colorAppearance.ToneMapping = true;
    mapped.edgePreservingToneMap.Enabled = true;
    mapped.edgePreservingToneMap.Strength = 1.0;
    LabPlanes toneMapped(source);
    runStage(mapped, toneMapped);
    expectFinite(toneMapped);
    EXPECT_NE(samples(toneMapped), samples(plain));
}

TEST_F(ColourAppearance, PlanesLargerThanThePictureAreNotWalkedOverTheLabRows)
{
    // Impulse noise uses the Lab planes as work space at the appearance planes' size.
    const LabPlanes source = colourful(24, 16);
    ProcessingSettings record = appearanceOn();
    record.impulseDenoise.Enabled = true;
    LabPlanes exact(source);
    AppearancePlanes exactPlanes(24, 16);
    runStage(record, exact, kNaN, &exactPlanes);
    LabPlanes oversized(source);
    // The planes are larger than the picture in both directions. Work sized by the planes, 40 by
    // 30, would run past the 24 by 16 Lab rows, so the result must be the same as with planes of
    // the exact size.
    AppearancePlanes largePlanes(40, 30);
    runStage(record, oversized, kNaN, &largePlanes);
    EXPECT_EQ(samples(oversized), samples(exact));
}

TEST_F(ColourAppearance, PlanesAreStoredOnlyWhenSomethingReadsThem)
{
    // Without a tool or the tone mapping on the planes the first pass writes
    // Lab itself, and nothing would read six full-size planes; with one,
    // every plane is stored (the second pass rewrites Lab from them).
    const LabPlanes source = colourful(24, 16);
    // A value no correlate takes, so an entry that still holds it was not written. It has to stay
    // constexpr, because the second lambda uses it without capturing it.
    constexpr float untouched = -12345.f;
    const auto fill = [](AppearancePlanes& p, float v) {
        for (int k = 0; k < AppearancePlanes::planeCount; ++k) {
            // Filling 24 * 16 entries from row 0 treats the plane as one block, which holds
            // because the planes have exactly the picture's size and no padding between rows.
            std::fill(p.rowTable(k)[0], p.rowTable(k)[0] + 24 * 16, v);
        }
    };
    const auto written = [](const AppearancePlanes& p, int k) {
        const float* plane = p.rowTable(k)[0];
        return std::count_if(plane, plane + 24 * 16, [](float v) { return v != untouched; });
    };
    struct Case {
        const char* name;
        bool toneMapInStage;
        bool sharpening;
        bool stored;
    };
    // The second case shows that the stage's flag alone stores nothing while the tone mapping tool
    // is off. The third needs only an enabled tool, even with an amount of 0.
    const Case cases[] = {{"nothing on the planes", false, false, false},
                          {"in-stage tone mapping asked for, the tool off", true, false, false},
                          {"sharpening on the planes", false, true, true}};
    for (const Case& c : cases) {
        ProcessingSettings record = appearanceOn();
        record.colorAppearance.ToneMapping = c.toneMapInStage;
        record.sharpening.Enabled = c.sharpening;
        record.sharpening.Amount = 0;
        LabPlanes lab(source);
        AppearancePlanes planes(24, 16);
        fill(planes, untouched);
        runStage(record, lab, kNaN, &planes);
        expectFinite(lab);
        for (int k = 0; k < AppearancePlanes::planeCount; ++k) {
            // A plane is either written in full, 384 entries, or not touched at all, so a partly
            // filled plane fails in either case.
            EXPECT_EQ(written(planes, k), c.stored ? 24 * 16 : 0) << c.name << ", plane " << k;
        }
    }
    // The output step hands no planes: the stage takes its own when needed,
    // and renders what it renders on planes given.
    ProcessingSettings record = appearanceOn();
    // The amount keeps its default here, unlike in the cases above, so this comparison runs with
    // the tool's usual settings.
    record.sharpening.Enabled = true;
    LabPlanes given(source);
    AppearancePlanes planes(24, 16);
    runStage(record, given, kNaN, &planes);
    expectFinite(given);
    LabPlanes lab(source);
    ImageOps ops(&record);
    ColorAppearance curves[3];
    LUTu histL, histC;
    LUTf curveJ, curveQ;
    float mean = kNaN, d = 0.f, dj = 0.f, yb = 0.f;
    // Called directly because runStage puts its own planes in place of a null pointer. The other
    // arguments repeat runStage's, and the mean again starts as NaN, so the planes are the only
    // difference and the pictures must be equal.
    ops.applyColorAppearance(nullptr, 2000.f, 1, 2, &lab, &record, curves[0], curves[1], curves[2], histL, histC,
                             curveJ, curveQ, mean, 0, 1, true, d, dj, yb, 1, false);
    EXPECT_EQ(samples(lab), samples(given));
}
