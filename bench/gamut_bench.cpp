// Gamut fitting over a full-size photo (6000 × 4000) of Lab values in engine
// units, sRGB working space, one thread: fitLchIntoGamut per pixel as the RGB
// stage calls it (pair from a and b, NaN angle), on a mixed set (about half
// the colours outside the space, as after a strong chroma boost) and on a set
// entirely inside (the early return); and the Lab curves' row operation over
// the mixed set. Reports pixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/core/iccstore.h"

using namespace kxengine;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = static_cast<std::size_t>(width) * height;
constexpr float labScale = 327.68f;

struct LabImage {
    std::vector<float> L, a, b;
};

// Colours drift across the frame like a photo, with noise; scale sets how far
// the chroma reaches (0.6 stays inside sRGB, 3 leaves it for about half the pixels).
LabImage makeImage(float chromaScale)
{
    LabImage img;
    img.L.resize(pixels);
    img.a.resize(pixels);
    img.b.resize(pixels);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.f, 1.f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const float L = 20.f + 60.f * (0.5f + 0.5f * std::sin(x * 0.0013f + y * 0.0007f)) + 3.f * noise(rng);
            const float h = 6.2831853f * (x + 0.7f * y) / width + 0.2f * noise(rng);
            const float c = chromaScale * (8.f + 14.f * (0.5f + 0.5f * std::cos(y * 0.002f))) + 2.f * noise(rng);
            img.L[i] = L * labScale;
            img.a[i] = c * std::cos(h) * labScale;
            img.b[i] = c * std::sin(h) * labScale;
        }
    }
    return img;
}

const LabImage& mixedImage()
{
    static const LabImage img = makeImage(3.f);
    return img;
}

const LabImage& insideImage()
{
    static const LabImage img = makeImage(0.6f);
    return img;
}

void fitImage(benchmark::State& state, const LabImage& img)
{
    ColorMath::initTables();
    const double(*m)[3] = ICCStore::instance()->xyzToRgbMatrix("sRGB");
    const float noAngle = std::numeric_limits<float>::quiet_NaN();
    std::size_t fitted = 0;
    for (auto _ : state) {
        float sum = 0.f;
        fitted = 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            float L = img.L[i] / labScale;
            float C = std::sqrt(img.a[i] * img.a[i] + img.b[i] * img.b[i]) / labScale;
            const float inv = C > 0.f ? 1.f / (labScale * C) : 0.f;
            const float sinH = C > 0.f ? img.b[i] * inv : 0.f;
            const float cosH = C > 0.f ? img.a[i] * inv : 1.f;
            const float chromaBefore = C;
            float r, g, b;
            ColorMath::fitLchIntoGamut(noAngle, sinH, cosH, &L, &C, &r, &g, &b, m, false, 0.15f, 0.96f);
            fitted += C != chromaBefore;
            sum += L + C;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels));
    state.counters["fittedShare"] = static_cast<double>(fitted) / static_cast<double>(pixels);
}

void BM_FitLchIntoGamutMixed(benchmark::State& state)
{
    fitImage(state, mixedImage());
}

void BM_FitLchIntoGamutInside(benchmark::State& state)
{
    fitImage(state, insideImage());
}

void BM_CorrectLabRowFitMixed(benchmark::State& state)
{
    ColorMath::initTables();
    const double(*m)[3] = ICCStore::instance()->xyzToRgbMatrix("sRGB");
    const LabImage& src = mixedImage();
    LabImage work = src;
    for (auto _ : state) {
        state.PauseTiming();
        work.L = src.L;
        work.a = src.a;
        work.b = src.b;
        state.ResumeTiming();
        for (int y = 0; y < height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width;
            ColorMath::correctLabRowHueAndGamut(&work.L[row], &work.a[row], &work.b[row], width, false, false, false,
                                                true, m);
        }
        benchmark::DoNotOptimize(work.a.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels));
}

} // namespace

BENCHMARK(BM_FitLchIntoGamutMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitLchIntoGamutInside)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrectLabRowFitMixed)->Unit(benchmark::kMillisecond);
