// Gaussian and box blur of a 6000 x 4000 float plane (24 MP), single
// threaded. Each benchmark also reports "xCopy": its time per run divided by
// a plain row-by-row copy of the same plane measured in the same process.
#include "kxengine/filters/boxblur.h"
#include "kxengine/filters/gaussianblur.h"

#include "planebench.h"

namespace {

using planebench::BenchPlane;
using planebench::kHeight;
using planebench::kWidth;
using planebench::timed;

BenchPlane& source() { return planebench::sourcePlane(); }
BenchPlane& destination() { return planebench::destinationPlane(); }
BenchPlane& divisor()
{
    static BenchPlane p(3);
    return p;
}

BENCHMARK(planebench::PlaneCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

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
