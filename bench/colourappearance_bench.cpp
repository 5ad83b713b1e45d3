// The parts of the colour-appearance stage on a 6000 x 4000 (24 MP) Lab
// picture: the forward row transform, the per-pixel adjustments, the
// inverse row transform with the gamut fit (the whole stage is in
// laterstages_bench). Single-threaded. Each case reports "x_copy": its time
// over the fastest plain copy of the three Lab planes, measured just before
// the case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/appearanceadjustments.h"
#include "kxengine/tools/appearancerows.h"

namespace {

using namespace kxengine;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth colour gradients with texture, all inside sRGB.
void fillPhoto(LabPlanes& p)
{
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = static_cast<float>(x) / kWidth;
            const float v = static_cast<float>(y) / kHeight;
            // A whole number from 0 to 15 that changes from pixel to pixel. With u below 1, L
            // stays under 15 + 70 + 15 = 100 before scaling, so under 32768 after it; a runs from
            // -15 to below 22.5 and b from above -15 to 20.
            const float detail = static_cast<float>(((x * 13) ^ (y * 7)) & 15);
            p.L[y][x] = (15.f + 70.f * u + detail) * 327.68f;
            p.a[y][x] = (30.f * v - 15.f + 0.5f * detail) * 327.68f;
            p.b[y][x] = (20.f - 35.f * u * v) * 327.68f;
        }
    }
}

double copyMilliseconds(const LabPlanes& from)
{
    LabPlanes to(kWidth, kHeight);
    // The single copy relies on the three planes lying one after another from data: 72 million
    // floats, 288 MB.
    const std::size_t n = 3 * static_cast<std::size_t>(kWidth) * kHeight;
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        std::memcpy(to.data, from.data, n * sizeof(float));
        benchmark::DoNotOptimize(to.data);
        // The smallest of three runs is kept, since the first copy into new memory can also pay
        // for mapping its pages. The huge start value gives way to the first measurement.
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

struct Scene {
    AppearanceScene scene;
    AppearanceViewing viewing;
    AppearanceGamut gamut;
    Scene()
    {
        const float sceneWhite[3] = {95.04f, 100.f, 108.88f};
        const float viewingWhite[3] = {96.42f, 100.f, 82.49f};
        // Scene and viewing conditions share their first four numbers but differ in the fifth and
        // in the white, so the inverse transform works under other conditions than the forward
        // one.
        setSceneConditions(scene, 18.f, 2.f, 0.69f, 1.f, 2000.f, sceneWhite);
        setViewingConditions(viewing, 18.f, 2.f, 0.69f, 1.f, 16.f, viewingWhite);
        const float toSrgb[3][3] = {{3.13f, -1.62f, -0.49f}, {-0.98f, 1.92f, 0.03f}, {0.07f, -0.23f, 1.41f}};
        std::memcpy(gamut.xyzToWorking, toSrgb, sizeof toSrgb);
    }
};

// A filled picture, its copy time, the conditions and one row's correlates.
struct Fixture {
    // Members are built in this order, before the constructor's body: the picture exists but is
    // not filled yet when the engine is initialised.
    LabPlanes lab{kWidth, kHeight};
    double copy = 0.0;
    Scene k;
    std::vector<float> J, C, h, Q, M, s;
    Fixture() : J(kWidth), C(kWidth), h(kWidth), Q(kWidth), M(kWidth), s(kWidth)
    {
        // The order matters: the engine is set up before its row transform is used, and the
        // picture is filled before it is copied and before row 100 is read.
        initialiseEngine();
        fillPhoto(lab);
        copy = copyMilliseconds(lab);
        // Gives the adjustment and inverse cases real correlates to start from. They reuse this
        // one row for all 4000 rows, so the forward transform stays out of their times.
        forwardRow(100);
    }
    void forwardRow(int y)
    {
        correlatesFromLabRow(k.scene, lab.L[y], lab.a[y], lab.b[y], kWidth, J.data(), C.data(), h.data(), Q.data(),
                             M.data(), s.data());
    }
};

// Runs body, one whole picture per call, and times it with its own clock. copy must be in
// milliseconds like total: two iterations of 600 ms over a copy of 50 ms give an x_copy of 12.
template <typename Body>
void timed(benchmark::State& state, double copy, Body body)
{
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        body();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        total += ms;
        // The library expects seconds here, and uses the value only for cases registered with
        // UseManualTime.
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["x_copy"] = total / static_cast<double>(state.iterations()) / copy;
}

void forwardRows(benchmark::State& state)
{
    Fixture f;
    timed(state, f.copy, [&] {
        for (int y = 0; y < kHeight; ++y) {
            // Each row overwrites the same six one-row buffers, so the case measures the transform
            // without storing a full picture of correlates.
            f.forwardRow(y);
            benchmark::DoNotOptimize(f.J.data());
        }
    });
}

void adjustments(benchmark::State& state)
{
    Fixture f;
    LUTf curveJ(32768, LUT_CLIP_ABOVE), curveQ(32768, LUT_CLIP_ABOVE);
    for (int i = 0; i < 32768; ++i) {
        // Both curves are straight lines: entry 16384 holds 50 in curveJ and 16384 in curveQ.
        curveJ[i] = i / 327.68f;
        curveQ[i] = static_cast<float>(i);
    }
    AppearanceAdjustments p;
    setAppearanceSliders(p, ColorAppearanceSettings(), 3);
    // p keeps only the addresses, so both curves have to outlive the timed loop.
    p.curveJ = &curveJ;
    p.curveQ = &curveQ;
    // Taken from the scene that produced the correlates, so the adjustments match their input.
    setAppearanceScene(p, f.k.scene.Wh, f.k.scene.Aw, f.k.scene.c, f.k.scene.FLpow025);
    std::vector<float> out(6 * kWidth);
    const float* const in[6] = {f.J.data(), f.C.data(), f.h.data(), f.Q.data(), f.M.data(), f.s.data()};
    // One block cut into six rows of 6000 floats. Being separate from the input rows, it lets each
    // row and iteration start from the same correlates, not from already adjusted ones.
    float* const outRows[6] = {out.data(), out.data() + kWidth, out.data() + 2 * kWidth,
                               out.data() + 3 * kWidth, out.data() + 4 * kWidth, out.data() + 5 * kWidth};
    timed(state, f.copy, [&] {
        for (int y = 0; y < kHeight; ++y) {
            adjustAppearanceRow(p, in, outRows, kWidth);
            benchmark::DoNotOptimize(out.data());
        }
    });
}

void inverseRows(benchmark::State& state)
{
    Fixture f;
    // Room for three rows, allocated once so that the allocation is not timed.
    std::vector<float> scratch(3 * kWidth);
    timed(state, f.copy, [&] {
        for (int y = 0; y < kHeight; ++y) {
            // The result goes over the fixture's picture, which this case no longer reads: its
            // input is the row held in J, C and h.
            labFromCorrelatesRow(f.k.viewing, f.k.gamut, f.J.data(), f.C.data(), f.h.data(), kWidth, f.lab.L[y],
                                 f.lab.a[y], f.lab.b[y], scratch.data());
        }
        benchmark::DoNotOptimize(f.lab.data);
    });
}

} // namespace

// Two iterations are fixed, so the library does not search for a count by calling the case again,
// which would rebuild the whole fixture each time.
BENCHMARK(forwardRows)->Name("forwardRows/6000x4000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(adjustments)->Name("adjustments/6000x4000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(inverseRows)->Name("inverseRowsWithGamut/6000x4000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
