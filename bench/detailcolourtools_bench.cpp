// Micro-contrast, edge sharpening, haze removal, film grain and the Lab
// regions on a 6000 x 4000 (24 MP) picture, single-threaded. Each case
// reports "x_copy": its time per run over the fastest plain copy of the
// planes it works on (one plane or three), measured just before the case.
// The picture is restored (untimed) before every run.
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

#include <benchmark/benchmark.h>

#include "planecopytiming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace kxengine;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::size_t kSamples = static_cast<std::size_t>(kWidth) * kHeight;

// Photo-like Lab: smooth shapes of several colours, texture on top.
const LabPlanes& photoLab()
{
    static const LabPlanes lab = [] {
        initialiseEngine();
        LabPlanes p(kWidth, kHeight);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-600.f, 600.f);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int shape = (x / 300 + y / 200) % 4;
                p.L[y][x] = 4000.f + 7000.f * static_cast<float>(shape % 3) + noise(rng);
                p.a[y][x] = shape == 1 ? 6000.f : -2000.f + 0.1f * noise(rng);
                p.b[y][x] = shape == 2 ? -5000.f : 3000.f + 0.1f * noise(rng);
            }
        }
        return p;
    }();
    return lab;
}

// Working RGB under a veil that thickens towards the top.
const Imagefloat& hazyRgb()
{
    static const Imagefloat* image = [] {
        auto* p = new Imagefloat(kWidth, kHeight);
        const LabPlanes& lab = photoLab();
        for (int y = 0; y < kHeight; ++y) {
            const float t = 0.3f + 0.6f * static_cast<float>(y) / kHeight;
            for (int x = 0; x < kWidth; ++x) {
                const float v = 2.f * lab.L[y][x];
                p->r(y, x) = v * t + 52000.f * (1.f - t);
                p->g(y, x) = (v + lab.a[y][x]) * t + 55000.f * (1.f - t);
                p->b(y, x) = std::max(0.f, v - lab.b[y][x]) * t + 58000.f * (1.f - t);
            }
        }
        return p;
    }();
    return *image;
}

void copyRgb(const Imagefloat& from, Imagefloat& to)
{
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(to.r(y), from.r(y), sizeof(float) * kWidth);
        std::memcpy(to.g(y), from.g(y), sizeof(float) * kWidth);
        std::memcpy(to.b(y), from.b(y), sizeof(float) * kWidth);
    }
}

// prepare runs untimed before every timed run; the unit is a copy of as
// many planes as the case works on.
void timed(benchmark::State& state, int planes, const std::function<void()>& prepare,
           const std::function<void()>& run)
{
    const double unit = benchsupport::fastestCopySeconds(photoLab().data, static_cast<std::size_t>(planes) * kHeight,
                                                         kWidth);
    benchsupport::timedAgainstCopy(state, unit, prepare, run);
}

// Argument: 0 the 5 x 5 neighbourhood, 1 the 3 x 3 one.
void microContrast(benchmark::State& state)
{
    ProcessingSettings record;
    record.microContrast.Enabled = true;
    record.microContrast.Matrix3x3 = state.range(0) != 0;
    state.SetLabel(state.range(0) ? "3 x 3" : "5 x 5");
    ImageOps ops(&record);
    LabPlanes lab(photoLab());
    timed(state, 1, [&] { lab.copyFrom(photoLab()); }, [&] { ops.boostMicroContrastLab(&lab); });
}
BENCHMARK(microContrast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: 0 L, a and b; 1 lightness only. Two passes each.
void edgeSharpening(benchmark::State& state)
{
    ProcessingSettings record;
    record.edgeSharpening.Enabled = true;
    record.edgeSharpening.LightnessOnly = state.range(0) != 0;
    state.SetLabel(state.range(0) ? "L only" : "L, a, b");
    ImageOps ops(&record);
    LabPlanes lab(photoLab());
    timed(state, state.range(0) ? 1 : 3, [&] { lab.copyFrom(photoLab()); }, [&] { ops.sharpenEdges(&lab); });
}
BENCHMARK(edgeSharpening)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: 0 RGB recovery, 1 luminance only.
void removeHaze(benchmark::State& state)
{
    ProcessingSettings record;
    record.dehaze.Enabled = true;
    record.dehaze.Luminance = state.range(0) != 0;
    state.SetLabel(state.range(0) ? "luminance" : "RGB");
    ImageOps ops(&record);
    Imagefloat image(kWidth, kHeight);
    timed(state, 3, [&] { copyRgb(hazyRgb(), image); }, [&] { ops.removeHaze(&image, record.dehaze); });
}
BENCHMARK(removeHaze)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void filmGrain(benchmark::State& state)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    Imagefloat image(kWidth, kHeight);
    auto prepare = [&] {
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(image.g(y), photoLab().L[y], sizeof(float) * kWidth);
        }
    };
    timed(state, 1, prepare, [&] { ops.applyFilmGrain(&image, 400, 50, 100, kWidth, kHeight); });
}
BENCHMARK(filmGrain)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: 0 the default group, 1 one region through RGB (slope and
// saturation), 2 two such regions, 3 the mask view.
void labRegions(benchmark::State& state)
{
    ProcessingSettings record;
    ColorToningSettings& toning = record.colorToning;
    toning.Enabled = true;
    const char* labels[] = {"default group", "one RGB region", "two RGB regions", "mask view"};
    state.SetLabel(labels[state.range(0)]);
    if (state.range(0) >= 1) {
        toning.LabRegions[0].Slope = 1.2;
        toning.LabRegions[0].Saturation = 20;
        toning.LabRegions[0].LightnessMask = {1.0, 0.0, 1.0, 0.35, 0.35, 0.5, 0.2, 0.35, 0.35, 1.0, 1.0, 0.35, 0.35};
    }
    if (state.range(0) == 2) {
        toning.LabRegions.push_back(toning.LabRegions[0]);
        toning.LabRegions[1].A = 0.3;
    }
    if (state.range(0) == 3) {
        toning.LabRegionsShowMask = 0;
    }
    ImageOps ops(&record);
    LabPlanes lab(photoLab());
    timed(state, 3, [&] { lab.copyFrom(photoLab()); }, [&] { ops.correctColorRegions(&lab); });
}
BENCHMARK(labRegions)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
