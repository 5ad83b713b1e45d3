/*
 * Checks a local contrast filter that adds weighted detail, the difference between lightness and a
 * smoothed copy, back to the L plane. The plane tests paint a synthetic picture, run
 * localContrastPlane with and without the cosine transform, and compare the result with the
 * source, a second run or a known value. They need no engine start-up, whereas the tests that go
 * through ImageOps call initialiseEngine first. The last test limits the memory of a child
 * process, so that a failed allocation cannot affect the others.
 */
#include "kxengine/tools/localcontrastkernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kxengine/core/allocationfailure.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localcontrastsettings.h"
#include "kxengine/params/processingsettings.h"
#include "labtestplanes.h"
#include "support/addressspacelimit.h"

using namespace kxengine;
using namespace labtest;

namespace {

// Darkness and lightness of 1 leave the detail of either sign at the strength given by the amount.
LocalContrastSettings settingsOf(int radius, double amount, double darkness = 1.0, double lightness = 1.0)
{
    LocalContrastSettings s;
    s.Enabled = true;
    s.Radius = radius;
    s.Amount = amount;
    s.Darkness = darkness;
    s.Lightness = lightness;
    return s;
}

// Texture in mid-range lightness, so that no result is clamped.
Lab texture(int x, int y)
{
    // The values stay between 8000 and 17800, far from the limits 0.0001 and 32767. The constant a
    // and b let sameBits show that they are not touched.
    return {12000.f + 4000.f * std::sin(x * 0.7f) * std::cos(y * 0.45f) + (x * y % 13) * 150.f, 10.f, -20.f};
}

// Filters in place, with the same rows as source and destination. The check is an EXPECT because
// ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<LabPlanes> contrasted(const LocalContrastSettings& s, bool dct, int width = 40, int height = 30)
{
    auto lab = labPicture(width, height, texture);
    EXPECT_TRUE(localContrastPlane(lab->L, lab->L, width, height, s, dct, 1.0, true));
    return lab;
}

} // namespace

TEST(LocalContrast, DctSigmaFollowsTheRadius)
{
    struct Case {
        float sigma;
        bool squared;
        float expected;
    };
    // Without squaring, the expected values fit a factor of 10 up to 50 that falls linearly to 1
    // at 400: 225 is halfway, so 225 * 5.5 = 1237.5. With squaring the result is the plain square,
    // 40 * 40 = 1600.
    const Case cases[] = {{40.f, false, 400.f},  {50.f, false, 500.f},   {225.f, false, 1237.5f},
                          {400.f, false, 400.f}, {500.f, false, 500.f},  {40.f, true, 1600.f},
                          {3.f, true, 9.f},      {10.f, false, 100.f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(localContrastDctSigma(c.sigma, c.squared), c.expected, 1e-3f * c.expected)
            << c.sigma << " " << c.squared;
    }
}

TEST(LocalContrast, BelowTheBlursCopyThresholdOnlyTheLimitsApply)
{
    // Radius 0: the blurred plane is L itself, so the detail is 0.
    const float specials[] = {40000.f, 32767.5f, -5.f, 0.f, 0.0001f, 1000.f, 32767.f,
                              std::numeric_limits<float>::quiet_NaN()};
    // Results are held between 0.0001 and 32767, and NaN ends at the lower limit.
    const float expected[] = {32767.f, 32767.f, 0.0001f, 0.0001f, 0.0001f, 1000.f, 32767.f, 0.0001f};
    auto lab = labPicture(8, 1, [&](int x, int) { return Lab{specials[x], 0.f, 0.f}; });
    // The start value of -1 lies outside the limits, so a sample that was never written would
    // show.
    std::vector<float> out(8, -1.f);
    // The function takes a table of row pointers, and for a picture one row high the address of
    // this pointer is such a table.
    float* outRow = out.data();
    for (const bool dct : {false, true}) {
        ASSERT_TRUE(localContrastPlane(lab->L, &outRow, 8, 1, settingsOf(0, 0.5), dct, 1.0, true));
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(out[x], expected[x]) << "sample " << x << " dct " << dct;
        }
    }
}

TEST(LocalContrast, FlatPictureStaysFlat)
{
    for (const bool dct : {false, true}) {
        auto lab = flatLab(37, 23, {16000.f, 5.f, 5.f});
        // The radius exceeds both sides of the picture, so border handling matters everywhere. Any
        // false detail it caused would also be weighted unequally.
        ASSERT_TRUE(localContrastPlane(lab->L, lab->L, 37, 23, settingsOf(80, 0.8, 0.3, 2.0), dct, 1.0, true));
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x) {
                ASSERT_NEAR(lab->L[y][x], 16000.f, 0.05f) << dct;
            }
        }
    }
}

TEST(LocalContrast, AmountZeroChangesNothing)
{
    for (const bool dct : {false, true}) {
        auto lab = contrasted(settingsOf(20, 0.0), dct);
        auto original = labPicture(40, 30, texture);
        EXPECT_TRUE(sameBits(*lab, *original)) << dct;
    }
}

TEST(LocalContrast, DarknessAndLightnessWeighTheTwoSignsOfDetail)
{
    for (const bool dct : {false, true}) {
        const auto plain = contrasted(settingsOf(6, 0.5), dct);
        const auto weighted = contrasted(settingsOf(6, 0.5, 2.0, 0.25), dct);
        const auto brightenOnly = contrasted(settingsOf(6, 0.5, 0.0, 1.0), dct);
        int brighter = 0, darker = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const float L = texture(x, y).L;
                const float d = plain->L[y][x] - L;
                // With both weights at 1, d is the plain detail times the amount. A gain of 400
                // should become 100 at lightness 0.25, and a loss of 100 should become 200 at
                // darkness 2.
                const float expected = L + d * (d > 0.f ? 0.25f : 2.f);
                ASSERT_NEAR(weighted->L[y][x], expected, 0.01f) << x << "," << y << " dct " << dct;
                if (d > 0.f) {
                    ++brighter;
                    ASSERT_NEAR(brightenOnly->L[y][x], plain->L[y][x], 0.01f);
                } else {
                    ++darker;
                    // With darkness 0 nothing is added, so the sample must equal its source
                    // exactly. Samples with d equal to 0 come here too.
                    ASSERT_EQ(brightenOnly->L[y][x], L) << "darkening detail must vanish";
                }
            }
        }
        // Both signs must occur often among the 1200 samples, or one branch above would prove
        // little.
        EXPECT_GT(brighter, 100);
        EXPECT_GT(darker, 100);
    }
}

TEST(LocalContrast, EdgesGainContrastOnBothSides)
{
    for (const bool dct : {false, true}) {
        auto lab = labPicture(60, 20, [](int x, int) { return Lab{x < 30 ? 8000.f : 20000.f, 0.f, 0.f}; });
        ASSERT_TRUE(localContrastPlane(lab->L, lab->L, 60, 20, settingsOf(5, 0.5), dct, 1.0, false));
        // The step lies between columns 29 and 30. The dark side must get darker and the light
        // side lighter, and column 1 is many radii away.
        EXPECT_LT(lab->L[10][28], 8000.f - 100.f) << dct;
        EXPECT_GT(lab->L[10][31], 20000.f + 100.f) << dct;
        // Far from the edge nothing changes.
        EXPECT_NEAR(lab->L[10][1], 8000.f, 20.f) << dct;
    }
}

TEST(LocalContrast, SeparateDestinationEqualsInPlace)
{
    for (const bool dct : {false, true}) {
        const auto inPlace = contrasted(settingsOf(9, 0.4, 0.7, 1.3), dct);
        auto source = labPicture(40, 30, texture);
        // A lightness of -1 is below the lower limit, so samples the filter failed to write cannot
        // match.
        auto destination = flatLab(40, 30, {-1.f, 0.f, 0.f});
        ASSERT_TRUE(localContrastPlane(source->L, destination->L, 40, 30, settingsOf(9, 0.4, 0.7, 1.3), dct, 1.0,
                                       true));
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(destination->L[y][x], inPlace->L[y][x]) << dct;
                ASSERT_EQ(source->L[y][x], texture(x, y).L) << "the source is only read";
            }
        }
    }
}

TEST(LocalContrast, NonFiniteLightnessSpreadsNowhere)
{
    for (const bool dct : {false, true}) {
        for (const float special : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            auto poked = labPicture(40, 30, texture);
            auto zero = labPicture(40, 30, texture);
            poked->L[12][17] = special;
            // For its neighbours a non-finite sample must count exactly as 0, so this picture is
            // the reference for all other positions.
            zero->L[12][17] = 0.f;
            ASSERT_TRUE(localContrastPlane(poked->L, poked->L, 40, 30, settingsOf(15, 0.6), dct, 1.0, true));
            ASSERT_TRUE(localContrastPlane(zero->L, zero->L, 40, 30, settingsOf(15, 0.6), dct, 1.0, true));
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x) {
                    if (x != 17 || y != 12) {
                        ASSERT_EQ(poked->L[y][x], zero->L[y][x]) << x << "," << y;
                    }
                }
            }
            // The sample's own result still depends on what it was: NaN goes to the lower limit
            // and infinity to the upper one.
            EXPECT_EQ(poked->L[12][17], std::isnan(special) ? 0.0001f : 32767.f);
        }
    }
}

TEST(LocalContrast, EntryReadsTheEnabledFlag)
{
    initialiseEngine();
    const ProcessingSettings record;
    ImageOps ops(&record);
    LocalContrastSettings off = settingsOf(20, 0.9);
    // The settings are passed in directly, and with the flag off the call must return without
    // touching a single bit.
    off.Enabled = false;
    auto lab = labPicture(40, 30, texture);
    ops.applyLocalContrast(lab.get(), lab->L, off, false, 1.0);
    EXPECT_TRUE(sameBits(*lab, *labPicture(40, 30, texture)));
    ops.applyLocalContrast(lab.get(), lab->L, settingsOf(20, 0.9), true, 1.0);
    EXPECT_FALSE(sameBits(*lab, *labPicture(40, 30, texture)));
}

namespace {

// In a child: room for the blur plane but not for the cosine transform's
// block, which comes from FFTW's allocator. 0 when the render's failure was
// raised and the picture left as it was.
int dctLocalContrastWithoutTransformMemory()
{
    addressspace::largeBlocksUnpooled();
    initialiseEngine();
    const ProcessingSettings record;
    ImageOps ops(&record);
    const LocalContrastSettings s = settingsOf(80, 0.3);
    // One float plane of this size takes 16 MiB. The 24 MiB allowed below therefore hold one such
    // plane but not a second.
    const int side = 2048;
    const auto fill = [](int x, int y) { return Lab{x * 10.f + y, 0.f, 0.f}; };
    auto lab = labPicture(side, side, fill);
    const auto original = labPicture(side, side, fill);
    // The plans are made (and kept) first.
    ops.applyLocalContrast(lab.get(), lab->L, s, true, 1.0);
    // The first run changed the picture, so it is restored before the run that must fail.
    lab->copyFrom(*original);
    if (!addressspace::limitToCurrentPlus(24u << 20)) {
        return 3;
    }
    try {
        ops.applyLocalContrast(lab.get(), lab->L, s, true, 1.0);
    } catch (const AllocationFailure& failure) {
        // The message tells a failure of the transform's block from one of the blur plane, which
        // would mean the limit was too tight.
        const bool named = std::string(failure.what()).find("cosine-transform") != std::string::npos;
        return named && sameBits(*lab, *original) ? 0 : 1;
    }
    // The exit codes tell the outcomes apart: 1 is a wrong message or a changed picture, 2 a run
    // that did not throw, and 3 a limit that could not be set.
    return 2;
}

} // namespace

TEST(LocalContrastDeathTest, CosineTransformWithoutMemoryEndsTheRenderAndLeavesThePicture)
{
    if (!addressspace::addressSpaceLimitWorks) {
        GTEST_SKIP() << "the sanitizer's allocator does not return null under an address-space limit";
    }
    // The statement runs in a child process, so the limit ends with it, and std::exit turns the
    // returned number into the exit code that is checked.
    EXPECT_EXIT(std::exit(dctLocalContrastWithoutTransformMemory()), ::testing::ExitedWithCode(0), "");
}
