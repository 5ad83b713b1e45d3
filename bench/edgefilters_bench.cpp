// Guided and fixed-sigma bilateral filters on a 6000 x 4000 float plane,
// single-threaded. Each case also reports "x_copy": its time per run over
// the time of a plain copy of the plane, measured just before the case.
#include "kxengine/array2D.h"
#include "kxengine/filters/bilateralfilter.h"
#include "kxengine/filters/guidedfilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using kxengine::array2D;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth shapes plus noise in 0 .. 1, scaled by `scale`.
array2D<float> photoLikePlane(unsigned seed, float scale)
{
    array2D<float> p(kWidth, kHeight);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.03f, 0.03f);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float base = ((x / 300 + y / 200) % 3) * 0.3f + 0.1f;
            p[y][x] = std::min(1.f, std::max(0.f, base + noise(rng))) * scale;
        }
    }
    return p;
}

const array2D<float>& guidePlane()
{
    static const array2D<float> plane = photoLikePlane(1, 1.f);
    return plane;
}

const array2D<float>& sourcePlane()
{
    static const array2D<float> plane = photoLikePlane(2, 1.f);
    return plane;
}

// Lightness in engine units, as the sharpening passes it.
const array2D<float>& lightnessPlane()
{
    static const array2D<float> plane = photoLikePlane(3, 32768.f);
    return plane;
}

void copyPlane(const array2D<float>& from, array2D<float>& to)
{
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(to.rows[y], from.rows[y], sizeof(float) * kWidth);
    }
}

// Fastest of a few copies just before each case, so that the unit follows
// the load of the (shared) machine and a busy moment does not inflate it.
double copySeconds()
{
    static array2D<float> to(kWidth, kHeight);
    const array2D<float>& from = sourcePlane();
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        const auto start = Clock::now();
        copyPlane(from, to);
        benchmark::DoNotOptimize(to.rows[kHeight - 1][kWidth - 1]);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

template<typename Run>
void timed(benchmark::State& state, Run run)
{
    const double unit = copySeconds();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        run();
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["x_copy"] = benchmark::Counter(total / unit, benchmark::Counter::kAvgIterations);
}

void planeCopy(benchmark::State& state)
{
    const array2D<float>& source = sourcePlane();
    array2D<float> to(kWidth, kHeight);
    timed(state, [&] { copyPlane(source, to); });
}
BENCHMARK(planeCopy)->Unit(benchmark::kMillisecond);

// Arguments: radius, subsampling (0 automatic); epsilon as the live tool.
void guidedFilter(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    const int subsampling = static_cast<int>(state.range(1));
    const array2D<float>& guide = guidePlane();
    const array2D<float>& source = sourcePlane();
    array2D<float> dest(kWidth, kHeight);
    timed(state, [&] { kxengine::guidedFilterPlane(guide, source, dest, radius, 0.075f, subsampling); });
    state.SetLabel("factor " + std::to_string(kxengine::guidedFilterGrid(radius, kWidth, kHeight, subsampling).factor));
}
BENCHMARK(guidedFilter)
    ->Args({40, 4})  // shadows/highlights
    ->Args({10, 0})  // automatic: factor 5
    ->Args({12, 0})  // automatic: factor 4
    ->Args({7, 0})   // automatic: full resolution
    ->Unit(benchmark::kMillisecond);

void guidedFilterLogForward(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    array2D<float> plane = sourcePlane();
    timed(state, [&] { kxengine::guidedFilterPlaneLogForward(10.f, plane, radius, 0.001f, 0); });
}
BENCHMARK(guidedFilterLogForward)->Arg(10)->Unit(benchmark::kMillisecond);

// Argument: sigma x 10.
void fixedSigmaBilateral(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0)) / 10.0;
    array2D<float> dest(kWidth, kHeight);
    array2D<float> scratch(kWidth, kHeight);
    const array2D<float>& src = lightnessPlane();
    timed(state, [&] {
        kxengine::fixedSigmaBilateral(src.rows.data(), dest.rows.data(), scratch.rows.data(), kWidth, kHeight, sigma,
                                      1800.0);
    });
}
BENCHMARK(fixedSigmaBilateral)->Arg(5)->Arg(10)->Arg(19)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace
