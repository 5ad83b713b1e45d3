// Gradient-domain tone mapping of a 6000 x 4000 picture (24 MP), single
// threaded, as "xCopy": time per run over a plain copy of one plane. The
// whole tool (three planes in place, restored before each run outside the
// clock), then its parts at the working size 6145 x 4097: the operator, the
// Poisson solve alone, and the percentile of the luminance plane. FFTW plans
// are cached: only the first run of a size plans.
#include <algorithm>
#include <cmath>

#include "kxengine/core/fftwfloatplane.h"
#include "kxengine/core/percentilerange.h"
#include "kxengine/tools/gradientdomainoperator.h"
#include "kxengine/tools/gradienttonemap.h"

#include "planebench.h"

namespace {

using planebench::BenchPlane;
using planebench::kHeight;
using planebench::kWidth;
using planebench::timed;

constexpr int kWorkWidth = 6145;
constexpr int kWorkHeight = 4097;

// A contrasty photo's luminance: a smooth light falloff over three decades
// (40 .. 40000, some 7 % of it below the deep-shadow bound) with fine
// texture.
void fillPhoto(BenchPlane& plane, int width, int height, float tint)
{
    for (int y = 0; y < height; ++y) {
        float* row = plane.rows[y];
        for (int x = 0; x < width; ++x) {
            const float falloff = 40.f * std::pow(10.f, 3.f * x / width);
            row[x] = falloff * tint * (1.f + 0.1f * ((x * 7 + y * 13) % 17) / 17.f);
        }
    }
}

BENCHMARK(planebench::PlaneCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the picture's width, 6000 (24 MP) or 1000 (the preview, 1000 x
// 667); the ratio stays to the 24 MP copy.
void ToneMapWholePicture(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = width == kWidth ? kHeight : width * 2 / 3;
    BenchPlane red(5, 0.f, 1.f, width, height), green(6, 0.f, 1.f, width, height), blue(7, 0.f, 1.f, width, height);
    BenchPlane original(8, 0.f, 1.f, width, height);
    fillPhoto(original, width, height, 1.f);
    kxengine::GradientToneMapTarget target;
    target.red = red.table();
    target.green = green.table();
    target.blue = blue.table();
    target.width = width;
    target.height = height;
    const double weights[3] = {0.2225, 0.7169, 0.0606};
    kxengine::FattalToneParameters parameters;
    parameters.alpha = 1.3f;
    parameters.beta = 0.94f;
    parameters.noise = 0.013f;
    timed(
        state, [&] { kxengine::toneMapGradientDomain(target, weights, parameters, false); },
        [&] {
            for (BenchPlane* plane : {&red, &green, &blue}) {
                std::copy(original.samples.begin(), original.samples.end(), plane->samples.begin());
            }
        });
}
BENCHMARK(ToneMapWholePicture)->Arg(6000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToneMapWholePicture)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void ToneOperator(benchmark::State& state)
{
    BenchPlane luminance(9, 0.f, 1.f, kWorkWidth, kWorkHeight);
    fillPhoto(luminance, kWorkWidth, kWorkHeight, 1.f);
    BenchPlane out(10, 0.f, 1.f, kWorkWidth, kWorkHeight);
    timed(state, [&] {
        kxengine::fattalToneOperator(kWorkWidth, kWorkHeight, luminance.table(), out.table(), 1.3f, 0.94f, 0.013f,
                                     3);
    });
}
BENCHMARK(ToneOperator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PoissonSolve(benchmark::State& state)
{
    kxengine::FftwFloatPlane divergence(kWorkWidth, kWorkHeight);
    kxengine::FftwFloatPlane buffer(kWorkWidth, kWorkHeight);
    BenchPlane result(11, 0.f, 1.f, kWorkWidth, kWorkHeight);
    BenchPlane original(12, -1.f, 1.f, kWorkWidth, kWorkHeight);
    timed(
        state, [&] { kxengine::solvePoissonNeumann(divergence, result.table(), buffer); },
        [&] { std::copy(original.samples.begin(), original.samples.end(), divergence.data()); });
}
BENCHMARK(PoissonSolve)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void LuminancePercentile(benchmark::State& state)
{
    BenchPlane luminance(13);
    fillPhoto(luminance, kWidth, kHeight, 1.f);
    timed(state, [&] {
        float value = 0.f;
        kxengine::percentileRange(luminance.samples.data(), luminance.samples.size(), 0.5f, value, 0.5f, value);
        benchmark::DoNotOptimize(value);
    });
}
BENCHMARK(LuminancePercentile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
