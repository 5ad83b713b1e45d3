// Colour toning's and black-and-white's tile rules over three 24 MP planes of
// random colours, the tile form (four pixels at a time where it has one)
// next to the plain pixel loop it must equal; xCopy is the time over a plain
// copy of one plane. The curves are those a render builds for the record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/planebench.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/curves.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/labcurvebuilders.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/blackwhitesettings.h"
#include "kxengine/params/colortoningsettings.h"
#include "kxengine/pipeline/blackwhitestep.h"
#include "kxengine/pipeline/colortoningstep.h"

namespace {

using namespace kxengine;
using namespace planebench;

// The three source planes and the working copies each run starts from.
struct Planes {
    BenchPlane source[3] = {BenchPlane(11), BenchPlane(12), BenchPlane(13)};
    BenchPlane work[3] = {BenchPlane(21), BenchPlane(22), BenchPlane(23)};

    void reset()
    {
        for (int c = 0; c < 3; ++c) {
            std::memcpy(work[c].samples.data(), source[c].samples.data(), sizeof(float) * source[c].samples.size());
        }
    }
    float* r() { return work[0].samples.data(); }
    float* g() { return work[1].samples.data(); }
    float* b() { return work[2].samples.data(); }
};

Planes& planes()
{
    static Planes p;
    return p;
}

// The toning plan of a method as the render builds it, with the default
// sliders and the manual saturation protection.
struct ToningSetUp {
    explicit ToningSetUp(const char* method)
    {
        initialiseEngine();
        settings.Enabled = true;
        settings.Method = method;
        settings.RedLow = 30;
        const ICCStore* store = ICCStore::instance();
        bool opacityInUse = false;
        settings.buildCurves(colour, opacity, store->rgbToXyzMatrix("ProPhoto"), opacityInUse);
        table1.allocate(65536, 0);
        table2.allocate(65536, 0);
        buildCurveLut(settings.ClCurve, table1, 1);
        buildCurveLut(settings.Cl2Curve, table2, 1);
        const ToningInputs in{&colour,  &opacity, opacityInUse, 0.51f, 0.7f, &table1, &table2,
                              store->rgbToXyzMatrix("ProPhoto"), store->xyzToRgbMatrix("ProPhoto")};
        plan = toningPlanFor(settings, in);
    }

    ColorToningSettings settings;
    ColorGradientCurve colour;
    OpacityCurve opacity;
    LUTf table1, table2;
    ToningPlan plan;
};

void toningRun(benchmark::State& state, const char* method, bool plain)
{
    const ToningSetUp setUp(method);
    const ToningPlan& plan = setUp.plan;
    Planes& p = planes();
    const std::size_t n = static_cast<std::size_t>(kWidth) * kHeight;
    timed(
        state,
        [&] {
            if (plain) {
                for (std::size_t i = 0; i < n; ++i) {
                    toneTilePixel(plan, p.r()[i], p.g()[i], p.b()[i]);
                }
            } else {
                toneTile(plan, p.r(), p.g(), p.b(), kWidth, kHeight, kWidth);
            }
        },
        [&] { p.reset(); });
}

void ToningTile(benchmark::State& state, const char* method)
{
    toningRun(state, method, false);
}

void ToningPlain(benchmark::State& state, const char* method)
{
    toningRun(state, method, true);
}

void LuminanceEqualizerTile(benchmark::State& state)
{
    initialiseEngine();
    BlackWhiteSettings settings;
    settings.Enabled = true;
    settings.Method = "LumEqualizer";
    settings.LuminanceCurve = {1, 0, 0.8, 0, 0, 0.5, 0.3, 0, 0};
    const ToneCurve none;
    const ICCStore* store = ICCStore::instance();
    const BlackWhitePlan plan = blackWhitePlanFor(settings, none, none, store->rgbToXyzMatrix("ProPhoto"),
                                                  store->xyzToRgbMatrix("ProPhoto"), false);
    Planes& p = planes();
    timed(
        state, [&] { convertToGreyTile(plan, p.r(), p.g(), p.b(), kWidth, kHeight, kWidth); }, [&] { p.reset(); });
}

} // namespace

BENCHMARK(planebench::PlaneCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#define KX_TONING_BENCH(name, method)                                                                                 \
    BENCHMARK_CAPTURE(ToningTile, name, method)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);       \
    BENCHMARK_CAPTURE(ToningPlain, name, method)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
KX_TONING_BENCH(rgb, "RGBSliders")
KX_TONING_BENCH(sliders, "Splitco")
KX_TONING_BENCH(twoColours, "Splitlr")
KX_TONING_BENCH(colourCurves, "Lab")
BENCHMARK(LuminanceEqualizerTile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
