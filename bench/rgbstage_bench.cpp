// The RGB stage over a 24 MP picture with the default record's tables (the
// tables every application render builds), next to a plain copy of the
// three working planes in the same run; copy_ratio is stage time / copy time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "bench/rgbstagesupport.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"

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
    benchsupport::DefaultRgbStage stage;
    const auto image = photoLikePicture();
    LabPlanes lab(kWidth, kHeight);
    Imagefloat copyTarget(kWidth, kHeight);

    double stageSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        stage.run(image.get(), &lab);
        benchmark::DoNotOptimize(lab.data);
        const auto t1 = Clock::now();
        image->copyData(&copyTarget);
        benchmark::DoNotOptimize(copyTarget.r(0));
        const auto t2 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        stageSeconds += seconds;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
    }
    state.counters["copy_ratio"] = copySeconds > 0.0 ? stageSeconds / copySeconds : 0.0;
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                    benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(rgbStageDefaultRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
