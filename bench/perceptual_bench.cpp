// Perceptual tone-curve mode over a 24 MP float picture (6000 x 4000, planar
// linear RGB in sRGB), row by row as the RGB stage calls it, also against a
// copy of one plane in the same run (x_copy); and one row through the lane
// path against the same row pixel by pixel (the plain form).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "bench/planecopytiming.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/curves/perceptualtonecurve.h"

using namespace kxengine;

namespace {

constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;

// A mild S-curve on sRGB-encoded values.
const ToneCurve& contrastCurve()
{
    static const ToneCurve curve = [] {
        ColorMath::initTables();
        initPerceptualToneCurve();
        ToneCurve c;
        c.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
        for (int i = 0; i < 65536; ++i) {
            const double v = i / 65535.0;
            const double x = v <= 0.00304 ? 12.9231 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            const double y = x + 0.15 * std::sin(2 * 3.14159265358979 * x) / (2 * 3.14159265358979) * 1.5;
            const double lin = y <= 0.03928 ? y / 12.9231 : std::pow((y + 0.055) / 1.055, 2.4);
            c.lutToneCurve[i] = static_cast<float>(65535.0 * lin);
        }
        return c;
    }();
    return curve;
}

// A smooth synthetic photograph: slow colour waves over a brightness ramp,
// with a little noise, so branches behave as on real pictures.
struct Planes {
    std::vector<float> r, g, b;

    Planes(std::size_t width, std::size_t height, unsigned seed)
        : r(width * height), g(width * height), b(width * height)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(0.f, 150.f);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                const float u = float(x) / float(width), v = float(y + 1) / float(height + 1);
                const float level = 40000.f * v * (0.3f + 0.7f * u);
                const std::size_t i = y * width + x;
                r[i] = level * (0.8f + 0.3f * std::sin(7.f * u + 3.f * v)) + noise(rng);
                g[i] = level * (0.8f + 0.2f * std::sin(5.f * u - 4.f * v + 1.f)) + noise(rng);
                b[i] = level * (0.7f + 0.3f * std::sin(3.f * u + 6.f * v + 2.f)) + noise(rng);
            }
        }
    }
};

void perceptualFullPicture(benchmark::State& state)
{
    const ToneCurve& curve = contrastCurve();
    PerceptualApplyState applyState;
    curve.preparePerceptualState(applyState, "sRGB");
    Planes planes(kWidth, kHeight, 3);
    // x_copy: against a copy of one of the planes.
    const double unit = benchsupport::fastestCopySeconds(planes.r.data(), kHeight, kWidth);
    // In place, as in the pipeline; later iterations see already-mapped
    // values, which cost the same.
    benchsupport::timedAgainstCopy(
        state, unit, [] {},
        [&] {
            for (std::size_t y = 0; y < kHeight; ++y) {
                const std::size_t row = y * kWidth;
                curve.applyPerceptualRows(0, kWidth, &planes.r[row], &planes.g[row], &planes.b[row], applyState);
            }
        });
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kWidth * kHeight));
}
BENCHMARK(perceptualFullPicture)->Unit(benchmark::kMillisecond)->Iterations(2);

void perceptualRowFourLanes(benchmark::State& state)
{
    const ToneCurve& curve = contrastCurve();
    PerceptualApplyState applyState;
    curve.preparePerceptualState(applyState, "sRGB");
    const Planes source(kWidth, 1, 5);
    Planes work = source;
    for (auto _ : state) {
        work = source;
        curve.applyPerceptualRows(0, kWidth, work.r.data(), work.g.data(), work.b.data(), applyState);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kWidth));
}
BENCHMARK(perceptualRowFourLanes)->Unit(benchmark::kMicrosecond);

void perceptualRowScalar(benchmark::State& state)
{
    const ToneCurve& curve = contrastCurve();
    PerceptualApplyState applyState;
    curve.preparePerceptualState(applyState, "sRGB");
    const Planes source(kWidth, 1, 5);
    Planes work = source;
    for (auto _ : state) {
        work = source;
        // One pixel per call takes the scalar path.
        for (std::size_t i = 0; i < kWidth; ++i) {
            curve.applyPerceptualRows(i, i + 1, work.r.data(), work.g.data(), work.b.data(), applyState);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kWidth));
}
BENCHMARK(perceptualRowScalar)->Unit(benchmark::kMicrosecond);

void preparePerceptualState(benchmark::State& state)
{
    const ToneCurve& curve = contrastCurve();
    for (auto _ : state) {
        PerceptualApplyState applyState;
        curve.preparePerceptualState(applyState, "sRGB");
        benchmark::DoNotOptimize(applyState);
    }
}
BENCHMARK(preparePerceptualState)->Unit(benchmark::kMicrosecond);

} // namespace
