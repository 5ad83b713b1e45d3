// Tone-curve apply modes 0-4 over a 24 MP picture held as three float planes,
// row by row as the RGB stage calls them, and one exposure-curve build (run
// on every render, thumbnails included).
#include "kxengine/curves.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/exposuretonecurves.h"

namespace {

using namespace kxengine;

// Times several ways of applying a tone curve to one generated picture, with plain memory copies
// as a yardstick, and one build of the exposure tables. The mode benchmarks differ only in the row
// call they hand to runRows, which refills the work planes from the source planes off the clock
// and then walks the rows. Curve and picture are built once, on first use, so the benchmarks can
// run in any order or alone.
constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;
constexpr std::size_t kPixels = kWidth * kHeight;

struct AlignedFree {
    // Memory from std::aligned_alloc must go back through std::free; the default delete[] would be
    // undefined behaviour.
    void operator()(float* p) const { std::free(p); }
};
using Plane = std::unique_ptr<float[], AlignedFree>;

Plane makePlane()
{
    // The size has to be a multiple of the alignment: 24,000,000 four-byte floats make 96,000,000
    // bytes, divisible by 16. A row is 24,000 bytes, so each row start is 16-byte aligned too.
    return Plane(static_cast<float*>(std::aligned_alloc(16, kPixels * sizeof(float))));
}

// A photo-like spread: mostly mid-tones, a few clipped highlights.
struct Picture {
    Plane source[3];
    // Overwritten by the modes and undefined until restore() or planeCopy fills it; source stays
    // unchanged after construction.
    Plane work[3];

    Picture()
    {
        std::mt19937 rng(17);
        std::gamma_distribution<float> level(2.f, 6000.f);
        std::uniform_real_distribution<float> tint(0.6f, 1.4f);
        for (int c = 0; c < 3; ++c) {
            source[c] = makePlane();
            work[c] = makePlane();
        }
        for (std::size_t i = 0; i < kPixels; ++i) {
            // One level per pixel and a separate tint per channel keep the channels related but
            // unequal: a level of 10000 gives values from about 6000 to 14000. The cap of 70000
            // lies above 65535, so samples can exceed the 16-bit range.
            const float v = level(rng);
            for (int c = 0; c < 3; ++c) {
                source[c][i] = std::min(v * tint(rng), 70000.f);
            }
        }
    }

    void restore()
    {
        for (int c = 0; c < 3; ++c) {
            std::memcpy(work[c].get(), source[c].get(), kPixels * sizeof(float));
        }
    }
};

Picture& picture()
{
    static Picture p;
    return p;
}

const ToneCurve& contrastCurve()
{
    static const ToneCurve curve = [] {
        ColorMath::initTables();
        ToneCurve c;
        c.sampleCurve(DiagonalCurve({1, 0, 0, 0.25, 0.18, 0.75, 0.85, 1, 1}, 1000), 2.4f);
        return c;
    }();
    return curve;
}

template <typename RowApply>
void runRows(benchmark::State& state, RowApply apply)
{
    const ToneCurve& curve = contrastCurve();
    Picture& p = picture();
    for (auto _ : state) {
        // The row calls work in place, so without a refill the second iteration would start from
        // the first one's output. Pausing keeps that copy of three planes out of the figure.
        state.PauseTiming();
        p.restore();
        state.ResumeTiming();
        for (std::size_t y = 0; y < kHeight; ++y) {
            const std::size_t o = y * kWidth;
            apply(curve, p.work[0].get() + o, p.work[1].get() + o, p.work[2].get() + o);
        }
        benchmark::ClobberMemory();
    }
    // Counts pixels, not samples: an iteration adds 24,000,000 although it passes over three
    // planes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPixels));
}

void standardMode(benchmark::State& state)
{
    runRows(state, [](const ToneCurve& c, float* r, float* g, float* b) { c.applyStandardRows(0, kWidth, r, g, b); });
}

void weightedMode(benchmark::State& state)
{
    runRows(state, [](const ToneCurve& c, float* r, float* g, float* b) { c.applyWeightedRows(0, kWidth, r, g, b); });
}

void keepHueMode(benchmark::State& state)
{
    runRows(state,
            [](const ToneCurve& c, float* r, float* g, float* b) { c.applyKeepingHueRows(0, kWidth, r, g, b); });
}

void saturationValueMode(benchmark::State& state)
{
    runRows(state, [](const ToneCurve& c, float* r, float* g, float* b) {
        c.applySaturationValueBlendRows(0, kWidth, r, g, b);
    });
}

// The single-pixel form the rows form replaces, for comparison.
void saturationValueModePixelByPixel(benchmark::State& state)
{
    runRows(state, [](const ToneCurve& c, float* r, float* g, float* b) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            c.applySaturationValueBlend(r[x], g[x], b[x]);
        }
    });
}

// For scale: one plane, and all three, read and written once (the modes'
// figures as multiples of these are what the targets speak of).
void planeCopy(benchmark::State& state)
{
    Picture& p = picture();
    // Must not exceed 3, the number of planes in Picture; the registration passes 1 and 3.
    const int planes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int c = 0; c < planes; ++c) {
            std::memcpy(p.work[c].get(), p.source[c].get(), kPixels * sizeof(float));
        }
        benchmark::ClobberMemory();
    }
}

void luminanceMode(benchmark::State& state)
{
    runRows(state, [](const ToneCurve& c, float* r, float* g, float* b) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            c.applyLuminance(r[x], g[x], b[x]);
        }
    });
}

// One render's exposure tables with every slider in use and one user curve.
void exposureBuild(benchmark::State& state)
{
    // Called here as well because this benchmark does not go through contrastCurve(), and a filter
    // may select it alone.
    ColorMath::initTables();
    LUTu histogram(65536, 0, true);
    for (int i = 0; i < 65536; ++i) {
        // A falling histogram without an empty bin: after truncation 1000 at index 0, 367 at 12000
        // and 4 at 65535.
        histogram.data[i] = static_cast<unsigned>(1000.0 * std::exp(-i / 12000.0));
    }
    LUTf highlight(65536), shadow(65536), tone(65536);
    LUTu preCurve(256, 0, true);
    ToneCurve custom1, custom2;
    const std::vector<double> user = {1, 0, 0, 0.3, 0.25, 0.7, 0.8, 1, 1};
    const std::vector<double> none;
    for (auto _ : state) {
        buildExposureToneCurves(0.5, 0.005, 30, 20, 50, 10, 15, user, none, histogram, highlight, shadow, tone,
                                preCurve, custom1, custom2, 1);
        benchmark::DoNotOptimize(tone.data);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(standardMode)->Unit(benchmark::kMillisecond);
BENCHMARK(weightedMode)->Unit(benchmark::kMillisecond);
BENCHMARK(keepHueMode)->Unit(benchmark::kMillisecond);
BENCHMARK(saturationValueMode)->Unit(benchmark::kMillisecond);
BENCHMARK(saturationValueModePixelByPixel)->Unit(benchmark::kMillisecond);
BENCHMARK(planeCopy)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(luminanceMode)->Unit(benchmark::kMillisecond);
BENCHMARK(exposureBuild)->Unit(benchmark::kMillisecond);
