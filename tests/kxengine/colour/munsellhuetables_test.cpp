// Munsell hue lines: the given lines against their pieces, the layout every
// line needs for the hue lookup, and that every line is derived.
#include "kxengine/colour/munsellhuetables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>


using namespace kxengine;

namespace {

// One straight run of a hue line: a is the hue angle at the chroma where the piece is anchored (5,
// 45 or 85), and s is the change per chroma step.
struct Piece {
    double a, s;
};

struct GivenLine {
    int line;
    int entries;
    int lastFilled;
    std::vector<Piece> pieces;
};

// The lines whose pieces are known, as published with the lookup.
const GivenLine givenLines[] = {
    {0, 140, 139, {{2.07, -0.001}, {2.03, -0.00075}, {2, -0.002}}},
    {2, 140, 139, {{2.11, -0.0015}, {2.05, -0.002}, {1.97, -0.00275}}},
    {3, 140, 139, {{2.13, -0.00175}, {2.06, -0.002}, {1.98, -0.00225}}},
    {4, 90, 89, {{2.14, -0.0025}, {2.04, -0.003}}},
    {13, 140, 139, {{2.46, -0.001}, {2.42, 0}, {2.42, -0.001}}},
    {42, 90, 89, {{0.15, -0.001}, {0.11, -0.0012}}},
    {44, 50, 44, {{-0.16, -0.0017}}},
    {51, 90, 89, {{0.59, 0.00075}, {0.62, 0.00075}}},
    {90, 90, 89, {{1.39, -0.00125}, {1.34, 0}}},
    {97, 50, 49, {{1.12, 0.004}}},
    {106, 50, 49, {{-2.45, 0.003}}},
    {110, 90, 89, {{-2.3, 0.0025}, {-2.2, 0}}},
    {120, 90, 89, {{-1.99, 0.0022}, {-1.9, 0.0008}}},
    {138, 50, 49, {{-1.66, 0.0035}}},
    {196, 140, 139, {{-0.78, 0.002}, {-0.7, 0.00125}, {-0.65, 0.001}}},
};

// Straight from the piece rule: j 6..44 (49 in a 50-entry line) on the first
// piece, 45..84 (89 in a 90-entry line) on the second, 85.. on the third.
double pieceValue(const GivenLine& g, int j)
{
    if (j <= 44 || (g.entries == 50 && j <= 49)) {
        return g.pieces[0].a + g.pieces[0].s * (j - 5);
    }
    // Reached only with j of 45 or more. In a 90-entry line this piece also covers 85 to 89, since
    // there is no third to take over.
    if (j <= 84 || (g.entries == 90 && j <= 89)) {
        return g.pieces[1].a + g.pieces[1].s * (j - 45);
    }
    return g.pieces[2].a + g.pieces[2].s * (j - 85);
}

// Zones do not follow line order: 0 to 41 are zone 3, 42 to 50 zone 4, 51 to 105 zone 2 and the
// rest zone 1. Each test relies on the ones before it having returned.
int zoneOfLine(int line)
{
    if (line <= 41) {
        return 3;
    }
    if (line <= 50) {
        return 4;
    }
    return line <= 105 ? 2 : 1;
}

class MunsellHueTablesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tables are static and shared by all its
    // tests, so a test that changed them would affect those that follow.
    static void SetUpTestSuite() { ColorMath::fillMunsellTables(); }
};

TEST_F(MunsellHueTablesTest, GivenLinesFollowTheirPieces)
{
    for (const GivenLine& g : givenLines) {
        const LUTf& t = ColorMath::munsellHueTables[g.line];
        // Must be an ASSERT, because the loop below reads g.entries values from t.data.
        ASSERT_EQ(t.size, static_cast<unsigned>(g.entries)) << "line " << g.line;
        EXPECT_EQ(t.getClip(), LUT_CLIP_BELOW | LUT_CLIP_ABOVE) << "line " << g.line;
        EXPECT_TRUE(ColorMath::munsellLineDerived(g.line)) << "line " << g.line;
        for (int j = 0; j < g.entries; ++j) {
            const double expected = (j < 6 || j > g.lastFilled) ? 0.0 : pieceValue(g, j);
            // The relative part allows for rounding to float, about 4e-7 at 2.069; the small
            // absolute part keeps the tolerance above zero where zero is expected.
            EXPECT_NEAR(t.data[j], expected, 2e-7 * std::abs(expected) + 1e-9) << "line " << g.line << " entry " << j;
        }
    }
}

TEST_F(MunsellHueTablesTest, KnownEntries)
{
    struct Row {
        int line, entry;
        double value;
    };
    const Row rows[] = {
        {0, 6, 2.069},     {0, 45, 2.03},     {0, 139, 1.892},   {110, 6, -2.2975}, {110, 44, -2.2025},
        {97, 49, 1.296},   {3, 20, 2.10375},  {3, 40, 2.06875},  {3, 139, 1.8585},  {2, 40, 2.0575},
        {120, 30, -1.935}, {120, 70, -1.88},  {90, 30, 1.35875},  {90, 50, 1.34},    {44, 44, -0.2263},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(ColorMath::munsellHueTables[r.line].data[r.entry], r.value, 1e-6)
            << "line " << r.line << " entry " << r.entry;
    }
    // The flat second piece must hold through 89 in this 90-entry line, not stop at 84.
    for (int j = 45; j <= 89; ++j) {
        EXPECT_FLOAT_EQ(ColorMath::munsellHueTables[110].data[j], -2.2f) << j;
    }
    for (int j = 45; j <= 84; ++j) {
        EXPECT_FLOAT_EQ(ColorMath::munsellHueTables[13].data[j], 2.42f) << j;
    }
}

TEST_F(MunsellHueTablesTest, EveryLineHasItsZoneBandAndSize)
{
    for (int k = 0; k < ColorMath::munsellLineCount; ++k) {
        const MunsellLineParams& p = ColorMath::munsellLineParams(k);
        EXPECT_EQ(p.zone, zoneOfLine(k)) << "line " << k;
        EXPECT_TRUE(p.entries == 50 || p.entries == 90 || p.entries == 140) << "line " << k;
        EXPECT_EQ(ColorMath::munsellHueTables[k].size, p.entries) << "line " << k;
        EXPECT_EQ((p.bandHigh - p.bandLow) % 10, 0) << "line " << k;
        // Needed beside the multiple-of-ten check, which an empty or reversed band would also
        // pass.
        EXPECT_LT(p.bandLow, p.bandHigh) << "line " << k;
        // Outer limits for the zone's bands; zones 1 and 4 start at 5, and zones 1 and 3 end at
        // 85. This does not check that the bands cover the zone without gaps.
        const int lowest = p.zone == 2 ? 15 : p.zone == 3 ? 25 : 5;
        const int highest = p.zone == 2 ? 95 : p.zone == 4 ? 35 : 85;
        EXPECT_GE(p.bandLow, lowest) << "line " << k;
        EXPECT_LE(p.bandHigh, highest) << "line " << k;
    }
}

// The lookup reads each line up to an index limit; a line shorter than that
// would be read past its end.
TEST_F(MunsellHueTablesTest, LinesReachTheirLookupIndexLimits)
{
    struct Row {
        const char* name;
        int line;
        int indexLimit;
        int bandLow, bandHigh;
    };
    const Row rows[] = {
        {"zone 1 open-bottom family", 130, 75, 35, 45},
        {"zone 1 lowest band", 138, 49, 5, 15},
        {"zone 1 bright family", 116, 39, 75, 85},
        {"zone 2 shorter than its chroma range", 83, 49, 25, 35},
        {"zone 2 wide line", 78, 139, 75, 85},
        {"zone 2 brightest band", 77, 49, 85, 95},
        {"zone 3 short line", 5, 89, 25, 35},
        {"zone 4 in three bands", 42, 85, 5, 35},
        {"zone 4 in two bands", 46, 70, 5, 25},
        {"zone 4 low chroma", 50, 44, 5, 15},
    };
    for (const Row& r : rows) {
        const MunsellLineParams& p = ColorMath::munsellLineParams(r.line);
        // Strictly greater, because the limit is itself an index that gets read: a limit of 139
        // needs 140 entries.
        EXPECT_GT(p.entries, r.indexLimit) << r.name;
        EXPECT_EQ(p.bandLow, r.bandLow) << r.name;
        EXPECT_EQ(p.bandHigh, r.bandHigh) << r.name;
    }
}

// Every line has its pieces: hue angles (within ±π) from chroma 6 to its last filled
// entry, zeros elsewhere.
TEST_F(MunsellHueTablesTest, EveryLineIsDerived)
{
    for (int k = 0; k < ColorMath::munsellLineCount; ++k) {
        EXPECT_TRUE(ColorMath::munsellLineDerived(k)) << "line " << k;
        const MunsellLineParams& p = ColorMath::munsellLineParams(k);
        const LUTf& t = ColorMath::munsellHueTables[k];
        for (int j = 0; j < p.entries; ++j) {
            const float v = t.data[j];
            if (j < 6 || j > p.lastFilled) {
                EXPECT_EQ(v, 0.f) << "line " << k << " entry " << j;
            } else {
                EXPECT_TRUE(std::isfinite(v)) << "line " << k << " entry " << j;
                // The bound is π rounded to float, which lies slightly above π, so an angle of
                // exactly π stored as float still passes.
                EXPECT_LE(std::abs(v), 3.14159274f) << "line " << k << " entry " << j;
            }
        }
    }
}

TEST_F(MunsellHueTablesTest, LinesFilledToChroma44KeepZerosAbove)
{
    for (int line : {44, 47}) {
        const LUTf& t = ColorMath::munsellHueTables[line];
        ASSERT_EQ(t.size, 50u) << line;
        for (int j = 45; j < 50; ++j) {
            EXPECT_EQ(t.data[j], 0.f) << "line " << line << " entry " << j;
        }
    }
}

TEST_F(MunsellHueTablesTest, RefillingGivesTheSameLines)
{
    std::vector<std::vector<float>> before;
    // Copies the values, since refilling may overwrite the storage that t.data points to.
    for (const LUTf& t : ColorMath::munsellHueTables) {
        before.emplace_back(t.data, t.data + t.size);
    }
    ColorMath::fillMunsellTables();
    for (int k = 0; k < ColorMath::munsellLineCount; ++k) {
        const LUTf& t = ColorMath::munsellHueTables[k];
        // Guards the memcmp below, which reads t.size floats from both sides.
        ASSERT_EQ(t.size, before[k].size());
        // Compares bytes, so even a change from 0 to -0 would fail, which == would let through.
        EXPECT_EQ(std::memcmp(t.data, before[k].data(), t.size * sizeof(float)), 0) << "line " << k;
    }
}

// Uses plain TEST because the range check needs no filled tables.
TEST(MunsellHueTablesDeathTest, LineNumberOutsideTheTableIsFatal)
{
    // 197 is one past the last line, 196. The second argument is a pattern matched against the
    // error output, so rewording the asserted condition breaks this test.
    EXPECT_DEATH(ColorMath::munsellLineParams(197), "line >= 0 && line < munsellLineCount");
    EXPECT_DEATH(ColorMath::munsellLineParams(-1), "line >= 0 && line < munsellLineCount");
}

} // namespace
