// Munsell hue correction: the stated lookups, zone and band edges, the chroma
// limits, bad input, and two outside checks against the Munsell renotation
// data (real colours, D50 Lab): lines on a renotation hue follow its samples,
// and a colour whose chroma is raised lands on the hue of its Munsell sample
// at the higher chroma.
#include "kxengine/colour/munsellcorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kxengine/colour/munsellchainbounds.h"
#include "kxengine/colour/munsellchains.h"
#include "kxengine/colour/munsellhuetables.h"

using namespace kxengine;

namespace {

// Line k's entry j, as the lookup reads it.
float entry(int line, int j)
{
    // Raw table access with no clamping of j. Callers keep j inside the line's filled entries;
    // where a line may be shorter than the chroma asks for, they take min(u, lastFilled) first.
    return ColorMath::munsellHueTables[line].data[j];
}

// Line value at a real chroma: the line is straight between integer entries.
double lineAt(int line, double chroma)
{
    // Truncation picks the entry below the chroma, and the next one is read as well, so the chroma
    // must be non-negative and below the line's last filled entry. A chroma of 9.895 gives j = 9
    // and f = 0.895, that is 0.105 of entry 9 plus 0.895 of entry 10.
    const int j = static_cast<int>(chroma);
    const double f = chroma - j;
    return entry(line, j) * (1.0 - f) + entry(line, j + 1) * f;
}

// Results of one direct table lookup. The defaults stand for "no line": found stays false and both
// hues stay 0, so shift and hueAtNew mean something only once found has been checked.
struct Lookup {
    bool found = false;
    float shift = 0.f;
    float hueAtNew = 0.f;
};

// The new chroma comes before the old one here, as in the library calls, while the row tables in
// the tests list the old chroma first. Swapping the two compiles without complaint and turns the
// shift the other way.
Lookup lookup(float lightness, float hue, float chromaNew, float chromaOld, int zone)
{
    Lookup r;
    ColorMath::lookupMunsellHue(lightness, hue, chromaNew, chromaOld, r.shift, zone, r.hueAtNew, r.found);
    return r;
}

// A value no operation writes, to tell "left as preset" from "wrote 0".
constexpr float untouched = 123.f;

// The hue tables are state shared by the whole process, not members of the fixture. A test that
// changes them has to restore them before it ends, because the other tests in the suite read the
// same tables.
class MunsellCorrectionTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Rows built from entry() must therefore be
    // made inside the test bodies: at static initialisation the tables would not be filled yet.
    static void SetUpTestSuite() { ColorMath::fillMunsellTables(); }
};

TEST_F(MunsellCorrectionTest, StatedLookups)
{
    struct Row {
        const char* name;
        int zone;
        float lightness, hue, chromaOld, chromaNew;
        double hueAtNew, shift;
    };
    const Row rows[] = {
        {"zone 3, lowest line of band 45-55", 3, 50.f, entry(3, 20), 20.5f, 40.5f, 2.06875, -0.035},
        {"zone 1, line 120 read at its index limit 70", 1, 40.f, entry(120, 30), 30.5f, 100.5f, -1.88, 0.055},
        {"zone 2, inside line 90's window", 2, 90.f, entry(90, 30) + 0.03f, 30.5f, 50.5f, 1.34, -0.01875},
        {"zone 3, old chroma 139.99 reads entry 139", 3, 70.f, entry(13, 139), 139.99f, 100.f, 2.405, 0.039},
    };
    for (const Row& r : rows) {
        const Lookup got = lookup(r.lightness, r.hue, r.chromaNew, r.chromaOld, r.zone);
        // A miss ends the test here, since the default zeros would make the two comparisons below
        // meaningless.
        ASSERT_TRUE(got.found) << r.name;
        EXPECT_NEAR(got.hueAtNew, r.hueAtNew, 2e-6) << r.name;
        EXPECT_NEAR(got.shift, r.shift, 2e-6) << r.name;
    }
}

TEST_F(MunsellCorrectionTest, NewChromaAboveTheLimitIsReadAtTheIndexLimit)
{
    // Line 3 from entry 20 (2.10375) to entry 139 (1.8585).
    const float hue = entry(3, 20);
    // The preset proves that the call wrote the result. The new chroma of 150 is cut to index 139,
    // so the expected value is 1.8585 - 2.10375 = -0.24525.
    float shift = untouched;
    ColorMath::munsellHueShift(50.f, hue, 150.f, 20.5f, shift);
    EXPECT_NEAR(shift, -0.24525, 2e-6);
    float correction = untouched;
    float lightnessShift = untouched;
    ColorMath::munsellHueCorrection(false, 50.f, 50.f, hue, 150.f, 20.5f, correction, lightnessShift);
    EXPECT_NEAR(correction, -0.24525, 2e-6);
    // With the lightness flag off, the second output must not be written at all, not even with 0.
    EXPECT_EQ(lightnessShift, untouched);
}

// The lightness shift is the hue found at the old lightness minus the hue found at the new one,
// both at the new chroma: 2.0575 - 2.06875 = -0.01125. The second lookup takes place only if the
// flag is set and the lightness change is strictly greater than 6.
TEST_F(MunsellCorrectionTest, LightnessChangeAddsTheHueOfTheOldLightness)
{
    struct Row {
        const char* name;
        bool correctLightness;
        float lightnessOld;
        float lightnessShift;
    };
    // The second lookup finds line 2 of band 55-65 at chroma 40 (2.0575)
    // against line 3's 2.06875 at the new lightness.
    const Row rows[] = {
        {"change above 6", true, 60.f, -0.01125f},
        {"change of 5 is not above 6", true, 55.f, untouched},
        {"change exactly 6", true, 56.f, untouched},
        {"flag off", false, 60.f, untouched},
    };
    for (const Row& r : rows) {
        // Both presets are renewed for each row, so that a value written for an earlier row can't
        // pass for a result of this one.
        float shift = untouched;
        float lightnessShift = untouched;
        ColorMath::munsellHueCorrection(r.correctLightness, 50.f, r.lightnessOld, entry(3, 20), 40.5f, 20.5f, shift,
                                        lightnessShift);
        // The chroma part is the same -0.035 in all four rows: the lightness part goes into its
        // own output and is not added to this one.
        EXPECT_NEAR(shift, -0.035, 2e-6) << r.name;
        EXPECT_NEAR(lightnessShift, r.lightnessShift, 2e-6) << r.name;
    }
}

TEST_F(MunsellCorrectionTest, SecondLookupMatchesTheHueAtTheNewChroma)
{
    // Line 151 (band 35-45) bends strongly: at chroma 80 it lies far from
    // where it passes at chroma 10, so only a lookup at chroma 80 finds it.
    const float hue = entry(151, 80);
    const Lookup first = lookup(50.f, hue, 80.5f, 10.5f, 1);
    ASSERT_TRUE(first.found);
    float shift = untouched;
    float lightnessShift = untouched;
    ColorMath::munsellHueCorrection(true, 50.f, 40.f, hue, 80.5f, 10.5f, shift, lightnessShift);
    // Exact equality is right here because both calls do the same first lookup. The lightness part
    // below is a difference of two floats and gets a small tolerance.
    EXPECT_EQ(shift, first.shift);
    EXPECT_NEAR(lightnessShift, entry(151, 80) - first.hueAtNew, 1e-6);
}

// A bound that a square bracket closes holds the hue equal to it; a
// parenthesis does not.
TEST_F(MunsellCorrectionTest, BracketsDecideTheBounds)
{
    struct Row {
        const char* name;
        int zone;
        float lightness, hue;
        int line;  // the line expected to match; -1 for none
    };
    const Row rows[] = {
        {"[T138 - 0.035 holds", 1, 10.f, entry(138, 20) - 0.035f, 138},
        {"(T5 - 0.035 does not", 3, 30.f, entry(5, 20) - 0.035f, -1},
        {"T41 + 0.035] holds", 3, 30.f, entry(41, 20) + 0.035f, 41},
        {"(T44 - 0.035 does not", 4, 10.f, entry(44, 20) - 0.035f, -1},
        {"T50 + 0.035] holds", 4, 10.f, entry(50, 20) + 0.035f, 50},
    };
    for (const Row& r : rows) {
        // An old chroma of 20.5 is truncated to entry 20, the entry from which the rows build
        // their bounds, and the new chroma of 30.5 reads entry 30, which the checks below expect.
        const Lookup got = lookup(r.lightness, r.hue, 30.5f, 20.5f, r.zone);
        if (r.line < 0) {
            // These hues sit on the outer, open end of the chain, so no neighbouring line takes
            // them over and the lookup as a whole must fail.
            EXPECT_FALSE(got.found) << r.name;
        } else {
            ASSERT_TRUE(got.found) << r.name;
            // The lookup doesn't report which line it used, so the line is recognised by its exact
            // table value at the new chroma.
            EXPECT_EQ(got.hueAtNew, entry(r.line, 30)) << r.name;
        }
    }
    // T138 + 0.052) leaves the hue to the lines above, whatever they say.
    const Lookup above = lookup(10.f, entry(138, 20) + 0.052f, 30.5f, 20.5f, 1);
    EXPECT_FALSE(above.found && above.hueAtNew == entry(138, 30));
}

TEST_F(MunsellCorrectionTest, ChromaOutsideTheLimitsIsLeftAlone)
{
    // Old chroma is accepted from 6 up to, but not including, 140, so 5.99 and 140 are the nearest
    // rejected values. The lightness change of 20 would call for the second lookup too, which
    // shows that the chroma check comes before both.
    for (float chromaOld : {5.99f, 140.f, 200.f, -10.f, std::numeric_limits<float>::quiet_NaN()}) {
        float shift = untouched;
        float lightnessShift = untouched;
        ColorMath::munsellHueCorrection(true, 50.f, 70.f, entry(3, 20), 40.f, chromaOld, shift, lightnessShift);
        // Rejected chroma leaves the preset in place. This differs from an accepted chroma for
        // which no line is found, where munsellHueCorrection writes a shift of 0.
        EXPECT_EQ(shift, untouched) << chromaOld;
        EXPECT_EQ(lightnessShift, untouched) << chromaOld;
        float single = untouched;
        ColorMath::munsellHueShift(50.f, entry(3, 20), 40.f, chromaOld, single);
        EXPECT_EQ(single, untouched) << chromaOld;
    }
}

TEST_F(MunsellCorrectionTest, HueZones)
{
    struct Row {
        float hue;
        int zone;
    };
    // The zones are open intervals: 1 is (-2.48, -0.55), 2 is (0.44, 1.52), 3 is (1.87, 3.09) and
    // 4 is (-0.27, 0.44). Their end points belong to no zone, so 0.44 gives 0 although zones 4 and
    // 2 meet there. The hues -0.4 and 1.7 lie in the gaps between zones.
    const Row rows[] = {
        {-0.55f, 0}, {0.44f, 0}, {1.52f, 0}, {1.87f, 0}, {3.09f, 0}, {-2.48f, 0}, {-0.27f, 0},
        {-2.4799f, 1}, {-0.5501f, 1}, {0.4401f, 2}, {1.5199f, 2}, {1.8701f, 3}, {3.0899f, 3},
        {-0.2699f, 4}, {0.4399f, 4}, {-0.4f, 0}, {1.7f, 0}, {3.1f, 0}, {-2.6f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ColorMath::munsellHueZone(r.hue), r.zone) << r.hue;
        // Lightness and both chromas are valid here, so the hue alone is the reason that nothing
        // is written.
        if (r.zone == 0) {
            float shift = untouched;
            ColorMath::munsellHueShift(50.f, r.hue, 40.f, 20.f, shift);
            EXPECT_EQ(shift, untouched) << r.hue;
        }
    }
}

TEST_F(MunsellCorrectionTest, LightnessBands)
{
    struct Row {
        const char* name;
        int zone;
        float lightness;
        int firstLine;  // first link of the band's chain; -1 for none
    };
    const Row rows[] = {
        {"zone 1 at 5", 1, 5.f, -1},
        {"zone 1 just above 5", 1, 5.0001f, 138},
        {"zone 1 at 15", 1, 15.f, 137},
        {"zone 1 just below 15", 1, 14.9999f, 138},
        {"zone 1 at 35", 1, 35.f, 130},
        {"zone 1 just below 85", 1, 84.9999f, 126},
        {"zone 1 at 85", 1, 85.f, -1},
        {"zone 2 at 15", 2, 15.f, -1},
        {"zone 2 just above 15", 2, 15.0001f, 105},
        {"zone 2 at 94.9", 2, 94.9f, 98},
        {"zone 2 at 95", 2, 95.f, -1},
        {"zone 3 at 25", 3, 25.f, 41},
        {"zone 3 just below 25", 3, 24.9999f, -1},
        {"zone 3 at 75", 3, 75.f, 36},
        {"zone 4 at 25", 4, 25.f, 48},
        {"zone 4 at 35", 4, 35.f, -1},
        {"zone 0", 0, 50.f, -1},
        {"zone 5", 5, 50.f, -1},
        {"NaN lightness", 1, std::numeric_limits<float>::quiet_NaN(), -1},
        {"negative lightness", 4, -20.f, -1},
    };
    for (const Row& r : rows) {
        // A null chain is the ordinary answer for a zone or lightness without lines, so callers
        // have to test the pointer before they follow it.
        const ColorMath::MunsellChain* chain = ColorMath::munsellChain(r.zone, r.lightness);
        if (r.firstLine < 0) {
            EXPECT_EQ(chain, nullptr) << r.name;
        } else {
            ASSERT_NE(chain, nullptr) << r.name;
            EXPECT_EQ(chain->links[0].line, r.firstLine) << r.name;
        }
    }
    // At exactly L* 5 a colour on line 138 is not corrected; just above it is.
    const float hue = entry(138, 20);
    EXPECT_FALSE(lookup(5.f, hue, 30.5f, 20.5f, 1).found);
    EXPECT_TRUE(lookup(5.0001f, hue, 30.5f, 20.5f, 1).found);
}

TEST_F(MunsellCorrectionTest, OldChromaConditionsAndShortLines)
{
    // Line 138 takes part only up to u = 45.
    EXPECT_FALSE(lookup(10.f, entry(138, 49), 60.f, 50.5f, 1).found);
    const Lookup at45 = lookup(10.f, entry(138, 45), 60.f, 45.5f, 1);
    ASSERT_TRUE(at45.found);
    EXPECT_EQ(at45.hueAtNew, entry(138, 49));

    // Line 83 has 50 entries but takes part up to u = 84: it compares its
    // last entry and is read no further than entry 49.
    const Lookup line83 = lookup(30.f, entry(83, 49), 80.5f, 60.5f, 2);
    ASSERT_TRUE(line83.found);
    EXPECT_EQ(line83.hueAtNew, entry(83, 49));
    // Old chroma 60 and new chroma 80 both end at entry 49, so the difference is exactly 0 and
    // needs no tolerance.
    EXPECT_EQ(line83.shift, 0.f);

    // Zone 4 picks its lines by old chroma: at u = 75 only lines 48, 45, 42.
    const Lookup red = lookup(10.f, entry(42, 75), 30.5f, 75.5f, 4);
    ASSERT_TRUE(red.found);
    EXPECT_EQ(red.hueAtNew, entry(42, 30));
}

// The lines' layout (zone, bands, size) is generated apart from the chains;
// both must agree, or a chain would read past a line or a line would serve
// no band.
TEST_F(MunsellCorrectionTest, ChainsAgreeWithTheLineLayout)
{
    // Lower edge of the first band of zones 1 to 4. Together with the band counts below and a band
    // height of 10 this gives the ranges 5-85, 15-95, 25-85 and 5-35.
    const float lowest[4] = {5, 15, 25, 5};
    const int bands[4] = {8, 8, 6, 3};
    std::vector<int> uses(ColorMath::munsellLineCount, 0);
    for (int zone = 1; zone <= 4; ++zone) {
        for (int band = 0; band < bands[zone - 1]; ++band) {
            const float low = lowest[zone - 1] + 10.f * band;
            // Asks at the middle of the band, away from the edges and their differing inclusive
            // rules. For zone 2, band 3, low is 15 + 30 = 45 and the lightness asked for is 50.
            const ColorMath::MunsellChain* chain = ColorMath::munsellChain(zone, low + 5.f);
            ASSERT_NE(chain, nullptr) << "zone " << zone << " band " << low;
            ASSERT_LE(chain->count, ColorMath::munsellChainMaxLength);
            for (int i = 0; i < chain->count; ++i) {
                const ColorMath::MunsellChainLink& link = chain->links[i];
                const MunsellLineParams& p = ColorMath::munsellLineParams(link.line);
                const std::string where = "zone " + std::to_string(zone) + " band " + std::to_string(int(low)) +
                                          " line " + std::to_string(int(link.line));
                EXPECT_EQ(p.zone, zone) << where;
                // A line may serve several neighbouring bands, so its own range has to contain the
                // chain's band but need not equal it.
                EXPECT_LE(p.bandLow, low) << where;
                EXPECT_GE(p.bandHigh, low + 10.f) << where;
                // indexLimit is the highest index that may be read, not a count, so the line needs
                // at least one entry more than that number.
                EXPECT_GT(p.entries, link.indexLimit) << where;
                EXPECT_LE(link.oldChromaMin, link.oldChromaMax) << where;
                // The a and b of a bound are positions within this chain, not line numbers, which
                // is why they are compared with the chain's count.
                for (const ColorMath::MunsellHueBound* b : {&link.low, &link.high}) {
                    EXPECT_LT(b->a, chain->count) << where;
                    EXPECT_LT(b->b, chain->count) << where;
                }
                // Counted over all zones and bands, so that a line left out of every chain shows
                // up as 0 at the end. More than one use is normal.
                ++uses[link.line];
            }
        }
    }
    for (int k = 0; k < ColorMath::munsellLineCount; ++k) {
        EXPECT_GE(uses[k], 1) << "line " << k << " serves no chain";
    }
}

// In bands 5-65 of zone 1 the last line is bounded by (T + 0.035) / 2, which
// lies above the zone's end: that line takes every remaining hue of the zone.
TEST_F(MunsellCorrectionTest, LastLineOfZone1TakesTheRestOfTheZone)
{
    for (int line : {196, 195, 194, 193, 192, 191}) {
        const int last = ColorMath::munsellLineParams(line).lastFilled;
        for (int u = 6; u < 140; ++u) {
            // The bound clears the end of the zone as long as T is above -1.135. With T = -0.85,
            // for example, it is (-0.85 + 0.035) / 2 = -0.4075, well past -0.55. Short lines are
            // compared by their last filled entry, hence the min.
            EXPECT_GT((entry(line, std::min(u, last)) + 0.035f) / 2.f, -0.55f) << "line " << line << " u " << u;
        }
    }
    // -0.5501 is just inside zone 1, whose end at -0.55 is open, so this is about the last hue
    // that the final line must still take.
    const Lookup edge = lookup(50.f, -0.5501f, 30.5f, 20.5f, 1);
    ASSERT_TRUE(edge.found);
    EXPECT_EQ(edge.hueAtNew, entry(192, 30));
}

// The middle of every lightness band of each zone (0 past the zone's last).
constexpr float bandCentres[4][8] = {
    {10, 20, 30, 40, 50, 60, 70, 80},
    {20, 30, 40, 50, 60, 70, 80, 90},
    {30, 40, 50, 60, 70, 80, 0, 0},
    {10, 20, 30, 0, 0, 0, 0, 0},
};

// Every line, met at its own hue at an old chroma where it takes part, is the
// line the chain finds, and an unchanged chroma turns nothing. This holds only
// while the chain's lines keep their hue order at every chroma.
TEST_F(MunsellCorrectionTest, EveryLineClaimsItsOwnHue)
{
    int checked = 0;
    for (int zone = 1; zone <= 4; ++zone) {
        for (float lightness : bandCentres[zone - 1]) {
            // Zeros only pad the shorter zones to eight columns and are not lightness values to
            // test.
            if (lightness == 0) {
                continue;
            }
            const ColorMath::MunsellChain* chain = ColorMath::munsellChain(zone, lightness);
            ASSERT_NE(chain, nullptr);
            for (int i = 0; i < chain->count; ++i) {
                const ColorMath::MunsellChainLink& link = chain->links[i];
                const int last = ColorMath::munsellLineParams(link.line).lastFilled;
                // Stays within both the link's own old-chroma range and the general range 6 to
                // 139, because outside either of them the line is not expected to answer.
                for (int u = std::max<int>(6, link.oldChromaMin); u <= std::min<int>(link.oldChromaMax, 139); ++u) {
                    const float hue = entry(link.line, std::min(u, last));
                    // The added 0.5 keeps the chroma clear of an integer edge, and truncation
                    // brings it back to u. Old and new chroma are equal, so both readings use the
                    // same entry and the shift must be exactly 0.
                    const Lookup got = lookup(lightness, hue, u + 0.5f, u + 0.5f, zone);
                    ASSERT_TRUE(got.found) << "zone " << zone << " L " << lightness << " line " << int(link.line)
                                           << " u " << u;
                    EXPECT_EQ(got.hueAtNew, hue) << "zone " << zone << " L " << lightness << " line "
                                                 << int(link.line) << " u " << u;
                    EXPECT_EQ(got.shift, 0.f);
                    ++checked;
                }
            }
        }
    }
    // Guards against a test that passes because the loops did nothing, for instance if the
    // old-chroma ranges came out empty.
    EXPECT_GT(checked, 10000);
}

// Renotation samples (hue, value, Munsell chroma, D50 L*, a*, b*, hue angle)
// on the lines that stand for that renotation hue and value.
struct Sample {
    const char* notation;
    double L, a, b, h;
};

// One table line with the samples it is held to, listed by rising Munsell chroma so that they
// check the line's course along its length and not at a single point.
struct LineSamples {
    int line;
    std::vector<Sample> samples;
};

TEST_F(MunsellCorrectionTest, FittedLinesFollowTheRenotationData)
{
    const LineSamples lines[] = {
        {53, {{"7.5R 5/2", 51.099524, 8.467129, 5.119981, 0.543860},
              {"7.5R 5/6", 51.295955, 26.366299, 17.273356, 0.579973},
              {"7.5R 5/10", 51.474557, 43.151581, 30.100996, 0.609089},
              {"7.5R 5/14", 51.629595, 58.695661, 42.968861, 0.631922},
              {"7.5R 5/16", 51.704155, 66.445123, 50.088274, 0.645947}}},
        {94, {{"10YR 5/2", 51.163894, 4.197791, 12.717887, 1.251986},
              {"10YR 5/6", 51.391983, 12.057023, 38.687604, 1.268685},
              {"10YR 5/10", 51.510290, 17.137694, 62.935644, 1.304937},
              {"10YR 5/12", 51.543280, 18.553297, 76.058432, 1.331534}}},
        {91, {{"10YR 8/4", 80.825619, 6.468484, 25.942124, 1.326436},
              {"10YR 8/8", 81.038413, 13.184935, 51.181845, 1.318669},
              {"10YR 8/14", 81.230736, 20.889820, 88.672865, 1.339432},
              {"10YR 8/20", 81.307628, 24.440485, 125.202393, 1.378013}}},
        {21, {{"2.5G 5/4", 51.057484, -19.778940, 10.291206, 2.661828},
              {"2.5G 5/10", 51.095312, -50.059417, 23.833893, 2.697237},
              {"2.5G 5/16", 51.101164, -82.401994, 34.688933, 2.743139},
              {"2.5G 5/20", 51.092496, -104.222460, 39.482564, 2.779469},
              {"2.5G 5/24", 51.082207, -124.795607, 42.741013, 2.811626}}},
        {192, {{"5P 5/4", 50.879208, 10.778987, -12.273596, -0.850142},
               {"5P 5/10", 50.646842, 28.502269, -29.936306, -0.809932},
               {"5P 5/16", 50.374568, 47.443857, -46.423715, -0.774531},
               {"5P 5/20", 50.171761, 60.562498, -56.880078, -0.754053}}},
        {195, {{"5P 2/4", 20.078446, 13.668989, -13.710438, -0.786912},
               {"5P 2/10", 19.798734, 34.113261, -30.410908, -0.728082},
               {"5P 2/18", 19.286656, 63.474247, -51.031740, -0.677160},
               {"5P 2/28", 18.185209, 109.837336, -79.910726, -0.628969}}},
    };
    // Lines standing on a renotation hue meet its samples this closely (rad);
    // the fitting tool holds lines between two renotation hues to 0.025.
    const double tolerance = 0.01;
    for (const LineSamples& l : lines) {
        const MunsellLineParams& p = ColorMath::munsellLineParams(l.line);
        for (const Sample& s : l.samples) {
            const double chroma = std::hypot(s.a, s.b);
            // Needed before lineAt, which also reads the entry after the truncated chroma. A
            // chroma strictly below lastFilled keeps that second read within the filled part.
            ASSERT_LT(chroma, p.lastFilled) << s.notation;
            // The samples' own L* lies in the line's band.
            EXPECT_GE(s.L, p.bandLow) << s.notation;
            EXPECT_LT(s.L, p.bandHigh) << s.notation;
            // Checks the typed-in sample itself: its stated angle must agree with its a* and b*,
            // so that a copying slip isn't mistaken for a badly fitted line.
            EXPECT_NEAR(std::atan2(s.b, s.a), s.h, 2e-6) << s.notation;
            // Compares at the sample's real chroma by interpolation. The lookup reads whole
            // entries, which would mix the rounding of the chroma into the fitting error.
            EXPECT_NEAR(lineAt(l.line, chroma), s.h, tolerance) << "line " << l.line << " at " << s.notation;
        }
    }
}

TEST_F(MunsellCorrectionTest, RaisedChromaKeepsTheMunsellHue)
{
    // Two samples of the same Munsell hue and value. The colour starts at low, is raised to the
    // Lab chroma of high, and should arrive at the hue angle of high.
    struct Pair {
        Sample low, high;
    };
    const Pair pairs[] = {
        {{"10R 5/4", 51.229012, 16.813674, 14.375726, 0.707391}, {"10R 5/14", 51.662235, 53.185377, 57.999068, 0.828666}},
        {{"2.5YR 6/4", 61.286236, 14.783346, 17.185399, 0.860395},
         {"2.5YR 6/16", 61.769208, 48.961973, 79.490277, 1.018732}},
        {{"7.5YR 4/2", 40.888545, 6.607630, 11.792922, 1.060076},
         {"7.5YR 4/8", 41.160115, 20.163966, 45.643971, 1.154811}},
        {{"7.5PB 3/4", 30.099255, 4.541006, -19.061262, -1.336924},
         {"7.5PB 3/16", 28.854972, 31.028161, -65.834602, -1.130367}},
        {{"2.5G 4/4", 40.777166, -19.787853, 9.655280, 2.687640},
         {"2.5G 4/20", 40.789524, -103.025993, 33.940175, 2.823356}},
        {{"7.5GY 5/4", 51.156093, -15.135456, 19.144143, 2.239782},
         {"7.5GY 5/14", 51.321840, -47.077893, 74.061724, 2.137023}},
        {{"5P 5/4", 50.879208, 10.778987, -12.273596, -0.850142}, {"5P 5/20", 50.171761, 60.562498, -56.880078, -0.754053}},
        {{"10RP 3/4", 30.500871, 21.142108, 3.217126, 0.151008},
         {"10RP 3/16", 30.845400, 75.110687, 7.033648, 0.093371}},
        {{"10B 6/4", 60.820547, -8.256973, -14.149554, -2.099032},
         {"10B 6/14", 59.936008, -30.091409, -55.720406, -2.065963}},
    };
    for (const Pair& p : pairs) {
        const float lightness = static_cast<float>(p.low.L);
        const float hue = static_cast<float>(std::atan2(p.low.b, p.low.a));
        // For the first pair this gives about 22.1, and the new chroma below about 78.7, so the
        // lookup compares the hue at entry 22 and reads the result at entry 78.
        const float chromaOld = static_cast<float>(std::hypot(p.low.a, p.low.b));
        const float chromaNew = static_cast<float>(std::hypot(p.high.a, p.high.b));
        float shift = untouched;
        float lightnessShift = 0.f;
        // Old and new lightness are the same, so despite the flag the second lookup is not made
        // and lightnessShift keeps its preset 0.
        ColorMath::munsellHueCorrection(true, lightness, lightness, hue, chromaNew, chromaOld, shift, lightnessShift);
        ASSERT_NE(shift, untouched) << p.low.notation;
        EXPECT_EQ(lightnessShift, 0.f) << p.low.notation;
        const double kept = hue + shift - p.high.h;
        EXPECT_NEAR(kept, 0.0, 0.03) << p.low.notation << " raised to " << p.high.notation;
        // Far better than leaving the hue alone.
        const double left = hue - p.high.h;
        // This is the stricter test where the hue moves by less than 0.05. For 10B 6/4 the
        // uncorrected error is about 0.033, so the limit becomes 0.5 * 0.033 + 0.005, about 0.022.
        // For larger errors the fixed 0.03 above decides.
        EXPECT_LT(std::abs(kept), 0.5 * std::abs(left) + 0.005) << p.low.notation;
    }
}

TEST_F(MunsellCorrectionTest, WrappersAgreeAndAnUnchangedChromaTurnsNothing)
{
    // A fixed seed makes the generator repeat its sequence from run to run, so a failing colour
    // can be met again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> lightness(0.f, 100.f);
    std::uniform_real_distribution<float> hue(-3.14159f, 3.14159f);
    // Reaches past both chroma limits, 6 and 140, so the comparison also covers colours that the
    // two functions leave alone.
    std::uniform_real_distribution<float> chroma(0.f, 160.f);
    int corrected = 0;
    for (int i = 0; i < 20000; ++i) {
        const float L = lightness(rng);
        const float h = hue(rng);
        const float c0 = chroma(rng);
        const float c1 = chroma(rng);
        float single = untouched;
        ColorMath::munsellHueShift(L, h, c1, c0, single);
        float shift = untouched;
        float lightnessShift = untouched;
        ColorMath::munsellHueCorrection(false, L, L, h, c1, c0, shift, lightnessShift);
        // Both outputs start from the same preset, so exact equality also requires the two
        // functions to agree on when they write nothing.
        ASSERT_EQ(single, shift) << L << " " << h << " " << c0 << " " << c1;
        ASSERT_EQ(lightnessShift, untouched);
        if (shift != untouched && shift != 0.f) {
            ++corrected;
            // A rough ceiling on the turn for any pair of chromas. A mismatched line or a read
            // outside the filled entries would be likely to break it.
            ASSERT_LT(std::abs(shift), 0.6f) << L << " " << h << " " << c0 << " " << c1;
        }
        float same = untouched;
        ColorMath::munsellHueShift(L, h, c0, c0, same);
        if (same != untouched) {
            // The hue here is random and seldom on a line, so a shift of exactly 0 confirms that
            // the turn is measured between two points of the line and not from the colour to the
            // line.
            ASSERT_EQ(same, 0.f) << L << " " << h << " " << c0;
        }
    }
    EXPECT_GT(corrected, 1000);
}

TEST_F(MunsellCorrectionTest, BadInputFindsNoLineOrASafeOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float hue = entry(3, 20);
    struct Row {
        const char* name;
        int zone;
        float lightness, hue, chromaOld, chromaNew;
        bool found;
    };
    // The direct lookup is more lenient than the wrappers: an infinite old chroma is compared at
    // entry 139 and still finds its line, while munsellHueCorrection rejects 140 and above. The
    // new chroma is limited at both ends, so 1e30 and -40 give finite results, but NaN finds
    // nothing.
    const Row rows[] = {
        {"zone 0", 0, 50.f, hue, 20.5f, 40.5f, false},
        {"zone 5", 5, 50.f, hue, 20.5f, 40.5f, false},
        {"negative zone", -1, 50.f, hue, 20.5f, 40.5f, false},
        {"NaN lightness", 3, nan, hue, 20.5f, 40.5f, false},
        {"NaN hue", 3, 50.f, nan, 20.5f, 40.5f, false},
        {"NaN old chroma", 3, 50.f, hue, nan, 40.5f, false},
        {"NaN new chroma", 3, 50.f, hue, 20.5f, nan, false},
        {"old chroma below 6", 3, 50.f, hue, 3.f, 40.5f, false},
        {"infinite old chroma", 3, 50.f, entry(3, 139), inf, 40.5f, true},
        {"huge new chroma", 3, 50.f, hue, 20.5f, 1e30f, true},
        {"negative new chroma", 3, 50.f, hue, 20.5f, -40.f, true},
    };
    for (const Row& r : rows) {
        float shift = untouched;
        float hueAtNew = untouched;
        bool found = false;
        // Calls the library directly because the lookup() helper starts from zeros, which could
        // not show whether a failed lookup left its outputs alone.
        ColorMath::lookupMunsellHue(r.lightness, r.hue, r.chromaNew, r.chromaOld, shift, r.zone, hueAtNew, found);
        EXPECT_EQ(found, r.found) << r.name;
        if (r.found) {
            EXPECT_TRUE(std::isfinite(shift) && std::isfinite(hueAtNew)) << r.name;
        } else {
            EXPECT_EQ(shift, untouched) << r.name;
            EXPECT_EQ(hueAtNew, untouched) << r.name;
        }
    }
    // The new chroma is read no lower than entry 6, where every line starts.
    const Lookup low = lookup(50.f, hue, 2.f, 20.5f, 3);
    ASSERT_TRUE(low.found);
    EXPECT_EQ(low.hueAtNew, entry(3, 6));

    // The wrappers limit a NaN new chroma to 6 and ignore a NaN old lightness.
    float shift = untouched;
    float lightnessShift = untouched;
    ColorMath::munsellHueCorrection(true, 50.f, nan, hue, nan, 20.5f, shift, lightnessShift);
    EXPECT_NEAR(shift, entry(3, 6) - hue, 1e-6);
    EXPECT_EQ(lightnessShift, untouched);
    // A NaN new lightness reaches the first lookup, which finds nothing: 0.
    ColorMath::munsellHueCorrection(true, nan, 50.f, hue, 40.f, 20.5f, shift, lightnessShift);
    EXPECT_EQ(shift, 0.f);
    EXPECT_EQ(lightnessShift, untouched);
}

// Also read four matches at a time, as the four-lane kernels read them.
TEST_F(MunsellCorrectionTest, LineMatchGivesTheSingleLookupsBitsAtEveryNewChroma)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float newChromas[] = {nan, -3.f, 0.f, 5.9f, 6.f, 6.5f, 17.2f, 33.f, 69.99f, 70.f, 101.4f, 139.9f,
                                140.f, 150.f, 1e9f};
    int matched = 0;
    // Kept across the loops on purpose: after the first few matches the other three lanes hold
    // earlier, different matches, so a lane that read its neighbour's data would show.
    ColorMath::MunsellLineLanes lanes;
    int lanesSet = 0;
    for (float lightness = -2.f; lightness <= 102.f; lightness += 2.9f) {
        for (float hue = -3.2f; hue <= 3.2f; hue += 0.0137f) {
            for (float chromaOld = 3.f; chromaOld <= 145.f; chromaOld += 4.3f) {
                // The match depends on lightness, hue and old chroma but not on the new chroma, so
                // one match can serve the whole list of new chromas below.
                const ColorMath::MunsellLineMatch match = ColorMath::matchMunsellLine(lightness, hue, chromaOld);
                matched += match.link != nullptr;
                // The four-lane reading, this match in one lane among others.
                const int lane = lanesSet % 4;
                lanes.set(lane, match);
                ++lanesSet;
                for (const float chromaNew : newChromas) {
                    float single = untouched;
                    float viaMatch = untouched;
                    ColorMath::munsellHueShift(lightness, hue, chromaNew, chromaOld, single);
                    ColorMath::munsellHueShiftOnLine(match, chromaNew, viaMatch);
                    // Compares bits and not values, because == would accept 0 against -0 and would
                    // reject two identical NaNs.
                    ASSERT_EQ(std::memcmp(&single, &viaMatch, sizeof single), 0)
                        << lightness << " " << hue << " " << chromaOld << " " << chromaNew;
                    // The new chroma is the same in all lanes. The second vector is the fallback:
                    // a lane without a correction must return it, just as the single call leaves
                    // its preset.
                    const vfloat viaLanes = ColorMath::munsellHueShiftOnLines(lanes, F2V(chromaNew), F2V(untouched));
                    const float inLane = viaLanes[lane];
                    ASSERT_EQ(std::memcmp(&single, &inLane, sizeof single), 0)
                        << lightness << " " << hue << " " << chromaOld << " " << chromaNew;
                }
            }
        }
    }
    EXPECT_GT(matched, 1000);
}

TEST_F(MunsellCorrectionTest, BeforeTheLinesAreFilledNothingMatches)
{
    // Empties the shared tables to reproduce the state before fillMunsellTables() has run.
    for (LUTf& t : ColorMath::munsellHueTables) {
        t.reset();
    }
    float shift = untouched;
    float lightnessShift = untouched;
    ColorMath::munsellHueCorrection(true, 50.f, 70.f, 2.1f, 40.f, 20.f, shift, lightnessShift);
    // The colour is within the limits, so the lookup is tried, finds no line and writes a shift of
    // 0. The lightness output stays as preset although the change of 20 is above 6.
    EXPECT_EQ(shift, 0.f);
    EXPECT_EQ(lightnessShift, untouched);
    // Must be reached whatever the checks above say, which is why they are EXPECT and not ASSERT:
    // an early return would leave the tables empty for the tests that run after this one.
    ColorMath::fillMunsellTables();
    EXPECT_TRUE(lookup(50.f, entry(3, 20), 40.5f, 20.5f, 3).found);
}

} // namespace

namespace {

// Both forms of the match give the same bits (or both no line).
void expectSameMatch(float lightness, float hue, float chromaOld, int& matched)
{
    // The fast form searches precomputed bounds and the other walks the chain link by link. The
    // walk serves as the reference, so the two must stay separate implementations for this
    // comparison to mean anything.
    const ColorMath::MunsellLineMatch fast = ColorMath::matchMunsellLine(lightness, hue, chromaOld);
    const ColorMath::MunsellLineMatch walk = ColorMath::matchMunsellLineByWalk(lightness, hue, chromaOld);
    ASSERT_EQ(fast.applies, walk.applies) << lightness << " " << hue << " " << chromaOld;
    // Compares addresses: both forms must point to the same link object, not merely to links with
    // equal contents. Two null pointers count as agreement.
    ASSERT_EQ(fast.link, walk.link) << lightness << " " << hue << " " << chromaOld;
    ASSERT_EQ(std::memcmp(&fast.hueAtOld, &walk.hueAtOld, sizeof(float)), 0)
        << lightness << " " << hue << " " << chromaOld;
    // Counts real matches, so the caller can tell agreement on a line from agreement that there is
    // none. An ASSERT above leaves this helper only, and the caller's loops carry on.
    matched += fast.link != nullptr;
}

} // namespace

// The precomputed bounds against the walk: hues exactly on every bound and
// one float either side (where an inclusive end decides), random colours,
// band and chroma edges, and non-finite input.
TEST_F(MunsellCorrectionTest, BoundsFindTheLineTheWalkFinds)
{
    int matched = 0;
    for (int zone = 1; zone <= 4; ++zone) {
        for (float lightness : bandCentres[zone - 1]) {
            if (lightness == 0) {
                continue;
            }
            const int chainIndex = ColorMath::munsellChainIndex(zone, lightness);
            ASSERT_GE(chainIndex, 0);
            // Both routes to a chain, by index and by zone with lightness, must lead to the same
            // object, otherwise the link addresses compared in expectSameMatch could never agree.
            ASSERT_EQ(&ColorMath::munsellChainAt(chainIndex), ColorMath::munsellChain(zone, lightness));
            const ColorMath::MunsellChainBounds* bounds = ColorMath::munsellChainBounds(chainIndex);
            ASSERT_NE(bounds, nullptr);
            ASSERT_EQ(bounds->chain, &ColorMath::munsellChainAt(chainIndex));
            for (int u = 6; u < 140; ++u) {
                // One row of bounds per integer old chroma, with low[i] and high[i] belonging to
                // link i of the chain.
                const ColorMath::MunsellBoundsRow& row = bounds->row(u);
                for (int i = 0; i < ColorMath::munsellChainAt(chainIndex).count; ++i) {
                    for (const float bound : {row.low[i], row.high[i]}) {
                        // nextafter gives the neighbouring float in the direction of its second
                        // argument; -4 and 4 lie outside the range of hue angles, so they serve as
                        // "down" and "up". An inclusive end and an exclusive one differ at the
                        // bound itself, which wider steps would miss.
                        for (const float hue : {std::nextafter(bound, -4.f), bound, std::nextafter(bound, 4.f)}) {
                            // The added 0.25 is dropped by truncation, so the match uses row u,
                            // the row these bounds came from.
                            expectSameMatch(lightness, hue, u + 0.25f, matched);
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(matched, 10000);

    std::mt19937 random(14);
    // All three ranges run a little past the valid ones, so the two forms must also agree on
    // colours that have no zone, band or usable chroma.
    std::uniform_real_distribution<float> lightnessOf(-5.f, 105.f), hueOf(-3.3f, 3.3f), chromaOf(0.f, 150.f);
    for (int k = 0; k < 200000; ++k) {
        expectSameMatch(lightnessOf(random), hueOf(random), chromaOf(random), matched);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float lightness : {nan, -inf, 5.f, 5.0001f, 15.f, 25.f, 84.9999f, 85.f, 95.f, inf}) {
        for (const float hue : {nan, -inf, -2.48f, -1.f, 0.44f, 1.f, 2.f, 3.09f, inf}) {
            for (const float chroma : {nan, -inf, 0.f, 5.9999f, 6.f, 45.f, 45.5f, 46.f, 139.99f, 140.f, inf}) {
                expectSameMatch(lightness, hue, chroma, matched);
            }
        }
    }
}
