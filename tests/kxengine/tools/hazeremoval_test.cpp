// Haze removal: a synthetic hazy picture I = J t + A (1 - t) comes back as J,
// the depth map and luminance modes, the spot form adding haze, the switches
// and the "no haze" exits with their lines, and the dark-channel steps on
// small planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/hazesteps.h"

using namespace kxengine;

namespace {

class HazeRemoval : public ::testing::Test {
protected:
    // Called once for the whole suite. The HazeSteps tests further down work on small arrays of
    // their own and use plain TEST.
    static void SetUpTestSuite() { initialiseEngine(); }
};

// Blue is the strongest channel and sets the scale: the tool reports light as a fraction of twice
// the largest sample, here 120000. That turns these three into 0.433333, 0.466667 and 0.5 in the
// expected line.
constexpr float kAmbient[3] = {52000.f, 56000.f, 60000.f};
constexpr int kSky = 60;

// A scene without blue (its dark channel is 0 everywhere) and red and green
// texture, under a sky of pure ambient light: two blocks of transmission.
struct HazyScene {
    int width, height;
    // The sky has transmission 0, so the hazy picture there is the ambient light itself and the
    // estimate has a clean place to find it. Below it the left half keeps 0.5 of the scene and the
    // right half 0.75.
    float transmission(int x, int y) const { return y < kSky ? 0.f : x < width / 2 ? 0.5f : 0.75f; }
    float clear(int c, int x, int y) const
    {
        if (y < kSky) {
            return kAmbient[c];
        }
        // Without blue the haze can be read straight from that channel. At t = 0.5 the hazy blue
        // is 30000, which over its ambient 60000 is 0.5 = 1 - t, so the exact transmission is
        // known.
        if (c == 2) {
            return 0.f;
        }
        // The remainder runs from 0 to 22, so the scene lies between 0.2 and 0.9 of the ambient
        // light and haze brightens each pixel. The factor c + 3 gives red and green different
        // patterns.
        return kAmbient[c] * (0.2f + 0.7f * static_cast<float>((x * (c + 3) + y * 7) % 23) / 22.f);
    }
    float hazy(int c, int x, int y) const
    {
        // With t = 0 the scene drops out and the ambient light remains; with t = 1 the clear scene
        // would come back unchanged.
        const float t = transmission(x, y);
        return clear(c, x, y) * t + kAmbient[c] * (1.f - t);
    }
    // Out of reach of the sky and the block border: the guided filters
    // reach twice their radius (smoothing 5, refinement 8), the tiles 2.
    bool interior(int x, int y) const
    {
        // The reaches add up to 10 + 16 + 2 = 28 pixels, so a distance of 30 from the sky and from
        // the border between the halves leaves the transmission constant within reach of the
        // filters.
        return y >= kSky + 30 && y < height - 4 && x >= 4 && x < width - 4 && std::abs(x - width / 2) >= 30;
    }
};

// The caller owns the returned picture, and the tests put it straight into a unique_ptr. The
// callback takes channel, x, y, whereas the planes are indexed row first.
Imagefloat* picture(int w, int h, const std::function<float(int, int, int)>& value)
{
    Imagefloat* image = new Imagefloat(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image->r(y, x) = value(0, x, y);
            image->g(y, x) = value(1, x, y);
            image->b(y, x) = value(2, x, y);
        }
    }
    return image;
}

float sample(const Imagefloat& image, int c, int x, int y)
{
    return c == 0 ? image.r(y, x) : c == 1 ? image.g(y, x) : image.b(y, x);
}

// Fields not set here keep their defaults, so the depth map and the luminance mode stay off unless
// a test switches them on.
ProcessingSettings recordWith(int strength, int depth)
{
    ProcessingSettings record;
    record.dehaze.Enabled = true;
    record.dehaze.Strength = strength;
    record.dehaze.Depth = depth;
    return record;
}

// The picture is changed in place and the return value is the log. Both forms read the same group
// of the record, so a test can compare them by changing the last argument alone.
std::string removeHaze(const ProcessingSettings& record, Imagefloat* image, bool spot = false)
{
    ImageOps ops(&record);
    testing::internal::CaptureStdout();
    if (spot) {
        ops.removeHazeInSpot(image, record.dehaze);
    } else {
        ops.removeHaze(image, record.dehaze);
    }
    return testing::internal::GetCapturedStdout();
}

} // namespace

// Full strength (112 and above reach s = 1) with the transmission floor of
// depth 100 below the scene's: J is recovered up to the 0.001 margin the
// per-pixel bound adds to t, at most 0.2 % of (J - A).
TEST_F(HazeRemoval, AHazyPictureComesBackClear)
{
    // 300 x 240 estimates the ambient light on a thumbnail; 180 x 150 on
    // the full planes.
    for (const auto& [w, h] : {std::pair{300, 240}, std::pair{180, 150}}) {
        const HazyScene scene{w, h};
        std::unique_ptr<Imagefloat> image(
            picture(w, h, [&](int c, int x, int y) { return scene.hazy(c, x, y); }));
        // The scene function is sampled again in the checks below instead of keeping a copy, which
        // works because it depends on nothing but its arguments.
        const std::string lines = removeHaze(recordWith(112, 100), image.get());
        // Strength counts 0.009 per step, as 50 gives 0.45 in the no-haze test. 112 would give
        // 1.008 and is held at 1.
        EXPECT_NE(lines.find("dehaze: strength = 1\n"), std::string::npos) << lines;
        EXPECT_NE(lines.find("dehaze: ambient light is 0.433333, 0.466667, 0.5\n"), std::string::npos) << lines;
        int checked = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!scene.interior(x, y)) {
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    // The largest distance between scene and ambient light is 60000, in blue, and
                    // 0.2 % of it is 120, so 150 leaves a little room for rounding.
                    ASSERT_NEAR(sample(*image, c, x, y), scene.clear(c, x, y), 150.f)
                        << w << " x " << h << ", channel " << c << " at " << x << ", " << y;
                }
                ++checked;
            }
        }
        // Keeps the test from passing with hardly any pixel inside the margins. At 180 x 150 the
        // interior has 56 rows of 113 pixels, 6328 in all, against the 5400 asked for.
        EXPECT_GT(checked, w * h / 5);
    }
}

TEST_F(HazeRemoval, PartStrengthRemovesPartOfTheHaze)
{
    const HazyScene scene{200, 160};
    std::unique_ptr<Imagefloat> image(
        picture(200, 160, [&](int c, int x, int y) { return scene.hazy(c, x, y); }));
    removeHaze(recordWith(50, 100), image.get());
    // The bounds repeat the interior's margins for a height of 160 and a width of 200. Steps of 7
    // and 5 visit a sample of the pixels, enough for a smooth effect.
    for (int y = kSky + 30; y < 156; y += 7) {
        for (int x = 4; x < 196; x += 5) {
            if (!scene.interior(x, y)) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const float before = std::fabs(scene.hazy(c, x, y) - scene.clear(c, x, y));
                const float after = std::fabs(sample(*image, c, x, y) - scene.clear(c, x, y));
                // At strength 0.45 the left half is divided by 1 - 0.45 * 0.5 = 0.775 instead of
                // 0.5. That leaves 1 - 0.5 / 0.775, about 0.35 of the distance to the ambient
                // light, where the haze had put 0.5, a ratio near 0.71. The scene stays below the
                // ambient light, so the distance before is above zero and the strict comparison
                // can hold.
                ASSERT_LT(after, 0.9f * before) << c << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(HazeRemoval, DepthMapIsTheHazeDensityInGrey)
{
    const HazyScene scene{200, 160};
    std::unique_ptr<Imagefloat> image(
        picture(200, 160, [&](int c, int x, int y) { return scene.hazy(c, x, y); }));
    ProcessingSettings record = recordWith(112, 100);
    record.dehaze.ShowDepthMap = true;
    removeHaze(record, image.get());
    // Full haze maps to this level. The left half should show 0.5 * 120000 = 60000 and the right
    // half 30000, each within 600.
    const float peak = 2.f * kAmbient[2];
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Equal channels are required in the whole picture, borders included, while the level
            // is checked inside the margins.
            ASSERT_EQ(image->r(y, x), image->g(y, x));
            ASSERT_EQ(image->r(y, x), image->b(y, x));
            if (scene.interior(x, y)) {
                ASSERT_NEAR(image->r(y, x), (1.f - scene.transmission(x, y)) * peak, 0.005f * peak);
            }
        }
    }
}

TEST_F(HazeRemoval, LuminanceModeRecoversLuminanceAndKeepsEachPixelsColour)
{
    const HazyScene scene{200, 160};
    std::unique_ptr<Imagefloat> image(
        picture(200, 160, [&](int c, int x, int y) { return scene.hazy(c, x, y); }));
    ProcessingSettings record = recordWith(112, 100);
    record.dehaze.Luminance = true;
    removeHaze(record, image.get());
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix("sRGB");
    // Row 1 of the matrix holds the weights of luminance Y.
    const float wR = static_cast<float>(toXyz[1][0]), wG = static_cast<float>(toXyz[1][1]);
    const float wB = static_cast<float>(toXyz[1][2]);
    for (int y = kSky + 30; y < 156; y += 3) {
        for (int x = 4; x < 196; x += 3) {
            if (!scene.interior(x, y)) {
                continue;
            }
            const float before[3] = {scene.hazy(0, x, y), scene.hazy(1, x, y), scene.hazy(2, x, y)};
            // The blue weight is left out because the clear scene has no blue below the sky. The
            // result, in contrast, keeps some blue, so its luminance needs all three weights.
            const float clearY = wR * scene.clear(0, x, y) + wG * scene.clear(1, x, y);
            const float Y = wR * image->r(y, x) + wG * image->g(y, x) + wB * image->b(y, x);
            ASSERT_NEAR(Y, clearY, 150.f) << x << ", " << y;
            // The ratios must be those of the hazy input, not of the clear scene, because this
            // mode scales a pixel's channels together. Hazy blue is 30000 or 15000 here, so the
            // division is well defined.
            ASSERT_NEAR(image->r(y, x) / image->b(y, x), before[0] / before[2], 1e-4f);
            ASSERT_NEAR(image->g(y, x) / image->b(y, x), before[1] / before[2], 1e-4f);
        }
    }
}

TEST_F(HazeRemoval, TheSpotFormAddsHazeForANegativeStrength)
{
    const HazyScene scene{200, 160};
    for (const int strength : {112, -112}) {
        std::unique_ptr<Imagefloat> image(
            picture(200, 160, [&](int c, int x, int y) { return scene.hazy(c, x, y); }));
        // The spot form is the one that accepts a negative strength; the global form treats it as
        // zero, as ANegativeStrengthActsAsNone shows.
        removeHaze(recordWith(strength, 100), image.get(), true);
        for (int y = kSky + 30; y < 156; y += 3) {
            for (int x = 4; x < 196; x += 3) {
                if (!scene.interior(x, y)) {
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    // Removal gives J back; addition mirrors it about I.
                    const float hazy = scene.hazy(c, x, y);
                    // Adding haze moves a pixel away from the scene by as much as removal moves it
                    // back: I + (I - J) = 2 I - J. In the left half blue goes from 30000 to 60000,
                    // where removal takes it to 0.
                    const float want = strength > 0 ? scene.clear(c, x, y) : 2.f * hazy - scene.clear(c, x, y);
                    ASSERT_NEAR(sample(*image, c, x, y), want, 150.f) << strength << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(HazeRemoval, SwitchedOffItChangesNothingAndPrintsNothing)
{
    const HazyScene scene{60, 90};
    // Either condition is enough: the group off with a usable strength, or the group on with
    // strength 0.
    for (const auto& [enabled, strength] : {std::pair{false, 50}, std::pair{true, 0}}) {
        ProcessingSettings record = recordWith(strength, 25);
        record.dehaze.Enabled = enabled;
        std::unique_ptr<Imagefloat> image(picture(60, 90, [&](int c, int x, int y) { return scene.hazy(c, x, y); }));
        // Even the strength line is missing, unlike with a negative strength, which still runs and
        // reports 0.
        EXPECT_EQ(removeHaze(record, image.get()), "");
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 60; ++x) {
                ASSERT_EQ(image->g(y, x), scene.hazy(1, x, y));
            }
        }
    }
}

TEST_F(HazeRemoval, NoHazeLeavesThePictureAsItWas)
{
    struct Case {
        const char* name;
        float value; // every sample
        int strength;
        const char* lines;
    };
    // The two rows leave at different points. Black has a dark channel of 0, which can be ranked,
    // so patches are counted before the ambient light turns out to be nothing. Negative samples
    // fall outside the ranked range, so the patch line does not appear.
    const Case cases[] = {
        {"black", 0.f, 50,
         "dehaze: strength = 0.45\ndehaze: computing ambient light from 48 patches\ndehaze: no haze detected\n"},
        // No dark sample to rank at all.
        {"negative", -1000.f, 50, "dehaze: strength = 0.45\ndehaze: no haze detected\n"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Imagefloat> image(picture(40, 30, [&](int, int, int) { return c.value; }));
        EXPECT_EQ(removeHaze(recordWith(c.strength, 25), image.get()), c.lines) << c.name;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                ASSERT_NEAR(image->r(y, x), c.value, 1e-3f) << c.name;
                ASSERT_NEAR(image->b(y, x), c.value, 1e-3f) << c.name;
            }
        }
    }
}

TEST_F(HazeRemoval, ANegativeStrengthActsAsNone)
{
    const HazyScene scene{120, 100};
    std::unique_ptr<Imagefloat> image(picture(120, 100, [&](int c, int x, int y) { return scene.hazy(c, x, y); }));
    const std::string lines = removeHaze(recordWith(-60, 25), image.get());
    // rfind with position 0 can match at the very start alone, so this tests the first line and
    // leaves the rest of the log open.
    EXPECT_EQ(lines.rfind("dehaze: strength = 0\n", 0), 0u) << lines;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 120; ++x) {
            for (int c = 0; c < 3; ++c) {
                // At most the 0.001 margin of the per-pixel bound moves it.
                ASSERT_NEAR(sample(*image, c, x, y), scene.hazy(c, x, y), 0.003f * 65535.f);
            }
        }
    }
}

TEST(HazeSteps, DarkChannelOfCellsClippedAtTheEdges)
{
    array2D<float> r(5, 3), g(5, 3), b(5, 3), dark(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Red stays 0.1 above green and blue is level at 0.5, so apart from the two planted
            // samples green decides each minimum. It grows along the rows and down, which puts a
            // cell's minimum at its upper left pixel.
            r[y][x] = 0.4f + 0.01f * (x + 5 * y);
            g[y][x] = 0.3f + 0.01f * (x + 5 * y);
            b[y][x] = 0.5f;
        }
    }
    b[2][4] = 0.1f; // the corner cell of one pixel
    g[1][1] = 0.05f;
    // Cells of 2 x 2 on a 5 x 3 plane make three across and two down, the last ones cut off by the
    // edges, and the function returns their number.
    EXPECT_EQ(hazeDarkChannelFine(r, g, b, dark), 6);
    // The second cell starts at x = 2, y = 0 and takes green's 0.3 + 0.02 = 0.32. The 0.05 at (1,
    // 1) fills all four pixels of the first cell, and the 0.1 stays within its corner cell of one
    // pixel.
    const float want[3][5] = {
        {0.05f, 0.05f, 0.32f, 0.32f, 0.34f},
        {0.05f, 0.05f, 0.32f, 0.32f, 0.34f},
        {0.40f, 0.40f, 0.42f, 0.42f, 0.1f},
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_FLOAT_EQ(dark[y][x], want[y][x]) << x << ", " << y;
        }
    }
}

TEST(HazeSteps, CoarseTransmissionPerTileMayReplaceTheRedPlane)
{
    array2D<float> r(5, 4), g(5, 4), b(5, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            r[y][x] = 0.3f;
            // Green rises from 0.2 to 0.4 over the five columns, so it has the smallest sample in
            // the first tiles, ties with red in the second and loses to red in the last.
            g[y][x] = 0.2f + 0.05f * x;
            b[y][x] = 0.4f;
        }
    }
    const HazeAmbient ambient{0.4f, 0.4f, 0.4f};
    // Red is both an input and the output here, so a tile's minimum must be complete before its
    // pixels are overwritten. The expected transmission is 1 - strength * minimum, for the first
    // tile 1 - 0.8 * 0.5 = 0.6.
    EXPECT_EQ(hazeDarkChannelPatches(r, g, b, r, 2, ambient, 0.8f), 6);
    // Tile minima over the ambient: green's 0.5, then red's 0.75 twice.
    const float tile[3] = {1.f - 0.8f * 0.5f, 1.f - 0.8f * 0.75f, 1.f - 0.8f * 0.75f};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_FLOAT_EQ(r[y][x], x < 2 ? tile[0] : x < 4 ? tile[1] : tile[2]) << x << ", " << y;
        }
    }
}

TEST(HazeSteps, AmbientFromTheHaziestBrightestPatches)
{
    // Dark channel 0.1 everywhere but a haze patch of 0.45 at grid point
    // (2, 1) with patch size 3.
    array2D<float> r(12, 9), g(12, 9), b(12, 9), dark(12, 9);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Grid point (2, 1) times the patch size 3 gives columns 6 to 8 and rows 3 to 5.
            const bool haze = x >= 6 && x < 9 && y >= 3 && y < 6;
            r[y][x] = haze ? 0.45f : 0.2f;
            g[y][x] = haze ? 0.46f : 0.1f;
            // The centre pixel has slightly more blue than the rest of its patch, which makes it
            // the single brightest one to be picked.
            b[y][x] = haze ? 0.47f + (x == 7 && y == 4 ? 0.01f : 0.f) : 0.3f;
            dark[y][x] = haze ? 0.45f : 0.1f;
        }
    }
    HazeAmbient ambient{};
    testing::internal::CaptureStdout();
    const float distance = hazeEstimateAmbient(r, g, b, dark, 3, 12, ambient, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dehaze: computing ambient light from 1 patches\n");
    // The distance comes from the dark channel of the chosen haze, about 0.898 for 0.45, so a
    // denser haze gives a smaller value.
    EXPECT_FLOAT_EQ(distance, -1.125f * std::log(0.45f));
    // The brightest pixel alone is in the top 5 % of the patch's nine.
    EXPECT_FLOAT_EQ(ambient[0], 0.45f);
    EXPECT_FLOAT_EQ(ambient[1], 0.46f);
    // 0.47 + 0.01 from the centre pixel alone. An average over the nine pixels would give about
    // 0.471 and fail.
    EXPECT_FLOAT_EQ(ambient[2], 0.48f);

    // No sample in 0 .. 0.99999: no haze, whatever the planes hold.
    for (int y = 0; y < 9; ++y) {
        std::fill(dark[y], dark[y] + 12, -0.5f);
    }
    testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(hazeEstimateAmbient(r, g, b, dark, 3, 12, ambient, true), 44.361419677734375f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The ambient light still held the values of the first call, so the zeros show that the
    // function resets its output when it finds no haze.
    EXPECT_EQ(ambient, (HazeAmbient{0.f, 0.f, 0.f}));
}
