// Dehaze and retinex in a spot: their gates, the chroma step above 40 and on
// a grey area, and the retinex's identities (flat stays flat, no strength no
// change).
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/local/spotretinex.h"
#include "spottoolfixture.h"

using namespace spottest;

namespace {

class SpotDehazeRetinex : public SpotToolTest {
protected:
    SpotDehazeRetinex() { spot().RetinexEnabled = true; }

    ZoneChanges changesOfRun(const LabPlanes& before, LabPlanes& picture)
    {
        picture.copyFrom(before);
        run(picture);
        EXPECT_TRUE(allFinite(picture));
        return changesByZone(before, picture, left(500), top(500), right(500), bottom(500));
    }
};

float chromaOf(const LabPlanes& p, int y, int x) { return std::sqrt(p.a[y][x] * p.a[y][x] + p.b[y][x] * p.b[y][x]); }

} // namespace

TEST_F(SpotDehazeRetinex, DehazeStrengthGate)
{
    const LabPlanes before = texturedPicture();
    LabPlanes picture(before);
    for (const int strength : {0, 40, -40}) {
        spot().DehazeStrength = strength;
        const ZoneChanges z = changesOfRun(before, picture);
        EXPECT_EQ(z.inside > 0, strength != 0) << strength;
        EXPECT_EQ(z.outside, 0) << strength;
    }
}

TEST_F(SpotDehazeRetinex, RetinexStrengthGateAt02)
{
    const LabPlanes before = texturedPicture();
    LabPlanes picture(before);
    for (const double strength : {0.19, 0.2, 60.0}) {
        spot().RetinexValue1 = strength;
        const ZoneChanges z = changesOfRun(before, picture);
        EXPECT_EQ(z.inside > 0, strength >= 0.2) << strength;
        EXPECT_EQ(z.outside, 0) << strength;
    }
    // Equalized to the old mean and deviation, with the transform fit.
    spot().RetinexFlag4 = true;
    spot().RetinexFlag9 = true;
    EXPECT_GT(changesOfRun(before, picture).inside, 0);
}

TEST_F(SpotDehazeRetinex, ChromaStepAboveFortyAndOnGrey)
{
    const LabPlanes before = texturedPicture();
    LabPlanes lightOnly(before);
    spot().RetinexValue1 = 60.0;
    changesOfRun(before, lightOnly);
    spot().RetinexValue2 = 80.0; // retinex chroma above 40: its curve still applies
    LabPlanes withChroma(before);
    changesOfRun(before, withChroma);
    EXPECT_GT(changesByZone(lightOnly, withChroma, 0, 0, W, H).inside, 0);
    EXPECT_GT(chromaOf(withChroma, H / 2, W / 2), chromaOf(lightOnly, H / 2, W / 2));

    // A grey picture: no chroma to raise, no division by its largest chroma.
    LabPlanes grey(before);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            grey.a[y][x] = grey.b[y][x] = 0.f;
        }
    }
    LabPlanes picture(grey);
    changesOfRun(grey, picture);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            ASSERT_EQ(picture.a[y][x], 0.f);
            ASSERT_EQ(picture.b[y][x], 0.f);
        }
    }
}

TEST(SpotMultiScaleRetinex, IdentitiesAndStatistics)
{
    constexpr int w = 60;
    constexpr int h = 40;
    ContiguousRows2D plane(w, h);
    auto fill = [&](bool flat) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                plane.rows[y][x] = flat ? 12000.f : 8000.f + 150.f * x + 900.f * ((x / 6 + y / 5) % 2);
            }
        }
    };
    SpotRetinexSettings settings;
    settings.radius = 20.f;
    settings.strength = 80.f;
    float statistics[8] = {};
    fill(true);
    MSRLocal(settings, plane, nullptr, w, h, statistics);
    EXPECT_EQ(plane.rows[20][30], 12000.f);
    EXPECT_EQ(statistics[1], 0.f); // no spread of R
    EXPECT_NEAR(statistics[4], 12000.f, 1e-2f);

    fill(false);
    settings.strength = 0.f;
    MSRLocal(settings, plane, nullptr, w, h, statistics);
    EXPECT_EQ(plane.rows[20][30], 8000.f + 150.f * 30 + 900.f * ((30 / 6 + 20 / 5) % 2));

    settings.strength = 100.f;
    for (const int count : {-3, 1, 3, 40}) {
        settings.scaleCount = count;
        fill(false);
        MSRLocal(settings, plane, nullptr, w, h, statistics);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_TRUE(plane.rows[y][x] >= 0.f && plane.rows[y][x] <= 32768.f) << count;
            }
        }
        EXPECT_GT(statistics[1], 0.f);
        EXPECT_LE(statistics[6], statistics[7]);
    }
}

TEST_F(SpotDehazeRetinex, FiveRowsDehazeButNoRetinex)
{
    // 120 rows: extents 35 / 2000 give rows int(60 - 2.1) .. int(60 + 2.1), five of them.
    spot().Extents = {500, 500, 35, 35};
    const LabPlanes before = texturedPicture();
    LabPlanes picture(before);
    spot().RetinexValue1 = 60.0;
    EXPECT_EQ(changesOfRun(before, picture).inside, 0);
    spot().RetinexValue1 = 0.0;
    spot().DehazeStrength = 60;
    EXPECT_GT(changesOfRun(before, picture).inside, 0);
}

TEST_F(SpotDehazeRetinex, FlatPictureStaysFlat)
{
    LabPlanes flat(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            flat.L[y][x] = 15000.f;
            flat.a[y][x] = 2000.f;
            flat.b[y][x] = -1000.f;
        }
    }
    spot().RetinexValue1 = 60.0;
    spot().RetinexValue2 = 30.0;
    LabPlanes picture(flat);
    changesOfRun(flat, picture);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            ASSERT_NEAR(picture.L[y][x], 15000.f, 0.5f);
            ASSERT_NEAR(chromaOf(picture, y, x), chromaOf(flat, y, x), 0.5f);
        }
    }
}
