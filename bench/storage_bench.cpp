// Pixel storage on a 24 MP photo: quarter turn, mirror and histogram.
#include "kxengine/LUT.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/core/chunkyrgbdata.h"
#include "kxengine/core/planarrgbdata.h"

#include <benchmark/benchmark.h>

using namespace kxengine;

namespace {

// 6000 × 4000 gives 24,000,000 pixels, the count behind the byte and item rates below.
constexpr int photoWidth = 6000;
constexpr int photoHeight = 4000;

void fillPlanar(PlanarRGBData<float>& image)
{
    image.allocate(photoWidth, photoHeight);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // The largest red value is 5999 * 7 + 3999 = 45992, so samples are whole numbers that
            // float holds exactly.
            image.r(y, x) = float((x * 7 + y) % 65536);
            image.g(y, x) = float((x + y * 3) % 65536);
            image.b(y, x) = float((x ^ y) % 65536);
        }
}

void BM_PlanarRotate90(benchmark::State& state)
{
    PlanarRGBData<float> image;
    fillPlanar(image);
    for (auto _ : state) {
        // Turns the same picture on every pass, so each pass starts from the previous result; the
        // pixel count, and so the byte rate, is unaffected.
        image.rotate(90);
        benchmark::DoNotOptimize(image.data);
    }
    // Counts the three float planes once per pass, 288,000,000 bytes with 4-byte floats, not reads
    // and writes separately.
    state.SetBytesProcessed(state.iterations() * std::int64_t(photoWidth) * photoHeight * 3 * sizeof(float));
}
BENCHMARK(BM_PlanarRotate90)->Unit(benchmark::kMillisecond);

void BM_PlanarHflip(benchmark::State& state)
{
    PlanarRGBData<float> image;
    fillPlanar(image);
    for (auto _ : state) {
        image.hflip();
        benchmark::DoNotOptimize(image.data);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(photoWidth) * photoHeight * 3 * sizeof(float));
}
BENCHMARK(BM_PlanarHflip)->Unit(benchmark::kMillisecond);

void BM_ChunkyHistogram(benchmark::State& state)
{
    // Done before the loop so that table building stays out of the timing.
    ColorMath::initTables();
    ChunkyRGBData<unsigned char> image;
    image.allocate(photoWidth, photoHeight);
    for (std::size_t i = 0; i < std::size_t(photoWidth) * photoHeight * 3; ++i) {
        // Keeps bits 24 to 31 of the product, which scatters neighbouring samples: index 1 gives
        // 158, index 2 gives 60.
        image.data[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    }
    LUT<unsigned> histogram(65536);
    for (auto _ : state) {
        double r, g, b;
        int count;
        image.computeHistogram(r, g, b, count, histogram, 0);
        benchmark::DoNotOptimize(count);
    }
    // Items are pixels here, not channel samples.
    state.SetItemsProcessed(state.iterations() * std::int64_t(photoWidth) * photoHeight);
}
BENCHMARK(BM_ChunkyHistogram)->Unit(benchmark::kMillisecond);

} // namespace
