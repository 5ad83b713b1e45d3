// Cost of the per-render curve builders and of a lookup-curve read per pixel.
#include <benchmark/benchmark.h>

#include <vector>

#include "kxengine/curves/labcurvebuilders.h"
#include "kxengine/curves/lookupcurves.h"

using namespace kxengine;

namespace {

const std::vector<double> kFlatList = {1, 0, 0.2, 0.35, 0.35, 0.4, 0.9, 0.35, 0.35, 0.7, 0.1, 0.35, 0.35, 1, 0.3, 0.35, 0.35};
// After the leading 3 come four pairs, (0, 0), (0.25, 0.1), (0.7, 0.9) and (1, 1), rising in both
// coordinates.
const std::vector<double> kDiagonalList = {3, 0, 0, 0.25, 0.1, 0.7, 0.9, 1, 1};

void lookupCurveBuild(benchmark::State& state)
{
    NoiseCurve curve;
    for (auto _ : state) {
        curve.buildFromControlPoints(kFlatList);
        // Passing a result of the build to DoNotOptimize keeps the compiler from dropping work
        // whose outcome is not otherwise read.
        benchmark::DoNotOptimize(curve.sum);
    }
}
BENCHMARK(lookupCurveBuild);

void lookupCurveRead(benchmark::State& state)
{
    LocLLmaskCurve curve;
    curve.buildFromControlPoints(kFlatList);
    constexpr int pixels = 4096;
    for (auto _ : state) {
        float sum = 0.f;
        for (int i = 0; i < pixels; ++i) {
            // The positions run from 0 to just under 500 in steps of about 0.122, so most fall
            // between whole numbers: i = 2048 reads at 250, the next at about 250.122.
            sum += curve[static_cast<float>(i) * (500.f / pixels)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(lookupCurveRead);

void curveLutBuild(benchmark::State& state)
{
    // The table is made once outside the loop, so its initial allocation is not part of the time.
    LUTf table(65536, 0);
    const int skip = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildCurveLut(kDiagonalList, table, skip));
    }
}
BENCHMARK(curveLutBuild)->Arg(1)->Arg(10);

void lightnessCurveBuild(benchmark::State& state)
{
    LUTf table(32770, 0);
    LUTu histogram(65536, 0, true);
    // Puts 100 into each 64th bin below 32768: 512 filled bins, 51200 counts in total.
    for (int i = 0; i < 32768; i += 64) {
        histogram[i] = 100;
    }
    LUTu preCurve(256, 0, true);
    bool inUse = false;
    for (auto _ : state) {
        buildLabLightnessCurve(20.0, 15.0, kDiagonalList, histogram, table, preCurve, 1, inUse);
        benchmark::DoNotOptimize(table.data);
    }
}
BENCHMARK(lightnessCurveBuild);

} // namespace
