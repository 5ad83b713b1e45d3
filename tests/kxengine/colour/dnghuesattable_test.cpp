// The camera profiles' HSV form and table lookups: HSV round trips, the
// entry counts the divisions call for, identity tables in every shape
// leaving colours alone, and interpolation against a plain reference.
#include "kxengine/colour/dnghuesattable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kxengine/colour/colortableset.h"

using namespace kxengine;

namespace {

class DngHueSatTable : public testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite, so the tables are filled
    // before the lookups and not refilled for each test.
    static void SetUpTestSuite() { ColorMath::initTables(); }
};

std::vector<HueSatMapEntry> identityTable(int count)
{
    return std::vector<HueSatMapEntry>(static_cast<std::size_t>(count), HueSatMapEntry{0.f, 1.f, 1.f});
}

TEST_F(DngHueSatTable, HsvOfPrimariesAndGreyAndTheWayBack)
{
    // Hue counts sextants from 0 up to 6, so yellow is 1 and magenta 5, while channels run to
    // 65535: 32767.5 becomes a value of 0.5. Grey has no hue and must report 0 for it.
    const struct {
        const char* name;
        float r, g, b, H, s, v;
    } rows[] = {{"red", 65535, 0, 0, 0, 1, 1},       {"green", 0, 65535, 0, 2, 1, 1},
                {"blue", 0, 0, 32767.5f, 4, 1, 0.5f}, {"yellow", 65535, 65535, 0, 1, 1, 1},
                {"magenta", 65535, 0, 65535, 5, 1, 1}, {"grey", 30000, 30000, 30000, 0, 0, 30000 / 65535.f}};
    for (const auto& row : rows) {
        float H, s, v;
        dngHsvFromRgb(row.r, row.g, row.b, H, s, v);
        EXPECT_FLOAT_EQ(H, row.H) << row.name;
        EXPECT_FLOAT_EQ(s, row.s) << row.name;
        EXPECT_FLOAT_EQ(v, row.v) << row.name;
        float r, g, b;
        dngRgbFromHsv(H, s, v, r, g, b);
        EXPECT_NEAR(r, row.r, 0.01f) << row.name;
        EXPECT_NEAR(g, row.g, 0.01f) << row.name;
        EXPECT_NEAR(b, row.b, 0.01f) << row.name;
    }
    // Every hue sextant comes back.
    for (float H = 0.05f; H < 6.f; H += 0.4f) {
        float r, g, b, H2, s2, v2;
        // Steps of 0.4 from 0.05 put at least two hues into each of the six sextants, the last one
        // at 5.65.
        dngRgbFromHsv(H, 0.7f, 0.6f, r, g, b);
        dngHsvFromRgb(r, g, b, H2, s2, v2);
        EXPECT_NEAR(H2, H, 1e-4f);
        EXPECT_NEAR(s2, 0.7f, 1e-5f);
        EXPECT_NEAR(v2, 0.6f, 1e-6f);
    }
}

TEST_F(DngHueSatTable, EntriesRequiredByTheDivisions)
{
    EXPECT_EQ(hueSatEntriesRequired(90, 30, 1, 1u << 24), 2700u);
    EXPECT_EQ(hueSatEntriesRequired(1, 2, 1, 1u << 24), 2u);
    EXPECT_EQ(hueSatEntriesRequired(0, 30, 1, 1u << 24), 0u);
    // One saturation division is too few: makeHueSatTableInfo scales saturation by the count minus
    // one, which would be 0.
    EXPECT_EQ(hueSatEntriesRequired(90, 1, 1, 1u << 24), 0u);
    EXPECT_EQ(hueSatEntriesRequired(90, 30, 0, 1u << 24), 0u);
    EXPECT_EQ(hueSatEntriesRequired(-5, 30, 1, 1u << 24), 0u);
    // The product is 2^60, past both the limit of 2^24 and 32-bit arithmetic; an overflowing count
    // must be refused as 0 and not wrap to a small number.
    EXPECT_EQ(hueSatEntriesRequired(1 << 20, 1 << 20, 1 << 20, 1u << 24), 0u);
}

TEST_F(DngHueSatTable, InfoOfATable)
{
    const HueSatTableInfo info = makeHueSatTableInfo(6, 4, 3, 72, true);
    // Six hues over six sextants give a factor of 1, while saturation and value scale by count
    // minus one. Their highest lower-cell index is count minus two, leaving room for an upper
    // neighbour; hue keeps count minus one because it wraps. The steps are 4 saturations per hue
    // and 6 * 4 = 24 entries per value plane.
    EXPECT_FLOAT_EQ(info.hueFactor, 1.f);
    EXPECT_FLOAT_EQ(info.satFactor, 3.f);
    EXPECT_FLOAT_EQ(info.valFactor, 2.f);
    EXPECT_EQ(info.maxHueIndex, 5);
    EXPECT_EQ(info.maxSatIndex, 2);
    EXPECT_EQ(info.maxValIndex, 1);
    EXPECT_EQ(info.hueStep, 4);
    EXPECT_EQ(info.valStep, 24);
    // A single hue gets factor 0, which puts any H at column 0.
    EXPECT_EQ(makeHueSatTableInfo(1, 2, 1, 2, false).hueFactor, 0.f);
}

TEST_F(DngHueSatTable, IdentityTablesChangeNothing)
{
    const struct {
        const char* name;
        int hue, sat, val;
        bool srgb;
    } shapes[] = {{"2.5-D linear", 6, 3, 1, false}, {"2.5-D encoded", 6, 3, 1, true},
                  {"3-D linear", 5, 4, 3, false},   {"3-D encoded", 5, 4, 3, true},
                  {"one hue", 1, 2, 1, false}};
    for (const auto& shape : shapes) {
        const int count = shape.hue * shape.sat * shape.val;
        const HueSatTableInfo info = makeHueSatTableInfo(shape.hue, shape.sat, shape.val, count, shape.srgb);
        const std::vector<HueSatMapEntry> table = identityTable(count);
        // The hue 5.99 falls in the last hue cell, whose upper neighbour is column 0, and
        // saturation and value 1 land on the top edge of the table.
        for (float H : {0.f, 1.3f, 5.99f}) {
            for (float s : {0.f, 0.45f, 1.f}) {
                for (float v : {0.f, 0.2f, 0.77f, 1.f}) {
                    float h2 = H, s2 = s, v2 = v;
                    lookupHueSatTable(info, table.data(), h2, s2, v2);
                    EXPECT_NEAR(h2, H, 1e-6f) << shape.name;
                    EXPECT_NEAR(s2, s, 1e-6f) << shape.name;
                    EXPECT_NEAR(v2, v, 2e-4f) << shape.name << " v " << v;
                }
            }
        }
    }
}

// Trilinear interpolation written out over the eight corners.
HueSatMapEntry referenceLookup(const HueSatTableInfo& info, const std::vector<HueSatMapEntry>& e, double H,
                               double s, double v)
{
    const double hs = H * info.hueFactor, ss = s * info.satFactor, vs = v * info.valFactor;
    // Clamping the lower index keeps the upper corner inside the table: with 3 saturations, s = 1
    // scales to 2, the index is held at 1 and the fraction becomes 1, so the last entry gets the
    // whole weight.
    const int hi = std::min(static_cast<int>(hs), info.maxHueIndex);
    const int si = std::min(static_cast<int>(ss), info.maxSatIndex);
    const int vi = std::min(static_cast<int>(vs), info.maxValIndex);
    const int hn = hi == info.maxHueIndex ? 0 : hi + 1;
    const double fh = hs - hi, fs = ss - si, fv = vs - vi;
    HueSatMapEntry out{0, 0, 0};
    for (int dv = 0; dv < 2; ++dv) {
        for (int dh = 0; dh < 2; ++dh) {
            for (int ds = 0; ds < 2; ++ds) {
                const double w = (dv ? fv : 1 - fv) * (dh ? fh : 1 - fh) * (ds ? fs : 1 - fs);
                // Saturation varies fastest, then hue, then value, which fixes the layout of the
                // entries.
                const HueSatMapEntry& c = e[(vi + dv) * info.valStep + (dh ? hn : hi) * info.hueStep + si + ds];
                out.hueShift += static_cast<float>(w * c.hueShift);
                out.satScale += static_cast<float>(w * c.satScale);
                out.valScale += static_cast<float>(w * c.valScale);
            }
        }
    }
    return out;
}

TEST_F(DngHueSatTable, LookupInterpolatesLikeTheReferenceAndWrapsHue)
{
    const int hue = 4, sat = 3, val = 3, count = hue * sat * val;
    const HueSatTableInfo info = makeHueSatTableInfo(hue, sat, val, count, false);
    std::vector<HueSatMapEntry> table(count);
    for (int i = 0; i < count; ++i) {
        // The remainders make neighbouring entries differ, with shifts from -11 to 11 degrees and
        // scales below 1, so scaled saturation and value stay below 1 and the comparison meets no
        // upper clamp.
        table[i] = {static_cast<float>((i * 37) % 23) - 11.f, 0.8f + 0.01f * (i % 13), 0.9f + 0.007f * (i % 11)};
    }
    for (float H : {0.1f, 2.2f, 4.9f, 5.8f}) {
        for (float s : {0.1f, 0.6f, 0.95f}) {
            for (float v : {0.05f, 0.5f, 0.93f}) {
                const HueSatMapEntry m = referenceLookup(info, table, H, s, v);
                float h2 = H, s2 = s, v2 = v;
                lookupHueSatTable(info, table.data(), h2, s2, v2);
                // Shifts are in degrees and H in sextants, hence 6 / 360. The floor brings the
                // result back to the range from 0 up to 6: 0.1 with a shift of -11 gives -0.083,
                // which becomes 5.917.
                double expectedH = H + m.hueShift * 6.0 / 360.0;
                expectedH -= 6.0 * std::floor(expectedH / 6.0);
                EXPECT_NEAR(h2, expectedH, 1e-4);
                EXPECT_NEAR(s2, s * m.satScale, 1e-5);
                EXPECT_NEAR(v2, v * m.valScale, 1e-5);
                EXPECT_GE(h2, 0.f);
                EXPECT_LT(h2, 6.f);
            }
        }
    }
}

TEST_F(DngHueSatTable, HueShiftTurnsRedToGreen)
{
    const HueSatTableInfo info = makeHueSatTableInfo(6, 2, 1, 12, false);
    const std::vector<HueSatMapEntry> table(12, HueSatMapEntry{120.f, 1.f, 1.f});
    float H = 0.f, s = 1.f, v = 1.f;
    lookupHueSatTable(info, table.data(), H, s, v);
    EXPECT_FLOAT_EQ(H, 2.f);
    const std::vector<HueSatMapEntry> back(12, HueSatMapEntry{-150.f, 1.f, 1.f});
    // H carries over from the lookup above: 2 - 150 / 60 = -0.5, which wraps to 5.5.
    lookupHueSatTable(info, back.data(), H, s, v);
    EXPECT_FLOAT_EQ(H, 5.5f);
}

TEST_F(DngHueSatTable, BlendOfTwoMaps)
{
    // The maps differ in length, and the blend must take the shorter, 3 entries. At 0.25 for the
    // first map the saturation scale is 0.25 * 2 + 0.75 * 1 = 1.25.
    const std::vector<HueSatMapEntry> a(3, HueSatMapEntry{10.f, 2.f, 1.f});
    const std::vector<HueSatMapEntry> b(4, HueSatMapEntry{0.f, 1.f, 1.f});
    const auto mixed = blendHueSatMaps(a, b, 0.25f);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_FLOAT_EQ(mixed[2].hueShift, 2.5f);
    EXPECT_FLOAT_EQ(mixed[2].satScale, 1.25f);
    EXPECT_FLOAT_EQ(mixed[2].valScale, 1.f);
}

} // namespace
