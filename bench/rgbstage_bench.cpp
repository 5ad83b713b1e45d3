// The RGB stage over a 24 MP picture with the default record's tables (the
// tables every application render builds), next to a plain copy of the
// three working planes in the same run; copy_ratio is stage time / copy time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/dngcameraprofile.h"
#include "kxengine/curves/exposuretonecurves.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace {

using namespace kxengine;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Mostly mid-tones, a few samples above the range.
std::unique_ptr<Imagefloat> photoLikePicture()
{
    auto image = std::make_unique<Imagefloat>(kWidth, kHeight);
    std::mt19937 rng(23);
    std::gamma_distribution<float> level(2.f, 6000.f);
    std::uniform_real_distribution<float> tint(0.6f, 1.4f);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float v = level(rng);
            image->r(y)[x] = std::min(v * tint(rng), 70000.f);
            image->g(y)[x] = std::min(v * tint(rng), 70000.f);
            image->b(y)[x] = std::min(v * tint(rng), 70000.f);
        }
    }
    return image;
}

void rgbStageDefaultRecord(benchmark::State& state)
{
    initialiseEngine();
    ProcessingSettings record;
    const ExposureSettings& e = record.exposure;
    LUTf highlight(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE), shadow(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE),
        tone(65536, 0), red, green, blue, toning, toning2;
    LUTu histogram(65536, 0, true), preCurve;
    ToneCurve user1, user2, bwBefore, bwAfter;
    buildExposureToneCurves(e.exposure_Compensation, e.Black / 65535.0, e.HighlightCompr, e.HighlightComprThreshold,
                            e.ShadowCompr, e.Brightness, e.Contrast, e.ToneCurvePoints1, e.ToneCurvePoints2, histogram,
                            highlight, shadow, tone, preCurve, user1, user2, 1);
    buildChannelCurveLut(record.rgbCurves.RedCurve, red, 1);
    buildChannelCurveLut(record.rgbCurves.GreenCurve, green, 1);
    buildChannelCurveLut(record.rgbCurves.BlueCurve, blue, 1);
    ColorGradientCurve colorCurve;
    OpacityCurve opacityCurve;
    DngProfileApplyState profileState;
    DngCameraProfile::createApplyState(profileState);
    ToneCurveHistogram noHistogram;

    ImageOps ops(&record);
    const auto image = photoLikePicture();
    LabPlanes lab(kWidth, kHeight);
    Imagefloat copyTarget(kWidth, kHeight);

    double stageSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        double m1 = 0, m2 = 0, m3 = 0;
        float wr = -9000.f, wg = 0.f, wb = 0.f;
        ops.rgbStage(image.get(), &lab, nullptr, highlight, shadow, tone, e.Saturation, red, green, blue, 0.3f, 0.2f,
                     colorCurve, opacityCurve, false, toning, toning2, user1, user2, bwBefore, bwAfter, m1, m2, m3, wr,
                     wg, wb, e.exposure_Compensation, e.HighlightCompr, e.HighlightComprThreshold, nullptr,
                     profileState, noHistogram, 2, false);
        benchmark::DoNotOptimize(lab.data);
        const auto t1 = Clock::now();
        image->copyData(&copyTarget);
        benchmark::DoNotOptimize(copyTarget.r(0));
        const auto t2 = Clock::now();
        const double stage = std::chrono::duration<double>(t1 - t0).count();
        stageSeconds += stage;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(stage);
    }
    state.counters["copy_ratio"] = copySeconds > 0.0 ? stageSeconds / copySeconds : 0.0;
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                    benchmark::Counter::kIsRate);
    DngCameraProfile::destroyApplyState(profileState);
}

} // namespace

BENCHMARK(rgbStageDefaultRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
