// 24 MP float planes (6000 x 4000) for single-threaded kernel benchmarks, and
// the "xCopy" counter: a benchmark's time per run divided by a plain
// row-by-row copy of such a plane, measured in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace planebench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct BenchPlane {
    std::vector<float> samples;
    std::vector<float*> rows;

    // Uniform samples in lo .. hi.
    explicit BenchPlane(unsigned seed, float lo = 0.f, float hi = 65535.f, int width = kWidth, int height = kHeight)
        : samples(static_cast<std::size_t>(width) * height), rows(height)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(lo, hi);
        for (float& v : samples) {
            v = d(rng);
        }
        for (int y = 0; y < height; ++y) {
            rows[y] = samples.data() + static_cast<std::size_t>(y) * width;
        }
    }
    float** table() { return rows.data(); }
};

inline void copyPlane(float** src, float** dst)
{
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(dst[y], src[y], sizeof(float) * kWidth);
    }
    benchmark::ClobberMemory();
}

// Two 24 MP planes of random samples, made on first use.
inline BenchPlane& sourcePlane()
{
    static BenchPlane p(1);
    return p;
}
inline BenchPlane& destinationPlane()
{
    static BenchPlane p(2);
    return p;
}

// Best of several copies from sourcePlane to destinationPlane, measured on
// the first call only.
inline double copySeconds()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 7; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            copyPlane(sourcePlane().table(), destinationPlane().table());
            const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
            best = std::min(best, dt.count());
        }
        return best;
    }();
    return seconds;
}

// Times fn alone against a copy that took copy seconds; prepare runs before
// each run, outside the clock. The time is also set as the manual time.
template <typename Fn, typename Prepare>
void timedAgainst(benchmark::State& state, double copy, Fn fn, Prepare prepare)
{
    double total = 0;
    for (auto _ : state) {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        benchmark::ClobberMemory();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        total += dt.count();
        state.SetIterationTime(dt.count());
    }
    state.counters["xCopy"] = total / static_cast<double>(state.iterations()) / copy;
}

// The same against the copy of one 24 MP plane.
template <typename Fn, typename Prepare>
void timed(benchmark::State& state, Fn fn, Prepare prepare)
{
    timedAgainst(state, copySeconds(), fn, prepare);
}

template <typename Fn>
void timed(benchmark::State& state, Fn fn)
{
    timed(state, fn, [] {});
}

// The copy itself, as the reference row of a benchmark table.
inline void PlaneCopy(benchmark::State& state)
{
    timed(state, [] { copyPlane(sourcePlane().table(), destinationPlane().table()); });
}

} // namespace planebench
