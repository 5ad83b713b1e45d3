// The per-pixel kernels a default full-size render runs, each over the same
// 6000 x 400 stretch of rows at both lane widths, next to a plain copy of
// the three planes: copy_ratio is kernel time / copy time (the working-space
// conversion's time includes a copy of its input).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "kxengine/LUT.h"
#include "kxengine/colour/matrixshaperconversion.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/vfloat8.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/outputconversion.h"
#include "kxengine/pipeline/rgbstageplainchain.h"

namespace {

using namespace kxengine;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000;
constexpr int kRows = 400;
// Widened to size_t before multiplying; the product is 2,400,000 samples in each plane.
constexpr std::size_t kSamples = std::size_t(kWidth) * kRows;

struct Planes {
    std::vector<float> r, g, b;
    Planes() : r(kSamples), g(kSamples), b(kSamples) {}
};

// Photo-like working RGB: mostly mid-tones, a few samples above the range.
const Planes& workingPlanes()
{
    // Built once, on the first call, and then shared read-only by the cases. The fixed seed gives
    // the kernels the same pixels in every run.
    static const Planes planes = [] {
        Planes p;
        std::mt19937 rng(23);
        // Shape 2 and scale 6000 put the mean at 12000 and the peak at 6000, with a long tail:
        // about 0.02 % of the draws exceed 65535.
        std::gamma_distribution<float> level(2.f, 6000.f);
        std::uniform_real_distribution<float> tint(0.6f, 1.4f);
        for (std::size_t i = 0; i < kSamples; ++i) {
            const float v = level(rng);
            // Green carries the level and the other two vary around it by up to 40 %, so a level
            // of 12000 gives red and blue between 7200 and 16800.
            p.r[i] = v * tint(rng);
            p.g[i] = v;
            p.b[i] = v * tint(rng);
        }
        return p;
    }();
    return planes;
}

double copyMilliseconds()
{
    // Measured once per process, so the ratios of all cases share one divisor. The fastest of five
    // passes is kept because interruptions can only lengthen a pass.
    static const double best = [] {
        const Planes& in = workingPlanes();
        Planes out;
        double fastest = 1e300;
        for (int pass = 0; pass < 5; ++pass) {
            const Clock::time_point start = Clock::now();
            std::memcpy(out.r.data(), in.r.data(), kSamples * sizeof(float));
            std::memcpy(out.g.data(), in.g.data(), kSamples * sizeof(float));
            std::memcpy(out.b.data(), in.b.data(), kSamples * sizeof(float));
            fastest = std::min(fastest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        benchmark::DoNotOptimize(out.r.data());
        return fastest;
    }();
    return best;
}

// Runs the body once per iteration and times it by hand. The engine start-up and the copy
// measurement come before the loop, so neither enters the kernel's time.
template <typename Body>
void timeRows(benchmark::State& state, Body body)
{
    initialiseEngine();
    const double copy = copyMilliseconds();
    double total = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        body();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Manual time is given in seconds and only counts for cases registered with UseManualTime.
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    // Mean kernel time over copy time: 240 ms in total over 20 iterations is 12 ms each, and with
    // a 4 ms copy the ratio is 3.
    state.counters["copy_ratio"] = total / state.iterations() / copy;
}

void plainChain(benchmark::State& state, LaneWidth lanes)
{
    LUTf tone(65536, 0);
    for (int i = 0; i < 65536; ++i) {
        // An identity table: entry i holds i, so the tone lookup is still exercised while the
        // table itself leaves the levels as they are.
        tone.data[i] = static_cast<float>(i);
    }
    ToneTableHistogram histogram;
    PlainRgbChain chain;
    // The chain holds only pointers to the table and the histogram, so both locals must outlive
    // every row call below.
    chain.toneTable = &tone;
    chain.histogram = &histogram;
    chain.clampOutOfGamut = true;
    // Each row sums to 1, so a grey pixel with three equal values keeps that value in all three
    // results.
    const float m[3][3] = {{0.4522f, 0.3993f, 0.1485f}, {0.2225f, 0.7169f, 0.0606f}, {0.0169f, 0.1177f, 0.8654f}};
    std::memcpy(chain.toLab, m, sizeof m);
    const Planes& in = workingPlanes();
    Planes out;
    timeRows(state, [&] {
        for (int y = 0; y < kRows; ++y) {
            // Index of the row's first sample in the unpadded planes: row 2 starts at 12000.
            const std::size_t at = std::size_t(y) * kWidth;
            plainRgbChainRow(chain, &in.r[at], &in.g[at], &in.b[at], &out.r[at], &out.g[at], &out.b[at], kWidth,
                             lanes);
        }
        benchmark::DoNotOptimize(out.r.data());
    });
}

void plainChainSse(benchmark::State& state) { plainChain(state, LaneWidth::Sse); }
void plainChainAvx2(benchmark::State& state) { plainChain(state, LaneWidth::Avx2); }

// Lab of the working planes' pixels, for the output conversion.
const Planes& labPlanes()
{
    static const Planes planes = [] {
        // Needed here because outputFormula asks for these planes before timeRows starts the
        // engine.
        initialiseEngine();
        Planes p;
        const Planes& in = workingPlanes();
        PlainRgbChain chain;
        LUTf tone(65536, 0);
        for (int i = 0; i < 65536; ++i) {
            tone.data[i] = static_cast<float>(i);
        }
        ToneTableHistogram histogram;
        chain.toneTable = &tone;
        chain.histogram = &histogram;
        const float m[3][3] = {{0.4522f, 0.3993f, 0.1485f}, {0.2225f, 0.7169f, 0.0606f}, {0.0169f, 0.1177f, 0.8654f}};
        std::memcpy(chain.toLab, m, sizeof m);
        // The whole stretch goes through as a single row of 2,400,000 pixels, which fits an int;
        // this preparation is not timed, so its row length does not matter.
        plainRgbChainRow(chain, in.r.data(), in.g.data(), in.b.data(), p.r.data(), p.g.data(), p.b.data(),
                         static_cast<int>(kSamples));
        return p;
    }();
    return planes;
}

void outputFormula(benchmark::State& state, LaneWidth lanes)
{
    // Fetched before the timing starts, so building the Lab input on the first call does not count
    // towards the output conversion.
    const Planes& lab = labPlanes();
    Planes out;
    timeRows(state, [&] {
        for (int y = 0; y < kRows; ++y) {
            const std::size_t at = std::size_t(y) * kWidth;
            labRowToOutputByFormula(&lab.r[at], &lab.g[at], &lab.b[at], kWidth, &out.r[at], &out.g[at], &out.b[at],
                                    lanes);
        }
        benchmark::DoNotOptimize(out.r.data());
    });
}

void outputFormulaSse(benchmark::State& state) { outputFormula(state, LaneWidth::Sse); }
void outputFormulaAvx2(benchmark::State& state) { outputFormula(state, LaneWidth::Avx2); }

// The photo's 8-bit samples (× 257) from sRGB into the working space.
void workingSpace(benchmark::State& state, LaneWidth lanes)
{
    // The profiles are fetched from the store before timeRows runs, so its own start-up call would
    // come too late for them.
    initialiseEngine();
    ICCStore* store = ICCStore::instance();
    const MatrixShaperConversion conversion(store->srgbProfile(), store->workingSpaceProfile("ProPhoto"));
    Planes photo;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t i = 0; i < kSamples; ++i) {
        // Multiplying by 257 maps 0 to 0 and 255 to 65535, filling the 16-bit range exactly. The
        // channels are drawn independently, so the colours are far more varied than in the other
        // cases' planes.
        photo.r[i] = 257.f * byte(rng);
        photo.g[i] = 257.f * byte(rng);
        photo.b[i] = 257.f * byte(rng);
    }
    Planes work;
    timeRows(state, [&] {
        // convertRow overwrites its input, so each iteration has to start from the photo again;
        // otherwise the second would convert values already in the working space. The planes have
        // equal sizes, so the assignment reuses the existing storage.
        work = photo;
        for (int y = 0; y < kRows; ++y) {
            const std::size_t at = std::size_t(y) * kWidth;
            conversion.convertRow(&work.r[at], &work.g[at], &work.b[at], kWidth, lanes);
        }
        benchmark::DoNotOptimize(work.r.data());
    });
}

void workingSpaceSse(benchmark::State& state) { workingSpace(state, LaneWidth::Sse); }
void workingSpaceAvx2(benchmark::State& state) { workingSpace(state, LaneWidth::Avx2); }

} // namespace

// UseManualTime makes the library report the times set in timeRows. The fixed 20 iterations give
// both lane widths the same number of runs to average.
BENCHMARK(workingSpaceSse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(workingSpaceAvx2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(outputFormulaSse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(outputFormulaAvx2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(plainChainSse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(plainChainAvx2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
