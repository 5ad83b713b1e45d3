// The camera profile's second step (DngCameraProfile::applyToRows) on a
// 6000 x 4000 (24 MP) working-space picture, single-threaded: the baseline
// exposure alone, the tone curve, and the look table with the tone curve,
// in sRGB (through ProPhoto) and in ProPhoto. Each case reports "x_copy":
// its time per run over the fastest plain copy of the three planes,
// measured just before it. The planes are restored (untimed) before every run.
#include "kxengine/curves/dngcameraprofile.h"
#include "kxengine/engine/enginestartup.h"

#include <benchmark/benchmark.h>

#include "planecopytiming.h"
#include "tests/kxengine/curves/dngprofilefiles.h"

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kxengine;
using namespace dngtest;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::size_t kSamples = static_cast<std::size_t>(kWidth) * kHeight;

// Three planes one after the other: smooth colour areas with noise on top.
const std::vector<float>& photoPlanes()
{
    static const std::vector<float> planes = [] {
        initialiseEngine();
        std::vector<float> p(3 * kSamples);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-900.f, 900.f);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
                const int shape = (x / 300 + y / 200) % 5;
                p[i] = 3000.f + 11000.f * shape + noise(rng);
                p[kSamples + i] = 20000.f + 6000.f * ((shape + 2) % 5) + noise(rng);
                p[2 * kSamples + i] = 9000.f + 9000.f * ((shape + 4) % 5) + noise(rng);
            }
        }
        return p;
    }();
    return planes;
}

const DngCameraProfile& profile()
{
    static const std::unique_ptr<DngCameraProfile> loaded = [] {
        // A 3-D look table of 36 × 8 × 16 entries, sRGB-encoded values.
        const int hue = 36, sat = 8, val = 16;
        std::vector<float> look;
        for (int i = 0; i < hue * sat * val; ++i) {
            look.insert(look.end(), {static_cast<float>(i % 7) - 3.f, 0.9f + 0.02f * (i % 9), 0.95f + 0.01f * (i % 5)});
        }
        DcpBuilder b;
        b.matrix(ColorMatrix1, identityNine()).shortValue(CalibrationIlluminant1, 21);
        b.table(LookTableDims, LookTableData, hue, sat, val, look).longs(LookTableEncoding, {1});
        b.floats(ProfileToneCurve, {0.f, 0.f, 0.25f, 0.35f, 0.75f, 0.85f, 1.f, 1.f});
        b.signedRational(BaselineExposureOffset, 1, 2);
        return std::make_unique<DngCameraProfile>(b.save("bench"));
    }();
    return *loaded;
}

void runCase(benchmark::State& state, const char* space, bool toneCurve, bool lookTable)
{
    const std::vector<float>& source = photoPlanes();
    const DngCameraProfile& p = profile();
    DngProfileApplyState applyState;
    DngCameraProfile::createApplyState(applyState);
    p.prepareApplyState(space, toneCurve, lookTable, true, applyState);
    std::vector<float> planes(source.size());
    const double copy = benchsupport::fastestCopySeconds(source.data(), 3 * kHeight, kWidth);
    benchsupport::timedAgainstCopy(
        state, copy, [&] { std::memcpy(planes.data(), source.data(), sizeof(float) * planes.size()); },
        [&] {
            p.applyToRows(planes.data(), planes.data() + kSamples, planes.data() + 2 * kSamples, kWidth, kHeight,
                          kWidth, applyState);
        });
    DngCameraProfile::destroyApplyState(applyState);
}

void BM_BaselineExposureOnly(benchmark::State& state) { runCase(state, "sRGB", false, false); }
void BM_ToneCurveSrgb(benchmark::State& state) { runCase(state, "sRGB", true, false); }
void BM_ToneCurveProPhoto(benchmark::State& state) { runCase(state, "ProPhoto", true, false); }
void BM_LookTableAndToneCurveSrgb(benchmark::State& state) { runCase(state, "sRGB", true, true); }
void BM_LookTableAndToneCurveProPhoto(benchmark::State& state) { runCase(state, "ProPhoto", true, true); }

BENCHMARK(BM_BaselineExposureOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ToneCurveSrgb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ToneCurveProPhoto)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookTableAndToneCurveSrgb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookTableAndToneCurveProPhoto)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
