// Blur and noise in a spot: the radius gate, noise without blur, median and
// guided modes, impulse noise, changes inside the spot alone, and a noise
// pattern that belongs to its call.
#include <cstdlib>
#include <thread>

#include "kxengine/local/spotluminancenoise.h"
#include "kxengine/local/spotworkingparameters.h"
#include "spottoolfixture.h"

using namespace spottest;

namespace {

// Tests of this fixture start with the tool switched on and set only what their case needs.
// Settings stay in the spot between runs within one test, so a loop has to reset what it varies.
class SpotBlurNoise : public SpotToolTest {
protected:
    SpotBlurNoise() { spot().BlurNoiseEnabled = true; }

    // Runs the tool on a copy, so the caller's picture stays the reference, and counts the changed
    // pixels on each side of the zone's edges. The check for finite values sits here so that each
    // case gets it; it does not stop the test, and the counts are still returned.
    ZoneChanges changesOfRun(const LabPlanes& before)
    {
        LabPlanes picture(before);
        run(picture);
        EXPECT_TRUE(allFinite(picture));
        return changesByZone(before, picture, left(500), top(500), right(500), bottom(500));
    }
};

} // namespace

TEST_F(SpotBlurNoise, GaussianRadiusGateNoiseAndGrain)
{
    const LabPlanes before = texturedPicture();
    struct Case {
        double radius;
        int noise;
        int grain;
        bool changes;
    };
    // 1.6 or less does not blur; noise and grain still apply without blur.
    for (const Case c : {Case{1.6, 0, 0, false}, Case{1.7, 0, 0, true}, Case{35.0, 0, 0, true},
                         Case{1.0, 20, 0, true}, Case{1.0, 0, 40, true}}) {
        // All three settings are written on each pass, otherwise the grain or noise of one case
        // would leak into the next.
        spot().BlurRadius = c.radius;
        spot().BlurNoiseInt2 = c.noise;
        spot().BlurNoiseInt8 = c.grain;
        const ZoneChanges z = changesOfRun(before);
        EXPECT_EQ(z.inside > 0, c.changes) << c.radius << " " << c.noise << " " << c.grain;
        EXPECT_EQ(z.outside, 0) << c.radius;
    }
}

TEST_F(SpotBlurNoise, MedianSizesAndNone)
{
    const LabPlanes before = texturedPicture();
    spot().BlurMethod = "med";
    for (const char* size : {"none", "33", "55", "77", "99"}) {
        spot().MedianSize = size;
        const ZoneChanges z = changesOfRun(before);
        // The size is a C string, so it is turned into a std::string to compare the text and not
        // the pointers. With "none" the median must leave the picture exactly as it was.
        EXPECT_EQ(z.inside > 0, std::string(size) != "none") << size;
        EXPECT_EQ(z.outside, 0) << size;
    }
}

TEST_F(SpotBlurNoise, GuidedBlendZeroKeepsTheLightness)
{
    const LabPlanes before = texturedPicture();
    spot().BlurMethod = "guid";
    spot().BlurNoiseInt5 = 8; // guided radius
    spot().BlurNoiseInt6 = 0; // blend
    LabPlanes picture(before);
    run(picture);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Blend 0 must give back the lightness bit for bit, not merely closely. ASSERT stops
            // at the first differing pixel instead of printing one message for each.
            ASSERT_EQ(picture.L[y][x], before.L[y][x]) << x << ", " << y;
        }
    }
    // The guided radius of 8 is still set, so only the blend separates this run from the one
    // before.
    spot().BlurNoiseInt6 = 100;
    const ZoneChanges z = changesOfRun(before);
    EXPECT_GT(z.inside, 0);
    EXPECT_EQ(z.outside, 0);
}

TEST_F(SpotBlurNoise, ImpulseNoiseInsideOnly)
{
    LabPlanes before = texturedPicture();
    // Rows 50 to 66 and columns 70 to 85 give 5 * 4 = 20 isolated specks. They go into the
    // reference picture itself, so the comparison counts only what the tool did to it.
    for (int y = 50; y < 70; y += 4) {
        for (int x = 70; x < 90; x += 5) {
            before.L[y][x] = 32000.f; // salt
        }
    }
    // A radius below the 1.6 gate keeps the blur out, so the change has to come from the impulse
    // noise step.
    spot().BlurRadius = 1.0;
    spot().ImpulseNoiseThreshold = 40;
    const ZoneChanges z = changesOfRun(before);
    EXPECT_GT(z.inside, 0);
    EXPECT_EQ(z.outside, 0);
}

TEST(SpotLuminanceNoise, WeightByLightness)
{
    EXPECT_FLOAT_EQ(luminanceNoiseWeight(0.f), 1.5f);
    EXPECT_FLOAT_EQ(luminanceNoiseWeight(6000.f), 1.25f);
    EXPECT_FLOAT_EQ(luminanceNoiseWeight(15000.f), 1.f);
    // 26384 is 6384 above 20000, half of the 12768 units left up to 32768, so the weight has gone
    // half of the way from 1 to 0.5 and is 0.75.
    EXPECT_NEAR(luminanceNoiseWeight(26384.f), 1.f - 6384.f * 0.5f / 12768.f, 1e-4f);
    EXPECT_FLOAT_EQ(luminanceNoiseWeight(32768.f), 0.5f);
}

TEST(SpotLuminanceNoise, SamePatternOnEveryCallAndThread)
{
    LabPlanes flat(33, 17);
    for (int y = 0; y < flat.height; ++y) {
        for (int x = 0; x < flat.width; ++x) {
            flat.L[y][x] = 16000.f;
            flat.a[y][x] = 100.f;
            flat.b[y][x] = -100.f;
        }
    }
    // The output starts as a copy of the input, and the chroma planes must still hold their values
    // after the call.
    LabPlanes first(flat);
    addLuminanceNoise(flat, first, 0.f, 20.f, 1);
    EXPECT_EQ(first.a[3][3], 100.f);
    EXPECT_EQ(first.b[3][3], -100.f);
    bool varies = false;
    for (int x = 1; x < flat.width; ++x) {
        varies = varies || first.L[0][x] != first.L[0][0];
    }
    EXPECT_TRUE(varies);
    // The process-wide generator does not take part.
    std::srand(7);
    (void)std::rand();
    LabPlanes again(flat);
    LabPlanes other(flat);
    // Both threads read the same input but write to separate planes. Generator state shared
    // between the calls would be advanced by both, and the patterns would differ from the first
    // one. The join has to come before the other plane is read.
    std::thread racer([&] { addLuminanceNoise(flat, other, 0.f, 20.f, 1); });
    addLuminanceNoise(flat, again, 0.f, 20.f, 1);
    racer.join();
    for (int y = 0; y < flat.height; ++y) {
        for (int x = 0; x < flat.width; ++x) {
            ASSERT_EQ(again.L[y][x], first.L[y][x]);
            ASSERT_EQ(other.L[y][x], first.L[y][x]);
        }
    }
    // Clamped to 0 .. 32768; zero variance changes nothing.
    LabPlanes same(flat);
    addLuminanceNoise(flat, same, 0.f, 0.f, 1);
    EXPECT_EQ(same.L[5][5], 16000.f);
}

TEST_F(SpotBlurNoise, MaskPreviewShowsTheMask)
{
    const LabPlanes before = texturedPicture();
    spot().BlurRadius = 5.0;
    spot().BlurNoiseMaskEnabled = true;
    spot().BlurNoiseLLMaskCurve = {1.0, 0.0, 0.3, 0.35, 0.35, 1.0, 0.3, 0.35, 0.35};
    // One preview code per tool, with 0 meaning no preview. Both runs below keep the same mask and
    // blur settings and differ only in this code.
    int previews[15] = {};
    previews[static_cast<int>(kxengine::SpotPreview::Blur)] = 3;
    LabPlanes shown(before);
    run(shown, 1, previews);
    EXPECT_GT(changesByZone(before, shown, left(500), top(500), right(500), bottom(500)).inside, 0);
    // The preview is the mask, not the blurred picture.
    previews[static_cast<int>(kxengine::SpotPreview::Blur)] = 0;
    LabPlanes blurred(before);
    run(blurred, 1, previews);
    // The whole picture is compared here, since the question is whether the two outputs differ at
    // all, not where.
    EXPECT_GT(changesByZone(blurred, shown, 0, 0, W, H).inside, 0);
}
