// Munsell hue correction over a full-size photo (6000 × 4000) of Lab values
// whose chroma is raised by 30 %, one thread. Two cases: the correction alone
// on colours already in L*, hue and C* (as the Lab-side tools hold them), and
// the whole pixel: polar form from engine a, b, correction, and a, b rebuilt
// by one turn and scale. Both report pixels per second; "corrected" is the
// share of pixels that found a Munsell line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/munsellcorrection.h"

using namespace kxengine;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = static_cast<std::size_t>(width) * height;
constexpr float labScale = 327.68f;
constexpr float raise = 1.3f;

struct Photo {
    // Engine units: L 0..32768, a and b × 327.68.
    std::vector<float> L, a, b;
    // The same colours as L*, hue (radians) and C*.
    std::vector<float> lightness, hue, chroma;
    std::vector<float> aOut, bOut;
};

Photo& photo()
{
    static Photo p = [] {
        Photo q;
        for (auto* v : {&q.L, &q.a, &q.b, &q.lightness, &q.hue, &q.chroma, &q.aOut, &q.bOut}) {
            v->resize(pixels);
        }
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> lightness(2.f, 98.f);
        std::uniform_real_distribution<float> hue(-3.14159f, 3.14159f);
        std::uniform_real_distribution<float> chroma(0.f, 110.f);
        for (std::size_t i = 0; i < pixels; ++i) {
            const float l = lightness(rng);
            const float h = hue(rng);
            const float c = chroma(rng);
            q.L[i] = l * labScale;
            q.a[i] = c * std::cos(h) * labScale;
            q.b[i] = c * std::sin(h) * labScale;
            q.lightness[i] = l;
            q.hue[i] = std::atan2(q.b[i], q.a[i]);
            q.chroma[i] = std::sqrt(q.a[i] * q.a[i] + q.b[i] * q.b[i]) / labScale;
        }
        ColorMath::initTables();
        return q;
    }();
    return p;
}

void correctionAlone(benchmark::State& state)
{
    Photo& p = photo();
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            float shift = 0.f;
            float lightnessShift = 0.f;
            ColorMath::munsellHueCorrection(true, p.lightness[i], p.lightness[i], p.hue[i], p.chroma[i] * raise,
                                            p.chroma[i], shift, lightnessShift);
            p.aOut[i] = shift + lightnessShift;
            found += shift != 0.f;
        }
        benchmark::DoNotOptimize(p.aOut.data());
        benchmark::ClobberMemory();
    }
    state.counters["corrected"] = static_cast<double>(found) / static_cast<double>(pixels);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels));
}

void wholePixel(benchmark::State& state)
{
    Photo& p = photo();
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            const float a = p.a[i];
            const float b = p.b[i];
            const float chroma = std::sqrt(a * a + b * b) / labScale;
            const float lightness = p.L[i] / labScale;
            float shift = 0.f;
            float lightnessShift = 0.f;
            ColorMath::munsellHueCorrection(true, lightness, lightness, std::atan2(b, a), chroma * raise, chroma,
                                            shift, lightnessShift);
            const float turn = shift + lightnessShift;
            // Most colours keep their hue: scale only, no trigonometry.
            if (turn == 0.f) {
                p.aOut[i] = a * raise;
                p.bOut[i] = b * raise;
                continue;
            }
            ++found;
            float s, c;
            ColorMath::fastSinCosf(turn, s, c);
            p.aOut[i] = raise * (a * c - b * s);
            p.bOut[i] = raise * (a * s + b * c);
        }
        benchmark::DoNotOptimize(p.aOut.data());
        benchmark::DoNotOptimize(p.bOut.data());
        benchmark::ClobberMemory();
    }
    state.counters["corrected"] = static_cast<double>(found) / static_cast<double>(pixels);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels));
}

} // namespace

BENCHMARK(correctionAlone)->Name("munsellHueCorrection/6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wholePixel)->Name("labChromaRaiseWithMunsell/6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
