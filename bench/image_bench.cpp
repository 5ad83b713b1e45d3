// extractRegion of a 24 MP 8-bit picture, as a render fetches it: the whole
// picture at skip 1, and a reduced copy at skip 6; straight and quarter-turned.
#include <benchmark/benchmark.h>

#include "kxengine/colour/whitebalance.h"
#include "kxengine/iimage.h"

using namespace kxengine;

namespace {

constexpr int pictureWidth = 6000;
constexpr int pictureHeight = 4000;

// The picture is made on the first call and kept for the life of the process, so filling its 24
// million pixels stays out of the timed loop and the cases read the same data.
const Image8& picture()
{
    static Image8* image = [] {
        Image8* im = new Image8(pictureWidth, pictureHeight);
        for (int y = 0; y < pictureHeight; ++y)
            for (int x = 0; x < pictureWidth; ++x) {
                // The casts keep the low eight bits, so the ramps wrap: x = 40, y = 0 gives 280,
                // stored as 24.
                im->r(y, x) = static_cast<unsigned char>(x * 7 + y);
                im->g(y, x) = static_cast<unsigned char>(x + y * 3);
                im->b(y, x) = static_cast<unsigned char>(x ^ y);
            }
        return im;
    }();
    return *image;
}

void BM_ExtractRegion8(benchmark::State& state)
{
    const int skip = static_cast<int>(state.range(0));
    const int transform = static_cast<int>(state.range(1));
    const Image8& source = picture();
    // An odd transform code swaps the sides, so code 1 shows the picture as 4000 x 6000. Both the
    // target and the region are built from these shown sides and must agree.
    const bool quarter = (transform & 1) != 0;
    const int shownWidth = quarter ? pictureHeight : pictureWidth;
    const int shownHeight = quarter ? pictureWidth : pictureHeight;
    // The division truncates: at skip 6 the unturned target is 1000 x 666.
    Imagefloat target(shownWidth / skip, shownHeight / skip);
    const WhiteBalanceModel whiteBalance(5200.0, 1.05, 1.0, "Camera");
    const PreviewRegion region(0, 0, shownWidth, shownHeight, skip);
    for (auto _ : state) {
        source.extractRegion(whiteBalance, transform, &target, region);
        benchmark::DoNotOptimize(target.r(0, 0));
        benchmark::ClobberMemory();
    }
    // Items are source pixels whatever the skip, so the rate at skip 6 is not per pixel written.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(pictureWidth) * pictureHeight);
}

} // namespace

BENCHMARK(BM_ExtractRegion8)
    ->ArgNames({"skip", "transform"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({6, 0})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond);
