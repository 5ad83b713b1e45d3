// Interpolating float lookup through a 65536-entry tone table over a 24 MP
// plane, scalar and 4-lane; the "Mixed" inputs put one value in eight
// outside the table so the clip paths are exercised too.
#include "kxengine/LUT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using kxengine::LUT;

constexpr std::size_t kCount = 24000000;

const LUT<float>& toneTable()
{
    static const LUT<float> table = [] {
        LUT<float> t(65536, kxengine::LUT_CLIP_BELOW | kxengine::LUT_CLIP_ABOVE);
        for (int i = 0; i < 65536; ++i) {
            // A square-root curve with fixed ends: entry 0 is 0, entry 65535 is 65535, and entry
            // 16384 is about 32768. Both tests share this one table.
            t[i] = 65535.f * std::sqrt(i / 65535.f);
        }
        return t;
    }();
    return table;
}

const std::vector<float>& inputs(bool mixed)
{
    static const auto make = [](bool outside) {
        std::vector<float> v(kCount);
        std::mt19937 rng(5);
        // Staying at or below 65534 leaves an upper neighbour in the table for the interpolation.
        std::uniform_real_distribution<float> inside(0.f, 65534.f);
        // Of this 110000-wide range, 20000 lies below the table and 24465 above it, so about 40 %
        // of the wide draws need clipping and the rest fall inside.
        std::uniform_real_distribution<float> wide(-20000.f, 90000.f);
        for (std::size_t i = 0; i < kCount; ++i) {
            // The wide draws sit at indices 0, 8, 16 and so on. In the four-lane loop they take
            // the first lane of every second group, and the groups between hold only inside
            // values.
            v[i] = (outside && i % 8 == 0) ? wide(rng) : inside(rng);
        }
        return v;
    };
    // The first call builds both sets, about 96 MB each, whichever one is asked for. This happens
    // before the timed loop.
    static const std::vector<float> plain = make(false);
    static const std::vector<float> withOutside = make(true);
    return mixed ? withOutside : plain;
}

void lookupScalar(benchmark::State& state)
{
    const LUT<float>& t = toneTable();
    const std::vector<float>& in = inputs(state.range(0) != 0);
    std::vector<float> out(kCount);
    for (auto _ : state) {
        const float* src = in.data();
        float* dst = out.data();
        for (std::size_t i = 0; i < kCount; ++i) {
            dst[i] = t[src[i]];
        }
        // Together these two calls make the stores into out count as used, so the loop cannot be
        // removed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCount);
}

void lookupFourLane(benchmark::State& state)
{
    const LUT<float>& t = toneTable();
    const std::vector<float>& in = inputs(state.range(0) != 0);
    std::vector<float> out(kCount);
    for (auto _ : state) {
        const float* src = in.data();
        float* dst = out.data();
        std::size_t i = 0;
        // The bound i + 4 <= kCount keeps the last load and store inside the vectors. 24000000
        // divides by four, so the scalar loop below has nothing to do at this size; it matters if
        // kCount changes.
        for (; i + 4 <= kCount; i += 4) {
            kxengine::STVFU(dst + i, t[kxengine::LVFU(src + i)]);
        }
        for (; i < kCount; ++i) {
            dst[i] = t[src[i]];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCount);
}

} // namespace

BENCHMARK(lookupScalar)->ArgName("mixed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(lookupFourLane)->ArgName("mixed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
