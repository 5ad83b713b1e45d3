// The wavelet-levels pass and contrast by detail levels on a 24 MP Lab
// picture, each beside a plain copy of the three planes measured in the
// same run (BM_CopyLabPlanes): report the pass as a ratio to that copy.
// Rows: the default group enabled with contrast on (no level asks for
// contrast, so nothing is decomposed), with level contrasts set, and with
// the luminance denoise by levels on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"

using namespace kxengine;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const LabPlanes& picture()
{
    static const std::unique_ptr<LabPlanes> lab = [] {
        auto p = std::make_unique<LabPlanes>(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int t = (x * 7 + y * 13) % 4096;
                p->L[y][x] = 6000.f + 5.f * static_cast<float>(t) + static_cast<float>((x ^ y) & 511);
                p->a[y][x] = static_cast<float>((x % 1500) - 750) * 8.f;
                p->b[y][x] = static_cast<float>((y % 1000) - 500) * 10.f;
            }
        }
        return p;
    }();
    return *lab;
}

void copyPlanes(const LabPlanes& from, LabPlanes& to)
{
    for (int y = 0; y < from.height; ++y) {
        std::memcpy(to.L[y], from.L[y], sizeof(float) * from.width);
        std::memcpy(to.a[y], from.a[y], sizeof(float) * from.width);
        std::memcpy(to.b[y], from.b[y], sizeof(float) * from.width);
    }
}

void BM_CopyLabPlanes(benchmark::State& state)
{
    const LabPlanes& source = picture();
    LabPlanes destination(kWidth, kHeight);
    for (auto _ : state) {
        copyPlanes(source, destination);
        benchmark::DoNotOptimize(destination.L[0]);
        benchmark::ClobberMemory();
    }
}

enum Row { ContrastOn = 0, LevelContrast = 1, Denoise = 2 };

void BM_WaveletLevels(benchmark::State& state)
{
    initialiseEngine();
    ProcessingSettings record;
    ImageOps ops(&record);
    WaveletSettings group;
    group.Enabled = true;
    group.ContrastEnabled = true;
    if (state.range(0) >= LevelContrast) {
        group.LevelContrast = {20, 15, 10, 5, 0, 0, 0, 0, 0};
    }
    if (state.range(0) == Denoise) {
        group.DenoiseEnabled = true;
        group.DenoiseLevel1 = FourPointThreshold<double>(0.0, 30.0, false);
        group.DenoiseLevel2 = FourPointThreshold<double>(0.0, 20.0, false);
        group.DenoiseLevel3 = FourPointThreshold<double>(0.0, 10.0, false);
    }
    WavCurve level, denoise, denoise2;
    Wavblcurve blur;
    WavOpacityCurveRG rg;
    WavOpacityCurveSH sh;
    WavOpacityCurveBY by;
    WavOpacityCurveW w;
    WavOpacityCurveWL wl;
    group.buildCurves(level, denoise, denoise2, blur, rg, sh, by, w, wl);
    const LUTf finishing;
    LabPlanes source(picture());
    LabPlanes destination(kWidth, kHeight);
    for (auto _ : state) {
        // The source stays; the one tile is the destination, filled from it.
        ops.processWaveletLevels(&source, &destination, 2, group, level, denoise, denoise2, blur, rg, sh, by, w, wl,
                                 finishing, 1);
        benchmark::DoNotOptimize(destination.L[0]);
        benchmark::ClobberMemory();
    }
}

void BM_ContrastByDetailLevels(benchmark::State& state)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    const LabPlanes& source = picture();
    LabPlanes destination(kWidth, kHeight);
    const double multipliers[6] = {1.3, 1.2, 1.1, 1, 1, 1};
    for (auto _ : state) {
        ops.contrastByDetailLevelsLab(source.L, destination.L, kWidth, kHeight, source.a, source.b, multipliers, 0.2,
                                      0.0, -0.05f, 0.25f, 1.2f, 1);
        benchmark::DoNotOptimize(destination.L[0]);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_CopyLabPlanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveletLevels)
    ->ArgName("row")
    ->Arg(ContrastOn)
    ->Arg(LevelContrast)
    ->Arg(Denoise)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ContrastByDetailLevels)->Unit(benchmark::kMillisecond)->Iterations(1);
