// Local-adjustment group and spot: defaults, equality over every field and
// its three exceptions, deep copies, and the bounds-safe list readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "kxengine/params/localadjustmentsettings.h"
#include "kxengine/params/localadjustmentspot.h"
#include "tests/kxengine/params/groupchecks.h"

using namespace kxengine;

namespace {

// NaN compares unequal to everything, itself included. It sits at namespace scope so that the
// lambdas below can use it without a capture, which they need in order to convert to plain
// function pointers.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Numbers (flags as 0/1) whose default is not 0; every other number of a
// default spot must be 0 or false.
const std::map<std::string, double>& nonZeroNumbers()
{
    // Keys must match the field names letter for letter, because the checker looks them up by the
    // stringized name. A misspelt key leaves its field with the assumed default of 0, so that
    // field then fails on its real value. Flags are stored as 1 because the checker converts every
    // arithmetic value to double.
    static const std::map<std::string, double> table{
        {"SpotFlag1", 1}, {"ExcludeScope", 12}, {"SpotValue1", 4.0}, {"SpotInt5", 18}, {"Transition", 60.0},
        {"GradientFeather", 25.0}, {"ColorDistanceThresholdFactor", 2.0}, {"ColorDistanceDecay", 2.0},
        {"LightnessBalance", 1.0}, {"ChromaHueBalance", 1.0}, {"SpotValue8", 5.0}, {"Scope", 30.0},
        {"TransitionWeakening", 1.0}, {"Active", 1}, {"SpotFlag7", 1}, {"SpotFlag8", 1}, {"SpotInt6", 60},
        {"SpotInt7", 10}, {"ColorLightInt1", 2}, {"ColorLightGrid2High1", -3500.0},
        {"ColorLightGrid2High2", -4600.0}, {"ColorLightInt5", 30}, {"ColorLightScope", 15},
        {"ColorLightDistanceBlur", 5}, {"ColorLightMaskBlurRadius", 0.2}, {"ColorLightMaskGamma", 1.0},
        {"ColorLightStructureOnMask", 1}, {"ColorLightFlag8", 1}, {"ColorLightValue22", 60.0},
        {"ColorLightValue23", 18.0}, {"ColorLightValue24", 32.0}, {"HighlightCompression", 20},
        {"ShadowCompression", 50}, {"ExposureChroma", 5}, {"ExposureScope", 60}, {"ExposureDistanceBlur", 5},
        {"ExposureMaskGamma", 1.0}, {"ExposureLaplacianBlend", 1.0}, {"ExposureShadowBoost", 0.05},
        {"ExposureLaplacianGamma", 0.4}, {"ExposureFattalAmount", 1.0}, {"ExposureFattalThreshold", 40.0},
        {"ExposureFattalBlend", 1.0}, {"ExposureFattalMeanWeight", 1.0}, {"HighlightTonalWidth", 70},
        {"ShadowTonalWidth", 30}, {"ShadowsHighlightsRadius", 40}, {"ShadowsHighlightsInt8", 15},
        {"ShadowsHighlightsDistanceBlur", 5}, {"ShadowsHighlightsMaskGamma", 1.0},
        {"ShadowsHighlightsValue8", 1.0}, {"ShadowsHighlightsValue9", 50.0}, {"Gamma", 2.4}, {"Slope", 12.92},
        {"VibranceAvoidColorShift", 1}, {"VibrancePastSatTog", 1}, {"VibranceScope", 15},
        {"VibranceMaskGamma", 1.0}, {"SoftLightScope", 30}, {"SoftLightValue1", 25.0}, {"BlurRadius", 1.5},
        {"BlurNoiseScope", 40}, {"MedianIterations", 1}, {"BlurNoiseInt6", 50}, {"BlurNoiseInt7", 400},
        {"BlurNoiseInt9", 100}, {"BlurNoiseFlag3", 1}, {"BlurNoiseInt11", 7}, {"BlurNoiseScope2", 60},
        {"BlurNoiseMaskGamma", 1.0}, {"ToneMappingStrength", 0.5}, {"ToneMappingGamma", 1.0},
        {"ToneMappingEdgeStopping", 1.4}, {"ToneMappingScale", 1.0}, {"ToneMappingScope", 60},
        {"ToneMappingValue7", 95.0}, {"ToneMappingFlag3", 1}, {"ToneMappingMaskGamma", 1.0},
        {"RetinexValue3", 50.0}, {"RetinexValue4", 150.0}, {"DehazeDepth", 25}, {"RetinexScope", 60},
        {"RetinexFlag4", 1}, {"RetinexValue6", 40.0}, {"RetinexFlag8", 1}, {"RetinexValue9", 1.0},
        {"RetinexValue12", 2.0}, {"RetinexValue13", 2.0}, {"RetinexValue14", 1.0}, {"RetinexValue15", 8.0},
        {"RetinexValue16", 1.0}, {"SharpenContrast", 20}, {"SharpenRadius", 0.75}, {"SharpenAmount", 100},
        {"SharpenIterations", 30}, {"SharpenBlurRadius", 0.2}, {"SharpenScope", 40},
        {"LocalContrastRadius", 80}, {"LocalContrastDarkness", 1.0}, {"LocalContrastLightness", 1.0},
        {"LocalContrastValue4", 1.0}, {"LocalContrastInt3", 4}, {"WaveletResidualShadowsThreshold", 30.0},
        {"WaveletResidualHighlightsThreshold", 70.0}, {"LocalContrastValue12", 1.0},
        {"LocalContrastValue15", 1.0}, {"LocalContrastValue16", 1.0}, {"LocalContrastValue17", 1.0},
        {"LocalContrastValue18", 1.4}, {"LocalContrastValue19", 1.0}, {"LocalContrastValue21", 1.0},
        {"LocalContrastValue26", 1.0}, {"LocalContrastValue27", 1.0}, {"LocalContrastValue31", 1.0},
        {"LocalContrastValue32", 15.0}, {"LocalContrastValue33", 10.0}, {"LocalContrastValue34", 90.0},
        {"LocalContrastValue35", 20.0}, {"LocalContrastValue37", 60.0}, {"LocalContrastValue38", 10.0},
        {"LocalContrastScope", 60}, {"LocalContrastFlag5", 1}, {"DetailLevelsValue3", 0.2},
        {"DetailLevelsScope", 60}, {"DetailLevelsValue4", 0.1}, {"DetailLevelsMaskGamma", 1.0},
        {"LogSourceGray", 10.0}, {"LogTargetGray", 18.0}, {"LogEncodingFlag4", 1}, {"LogEncodingFlag5", 1},
        {"LogBlackEv", -5.0}, {"LogWhiteEv", 10.0}, {"LogEncodingValue5", 0.6}, {"LogEncodingScope", 60},
        {"LogBase", 2.0}, {"CommonMaskScope", 60}, {"CommonMaskBlend", -10.0},
        {"CommonMaskBlendChroma", -10.0}, {"CommonMaskSoftRadius", 1.0}, {"CommonMaskFlag4", 1},
        {"CommonMaskBlurRadius", 0.2}, {"CommonMaskStructureOnMask", 1}, {"CommonMaskGamma", 1.0},
    };
    return table;
}

// Unlike the numbers, a text field has no assumed default: each one needs a row here, or
// DefaultChecker fails it as missing.
const std::map<std::string, std::string>& texts()
{
    static const std::map<std::string, std::string> table{
        {"Name", ""}, {"SpotText2", "hide"}, {"Shape", "ELI"}, {"SpotMethod", "norm"}, {"WaveletFamily", "D4"},
        {"SpotText6", "IND"}, {"SpotText7", "enh"}, {"SpotText8", "mod"}, {"ColorLightText1", "none"},
        {"ColorLightText2", "one"}, {"ColorLightText3", "mone"}, {"ColorLightText4", "fou"},
        {"BlendMode", "one"}, {"ExposureMethod", "std"}, {"ExposureText2", "none"},
        {"ShadowsHighlightsMethod", "tone"}, {"SoftLightMethod", "soft"}, {"BlurMethod", "blur"},
        {"BlurChannel", "lum"}, {"BlurQuality", ""}, {"BlurNoiseText4", "norm"}, {"MedianSize", "33"},
        {"BlurMaskTarget", "blur"}, {"RetinexMethod", "high"}, {"LocalContrastMethod", "loc"},
        {"LocalContrastText2", "thr"}, {"LocalContrastText3", "low"},
    };
    return table;
}

// Curve lists by the letter of their default.
const std::map<std::string, char>& curveLetters()
{
    // The lookup takes two steps, name to letter and letter to list, so a shape shared by many
    // fields is written once. For example, LHCurve gives 'B', and curvesByLetter() holds the
    // numbers for 'B'.
    static const std::map<std::string, char> table{
        {"ColorLightDiagonalCurve1", 'A'}, {"ColorLightDiagonalCurve2", 'A'},
        {"ColorLightDiagonalCurve3", 'A'}, {"ColorLightDiagonalCurve4", 'A'},
        {"ColorLightDiagonalCurve5", 'A'}, {"LHCurve", 'B'}, {"HHCurve", 'B'}, {"CHCurve", 'B'},
        {"ColorLightCCMaskCurve", 'C'}, {"ColorLightLLMaskCurve", 'C'}, {"ColorLightHHMaskCurve", 'C'},
        {"ColorLightHHMaskCurve2", 'D'}, {"ColorLightDiagonalCurve6", 'A'}, {"ColorLightWaveletCurve", 'E'},
        {"ExposureDiagonalCurve1", 'A'}, {"ExposureCCMaskCurve", 'C'}, {"ExposureLLMaskCurve", 'C'},
        {"ExposureHHMaskCurve", 'C'}, {"ExposureDiagonalCurve2", 'A'}, {"ShadowsHighlightsCCMaskCurve", 'C'},
        {"ShadowsHighlightsLLMaskCurve", 'C'}, {"ShadowsHighlightsHHMaskCurve", 'C'},
        {"ShadowsHighlightsDiagonalCurve", 'A'}, {"VibranceSkinTonesCurve", 'F'}, {"VibranceCCMaskCurve", 'C'},
        {"VibranceLLMaskCurve", 'C'}, {"VibranceHHMaskCurve", 'C'}, {"VibranceDiagonalCurve", 'A'},
        {"BlurNoiseWaveletCurve1", 'G'}, {"BlurNoiseCCMaskCurve", 'C'}, {"BlurNoiseLLMaskCurve", 'C'},
        {"BlurNoiseHHMaskCurve", 'C'}, {"BlurNoiseDiagonalCurve", 'A'}, {"BlurNoiseWaveletCurve2", 'E'},
        {"ToneMappingCCMaskCurve", 'C'}, {"ToneMappingLLMaskCurve", 'C'}, {"ToneMappingHHMaskCurve", 'C'},
        {"ToneMappingDiagonalCurve", 'A'}, {"RetinexGainCurve", 'H'}, {"RetinexTransmissionCurve", 'D'},
        {"RetinexCCMaskCurve", 'C'}, {"RetinexLLMaskCurve", 'C'}, {"RetinexHHMaskCurve", 'C'},
        {"RetinexDiagonalCurve", 'A'}, {"WaveletCurve1", 'E'}, {"WaveletCurve2", 'G'}, {"WaveletCurve3", 'E'},
        {"WaveletCurve4", 'I'}, {"WaveletCurve5", 'J'}, {"WaveletCurve6", 'K'},
        {"LocalContrastCCMaskCurve", 'C'}, {"LocalContrastLLMaskCurve", 'C'},
        {"LocalContrastHHMaskCurve", 'C'}, {"LocalContrastDiagonalCurve", 'A'},
        {"DetailLevelsCCMaskCurve", 'C'}, {"DetailLevelsLLMaskCurve", 'C'}, {"DetailLevelsHHMaskCurve", 'C'},
        {"DetailLevelsDiagonalCurve", 'A'}, {"CommonMaskCCCurve", 'C'}, {"CommonMaskLLCurve", 'C'},
        {"CommonMaskHHCurve", 'C'}, {"CommonMaskHHCurve2", 'D'}, {"CommonMaskDiagonalCurve", 'A'},
        {"CommonMaskWaveletCurve", 'E'},
    };
    return table;
}

// The letters are only keys between these two tables. Readers use at(), which throws for a letter
// without a list and so fails the running test. The copy tests also use these lists as the values
// an untouched source must still hold.
const std::map<char, std::vector<double>>& curvesByLetter()
{
    static const std::map<char, std::vector<double>> table{
        {'A', {3, 0, 0, 1, 1}},
        {'B', {1, 0, 0.5, 0.35, 0.35, 0.166, 0.5, 0.35, 0.35, 0.333, 0.5, 0.35, 0.35, 0.5, 0.5, 0.35, 0.35, 0.666,
               0.5, 0.35, 0.35, 0.833, 0.5, 0.35, 0.35}},
        {'C', {1, 0, 1, 0.35, 0.35, 0.5, 1, 0.35, 0.35, 1, 1, 0.35, 0.35}},
        {'D', {1, 0, 0.5, 0.35, 0.35, 0.5, 0.5, 0.35, 0.35, 1, 0.5, 0.35, 0.35}},
        {'E', {1, 0, 0.5, 0.35, 0.35, 1, 0.5, 0.35, 0.35}},
        {'F', {0}},
        {'G', {1, 0, 0, 0, 0.35, 0.5, 0, 0.35, 0.35, 1, 0, 0.35, 0.35}},
        {'H', {1, 0, 0.12, 0.35, 0.35, 0.7, 0.5, 0.35, 0.35, 1, 0.12, 0.35, 0.35}},
        {'I', {1, 0, 0.35, 0.35, 0, 0.35, 0.75, 0.35, 0.35, 0.6, 0.75, 0.35, 0.35, 1, 0.35, 0, 0}},
        {'J', {1, 0, 0.75, 0.35, 0.35, 1, 0.75, 0.35, 0.35}},
        {'K', {1, 0, 0.25, 0.35, 0.35, 0.5, 0.75, 0.35, 0.35, 0.9, 0, 0.35, 0.35}},
    };
    return table;
}

// Checks one field of a default spot against the tables above.
struct DefaultChecker {
    // Counts the fields handled. The text and curve overloads return before counting when a row is
    // missing, so the total then falls short of 468 as well.
    int checked = 0;

    // Takes bool, int and double fields alike. The enable_if_t result is void for arithmetic types
    // and removes this overload for all others, so it never competes with the ones below.
    template <typename T>
    std::enable_if_t<std::is_arithmetic_v<T>> operator()(const char* name, const T& value)
    {
        const auto it = nonZeroNumbers().find(name);
        // A number without a row is expected to be 0. A flag converts to 0.0 or 1.0 first, so
        // Active set to true matches its row value 1.
        EXPECT_EQ(static_cast<double>(value), it == nonZeroNumbers().end() ? 0.0 : it->second) << name;
        ++checked;
    }
    // For a std::string the unconstrained part of the last template fits equally well, but a
    // non-template function wins such a tie, so texts come here.
    void operator()(const char* name, const std::string& value)
    {
        const auto it = texts().find(name);
        // This has to be an ASSERT, since the next line would otherwise dereference end(). It
        // returns from this call only, so the remaining fields are still checked.
        ASSERT_NE(it, texts().end()) << name << " missing from the text table";
        EXPECT_EQ(value, it->second) << name;
        ++checked;
    }
    // Accepts lists of double only. Extents is a list of int, so it falls through to the last
    // overload.
    void operator()(const char* name, const std::vector<double>& value)
    {
        const auto it = curveLetters().find(name);
        ASSERT_NE(it, curveLetters().end()) << name << " missing from the curve table";
        // Elements are compared exactly, in number and in value, with no tolerance. The letter is
        // printed so that a failure points to the list to look at.
        EXPECT_EQ(value, curvesByLetter().at(it->second)) << name << " (curve " << it->second << ")";
        ++checked;
    }
    // Extents, the two arrays and the thresholds have their own rows.
    template <typename T>
    std::enable_if_t<!std::is_arithmetic_v<T>> operator()(const char*, const T&)
    {
        // These fields are counted so that the total can reach 468, but their values are not
        // looked at. A field of any further type would also land here, so it needs an expectation
        // of its own in the defaults test.
        ++checked;
    }
};

// Expands to one statement per field, with #name as the table key and spot.name as the value. It
// relies on locals called checker and spot at the place of use and ignores the type, init and
// policy arguments.
#define KX_CHECK_DEFAULT(type, name, init, policy) checker(#name, spot.name);

TEST(LocalAdjustmentSpot, HasAllFieldsOfTheRecord)
{
    // Each field expands to +1, so the expression becomes 0 +1 +1 and so on. Adding or removing a
    // field means changing this number and the two other places that expect 468.
    EXPECT_EQ(0 KX_LOCAL_ADJUSTMENT_SPOT_FIELDS(KX_COUNT_FIELD), 468);
    EXPECT_EQ(texts().size(), 27u);
    // The letter table has 64 rows. Extents is a list too, but of int and without a letter, hence
    // the extra one.
    EXPECT_EQ(curveLetters().size() + 1, 65u); // and Extents
}

// Runs the checker over the whole field list first, then checks by hand the fields for which the
// checker has no table.
TEST(LocalAdjustmentSpot, DefaultsFollowTheFieldTables)
{
    const LocalAdjustmentSpot spot;
    DefaultChecker checker;
    // No semicolon follows because every expansion of KX_CHECK_DEFAULT brings its own. The
    // overload for each field is picked at compile time from the member's type.
    KX_LOCAL_ADJUSTMENT_SPOT_FIELDS(KX_CHECK_DEFAULT)
    EXPECT_EQ(checker.checked, 468);

    EXPECT_EQ(spot.Extents, (std::vector<int>{150, 150, 150, 150}));
    EXPECT_EQ(spot.EqualizerBands, (SpotEqualizerBands{0, 0, 0, 0, 0}));
    EXPECT_EQ(spot.LevelMultipliers, (SpotLevelMultipliers{1, 1, 1, 1, 1, 1}));

    // The row holds a reference to the threshold, not a copy, so spot must outlive the table. The
    // four numbers go bottom left, top left, bottom right, top right: 0, 75, 0, 0 for
    // VibrancePSThreshold means that only TopLeft is 75.
    struct ThresholdRow {
        const char* name;
        const SpotThreshold& actual;
        int bottomLeft, topLeft, bottomRight, topRight;
        bool fourPoints;
    };
    const ThresholdRow thresholds[] = {
        {"ColorLightThreshold", spot.ColorLightThreshold, 0, 0, 6, 5, true},
        {"VibrancePSThreshold", spot.VibrancePSThreshold, 0, 75, 0, 0, false},
        {"BlurNoiseThreshold", spot.BlurNoiseThreshold, 0, 0, 6, 5, true},
        {"LocalContrastThreshold", spot.LocalContrastThreshold, 0, 0, 6, 6, true},
        {"CommonMaskThreshold", spot.CommonMaskThreshold, 0, 0, 6, 5, true},
    };
    for (const ThresholdRow& t : thresholds) {
        EXPECT_EQ(t.actual.BottomLeft, t.bottomLeft) << t.name;
        EXPECT_EQ(t.actual.TopLeft, t.topLeft) << t.name;
        EXPECT_EQ(t.actual.BottomRight, t.bottomRight) << t.name;
        EXPECT_EQ(t.actual.TopRight, t.topRight) << t.name;
        // This flag is off in all five thresholds, so it has no column in the table.
        EXPECT_FALSE(t.actual.StartsAtFull) << t.name;
        EXPECT_EQ(t.actual.FourPoints, t.fourPoints) << t.name;
    }
}

TEST(LocalAdjustmentSettings, DefaultsAreOffWithNoSpots)
{
    const LocalAdjustmentSettings group;
    EXPECT_FALSE(group.Enabled);
    EXPECT_EQ(group.IntValue, 0);
    EXPECT_TRUE(group.Spots.empty());
    EXPECT_TRUE(group == LocalAdjustmentSettings());
}

// Moves any field away from its default.
void perturb(bool& v) { v = !v; }
// The overloads take non-const references, which bind only to the exact type. A bool can therefore
// never slip into the int version, and a field type without an overload fails to compile.
void perturb(int& v) { v += 1; }
// One half is large enough to survive rounding at every default in the tables: -4600.0 becomes
// -4599.5 and 0.05 becomes about 0.55.
void perturb(double& v) { v += 0.5; }
void perturb(std::string& v) { v += "x"; }
// Serves both the int and the double lists. Growing the list changes its length, which makes it
// unequal whatever the elements are.
template <typename T>
void perturb(std::vector<T>& v) { v.push_back(T(1)); }
// Changes the last element, so a comparison that stopped early would be caught. The level
// multipliers go from six ones to five ones and a 2.
template <typename T, std::size_t N>
void perturb(std::array<T, N>& v) { v[N - 1] += T(1); }
// TopLeft belongs to the left pair, which two-point and four-point thresholds both use. A change
// to the right pair might not count for a two-point one.
void perturb(SpotThreshold& v) { v.TopLeft += 1; }

// Fields that equality ignores, matched by name against the rows of everyFieldChange(). A field
// added to or taken out of the comparison must be changed here too, or the equality test fails for
// it.
const std::set<std::string> kSkipped{"SpotFlag2", "BlurQuality", "BlurNoiseFlag6"};

// A plain function pointer is enough because the generated lambdas capture nothing. This type is
// separate from the template of the same name in kxtest.
struct FieldChange {
    const char* name;
    void (*change)(LocalAdjustmentSpot&);
};

// Produces one braced row ending in a comma, which an initializer list accepts after its last
// element too. The lambda body fixes the member, and with it the perturb overload, at compile
// time.
#define KX_FIELD_CHANGE(type, name, init, policy) {#name, [](LocalAdjustmentSpot& s) { perturb(s.name); }},

// Built on first use, in the order of the field list, and shared by later calls.
const std::vector<FieldChange>& everyFieldChange()
{
    static const std::vector<FieldChange> changes{KX_LOCAL_ADJUSTMENT_SPOT_FIELDS(KX_FIELD_CHANGE)};
    return changes;
}

// Changes one field at a time on a fresh spot, so each result depends on that field alone. Both
// operand orders and operator!= are checked, since any of them could disagree with the others.
TEST(LocalAdjustmentSpot, EveryFieldButThreeTakesPartInEquality)
{
    const LocalAdjustmentSpot defaults;
    EXPECT_TRUE(defaults == LocalAdjustmentSpot());
    EXPECT_FALSE(defaults != LocalAdjustmentSpot());
    ASSERT_EQ(everyFieldChange().size(), 468u);
    for (const FieldChange& c : everyFieldChange()) {
        LocalAdjustmentSpot changed;
        c.change(changed);
        // The three skipped fields are still changed, but there the changed spot must stay equal
        // to the default.
        const bool expectEqual = kSkipped.count(c.name) != 0;
        EXPECT_EQ(changed == defaults, expectEqual) << c.name;
        EXPECT_EQ(defaults == changed, expectEqual) << c.name;
        EXPECT_EQ(defaults != changed, !expectEqual) << c.name;
    }
}

TEST(LocalAdjustmentSpot, EqualityCases)
{
    struct Case {
        const char* what;
        void (*change)(LocalAdjustmentSpot&);
        bool equalToDefault;
    };
    // Each change is a near miss of the default, so that a shortcut in the comparison shows up.
    // LHCurve[7] goes from 0.35 to 0.25, Extents[3] from 150 to 151, and "ELJ" keeps the length of
    // "ELI". Transition moves to the very next double above 60.0, which rules out any tolerance.
    const Case cases[] = {
        {"only the three skipped fields differ",
         [](LocalAdjustmentSpot& s) {
             s.SpotFlag2 = true;
             s.BlurQuality = "agre";
             s.BlurNoiseFlag6 = true;
         },
         true},
        {"one element of a curve list", [](LocalAdjustmentSpot& s) { s.LHCurve[7] = 0.25; }, false},
        {"a curve list one element shorter", [](LocalAdjustmentSpot& s) { s.WaveletCurve4.pop_back(); }, false},
        {"an emptied curve list", [](LocalAdjustmentSpot& s) { s.CommonMaskHHCurve2.clear(); }, false},
        {"one extent", [](LocalAdjustmentSpot& s) { s.Extents[3] = 151; }, false},
        {"a fifth extent", [](LocalAdjustmentSpot& s) { s.Extents.push_back(150); }, false},
        {"a text of another length", [](LocalAdjustmentSpot& s) { s.Shape = "ELIX"; }, false},
        {"a text of the same length", [](LocalAdjustmentSpot& s) { s.Shape = "ELJ"; }, false},
        {"one equalizer band", [](LocalAdjustmentSpot& s) { s.EqualizerBands[2] = -1; }, false},
        {"one level multiplier", [](LocalAdjustmentSpot& s) { s.LevelMultipliers[5] = 1.0000001; }, false},
        {"the right pair of a four-point threshold",
         [](LocalAdjustmentSpot& s) { s.LocalContrastThreshold.BottomRight = 7; }, false},
        {"the last field", [](LocalAdjustmentSpot& s) { s.CommonMaskThreshold.TopRight = 4; }, false},
        {"the first field", [](LocalAdjustmentSpot& s) { s.Name = "spot 1"; }, false},
        {"a tiny double difference", [](LocalAdjustmentSpot& s) { s.Transition = std::nextafter(60.0, 61.0); }, false},
    };
    const LocalAdjustmentSpot defaults;
    for (const Case& c : cases) {
        LocalAdjustmentSpot changed;
        c.change(changed);
        EXPECT_EQ(changed == defaults, c.equalToDefault) << c.what;
        EXPECT_EQ(defaults == changed, c.equalToDefault) << c.what;
        EXPECT_EQ(changed != defaults, !c.equalToDefault) << c.what;
    }
}

TEST(LocalAdjustmentSpot, ThresholdsCompareByTheirOwnEquality)
{
    // Flags alone: the spots agree exactly when the thresholds do.
    LocalAdjustmentSpot a, b;
    // The expected value below comes from the threshold's own operator==, so the check holds
    // whichever way thresholds treat this flag. It only demands that the spot follows them.
    b.LocalContrastThreshold.StartsAtFull = true;
    EXPECT_EQ(a == b, a.LocalContrastThreshold == b.LocalContrastThreshold);
    // Resets b so that the next comparison differs in one threshold only.
    b = LocalAdjustmentSpot();
    b.VibrancePSThreshold.BottomRight = 9; // right pair unused by a two-point threshold
    EXPECT_EQ(a == b, a.VibrancePSThreshold == b.VibrancePSThreshold);
    // TopLeft is 75 by default, so this change to the left pair must count, whatever was decided
    // about BottomRight above.
    b.VibrancePSThreshold.TopLeft = 70;
    EXPECT_FALSE(a == b);
}

TEST(LocalAdjustmentSpot, NaNMakesASpotUnequalToItself)
{
    struct Case {
        const char* what;
        void (*poison)(LocalAdjustmentSpot&);
    };
    // Covers plain doubles early, midway and late among the fields, as well as NaN inside a list
    // and inside a fixed array. An equality that returned early for the same address or compared
    // raw bytes would wrongly report a match.
    const Case cases[] = {
        {"first double", [](LocalAdjustmentSpot& s) { s.SpotValue1 = kNaN; }},
        {"double in the middle", [](LocalAdjustmentSpot& s) { s.ToneMappingEdgeStopping = kNaN; }},
        {"last double", [](LocalAdjustmentSpot& s) { s.CommonMaskShadows = kNaN; }},
        {"curve element", [](LocalAdjustmentSpot& s) { s.RetinexGainCurve[4] = kNaN; }},
        {"level multiplier", [](LocalAdjustmentSpot& s) { s.LevelMultipliers[0] = kNaN; }},
    };
    for (const Case& c : cases) {
        LocalAdjustmentSpot s;
        c.poison(s);
        // The copy carries the same NaN, yet it must not equal its source, because the comparison
        // goes by value.
        const LocalAdjustmentSpot copy = s;
        EXPECT_FALSE(s == s) << c.what;
        EXPECT_TRUE(s != s) << c.what;
        EXPECT_FALSE(copy == s) << c.what;
    }
    // The NaN has to show through the list of spots as well, making the whole group unequal to
    // itself.
    LocalAdjustmentSettings group;
    group.Spots.emplace_back();
    group.Spots[0].LogBase = kNaN;
    EXPECT_FALSE(group == group);
}

TEST(LocalAdjustmentSettings, EqualityCases)
{
    // The two names differ so that swapping the spots is visible. With two default spots the
    // reordered list would be equal to the original.
    LocalAdjustmentSpot first, second;
    first.Name = "first";
    second.Name = "second";
    LocalAdjustmentSettings base;
    base.Enabled = true;
    base.Spots = {first, second};

    struct Case {
        const char* what;
        void (*change)(LocalAdjustmentSettings&);
        bool equal;
    };
    const Case cases[] = {
        {"a copy", [](LocalAdjustmentSettings&) {}, true},
        {"spots in the other order",
         [](LocalAdjustmentSettings& g) { std::swap(g.Spots[0], g.Spots[1]); }, false},
        {"only IntValue", [](LocalAdjustmentSettings& g) { g.IntValue = 1; }, false},
        {"only Enabled", [](LocalAdjustmentSettings& g) { g.Enabled = false; }, false},
        {"one spot fewer", [](LocalAdjustmentSettings& g) { g.Spots.pop_back(); }, false},
        {"no spots", [](LocalAdjustmentSettings& g) { g.Spots.clear(); }, false},
        {"a field of the second spot", [](LocalAdjustmentSettings& g) { g.Spots[1].ExposureEnabled = true; },
         false},
        {"a skipped field of a spot", [](LocalAdjustmentSettings& g) { g.Spots[0].SpotFlag2 = true; }, true},
    };
    for (const Case& c : cases) {
        // Starts each case from a new copy of base, so changes do not pile up from one row to the
        // next.
        LocalAdjustmentSettings changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal) << c.what;
        EXPECT_EQ(base == changed, c.equal) << c.what;
        EXPECT_EQ(base != changed, !c.equal) << c.what;
    }
}

TEST(LocalAdjustmentSpot, CopiesAreDeepAndKeepSkippedFields)
{
    LocalAdjustmentSpot source;
    // Equality ignores these three fields, so a copy that lost them would still compare equal.
    // That is why each is set away from its default here and read back one by one after copying.
    source.SpotFlag2 = true;
    source.BlurQuality = "cons";
    source.BlurNoiseFlag6 = true;
    // A text this long is kept on the heap, so a copy that shared its buffer would show when
    // copy.Name[0] is overwritten.
    source.Name = "a name longer than any small-string buffer holds";

    LocalAdjustmentSpot copy = source;
    EXPECT_TRUE(copy == source);
    EXPECT_TRUE(copy.SpotFlag2);
    EXPECT_EQ(copy.BlurQuality, "cons");
    EXPECT_TRUE(copy.BlurNoiseFlag6);

    // Changes one list in place, shortens another and edits the text, then looks at the source.
    // Element 2 of curve 'C' is 1, so writing 0.5 would be noticed if the two spots shared
    // storage.
    copy.ColorLightCCMaskCurve[2] = 0.5;
    copy.Extents.resize(2);
    copy.Name[0] = 'A';
    EXPECT_EQ(source.ColorLightCCMaskCurve, curvesByLetter().at('C'));
    EXPECT_EQ(source.Extents.size(), 4u);
    EXPECT_EQ(source.Name[0], 'a');

    // Assignment to an existing spot runs different code from the copy construction above, so it
    // is tested separately.
    LocalAdjustmentSpot assigned;
    assigned = source;
    EXPECT_TRUE(assigned == source);
    assigned.WaveletCurve6.clear();
    EXPECT_EQ(source.WaveletCurve6, curvesByLetter().at('K'));
    // The shared default lists are untouched by any of this.
    EXPECT_EQ(LocalAdjustmentSpot().ColorLightCCMaskCurve, curvesByLetter().at('C'));
}

TEST(LocalAdjustmentSettings, CopyingTheGroupCopiesEverySpot)
{
    LocalAdjustmentSettings original;
    original.Enabled = true;
    // Creates two default spots. Only the second gets a value of its own, while the first keeps
    // its default curves for the HHCurve check below.
    original.Spots.resize(2);
    original.Spots[1].ExposureCompensation = 1.5;

    LocalAdjustmentSettings copy = original;
    EXPECT_TRUE(copy == original);
    // Edits a number, empties a curve and adds a spot, all in the copy. The original must keep
    // 1.5, its 'B' curve and its two spots.
    copy.Spots[1].ExposureCompensation = -1.0;
    copy.Spots[0].HHCurve.clear();
    copy.Spots.emplace_back();
    EXPECT_EQ(original.Spots.size(), 2u);
    EXPECT_EQ(original.Spots[1].ExposureCompensation, 1.5);
    EXPECT_EQ(original.Spots[0].HHCurve, curvesByLetter().at('B'));

    // Overwriting the copy with an empty group drops its spots and must leave those of the
    // original in place.
    copy = LocalAdjustmentSettings();
    EXPECT_TRUE(copy.Spots.empty());
    EXPECT_EQ(original.Spots.size(), 2u);
}

TEST(LocalAdjustmentSpot, ShortListsReadAsDefaultsInsteadOfThrowing)
{
    struct Case {
        const char* what;
        std::vector<int> extents;
        int right, left, down, up;
    };
    // Right, Left, Down and Up read elements 0 to 3 in that order, and each missing one falls back
    // to 150 by itself. With {10, 20}, Right and Left give 10 and 20 while Down and Up give 150.
    const Case cases[] = {
        {"four extents", {10, 20, 30, 40}, 10, 20, 30, 40},
        {"five extents, the fifth ignored", {10, 20, 30, 40, 50}, 10, 20, 30, 40},
        {"two extents", {10, 20}, 10, 20, 150, 150},
        {"no extents", {}, 150, 150, 150, 150},
    };
    for (const Case& c : cases) {
        LocalAdjustmentSpot s;
        s.Extents = c.extents;
        EXPECT_EQ(s.extentAt(SpotSide::Right), c.right) << c.what;
        EXPECT_EQ(s.extentAt(SpotSide::Left), c.left) << c.what;
        EXPECT_EQ(s.extentAt(SpotSide::Down), c.down) << c.what;
        EXPECT_EQ(s.extentAt(SpotSide::Up), c.up) << c.what;
    }

    // The list has two elements, so index 1 is the last valid one and gives 0.25. Index 2 equals
    // the size and returns the fallback -1.0, and an empty list returns its fallback even at index
    // 0.
    const std::vector<double> curve{1.0, 0.25};
    EXPECT_EQ(valueAt(curve, 1, -1.0), 0.25);
    EXPECT_EQ(valueAt(curve, 2, -1.0), -1.0);
    EXPECT_EQ(valueAt(std::vector<double>(), 0, 7.0), 7.0);
}

// A null pointer means that there is no such spot, so callers must test the result before using
// it.
TEST(LocalAdjustmentSettings, MissingSpotReadsAsNone)
{
    LocalAdjustmentSettings group;
    EXPECT_EQ(group.spotAt(0), nullptr);
    group.Spots.resize(2);
    group.Spots[1].Name = "second";
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(group.spotAt(1), nullptr);
    EXPECT_EQ(group.spotAt(1)->Name, "second");
    // The index just past the end, equal to the number of spots, already counts as missing.
    EXPECT_EQ(group.spotAt(2), nullptr);
}

} // namespace
