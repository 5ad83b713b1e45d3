// The Lab curves stage: what it does with the group off, that neutral tables
// give the picture back, the chromaticity slider and its skin protection,
// the hue curves that chromaticity -100 drops, the a-curve index, grey
// pixels, the gamut control, the histograms and the edit pipette.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/editsamplebuffer.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// The planes store Lab values scaled by this factor, so L* = 100 is 32768. Writing 40 * kLab in a
// test means 40 in ordinary Lab units.
constexpr float kLab = 327.68f;

// The tables of a render whose curves are all unused, and their flags.
struct Tables {
    // The table has entries up to 32769, so the top lightness 32768 still has a neighbour above it
    // to interpolate with.
    LUTf lightness{32770, 0};
    LUTf a{65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE};
    LUTf b{65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE};
    LUTf chroma{65536, 0};
    LUTf lightnessByChroma{65536, 0};
    LUTf chromaByLightness{65536, 0};
    bool aInUse = false;
    // Both histograms stay unallocated unless a test sizes them, so most runs have nowhere to
    // count.
    LUTu chromaHistogram;
    LUTu lightnessHistogram;

    Tables()
    {
        // Each entry holds its own index, which makes the curve an identity.
        for (int i = 0; i < 32770; ++i) {
            lightness[i] = static_cast<float>(i);
        }
        for (int i = 0; i < 65536; ++i) {
            // The a and b tables are read at value + 32768 and store their result with the same
            // offset, so storing the index gives the input back here as well. The chroma and
            // lightness tables have no offset.
            a[i] = b[i] = static_cast<float>(i);
            chroma[i] = lightnessByChroma[i] = chromaByLightness[i] = static_cast<float>(i);
        }
    }
};

// Source and target are the same planes, so a test that needs the input must copy it beforehand.
// The curves are marked unused apart from the a curve, whose flag comes from the tables, and there
// is no pipette.
void run(const ProcessingSettings& record, LabPlanes& lab, Tables& t, int pW = 1)
{
    ImageOps ops(&record);
    ops.applyLabCurves(nullptr, pW, &lab, &lab, t.lightness, t.a, t.b, t.chroma, t.lightnessByChroma,
                       t.chromaByLightness, false, t.aInUse, false, false, false, false, t.chromaHistogram,
                       t.lightnessHistogram);
}

LabPlanes pixel(float L, float a, float b)
{
    LabPlanes lab(1, 1);
    lab.L[0][0] = L;
    lab.a[0][0] = a;
    lab.b[0][0] = b;
    return lab;
}

// L runs from 3000 to 30500, while a and b take both signs. No pixel has a and b both zero, so
// each one has a defined hue; tests that need a grey pixel set it themselves.
LabPlanes varied(int w = 12, int h = 6)
{
    LabPlanes lab(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            lab.L[y][x] = 3000.f + 2500.f * x;
            lab.a[y][x] = 900.f * (x - 6) + 300.f * y;
            lab.b[y][x] = -700.f * (y - 3) + 150.f * x;
        }
    }
    return lab;
}

// The group is switched on with its other settings at their defaults, so a test changes just the
// slider or curve it is about.
ProcessingSettings enabled()
{
    ProcessingSettings record;
    record.labAdjustments.Enabled = true;
    return record;
}

float chromaOf(const LabPlanes& lab) { return std::hypot(lab.a[0][0], lab.b[0][0]); }

// A hue curve at one level everywhere.
std::vector<double> levelCurve(double level)
{
    // After the leading 1.0 come two points of four numbers, at positions 0 and 0.5. Both have the
    // same level, so the curve is flat around the whole hue circle. Level 0.5 is neutral.
    return {1.0, 0.0, level, 0.35, 0.35, 0.5, level, 0.35, 0.35};
}

class LabCurves : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

TEST_F(LabCurves, GroupOffOnlyNeutralisesBlackAndWhite)
{
    struct Case {
        const char* name;
        bool blackWhite;
        bool toning;
        bool neutral;
    };
    // The rows show that colour is dropped when black-and-white is on without toning. Switching
    // toning on as well keeps a and b as they were.
    const Case cases[] = {
        {"plain", false, false, false},
        {"black-and-white", true, false, true},
        {"black-and-white with toning", true, true, false},
    };
    for (const Case& c : cases) {
        ProcessingSettings record;
        record.blackWhite.Enabled = c.blackWhite;
        record.colorToning.Enabled = c.toning;
        LabPlanes lab = varied();
        const LabPlanes before(lab);
        Tables t;
        run(record, lab, t);
        for (int y = 0; y < lab.height; ++y) {
            for (int x = 0; x < lab.width; ++x) {
                // With the group off the values do not pass through any table, so exact equality
                // is right here, unlike in the neutral test below.
                ASSERT_EQ(lab.L[y][x], before.L[y][x]) << c.name;
                ASSERT_EQ(lab.a[y][x], c.neutral ? 0.f : before.a[y][x]) << c.name;
                ASSERT_EQ(lab.b[y][x], c.neutral ? 0.f : before.b[y][x]) << c.name;
            }
        }
    }
}

TEST_F(LabCurves, NeutralTablesGiveThePictureBack)
{
    LabPlanes lab = varied();
    const LabPlanes before(lab);
    Tables t;
    run(enabled(), lab, t);
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            // Reading tables and going through hue and chroma and back costs some rounding, so the
            // match is close but not exact.
            ASSERT_NEAR(lab.L[y][x], before.L[y][x], 0.01f);
            ASSERT_NEAR(lab.a[y][x], before.a[y][x], 0.05f);
            ASSERT_NEAR(lab.b[y][x], before.b[y][x], 0.05f);
        }
    }
}

TEST_F(LabCurves, ChromaticityScalesColourAndSparesSkin)
{
    ProcessingSettings record = enabled();
    record.labAdjustments.Chromaticity = 50;
    Tables t;
    // A strong blue lies far from the skin hues: the full factor 1.5.
    LabPlanes blue = pixel(40 * kLab, 10 * kLab, -60 * kLab);
    // Kept for the noise reduction check at the end as well, which starts from the same blue.
    const float blueBefore = chromaOf(blue);
    run(record, blue, t);
    EXPECT_NEAR(chromaOf(blue) / blueBefore, 1.5f, 1e-4f);
    EXPECT_NEAR(blue.L[0][0], 40 * kLab, 0.01f);

    // A weak orange (hue about 0.8 rad) with protection keeps less of it.
    const auto skinFactor = [&](double protection) {
        // Works on a copy of the record with its own fresh pixel, so the two protection values do
        // not influence each other. The tables are shared.
        ProcessingSettings r = record;
        r.labAdjustments.RedAndSkinTonesProtection = protection;
        LabPlanes skin = pixel(60 * kLab, 12 * kLab, 12 * kLab);
        const float before = chromaOf(skin);
        run(r, skin, t);
        return chromaOf(skin) / before;
    };
    // The expected factor is about 1.4995. It differs from the plain 1.5 by 0.0005, more than the
    // tolerance, so the test tells the skin branch from the full factor even with protection 0.
    EXPECT_NEAR(skinFactor(0.0), 0.999001f * 0.5f + 1.f, 1e-4f);
    EXPECT_LT(skinFactor(50.0), 1.3f);

    // Noise reduction's chroma raises the factor.
    ProcessingSettings denoised = record;
    // Both the switch and the chroma amount are set. At 50 the amount multiplies the slider's
    // factor by 1.1, giving 1.65 in all.
    denoised.noiseReduction.Enabled = true;
    denoised.noiseReduction.Chroma = 50.0;
    LabPlanes again = pixel(40 * kLab, 10 * kLab, -60 * kLab);
    run(denoised, again, t);
    EXPECT_NEAR(chromaOf(again) / blueBefore, 1.5f * 1.1f, 1e-4f);
}

TEST_F(LabCurves, GreyPixelsStayGrey)
{
    ProcessingSettings record = enabled();
    record.labAdjustments.Chromaticity = 80;
    LabPlanes grey = pixel(12000.f, 0.f, 0.f);
    Tables t;
    run(record, grey, t);
    // A grey pixel has chroma 0 and so no direction to scale along. A division by that chroma
    // would leave a NaN here, which would fail the comparison with zero.
    EXPECT_EQ(grey.a[0][0], 0.f);
    EXPECT_EQ(grey.b[0][0], 0.f);
    EXPECT_NEAR(grey.L[0][0], 12000.f, 0.01f);
}

TEST_F(LabCurves, ChromaticityMinus100DropsTheHueCurves)
{
    ProcessingSettings record = enabled();
    record.labAdjustments.LightnessByHueCurve = levelCurve(0.9);
    const auto lightnessAfter = [&](int chromaticity) {
        ProcessingSettings r = record;
        r.labAdjustments.Chromaticity = chromaticity;
        // The pixel has clear chroma, so the hue curve has something to act on, and it is built
        // anew for each slider value.
        LabPlanes lab = pixel(40 * kLab, 30 * kLab, -30 * kLab);
        Tables t;
        run(r, lab, t);
        return lab.L[0][0];
    };
    EXPECT_NEAR(lightnessAfter(-100), 40 * kLab, 0.01f);
    // One step away from the end the curve must already work again, so the exact value -100 is the
    // special case and not a range near it.
    EXPECT_GT(lightnessAfter(-99), 40 * kLab + 100.f);
    EXPECT_GT(lightnessAfter(0), 40 * kLab + 100.f);
}

TEST_F(LabCurves, HueAndChromaCurvesByHue)
{
    Tables t;
    ProcessingSettings record = enabled();
    // A level above 0.5 raises chroma. The other hue curves stay unset, so the ratio measured
    // below is due to this one.
    record.labAdjustments.ChromaByHueCurve = levelCurve(0.75);
    LabPlanes lab = pixel(40 * kLab, 10 * kLab, -60 * kLab);
    const float before = chromaOf(lab);
    run(record, lab, t);
    // (0.75 − 0.5) × 2 + 1.
    EXPECT_NEAR(chromaOf(lab) / before, 1.5f, 2e-3f);

    ProcessingSettings turned = enabled();
    turned.labAdjustments.HueByHueCurve = levelCurve(0.6);
    // The pixel lies on the positive a axis, where the hue is 0, so the angle measured afterwards
    // is the turn itself.
    LabPlanes hue = pixel(40 * kLab, 40 * kLab, 0.f);
    run(turned, hue, t);
    // Level 0.6 is 0.1 above neutral and turns the hue by 0.17 rad, which makes 1.7 rad per unit
    // of level.
    EXPECT_NEAR(std::atan2(hue.b[0][0], hue.a[0][0]), 0.17f, 2e-3f);
    // The curve rotates the colour and must leave its distance from grey alone.
    EXPECT_NEAR(chromaOf(hue), 40 * kLab, 0.1f);
}

TEST_F(LabCurves, TheACurveIsReadAtValuePlus32768)
{
    Tables t;
    t.aInUse = true;
    // Entry 0 belongs to a = -32768. Its content, less the same 32768, is the new a, so 1000 is
    // expected. A read without the offset would not reach this changed entry as intended by the
    // index rule.
    t.a[0] = 32768.f + 1000.f;
    LabPlanes lab = pixel(20000.f, -32768.f, 0.f);
    run(enabled(), lab, t);
    EXPECT_NEAR(lab.a[0][0], 1000.f, 0.05f);
    EXPECT_NEAR(lab.b[0][0], 0.f, 0.05f);
}

TEST_F(LabCurves, AvoidingColourShiftBringsColoursIntoTheGamut)
{
    ProcessingSettings record = enabled();
    record.labAdjustments.AvoidColorShift = true;
    record.labAdjustments.Chromaticity = 20;
    // A violet with chroma near 149, far outside sRGB, pushed out further by the slider.
    LabPlanes lab = pixel(50 * kLab, 100 * kLab, -110 * kLab);
    Tables t;
    run(record, lab, t);
    float X, Y, Z, R, G, B;
    // Converts the result back to RGB through XYZ to judge it where the gamut is defined, with
    // channels from 0 to 65535.
    ColorMath::xyzFromLab(lab.L[0][0], lab.a[0][0], lab.b[0][0], X, Y, Z);
    ColorMath::rgbFromXyz(X, Y, Z, R, G, B, ICCStore::instance()->xyzToRgbMatrix("sRGB"));
    for (const float channel : {R, G, B}) {
        EXPECT_GE(channel, -2.f);
        EXPECT_LE(channel, 65537.f);
    }
    // Turning the pixel grey would also satisfy the channel limits, so a good part of the chroma
    // must remain.
    EXPECT_GT(chromaOf(lab), 20 * kLab);
}

TEST_F(LabCurves, HistogramsCountEveryPixelWhenAsked)
{
    LabPlanes lab = varied();
    Tables t;
    t.chromaHistogram.allocate(48000, 0, true);
    t.lightnessHistogram.allocate(32768, 0, true);
    // The pW argument is 2 here because counting does not happen at 1, which the second half of
    // the test checks.
    run(enabled(), lab, t, 2);
    unsigned chroma = 0, lightness = 0;
    for (unsigned i = 0; i < 48000; ++i) {
        chroma += t.chromaHistogram[i];
    }
    for (unsigned i = 0; i < 32768; ++i) {
        lightness += t.lightnessHistogram[i];
    }
    // 12 x 6 pixels, each counted in one bin. A lower total would mean that pixels fell outside
    // the histogram.
    EXPECT_EQ(chroma, 72u);
    EXPECT_EQ(lightness, 72u);
    // pW 1: nothing is counted.
    Tables quiet;
    quiet.chromaHistogram.allocate(48000, 0, true);
    run(enabled(), lab, quiet, 1);
    EXPECT_EQ(quiet.chromaHistogram[0], 0u);
}

namespace {

// A one-plane pipette over the picture: the subscriber's edit ID picks the
// value the stage leaves in the plane, which starts at `start` everywhere.
struct Pipette {
    EditSubscriber subscriber{0};
    EditDataProvider provider;
    // The buffer takes the provider's address, so the provider has to be declared before it, and a
    // Pipette must stay where it was built.
    EditSampleBuffer buffer{&provider};

    Pipette(int id, int width, int height, float start)
    {
        // The order matters: the ID and buffer type are set first because resize is given the
        // subscriber, and the rows must exist before they are filled.
        subscriber.setEditID(id, EditBufferPlane);
        provider.setSubscriber(&subscriber);
        buffer.resize(width, height, &subscriber);
        for (int y = 0; y < height; ++y) {
            std::fill_n(buffer.plane.rows[y], width, start);
        }
    }
    float at(int y, int x) const { return buffer.plane.rows[y][x]; }
};

// The varied picture with a few values beyond the pipette's ranges.
LabPlanes pipettePicture()
{
    // These three reach past the pipette's scale and must be clamped: 40000 / 32768 is above 1, a
    // = -50000 falls below the lower end of its range, and b = 50000 lies above the upper one. The
    // pixel at row 1, column 3 becomes grey, so the hue samples meet a colour without a hue.
    LabPlanes lab = varied();
    lab.L[0][0] = 40000.f;
    lab.a[0][1] = -50000.f;
    lab.b[0][2] = 50000.f;
    lab.a[1][3] = 0.f;
    lab.b[1][3] = 0.f;
    return lab;
}

float clamped(float v) { return std::clamp(v, 0.f, 1.f); }

// What each edit ID of the stage samples, from the picture before and after.
struct PipetteCase {
    const char* name;
    int id;
    float tolerance;
    // Both pictures are passed because the chroma after the curve can be read from the result
    // alone; the other entries use the input.
    std::function<float(const LabPlanes& before, const LabPlanes& after, int y, int x)> expected;
};

std::vector<PipetteCase> pipetteCases()
{
    // The two helpers are locals, so the entries below capture them by value. A reference would
    // dangle once this function has returned its vector.
    const auto chroma = [](const LabPlanes& p, int y, int x) { return std::hypot(p.a[y][x], p.b[y][x]); };
    const auto unitHue = [](const LabPlanes& p, int y, int x) {
        return static_cast<float>(ColorMath::labHueToUnitHue(std::atan2(p.b[y][x], p.a[y][x])));
    };
    // IDs 3 and 6 give the same number, since 327.68 * 100 is 32768. For a and b the offset
    // 41943.04 is 128 * 327.68, so -128 to 128 maps to 0 to 1 and a neutral 0 reads 0.5.
    return {
        {"lightness", 3, 1e-6f, [](const LabPlanes& p, const LabPlanes&, int y, int x) { return clamped(p.L[y][x] / 32768.f); }},
        {"chroma before the C=f(C) curve", 4, 1e-6f,
         [=](const LabPlanes& p, const LabPlanes&, int y, int x) { return clamped(chroma(p, y, x) / 48000.f); }},
        {"chroma after it", 5, 1e-6f,
         [=](const LabPlanes&, const LabPlanes& q, int y, int x) { return clamped(chroma(q, y, x) / 48000.f); }},
        {"L* / 100", 6, 1e-6f,
         [](const LabPlanes& p, const LabPlanes&, int y, int x) { return clamped(p.L[y][x] / kLab / 100.f); }},
        {"hue for L=f(H)", 7, 1e-4f, [=](const LabPlanes& p, const LabPlanes&, int y, int x) { return unitHue(p, y, x); }},
        {"hue for C=f(H)", 8, 1e-4f, [=](const LabPlanes& p, const LabPlanes&, int y, int x) { return unitHue(p, y, x); }},
        {"hue for H=f(H)", 9, 1e-4f, [=](const LabPlanes& p, const LabPlanes&, int y, int x) { return unitHue(p, y, x); }},
        {"a", 10, 1e-6f,
         [](const LabPlanes& p, const LabPlanes&, int y, int x) { return clamped((p.a[y][x] + 41943.04f) / 83886.08f); }},
        {"b", 11, 1e-6f,
         [](const LabPlanes& p, const LabPlanes&, int y, int x) { return clamped((p.b[y][x] + 41943.04f) / 83886.08f); }},
    };
}

// Tables whose C=f(C) curve halves the chroma.
Tables halvingChroma()
{
    Tables t;
    for (int i = 0; i < 65536; ++i) {
        t.chroma[i] = 0.5f * static_cast<float>(i);
    }
    return t;
}

// The stage with that curve in use (and pW 1).
void runWithChromaCurve(const ProcessingSettings& record, LabPlanes& lab, EditSampleBuffer* buffer)
{
    Tables t = halvingChroma();
    ImageOps ops(&record);
    // The fourth of the six flags marks the chroma curve as used. The changed table needs it, as
    // the plain run helper passes false there.
    ops.applyLabCurves(buffer, 1, &lab, &lab, t.lightness, t.a, t.b, t.chroma, t.lightnessByChroma,
                       t.chromaByLightness, false, false, false, true, false, false, t.chromaHistogram,
                       t.lightnessHistogram);
}

} // namespace

TEST_F(LabCurves, PipetteTakesEachEditIDsValueOfThePixelLoop)
{
    const LabPlanes before = pipettePicture();
    for (const PipetteCase& c : pipetteCases()) {
        LabPlanes lab(before);
        // The plane starts at -1, which no clamped sample can equal, so a pixel the stage skipped
        // shows up.
        Pipette pipette(c.id, lab.width, lab.height, -1.f);
        runWithChromaCurve(enabled(), lab, &pipette.buffer);
        EXPECT_TRUE(pipette.buffer.ready) << c.name;
        for (int y = 0; y < lab.height; ++y) {
            for (int x = 0; x < lab.width; ++x) {
                // By now lab holds the result, so it serves as the picture after the stage. The
                // input comes from the untouched copy.
                ASSERT_NEAR(pipette.at(y, x), c.expected(before, lab, y, x), c.tolerance)
                    << c.name << " at " << x << ", " << y;
            }
        }
    }
    // The curve acted between the two chroma samples.
    LabPlanes lab(before);
    runWithChromaCurve(enabled(), lab, nullptr);
    // This pixel has a = 0 and b = 750, so its chroma should fall to about 375. The null buffer
    // also shows that the stage runs without a pipette.
    EXPECT_NEAR(std::hypot(lab.a[3][5], lab.b[3][5]), 0.5f * std::hypot(before.a[3][5], before.b[3][5]), 1.f);

    // Other stages' edit IDs leave the plane alone, and so does a pipette
    // that is no plane.
    LabPlanes other(before);
    // ID 12 is just past the last one this stage samples, so the start value 0.25 must survive and
    // the buffer must not be marked ready.
    Pipette rgbCurve(12, other.width, other.height, 0.25f);
    runWithChromaCurve(enabled(), other, &rgbCurve.buffer);
    EXPECT_EQ(rgbCurve.at(2, 2), 0.25f);
    EXPECT_FALSE(rgbCurve.buffer.ready);
    Pipette image(3, other.width, other.height, 0.25f);
    // The type is switched after construction, so the plane already exists and can be checked. ID
    // 3 would be sampled if it were still a plane.
    image.subscriber.setEditID(3, EditBufferImage);
    runWithChromaCurve(enabled(), other, &image.buffer);
    EXPECT_EQ(image.at(2, 2), 0.25f);
}

TEST_F(LabCurves, PipetteIsClearedWithTheGroupOff)
{
    for (const bool blackWhite : {false, true}) {
        ProcessingSettings record;
        record.blackWhite.Enabled = blackWhite;
        // Three IDs belong to this stage and 12 does not, which separates clearing its own pipette
        // from clearing whatever is there.
        for (const int id : {3, 7, 11, 12}) {
            LabPlanes lab = pipettePicture();
            Pipette pipette(id, lab.width, lab.height, 0.5f);
            Tables t;
            ImageOps ops(&record);
            ops.applyLabCurves(&pipette.buffer, 1, &lab, &lab, t.lightness, t.a, t.b, t.chroma,
                               t.lightnessByChroma, t.chromaByLightness, false, false, false, false, false, false,
                               t.chromaHistogram, t.lightnessHistogram);
            // The start value 0.5 differs from the cleared 0, so both outcomes can be told apart.
            const float want = id <= 11 ? 0.f : 0.5f;
            for (int y = 0; y < lab.height; ++y) {
                for (int x = 0; x < lab.width; ++x) {
                    ASSERT_EQ(pipette.at(y, x), want) << id << (blackWhite ? " black-and-white" : "");
                }
            }
            // A cleared plane also counts as ready, so a reader gets zeros instead of waiting for
            // samples.
            EXPECT_EQ(pipette.buffer.ready, id <= 11) << id;
            // The input has a = -3000 at this pixel, so a zero can come from the black-and-white
            // neutralising alone.
            EXPECT_EQ(lab.a[2][2], blackWhite ? 0.f : pipettePicture().a[2][2]);
        }
    }
}

// With the Lab regions on and the group off, the pipette takes the values of
// neutral Lab curves; the job's record and the picture stay as they were.
TEST_F(LabCurves, LabRegionsPipetteRunsNeutralCurvesAndKeepsTheJobsRecord)
{
    ProcessingSettings record;
    record.colorToning.Enabled = true;
    record.colorToning.Method = "LabRegions";
    // Settings the neutral run must not take from the job.
    record.colorManagement.WorkingProfile = "ProPhoto";
    // A chromaticity of 60 or this raised curve would change the chroma sampled after the curve,
    // so taking either from the job would fail ID 5.
    record.labAdjustments.Chromaticity = 60;
    record.labAdjustments.ChromaByHueCurve = levelCurve(0.9);
    // A full copy, so the comparison below notices a change to any setting the record compares,
    // not just those set here.
    const ProcessingSettings copy = record;
    const LabPlanes before = pipettePicture();
    for (const PipetteCase& c : pipetteCases()) {
        LabPlanes lab(before);
        Pipette pipette(c.id, lab.width, lab.height, -1.f);
        ImageOps ops(&record);
        // Tables in use that would change the samples: neutral curves use none.
        Tables t = halvingChroma();
        // All six flags are on and the chroma table halves its input. If the neutral run used it,
        // ID 5 would read half the expected chroma.
        ops.applyLabCurves(&pipette.buffer, 1, &lab, &lab, t.lightness, t.a, t.b, t.chroma, t.lightnessByChroma,
                           t.chromaByLightness, true, true, true, true, true, true, t.chromaHistogram,
                           t.lightnessHistogram);
        // Whatever record the neutral run works with, the object must point to the job's own again
        // afterwards, because later stages read their settings through it.
        EXPECT_EQ(ops.settings, &record) << c.name;
        EXPECT_TRUE(record == copy) << c.name;
        EXPECT_TRUE(pipette.buffer.ready) << c.name;
        for (int y = 0; y < lab.height; ++y) {
            for (int x = 0; x < lab.width; ++x) {
                // The samples are needed but the result of the neutral run is not, so the picture
                // must stay exactly equal, without even the rounding of neutral tables.
                ASSERT_EQ(lab.L[y][x], before.L[y][x]);
                ASSERT_EQ(lab.a[y][x], before.a[y][x]);
                ASSERT_EQ(lab.b[y][x], before.b[y][x]);
                // Neutral curves: the chroma after the curve is the chroma before.
                ASSERT_NEAR(pipette.at(y, x), c.expected(before, before, y, x), c.tolerance)
                    << c.name << " at " << x << ", " << y;
            }
        }
    }
}
