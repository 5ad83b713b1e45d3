// The colour table set against the curve formulas in double precision.
#include "kxengine/colour/colortableset.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kxengine/core/engineoptions.h"

using namespace kxengine;

namespace {

// Slope of the linear part of CIE lightness, about 903.3. At the switch, x = 216/24389, it gives
// exactly 8, the same as 116 × cbrt(x) - 16, so the two branches meet.
constexpr double kappaRef = 24389.0 / 27.0;

// A linear segment near black joined to a power curve. Both thresholds are on the 0 to 1 scale,
// each in the input of its own direction, so the decode threshold is about the encode threshold
// times the slope: 0.00304 × 12.9231 = 0.039286 for sRGB.
struct CurveRef {
    double gamma, slope, offset, encodeThreshold, decodeThreshold;
};

// Written with std::pow, independently of the tables' exp/log form.
double encodeRef(const CurveRef& c, double x)
{
    // For sRGB at x = 0.5 the power branch gives 1.055 × 0.5^(1/2.4) - 0.055 = 0.7354, or about
    // 48192 on the 65535 scale.
    return x <= c.encodeThreshold ? c.slope * x : (1.0 + c.offset) * std::pow(x, 1.0 / c.gamma) - c.offset;
}

double decodeRef(const CurveRef& c, double x)
{
    return x <= c.decodeThreshold ? x / c.slope : std::pow((x + c.offset) / (1.0 + c.offset), c.gamma);
}

const CurveRef srgbRef{2.4, 12.9231, 0.055, 0.00304, 0.039286};
// The decode threshold is 0 in this and the next curve because they are used for encoding only;
// decodeRef() would give wrong values near black with them.
const CurveRef gamma22Ref{2.2, 4.5, 0.0954, 0.0176, 0.0};
const CurveRef gamma13Ref{1.3, 2.0, 0.009968, 0.016613, 0.0};
// Indexed by the denoise gamma choice. Set 2 is the one the default options are expected to
// select.
const CurveRef denoiseRef[3] = {
    {2.6, 11.0, 0.086603, 0.004921, 0.054127},
    {4.1, 5.0, 0.478793, 0.03089, 0.154449},
    {5.5, 10.0, 0.593503, 0.013189, 0.131889},
};

double lightnessRef(int i)
{
    const double x = i / 65535.0;
    // 327.68 is 32768 / 100, so a lightness of 100 becomes 32768. The switch falls at index 580.4:
    // entry 580 is the last linear one and 581 the first from the cube root.
    return (x > 216.0 / 24389.0 ? 116.0 * std::cbrt(x) - 16.0 : x * kappaRef) * 327.68;
}

double cubeRootRef(int i)
{
    const double x = i / 65535.0;
    // The linear branch starts at 16/116 and not at 0, so black gives 0.137931 × 327.68 = 45.197.
    return (x > 216.0 / 24389.0 ? std::cbrt(x) : (x * kappaRef + 16.0) / 116.0) * 327.68;
}

// Endpoints, the Lab switch, every curve's threshold and its neighbours, and
// a stride through the whole range.
std::vector<int> sampleIndices()
{
    std::vector<int> v = {0, 1, 2, 3, 579, 580, 581, 582, 32767, 32768, 65533, 65534, 65535};
    const double thresholds[] = {0.00304, 0.039286, 0.0176, 0.016613, 0.004921, 0.054127,
                                 0.03089, 0.154449, 0.013189, 0.131889};
    for (double t : thresholds) {
        // Truncation gives the last index on the linear side, and i + 1 is the first on the power
        // curve. For 0.00304 the product is 199.2, so the samples are 198 to 201, two on each
        // side.
        const int i = static_cast<int>(t * 65535.0);
        v.insert(v.end(), {i - 1, i, i + 1, i + 2});
    }
    // This adds 66 indices, from 5 to 64810; the stride is no power of two, so the samples do not
    // fall into a regular binary pattern.
    for (int i = 5; i < 65536; i += 997) {
        v.push_back(i);
    }
    return v;
}

// A double computed and stored as float lands within about one float step;
// the single-precision multiplication of the sRGB pair adds one more.
void expectTableMatches(const LUTf& table, const std::function<double(int)>& ref, const std::string& name)
{
    // The size is checked before any entry is read. A failed ASSERT leaves only this helper, so
    // the calling test goes on with its next table.
    ASSERT_EQ(table.size, 65536u) << name;
    for (int i : sampleIndices()) {
        const double expected = ref(i);
        // The tolerance is relative, about 0.016 at 65535, to follow the spacing of floats. The
        // small floor is for entries whose reference is 0 or close to it.
        const double tolerance = std::max(std::abs(expected) * 2.5e-7, 1e-12);
        EXPECT_NEAR(table.data[i], expected, tolerance) << name << " at " << i;
    }
}

// Points engineOptions at a record of its own for one test and puts the
// default tables back afterwards.
class ColorTableSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = engineOptions;
        // The pointer has to be set before the build, because initTables() takes the denoise gamma
        // choice from the options. googletest makes a new fixture for each test, so the options
        // start at their defaults.
        engineOptions = &options;
        ColorMath::initTables();
    }

    void TearDown() override
    {
        // The rebuild runs while engineOptions still points at the reset member. The saved pointer
        // goes back last, but before the fixture and its options are destroyed.
        options = EngineOptions();
        ColorMath::initTables();
        engineOptions = saved;
    }

    EngineOptions options;
    EngineOptions* saved = nullptr;
};

TEST_F(ColorTableSetTest, TablesFollowTheirCurvesAtSampledIndices)
{
    using namespace ColorMath;
    const double full = 65535.0;
    expectTableMatches(lightnessTable, lightnessRef, "lightness");
    expectTableMatches(cubeRootTable, cubeRootRef, "cube root");
    expectTableMatches(srgbEncodeUnitTable, [](int i) { return encodeRef(srgbRef, i / 65535.0); }, "sRGB encode unit");
    expectTableMatches(srgbEncodeTable, [&](int i) { return encodeRef(srgbRef, i / 65535.0) * full; }, "sRGB encode");
    expectTableMatches(srgbDecodeUnitTable, [](int i) { return decodeRef(srgbRef, i / 65535.0); }, "sRGB decode unit");
    expectTableMatches(srgbDecodeTable, [&](int i) { return decodeRef(srgbRef, i / 65535.0) * full; }, "sRGB decode");
    expectTableMatches(gamma22EncodeTable, [&](int i) { return encodeRef(gamma22Ref, i / 65535.0) * full; },
                       "gamma 2.2");
    expectTableMatches(gamma13EncodeTable, [&](int i) { return encodeRef(gamma13Ref, i / 65535.0) * full; },
                       "gamma 1.3");
    // The options were not changed in this test, so the denoise tables must follow the default
    // set, number 2.
    expectTableMatches(denoiseGammaEncodeTable,
                       [&](int i) { return encodeRef(denoiseRef[2], i / 65535.0) * full; }, "denoise encode");
    expectTableMatches(denoiseGammaDecodeTable,
                       [&](int i) { return decodeRef(denoiseRef[2], i / 65535.0) * full; }, "denoise decode");
}

TEST_F(ColorTableSetTest, FullScaleSrgbTablesAreTheUnitTablesTimes65535InFloat)
{
    using namespace ColorMath;
    for (int i = 0; i < 65536; ++i) {
        // Compared for equality, without a tolerance: the product has to be formed from the stored
        // float. Scaling the double first and rounding once could differ in the last bit.
        ASSERT_EQ(srgbEncodeTable.data[i], srgbEncodeUnitTable.data[i] * 65535.f) << i;
        ASSERT_EQ(srgbDecodeTable.data[i], srgbDecodeUnitTable.data[i] * 65535.f) << i;
    }
}

TEST_F(ColorTableSetTest, KnownEntries)
{
    using namespace ColorMath;
    struct Row {
        const char* name;
        const LUTf& table;
        int index;
        double expected;
        double tolerance;
    };
    // A tolerance of 0 asks for the exact value. Index 1 lies in the linear segment of both gamma
    // curves, so the entry there is simply the slope, 2.0 or 4.5. Indices 580 and 581 sit on
    // either side of the lightness switch.
    const Row rows[] = {
        {"lightness at black", lightnessTable, 0, 0.0, 0.0},
        {"lightness last linear entry", lightnessTable, 580, 2619.599, 0.001},
        {"lightness first cube-root entry", lightnessTable, 581, 2624.115, 0.001},
        {"lightness at white", lightnessTable, 65535, 32768.0, 0.002},
        {"cube root at black", cubeRootTable, 0, 45.197243, 1e-5},
        {"cube root at 1", cubeRootTable, 1, 45.236176, 1e-5},
        {"cube root first cube-root entry", cubeRootTable, 581, 67.818924, 1e-5},
        {"cube root at white", cubeRootTable, 65535, 327.68, 1e-4},
        {"sRGB encode at black", srgbEncodeTable, 0, 0.0, 0.0},
        {"sRGB encode at mid", srgbEncodeTable, 32768, 48191.95, 0.01},
        {"sRGB encode at white", srgbEncodeTable, 65535, 65535.0, 0.0},
        {"sRGB encode unit at white", srgbEncodeUnitTable, 65535, 1.0, 0.0},
        {"sRGB decode at mid", srgbDecodeTable, 32768, 14027.65, 0.01},
        {"sRGB decode at white", srgbDecodeTable, 65535, 65535.0, 0.01},
        {"denoise encode at mid", denoiseGammaEncodeTable, 32768, 53169.8, 0.02},
        {"denoise decode at mid", denoiseGammaDecodeTable, 32768, 8261.5, 0.01},
        {"gamma 1.3 at 1", gamma13EncodeTable, 1, 2.0, 1e-6},
        {"gamma 1.3 at mid", gamma13EncodeTable, 32768, 38181.85, 0.01},
        {"gamma 2.2 at 1", gamma22EncodeTable, 1, 4.5, 1e-6},
        {"gamma 2.2 at mid", gamma22EncodeTable, 32768, 46134.2, 0.01},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(r.table.data[r.index], r.expected, r.tolerance) << r.name;
    }
}

TEST_F(ColorTableSetTest, SizesAndClipFlags)
{
    using namespace ColorMath;
    struct Row {
        const char* name;
        const LUTf& table;
        int entry;
        unsigned clip;
    };
    // The entry column is the table's number in the set. A clip value of 0 means a lookup extends
    // the table at both ends instead of holding the end entries.
    const Row rows[] = {
        {"gamma 1.3", gamma13EncodeTable, 202, 0},
        {"denoise decode", denoiseGammaDecodeTable, 205, 0},
        {"denoise encode", denoiseGammaEncodeTable, 206, 0},
        {"gamma 2.2", gamma22EncodeTable, 208, 0},
        {"sRGB encode unit", srgbEncodeUnitTable, 210, 0},
        {"sRGB encode", srgbEncodeTable, 211, 0},
        {"sRGB decode unit", srgbDecodeUnitTable, 212, 0},
        {"sRGB decode", srgbDecodeTable, 213, 0},
        {"sRGB encode clip", srgbEncodeClipTable, 216, LUT_CLIP_BELOW | LUT_CLIP_ABOVE},
        {"lightness", lightnessTable, 217, LUT_CLIP_BELOW},
        {"cube root", cubeRootTable, 218, LUT_CLIP_BELOW},
    };
    for (const Row& r : rows) {
        // One entry for each 16-bit sample value, so a sample can serve as the index directly.
        EXPECT_EQ(r.table.size, 65536u) << r.name;
        EXPECT_EQ(r.table.getClip(), r.clip) << r.name;
        // Addresses are compared, so entry() must hand out the named table itself and not a copy
        // of it.
        EXPECT_EQ(&ColorTableSet::entry(r.entry), &r.table) << r.name;
    }
}

TEST_F(ColorTableSetTest, SetNumbersLinesFirstAndLeavesUnreadEntriesEmpty)
{
    // The Munsell lines come first in the set: entry k is line k.
    for (int k = 0; k < ColorMath::munsellLineCount; ++k) {
        EXPECT_EQ(&ColorTableSet::entry(k), &ColorMath::munsellHueTables[k]);
        EXPECT_GT(ColorTableSet::entry(k).size, 0u);
    }
    // Together with the eleven numbers in SizesAndClipFlags these cover 197 to 218 without a gap.
    // Giving one of them a table means moving it from this list to that one.
    for (int e : {197, 198, 199, 200, 201, 203, 204, 207, 209, 214, 215}) {
        const LUTf& t = ColorTableSet::entry(e);
        EXPECT_EQ(t.size, 0u) << e;
        EXPECT_EQ(t.data, nullptr) << e;
    }
}

TEST_F(ColorTableSetTest, ClipViewSharesEncodeDataWithoutOwningIt)
{
    using namespace ColorMath;
    EXPECT_EQ(srgbEncodeClipTable.data, srgbEncodeTable.data);
    EXPECT_EQ(srgbEncodeClipTable.size, srgbEncodeTable.size);
    EXPECT_EQ(srgbEncodeClipTable.maxIndex, srgbEncodeTable.maxIndex);
    EXPECT_EQ(srgbEncodeClipTable.lastIndex, srgbEncodeTable.lastIndex);
    // Just one of the two may own the shared block, otherwise it would be freed twice.
    EXPECT_FALSE(srgbEncodeClipTable.owner);
    EXPECT_TRUE(srgbEncodeTable.owner);

    // Rebuilding frees the old encode data; the view must follow the new data
    // and never free what it shares (the sanitizer build checks the latter).
    ColorMath::initTables();
    EXPECT_EQ(srgbEncodeClipTable.data, srgbEncodeTable.data);
    EXPECT_FALSE(srgbEncodeClipTable.owner);
    EXPECT_FLOAT_EQ(srgbEncodeClipTable[32768], srgbEncodeTable[32768]);
}

TEST_F(ColorTableSetTest, InterpolatingLookupOutsideTheTables)
{
    using namespace ColorMath;
    const float* l = lightnessTable.data;
    EXPECT_EQ(lightnessTable[-5.f], 0.f);
    // No clip above: the last segment is extended.
    EXPECT_FLOAT_EQ(lightnessTable[65536.f], l[65534] + 2.f * (l[65535] - l[65534]));
    EXPECT_GT(lightnessTable[70000.f], 32768.f);
    // Clipping below returns the first entry, which is about 45.197 in this table and not 0.
    EXPECT_EQ(cubeRootTable[-1.f], cubeRootTable.data[0]);

    // The upper clip already acts inside the last segment: 65534.5 gives the last entry, not the
    // mean of the last two.
    EXPECT_EQ(srgbEncodeClipTable[65534.5f], 65535.f);
    EXPECT_EQ(srgbEncodeClipTable[70000.f], 65535.f);
    EXPECT_EQ(srgbEncodeClipTable[-3.f], 0.f);
    const float* e = srgbEncodeTable.data;
    // The start entry is held at 65534 while the fraction grows freely, here to 4466. The last
    // step is about 0.44, so the result is near 67500.
    EXPECT_FLOAT_EQ(srgbEncodeTable[70000.f], e[65534] + (70000.f - 65534.f) * (e[65535] - e[65534]));
    EXPECT_GT(srgbEncodeTable[70000.f], 65535.f);
    // Below 0 the encode table extends its first (linear) segment.
    EXPECT_LT(srgbEncodeTable[-3.f], 0.f);
}

TEST_F(ColorTableSetTest, TablesRiseMonotonically)
{
    using namespace ColorMath;
    const LUTf* tables[] = {&lightnessTable,      &cubeRootTable,       &srgbEncodeUnitTable,
                            &srgbEncodeTable,     &srgbDecodeUnitTable, &srgbDecodeTable,
                            &gamma22EncodeTable,  &gamma13EncodeTable,  &denoiseGammaEncodeTable,
                            &denoiseGammaDecodeTable};
    for (std::size_t k = 0; k < std::size(tables); ++k) {
        for (int i = 1; i < 65536; ++i) {
            // Equal neighbours pass. A curve whose rounded constants made the power part begin
            // below the end of the linear segment would fail at its threshold.
            ASSERT_LE(tables[k]->data[i - 1], tables[k]->data[i]) << "table " << k << ", index " << i;
        }
    }
}

TEST_F(ColorTableSetTest, EncodeThenDecodeReturnsTheSample)
{
    using namespace ColorMath;
    struct Pair {
        const char* name;
        const LUTf& encode;
        const LUTf& decode;
    };
    const Pair pairs[] = {
        {"sRGB", srgbEncodeTable, srgbDecodeTable},
        {"denoise", denoiseGammaEncodeTable, denoiseGammaDecodeTable},
    };
    for (const Pair& p : pairs) {
        for (int i = 0; i < 65536; i += 251) {
            // The encoded value is read straight from the table, but it is rarely a whole number,
            // so decoding interpolates between two entries. The tolerance grows with the sample,
            // from 0.02 at black to about 0.086 near white.
            const float back = p.decode[p.encode.data[i]];
            EXPECT_NEAR(back, i, 0.02 + i * 1e-6) << p.name << " at " << i;
        }
    }
}

TEST_F(ColorTableSetTest, DenoiseGammaChoiceSelectsItsParameterSet)
{
    struct Case {
        const char* name;
        int choice;
        int set;
    };
    // Besides the three valid choices, one value above the range and one below it must both end at
    // set 2.
    const Case cases[] = {
        {"choice 0", 0, 0}, {"choice 1", 1, 1}, {"choice 2", 2, 2}, {"choice 7 as 2", 7, 2}, {"choice -1 as 2", -1, 2},
    };
    for (const Case& c : cases) {
        options.denoiseGammaChoice = c.choice;
        // A changed option has no effect on the tables until they are built again.
        ColorMath::initTables();
        const CurveRef& ref = denoiseRef[c.set];
        expectTableMatches(ColorMath::denoiseGammaEncodeTable,
                           [&](int i) { return encodeRef(ref, i / 65535.0) * 65535.0; }, c.name);
        expectTableMatches(ColorMath::denoiseGammaDecodeTable,
                           [&](int i) { return decodeRef(ref, i / 65535.0) * 65535.0; }, c.name);
    }
}

TEST_F(ColorTableSetTest, MissingOptionsFallBackToTheDefaultChoice)
{
    // Choice 0 is built first so that the tables differ from the default: its middle encode entry
    // is about 48870. If the build without options left them as they were, the checks for 53169.8
    // would fail.
    options.denoiseGammaChoice = 0;
    ColorMath::initTables();
    engineOptions = nullptr;
    ColorMath::initTables();
    engineOptions = &options;
    EXPECT_NEAR(ColorMath::denoiseGammaEncodeTable.data[32768], 53169.8, 0.02);
    EXPECT_NEAR(ColorMath::denoiseGammaDecodeTable.data[32768], 8261.5, 0.01);
}

TEST_F(ColorTableSetTest, LinearToneCurveIsIdentity)
{
    // ASSERT ends the test here on a null curve, before lcms is handed the pointer.
    ASSERT_NE(ColorMath::linearToneCurve, nullptr);
    EXPECT_TRUE(cmsIsToneCurveLinear(ColorMath::linearToneCurve));
    for (float x : {0.f, 0.25f, 0.5f, 1.f}) {
        EXPECT_NEAR(cmsEvalToneCurveFloat(ColorMath::linearToneCurve, x), x, 1e-6);
    }
}

TEST(ColorTableSetDeathTest, EntryOutsideTheSetIsFatal)
{
    // 219 is the first number past the end, as 218 is the cube root table. EXPECT_DEATH runs the
    // call in a child process and looks for the text in its error output, so the wording of the
    // condition is part of the test.
    EXPECT_DEATH(ColorTableSet::entry(219), "index >= 0 && index < entryCount");
    EXPECT_DEATH(ColorTableSet::entry(-1), "index >= 0 && index < entryCount");
}

} // namespace
