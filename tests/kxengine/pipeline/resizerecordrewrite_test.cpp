// The record rewrite of the early resize: what changes for a given scale,
// and what a default record keeps.

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/resizerecordrewrite.h"

using namespace kxengine;

namespace {

// One rewrite of a record with a single kernel set. channels decides which of the two kernel
// fields receives kernel and is expected to change.
struct MedianCase {
    const char* name;
    float scale;
    const char* channels;
    const char* kernel;
    bool medianOn;
    // Expected: the stepped text (in the field the channels choose) and switch.
    const char* expectedKernel;
    bool expectedOn;
};

// The results fit a ladder soft, 33, 55soft, 55, 77, 99 walked down by 1 / scale steps: one at
// scale 1 (99 to 77), two at 0.5 (77 to 55soft), four at 0.25 (99 to 33). From 55 four steps run
// off the bottom, so the switch goes off while the text stays. Enlarging takes no step.
const MedianCase medianCases[] = {
    {"scale 1 steps 33 to soft", 1.f, "Lab", "33", true, "soft", true},
    {"scale 1 steps 99 to 77", 1.f, "Lab", "99", true, "77", true},
    {"quarter steps 99 to 33", 0.25f, "Lab", "99", true, "33", true},
    {"quarter turns 55 off", 0.25f, "Lab", "55", true, "55", false},
    {"soft is never stepped", 0.25f, "Lab", "soft", true, "soft", true},
    {"unknown text is kept", 0.25f, "Lab", "11", true, "11", true},
    {"median off changes nothing", 1.f, "Lab", "33", false, "33", false},
    {"RGB channels step the RGB kernel", 0.5f, "RGB", "77", true, "55soft", true},
    {"enlarging keeps the kernel", 2.f, "Lab", "55", true, "55", true},
};

class MedianStep : public testing::TestWithParam<MedianCase> {};

} // namespace

TEST_P(MedianStep, StepsTheKernelTheChannelsChoose)
{
    const MedianCase& c = GetParam();
    ProcessingSettings record;
    // A reference into the record, so the checks after the rewrite read the rewritten values.
    NoiseReductionSettings& noise = record.noiseReduction;
    noise.Median = c.medianOn;
    noise.MedianChannels = c.channels;
    // Wrapped in std::string because comparing the char pointer with a literal would compare
    // addresses.
    const bool rgb = std::string(c.channels) == "RGB";
    (rgb ? noise.RgbMedianKernel : noise.MedianKernel) = c.kernel;
    // Copied before the rewrite, to show that the kernel the channels don't choose keeps its text.
    const std::string otherBefore = rgb ? noise.MedianKernel : noise.RgbMedianKernel;

    NoiseCurve curve;
    rewriteRecordForResize(record, c.scale, curve);
    EXPECT_EQ(rgb ? noise.RgbMedianKernel : noise.MedianKernel, c.expectedKernel);
    EXPECT_EQ(rgb ? noise.MedianKernel : noise.RgbMedianKernel, otherBefore);
    EXPECT_EQ(noise.Median, c.expectedOn);
}

INSTANTIATE_TEST_SUITE_P(Cases, MedianStep, testing::ValuesIn(medianCases),
                         [](const testing::TestParamInfo<MedianCase>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names, so "scale 1 steps 33 to soft" becomes
                             // "scale_1_steps_33_to_soft". The names must also differ from one
                             // another after the replacement.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values other than EOF.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(ResizeRecordRewrite, ScalesSizesRadiiAndStrengths)
{
    ProcessingSettings record;
    record.resize.enabled = true;
    record.crop.Enabled = true;
    record.sharpening.Radius = 0.8;
    record.sharpening.DeconvRadius = 1.2;
    record.impulseDenoise.Enabled = true;
    record.impulseDenoise.Threshold = 55;
    record.wavelet.ResultBlend = 99;
    record.noiseReduction.Luma = 40.0;
    record.edgePreservingToneMap.Scale = 2.0;
    record.detailLevels.Multipliers = {2.0, 1.5, 1.0, 0.5, 0.0, 3.0};
    record.detailLevels.Threshold = 0.4;
    record.defringe.Radius = 6.0;
    record.shadowsHighlights.Radius = 45;
    record.localContrast.Radius = 81;

    NoiseCurve curve;
    // A scale of 0.5 keeps the expected doubles simple, while the odd integers (55, 99, 45, 81)
    // land on halves and so show that the integer fields are truncated, not rounded.
    rewriteRecordForResize(record, 0.5f, curve);

    // Both switches go off, so a step that reads the rewritten record doesn't resize or crop
    // again.
    EXPECT_FALSE(record.resize.enabled);
    EXPECT_FALSE(record.crop.Enabled);
    EXPECT_DOUBLE_EQ(record.sharpening.Radius, 0.4);
    EXPECT_DOUBLE_EQ(record.sharpening.DeconvRadius, 0.6);
    EXPECT_EQ(record.impulseDenoise.Threshold, 27);  // 27.5 truncated
    EXPECT_TRUE(record.impulseDenoise.Enabled);      // 0.5 is not below 0.5
    // 49.5 truncated.
    EXPECT_EQ(record.wavelet.ResultBlend, 49);
    // Half the luma strength is left at scale 0.5, but none at scale 1 (see
    // NoSizeChangeStillClearsLumaNoise), so this isn't a plain multiplication by the scale.
    EXPECT_DOUBLE_EQ(record.noiseReduction.Luma, 20.0);
    EXPECT_DOUBLE_EQ(record.edgePreservingToneMap.Scale, 1.0);
    // Towards the default 1 by min(1, 1.5 x 0.5) = 0.75.
    const double expectedMultipliers[6] = {1.75, 1.375, 1.0, 0.625, 0.25, 2.5};
    // Each multiplier keeps 0.75 of its distance from 1: 2.0 gives 1 + 1 x 0.75 = 1.75, 0.0 gives
    // 1 - 0.75 = 0.25, and 1.0 stays.
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(record.detailLevels.Multipliers[i], expectedMultipliers[i]) << i;
    }
    EXPECT_DOUBLE_EQ(record.detailLevels.Threshold, 0.2);
    EXPECT_DOUBLE_EQ(record.defringe.Radius, 4.0);  // 2 + (6 - 2) x 0.5
    // 22.5 truncated; the local contrast radius below goes from 40.5 to 40 in the same way.
    EXPECT_EQ(record.shadowsHighlights.Radius, 22);
    EXPECT_EQ(record.localContrast.Radius, 40);
}

TEST(ResizeRecordRewrite, BelowHalfTurnsImpulseNoiseReductionOff)
{
    ProcessingSettings record;
    record.impulseDenoise.Enabled = true;
    NoiseCurve curve;
    // Just under the limit. The test above pins the other side, where exactly 0.5 leaves the
    // switch on.
    rewriteRecordForResize(record, 0.49f, curve);
    EXPECT_FALSE(record.impulseDenoise.Enabled);
}

TEST(ResizeRecordRewrite, PostResizeSharpeningReplacesTheSharpeningGroup)
{
    ProcessingSettings record;
    record.postResizeSharpening.Enabled = true;
    record.postResizeSharpening.Radius = 0.3;
    record.postResizeSharpening.Method = "rld";
    record.postResizeSharpening.DeconvIterations = 7;
    record.sharpening.Radius = 2.0;
    // Taken before the rewrite. Equality afterwards means the whole group was copied as it stood:
    // the radius is still 0.3 at scale 0.25, neither scaled nor mixed with the old radius of 2.0.
    const SharpeningSettings expected = record.postResizeSharpening;
    NoiseCurve curve;
    rewriteRecordForResize(record, 0.25f, curve);
    EXPECT_TRUE(record.sharpening == expected);
    EXPECT_TRUE(record.sharpening.Enabled);
}

TEST(ResizeRecordRewrite, NoSizeChangeStillClearsLumaNoise)
{
    // J = 1: luma x 0 and every y of the luma curve x min(1, 0) = 0.
    ProcessingSettings record;
    record.noiseReduction.Luma = 30.0;
    const std::vector<double> before = record.noiseReduction.LumaCurve;
    NoiseCurve curve;
    // Built from the points the record holds, so the curve handed to the rewrite starts in step
    // with the record and a change of its sum must come from the rewrite.
    curve.buildFromControlPoints(before);
    const float sumBefore = curve.sum;

    rewriteRecordForResize(record, 1.f, curve);
    EXPECT_EQ(record.noiseReduction.Luma, 0.0);
    const std::vector<double>& after = record.noiseReduction.LumaCurve;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // The list is one leading value followed by groups of four, with y second in each group:
        // indices 2, 6, 10 and so on. Everything else must come through untouched.
        EXPECT_EQ(after[i], (i % 4 == 2) ? 0.0 : before[i]) << i;
    }

    // The run's curve now follows the rewritten list.
    NoiseCurve rebuilt;
    rebuilt.buildFromControlPoints(after);
    // Exact equality is fair here, as both curves are built from the same list by the same code.
    EXPECT_EQ(curve.sum, rebuilt.sum);
    EXPECT_EQ(curve.getSize(), rebuilt.getSize());
    EXPECT_NE(curve.sum, sumBefore);
}

TEST(ResizeRecordRewrite, ShortLumaCurveIsKept)
{
    ProcessingSettings record;
    // Two values are fewer than one leading value and a whole point, so there is no y at index 2
    // to scale.
    record.noiseReduction.LumaCurve = {1.0, 0.5};
    NoiseCurve curve;
    rewriteRecordForResize(record, 0.5f, curve);
    EXPECT_EQ(record.noiseReduction.LumaCurve, (std::vector<double>{1.0, 0.5}));
}

TEST(ResizeRecordRewrite, SlowDemosaicMethodsGiveWay)
{
    struct Case {
        const char* bayer;
        const char* xtrans;
        const char* expectedBayer;
        const char* expectedXtrans;
    };
    // amaze and pixelshift both turn into rcd and the three-pass X-Trans method into the one-pass
    // one. dcb, 2-pass and 4-pass stay, and the two sensor types are decided separately: the
    // second case changes one and keeps the other.
    for (const Case& c : {Case{"amaze", "3-pass (best)", "rcd", "1-pass (medium)"},
                          Case{"pixelshift", "2-pass", "rcd", "2-pass"}, Case{"dcb", "4-pass", "dcb", "4-pass"}}) {
        ProcessingSettings record;
        record.raw.Bayer.Method = c.bayer;
        record.raw.XTrans.Method = c.xtrans;
        NoiseCurve curve;
        rewriteRecordForResize(record, 0.5f, curve);
        EXPECT_EQ(record.raw.Bayer.Method, c.expectedBayer);
        EXPECT_EQ(record.raw.XTrans.Method, c.expectedXtrans);
    }
}
