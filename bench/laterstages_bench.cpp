// The Lab and appearance stages of the output step on a 6000 x 4000 (24 MP)
// picture, single-threaded, each against the RGB stage alone with the
// default record's tables, timed in the same run ("x_rgb": the case's time
// over the fastest RGB stage run) and against a plain copy of the three Lab
// planes ("x_copy"). The picture is restored (untimed) before every run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include "bench/rgbstagesupport.h"
#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/labcurvebuilders.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace {

using namespace kxengine;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Smooth colour gradients with fine detail, the same on both sides.
float red(int x, int y) { return 257.f * (30 + 180 * x / kWidth + (((x * 13) ^ (y * 7)) & 15)); }
// The factor 257 spreads 8-bit levels over 16 bits (255 becomes 65535), and the masked exclusive
// or adds 0 to 15 levels of fine detail. At x = 0, y = 2000 the level is 40 + 75 + 0 = 115, giving
// 29555.
float green(int x, int y) { return 257.f * (40 + 150 * y / kHeight + (((x * 13) ^ (y * 7)) & 15)); }
// Evaluated from left to right in integers, truncating at each division: x = 3000, y = 2000 gives
// 120 to 60 to 30, so the level is 90 and the sample 23130.
float blue(int x, int y) { return 257.f * (60 + 120 * (kWidth - x) / kWidth * y / kHeight); }

// The RGB picture, its Lab form and the reference times, made once.
struct Pictures {
    Imagefloat working{kWidth, kHeight};
    LabPlanes original{kWidth, kHeight};
    // The one working copy that the cases share. Its content is whatever the last stage left, so
    // it has to be restored from original before use.
    LabPlanes lab{kWidth, kHeight};
    // Both times start far above any real measurement, so the first std::min takes the first run's
    // time.
    double rgbStage = 1e300;
    double copy = 1e300;
    Pictures()
    {
        // The engine is initialised before the RGB stage is built and run. Keep this order.
        initialiseEngine();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                working.r(y)[x] = red(x, y);
                working.g(y)[x] = green(x, y);
                working.b(y)[x] = blue(x, y);
            }
        }
        benchsupport::DefaultRgbStage stage;
        for (int i = 0; i < 3; ++i) {
            const Clock::time_point start = Clock::now();
            // Each run writes original again, so the reference timing also produces the Lab
            // picture that the cases start from.
            stage.run(&working, &original);
            rgbStage = std::min(rgbStage, millisecondsSince(start));
        }
        for (int i = 0; i < 3; ++i) {
            const Clock::time_point start = Clock::now();
            lab.copyFrom(original);
            copy = std::min(copy, millisecondsSince(start));
        }
    }
};

Pictures& pictures()
{
    // The first caller pays for the pictures and the reference times. timed calls this before its
    // loop, so none of that enters an iteration.
    static Pictures p;
    return p;
}

void timed(benchmark::State& state, const std::function<void(LabPlanes&)>& stage)
{
    Pictures& p = pictures();
    double best = 1e300;
    for (auto _ : state) {
        // Restoring comes before the clock is read, since the stages write into p.lab and would
        // otherwise process their own earlier result.
        p.lab.copyFrom(p.original);
        const Clock::time_point start = Clock::now();
        stage(p.lab);
        const double ms = millisecondsSince(start);
        best = std::min(best, ms);
        benchmark::DoNotOptimize(p.lab.data);
        // The framework expects seconds here. The value only counts for cases registered with
        // UseManualTime; without it the restoring copy would be part of the reported time.
        state.SetIterationTime(ms / 1000.0);
    }
    // Fastest run over fastest run: a best of 900 ms against an RGB stage of 300 ms reports 3. The
    // counters therefore do not follow from the mean time shown beside them.
    state.counters["x_rgb"] = best / p.rgbStage;
    state.counters["x_copy"] = best / p.copy;
}

void rgbStage(benchmark::State& state)
{
    // Fetching the pictures first guarantees that initialiseEngine has run before another
    // DefaultRgbStage is built.
    Pictures& p = pictures();
    benchsupport::DefaultRgbStage stage;
    // The same work as the reference, so x_rgb should lie near 1; its distance from 1 shows the
    // noise of the measurement.
    timed(state, [&](LabPlanes& lab) { stage.run(&p.working, &lab); });
}

void labCurves(benchmark::State& state)
{
    ProcessingSettings record;
    record.labAdjustments.Enabled = true;
    record.labAdjustments.Chromaticity = 20;
    const LabAdjustmentSettings& g = record.labAdjustments;
    LUTf lightness(32770, 0), a(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE), b(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE),
        chroma(65536, 0), lightnessByChroma(65536, 0), chromaByLightness(65536, 0);
    LUTu histogram(65536, 0, true), none;
    bool lUse = false, aUse = false, bUse = false, cUse = false, lcUse = false;
    // The tables and their in-use flags are prepared once, ahead of the clock, so the case times
    // the application of the curves and not their building.
    buildLabLightnessCurve(g.Brightness, g.Contrast, g.LightnessCurve, histogram, lightness, none, 1, lUse);
    const bool clUse = buildCurveLut(g.ChromaCurve, chromaByLightness, 1);
    buildLabColorCurves(aUse, bUse, cUse, lcUse, g.ACurve, g.BCurve, g.CcCurve, g.LcCurve, a, b, chroma,
                        lightnessByChroma, 1);
    ImageOps ops(&record);
    timed(state, [&](LabPlanes& lab) {
        // The same planes are passed twice, so the curves are applied in place.
        ops.applyLabCurves(nullptr, 1, &lab, &lab, lightness, a, b, chroma, lightnessByChroma, chromaByLightness, lUse,
                           aUse, bUse, cUse, lcUse, clUse, none, none);
    });
}

void edgePreservingToneMapping(benchmark::State& state)
{
    ProcessingSettings record;
    // Apart from this switch the record keeps its defaults, so the time is that of the default
    // settings.
    record.edgePreservingToneMap.Enabled = true;
    ImageOps ops(&record);
    timed(state, [&](LabPlanes& lab) { ops.toneMapEdgePreserving(&lab, 0, 1); });
}

void colourAppearance(benchmark::State& state)
{
    ProcessingSettings record;
    record.colorAppearance.Enabled = true;
    ImageOps ops(&record);
    AppearancePlanes planes(kWidth, kHeight);
    ColorAppearance curves[3];
    LUTu histogram;
    timed(state, [&](LabPlanes& lab) {
        // The two tables are created in each run, so any work the stage does to size or fill them
        // is timed. The planes, curves and histogram outside the lambda are reused from run to
        // run.
        LUTf curveJ, curveQ;
        float mean = std::nanf(""), d, dj, yb;
        ops.applyColorAppearance(&planes, 2000.f, 1, 2, &lab, &record, curves[0], curves[1], curves[2], histogram,
                                 histogram, curveJ, curveQ, mean, 0, 1, true, d, dj, yb, 1, false);
    });
}

} // namespace

// A fixed count stops the framework from choosing its own number of repeats for so slow a stage;
// the best time is then taken from three runs.
BENCHMARK(rgbStage)->Name("rgbStage/6000x4000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(labCurves)->Name("labCurves/6000x4000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(edgePreservingToneMapping)
    ->Name("edgePreservingToneMapping/6000x4000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// With two iterations the counters rest on the faster of two runs.
BENCHMARK(colourAppearance)
    ->Name("colourAppearanceStage/6000x4000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
