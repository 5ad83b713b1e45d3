// The "x_copy" measure of the plane benchmarks: a case's time per run over
// the fastest of seven row-by-row copies of as many floats, measured just
// before the case, so that both figures come from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace benchsupport {

// rows rows of rowLength floats, contiguous from from.
inline double fastestCopySeconds(const float* from, std::size_t rows, std::size_t rowLength)
{
    using Clock = std::chrono::steady_clock;
    std::vector<float> to(rows * rowLength);
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        const auto start = Clock::now();
        for (std::size_t y = 0; y < rows; ++y) {
            std::memcpy(to.data() + y * rowLength, from + y * rowLength, sizeof(float) * rowLength);
        }
        benchmark::DoNotOptimize(to.back());
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Times run against the copy time unit; prepare runs untimed before every
// timed run.
inline void timedAgainstCopy(benchmark::State& state, double unit, const std::function<void()>& prepare,
                             const std::function<void()>& run)
{
    using Clock = std::chrono::steady_clock;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const auto start = Clock::now();
        run();
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["x_copy"] = benchmark::Counter(total / unit, benchmark::Counter::kAvgIterations);
}

} // namespace benchsupport
