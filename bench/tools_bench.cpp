// Shadows/highlights, local contrast, vibrance, soft light and the DCT blur
// on a 6000 x 4000 picture (24 MP, the render benchmarks' generated photo),
// single threaded, the fast forms and their plain references. Each benchmark
// reports "xCopy": its time per run divided by a plain copy of one 24 MP
// float plane measured in the same process. The DCT blur also reports "xRawFftw": its
// time over the bare forward and inverse transforms of the same size, planned
// once and reused. The Lab tools work in place; the picture is restored
// between runs, outside the measured time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QImage>

#include "bench/renderbenchsupport.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/fftwplans.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/filters/dctgaussianblur.h"
#include "kxengine/params/localcontrastsettings.h"
#include "kxengine/params/vibrancesettings.h"
#include "kxengine/tools/localcontrastkernel.h"
#include "kxengine/tools/shadowshighlightskernel.h"
#include "kxengine/tools/softlightkernel.h"
#include "kxengine/tools/vibrancekernel.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::size_t kPlane = static_cast<std::size_t>(kWidth) * kHeight;

using Clock = std::chrono::steady_clock;

// The render benchmarks' generated photo (sRGB), in Lab of the sRGB working
// space.
const std::vector<float>& originalSamples()
{
    static const std::vector<float> samples = [] {
        kxengine::initialiseEngine();
        const QImage photo = renderbench::generatedPhoto(kWidth, kHeight);
        float linear[256];
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            linear[i] = static_cast<float>(65535.0 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4)));
        }
        const kxengine::Matrix3x3& toXyz = kxengine::ICCStore::instance()->rgbToXyzMatrix("sRGB");
        std::vector<float> s(3 * kPlane);
        for (int y = 0; y < kHeight; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(photo.constScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
                float X, Y, Z;
                kxengine::ColorMath::xyzFromRgb(linear[qRed(row[x])], linear[qGreen(row[x])], linear[qBlue(row[x])], X,
                                                Y, Z, toXyz);
                kxengine::ColorMath::labFromXyz(X, Y, Z, s[i], s[kPlane + i], s[2 * kPlane + i]);
            }
        }
        return s;
    }();
    return samples;
}

kxengine::LabPlanes& picture()
{
    static kxengine::LabPlanes lab(kWidth, kHeight);
    return lab;
}

void restorePicture()
{
    std::memcpy(picture().data, originalSamples().data(), 3 * kPlane * sizeof(float));
}

double bestOf(int runs, void (*fn)())
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        fn();
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

float** copyDestination()
{
    static std::vector<float> samples(kPlane);
    static std::vector<float*> rows = [] {
        std::vector<float*> r(kHeight);
        for (int y = 0; y < kHeight; ++y) {
            r[y] = samples.data() + static_cast<std::size_t>(y) * kWidth;
        }
        return r;
    }();
    return rows.data();
}

void copyOnePlane()
{
    float** to = copyDestination();
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(to[y], picture().L[y], kWidth * sizeof(float));
    }
}

double copySeconds()
{
    static const double seconds = [] {
        restorePicture();
        return bestOf(7, copyOnePlane);
    }();
    return seconds;
}

// The bare in-place DCT-II and DCT-III of one plane, plans made once; the
// seconds of the two transforms alone.
double rawTransforms()
{
    static kxengine::FftwFloatBuffer block(kPlane);
    static const kxengine::FftwPlanHandle forward = [] {
        kxengine::FftwR2rShape shape;
        shape.n0 = kHeight;
        shape.n1 = kWidth;
        shape.inPlace = true;
        return kxengine::cachedR2rPlan(shape);
    }();
    static const kxengine::FftwPlanHandle inverse = [] {
        kxengine::FftwR2rShape shape;
        shape.n0 = kHeight;
        shape.n1 = kWidth;
        shape.inPlace = true;
        shape.kind0 = shape.kind1 = FFTW_REDFT01;
        return kxengine::cachedR2rPlan(shape);
    }();
    std::memcpy(block.data(), originalSamples().data(), kPlane * sizeof(float));
    const auto t0 = Clock::now();
    forward->execute(block.data(), block.data());
    inverse->execute(block.data(), block.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double rawFftwSeconds()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            best = std::min(best, rawTransforms());
        }
        return best;
    }();
    return seconds;
}

template <typename Fn>
void timed(benchmark::State& state, Fn fn)
{
    kxengine::initialiseEngine();
    const double copy = copySeconds();
    double total = 0;
    for (auto _ : state) {
        restorePicture();
        const auto t0 = Clock::now();
        fn(picture());
        benchmark::ClobberMemory();
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(dt);
        total += dt;
    }
    state.counters["xCopy"] = total / static_cast<double>(state.iterations()) / copy;
}

const kxengine::Matrix3x3& rgbToXyz()
{
    return kxengine::ICCStore::instance()->rgbToXyzMatrix("sRGB");
}

const kxengine::Matrix3x3& xyzToRgb()
{
    return kxengine::ICCStore::instance()->xyzToRgbMatrix("sRGB");
}

void PlaneCopy(benchmark::State& state)
{
    timed(state, [](kxengine::LabPlanes&) { copyOnePlane(); });
}
BENCHMARK(PlaneCopy)->Unit(benchmark::kMillisecond)->UseManualTime();

// Both passes, as the presets with shadows and highlights set them; range 0
// selects Lab mode, range 1 the plain form (the four-lane form's reference).
void ShadowsHighlights(benchmark::State& state)
{
    const kxengine::ShadowsHighlightsAmounts amounts{60, 54, 70, 40, 40, 1, state.range(0) != 0};
    const bool plain = state.range(1) != 0;
    timed(state, [&](kxengine::LabPlanes& lab) {
        (plain ? kxengine::shadowsHighlightsPlanesScalar : kxengine::shadowsHighlightsPlanes)(
            lab.L, lab.a, lab.b, kWidth, kHeight, amounts, rgbToXyz(), xyzToRgb());
    });
}
BENCHMARK(ShadowsHighlights)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Radius 80 (the default); range 1 selects the DCT blur.
void LocalContrast(benchmark::State& state)
{
    kxengine::LocalContrastSettings settings;
    settings.Enabled = true;
    settings.Amount = 0.5;
    settings.Darkness = 0.5;
    settings.Lightness = 1.5;
    const bool dct = state.range(0) != 0;
    timed(state, [&](kxengine::LabPlanes& lab) {
        kxengine::localContrastPlane(lab.L, lab.L, kWidth, kHeight, settings, dct, 1.0, true);
    });
}
BENCHMARK(LocalContrast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Range 1 selects the plain forms, the references of the fast ones.
void Vibrance(benchmark::State& state)
{
    kxengine::VibranceSettings settings;
    settings.Enabled = true;
    settings.Pastels = 40;
    settings.Saturated = 40;
    const bool plain = state.range(0) != 0;
    timed(state, [&](kxengine::LabPlanes& lab) {
        (plain ? kxengine::vibrancePlanesScalar : kxengine::vibrancePlanes)(lab.L, lab.a, lab.b, kWidth, kHeight,
                                                                             settings, false, xyzToRgb());
    });
}
BENCHMARK(Vibrance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void SoftLight(benchmark::State& state)
{
    timed(state, [](kxengine::LabPlanes& lab) {
        kxengine::softLightPlanes(lab.L, lab.a, lab.b, kWidth, kHeight, 60, rgbToXyz(), xyzToRgb());
    });
}
BENCHMARK(SoftLight)->Unit(benchmark::kMillisecond)->UseManualTime();

// A Gaussian of sigma 20 pixels (s² / 2 = 200), rows in place.
void DctBlur(benchmark::State& state)
{
    const double raw = rawFftwSeconds();
    double total = 0;
    timed(state, [&](kxengine::LabPlanes& lab) {
        const auto t0 = Clock::now();
        kxengine::dctGaussianBlur(lab.L, lab.L, kWidth, kHeight, 200.f);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    });
    state.counters["xRawFftw"] = total / static_cast<double>(state.iterations()) / raw;
}
BENCHMARK(DctBlur)->Unit(benchmark::kMillisecond)->UseManualTime();

void RawFftwTransforms(benchmark::State& state)
{
    const double copy = copySeconds();
    double total = 0;
    for (auto _ : state) {
        const double dt = rawTransforms();
        state.SetIterationTime(dt);
        total += dt;
    }
    state.counters["xCopy"] = total / static_cast<double>(state.iterations()) / copy;
}
BENCHMARK(RawFftwTransforms)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
