// The groups that presets and the editing panel write: field order, names and
// defaults against the reference tables, every field's part in equality, and
// the groups' own comparison rules.
#include "kxengine/params/channelmixersettings.h"
#include "kxengine/params/epdsettings.h"
#include "kxengine/params/exposuresettings.h"
#include "kxengine/params/fattalsettings.h"
#include "kxengine/params/impulsedenoisesettings.h"
#include "kxengine/params/localcontrastsettings.h"
#include "kxengine/params/pcvignettesettings.h"
#include "kxengine/params/shadowshighlightssettings.h"
#include "kxengine/params/sharpeningsettings.h"
#include "kxengine/params/softlightsettings.h"
#include "kxengine/params/vibrancesettings.h"
#include "kxengine/params/vignettingsettings.h"
#include "kxengine/params/whitebalancesettings.h"

#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace kxengine;

// Field values as text, so one table can hold fields of every type.
std::string text(bool v) { return v ? "true" : "false"; }
std::string text(int v) { return std::to_string(v); }
// A stream prints up to six significant digits and drops trailing zeros, so 0.02 gives "0.02" and
// 1.0 gives "1". std::to_string would give "0.020000". Defaults that differ only beyond the sixth
// digit look alike in the tables.
std::string text(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}
// The quotes tell a text from a number or a flag in the tables, and make an empty text visible as
// "".
std::string text(const std::string& v) { return '"' + v + '"'; }
// A list with a single zero reads "[0]" and an empty one "[]", so the two cannot be confused in
// the tables.
std::string text(const std::vector<double>& v)
{
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        s += (i ? ", " : "") + text(v[i]);
    }
    return s + "]";
}
std::string text(const ChannelMixerRow& v) { return text(v[0]) + ", " + text(v[1]) + ", " + text(v[2]); }
// The order is bottom left, top left, bottom right, top right, followed by the form. The
// sharpening default reads "20, 80, 2000, 1200; four points". All four numbers are written even
// for two points, so the defaults of the unused right pair are checked as well.
std::string text(const FourPointThreshold<int>& t)
{
    return text(t.BottomLeft) + ", " + text(t.TopLeft) + ", " + text(t.BottomRight) + ", " + text(t.TopRight)
        + (t.StartsAtFull ? "; full start" : "") + (t.FourPoints ? "; four points" : "; two points");
}

// A value different from the given one, for any field type.
bool changed(bool v) { return !v; }
int changed(int v) { return v + 1; }
// The step 0.25 is far larger than the rounding error of the small defaults in the tables, so the
// sum is a different double.
double changed(double v) { return v + 0.25; }
std::string changed(const std::string& v) { return v + "x"; }
// The list arrives by value, so the new element goes into a copy and the caller's list stays as it
// is.
std::vector<double> changed(std::vector<double> v)
{
    v.push_back(0.5);
    return v;
}
ChannelMixerRow changed(ChannelMixerRow v)
{
    // Changing the last of the three numbers shows that the comparison reaches the end of the row.
    v[2] += 1;
    return v;
}
// TopLeft counts in both forms of a threshold. A change to the right pair would go unnoticed in a
// two-point one, such as the default PSThreshold.
FourPointThreshold<int> changed(FourPointThreshold<int> t)
{
    t.TopLeft += 1;
    return t;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Expands to one row per field and relies on variables called group and actual around it. The
// overload of text() is picked by the field's type, so a field of a new type needs its own
// overload of text() and of changed().
#define KX_TEST_FIELD_ROW(type, name, init, policy) actual.emplace_back(#name, text(group.name));
// The lambda is called on the spot, which turns a whole field list into one expression that fits
// inside the table below. The rows follow the order of the field macro.
#define KX_TEST_FIELD_ROWS(Group, FIELDS)            \
    [] {                                             \
        const Group group;                           \
        Rows actual;                                 \
        FIELDS(KX_TEST_FIELD_ROW)                    \
        return actual;                               \
    }()

// Changes one field at a time: the group must then differ both ways, and a
// NaN in a double field must make the group unequal to itself.
#define KX_TEST_CHANGE_FIELD(type, name, init, policy)                              \
    {                                                                               \
        const G a;                                                                  \
        G b;                                                                        \
        b.name = changed(b.name);                                                   \
        EXPECT_FALSE(a == b) << groupName << "::" #name;                            \
        EXPECT_FALSE(b == a) << groupName << "::" #name;                            \
        EXPECT_TRUE(a != b) << groupName << "::" #name;                             \
        if constexpr (std::is_floating_point_v<type>) {                             \
            G c;                                                                    \
            c.name = std::numeric_limits<type>::quiet_NaN();                        \
            EXPECT_FALSE(c == c) << groupName << "::" #name << " NaN";              \
        }                                                                           \
    }
// Sets up the names G and groupName that the per-field macro uses. Two fresh groups are compared
// first, because an equality that returned false for everything would pass the checks for
// differences. The tests are not templates, so the compiler still checks the NaN branch for fields
// such as texts; that works because quiet_NaN() returns the type it is asked for.
#define KX_TEST_EVERY_FIELD_COMPARED(Group, FIELDS)  \
    {                                                \
        using G = Group;                             \
        const char* groupName = #Group;              \
        EXPECT_TRUE(G() == G()) << groupName;        \
        FIELDS(KX_TEST_CHANGE_FIELD)                 \
    }

// Sets the rows produced by a group's field macro beside rows written out by hand. The vectors are
// compared in order, so a field that is missing, added, renamed or moved fails just like a changed
// default.
struct GroupTable {
    const char* group;
    Rows actual;
    Rows expected; // in field order, as the reference tables give them
};

TEST(PresetGroups, FieldsAndDefaultsFollowTheReferenceTables)
{
    // A new field in one of these groups needs a row here, at the same place as in its macro list.
    const GroupTable tables[] = {
        {"ExposureSettings", KX_TEST_FIELD_ROWS(ExposureSettings, KX_EXPOSURE_FIELDS),
         {{"Auto", "false"}, {"Clip", "0.02"}, {"HighlightReconstruction", "false"},
          {"HighlightReconstructionMethod", "\"Blend\""}, {"exposure_Compensation", "0"},
          {"ToneCurvePoints1", "[0]"}, {"ToneCurvePoints2", "[0]"}, {"ToneCurveMode1", "0"},
          {"ToneCurveMode2", "0"}, {"Brightness", "0"}, {"Black", "0"}, {"Contrast", "0"},
          {"Saturation", "0"}, {"ShadowCompr", "50"}, {"HighlightCompr", "0"},
          {"HighlightComprThreshold", "0"}, {"HistogramMatching", "false"},
          {"CurveFromHistogramMatching", "false"}, {"ClampOOG", "true"}}},
        {"WhiteBalanceSettings", KX_TEST_FIELD_ROWS(WhiteBalanceSettings, KX_WHITE_BALANCE_FIELDS),
         {{"Enabled", "true"}, {"Setting", "\"Camera\""}, {"Temperature", "6504"}, {"Green", "1"},
          {"Equal", "1"}, {"TemperatureBias", "0"}}},
        {"LocalContrastSettings", KX_TEST_FIELD_ROWS(LocalContrastSettings, KX_LOCAL_CONTRAST_FIELDS),
         {{"Enabled", "false"}, {"Radius", "80"}, {"Amount", "0.2"}, {"Darkness", "1"}, {"Lightness", "1"}}},
        {"SharpeningSettings", KX_TEST_FIELD_ROWS(SharpeningSettings, KX_SHARPENING_FIELDS),
         {{"Enabled", "false"}, {"Contrast", "20"}, {"ReservedFlag", "false"}, {"BlurRadius", "0.2"},
          {"ReservedValue", "1"}, {"Radius", "0.5"}, {"Amount", "200"},
          {"Threshold", "20, 80, 2000, 1200; four points"}, {"OnlyEdges", "false"},
          {"EdgedetectionRadius", "1.9"}, {"EdgeTolerance", "1800"}, {"HalocontrolEnabled", "false"},
          {"HalocontrolAmount", "85"}, {"Method", "\"usm\""}, {"DeconvAmount", "100"},
          {"DeconvRadius", "0.75"}, {"DeconvIterations", "30"}, {"DeconvDamping", "0"}}},
        {"VibranceSettings", KX_TEST_FIELD_ROWS(VibranceSettings, KX_VIBRANCE_FIELDS),
         {{"Enabled", "false"}, {"Pastels", "0"}, {"Saturated", "0"}, {"PSThreshold", "0, 75, 0, 0; two points"},
          {"ProtectSkins", "false"}, {"AvoidColorShift", "true"}, {"PastSatTog", "true"},
          {"SkinTonesCurve", "[0]"}}},
        {"ImpulseDenoiseSettings", KX_TEST_FIELD_ROWS(ImpulseDenoiseSettings, KX_IMPULSE_DENOISE_FIELDS),
         {{"Enabled", "false"}, {"Threshold", "50"}}},
        {"EpdSettings", KX_TEST_FIELD_ROWS(EpdSettings, KX_EPD_FIELDS),
         {{"Enabled", "false"}, {"Strength", "0.5"}, {"Gamma", "1"}, {"EdgeStopping", "1.4"}, {"Scale", "1"},
          {"ReweightingIterates", "0"}}},
        {"FattalSettings", KX_TEST_FIELD_ROWS(FattalSettings, KX_FATTAL_FIELDS),
         {{"Enabled", "false"}, {"Threshold", "30"}, {"Amount", "20"}, {"Anchor", "50"}}},
        {"ShadowsHighlightsSettings", KX_TEST_FIELD_ROWS(ShadowsHighlightsSettings, KX_SHADOWS_HIGHLIGHTS_FIELDS),
         {{"Enabled", "false"}, {"Highlights", "0"}, {"HighlightTonalWidth", "70"}, {"Shadows", "0"},
          {"ShadowTonalWidth", "30"}, {"Radius", "40"}, {"Lab", "false"}}},
        {"PcVignetteSettings", KX_TEST_FIELD_ROWS(PcVignetteSettings, KX_PC_VIGNETTE_FIELDS),
         {{"Enabled", "false"}, {"Strength", "0.6"}, {"Feather", "50"}, {"Roundness", "50"}}},
        {"VignettingSettings", KX_TEST_FIELD_ROWS(VignettingSettings, KX_VIGNETTING_FIELDS),
         {{"Amount", "0"}, {"Radius", "50"}, {"Strength", "1"}, {"CenterX", "0"}, {"CenterY", "0"}}},
        {"ChannelMixerSettings", KX_TEST_FIELD_ROWS(ChannelMixerSettings, KX_CHANNEL_MIXER_FIELDS),
         {{"Enabled", "false"}, {"Red", "1000, 0, 0"}, {"Green", "0, 1000, 0"}, {"Blue", "0, 0, 1000"}}},
        {"SoftLightSettings", KX_TEST_FIELD_ROWS(SoftLightSettings, KX_SOFT_LIGHT_FIELDS),
         {{"Enabled", "false"}, {"Strength", "30"}}},
    };
    for (const GroupTable& t : tables) {
        // EXPECT lets the loop go on, so one run reports every group that has drifted from its
        // table.
        EXPECT_EQ(t.actual, t.expected) << t.group;
    }
}

// The field lists drive this test, so a field added to a macro list is covered without a change
// here.
TEST(PresetGroups, EveryFieldTakesPartInEquality)
{
    KX_TEST_EVERY_FIELD_COMPARED(ExposureSettings, KX_EXPOSURE_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(WhiteBalanceSettings, KX_WHITE_BALANCE_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(LocalContrastSettings, KX_LOCAL_CONTRAST_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(SharpeningSettings, KX_SHARPENING_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(VibranceSettings, KX_VIBRANCE_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(ImpulseDenoiseSettings, KX_IMPULSE_DENOISE_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(EpdSettings, KX_EPD_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(FattalSettings, KX_FATTAL_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(ShadowsHighlightsSettings, KX_SHADOWS_HIGHLIGHTS_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(PcVignetteSettings, KX_PC_VIGNETTE_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(VignettingSettings, KX_VIGNETTING_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(ChannelMixerSettings, KX_CHANNEL_MIXER_FIELDS)
    KX_TEST_EVERY_FIELD_COMPARED(SoftLightSettings, KX_SOFT_LIGHT_FIELDS)
}

// A threshold's right pair counts only in the four-point form, and the group's equality has to
// follow that rule instead of comparing all four numbers.
TEST(PresetGroups, SharpeningThresholdComparesByItsOwnRule)
{
    SharpeningSettings a;
    SharpeningSettings b;
    // The default is 2000 in a four-point threshold, so a step of 1 on the right side is enough to
    // make the groups differ.
    b.Threshold.BottomRight = 1999;
    EXPECT_NE(a, b) << "four points: the right pair counts";

    // Both groups now get the same two-point threshold, which removes the difference made above.
    // The 7 written next is then the only one left, in a number that two points do not use.
    a.Threshold = FourPointThreshold<int>(60, 0, false);
    b.Threshold = a.Threshold;
    b.Threshold.BottomRight = 7;
    EXPECT_EQ(a, b) << "two points: the right pair is unused";
}

// differsExceptCurveFromHistogramMatching() must skip exactly one field. The rows for
// HistogramMatching and ClampOOG cover its neighbours on both sides in field order, where a
// comparison that skips too much would show.
TEST(PresetGroups, ExposureLooserInequalityIgnoresOnlyTheCurveChoice)
{
    struct Case {
        const char* name;
        void (*change)(ExposureSettings&);
        bool differs;
    };
    const Case cases[] = {
        {"unchanged", [](ExposureSettings&) {}, false},
        {"curve choice only", [](ExposureSettings& e) { e.CurveFromHistogramMatching = true; }, false},
        {"field before it", [](ExposureSettings& e) { e.HistogramMatching = true; }, true},
        {"field after it", [](ExposureSettings& e) { e.ClampOOG = false; }, true},
        {"first curve", [](ExposureSettings& e) { e.ToneCurvePoints1 = {1.0, 0.0, 0.0, 1.0, 1.0}; }, true},
        {"NaN clip", [](ExposureSettings& e) { e.Clip = std::numeric_limits<double>::quiet_NaN(); }, true},
    };
    for (const Case& c : cases) {
        const ExposureSettings a;
        ExposureSettings b;
        c.change(b);
        EXPECT_EQ(b.differsExceptCurveFromHistogramMatching(a), c.differs) << c.name;
    }
    // The same change that the looser check ignores must still count for the ordinary operator.
    ExposureSettings choice;
    choice.CurveFromHistogramMatching = true;
    EXPECT_NE(choice, ExposureSettings()) << "the plain inequality still sees it";
}

// While both sides use the "Camera" setting, temperature, green and bias have no effect and do not
// count. Switching the group off or changing the setting does count, and with "AUTO" on both sides
// green and the equaliser count too.
TEST(PresetGroups, WhiteBalanceDiffersInEffect)
{
    struct Case {
        const char* name;
        // Each side has its own change, because the custom rows need both groups moved away from
        // the "Camera" default.
        void (*changeA)(WhiteBalanceSettings&);
        void (*changeB)(WhiteBalanceSettings&);
        bool differs;
    };
    auto none = [](WhiteBalanceSettings&) {};
    auto custom = [](WhiteBalanceSettings& w) { w.Setting = "AUTO"; };
    const Case cases[] = {
        {"defaults", none, none, false},
        {"camera, other temperature", none, [](WhiteBalanceSettings& w) { w.Temperature = 3000; }, false},
        {"camera, other green and bias",
         none,
         [](WhiteBalanceSettings& w) {
             // Two numbers change at once and the groups still must not differ, since the setting
             // stays at "Camera".
             w.Green = 0.5;
             w.TemperatureBias = 0.3;
         },
         false},
        {"switched off", none, [](WhiteBalanceSettings& w) { w.Enabled = false; }, true},
        {"camera against custom", none, custom, true},
        {"custom, same numbers", custom, custom, false},
        {"custom, other green",
         custom,
         [](WhiteBalanceSettings& w) {
             // This function takes the place of custom for the second group, so it has to set the
             // text as well. Without it the row would compare "Camera" with "AUTO" and pass
             // without testing green at all.
             w.Setting = "AUTO";
             w.Green = 1.5;
         },
         true},
        {"custom, other equaliser",
         custom,
         [](WhiteBalanceSettings& w) {
             w.Setting = "AUTO";
             w.Equal = 0.8;
         },
         true},
    };
    for (const Case& c : cases) {
        WhiteBalanceSettings a;
        WhiteBalanceSettings b;
        c.changeA(a);
        c.changeB(b);
        EXPECT_EQ(a.differsInEffect(b), c.differs) << c.name;
        // The rule has to give the same answer whichever group is asked.
        EXPECT_EQ(b.differsInEffect(a), c.differs) << c.name << " (swapped)";
    }

    // The table has just shown that this temperature makes no difference in effect; the ordinary
    // comparison has to report it anyway.
    WhiteBalanceSettings warmer;
    warmer.Temperature = 3000;
    EXPECT_NE(warmer, WhiteBalanceSettings()) << "the plain equality compares every field";
}

// Copy construction is tested by changing the copy, and assignment by changing the source, so
// storage shared in either direction would show.
TEST(PresetGroups, CopiesAreIndependent)
{
    ExposureSettings original;
    original.ToneCurvePoints1 = {1.0, 0.0, 0.0, 1.0, 1.0};
    ExposureSettings copy = original;
    // Writing to one element instead of replacing the list matters: a shared buffer would let the
    // 0.5 appear in the original.
    copy.ToneCurvePoints1[3] = 0.5;
    copy.HighlightReconstructionMethod = "Luminance";
    EXPECT_EQ(original.ToneCurvePoints1[3], 1.0);
    EXPECT_EQ(original.HighlightReconstructionMethod, "Blend");

    VibranceSettings source;
    VibranceSettings target;
    target = source;
    source.SkinTonesCurve.push_back(1.0);
    // The default list holds one zero. A size of 2 would mean that the element added to the source
    // had reached the target.
    EXPECT_EQ(target.SkinTonesCurve.size(), 1u);
}

} // namespace
