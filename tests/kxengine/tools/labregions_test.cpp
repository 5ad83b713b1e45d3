// Lab-region colour correction: the gates, the default group, the masks by
// hue and lightness and a mask of 0, a kind-0 mask list, the tint, the RGB
// correction against a reference, one channel only, saturation -100, and
// the mask view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/lchconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Wide enough that the mask smoothing (radius up to 18 here) never reaches
// across the middle from the outer ten columns.
constexpr int kW = 120;
constexpr int kH = 40;

// The suite starts the engine once before its first test. The tests use ICCStore::instance() and
// ImageOps directly, so a new test belongs in this fixture to get the same start-up.
class LabRegions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

// Engine units are 327.68 per unit of L*, a* or b*, so L* 100 is 32768. The tolerances below are
// in these units too: 3.f is less than 0.01 L*.
struct Lab {
    float L, a, b;
};

using Painter = std::function<Lab(int x, int y)>;

// Every sample of all three planes is overwritten, so one LabPlanes can be repainted from case to
// case without anything left over from the last correction.
void paint(LabPlanes& lab, const Painter& colour)
{
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            const Lab c = colour(x, y);
            lab.L[y][x] = c.L;
            lab.a[y][x] = c.a;
            lab.b[y][x] = c.b;
        }
    }
}

Lab at(const LabPlanes& lab, int x, int y) { return {lab.L[y][x], lab.a[y][x], lab.b[y][x]}; }

// Lab of L*, C and hue (radians), engine units.
Lab lch(float lStar, float chroma, float hue)
{
    // Chroma and hue are polar coordinates of a and b. For example, lch(50, 30, 0) gives L 16384,
    // a 9830.4 and b 0.
    return {lStar * 327.68f, chroma * 327.68f * std::cos(hue), chroma * 327.68f * std::sin(hue)};
}

// This and labOf go through the same sRGB matrices in opposite directions, so a colour that passes
// through both returns to its start up to rounding. Channels are on a scale where 65535 is white.
void rgbOf(const Lab& c, float rgb[3])
{
    float X, Y, Z;
    ColorMath::xyzFromLab(c.L, c.a, c.b, X, Y, Z);
    ColorMath::rgbFromXyz(X, Y, Z, rgb[0], rgb[1], rgb[2], ICCStore::instance()->xyzToRgbMatrix("sRGB"));
}

Lab labOf(const float rgb[3])
{
    float X, Y, Z;
    Lab c;
    ColorMath::xyzFromRgb(rgb[0], rgb[1], rgb[2], X, Y, Z, ICCStore::instance()->rgbToXyzMatrix("sRGB"));
    ColorMath::labFromXyz(X, Y, Z, c.L, c.a, c.b);
    return c;
}

// Enabled and Method must both be set for the correction to run, and the gate test undoes them one
// at a time. The given list replaces the default one, so an empty list really means no region. A
// shown index of -1 asks for the corrected picture instead of a mask view.
ProcessingSettings recordWith(const std::vector<LabRegion>& regions, int shown = -1)
{
    ProcessingSettings record;
    record.colorToning.Enabled = true;
    record.colorToning.Method = "LabRegions";
    record.colorToning.LabRegions = regions;
    record.colorToning.LabRegionsShowMask = shown;
    return record;
}

void correct(const ProcessingSettings& record, LabPlanes& lab)
{
    ImageOps ops(&record);
    ops.correctColorRegions(&lab);
}

// A flat curve through (x, y) pairs, tangents 0.35.
std::vector<double> curve(std::initializer_list<std::pair<double, double>> points)
{
    // The first number is the kind of the curve, and four numbers follow for each point: x, y and
    // the two tangents. Two points therefore make a list of nine numbers.
    std::vector<double> list = {1.0};
    for (const auto& [x, y] : points) {
        list.insert(list.end(), {x, y, 0.35, 0.35});
    }
    return list;
}

// 1 up to 0.3 and 0 from 0.55 on.
std::vector<double> lowOnly() { return curve({{0.0, 1.0}, {0.3, 1.0}, {0.55, 0.0}, {1.0, 0.0}}); }

// Textured colours of every hue at mid lightness.
Lab varied(int x, int y)
{
    // L* runs from 30 to 59.5 and chroma from 10 to 49. The hue goes from -3 to 6.52 radians
    // across the width, which is more than a full turn, so each hue family occurs.
    return lch(30.f + 0.5f * static_cast<float>((x * 3 + y) % 60), 10.f + static_cast<float>(y), 0.08f * x - 3.f);
}

void expectNear(const Lab& got, const Lab& want, float tolerance, const char* what, int x, int y)
{
    EXPECT_NEAR(got.L, want.L, tolerance) << what << " L at " << x << ", " << y;
    EXPECT_NEAR(got.a, want.a, tolerance) << what << " a at " << x << ", " << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << what << " b at " << x << ", " << y;
}

} // namespace

TEST_F(LabRegions, GatesAndNeutralGroupsLeaveThePictureAlone)
{
    // These settings are strong enough that a gate which let the correction through would visibly
    // change the picture.
    LabRegion strong;
    strong.Saturation = 80;
    strong.Slope = 1.5;
    strong.A = 0.5;
    struct Case {
        const char* name;
        ProcessingSettings record;
    };
    std::vector<Case> cases;
    cases.push_back({"disabled", recordWith({strong})});
    cases.back().record.colorToning.Enabled = false;
    cases.push_back({"another method", recordWith({strong})});
    cases.back().record.colorToning.Method = "LabGrid";
    cases.push_back({"no region", recordWith({})});
    LabRegion unselected = strong;
    unselected.LightnessMask = curve({{0.0, 0.0}, {1.0, 0.0}});
    cases.push_back({"a mask of 0 everywhere", recordWith({unselected})});
    for (const Case& c : cases) {
        LabPlanes lab(kW, kH);
        paint(lab, varied);
        const LabPlanes before(lab);
        correct(c.record, lab);
        // The three planes lie one after another in data, so a single comparison covers them. It
        // is exact: even the rounding of a trip to RGB and back would fail here.
        EXPECT_TRUE(std::equal(lab.data, lab.data + 3 * kW * kH, before.data)) << c.name;
    }
}

TEST_F(LabRegions, TheDefaultGroupOnlyRaisesNegativeLightness)
{
    LabPlanes lab(kW, kH);
    paint(lab, [](int x, int y) {
        Lab c = varied(x, y);
        if ((x + y) % 7 == 0) {
            // Every seventh diagonal gets a lightness between -300 and -1490, while a and b keep
            // their ordinary values. Only L may be changed by the correction.
            c.L = -300.f - 10.f * x;
        }
        return c;
    });
    const LabPlanes before(lab);
    // The region list comes from a freshly constructed record, so the test follows whatever the
    // defaults are.
    correct(recordWith(ProcessingSettings().colorToning.LabRegions), lab);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Lab was = at(before, x, y);
            Lab want = was;
            want.L = std::max(was.L, 0.f);
            expectNear(at(lab, x, y), want, 0.01f, "default", x, y);
        }
    }
}

TEST_F(LabRegions, TintGrowsWithLightness)
{
    LabRegion tint;
    tint.A = 1.0;   // (4^1 - 1) / 3 = 1: a gains L
    tint.B = -0.5;  // -(4^0.5 - 1) / 3 = -1/3
    LabPlanes lab(kW, kH);
    paint(lab, [](int x, int) { return Lab{6000.f + 300.f * x, 500.f, -700.f}; });
    correct(recordWith({tint}), lab);
    for (int y = 0; y < kH; y += 3) {
        for (int x = 0; x < kW; x += 3) {
            const float L = 6000.f + 300.f * x;
            // The tint is proportional to L. At x = 39, L is 17700, so a goes from 500 to 18200
            // and b from -700 to -6600, while L itself stays.
            expectNear(at(lab, x, y), {L, std::min(500.f + L, 42000.f), -700.f - L / 3.f}, 0.2f, "tint", x, y);
        }
    }
}

TEST_F(LabRegions, SlopeOffsetAndPowerMatchAReference)
{
    LabRegion region;
    region.Slope = 1.2;
    region.Offset = 0.02;
    region.Power = 0.8;
    region.Saturation = 30; // 1 + 30 / 50
    const Lab colours[3] = {lch(40.f, 25.f, 0.7f), lch(65.f, 12.f, -2.f), lch(20.f, 40.f, 2.6f)};
    LabPlanes lab(kW, kH);
    // The picture is three flat bands of 40 columns each, one per colour.
    paint(lab, [&](int x, int) { return colours[x * 3 / kW]; });
    correct(recordWith({region}), lab);
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix("sRGB");
    for (int i = 0; i < 3; ++i) {
        float rgb[3];
        rgbOf(colours[i], rgb);
        for (float& c : rgb) {
            // Slope and offset act on channels scaled to 0..1, and the power comes last. Negative
            // values are cut to 0 first, because pow of a negative base with a fractional exponent
            // is NaN.
            c = 65535.f * static_cast<float>(std::pow(std::max(0.0, c / 65535.0 * 1.2 + 0.02), 0.8));
        }
        // The middle row of the matrix gives the luminance Y. It is taken after slope, offset and
        // power, since saturation works on their result.
        const double Y = toXyz[1][0] * rgb[0] + toXyz[1][1] * rgb[1] + toXyz[1][2] * rgb[2];
        for (float& c : rgb) {
            // Saturation scales each channel's distance from Y by 1.6: a channel 1000 above Y ends
            // 1600 above it, and a grey does not move.
            c = static_cast<float>(std::max(0.0, (c - Y) * 1.6 + Y));
        }
        // This is the centre column of each band: 20, 60 and 100.
        const int x = i * kW / 3 + kW / 6;
        expectNear(at(lab, x, kH / 2), labOf(rgb), 3.f, "rgb correction", x, kH / 2);
    }
}

TEST_F(LabRegions, SaturationMinus100TurnsTheRegionGrey)
{
    LabRegion grey;
    // The factor 1 + s / 50 of the reference test would be -1 here, which would turn the colours
    // to their opposites. At -100 the expected result is grey, so negative saturation follows
    // another scale.
    grey.Saturation = -100;
    LabPlanes lab(kW, kH);
    paint(lab, varied);
    correct(recordWith({grey}), lab);
    for (int y = 0; y < kH; y += 2) {
        for (int x = 0; x < kW; x += 2) {
            float rgb[3];
            rgbOf(at(lab, x, y), rgb);
            ASSERT_GE(rgb[0], -1.f);
            // Grey is checked twice, as equal RGB channels and as a and b near 0.
            ASSERT_NEAR(rgb[0], rgb[1], 20.f) << x << ", " << y;
            ASSERT_NEAR(rgb[0], rgb[2], 20.f) << x << ", " << y;
            ASSERT_NEAR(lab.a[y][x], 0.f, 10.f);
            ASSERT_NEAR(lab.b[y][x], 0.f, 10.f);
        }
    }
}

TEST_F(LabRegions, OneChannelKeepsTheOtherTwo)
{
    LabRegion green;
    green.Channel = 1;
    green.Slope = 0.6;
    // A tint on a alone would normally move all three RGB channels. It is set here so that the
    // test shows the channel choice limiting the tint as well as the slope.
    green.A = 0.3;
    LabPlanes lab(kW, kH);
    paint(lab, varied);
    const LabPlanes before(lab);
    correct(recordWith({green}), lab);
    int changed = 0;
    for (int y = 0; y < kH; y += 2) {
        for (int x = 0; x < kW; x += 2) {
            float was[3], now[3];
            rgbOf(at(before, x, y), was);
            rgbOf(at(lab, x, y), now);
            ASSERT_NEAR(now[0], was[0], 8.f) << x << ", " << y;
            ASSERT_NEAR(now[2], was[2], 8.f) << x << ", " << y;
            changed += std::fabs(now[1] - was[1]) > 500.f;
        }
    }
    // Every second row and column gives 1200 samples, so more than 600, or half of them, must have
    // a clearly changed green. Without this a correction that did nothing would pass.
    EXPECT_GT(changed, kW * kH / 8);
}

TEST_F(LabRegions, MasksSelectByHueAndLightness)
{
    // Red (hue 0, hue coordinate about 0.161) against yellow-green (hue 2,
    // about 0.552), and dark against light.
    LabPlanes lab(kW, kH);
    // Each pair differs in one property only, hue or lightness, so no other property can explain
    // the selection.
    const Lab red = lch(50.f, 30.f, 0.f), green = lch(50.f, 30.f, 2.f);
    const Lab dark = lch(15.f, 20.f, 1.f), light = lch(85.f, 20.f, 1.f);
    LabRegion byHue;
    byHue.Slope = 0.7;
    byHue.HueMask = curve({{0.05, 1.0}, {0.25, 1.0}, {0.45, 0.0}, {0.7, 0.0}});
    LabRegion byLightness;
    byLightness.Slope = 0.7;
    byLightness.LightnessMask = lowOnly();
    // A mask list of kind 0 counts as 1: only the lightness curve selects.
    LabRegion kindZero = byLightness;
    kindZero.HueMask = {0.0, 0.5, 0.0, 0.35, 0.35};

    struct Case {
        const char* name;
        LabRegion region;
        Lab left, right; // left is selected, right is not
    };
    const Case cases[] = {
        {"hue", byHue, red, green},
        {"lightness", byLightness, dark, light},
        {"kind 0 hue list", kindZero, dark, light},
    };
    for (const Case& c : cases) {
        paint(lab, [&](int x, int) { return x < kW / 2 ? c.left : c.right; });
        correct(recordWith({c.region}), lab);
        for (int y = 0; y < kH; y += 3) {
            for (int x = 0; x < 10; ++x) {
                // A slope of 0.7 darkens, and the selected side must lose at least 500, about 1.5
                // L*. Only the outer ten columns are read, since the smoothed mask has
                // intermediate values around the middle.
                EXPECT_LT(lab.L[y][x], c.left.L - 500.f) << c.name << " at " << x << ", " << y;
                expectNear(at(lab, kW - 1 - x, y), c.right, 1.f, c.name, kW - 1 - x, y);
            }
        }
    }
}

TEST_F(LabRegions, TheShownMaskIsAYellowTintOverBrighterLightness)
{
    LabRegion byLightness;
    byLightness.LightnessMask = lowOnly();
    byLightness.Slope = 0.5;
    // The neutral first region makes the shown index 1 differ from the first entry, so a view of
    // the wrong region's mask would be noticed.
    const std::vector<LabRegion> regions = {LabRegion(), byLightness};
    const Lab dark = lch(15.f, 20.f, 1.f), light = lch(85.f, 20.f, 1.f);
    const Painter halves = [&](int x, int) { return x < kW / 2 ? dark : light; };

    LabPlanes shown(kW, kH);
    paint(shown, halves);
    correct(recordWith(regions, 1), shown);
    for (int y = 0; y < kH; y += 3) {
        for (int x = 0; x < 10; ++x) {
            // Where the mask is 1 the view has full lightness and b at 42000. Where it is 0 the
            // pixel keeps its own lightness and loses its colour.
            expectNear(at(shown, x, y), {32768.f, 0.f, 42000.f}, 2.f, "selected", x, y);
            expectNear(at(shown, kW - 1 - x, y), {light.L, 0.f, 0.f}, 2.f, "unselected", kW - 1 - x, y);
        }
    }

    // An index past the list corrects as if none were shown.
    LabPlanes past(kW, kH), normal(kW, kH);
    paint(past, halves);
    paint(normal, halves);
    // Index 2 equals the size of the list, the first value past its end.
    correct(recordWith(regions, 2), past);
    correct(recordWith(regions, -1), normal);
    EXPECT_TRUE(std::equal(past.data, past.data + 3 * kW * kH, normal.data));
    // Two untouched pictures would also be equal, so this confirms that the correction really ran.
    EXPECT_LT(normal.L[0][0], dark.L - 500.f);
}
