// The noise reduction on a 24 MP picture (a structured gradient with
// Gaussian noise of a fixed seed), each case as a ratio to a plain copy of
// its three planes in the same run (x_copy), with the PSNR of its result
// against the clean picture (psnr_dB; psnr_in_dB is the noisy input's):
// the driver in Lab standard, Lab high quality and RGB (of a standard and of
// a raw picture), the DCT detail pass alone, and, where OpenCV is installed,
// its fastNlMeansDenoisingColored on the same picture as 8-bit (compared
// with the clean picture as 8-bit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/denoise/dctdetail.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "planecopytiming.h"

#if defined(LUMIVEX_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif

using namespace kxengine;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr float kNoiseSigma = 1500.f;

struct Pictures {
    std::unique_ptr<Imagefloat> clean;
    std::unique_ptr<Imagefloat> noisy;
};

// A nearly grey gradient with squares of another tone every 150 pixels.
float cleanSample(int c, int x, int y)
{
    const float base = 14000.f + 3.f * x + 2.f * y;
    const float square = ((x / 150 + y / 150) & 1) ? 6000.f : 0.f;
    const float tint[3] = {400.f, 0.f, -500.f};
    return base + square + tint[c];
}

const Pictures& pictures()
{
    static const Pictures p = [] {
        Pictures made{std::make_unique<Imagefloat>(kWidth, kHeight), std::make_unique<Imagefloat>(kWidth, kHeight)};
        std::mt19937 rng(42);
        std::normal_distribution<float> noise(0.f, kNoiseSigma);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                float* clean[3] = {made.clean->r(y), made.clean->g(y), made.clean->b(y)};
                float* noisy[3] = {made.noisy->r(y), made.noisy->g(y), made.noisy->b(y)};
                for (int c = 0; c < 3; ++c) {
                    clean[c][x] = cleanSample(c, x, y);
                    noisy[c][x] = clean[c][x] + noise(rng);
                }
            }
        }
        return made;
    }();
    return p;
}

// PSNR against a peak of 65535 (the same as 255 on 8-bit values scaled by
// 257), over the three channels.
template <typename Sample>
double psnr(const Sample& a, const Sample& b, double peak)
{
    double sum = 0.0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double d = a(c, x, y) - b(c, x, y);
                sum += d * d;
            }
        }
    }
    return 10.0 * std::log10(peak * peak / (sum / (3.0 * kWidth * kHeight)));
}

double psnrAgainstClean(const Imagefloat& image)
{
    const Imagefloat& clean = *pictures().clean;
    const auto sample = [](const Imagefloat& i) {
        return [&i](int c, int x, int y) { return static_cast<double>(c == 0 ? i.r(y, x) : c == 1 ? i.g(y, x) : i.b(y, x)); };
    };
    return psnr(sample(image), sample(clean), 65535.0);
}

void copyPicture(const Imagefloat& from, Imagefloat& to)
{
    for (int y = 0; y < kHeight; ++y) {
        std::copy(from.r(y), from.r(y) + kWidth, to.r(y));
        std::copy(from.g(y), from.g(y) + kWidth, to.g(y));
        std::copy(from.b(y), from.b(y) + kWidth, to.b(y));
    }
}

double copyUnit()
{
    // The three planes of the picture, copied row by row.
    static const double unit = [] {
        std::vector<float> planes(3 * static_cast<std::size_t>(kWidth) * kHeight, 1.f);
        return benchsupport::fastestCopySeconds(planes.data(), 3 * kHeight, kWidth);
    }();
    return unit;
}

// A standard picture in RGB mode differs from Lab only in the curve's toe
// and the wide histogram; the raw case also works on G, R - G and G - B.
enum Case { LabStandard = 0, LabHighQuality = 1, Rgb = 2, RgbRaw = 3 };

void BM_ReduceNoise(benchmark::State& state)
{
    initialiseEngine();
    const Pictures& p = pictures();
    ProcessingSettings record;
    NoiseReductionSettings noise = record.noiseReduction;
    noise.Enabled = true;
    noise.Luma = 50.0;
    noise.LumaDetail = 20.0;
    noise.Chroma = 40.0;
    noise.WaveletDepth = state.range(0) == LabHighQuality ? "shalbi" : "shal";
    noise.ColorSpace = state.range(0) == Rgb || state.range(0) == RgbRaw ? "RGB" : "Lab";
    const bool raw = state.range(0) == RgbRaw;
    NoiseCurve lumaCurve, chromaCurve;
    Imagefloat work(kWidth, kHeight);
    const double unit = copyUnit();
    benchsupport::timedAgainstCopy(
        state, unit, [&] { copyPicture(*p.noisy, work); },
        [&] {
            ImageOps ops(&record);
            float residual = 0.f, residualHigh = 0.f;
            ops.reduceNoise(2, &work, &work, nullptr, nullptr, nullptr, nullptr, 0, raw, noise, 0.0, lumaCurve,
                            chromaCurve, residual, residualHigh);
        });
    state.counters["psnr_dB"] = psnrAgainstClean(work);
    state.counters["psnr_in_dB"] = psnrAgainstClean(*p.noisy);
}
BENCHMARK(BM_ReduceNoise)->Arg(LabStandard)->Arg(LabHighQuality)->Arg(Rgb)->Arg(RgbRaw)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DctDetailPass(benchmark::State& state)
{
    const Pictures& p = pictures();
    // The lightness before and after a shrink: the green plane and its
    // clean form.
    ContiguousRows2D before(kWidth, kHeight), after(kWidth, kHeight);
    const DctDetailWindows windows = makeDctDetailWindows();
    DctDetailPass pass(dctDetailNoiseVariance(20.0), windows);
    pass.prepare(dctBlockCount(kWidth), dctBlockCount(kWidth));
    benchsupport::timedAgainstCopy(
        state, copyUnit() / 3.0,
        [&] {
            for (int y = 0; y < kHeight; ++y) {
                std::copy(p.noisy->g(y), p.noisy->g(y) + kWidth, before.rows[y]);
                std::copy(p.clean->g(y), p.clean->g(y) + kWidth, after.rows[y]);
            }
        },
        [&] { pass.restoreDetail(before.rows, after.rows, kWidth, kHeight); });
}
BENCHMARK(BM_DctDetailPass)->Unit(benchmark::kMillisecond)->Iterations(2);

#if defined(LUMIVEX_HAVE_OPENCV)
inline unsigned char to8(float v) { return static_cast<unsigned char>(std::clamp(std::lround(v / 257.f), 0L, 255L)); }

void BM_OpenCvNlMeansColored(benchmark::State& state)
{
    const Pictures& p = pictures();
    cv::Mat noisy(kHeight, kWidth, CV_8UC3), clean(kHeight, kWidth, CV_8UC3), out;
    for (int y = 0; y < kHeight; ++y) {
        auto* n = noisy.ptr<unsigned char>(y);
        auto* c = clean.ptr<unsigned char>(y);
        for (int x = 0; x < kWidth; ++x) {
            // OpenCV orders the channels B, G, R.
            n[3 * x] = to8(p.noisy->b(y, x)), n[3 * x + 1] = to8(p.noisy->g(y, x)), n[3 * x + 2] = to8(p.noisy->r(y, x));
            c[3 * x] = to8(p.clean->b(y, x)), c[3 * x + 1] = to8(p.clean->g(y, x)), c[3 * x + 2] = to8(p.clean->r(y, x));
        }
    }
    // The noise is about 5.8 in 8-bit units: filter strengths of that size.
    // Threads: 1, as the noise reduction runs, or OpenCV's default.
    const float h = static_cast<float>(state.range(0));
    const int savedThreads = cv::getNumThreads();
    cv::setNumThreads(state.range(1) == 1 ? 1 : -1);
    benchsupport::timedAgainstCopy(
        state, copyUnit(), [] {}, [&] { cv::fastNlMeansDenoisingColored(noisy, out, h, h, 7, 21); });
    state.counters["threads"] = cv::getNumThreads();
    cv::setNumThreads(savedThreads);
    const auto at = [](const cv::Mat& m) {
        return [&m](int c, int x, int y) { return static_cast<double>(m.ptr<unsigned char>(y)[3 * x + c]); };
    };
    state.counters["psnr_dB"] = psnr(at(out), at(clean), 255.0);
    state.counters["psnr_in_dB"] = psnr(at(noisy), at(clean), 255.0);
}
BENCHMARK(BM_OpenCvNlMeansColored)->Args({6, 1})->Args({6, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace
