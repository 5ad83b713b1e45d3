// The median filters on a 6000 x 4000 float plane (24 MP), one pass,
// single threaded, as "xCopy": time per run over a plain copy of the plane.
// The bounded form is timed as the tone mapping uses it (7 x 7 below 65.535)
// on a photo-like plane (0.1 % of the samples that dark) and on a dark one.
#include "kxengine/filters/medianfilter.h"

#include "planebench.h"

namespace {

using kxengine::MedianKernel;
using planebench::BenchPlane;
using planebench::kHeight;
using planebench::kWidth;
using planebench::timed;

BenchPlane& source() { return planebench::sourcePlane(); }
BenchPlane& destination() { return planebench::destinationPlane(); }

BENCHMARK(planebench::PlaneCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the kernel code, 0 (cross) .. 5 (9 x 9).
void MedianFilterPlane(benchmark::State& state)
{
    const auto kernel = static_cast<MedianKernel>(state.range(0));
    timed(state, [kernel] {
        kxengine::medianFilterPlane(source().table(), destination().table(), kWidth, kHeight, kernel, 1, nullptr);
    });
}
BENCHMARK(MedianFilterPlane)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the largest sample; 65535 leaves 0.1 % below the bound, 100
// about two thirds.
void MedianFilterBelow7x7(benchmark::State& state)
{
    static BenchPlane photo(3, 0.f, 65535.f);
    static BenchPlane dark(4, 0.f, 100.f);
    BenchPlane& plane = state.range(0) > 100 ? photo : dark;
    timed(state, [&plane] {
        kxengine::medianFilterBelow(plane.table(), destination().table(), 65.535f, kWidth, kHeight,
                                    MedianKernel::Square7x7, 1, nullptr);
    });
}
BENCHMARK(MedianFilterBelow7x7)->Arg(65535)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
