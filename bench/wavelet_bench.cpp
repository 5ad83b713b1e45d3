// Wavelet pyramid of a 24 MP plane as its callers build it: level 0
// decimated (mask 1), skip divisor 1. Noise reduction takes 5 to 8 levels
// with 6 taps; the wavelet-levels tool up to 10 levels with 4 to 16 taps.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "kxengine/filters/waveletpyramid.h"

using kxengine::WaveletPyramid;

namespace {

// Times building a wavelet pyramid from one generated plane, alone and followed by rebuilding the
// plane from it. Both benchmarks read the level and tap counts from their registered arguments and
// share a source that is filled once, before timing starts. The pairs 5/6 and 8/6 are registered
// for both, so the difference between their times estimates the cost of the rebuild.
constexpr int planeWidth = 6000;
constexpr int planeHeight = 4000;

const std::vector<float>& plane()
{
    static const std::vector<float> samples = [] {
        std::vector<float> p(static_cast<std::size_t>(planeWidth) * planeHeight);
        for (int y = 0; y < planeHeight; ++y) {
            for (int x = 0; x < planeWidth; ++x) {
                // A repeating ramp plus a fine XOR texture, between 0 and 33022. At x = 5000, y =
                // 100 the ramp gives 36300 % 32768 = 3532 and the texture 236, so the sample is
                // 3768.
                p[static_cast<std::size_t>(y) * planeWidth + x] =
                    static_cast<float>((x * 7 + y * 13) % 32768) + static_cast<float>((x ^ y) & 255);
            }
        }
        return p;
    }();
    return samples;
}

void BM_DecomposeAndRebuild(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    const int taps = static_cast<int>(state.range(1));
    const std::vector<float>& source = plane();
    std::vector<float> destination(source.size());
    for (auto _ : state) {
        // Constructed inside the loop, so its allocation, decomposition and destruction are all
        // timed; the destination is allocated beforehand and is not.
        WaveletPyramid pyramid(source.data(), planeWidth, planeHeight, levels, 1, 1, 1, taps);
        if (pyramid.allocationFailed) {
            state.SkipWithError("allocation failed");
            // SkipWithError does not leave the loop by itself; without the break the rebuild would
            // run on a failed pyramid.
            break;
        }
        pyramid.rebuildPlane(destination.data(), 1.f);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // The long long cast keeps the product out of 32-bit range, which 90 iterations of 24,000,000
    // pixels would exceed.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(planeWidth) * planeHeight);
}

void BM_Decompose(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    const int taps = static_cast<int>(state.range(1));
    const std::vector<float>& source = plane();
    for (auto _ : state) {
        WaveletPyramid pyramid(source.data(), planeWidth, planeHeight, levels, 1, 1, 1, taps);
        benchmark::DoNotOptimize(pyramid.approximation);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(planeWidth) * planeHeight);
}

} // namespace

BENCHMARK(BM_DecomposeAndRebuild)
    ->ArgNames({"levels", "taps"})
    ->Args({5, 6})
    ->Args({6, 6})
    ->Args({7, 6})
    ->Args({8, 6})
    ->Args({10, 4})
    ->Args({10, 6})
    ->Args({10, 16})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Decompose)->ArgNames({"levels", "taps"})->Args({5, 6})->Args({8, 6})->Unit(benchmark::kMillisecond);
