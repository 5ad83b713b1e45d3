// The transform and the resize on a 6000 x 4000 picture (24 MP, three float
// planes), single threaded: a rotation by 3 degrees (bicubic, on logarithms
// as the render runs it, and on the samples), the shading-only pass, and a
// Lanczos resize to 1000 pixels wide. When libvips is found the same
// picture goes through its affine (bicubic) and resize (Lanczos 3) in the
// same run, on one thread. Every case reports "xCopy": its time per run
// divided by a plain copy of the three planes measured in the same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#ifdef LUMIVEX_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

#include "planebench.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kResizedWidth = 1000;

float sampleAt(std::mt19937& rng, int c, int x, int y)
{
    std::uniform_real_distribution<float> noise(-300.f, 300.f);
    return 20000.f + 15000.f * std::sin(0.002f * x + 0.003f * y + c) + 8000.f * std::cos(0.02f * x - 0.01f * y) +
           noise(rng);
}

// The picture every case reads.
const kxengine::Imagefloat& picture()
{
    static const std::unique_ptr<kxengine::Imagefloat> p = [] {
        auto image = std::make_unique<kxengine::Imagefloat>(kWidth, kHeight);
        std::mt19937 rng(5);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                image->r(y)[x] = sampleAt(rng, 0, x, y);
                image->g(y)[x] = sampleAt(rng, 1, x, y);
                image->b(y)[x] = sampleAt(rng, 2, x, y);
            }
        }
        return image;
    }();
    return *p;
}

void copyPicture(const kxengine::Imagefloat& from, kxengine::Imagefloat& to)
{
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(to.r(y), from.r(y), sizeof(float) * kWidth);
        std::memcpy(to.g(y), from.g(y), sizeof(float) * kWidth);
        std::memcpy(to.b(y), from.b(y), sizeof(float) * kWidth);
    }
    benchmark::ClobberMemory();
}

kxengine::Imagefloat& scratch()
{
    static kxengine::Imagefloat image(kWidth, kHeight);
    return image;
}

kxengine::Imagefloat& output()
{
    static kxengine::Imagefloat image(kWidth, kHeight);
    return image;
}

double copySeconds()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 7; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            copyPicture(picture(), scratch());
            const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
            best = std::min(best, dt.count());
        }
        return best;
    }();
    return seconds;
}

// Times fn; prepare runs before each timed call, outside the time.
template <typename Prepare, typename Fn>
void timed(benchmark::State& state, Prepare prepare, Fn fn)
{
    planebench::timedAgainst(state, copySeconds(), fn, prepare);
}

void nothing() {}

void PlaneCopy(benchmark::State& state)
{
    timed(state, nothing, [] { copyPicture(picture(), scratch()); });
}
BENCHMARK(PlaneCopy)->Unit(benchmark::kMillisecond)->UseManualTime();

// The render's call: the source may be overwritten (it becomes logarithms),
// so each run starts from a fresh copy made outside the time.
void rotate(benchmark::State& state, const char* space)
{
    kxengine::ProcessingSettings record;
    record.rotation.Degree = 3.0;
    record.transformOptions.InterpolationSpace = space;
    const kxengine::ImageOps ops(&record);
    timed(
        state, [] { copyPicture(picture(), scratch()); },
        [&] {
            ops.transformGeometry(true, &scratch(), &output(), 0, 0, 0, 0, kWidth, kHeight, kWidth, kHeight, nullptr,
                                  true);
        });
}

void RotateThreeDegreesOnLogarithms(benchmark::State& state) { rotate(state, "log"); }
BENCHMARK(RotateThreeDegreesOnLogarithms)->Unit(benchmark::kMillisecond)->UseManualTime();

void RotateThreeDegreesOnSamples(benchmark::State& state) { rotate(state, "linear"); }
BENCHMARK(RotateThreeDegreesOnSamples)->Unit(benchmark::kMillisecond)->UseManualTime();

// Shading alone, in place: Piazza's vignetting correction (0), the post-crop
// vignette of VignetFairye (1), both (2).
void ShadingInPlace(benchmark::State& state)
{
    kxengine::ProcessingSettings record;
    if (state.range(0) != 1) {
        record.vignetting.Amount = 59;
        record.vignetting.Radius = 77;
    }
    if (state.range(0) != 0) {
        record.pcVignette.Enabled = true;
        record.pcVignette.Strength = 1.98;
    }
    const kxengine::ImageOps ops(&record);
    timed(
        state, [] { copyPicture(picture(), scratch()); },
        [&] { ops.applyShadingCorrections(&scratch(), &scratch(), 0, 0, kWidth, kHeight, kWidth, kHeight); });
}
BENCHMARK(ShadingInPlace)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();

void LanczosResizeTo1000(benchmark::State& state)
{
    kxengine::ProcessingSettings record;
    const kxengine::ImageOps ops(&record);
    const float scale = static_cast<float>(kResizedWidth) / kWidth;
    kxengine::Imagefloat resized(kResizedWidth, static_cast<int>(kHeight * scale + 0.5f));
    timed(state, nothing, [&] { ops.lanczosResample(&picture(), &resized, scale); });
}
BENCHMARK(LanczosResizeTo1000)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef LUMIVEX_HAVE_VIPS

// The picture as one interleaved block for libvips, made once; one thread,
// no operation cache.
struct VipsPicture {
    std::vector<float> samples;
    VipsImage* image = nullptr;

    VipsPicture() : samples(static_cast<std::size_t>(kWidth) * kHeight * 3)
    {
        if (VIPS_INIT("geometry_bench")) {
            return;
        }
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        const kxengine::Imagefloat& p = picture();
        for (int y = 0; y < kHeight; ++y) {
            float* row = samples.data() + static_cast<std::size_t>(y) * kWidth * 3;
            for (int x = 0; x < kWidth; ++x) {
                row[3 * x] = p.r(y)[x];
                row[3 * x + 1] = p.g(y)[x];
                row[3 * x + 2] = p.b(y)[x];
            }
        }
        image = vips_image_new_from_memory(samples.data(), samples.size() * sizeof(float), kWidth, kHeight, 3,
                                           VIPS_FORMAT_FLOAT);
    }
};

VipsImage* vipsPicture()
{
    static VipsPicture p;
    return p.image;
}

// Runs the pipeline that made out into memory, then drops it.
bool render(VipsImage* out)
{
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(out, &size);
    g_object_unref(out);
    g_free(memory);
    return memory != nullptr;
}

void VipsAffineRotateThreeDegrees(benchmark::State& state)
{
    VipsImage* in = vipsPicture();
    if (!in) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const double angle = 3.0 * M_PI / 180.0;
    const double cx = kWidth * 0.5 - 0.5;
    const double cy = kHeight * 0.5 - 0.5;
    VipsInterpolate* bicubic = vips_interpolate_new("bicubic");
    VipsArrayInt* area = vips_array_int_newv(4, 0, 0, kWidth, kHeight);
    timed(state, nothing, [&] {
        VipsImage* out = nullptr;
        if (vips_affine(in, &out, std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle), "interpolate",
                        bicubic, "oarea", area, "idx", -cx, "idy", -cy, "odx", cx, "ody", cy, nullptr) ||
            !render(out)) {
            state.SkipWithError("vips_affine failed");
        }
    });
    vips_area_unref(VIPS_AREA(area));
    g_object_unref(bicubic);
}
BENCHMARK(VipsAffineRotateThreeDegrees)->Unit(benchmark::kMillisecond)->UseManualTime();

void VipsResizeTo1000(benchmark::State& state)
{
    VipsImage* in = vipsPicture();
    if (!in) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const double scale = static_cast<double>(kResizedWidth) / kWidth;
    timed(state, nothing, [&] {
        VipsImage* out = nullptr;
        if (vips_resize(in, &out, scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) || !render(out)) {
            state.SkipWithError("vips_resize failed");
        }
    });
}
BENCHMARK(VipsResizeTo1000)->Unit(benchmark::kMillisecond)->UseManualTime();

#endif

} // namespace
