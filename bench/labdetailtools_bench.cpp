// Contrast mask, sharpening and impulse noise reduction on a 6000 x 4000
// (24 MP) Lab picture, single-threaded. Each case reports "x_copy": its time
// per run over the fastest plain copy of one 24 MP float plane, measured
// just before the case. The picture is restored (untimed) before every run.
#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"

#include <benchmark/benchmark.h>

#include "planecopytiming.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace kxengine;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::size_t kSamples = static_cast<std::size_t>(kWidth) * kHeight;

// Photo-like lightness: smooth shapes, texture, and one salt or pepper pixel
// in a thousand; a and b follow gently.
const LabPlanes& photoLab()
{
    // Built once with a fixed seed and handed out as const, so repeated runs see the same pixels.
    // The cases that change the picture work on their own copy and restore it from here.
    static const LabPlanes lab = [] {
        LabPlanes p(kWidth, kHeight);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-600.f, 600.f);
        std::uniform_int_distribution<int> outlier(0, 999);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Blocks of 300 x 200 pixels step through the levels 4000, 12000 and 20000, and
                // the noise moves each sample by up to 600 either way. At x = 300, y = 200 the sum
                // is 2, so the level is 20000.
                float L = 4000.f + 8000.f * ((x / 300 + y / 200) % 3) + noise(rng);
                // One draw in 0 .. 999 is made for each pixel: 0 replaces the lightness with
                // 32000, 1 with 200, and the other values keep it.
                const int o = outlier(rng);
                L = o == 0 ? 32000.f : (o == 1 ? 200.f : L);
                p.L[y][x] = L;
                // Both colour planes are derived after the replacement, so an outlier shows in
                // them too: L = 12000 gives a = 200 and b = -60, while L = 32000 gives a = 1200
                // and b = -660.
                p.a[y][x] = 0.05f * L - 400.f;
                p.b[y][x] = 300.f - 0.03f * L;
            }
        }
        return p;
    }();
    return lab;
}

// The returned pointers look into block, which must hold kSamples floats and must not be resized
// or destroyed while they are in use.
std::vector<float*> rowsOf(std::vector<float>& block)
{
    std::vector<float*> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) {
        rows[static_cast<std::size_t>(y)] = block.data() + static_cast<std::size_t>(y) * kWidth;
    }
    return rows;
}

// prepare runs untimed before every timed run.
void timed(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& run)
{
    // The argument builds the picture on first use, so its generation is over before the copy is
    // measured.
    const double unit = benchsupport::fastestCopySeconds(photoLab().data, kHeight, kWidth);
    benchsupport::timedAgainstCopy(state, unit, prepare, run);
}

void planeCopy(benchmark::State& state)
{
    std::vector<float> to(kSamples);
    // This case is itself one plane copy, so its x_copy should come out near 1 and shows how
    // steady the unit is.
    timed(state, [] {}, [&] { std::memcpy(to.data(), photoLab().data, sizeof(float) * kSamples); });
}
BENCHMARK(planeCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: 0 the given threshold 0.2, 1 the automatic one.
void contrastMask(benchmark::State& state)
{
    const bool automatic = state.range(0) != 0;
    std::vector<float> mask(kSamples);
    std::vector<float*> rows = rowsOf(mask);
    timed(state, [] {}, [&] {
        // The threshold is set anew inside each run, so each one starts from 0.2 and nothing can
        // carry over from the run before.
        float threshold = 0.2f;
        contrastBlendMask(photoLab().L, rows.data(), kWidth, kHeight, threshold, automatic);
    });
}
BENCHMARK(contrastMask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The enumerators are the benchmark's arguments 0 to 4. The registration spans Default to
// Deconvolution, so a new variant belongs between these two and needs its own case in the switch.
enum Variant { Default, HaloControl, OnlyEdges, FlatArea, Deconvolution };

void sharpenLab(benchmark::State& state)
{
    ProcessingSettings record;
    // A reference into record: the switch below changes the record that ops is given as well as
    // the settings passed to sharpenLab.
    SharpeningSettings& s = record.sharpening;
    s.Enabled = true;
    switch (static_cast<Variant>(state.range(0))) {
    case Default: state.SetLabel("unsharp mask"); break;
    case HaloControl: s.HalocontrolEnabled = true; state.SetLabel("halo control"); break;
    case OnlyEdges: s.OnlyEdges = true; state.SetLabel("only edges"); break;
    case FlatArea: s.BlurRadius = 1.0; state.SetLabel("flat-area blur 1.0"); break;
    case Deconvolution: s.Method = "rld"; state.SetLabel("deconvolution, 30 iterations"); break;
    }
    ImageOps ops(&record);
    LabPlanes lab(photoLab());
    // Sharpening works in place, so without the restore a second run would sharpen an already
    // sharpened picture.
    timed(state, [&] { lab.copyFrom(photoLab()); }, [&] { ops.sharpenLab(&lab, s, false); });
}
BENCHMARK(sharpenLab)->DenseRange(Default, Deconvolution)->Unit(benchmark::kMillisecond)->UseRealTime();

void impulseNoiseLab(benchmark::State& state)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    LabPlanes lab(photoLab());
    timed(state, [&] { lab.copyFrom(photoLab()); }, [&] { ops.reduceImpulseNoiseLab(&lab, 2.5); });
}
BENCHMARK(impulseNoiseLab)->Unit(benchmark::kMillisecond)->UseRealTime();

void impulseNoiseAppearance(benchmark::State& state)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    AppearancePlanes appearance(kWidth, kHeight);
    LabPlanes work(kWidth, kHeight);
    const LabPlanes& source = photoLab();
    // Fills the appearance planes from the Lab picture: lightness is copied, the absolute value
    // keeps C from going negative (a = -200 gives 2), and h is a diagonal ramp over 0 .. 359, so x
    // + y = 725 gives 5.
    auto prepare = [&] {
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(appearance.sh[y], source.L[y], sizeof(float) * kWidth);
            for (int x = 0; x < kWidth; ++x) {
                appearance.C[y][x] = 0.01f * std::fabs(source.a[y][x]);
                appearance.h[y][x] = static_cast<float>((x + y) % 360);
            }
        }
    };
    // The planes of work only serve as three buffers of the right size. They are not refilled
    // between runs, unlike the appearance planes.
    timed(state, prepare, [&] { ops.reduceImpulseNoiseAppearance(&appearance, 2.5, work.L, work.a, work.b); });
}
BENCHMARK(impulseNoiseAppearance)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
