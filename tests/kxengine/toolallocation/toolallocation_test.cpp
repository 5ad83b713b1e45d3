// A tool whose planes cannot be allocated: it throws std::bad_alloc before
// it changes the picture, and inside a render the run ends with the empty
// picture while the program goes on. The same record renders when the tool
// is off, so the failure is the tool's own.

#include <cmath>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failingallocator.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/denoise/waveletshrinkage.h"
#include "kxengine/filters/waveletpyramid.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "kxengine/pipeline/pipelinetestsupport.h"
#include "kxengine/pipeline/renderjobsupport.h"
#include "kxengine/pipeline/profiledsource.h"
#include "tests/kxengine/curves/dngprofilefiles.h"

using namespace kxengine;

namespace {

// Odd sizes: a float plane of 37 x 23 is 3404 bytes, a byte plane 851.
constexpr int kWidth = 37;
constexpr int kHeight = 23;
constexpr std::size_t kFloatPlane = sizeof(float) * kWidth * kHeight;
constexpr std::size_t kBytePlane = kWidth * kHeight;
constexpr std::size_t kRowBytes = sizeof(float) * kWidth;

std::vector<float> samples(const LabPlanes& lab)
{
    return std::vector<float>(lab.data, lab.data + 3 * static_cast<std::size_t>(lab.width) * lab.height);
}

void texture(LabPlanes& lab)
{
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            lab.L[y][x] = 6000.f + 900.f * ((x * 7 + y * 3) % 11) + (x == 9 && y == 9 ? 20000.f : 0.f);
            lab.a[y][x] = 100.f * (x % 5);
            lab.b[y][x] = -80.f * (y % 4);
        }
    }
}

struct Tool {
    const char* name;
    std::size_t bytes;
    std::function<void(ImageOps&, LabPlanes&)> run;
    std::function<void(ProcessingSettings&)> switchOn;
};

std::vector<Tool> tools()
{
    auto sharpen = [](std::function<void(SharpeningSettings&)> set) {
        return [set](ImageOps& ops, LabPlanes& lab) {
            SharpeningSettings s;
            s.Enabled = true;
            set(s);
            ops.sharpenLab(&lab, s, false);
        };
    };
    auto sharpenInRecord = [](std::function<void(SharpeningSettings&)> set) {
        return [set](ProcessingSettings& record) {
            record.sharpening.Enabled = true;
            set(record.sharpening);
        };
    };
    const auto none = [](SharpeningSettings&) {};
    const auto halo = [](SharpeningSettings& s) { s.HalocontrolEnabled = true, s.BlurRadius = 0.5; };
    const auto edges = [](SharpeningSettings& s) { s.OnlyEdges = true, s.BlurRadius = 0.5; };
    const auto rld = [](SharpeningSettings& s) { s.Method = "rld", s.BlurRadius = 0.5; };
    auto impulse = [](ImageOps& ops, LabPlanes& lab) { ops.reduceImpulseNoiseLab(&lab, 2.5); };
    auto impulseInRecord = [](ProcessingSettings& record) { record.impulseDenoise.Enabled = true; };
    auto shadowsHighlights = [](ImageOps& ops, LabPlanes& lab) {
        ops.applyShadowsHighlights(&lab, true, false, 50, 50, 40, 1, 70, 30);
    };
    auto shadowsHighlightsInRecord = [](ProcessingSettings& record) {
        record.shadowsHighlights.Enabled = true;
        record.shadowsHighlights.Highlights = 50;
        record.shadowsHighlights.Shadows = 50;
    };
    auto localContrast = [](ImageOps& ops, LabPlanes& lab) {
        LocalContrastSettings s;
        s.Enabled = true;
        ops.applyLocalContrast(&lab, lab.L, s, false, 1.0);
    };
    auto localContrastInRecord = [](ProcessingSettings& record) { record.localContrast.Enabled = true; };
    auto softLight = [](ImageOps& ops, LabPlanes& lab) {
        SoftLightSettings s;
        s.Enabled = true;
        ops.applySoftLight(&lab, s);
    };
    auto softLightInRecord = [](ProcessingSettings& record) { record.softLight.Enabled = true; };
    auto vibrance = [](ImageOps& ops, LabPlanes& lab) {
        VibranceSettings s;
        s.Enabled = true;
        s.Pastels = s.Saturated = 50;
        ops.applyVibrance(&lab, s, false, "sRGB");
    };
    auto vibranceInRecord = [](ProcessingSettings& record) {
        record.vibrance.Enabled = true;
        record.vibrance.Pastels = record.vibrance.Saturated = 50;
    };
    // The tools read their group from the record of the ImageOps.
    auto fromRecord = [](std::function<void(ProcessingSettings&)> switchOn,
                         std::function<void(ImageOps&, LabPlanes&)> tool) {
        return [switchOn, tool](ImageOps&, LabPlanes& lab) {
            ProcessingSettings record;
            switchOn(record);
            ImageOps ops(&record);
            tool(ops, lab);
        };
    };
    auto edgesInRecord = [](ProcessingSettings& record) { record.edgeSharpening.Enabled = true; };
    auto microInRecord = [](ProcessingSettings& record) { record.microContrast.Enabled = true; };
    auto regionsInRecord = [](ProcessingSettings& record) {
        record.colorToning.Enabled = true;
        record.colorToning.LabRegions[0].Slope = 1.3;
    };
    auto hazeInRecord = [](ProcessingSettings& record) { record.dehaze.Enabled = true; };
    auto defringeInRecord = [](ProcessingSettings& record) { record.defringe.Enabled = true; };
    auto defringe = [](ImageOps& ops, LabPlanes& lab) { ops.reduceFringesLab(&lab, 2.0, 13); };
    auto badPixelsInRecord = [](ProcessingSettings& record) {
        record.detailLevels.Enabled = true;
        record.detailLevels.BadPixelPass = true;
        record.detailLevels.SkinProtection = 20.0;
    };
    auto badPixels = [](ImageOps& ops, LabPlanes& lab) { ops.removeBadPixelsLab(&lab, 4.0, 5, 50.f); };
    // Haze removal works on RGB: the three planes of lab, kept above 0, as
    // its picture; copied back only when it returns.
    auto haze = [](ImageOps& ops, LabPlanes& lab) {
        Imagefloat image(lab.width, lab.height);
        for (int y = 0; y < lab.height; ++y) {
            for (int x = 0; x < lab.width; ++x) {
                image.r(y, x) = lab.L[y][x];
                image.g(y, x) = lab.L[y][x] + lab.a[y][x];
                image.b(y, x) = lab.L[y][x] + lab.b[y][x];
            }
        }
        ops.removeHaze(&image, ops.settings->dehaze);
        for (int y = 0; y < lab.height; ++y) {
            for (int x = 0; x < lab.width; ++x) {
                lab.L[y][x] = image.r(y, x);
                lab.a[y][x] = image.g(y, x);
                lab.b[y][x] = image.b(y, x);
            }
        }
    };
    const auto toneMappingOn = [](ProcessingSettings& record) { record.edgePreservingToneMap.Enabled = true; };
    const auto toneMap = [](ImageOps& ops, LabPlanes& lab) { ops.toneMapEdgePreserving(&lab, 0, 1); };
    const auto labCurvesOn = [](ProcessingSettings& record) {
        record.labAdjustments.Enabled = true;
        record.labAdjustments.Chromaticity = 30;
    };
    const auto labCurves = [](ImageOps& ops, LabPlanes& lab) {
        LUTf lightness(32770, 0);
        for (int i = 0; i < 32770; ++i) {
            lightness[i] = static_cast<float>(i);
        }
        LUTf none;
        LUTu histogram;
        ops.applyLabCurves(nullptr, 1, &lab, &lab, lightness, none, none, none, none, none, false, false, false,
                           false, false, false, histogram, histogram);
    };
    const auto appearanceOn = [](ProcessingSettings& record) { record.colorAppearance.Enabled = true; };
    const auto appearance = [](ImageOps& ops, LabPlanes& lab) {
        AppearancePlanes planes(lab.width, lab.height);
        ColorAppearance curves[3];
        LUTu histogram;
        LUTf curveJ, curveQ;
        float mean = std::nanf(""), d = 0.f, dj = 0.f, yb = 0.f;
        ops.applyColorAppearance(&planes, 2000.f, 1, 2, &lab, ops.settings, curves[0], curves[1], curves[2],
                                 histogram, histogram, curveJ, curveQ, mean, 0, 1, true, d, dj, yb, 1, false);
    };
    return {
        {"unsharp mask", kFloatPlane, sharpen(none), sharpenInRecord(none)},
        {"halo control and flat area", kFloatPlane, sharpen(halo), sharpenInRecord(halo)},
        {"only edges", kFloatPlane, sharpen(edges), sharpenInRecord(edges)},
        {"deconvolution", kFloatPlane, sharpen(rld), sharpenInRecord(rld)},
        {"impulse noise flags", kBytePlane, impulse, impulseInRecord},
        {"impulse noise low-pass", kFloatPlane, impulse, impulseInRecord},
        {"shadows/highlights masks", kFloatPlane, shadowsHighlights, shadowsHighlightsInRecord},
        {"local contrast blur plane", kFloatPlane, localContrast, localContrastInRecord},
        {"soft light rows", 3 * sizeof(float) * kWidth, softLight, softLightInRecord},
        {"vibrance rows", 8 * sizeof(float) * kWidth, vibrance, vibranceInRecord},
        {"edge sharpening", kFloatPlane,
         fromRecord(edgesInRecord, [](ImageOps& ops, LabPlanes& lab) { ops.sharpenEdges(&lab); }), edgesInRecord},
        {"micro-contrast", kFloatPlane,
         fromRecord(microInRecord, [](ImageOps& ops, LabPlanes& lab) { ops.boostMicroContrastLab(&lab); }),
         microInRecord},
        {"Lab regions", kFloatPlane,
         fromRecord(regionsInRecord, [](ImageOps& ops, LabPlanes& lab) { ops.correctColorRegions(&lab); }),
         regionsInRecord},
        {"haze removal", kFloatPlane, fromRecord(hazeInRecord, haze), hazeInRecord},
        // The scaled copy and every plane of the decomposition.
        {"edge-preserving tone mapping", kFloatPlane, fromRecord(toneMappingOn, toneMap), toneMappingOn},
        {"Lab curves rows", 2 * kRowBytes, fromRecord(labCurvesOn, labCurves), labCurvesOn},
        {"colour appearance rows", 12 * kRowBytes, fromRecord(appearanceOn, appearance), appearanceOn},
        {"defringe planes", kFloatPlane, fromRecord(defringeInRecord, defringe), defringeInRecord},
        {"bad-pixel planes", kFloatPlane, badPixels, badPixelsInRecord},
        {"bad-pixel flags", kBytePlane, badPixels, badPixelsInRecord},
    };
}

class ToolAllocation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

TEST_F(ToolAllocation, EveryPlaneOfAToolFailsBeforeThePictureChanges)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    for (const Tool& tool : tools()) {
        // Fail the first, the second, ... request of the plane's size until
        // the tool makes no more of them.
        for (int served = 0;; ++served) {
            LabPlanes lab(kWidth, kHeight);
            texture(lab);
            const std::vector<float> before = samples(lab);
            bool threw = false;
            {
                failingallocator::Armed armed(tool.bytes, served);
                try {
                    tool.run(ops, lab);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            }
            if (!threw) {
                EXPECT_GT(served, 0) << tool.name;
                EXPECT_NE(samples(lab), before) << tool.name;
                break;
            }
            EXPECT_EQ(samples(lab), before) << tool.name << ", request " << served;
        }
    }
}

TEST_F(ToolAllocation, RenderEndsWithTheEmptyPictureAndTheToolOffStillRenders)
{
    QImage picture = pipelinetest::patternPicture(kWidth, kHeight);
    for (const Tool& tool : tools()) {
        for (const bool on : {true, false}) {
            ProcessingSettings record;
            if (on) {
                tool.switchOn(record);
            }
            QImage copy = picture;
            int error = -1;
            StdImageSource* source = openImageSource(&copy, "pattern.png", false, &error);
            ASSERT_NE(source, nullptr);
            rendertest::Outcome outcome;
            {
                failingallocator::Armed armed(tool.bytes);
                outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
            }
            source->releaseReference();
            ASSERT_TRUE(outcome.finishedInTime) << tool.name;
            ASSERT_EQ(outcome.pictures.size(), 1u) << tool.name;
            EXPECT_EQ(outcome.pictures[0].isNull(), on) << tool.name << (on ? " on" : " off");
        }
    }
}

namespace {

// A periodic hue curve of count points: its point arrays are count + 1
// doubles, a size the rest of a small render does not ask for.
std::vector<double> manyPointCurve(int count)
{
    std::vector<double> list{1.0};
    for (int i = 0; i < count; ++i) {
        list.insert(list.end(), {(i + 0.5) / count, 0.5 + 0.3 * ((i % 3) - 1), 0.0, 0.0});
    }
    return list;
}

} // namespace

TEST_F(ToolAllocation, AnRgbStageCurveThatCannotBeBuiltEndsTheRender)
{
    const struct {
        const char* name;
        int points;
        void (*switchOn)(ProcessingSettings&, const std::vector<double>&);
    } curves[] = {
        {"HSV hue curve", 97,
         [](ProcessingSettings& s, const std::vector<double>& list) {
             s.hsvCurves.Enabled = true;
             s.hsvCurves.HueCurve = list;
         }},
        {"black-and-white luminance equalizer", 89,
         [](ProcessingSettings& s, const std::vector<double>& list) {
             s.blackWhite.Enabled = true;
             s.blackWhite.Method = "LumEqualizer";
             s.blackWhite.LuminanceCurve = list;
         }},
    };
    QImage picture = pipelinetest::patternPicture(kWidth, kHeight);
    for (const auto& curve : curves) {
        for (const bool on : {true, false}) {
            ProcessingSettings record;
            if (on) {
                curve.switchOn(record, manyPointCurve(curve.points));
            }
            QImage copy = picture;
            int error = -1;
            StdImageSource* source = openImageSource(&copy, "pattern.png", false, &error);
            ASSERT_NE(source, nullptr);
            rendertest::Outcome outcome;
            {
                failingallocator::Armed armed(sizeof(double) * (curve.points + 1));
                outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
            }
            source->releaseReference();
            ASSERT_TRUE(outcome.finishedInTime) << curve.name;
            ASSERT_EQ(outcome.pictures.size(), 1u) << curve.name;
            EXPECT_EQ(outcome.pictures[0].isNull(), on) << curve.name << (on ? " on" : " off");
        }
    }
}

TEST_F(ToolAllocation, ACameraProfileThatCannotBeReadEndsTheRender)
{
    // A look table of 7 × 3 × 5 entries: 1260 bytes as the profile's table
    // (the file's value is held with a NUL after it).
    std::vector<float> look;
    for (int i = 0; i < 105; ++i) {
        look.insert(look.end(), {0.f, 1.f, 1.f});
    }
    dngtest::DcpBuilder builder;
    builder.matrix(dngtest::ColorMatrix1, dngtest::identityNine())
        .shortValue(dngtest::CalibrationIlluminant1, 21)
        .table(dngtest::LookTableDims, dngtest::LookTableData, 7, 3, 5, look);
    const std::string path = builder.save("allocation");
    const QImage picture = pipelinetest::patternPicture(kWidth, kHeight);
    ProcessingSettings record;
    record.colorManagement.CameraProfileOption2 = true;
    auto render = [&](bool armed) {
        pipelinetest::ProfiledSource* source = pipelinetest::profiledSource(picture, path);
        EXPECT_NE(source, nullptr);
        rendertest::Outcome outcome;
        {
            failingallocator::Armed failing(armed ? 1260 : 0);
            outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
            EXPECT_EQ(failingallocator::failures() > 0, armed);
        }
        source->releaseReference();
        EXPECT_TRUE(outcome.finishedInTime);
        EXPECT_EQ(outcome.pictures.size(), 1u);
        return outcome.pictures.empty() ? QImage() : outcome.pictures[0];
    };
    EXPECT_TRUE(render(true).isNull());
    // The failure was not taken for a bad file: the next render reads it.
    EXPECT_FALSE(render(false).isNull());
}

TEST_F(ToolAllocation, ASpotWhoseReferencesCannotBeMeasuredIsSkippedAndTheRenderGoesOn)
{
    // A reference circle of radius 30 measures in boxes of 61 rows: their row
    // tables are 61 pointers, a size the rest of this render does not ask for.
    ProcessingSettings record;
    record.localAdjustments.Enabled = true;
    LocalAdjustmentSpot spot;
    spot.SpotInt5 = 30;
    record.localAdjustments.Spots = {spot};
    QImage picture = pipelinetest::patternPicture(kWidth, kHeight);
    int error = -1;
    StdImageSource* source = openImageSource(&picture, "pattern.png", false, &error);
    ASSERT_NE(source, nullptr);
    rendertest::Outcome outcome;
    testing::internal::CaptureStderr();
    {
        failingallocator::Armed armed(sizeof(float*) * 61);
        outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
        EXPECT_GT(failingallocator::failures(), 0);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    source->releaseReference();
    ASSERT_TRUE(outcome.finishedInTime);
    ASSERT_EQ(outcome.pictures.size(), 1u);
    EXPECT_FALSE(outcome.pictures[0].isNull());
    EXPECT_NE(log.find("Local adjustment spot 0 skipped: "), std::string::npos) << log;
}

TEST_F(ToolAllocation, ShrinkersWithoutTheirPlanesChangeNothing)
{
    std::vector<float> plane(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < plane.size(); ++i) {
        plane[i] = 9000.f + 700.f * static_cast<float>((i * 7919) % 13);
    }
    // Two levels of 19 x 12: working planes of 228 + 16 floats each.
    const std::size_t gainPlane = sizeof(float) * (19 * 12 + 16);
    WaveletPyramid luma(plane.data(), kWidth, kHeight, 2, 1, 1, 1, 6);
    WaveletPyramid chroma(plane.data(), kWidth, kHeight, 2, 1, 1, 1, 6);
    const std::vector<float> before(chroma.levels[0]->planes[1], chroma.levels[0]->planes[1] + 19 * 12);
    const std::vector<float> map(19 * 12, 1.f);
    const std::vector<float> levelNoise(6, 1e4f);
    failingallocator::Armed armed(gainPlane);
    EXPECT_FALSE(denoiseLuminanceWavelet(luma, map.data(), levelNoise.data(), nullptr, 0));
    EXPECT_FALSE(denoiseChromaWavelet(luma, chroma, map.data(), levelNoise.data(), nullptr, 0, 2.f, false, false, false));
    EXPECT_FALSE(
        denoiseChromaWaveletBiShrink(luma, chroma, map.data(), levelNoise.data(), nullptr, 0, 2.f, false, false, false));
    EXPECT_EQ(std::vector<float>(chroma.levels[0]->planes[1], chroma.levels[0]->planes[1] + 19 * 12), before);
    // The wide histogram (65536 counters) too.
    failingallocator::failRequestsOf(sizeof(int) * 65536);
    EXPECT_FALSE(denoiseChromaWavelet(luma, chroma, map.data(), levelNoise.data(), nullptr, 0, 2.f, false, false, true));
    EXPECT_EQ(std::vector<float>(chroma.levels[0]->planes[1], chroma.levels[0]->planes[1] + 19 * 12), before);
}

TEST_F(ToolAllocation, NoiseReductionWhoseShrinkersFailLeavesThePictureAndSaysSo)
{
    ProcessingSettings record;
    NoiseReductionSettings noise = record.noiseReduction;
    noise.Enabled = true;
    noise.Luma = 30.0;
    Imagefloat image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            image.r(y, x) = 20000.f + 300.f * ((x * 5 + y) % 7);
            image.g(y, x) = 21000.f + 200.f * ((x + y * 3) % 5);
            image.b(y, x) = 19000.f + 250.f * ((x * y) % 3);
        }
    }
    std::vector<float> before;
    for (int y = 0; y < kHeight; ++y) {
        before.insert(before.end(), image.r(y), image.r(y) + kWidth);
    }
    NoiseCurve lumaCurve, chromaCurve;
    float residual = 0.f, residualHigh = 0.f;
    ImageOps ops(&record);
    testing::internal::CaptureStdout();
    {
        // Five levels of 19 x 12 in the one tile of both passes.
        failingallocator::Armed armed(sizeof(float) * (19 * 12 + 16));
        ops.reduceNoise(2, &image, &image, nullptr, nullptr, nullptr, nullptr, 0, false, noise, 0.0, lumaCurve,
                        chromaCurve, residual, residualHigh);
        EXPECT_GT(failingallocator::failures(), 0);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("1st denoise pass failed due to insufficient memory, starting 2nd (tiled) pass now...\n"),
              std::string::npos);
    EXPECT_NE(printed.find("tiled denoise failed due to isufficient memory. Output is not denoised!\n"),
              std::string::npos);
    EXPECT_TRUE(ops.noiseReductionFailed);
    std::vector<float> after;
    for (int y = 0; y < kHeight; ++y) {
        after.insert(after.end(), image.r(y), image.r(y) + kWidth);
    }
    EXPECT_EQ(after, before);
}
