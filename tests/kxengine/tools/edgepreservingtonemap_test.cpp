// Edge-preserving tone mapping: the values its sliders give (iterates from the
// edge stopping, desaturation), what leaves the picture alone, the identity
// of strength 0, the compression of a wide range, the colour factor, and the
// appearance and spot variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/edgepreservingtonemapping.h"

using namespace kxengine;

namespace {

// The engine is initialised once, before the first test, and the tests then share no other state.
// Most of them fill a small picture, keep a copy, run the mapping in place and compare. Expected
// factors come from edgePreservingToneMapValues, which the first two tests check by itself.
class EdgePreservingToneMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

using Shape = std::function<float(int x, int y)>;

// The shapes take x first while the planes are indexed row first. Being std::function, a Shape
// accepts plain functions as well as lambdas with captures.
void fill(LabPlanes& lab, const Shape& L, const Shape& a, const Shape& b)
{
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            lab.L[y][x] = L(x, y);
            lab.a[y][x] = a(x, y);
            lab.b[y][x] = b(x, y);
        }
    }
}

// Dark and bright halves with texture: much range for the mapping to take.
float highRange(int x, int y) { return (x < 20 ? 1500.f : 30000.f) + 400.f * ((x * 3 + y * 5) % 7); }
// The remainder is 0 to 8, so the values run from -200 to 200 and colour of both signs is covered.
float tint(int x, int y) { return 50.f * ((x + 2 * y) % 9) - 200.f; }

std::vector<float> samples(const LabPlanes& lab)
{
    // Reads L, a and b as one block of 3 * width * height floats, 3600 for a 40 x 30 picture. The
    // cast comes first so that the product is formed in size_t rather than int.
    return std::vector<float>(lab.data, lab.data + 3 * static_cast<std::size_t>(lab.width) * lab.height);
}

// All other settings keep their defaults. Tests that compute an expected factor themselves
// therefore have to pass arguments that agree with those defaults.
ProcessingSettings switchedOn(double strength)
{
    ProcessingSettings record;
    record.edgePreservingToneMap.Enabled = true;
    record.edgePreservingToneMap.Strength = strength;
    return record;
}

// Mean lightness of the columns [x0, x1).
float meanOfColumns(const LabPlanes& lab, int x0, int x1)
{
    double sum = 0.0;
    for (int y = 0; y < lab.height; ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += lab.L[y][x];
        }
    }
    // x1 must be greater than x0, or the divisor is zero.
    return static_cast<float>(sum / ((x1 - x0) * lab.height));
}

} // namespace

TEST_F(EdgePreservingToneMap, ValuesFromTheSliders)
{
    // The fields from strength to skip are inputs; those from compression on are the expected
    // results.
    struct Case {
        const char* name;
        double strength;
        double edgeStopping;
        bool localContrast;
        int iterates;
        int skip;
        float compression;
        float detailBoost;
        float edgeStoppingUsed;
        int iteratesUsed;
        float solverScale;
    };
    // Compression is exp(-strength), and the boost is the strength with negative values cut to 0.
    // With a count of 0 the iterates are 15 times the edge stopping in use: 1.4 gives 21, 4 gives
    // 60 and 3 gives 45. A count of 7 is taken as it is.
    const Case cases[] = {
        {"defaults", 0.5, 1.4, false, 0, 1, std::exp(-0.5f), 0.5f, 1.4f, 21, 2.f},
        {"edge stopping 5 is used as 4", 0.5, 5.0, false, 0, 1, std::exp(-0.5f), 0.5f, 4.f, 60, 2.f},
        {"as 3 with local contrast on", 0.5, 5.0, true, 0, 1, std::exp(-0.5f), 0.5f, 3.f, 45, 2.f},
        {"strength 0", 0.0, 1.4, false, 0, 1, 1.f, 0.f, 1.4f, 21, 2.f},
        {"negative strength boosts nothing", -1.0, 1.4, false, 0, 1, std::exp(1.f), 0.f, 1.4f, 21, 2.f},
        {"the caller's count and skip", 0.5, 1.4, false, 7, 4, std::exp(-0.5f), 0.5f, 1.4f, 7, 0.5f},
        {"a skip of 0 counts as 1", 0.5, 1.4, false, 0, 0, std::exp(-0.5f), 0.5f, 1.4f, 21, 2.f},
    };
    for (const Case& c : cases) {
        // The 2.0 is divided by the skip to give the solver scale: 2 / 1 = 2, and 2 / 4 = 0.5 in
        // the row with skip 4.
        const EdgePreservingToneMapValues v =
            edgePreservingToneMapValues(c.strength, 1.0, c.edgeStopping, 2.0, 0, c.localContrast, c.iterates, c.skip);
        EXPECT_FLOAT_EQ(v.compression, c.compression) << c.name;
        EXPECT_FLOAT_EQ(v.detailBoost, c.detailBoost) << c.name;
        EXPECT_FLOAT_EQ(v.edgeStopping, c.edgeStoppingUsed) << c.name;
        EXPECT_EQ(v.iterates, c.iteratesUsed) << c.name;
        EXPECT_FLOAT_EQ(v.solverScale, c.solverScale) << c.name;
        EXPECT_TRUE(v.usable) << c.name;
    }
}

TEST_F(EdgePreservingToneMap, DesaturationFollowsTheCompression)
{
    // With strength 0 the compression is 1, so the formula below becomes 39.7889 / 39.7889,
    // exactly 1.
    EXPECT_FLOAT_EQ(edgePreservingToneMapValues(0.0, 1, 1.4, 1, 0, false, 0, 1).desaturation, 1.f);
    // For strength 1, c is exp(-1.5856), about 0.205, and the factor becomes 8.15 / 8.95, about
    // 0.91. Colour is reduced far less than the range.
    const float c = std::pow(std::exp(-1.f), 1.5856f);
    EXPECT_FLOAT_EQ(edgePreservingToneMapValues(1.0, 1, 1.4, 1, 0, false, 0, 1).desaturation,
                    39.7889f * c / (1.f + 38.7889f * c));
    // A negative strength expands the range, so c exceeds 1 and the factor rises slightly above 1.
    EXPECT_GT(edgePreservingToneMapValues(-0.5, 1, 1.4, 1, 0, false, 0, 1).desaturation, 1.f);
    // Values the mapping cannot use.
    EXPECT_FALSE(edgePreservingToneMapValues(3.0, 1, 1.4, 1, 0, false, 0, 1).usable);
    EXPECT_FALSE(edgePreservingToneMapValues(0.5, 0.0, 1.4, 1, 0, false, 0, 1).usable);
}

TEST_F(EdgePreservingToneMap, PicturesLeftAlone)
{
    struct Case {
        const char* name;
        ProcessingSettings record;
        Shape L;
    };
    // Strength 0.8 is usable, so the switch alone has to stop the mapping here.
    ProcessingSettings off = switchedOn(0.8);
    off.edgePreservingToneMap.Enabled = false;
    ProcessingSettings tooStrong = switchedOn(3.0);
    ProcessingSettings noGamma = switchedOn(0.8);
    noGamma.edgePreservingToneMap.Gamma = 0.0;
    // Each row has a single reason to be refused. In the second, lightness is -100 * x, so its
    // largest value is the 0 in column 0 and no sample is positive.
    const Case cases[] = {
        {"group off", off, highRange},
        {"largest lightness 0", switchedOn(0.8), [](int x, int) { return -100.f * x; }},
        {"strength beyond the decomposition", tooStrong, highRange},
        {"gamma 0", noGamma, highRange},
    };
    for (const Case& c : cases) {
        LabPlanes lab(40, 30);
        fill(lab, c.L, tint, tint);
        const std::vector<float> before = samples(lab);
        ImageOps ops(&c.record);
        ops.toneMapEdgePreserving(&lab, 0, 1);
        // Compared without tolerance: a refused picture must not even pass through a shift or a
        // logarithm and back, which would round the samples.
        EXPECT_EQ(samples(lab), before) << c.name;
    }
}

TEST_F(EdgePreservingToneMap, StrengthZeroKeepsLightnessAndColour)
{
    // Compression 1 and no detail boost: the mapping returns each sample
    // through its own logarithm, whatever the base layer did. Negative
    // lightness is shifted up for the mapping and back afterwards.
    for (const float offset : {0.f, -3000.f}) {
        LabPlanes lab(40, 30);
        // The dark half holds 1500 to 3900, so an offset of -3000 gives -1500 to 900. Zero and
        // both signs then occur within one picture.
        fill(lab, [&](int x, int y) { return highRange(x, y) + offset; }, tint, tint);
        LabPlanes before(lab);
        const ProcessingSettings record = switchedOn(0.0);
        ImageOps ops(&record);
        ops.toneMapEdgePreserving(&lab, 0, 1);
        for (int y = 0; y < lab.height; ++y) {
            for (int x = 0; x < lab.width; ++x) {
                // Lightness goes through a logarithm and back, so it may round. The colour factor
                // is exactly 1, so a and b must come back bit for bit.
                ASSERT_NEAR(lab.L[y][x], before.L[y][x], 0.5f) << x << ", " << y << " offset " << offset;
                ASSERT_EQ(lab.a[y][x], before.a[y][x]);
                ASSERT_EQ(lab.b[y][x], before.b[y][x]);
            }
        }
    }
}

TEST_F(EdgePreservingToneMap, StrengthCompressesTheRangeAndScalesColour)
{
    LabPlanes lab(40, 30);
    fill(lab, highRange, tint, tint);
    LabPlanes before(lab);
    const ProcessingSettings record = switchedOn(1.0);
    ImageOps ops(&record);
    ops.toneMapEdgePreserving(&lab, 0, 1);
    // Away from the edge the dark half comes closer to the bright one.
    const float ratioBefore = meanOfColumns(before, 25, 40) / meanOfColumns(before, 0, 15);
    const float ratioAfter = meanOfColumns(lab, 25, 40) / meanOfColumns(lab, 0, 15);
    EXPECT_LT(ratioAfter, 0.8f * ratioBefore);
    const float s = edgePreservingToneMapValues(1.0, 1.0, 1.4, 1.0, 0, false, 0, 1).desaturation;
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            // Exact equality holds only if the mapping derives the same factor from the record as
            // the call above and applies it in one float multiplication.
            ASSERT_EQ(lab.a[y][x], before.a[y][x] * s);
            ASSERT_TRUE(std::isfinite(lab.L[y][x]));
        }
    }
    // A flat picture stays flat.
    LabPlanes flat(40, 30);
    fill(flat, [](int, int) { return 12000.f; }, tint, tint);
    ops.toneMapEdgePreserving(&flat, 0, 1);
    const float first = flat.L[0][0];
    for (int y = 0; y < flat.height; ++y) {
        for (int x = 0; x < flat.width; ++x) {
            // Measured against the first result, not against 12000: the mapping may move the level
            // as long as it stays even.
            ASSERT_NEAR(flat.L[y][x], first, 1e-3f * first);
        }
    }
}

TEST_F(EdgePreservingToneMap, ANotANumberSampleDoesNotSpread)
{
    LabPlanes lab(40, 30);
    fill(lab, highRange, tint, tint);
    // The base layer is solved over neighbouring samples, so one bad value could reach the whole
    // picture. The loop below includes this corner too, so the sample itself has to be replaced by
    // a finite one.
    lab.L[0][0] = std::numeric_limits<float>::quiet_NaN();
    const ProcessingSettings record = switchedOn(0.8);
    ImageOps ops(&record);
    ops.toneMapEdgePreserving(&lab, 0, 1);
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            ASSERT_TRUE(std::isfinite(lab.L[y][x])) << x << ", " << y;
        }
    }
}

TEST_F(EdgePreservingToneMap, AppearancePlanesMapBrightnessAndColourfulness)
{
    AppearancePlanes planes(40, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Gives about 5 to 13 in the dark half and 100 to 108 in the bright one.
            planes.Q[y][x] = highRange(x, y) / 300.f;
            planes.M[y][x] = 5.f + (x % 4);
        }
    }
    const float c = 0.69f;
    const float aw = 40.f;
    const ProcessingSettings record = switchedOn(0.0);
    ImageOps ops(&record);
    // Copies 1200 floats from the first row on, which relies on the rows of Q lying one after
    // another in memory.
    std::vector<float> before(planes.Q[0], planes.Q[0] + 40 * 30);
    // Strength 0 again returns each brightness, here scaled by the white's.
    ops.toneMapAppearanceEdgePreserving(&planes, aw, c, 40, 30, 1.f, 130.f, 0, 1);
    for (int i = 0; i < 40 * 30; ++i) {
        // The tolerance is relative, 0.2 percent of each sample, because the two halves differ by
        // a factor of about ten.
        ASSERT_NEAR(planes.Q[0][i], before[i], 2e-3f * before[i]) << i;
    }
    const ProcessingSettings strong = switchedOn(1.0);
    ImageOps strongOps(&strong);
    // Runs on the output of the first call. That call had a colour factor of 1, so M still holds
    // its starting values.
    strongOps.toneMapAppearanceEdgePreserving(&planes, aw, c, 40, 30, 1.f, 130.f, 0, 1);
    const float s = edgePreservingToneMapValues(1.0, 1.0, 1.4, 1.0, 0, false, 0, 1).desaturation;
    // Column 5 started as 5 + 5 % 4 = 6, and with s near 0.91 it ends near 5.47.
    EXPECT_FLOAT_EQ(planes.M[3][5], (5.f + 1.f) * s);
    // No surround exponent, no mapping.
    const float kept = planes.Q[2][2];
    strongOps.toneMapAppearanceEdgePreserving(&planes, aw, 0.f, 40, 30, 1.f, 130.f, 0, 1);
    EXPECT_EQ(planes.Q[2][2], kept);
}

TEST_F(EdgePreservingToneMap, SpotWritesItsOwnSaturation)
{
    ProcessingSettings record;
    LocalAdjustmentSpot spot;
    spot.ToneMappingStrength = 0.0;
    spot.ToneMappingSaturation = 0.0;
    // Strength and saturation come from the spot; the tone mapping group of the record is not set
    // here.
    record.localAdjustments.Spots.push_back(spot);
    ImageOps ops(&record);
    LabPlanes lab(40, 30);
    fill(lab, highRange, tint, tint);
    // The result goes to separate planes. Comparing with this copy keeps the check independent of
    // what the call does to its input.
    LabPlanes original(lab);
    LabPlanes out(40, 30, true);
    ops.toneMapSpotEdgePreserving(0, &lab, &out, 0, 1);
    // Strength 0 and saturation 0 give a factor of exactly 1, moved to 1.001.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_NEAR(out.L[y][x], original.L[y][x], 0.5f);
            ASSERT_FLOAT_EQ(out.a[y][x], original.a[y][x] * 1.001f);
        }
    }
    // Written out instead of EXPECT_THROW so that the message can be compared. The text is the one
    // libstdc++ gives for vector::at, so this check depends on that library. FAIL() returns from
    // the test rather than throwing, so the catch below cannot hide it.
    try {
        ops.toneMapSpotEdgePreserving(1, &lab, &out, 0, 1);
        FAIL() << "a missing spot must throw";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "vector::_M_range_check: __n (which is 1) >= this->size() (which is 1)");
    }
}
