// Skin-tone protection over a full-size photo (6000 × 4000) of Lab values:
// vibrance's zone classification, the tuned classification of the detail
// tools, the appearance-model change factor and the hue-curve position, one
// thread each, on two sets: scattered values (half in skin hues, no two
// neighbours alike: the worst case for branch prediction) and a smooth
// photo-like set whose colours drift across the frame. Reports pixels per
// second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/fastmath.h"

using namespace kxengine;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = static_cast<std::size_t>(width) * height;

// L* (0..100), Lab hue (radians) and chroma, as the callers derive them from
// the Lab planes; plus an appearance hue in degrees.
struct LabSet {
    std::vector<float> L, hue, chroma, hueDegrees;
    std::vector<float> out;
};

void store(LabSet& q, std::size_t i, float L, float a, float b)
{
    q.L[i] = L;
    q.hue[i] = fastAtan2f(b, a);
    q.chroma[i] = std::sqrt(a * a + b * b);
    const float deg = q.hue[i] * 57.29578f;
    q.hueDegrees[i] = deg < 0.f ? deg + 360.f : deg;
}

LabSet makeSet(bool scattered)
{
    LabSet q;
    q.L.resize(pixels);
    q.hue.resize(pixels);
    q.chroma.resize(pixels);
    q.hueDegrees.resize(pixels);
    q.out.resize(pixels);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (scattered) {
                const float L = 100.f * unit(rng);
                if (i % 2 == 0) {
                    const float h = 1.6f * unit(rng);
                    const float c = 5.f + 55.f * unit(rng);
                    store(q, i, L, c * std::cos(h), c * std::sin(h));
                } else {
                    store(q, i, L, 180.f * unit(rng) - 90.f, 180.f * unit(rng) - 90.f);
                }
            } else {
                // Hue turns once across the width, lightness and chroma
                // drift down the height, with a little grain.
                const float h = 6.2831853f * x / width - 3.1415926f + 0.02f * unit(rng);
                const float c = 5.f + 50.f * (0.5f + 0.5f * std::sin(0.003f * y)) + unit(rng);
                const float L = 100.f * y / height + unit(rng);
                store(q, i, L, c * std::cos(h), c * std::sin(h));
            }
        }
    }
    return q;
}

// Argument 0: scattered, 1: smooth.
LabSet& labSet(const benchmark::State& state)
{
    static LabSet scattered = makeSet(true);
    static LabSet smooth = makeSet(false);
    return state.range(0) == 0 ? scattered : smooth;
}

void BM_SkinToneChromaFactor(benchmark::State& state)
{
    LabSet& s = labSet(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels; ++i) {
            float f = 1.f;
            ColorMath::skinToneChromaFactor(s.L[i], s.hue[i], s.chroma[i], f);
            s.out[i] = f;
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pixels));
}
BENCHMARK(BM_SkinToneChromaFactor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SkinToneChromaFactorTuned(benchmark::State& state)
{
    LabSet& s = labSet(state);
    const int mode = static_cast<int>(state.range(1));
    // The detail tools' default skin hues, with the outer bound wide for mode 1.
    const float b4 = mode == 1 ? 2.2f : 1.2f;
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels; ++i) {
            float f = 1.f;
            ColorMath::skinToneChromaFactorTuned(s.L[i], s.hue[i], s.chroma[i], 60.f, f, true, -0.05f, 0.25f, 1.2f,
                                                 b4, mode);
            s.out[i] = f;
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pixels));
}
BENCHMARK(BM_SkinToneChromaFactorTuned)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_SkinProtectScaleForHue(benchmark::State& state)
{
    LabSet& s = labSet(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels; ++i) {
            // A chroma curve that raises everything by 30 %.
            const float d = s.chroma[i];
            float v = d;
            ColorMath::skinProtectScaleForHue(s.L[i], s.hueDegrees[i], 1.3f * d, d, 55.f, 30.f, 1, 40.f, 1.f, v);
            s.out[i] = v;
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pixels));
}
BENCHMARK(BM_SkinProtectScaleForHue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LabHueToUnitHue(benchmark::State& state)
{
    LabSet& s = labSet(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels; ++i) {
            s.out[i] = static_cast<float>(ColorMath::labHueToUnitHue(s.hue[i]));
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pixels));
}
BENCHMARK(BM_LabHueToUnitHue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
