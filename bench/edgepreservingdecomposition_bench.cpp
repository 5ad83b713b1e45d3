// The edge-preserving decomposition alone on a 6000 x 4000 (24 MP) luminance
// plane, single-threaded, as "xCopy": time per run over a plain copy of one
// plane. The tone mapping of the plane with the default record's values (21
// iterates at edge stopping 1.4, no reweighting) through the fused solver
// and through the plain forms it matches bit for bit, then the blur alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "kxengine/filters/edgepreservingdecomposition.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/edgepreservingtonemapping.h"

#include "planebench.h"

namespace {

using planebench::BenchPlane;
using planebench::kHeight;
using planebench::kWidth;
using planebench::timed;

// A photo's lightness on the mapping's scale (0 … gamma): a smooth falloff
// with fine texture and a few hard edges.
BenchPlane& photoPlane()
{
    static BenchPlane plane = [] {
        BenchPlane p(21, 0.f, 1.f);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float falloff = 0.05f + 0.9f * x / kWidth;
                const float texture = 0.04f * ((x * 7 + y * 13) % 17) / 17.f;
                const float edge = ((x / 500 + y / 400) % 3 == 0) ? 0.3f : 0.f;
                p.rows[y][x] = falloff + texture + edge;
            }
        }
        return p;
    }();
    return plane;
}

kxengine::EdgePreservingToneMapValues defaultValues()
{
    const kxengine::ProcessingSettings record;
    const kxengine::EpdSettings& epd = record.edgePreservingToneMap;
    return kxengine::edgePreservingToneMapValues(epd.Strength, epd.Gamma, epd.EdgeStopping, epd.Scale,
                                                 epd.ReweightingIterates, false, 0, 1);
}

BENCHMARK(planebench::PlaneCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 1: the plain forms (the reference), 0: the fast ones, 2: the
// fast ones on 4 lanes.
void ToneMapLuminance(benchmark::State& state)
{
    const kxengine::EdgePreservingToneMapValues v = defaultValues();
    BenchPlane plane(22, 0.f, 1.f);
    kxengine::EdgePreservingDecomposition epd(kWidth, kHeight);
    epd.usePlainForms(state.range(0) == 1);
    if (state.range(0) == 2) {
        epd.useLaneWidth(kxengine::LaneWidth::Sse);
    }
    bool ok = true;
    timed(
        state,
        [&] {
            ok = epd.toneMapLuminance(plane.samples.data(), v.solverScale, v.edgeStopping, v.compression,
                                      v.detailBoost, v.iterates, v.reweightings)
                     .mapped() &&
                 ok;
        },
        [&] { std::copy(photoPlane().samples.begin(), photoPlane().samples.end(), plane.samples.begin()); });
    if (!ok) {
        state.SkipWithError("the decomposition failed");
    }
}
BENCHMARK(ToneMapLuminance)->Arg(0)->Arg(2)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blur alone (weights, matrix, factor and solve), fused solver.
void Blur(benchmark::State& state)
{
    const kxengine::EdgePreservingToneMapValues v = defaultValues();
    BenchPlane result(23, 0.f, 1.f);
    kxengine::EdgePreservingDecomposition epd(kWidth, kHeight);
    bool ok = true;
    timed(state, [&] {
        ok = epd.blur(photoPlane().samples.data(), v.solverScale, v.edgeStopping, v.iterates,
                      result.samples.data()) != nullptr &&
             ok;
    });
    if (!ok) {
        state.SkipWithError("the blur failed");
    }
}
BENCHMARK(Blur)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
