/*
 * Checks the contrast filter that splits a lightness plane into ever smoother levels, scales the
 * detail between neighbouring levels and adds it back. The first three tests pin the helpers that
 * count levels, damp multipliers and build the levels. The others make a seeded picture with
 * fillPicture, run an ImageOps method through a Fixture, and compare the result with a saved copy,
 * a hand-built formula or a second run. Several calls use one plane as both source and
 * destination, so their reference values have to be taken before the call.
 */
#include "kxengine/wavelets/contrastbydetaillevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/detaillevelpyramid.h"

using namespace kxengine;

namespace {

constexpr int kW = 37;
constexpr int kH = 29;

// Soft gradients with sharp blobs: details at every scale, no flat areas.
void fillPicture(LabPlanes& lab, unsigned seed)
{
    // The generator is local and seeded, so two calls with the same seed and size give the same
    // picture within one build.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-400.f, 400.f);
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            // Blobs are 5 by 4 pixel blocks in diagonal bands. The block at x 0..4, y 0..3 has sum
            // 0 and is raised; the next two to the right have sums 1 and 2 and are not; the one at
            // x 15 has sum 3 and is raised again.
            const bool blob = ((x / 5) + (y / 4)) % 3 == 0;
            // At 37 by 29 the values stay between 8600 (9000 - 400) and 28400 (9000 + 10800 + 4200
            // + 4000 + 400). They lie inside 0..32768, so clamping shows only where a test plants
            // a larger value or the filter overshoots.
            lab.L[y][x] = 9000.f + 300.f * x + 150.f * y + (blob ? 4000.f : 0.f) + noise(rng);
            lab.a[y][x] = 3000.f + 100.f * x;
            lab.b[y][x] = 2500.f - 50.f * y;
        }
    }
}

// Packs the rows without gaps, so pixel (x, y) is at index y * w + x. Tests that read single
// pixels from the copy rely on that layout.
std::vector<float> planeCopy(float* const* rows, int w, int h)
{
    std::vector<float> out;
    for (int y = 0; y < h; ++y) {
        out.insert(out.end(), rows[y], rows[y] + w);
    }
    return out;
}

// ops is given the address of record, so record must be declared first and outlive it. A test may
// change record after construction, as the stage test at the end of this group does.
struct Fixture {
    ProcessingSettings record;
    ImageOps ops{&record};
};

} // namespace

TEST(DetailLevelCount, NeutralLevelsAtTheTopAreNotCounted)
{
    struct Case {
        std::array<double, 6> m;
        int expected;
    };
    // The count is the index of the last level off neutral, plus one. In the last case 0.5 sits at
    // index 1 and 1.0011 at index 3, giving 4, and the neutral level between them is still
    // counted. The pair 1.0009 and 1.0011 brackets the neutral tolerance.
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1}, 0},
        {{1.0009, 0.9991, 1, 1, 1, 1}, 0},
        {{1.2, 1, 1, 1, 1, 1}, 1},
        {{1, 1, 1, 1, 1, 1.5}, 6},
        {{1, 0.5, 1, 1.0011, 1, 1}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detailLevelCount(c.m.data()), c.expected);
    }
}

TEST(EffectiveDetailMultipliers, PreviewScaleDampsTheFineLevels)
{
    const double m[6] = {2, 2, 2, 2, 2, 2};
    float out[6];
    effectiveDetailMultipliers(m, 1, out);
    for (float v : out) {
        EXPECT_FLOAT_EQ(v, 2.f);
    }
    // Damping scales the distance from 1, not the multiplier itself: a factor of 0 gives 1 + 0 x
    // (2 - 1) = 1, and 0.3 gives 1.3.
    effectiveDetailMultipliers(m, 2, out);
    EXPECT_FLOAT_EQ(out[0], 1.f); // default finest damping 0: neutral
    EXPECT_FLOAT_EQ(out[1], 2.f);
    effectiveDetailMultipliers(m, 4, out);
    EXPECT_FLOAT_EQ(out[0], 1.f);
    EXPECT_FLOAT_EQ(out[1], 1.3f); // 30 % of the effect
    EXPECT_FLOAT_EQ(out[2], 2.f);
}

TEST(BuildDetailLevels, SpacingsAtScaleTwo)
{
    LabPlanes lab(kW, kH);
    fillPicture(lab, 3);
    const auto levels = buildDetailLevels(lab.L, kW, kH, 6, 2);
    // Spacings 1, 1, 2, 4, 8, 16.
    const int spacings[6] = {1, 1, 2, 4, 8, 16};
    array2D<float> expected(kW, kH);
    for (int k = 0; k < 6; ++k) {
        // Each level is smoothed from the level before it, and only level 0 from the source.
        // Reading the input from levels, not from expected, keeps a mismatch at one level from
        // spreading to the next.
        const float* const* from = k == 0 ? lab.L : levels[k - 1].rows.data();
        smoothPyramidLevel(from, expected.rows.data(), kW, kH, k, spacings[k]);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(levels[k][y][x], expected[y][x]) << "level " << k;
            }
        }
    }
}

TEST(ContrastByDetailLevelsLab, NeutralMultipliersLeaveTheDestinationUnwritten)
{
    Fixture f;
    LabPlanes lab(kW, kH);
    fillPicture(lab, 1);
    LabPlanes out(kW, kH);
    for (int y = 0; y < kH; ++y) {
        // The picture never goes below 8600, so -7 also exposes a plain copy of the source, not
        // just a filtered result.
        std::fill(out.L[y], out.L[y] + kW, -7.f);
    }
    const double neutral[6] = {1.0005, 1, 0.9995, 1, 1, 1};
    f.ops.contrastByDetailLevelsLab(lab.L, out.L, kW, kH, lab.a, lab.b, neutral, 0.2, 30.0, -0.05f, 0.25f, 1.2f, 1);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            ASSERT_EQ(out.L[y][x], -7.f);
        }
    }
}

TEST(ContrastByDetailLevelsLab, UnitMultiplierOnEveryLevelRebuildsThePlane)
{
    // Detail sums telescope: multipliers of exactly 1 with one level just
    // off neutral return the source within float rounding.
    Fixture f;
    LabPlanes lab(kW, kH);
    fillPicture(lab, 2);
    const std::vector<float> before = planeCopy(lab.L, kW, kH);
    // With exactly 1 everywhere the level count would be 0 and nothing would run. The 1.002 at
    // index 5 makes all six levels take part.
    const double m[6] = {1, 1, 1, 1, 1, 1.002};
    f.ops.contrastByDetailLevelsLab(lab.L, lab.L, kW, kH, lab.a, lab.b, m, 0.0, 0.0, -0.05f, 0.25f, 1.2f, 1);
    const std::vector<float> after = planeCopy(lab.L, kW, kH);
    double worst = 0.0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        worst = std::max(worst, static_cast<double>(std::fabs(after[i] - before[i])));
    }
    // That gain is 1.0009. Both planes around the coarsest detail are averages of the picture, so
    // the detail cannot exceed its range of 19800, and the change stays near 18 at most. The rest
    // of the 60 is room for rounding.
    EXPECT_LT(worst, 60.0); // the coarsest detail is scaled by 1.002 * 0.45 + 0.55
}

TEST(ContrastByDetailLevelsLab, RaisingTheFinestLevelAmplifiesItsDetail)
{
    Fixture f;
    LabPlanes lab(kW, kH);
    fillPicture(lab, 4);
    const std::vector<float> before = planeCopy(lab.L, kW, kH);
    // Built before the call because the filter overwrites lab.L. One level is enough, as only
    // index 0 is off neutral.
    const auto levels = buildDetailLevels(lab.L, kW, kH, 1, 1);
    const double m[6] = {1.5, 1, 1, 1, 1, 1};
    f.ops.contrastByDetailLevelsLab(lab.L, lab.L, kW, kH, lab.a, lab.b, m, 0.0, 0.0, -0.05f, 0.25f, 1.2f, 1);
    // Threshold 0: result = level 0 + 1.5 x (source - level 0); details
    // below one unit read the table between gain 1 at 0 and 1.5.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float smooth = levels[0][y][x];
            const float src = before[static_cast<std::size_t>(y) * kW + x];
            // The tolerance comes from details under one unit. At 0.5 the interpolated gain is
            // 1.25, so 0.625 is added instead of 0.75. That shortfall of 0.125 is the largest
            // possible.
            ASSERT_NEAR(lab.L[y][x], smooth + 1.5f * (src - smooth), 0.13f);
        }
    }
}

TEST(ContrastByDetailLevelsLab, ADifferentDestinationGetsTheSameResult)
{
    // The finest detail is taken against the source, not against whatever
    // the destination held.
    Fixture f;
    LabPlanes lab(kW, kH);
    fillPicture(lab, 5);
    LabPlanes inPlace(lab);
    LabPlanes out(kW, kH);
    for (int y = 0; y < kH; ++y) {
        std::fill(out.L[y], out.L[y] + kW, 99999.f);
    }
    // Mixes raised, lowered and neutral levels. Index 3 is neutral but lies below the last active
    // level, so it still takes part in the rebuild.
    const double m[6] = {1.4, 0.7, 1.2, 1, 1.3, 1};
    f.ops.contrastByDetailLevelsLab(lab.L, out.L, kW, kH, lab.a, lab.b, m, 0.2, 40.0, -0.05f, 0.25f, 1.2f, 1);
    f.ops.contrastByDetailLevelsLab(inPlace.L, inPlace.L, kW, kH, inPlace.a, inPlace.b, m, 0.2, 40.0, -0.05f, 0.25f,
                                    1.2f, 1);
    EXPECT_EQ(planeCopy(out.L, kW, kH), planeCopy(inPlace.L, kW, kH));
}

TEST(ContrastByDetailLevelsAppearance, OnlyMidLightnessTakesTheResult)
{
    Fixture f;
    AppearancePlanes planes(kW, kH);
    LabPlanes lab(kW, kH);
    fillPicture(lab, 6);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Columns 0..17 get lightness 95 and columns 18..36 get 50, so one call covers both
            // outcomes.
            planes.J[y][x] = x < kW / 2 ? 95.f : 50.f;
            planes.sh[y][x] = lab.L[y][x];
            planes.h[y][x] = 40.f;
            planes.C[y][x] = 20.f;
        }
    }
    const std::vector<float> before = planeCopy(planes.sh, kW, kH);
    const double m[6] = {1.6, 1, 1, 1, 1, 1};
    f.ops.contrastByDetailLevelsAppearance(&planes, planes.sh, planes.sh, kW, kH, planes.h, planes.C, m, 0.0, 0.0,
                                           -0.05f, 0.25f, 1.2f, 1);
    int changed = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float was = before[static_cast<std::size_t>(y) * kW + x];
            if (x < kW / 2) {
                // Compared exactly: a pixel outside the lightness range must keep its value, not a
                // rebuilt one that differs by rounding.
                ASSERT_EQ(planes.sh[y][x], was);
            } else {
                changed += planes.sh[y][x] != was;
            }
        }
    }
    // The right side has 19 x 29 = 551 pixels and the limit is 1073 / 4 = 268, so about half of
    // them must change. Some may keep their value where the detail is tiny.
    EXPECT_GT(changed, kW * kH / 4);
}

TEST(ContrastByDetailLevelsSpot, PlainRebuildClampedAndClarity)
{
    Fixture f;
    LabPlanes lab(kW, kH);
    fillPicture(lab, 8);
    for (int x = 0; x < kW; ++x) {
        lab.L[0][x] = 40000.f; // above the range: the spot clamps
    }
    const float mf[6] = {1.3f, 1.2f, 1, 1, 1, 1};
    const double md[6] = {1.3, 1.2, 1, 1, 1, 1};
    LabPlanes spot(kW, kH), plain(kW, kH), clear(kW, kH);
    f.ops.contrastByDetailLevelsSpot(lab.L, spot.L, kW, kH, mf, 0.2, 0.f, 0.f, 0.0, 1);
    f.ops.contrastByDetailLevelsLab(lab.L, plain.L, kW, kH, lab.a, lab.b, md, 0.2, 0.0, -0.05f, 0.25f, 1.2f, 1);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // The clamp is applied to the Lab result here because row 0 holds 40000 and the spot
            // result must stop at 32768.
            ASSERT_FLOAT_EQ(spot.L[y][x], std::clamp(plain.L[y][x], 0.f, 32768.f));
        }
    }
    // Clarity 50: 1.5 x rebuilt - 0.5 x the coarsest level, clamped.
    f.ops.contrastByDetailLevelsSpot(lab.L, clear.L, kW, kH, mf, 0.2, 50.f, 0.f, 0.0, 1);
    // Two levels, because index 1 is the last multiplier off neutral and the coarsest level in use
    // is therefore levels[1].
    const auto levels = buildDetailLevels(lab.L, kW, kH, 2, 1);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // spot.L is already clamped, so the rebuild has to be clamped before clarity as well
            // as after. If the rebuild is 32768 and the smooth level 39000, the result is 49152 -
            // 19500 = 29652; an unclamped rebuild of 40000 would give 40500 and end at 32768.
            const float expected = std::clamp(1.5f * spot.L[y][x] - 0.5f * levels[1][y][x], 0.f, 32768.f);
            ASSERT_NEAR(clear.L[y][x], expected, 0.02f);
        }
    }
    // Neutral multipliers: the destination is not written.
    const float neutral[6] = {1, 1, 1, 1, 1, 1};
    for (int y = 0; y < kH; ++y) {
        std::fill(spot.L[y], spot.L[y] + kW, -3.f);
    }
    // Clarity and residual contrast are both set, yet neutral multipliers alone decide that
    // nothing is written.
    f.ops.contrastByDetailLevelsSpot(lab.L, spot.L, kW, kH, neutral, 0.2, 50.f, 20.f, 0.0, 1);
    EXPECT_EQ(spot.L[3][3], -3.f);
    EXPECT_EQ(f.ops.scale, 1.0);
}

TEST(ContrastByDetailLevelsSpot, ResidualContrastSteepensAroundTheMean)
{
    Fixture f;
    LabPlanes lab(kW, kH);
    fillPicture(lab, 9);
    // One level must be off neutral or neither call would write its destination. 1.02 is small
    // enough to leave the spread to the residual contrast.
    const float m[6] = {1.0f, 1.0f, 1.02f, 1, 1, 1};
    LabPlanes flat(kW, kH), steep(kW, kH);
    f.ops.contrastByDetailLevelsSpot(lab.L, flat.L, kW, kH, m, 0.2, 0.f, 0.f, 0.0, 1);
    f.ops.contrastByDetailLevelsSpot(lab.L, steep.L, kW, kH, m, 0.2, 0.f, 80.f, 0.0, 1);
    // The spread of the result grows with a positive residual contrast.
    const auto spread = [](const LabPlanes& p) {
        float lo = 1e9f, hi = -1e9f;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                lo = std::min(lo, p.L[y][x]);
                hi = std::max(hi, p.L[y][x]);
            }
        }
        return hi - lo;
    };
    EXPECT_GT(spread(steep), spread(flat) * 1.05f);
}

TEST(DetailLevelsLabStage, PicturesUnderEightByEightAreLeftAlone)
{
    struct Case {
        int w, h;
        bool changed;
    };
    // Either side below 8 is enough to skip the stage, so 7 is tried once as width and once as
    // height; 8 by 8 is the smallest size processed.
    for (const Case c : {Case{7, 20, false}, Case{20, 7, false}, Case{8, 8, true}}) {
        Fixture f;
        f.record.detailLevels.Enabled = true;
        f.record.detailLevels.Multipliers = {1.8, 1.5, 1, 1, 1, 1};
        f.record.detailLevels.Threshold = 0.0;
        LabPlanes lab(c.w, c.h);
        fillPicture(lab, 10);
        const std::vector<float> before = planeCopy(lab.L, c.w, c.h);
        f.ops.detailLevelsLabStage(&lab, 1);
        EXPECT_EQ(planeCopy(lab.L, c.w, c.h) != before, c.changed) << c.w << " x " << c.h;
    }
}

TEST(ContrastByDetailLevelsLab, AScaleBelowOneCountsAsOne)
{
    Fixture f;
    LabPlanes lab(kW, kH);
    fillPicture(lab, 11);
    LabPlanes atZero(lab), atOne(lab);
    const double m[6] = {1.3, 1.2, 1.2, 1.1, 1, 1};
    // The scale affects both the damping of the fine multipliers and the spacing of the levels, so
    // exact equality needs 0 to act as 1 in both.
    f.ops.contrastByDetailLevelsLab(atZero.L, atZero.L, kW, kH, atZero.a, atZero.b, m, 0.2, 0.0, -0.05f, 0.25f, 1.2f,
                                    0);
    f.ops.contrastByDetailLevelsLab(atOne.L, atOne.L, kW, kH, atOne.a, atOne.b, m, 0.2, 0.0, -0.05f, 0.25f, 1.2f, 1);
    EXPECT_EQ(planeCopy(atZero.L, kW, kH), planeCopy(atOne.L, kW, kH));
}
