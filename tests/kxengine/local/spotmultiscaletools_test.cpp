// The multi-scale tools of a spot through the spot driver: contrast by
// detail levels and local contrast ("loc", with and without the transform
// fit, and "wav") each change a real photo inside their spot and nothing
// outside its transition zone, and keep their size limits and gates.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "spottoolfixture.h"

using namespace kxengine;

namespace {

// A textured picture in engine Lab, w x h.
std::unique_ptr<LabPlanes> texture(int w, int h)
{
    // Both chroma planes keep their sign (a from 1500 to 4500, b from -3000 to -1000), so the hue
    // is defined at every pixel. At the widest use here, 120 columns, the ramp adds up to 40 * 119
    // = 4760, which keeps the lightness below 21300, far from the white at 32768.
    auto lab = std::make_unique<LabPlanes>(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            lab->L[y][x] = 14000.f + 2500.f * std::sin(0.6f * x) * std::cos(0.45f * y) + 40.f * x;
            lab->a[y][x] = 3000.f + 1500.f * std::sin(0.3f * y);
            lab->b[y][x] = -2000.f + 1000.f * std::cos(0.2f * x);
        }
    }
    return lab;
}

class SpotMultiScaleTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    SpotMultiScaleTools() : ops(&settings)
    {
        // The driver calls below all work on spot 0, so the group must be on and the list must
        // hold one record before a test body touches spot().
        settings.localAdjustments.Enabled = true;
        settings.localAdjustments.Spots.resize(1);
        spot().SpotFlag4 = false; // no colour-shift step
    }

    // Refers into the vector itself, so a test can assign a whole new record through it; a
    // reference kept across a resize of Spots would dangle.
    LocalAdjustmentSpot& spot() { return settings.localAdjustments.Spots[0]; }

    std::unique_ptr<LabPlanes> photo() const { return spottest::photoInLab(ops); }

    // The render's order for one spot over the whole picture.
    void run(LabPlanes& picture, const int* previews = nullptr)
    {
        // The picture is processed in place, so the state before the spot is copied first. The
        // curves come next because both the reference measurement and the spot read them, and they
        // must match the spot's present settings, which tests change between runs.
        const LabPlanes before(picture);
        curves.buildCurves(spot());
        spottest::measureReferences(ops, picture, 1, curves, references);
        spottest::processFirstSpot(ops, picture, before, 2, 1, curves, references, previews);
    }

    // Changed pixels, and those of them outside the spot's transition zone.
    struct Changes {
        int inside = 0;
        int outside = 0;
    };
    // Decodes the spot again for the size of the picture, then sorts every changed pixel by the
    // zone it falls in. It reads the current settings, so call it before the spot is altered for
    // the next case.
    Changes changes(const LabPlanes& before, const LabPlanes& after)
    {
        SpotWorkingParameters lp;
        const SpotPreviewSelectors previews{};
        decodeSpotParameters(0, before.width, before.height, settings.localAdjustments, lp, false, previews,
                             curves.denoiseLevelCurve(), false);
        Changes c;
        for (int y = 0; y < before.height; ++y) {
            for (int x = 0; x < before.width; ++x) {
                // The comparison is exact, without a tolerance: a change in the last bit of one
                // plane counts. An outside count of 0 therefore means that those pixels were not
                // rewritten with even slightly different values.
                const bool changed = before.L[y][x] != after.L[y][x] || before.a[y][x] != after.a[y][x] ||
                                     before.b[y][x] != after.b[y][x];
                if (!changed) {
                    continue;
                }
                int zone;
                float t;
                // Both zone and t are outputs. The zone alone decides the count, so a pixel in the
                // transition band counts as inside however small its weight is.
                spotTransitionWeight(static_cast<float>(x), static_cast<float>(y), lp.transitionValue / 100.f, lp,
                                     zone, t);
                // The conditional yields the counter itself, not a copy, so the increment lands in
                // the chosen field.
                ++(zone == kSpotOutside ? c.outside : c.inside);
            }
        }
        return c;
    }

    // Leaves the processed result in the picture. A second call on the same object would start
    // from that result, which is why the tests build a new texture for each check.
    bool changesSomething(LabPlanes& picture)
    {
        const LabPlanes before(picture);
        run(picture);
        const Changes c = changes(before, picture);
        return c.inside > 0 || c.outside > 0;
    }

    // Members are constructed in this order, and ops is given the address of settings, so settings
    // has to stay declared before it.
    ProcessingSettings settings;
    ImageOps ops;
    SpotCurveSet curves;
    SpotReferences references;
};

} // namespace

TEST_F(SpotMultiScaleTools, EachToolChangesThePhotoOnlyInsideItsSpot)
{
    // Loaded once and never written: each tool works on its own copy, so no case sees the result
    // of an earlier one.
    const std::unique_ptr<LabPlanes> picture = photo();
    ASSERT_TRUE(picture) << "the test photo did not load";
    struct Tool {
        const char* name;
        std::function<void(LocalAdjustmentSpot&)> set;
    };
    const Tool tools[] = {
        {"detail levels",
         [](LocalAdjustmentSpot& s) {
             s.DetailLevelsEnabled = true;
             s.LevelMultipliers = {2.0, 1.8, 1.5, 1.2, 1.0, 1.0};
         }},
        {"detail levels with chroma",
         [](LocalAdjustmentSpot& s) {
             s.DetailLevelsEnabled = true;
             s.LevelMultipliers = {1.6, 1.6, 1.3, 1.0, 1.0, 1.0};
             s.DetailLevelsValue2 = 1.0; // chroma strength
             s.DetailLevelsValue5 = 1.0; // soft radius
         }},
        {"local contrast",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastAmount = 0.8;
             s.LocalContrastRadius = 20;
         }},
        {"local contrast on a transform-friendly area",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastAmount = 0.8;
             s.LocalContrastRadius = 20;
             // Amount and radius equal those of the case before, so this flag is the one
             // difference between the two.
             s.LocalContrastFlag4 = true;
         }},
        {"wavelet levels",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastMethod = "wav";
             s.LocalContrastValue5 = 40.0;  // residual contrast
             s.LocalContrastValue24 = 30.0; // clarity of the lightness
             s.LocalContrastValue13 = 20.0; // residual chroma
         }},
    };
    for (const Tool& tool : tools) {
        // A new record drops the settings of the previous tool. It also drops what the constructor
        // set, so the colour-shift flag has to be cleared again, or that step could change pixels
        // on its own.
        spot() = LocalAdjustmentSpot();
        spot().SpotFlag4 = false;
        spot().CenterX = -200;
        spot().CenterY = 100;
        // Four different extents around a centre away from the middle make the spot asymmetric, so
        // a mix-up of sides between the driver and the zone test would show up as changes outside.
        spot().Extents = {450, 380, 420, 400};
        tool.set(spot());
        LabPlanes after(*picture);
        run(after);
        const Changes c = changes(*picture, after);
        // The floor of 2000 pixels keeps a few stray rounding differences from passing as a
        // working tool.
        EXPECT_GT(c.inside, 2000) << tool.name;
        EXPECT_EQ(c.outside, 0) << tool.name;
    }
}

TEST_F(SpotMultiScaleTools, DetailLevelsNeedMoreThan65PixelsAndADetailSetting)
{
    spot().DetailLevelsEnabled = true;
    spot().Extents = {4000, 4000, 4000, 4000}; // the whole picture
    spot().LevelMultipliers = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    // The default clarity of 0.1 alone runs the pyramid (level 5 becomes
    // 1.001).
    ASSERT_DOUBLE_EQ(spot().DetailLevelsValue4, 0.1);
    std::unique_ptr<LabPlanes> wide = texture(120, 120);
    EXPECT_TRUE(changesSomething(*wide));
    // The height stays at 200 while the width goes from 65 to 66, so the width alone decides, and
    // 65 itself is still too small.
    std::unique_ptr<LabPlanes> narrow = texture(65, 200);
    EXPECT_FALSE(changesSomething(*narrow));
    std::unique_ptr<LabPlanes> justEnough = texture(66, 200);
    EXPECT_TRUE(changesSomething(*justEnough));
    // All neutral: nothing to do.
    spot().DetailLevelsValue4 = 0.0;
    // Same size as the first picture, which did change, so the settings and not the size are the
    // reason that nothing happens now.
    std::unique_ptr<LabPlanes> neutral = texture(120, 120);
    EXPECT_FALSE(changesSomething(*neutral));
}

TEST_F(SpotMultiScaleTools, LocalContrastNeedsMoreThan31PixelsAndReadsItsOwnLightness)
{
    spot().LocalContrastEnabled = true;
    spot().LocalContrastAmount = 0.8;
    spot().LocalContrastRadius = 10;
    spot().Extents = {4000, 4000, 4000, 4000};
    // 31 and 32 are the two sides of the limit: the first is refused, the second runs with the
    // same settings.
    std::unique_ptr<LabPlanes> small = texture(31, 31);
    EXPECT_FALSE(changesSomething(*small));
    std::unique_ptr<LabPlanes> enough = texture(32, 32);
    EXPECT_TRUE(changesSomething(*enough));
    // Wavelets on 32 x 32 (four levels: sharp mode) and on 40 x 40.
    spot().LocalContrastMethod = "wav";
    spot().LocalContrastValue24 = 20.0;
    for (int size : {32, 40}) {
        std::unique_ptr<LabPlanes> p = texture(size, size);
        EXPECT_TRUE(changesSomething(*p)) << size;
    }

    // "loc" weighs the brightening changes by the group's lightness: at 0
    // nothing gets lighter, at its default 1 much does.
    spot().LocalContrastMethod = "loc";
    // Each call sets the lightness and starts from a new texture, so the order of the two checks
    // below does not matter.
    const auto brightened = [&](double lightness) {
        spot().LocalContrastLightness = lightness;
        std::unique_ptr<LabPlanes> p = texture(120, 100);
        const LabPlanes before(*p);
        run(*p);
        int lighter = 0;
        for (int y = 0; y < p->height; ++y) {
            for (int x = 0; x < p->width; ++x) {
                // The comparison adds 0 or 1. The margin of one unit, about 0.003 L*, keeps
                // rounding from counting as brightening, which the check for exactly 0 needs.
                lighter += p->L[y][x] > before.L[y][x] + 1.f;
            }
        }
        return lighter;
    };
    EXPECT_GT(brightened(1.0), 500);
    EXPECT_EQ(brightened(0.0), 0);
}

TEST_F(SpotMultiScaleTools, MaskPreviewDrawsTheMask)
{
    spot().LocalContrastEnabled = true;
    spot().LocalContrastAmount = 0.5;
    spot().Extents = {4000, 4000, 4000, 4000};
    std::unique_ptr<LabPlanes> p = texture(80, 60);
    const LabPlanes before(*p);
    // All selectors start at 0 and one alone is set, so no other tool is asked for a preview.
    int previews[15] = {};
    previews[static_cast<int>(SpotPreview::LocalContrast)] = 3;
    run(*p, previews);
    // The mask is drawn (pixels change), and all are finite.
    int changed = 0;
    for (int y = 0; y < p->height; ++y) {
        for (int x = 0; x < p->width; ++x) {
            // Checked before the comparison because a NaN is unequal to everything and would
            // otherwise be counted as a changed pixel.
            ASSERT_TRUE(std::isfinite(p->L[y][x]));
            changed += p->L[y][x] != before.L[y][x] || p->a[y][x] != before.a[y][x];
        }
    }
    EXPECT_GT(changed, 0);
}

TEST_F(SpotMultiScaleTools, AFlatPictureStaysFlat)
{
    // No detail to raise and a uniform chroma change of 0: the chroma pass
    // must not divide by its zero range.
    const auto flat = [] {
        auto lab = std::make_unique<LabPlanes>(120, 100);
        // Fills the whole plane through its first row, which relies on the rows lying one after
        // another without padding: 120 * 100 values from L[0].
        std::fill_n(lab->L[0], 120 * 100, 15000.f);
        std::fill_n(lab->a[0], 120 * 100, 2500.f);
        std::fill_n(lab->b[0], 120 * 100, -1800.f);
        return lab;
    };
    struct Tool {
        const char* name;
        std::function<void(LocalAdjustmentSpot&)> set;
    };
    const Tool tools[] = {
        {"detail levels with chroma",
         [](LocalAdjustmentSpot& s) {
             s.DetailLevelsEnabled = true;
             s.LevelMultipliers = {2.0, 2.0, 1.5, 1.0, 1.0, 1.0};
             s.DetailLevelsValue2 = 1.0;
         }},
        {"local contrast",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastAmount = 1.0;
         }},
        {"wavelet levels",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastMethod = "wav";
             s.LocalContrastValue24 = 30.0;
         }},
    };
    for (const Tool& tool : tools) {
        spot() = LocalAdjustmentSpot();
        spot().SpotFlag4 = false;
        spot().Extents = {4000, 4000, 4000, 4000};
        tool.set(spot());
        std::unique_ptr<LabPlanes> p = flat();
        run(*p);
        for (int k = 0; k < 120 * 100; ++k) {
            // Two units are about 0.006 L*, room for the rounding of filters and transforms. A NaN
            // fails this check too, so a division by a zero range cannot slip through.
            ASSERT_NEAR(p->L[0][k], 15000.f, 2.f) << tool.name;
            ASSERT_NEAR(p->a[0][k], 2500.f, 2.f) << tool.name;
            ASSERT_NEAR(p->b[0][k], -1800.f, 2.f) << tool.name;
        }
    }
}
