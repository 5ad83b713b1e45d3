// Curve evaluation cost per sample, as a lookup table build sees it.
#include <benchmark/benchmark.h>

#include <vector>

#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/flatcurve.h"

using namespace kxengine;

namespace {

// The kind is used directly as the index, so it must stay within 0 to 4, the range the
// registration passes. The reference stays valid because the lists are static.
const std::vector<double>& diagonalList(int kind)
{
    // Lists 0, 1, 3 and 4 differ only in their first number, so their timings compare the kinds on
    // equal data.
    static const std::vector<std::vector<double>> lists = {
        {0, 0, 0.05, 0.3, 0.4, 0.7, 0.75, 1, 0.95},
        {1, 0, 0.05, 0.3, 0.4, 0.7, 0.75, 1, 0.95},
        {2, 0.25, 0.5, 0.75, 30, -20, 10, -40, 80},
        {3, 0, 0.05, 0.3, 0.4, 0.7, 0.75, 1, 0.95},
        {4, 0, 0.05, 0.3, 0.4, 0.7, 0.75, 1, 0.95},
    };
    return lists[kind];
}

void diagonalSampling(benchmark::State& state)
{
    // Built before the timed loop, so construction is not part of the measured cost.
    const DiagonalCurve curve(diagonalList(static_cast<int>(state.range(0))), 1000);
    constexpr int samples = 65536;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < samples; ++i) {
            // Dividing by 65535 makes the 65536 samples reach both ends: i = 0 gives 0.0 and i =
            // 65535 gives exactly 1.0.
            sum += curve.valueAt(i / 65535.0);
        }
        // Without a use of the sum the optimiser could drop the evaluations.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(diagonalSampling)->DenseRange(0, 4)->ArgName("kind");

void flatSampling(benchmark::State& state)
{
    const FlatCurve curve({1, 0.1, 0.3, 0.35, 0.35, 0.4, 0.7, 0.35, 0.35, 0.8, 0.45, 0.2, 0.5}, state.range(0) != 0,
                          1000);
    constexpr int samples = 65536;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < samples; ++i) {
            sum += curve.valueAt(i / 65535.0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(flatSampling)->Arg(0)->Arg(1)->ArgName("periodic");

} // namespace
