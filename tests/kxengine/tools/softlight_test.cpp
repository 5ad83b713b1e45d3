/*
 * Checks the soft light tool from the single channel up to the whole picture. A double-precision
 * formula is the reference for softLightChannel, which in turn is the bit-exact reference for
 * softLightRow. Greys then go through softLightPlanes with the sRGB matrices, and
 * ImageOps::applySoftLight is tested for its switch and its strength. The engine is initialised
 * once before the first test, ahead of the profile store lookups.
 */
#include "kxengine/tools/softlightkernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kxengine/core/iccstore.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/params/softlightsettings.h"
#include "labtestplanes.h"

using namespace kxengine;
using namespace labtest;

namespace {

class SoftLight : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

// The curve pair by its formulas, unit scale.
double encode(double x)
{
    // The two branches meet at the breakpoint: 12.9231 * 0.00304 is about 0.039286, which is where
    // decode changes branch.
    return x <= 0.00304 ? 12.9231 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

double decode(double x)
{
    return x <= 0.039286 ? x / 12.9231 : std::pow((x + 0.055) / 1.055, 2.4);
}

double softLight(double v, double k)
{
    // The S-curve 3x² - 2x³ acts on the encoded value. It is then decoded back to linear light,
    // and k blends between the input and that result.
    const double x = encode(v / 65535.0);
    const double d = 65535.0 * decode(x * x * (3 - 2 * x));
    return v + (d - v) * k;
}

} // namespace

TEST_F(SoftLight, ChannelTakesTheDecodedBlend)
{
    for (const double k : {1.0, 0.3, 0.75}) {
        for (const double v : {1.0, 150.0, 900.0, 5000.0, 13000.0, 30000.0, 52000.0, 65000.0}) {
            // The tolerance grows with the value, from about 0.02 at v = 1 to about 13 at 65000,
            // because float error scales with size.
            EXPECT_NEAR(softLightChannel(static_cast<float>(v), static_cast<float>(k)), softLight(v, k),
                        0.02 + 2e-4 * v)
                << v << " at " << k;
        }
    }
}

TEST_F(SoftLight, EndsAndTheEncodedMiddleAreFixedPoints)
{
    // At x = 0.5 the curve gives 0.25 * 2 = 0.5, so this linear value, about 14027, must stay put
    // at any strength.
    const float middle = static_cast<float>(65535.0 * decode(0.5));
    for (const float k : {0.f, 0.3f, 1.f}) {
        EXPECT_NEAR(softLightChannel(0.f, k), 0.f, 1e-3f);
        EXPECT_NEAR(softLightChannel(65535.f, k), 65535.f, 0.05f);
        EXPECT_NEAR(softLightChannel(middle, k), middle, 0.05f);
    }
    // Darker than the middle gets darker, brighter gets brighter.
    EXPECT_LT(softLightChannel(0.5f * middle, 1.f), 0.5f * middle);
    EXPECT_GT(softLightChannel(2.f * middle, 1.f), 2.f * middle);
}

TEST_F(SoftLight, ChannelsOutsideTheRangePassUnchanged)
{
    for (const float v : {-0.5f, -3000.f, 65535.5f, 90000.f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(softLightChannel(v, 0.6f), v);
    }
    // NaN is unequal to itself, so it cannot join the list above.
    EXPECT_TRUE(std::isnan(softLightChannel(std::numeric_limits<float>::quiet_NaN(), 0.6f)));
}

TEST_F(SoftLight, RowGivesTheChannelsBitsAtEveryLength)
{
    std::mt19937 rng(4);
    // The range reaches past both ends of 0 to 65535, so some values take the pass-through path.
    std::uniform_real_distribution<float> in(-2000.f, 67535.f);
    for (int count = 0; count <= 13; ++count) {
        std::vector<float> row(count);
        for (float& v : row) {
            v = in(rng);
        }
        if (count > 5) {
            row[1] = 0.f;
            row[2] = 65535.f;
            row[3] = std::numeric_limits<float>::quiet_NaN();
        }
        // The copy is taken before softLightRow overwrites the row in place.
        std::vector<float> expected(row);
        for (float& v : expected) {
            v = softLightChannel(v, 0.45f);
        }
        softLightRow(row.data(), count, 0.45f);
        // Bit for bit (NaN included); an empty row has no data to compare.
        EXPECT_TRUE(count == 0 || std::memcmp(row.data(), expected.data(), sizeof(float) * count) == 0) << count;
    }
}

TEST_F(SoftLight, GreysMoveAlongTheBlendAndStayGrey)
{
    const ICCStore* store = ICCStore::instance();
    for (const float L : {3000.f, 12000.f, 20000.f, 30000.f}) {
        auto lab = flatLab(7, 3, {L, 0.f, 0.f});
        softLightPlanes(lab->L, lab->a, lab->b, 7, 3, 100, store->rgbToXyzMatrix("sRGB"),
                        store->xyzToRgbMatrix("sRGB"));
        // For a grey the three linear channels equal Y, so the channel formula applied to Y
        // predicts the new lightness. Lab values are stored times 327.68, so 12000 means an L* of
        // about 36.6.
        const double v = 65535.0 * labtest::yOfLightness(L / 327.68);
        const double expected = 327.68 * labtest::lightnessOfY(softLight(v, 1.0) / 65535.0);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 7; ++x) {
                ASSERT_NEAR(lab->L[y][x], expected, 2.0) << L;
                ASSERT_NEAR(lab->a[y][x], 0.f, 6.f) << L;
                ASSERT_NEAR(lab->b[y][x], 0.f, 6.f) << L;
            }
        }
    }
}

TEST_F(SoftLight, OffOrStrengthZeroChangesNothing)
{
    const auto fill = [](int x, int y) { return Lab{x * 2000.f + 500.f, x * 300.f - 2000.f, y * 700.f - 1000.f}; };
    const ProcessingSettings record;
    ImageOps ops(&record);
    SoftLightSettings s;
    s.Enabled = false;
    s.Strength = 60;
    auto lab = labPicture(16, 4, fill);
    ops.applySoftLight(lab.get(), s);
    EXPECT_TRUE(sameBits(*lab, *labPicture(16, 4, fill)));
    s.Enabled = true;
    s.Strength = 0;
    // The same planes are used again, which works only because the call before left them
    // unchanged. The last call, at strength 60, proves that the picture does react.
    ops.applySoftLight(lab.get(), s);
    EXPECT_TRUE(sameBits(*lab, *labPicture(16, 4, fill)));
    s.Strength = 60;
    ops.applySoftLight(lab.get(), s);
    EXPECT_FALSE(sameBits(*lab, *labPicture(16, 4, fill)));
}
