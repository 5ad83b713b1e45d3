// The source's conversion into the working space (sRGB to "ProPhoto"): Little
// CMS's float transform as the source ran it before (divide by 65535, the
// transform row by row, multiply back) against convertProfileToWorkingSpace,
// which takes the one-pass matrix/shaper conversion, on the same picture in
// the same run. The Little CMS case reports how many times longer it takes
// ("littlecms_over_direct"). Pictures are refilled outside the timing.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/sources/stdimagesource.h"

using namespace kxengine;

namespace {

const char* const workingName = "ProPhoto";

// 8-bit samples × 257, as the standard source fetches them.
struct Pictures {
    std::unique_ptr<Imagefloat> original;
    std::unique_ptr<Imagefloat> work;
};

Pictures& pictures(int width, int height)
{
    static Pictures full;
    static Pictures preview;
    Pictures& p = width > 1000 ? full : preview;
    if (!p.original) {
        p.original = std::make_unique<Imagefloat>(width, height);
        p.work = std::make_unique<Imagefloat>(width, height);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int y = 0; y < height; ++y) {
            for (float* row : {p.original->r(y), p.original->g(y), p.original->b(y)}) {
                for (int x = 0; x < width; ++x) {
                    row[x] = static_cast<float>(byte(rng) * 257);
                }
            }
        }
    }
    return p;
}

void refill(Pictures& p)
{
    for (int y = 0; y < p.original->getHeight(); ++y) {
        const std::size_t bytes = static_cast<std::size_t>(p.original->getWidth()) * sizeof(float);
        std::memcpy(p.work->r(y), p.original->r(y), bytes);
        std::memcpy(p.work->g(y), p.original->g(y), bytes);
        std::memcpy(p.work->b(y), p.original->b(y), bytes);
    }
}

using Clock = std::chrono::steady_clock;

// Seconds per picture of the direct case, by width, for the ratio.
double directSeconds[2] = {0.0, 0.0};

void directConversion(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Pictures& p = pictures(width, height);
    ColorManagementSettings cm;
    cm.WorkingProfile = workingName;
    double total = 0.0;
    for (auto _ : state) {
        refill(p);
        const Clock::time_point start = Clock::now();
        convertProfileToWorkingSpace(p.work.get(), cm, nullptr, 1);
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    directSeconds[width > 1000] = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}

void littleCmsConversion(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Pictures& p = pictures(width, height);
    ICCStore* store = ICCStore::instance();
    double total = 0.0;
    for (auto _ : state) {
        refill(p);
        const Clock::time_point start = Clock::now();
        // As the source did it: the transform is made per call too.
        cmsHTRANSFORM transform =
            cmsCreateTransform(store->srgbProfile(), TYPE_RGB_FLT, store->workingSpaceProfile(workingName),
                               TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        if (!transform) {
            state.SkipWithError("Little CMS could not build the transform");
            return;
        }
        p.work->scaleToUnitRange();
        p.work->applyColorTransform(transform);
        p.work->scaleToFullRange();
        cmsDeleteTransform(transform);
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double seconds = total / static_cast<double>(state.iterations());
    if (directSeconds[width > 1000] > 0.0) {
        state.counters["littlecms_over_direct"] = seconds / directSeconds[width > 1000];
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}

} // namespace

BENCHMARK(directConversion)
    ->Name("directMatrixShaper")
    ->Args({6000, 4000})
    ->Args({1000, 667})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(littleCmsConversion)
    ->Name("littleCmsFloatTransform")
    ->Args({6000, 4000})
    ->Args({1000, 667})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
