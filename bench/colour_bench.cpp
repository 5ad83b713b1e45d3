// RGB to Lab over a full-size photo (6000 × 4000): the engine's row conversion
// against Little CMS on the same pixels (sRGB float to Lab float), one thread
// each. Both cases report pixels per second; the Little CMS case also reports
// how many times longer it takes than the engine ("lcms_over_engine").
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <chrono>
#include <cstddef>
#include <random>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/rowconversions.h"
#include "kxengine/core/iccstore.h"

using namespace kxengine;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::size_t pixels = static_cast<std::size_t>(width) * height;

struct Photo {
    // Planar, engine units, as the pipeline holds it.
    std::vector<float> r, g, b;
    std::vector<float> L, a, bOut;
    // Interleaved 0..1 and Lab, as Little CMS takes them.
    std::vector<float> rgb, lab;
};

Photo& photo()
{
    // Built once, on the first call, and shared by both cases, so they convert the same pixels and
    // neither counts the setup in its timed loop.
    static Photo p = [] {
        Photo q;
        q.r.resize(pixels);
        q.g.resize(pixels);
        q.b.resize(pixels);
        q.L.resize(pixels);
        q.a.resize(pixels);
        q.bOut.resize(pixels);
        q.rgb.resize(pixels * 3);
        q.lab.resize(pixels * 3);
        // The fixed seed gives the same sequence of samples on each run, so runs stay comparable.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(0.f, 65535.f);
        for (std::size_t i = 0; i < pixels; ++i) {
            q.r[i] = u(rng);
            q.g[i] = u(rng);
            q.b[i] = u(rng);
            // The same sample in the other scale: 65535 becomes 1.0, so both cases start from
            // equal colours.
            q.rgb[3 * i] = q.r[i] / 65535.f;
            q.rgb[3 * i + 1] = q.g[i] / 65535.f;
            q.rgb[3 * i + 2] = q.b[i] / 65535.f;
        }
        ColorMath::initTables();
        return q;
    }();
    return p;
}

// Seconds per picture of the engine case, for the ratio.
double engineSeconds = 0.0;

void engineLabRows(benchmark::State& state)
{
    Photo& p = photo();
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix("sRGB");
    const double white[3] = {0.9642, 1.0, 0.8249};
    float m[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Row i is divided by white's component i, so the row conversion gets values relative
            // to white and has no division by white left to do.
            m[i][j] = static_cast<float>(toXyz[i][j] / white[i]);
        }
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int y = 0; y < height; ++y) {
            // Index of the row's first pixel in each plane; the last row, y = 3999, starts at
            // 23,994,000.
            const std::size_t o = static_cast<std::size_t>(y) * width;
            ColorMath::labRowFromRgbRow(&p.r[o], &p.g[o], &p.b[o], &p.L[o], &p.a[o], &p.bOut[o], m, width);
        }
        // Nothing reads the Lab planes afterwards; this and the clobber make the writes count as
        // used, so the compiler can't drop the conversion.
        benchmark::DoNotOptimize(p.L.data());
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The library may call this function several times with growing iteration counts; each call
    // overwrites the value, so the ratio uses the last and longest run.
    engineSeconds = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels));
}

void lcmsLabRows(benchmark::State& state)
{
    Photo& p = photo();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Both formats are interleaved floats, three per pixel, which is why this case has its own rgb
    // and lab arrays instead of the planes.
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_FLT, lab, TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!transform) {
        state.SkipWithError("Little CMS could not build the sRGB to Lab transform");
        // The early return skips the clean-up at the end, so both profiles are closed here; there
        // is no transform to delete.
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int y = 0; y < height; ++y) {
            // Counted in floats, not pixels: three per pixel, so rows start 18,000 apart.
            const std::size_t o = static_cast<std::size_t>(y) * width * 3;
            cmsDoTransform(transform, &p.rgb[o], &p.lab[o], width);
        }
        benchmark::DoNotOptimize(p.lab.data());
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double seconds = total / static_cast<double>(state.iterations());
    // Still 0 when the engine case has not run, for instance when a filter selects only this one;
    // the counter is then left out instead of dividing by zero.
    if (engineSeconds > 0.0) {
        state.counters["lcms_over_engine"] = seconds / engineSeconds;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
}

} // namespace

// Cases run in the order of registration by default, and the engine case has to come first: it
// sets engineSeconds, which the Little CMS case divides by. With 0.1 s for the engine and 0.3 s
// for Little CMS the counter shows 3.
BENCHMARK(engineLabRows)->Name("labRowFromRgbRow/6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lcmsLabRows)->Name("littleCmsRgbToLab/6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
