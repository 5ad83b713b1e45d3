// Dehaze and retinex in a spot: their gates, the chroma curve up to 40 and
// on a grey area, the retinex's identities (flat stays flat, no strength no
// change), the lightness merge's base, the retinex mask and its preview, and
// the whole-preview retinex of call kinds other than 2.
#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/local/spotretinex.h"
#include "kxengine/local/spotworkingparameters.h"
#include "twohalvespicture.h"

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

// The retinex chroma's curve raises the chroma up to 40; above it the
// chroma merge changes nothing, so the picture is the lightness-only one.
TEST_F(SpotDehazeRetinex, ChromaCurveUpToFortyAndOnGrey)
{
    const LabPlanes before = texturedPicture();
    LabPlanes lightOnly(before);
    spot().RetinexValue1 = 60.0;
    changesOfRun(before, lightOnly);
    struct Case {
        double chroma;
        bool raises;
    };
    for (const Case c : {Case{30.0, true}, Case{40.0, true}, Case{40.5, false}, Case{80.0, false}}) {
        spot().RetinexValue2 = c.chroma;
        LabPlanes withChroma(before);
        changesOfRun(before, withChroma);
        const int changed = changesByZone(lightOnly, withChroma, 0, 0, W, H).inside;
        EXPECT_EQ(changed > 0, c.raises) << c.chroma << ": " << changed << " changed";
        if (c.raises) {
            EXPECT_GT(chromaOf(withChroma, H / 2, W / 2), chromaOf(lightOnly, H / 2, W / 2)) << c.chroma;
        }
    }

    // A grey picture: no chroma to raise, no division by its largest chroma.
    spot().RetinexValue2 = 30.0;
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

// Call kinds other than the render's 2 run the retinex on the whole preview:
// what lies outside the spot's rectangle reaches the result inside it, while
// the merge still writes only in the spot.
TEST_F(SpotDehazeRetinex, OtherCallKindsSeeTheWholePreview)
{
    spot().RetinexValue1 = 60.0;
    spot().RetinexFlag9 = true; // the transform fit belongs to kind 2 alone
    const LabPlanes before = texturedPicture();
    LabPlanes brightBorder(before);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (y < top(500) - 20 || y >= bottom(500) + 20 || x < left(500) - 20 || x >= right(500) + 20) {
                brightBorder.L[y][x] = std::min(brightBorder.L[y][x] + 8000.f, 32768.f);
            }
        }
    }
    for (const int kind : {2, 1, 3}) {
        LabPlanes plain(before);
        run(plain, 1, nullptr, kind);
        LabPlanes bordered(brightBorder);
        run(bordered, 1, nullptr, kind);
        EXPECT_GT(changesByZone(before, plain, left(500), top(500), right(500), bottom(500)).inside, 0) << kind;
        EXPECT_EQ(changesByZone(before, plain, left(500), top(500), right(500), bottom(500)).outside, 0) << kind;
        // The merge's blur of the whole input lets a trace of the border
        // through with kind 2 too: far below one lightness step.
        float largest = 0.f;
        for (int y = top(500); y < bottom(500); ++y) {
            for (int x = left(500); x < right(500); ++x) {
                largest = std::max(largest, std::fabs(bordered.L[y][x] - plain.L[y][x]));
            }
        }
        EXPECT_EQ(largest > 1.f, kind != 2) << kind << " " << largest;
    }
}

TEST_F(SpotDehazeRetinex, WholePreviewNeedsFiveRowsAndColumns)
{
    spot().RetinexValue1 = 60.0;
    const LabPlanes textured = texturedPicture();
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case{W, 4}, Case{4, H}, Case{W, 5}, Case{5, H}}) {
        LabPlanes before(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                before.L[y][x] = textured.L[y][x];
                before.a[y][x] = textured.a[y][x];
                before.b[y][x] = textured.b[y][x];
            }
        }
        LabPlanes picture(before);
        run(picture, 1, nullptr, 1);
        EXPECT_TRUE(allFinite(picture));
        const bool changed = changesByZone(before, picture, 0, 0, c.width, c.height).inside > 0;
        EXPECT_EQ(changed, c.width >= 5 && c.height >= 5) << c.width << " x " << c.height;
    }
}

// The whole-preview chroma step has a chroma source only with kind 1; its
// curve applies up to a retinex chroma of 100 (kind 2's up to 40).
TEST_F(SpotDehazeRetinex, WholePreviewChromaStepOnlyForKindOne)
{
    spot().RetinexValue1 = 60.0;
    const LabPlanes before = texturedPicture();
    for (const int kind : {1, 3}) {
        spot().RetinexValue2 = 0.0;
        LabPlanes lightOnly(before);
        run(lightOnly, 1, nullptr, kind);
        for (const double chroma : {30.0, 80.0, 100.0, 150.0}) {
            spot().RetinexValue2 = chroma;
            LabPlanes withChroma(before);
            run(withChroma, 1, nullptr, kind);
            EXPECT_TRUE(allFinite(withChroma));
            const int changed = changesByZone(lightOnly, withChroma, 0, 0, W, H).inside;
            const bool raises = kind == 1 && chroma <= 100.0;
            EXPECT_EQ(changed > 0, raises) << kind << " " << chroma;
            if (raises) {
                EXPECT_GT(chromaOf(withChroma, H / 2, W / 2), chromaOf(lightOnly, H / 2, W / 2)) << chroma;
            }
        }
    }
}

namespace {

// The retinex over most of a picture of a dark and a bright half.
class SpotRetinexHalves : public SpotToolTest {
protected:
    SpotRetinexHalves()
    {
        spot().Extents = {900, 900, 900, 900};
        spot().RetinexEnabled = true;
        spot().RetinexValue1 = 60.0; // strength
    }

    HalfChanges changes(const int* previews = nullptr)
    {
        const LabPlanes before = twoHalves(false);
        after = std::make_unique<LabPlanes>(before);
        run(*after, 1, previews);
        EXPECT_TRUE(allFinite(*after));
        return changesByHalf(before, *after);
    }

    std::unique_ptr<LabPlanes> after;
};

} // namespace

// The lightness merge starts from the spot's copy of the picture and adds
// only the light map's gain, weighed by the colour scope: the references lie
// in the bright half, and a scope of 5 leaves the dark half (L* 20 away) out,
// so it keeps every lightness exactly. Merged from the retinex result, the
// dark half would take the whole retinex change whatever the scope.
TEST_F(SpotRetinexHalves, OutOfScopePixelsKeepTheirLightness)
{
    spot().RetinexScope = 5;
    const HalfChanges narrow = changes();
    EXPECT_EQ(narrow.dark, 0);
    EXPECT_GT(narrow.bright, 1000);
    spot().RetinexScope = 60;
    const HalfChanges wide = changes();
    EXPECT_GT(wide.dark, 1000);
    EXPECT_GT(wide.bright, 1000);
}

// With the mask on before the retinex, the lightness merge measures the
// colour distance on the masked picture: the mask covers the dark half and
// darkens it there, out of a scope of 30 (within which the unmasked dark
// half lies), so only the bright half changes. After the retinex the mask
// does not steer the merge.
TEST_F(SpotRetinexHalves, MaskBeforeTheRetinexKeepsTheMaskedHalfOutOfScope)
{
    spot().RetinexScope = 30;
    spot().RetinexLLMaskCurve = kDarkMask;
    struct Case {
        const char* name;
        bool mask;
        bool after;
        bool darkChanges;
    };
    const Case cases[] = {
        {"mask off", false, false, true},
        {"mask before the retinex", true, false, false},
        {"mask after the retinex", true, true, true},
    };
    for (const Case& c : cases) {
        spot().RetinexMaskEnabled = c.mask;
        spot().RetinexFlag8 = c.after; // retinexMaskAfter
        const HalfChanges h = changes();
        EXPECT_GT(h.bright, 1000) << c.name;
        EXPECT_EQ(h.dark > 1000, c.darkChanges) << c.name << " " << h.dark;
        if (!c.darkChanges) {
            EXPECT_EQ(h.dark, 0) << c.name;
        }
    }
}

// Preview 3 of the retinex shows its mask: strong over the dark half, none
// over the bright one, the other way round from the picture's lightness;
// built from the picture before the retinex or, with "mask after", from its
// result.
TEST_F(SpotRetinexHalves, MaskPreviewShowsTheMask)
{
    spot().RetinexLLMaskCurve = kDarkMask;
    spot().RetinexMaskEnabled = true;
    int previews[kSpotPreviewCount] = {};
    previews[static_cast<int>(SpotPreview::Retinex)] = 3;
    for (const bool maskAfter : {false, true}) {
        spot().RetinexFlag8 = maskAfter;
        changes(previews);
        double dark = 0.0;
        double bright = 0.0;
        int darkCount = 0;
        int brightCount = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                if (innerAwayFromEdge(x, y)) {
                    (x < kEdge ? dark : bright) += after->L[y][x];
                    ++(x < kEdge ? darkCount : brightCount);
                }
            }
        }
        EXPECT_GT(dark / darkCount, 30000.0) << maskAfter;
        EXPECT_LT(bright / brightCount, 1000.0) << maskAfter;
    }
}
