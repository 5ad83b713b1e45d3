// Gaussian and box blur of a 6000 x 4000 float plane (24 MP), single
// threaded. Each benchmark also reports "xCopy": its time per run divided by
// a plain row-by-row copy of the same plane measured in the same process.
#include "kxengine/filters/boxblur.h"
#include "kxengine/filters/gaussianblur.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct BenchPlane {
    std::vector<float> samples;
    std::vector<float*> rows;

    explicit BenchPlane(unsigned seed) : samples(static_cast<std::size_t>(kWidth) * kHeight), rows(kHeight)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(0.f, 65535.f);
        for (float& v : samples) {
            v = d(rng);
        }
        for (int y = 0; y < kHeight; ++y) {
            rows[y] = samples.data() + static_cast<std::size_t>(y) * kWidth;
        }
    }
    float** table() { return rows.data(); }
};

BenchPlane& source()
{
    static BenchPlane p(1);
    return p;
}
BenchPlane& destination()
{
    static BenchPlane p(2);
    return p;
}
BenchPlane& divisor()
{
    static BenchPlane p(3);
    return p;
}

void copyPlane(float** src, float** dst)
{
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(dst[y], src[y], sizeof(float) * kWidth);
    }
    benchmark::ClobberMemory();
}

// Best of several copies, measured once per process.
double copySeconds()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 7; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            copyPlane(source().table(), destination().table());
            const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
            best = std::min(best, dt.count());
        }
        return best;
    }();
    return seconds;
}

template<typename Fn>
void timed(benchmark::State& state, Fn fn)
{
    const double copy = copySeconds();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        benchmark::ClobberMemory();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        total += dt.count();
    }
    state.counters["xCopy"] = total / static_cast<double>(state.iterations()) / copy;
}

void PlaneCopy(benchmark::State& state)
{
    timed(state, [] { copyPlane(source().table(), destination().table()); });
}
BENCHMARK(PlaneCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Dispatcher, plain mode; sigma in hundredths. Below 0.6 the 3 x 3 kernel,
// below 25 single precision, from 25 on double precision.
void GaussianPlain(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0)) / 100.0;
    timed(state, [sigma] {
        kxengine::gaussianFilterPlane(source().table(), destination().table(), kWidth, kHeight, sigma);
    });
}
BENCHMARK(GaussianPlain)->Arg(50)->Arg(200)->Arg(1000)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Divide mode: the 5 x 5 (0.7) and 7 x 7 (1.0) kernels, then the recursion.
void GaussianDivide(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0)) / 100.0;
    timed(state, [sigma] {
        kxengine::gaussianFilterPlane(source().table(), destination().table(), kWidth, kHeight, sigma, false,
                                      kxengine::GaussianFilterMode::Divide, divisor().table());
    });
}
BENCHMARK(GaussianDivide)->Arg(70)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The single-precision passes at any sigma (the dispatcher sends 25 and
// more to double precision): rows in place, then columns multiplied in.
void GaussianSinglePasses(benchmark::State& state)
{
    const float sigma = static_cast<float>(state.range(0));
    timed(state, [sigma] {
        kxengine::recursiveGaussianHorizontal(source().table(), source().table(), kWidth, kHeight, sigma);
        kxengine::recursiveGaussianVerticalCombine(source().table(), destination().table(), kWidth, kHeight, sigma);
    });
}
BENCHMARK(GaussianSinglePasses)->Arg(10)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();

void GaussianBoxApproximation(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0));
    timed(state, [sigma] {
        kxengine::gaussianFilterPlane(source().table(), destination().table(), kWidth, kHeight, sigma, true);
    });
}
BENCHMARK(GaussianBoxApproximation)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BoxBlur(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    timed(state, [radius] {
        kxengine::boxAveragePlane(source().table(), destination().table(), radius, kWidth, kHeight);
    });
}
BENCHMARK(BoxBlur)->Arg(3)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
