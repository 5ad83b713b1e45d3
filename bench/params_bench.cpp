// The processing record as a job sees it: built with defaults, and copied
// whole (here with one default spot) before each render.
#include "kxengine/params/processingsettings.h"

#include <benchmark/benchmark.h>

namespace {

using kxengine::ProcessingSettings;

void BM_ConstructDefaultRecord(benchmark::State& state)
{
    for (auto _ : state) {
        ProcessingSettings r;
        // The record's destructor runs at the end of each pass, so its cost is timed with the
        // construction.
        benchmark::DoNotOptimize(&r);
    }
}
BENCHMARK(BM_ConstructDefaultRecord);

void BM_CopyRecordWithOneSpot(benchmark::State& state)
{
    ProcessingSettings source;
    // Added before the loop, so only the copying of the spot is timed, not its creation.
    source.localAdjustments.Spots.emplace_back();
    for (auto _ : state) {
        ProcessingSettings copy(source);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_CopyRecordWithOneSpot);

void BM_AssignRecordWithOneSpot(benchmark::State& state)
{
    ProcessingSettings source;
    source.localAdjustments.Spots.emplace_back();
    ProcessingSettings target;
    for (auto _ : state) {
        // The target outlives the passes: from the second one on, it already holds a spot when
        // assigned to.
        target = source;
        benchmark::DoNotOptimize(&target);
    }
}
BENCHMARK(BM_AssignRecordWithOneSpot);

void BM_CompareEqualRecords(benchmark::State& state)
{
    ProcessingSettings a;
    a.localAdjustments.Spots.emplace_back();
    // Copied after the spot is added; taken earlier, b would have one spot fewer than a.
    const ProcessingSettings b(a);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(BM_CompareEqualRecords);

} // namespace
