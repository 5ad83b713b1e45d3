// Median networks over the neighbourhoods of a 6000-pixel-wide plane: a band
// of rows per iteration, the window gathered the way the median filters do,
// scalar and (for the square windows from 5 × 5) four pixels at a time.
// Items are output pixels; a 6000 × 4000 photo is 24 M of them.
#include "kxengine/filters/mediannetworks.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

using namespace kxengine;

constexpr int kWidth = 6000;
constexpr int kBandRows = 8;

// Random rows with radius extra ones above and below, so a window centred on any of the kBandRows
// middle rows stays inside. Radius 4 gives 16 rows. The row pointers look into data, so a copied
// Band would still point into the block of the one it was copied from.
struct Band {
    int radius;
    std::vector<float> data;
    std::vector<const float*> rows;

    explicit Band(int r) : radius(r), data(static_cast<std::size_t>(kWidth) * (kBandRows + 2 * r))
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(0.f, 65535.f);
        for (float& v : data) {
            v = dist(rng);
        }
        for (int y = 0; y < kBandRows + 2 * r; ++y) {
            rows.push_back(data.data() + static_cast<std::size_t>(y) * kWidth);
        }
    }
};

// The median is a template parameter, so the compiler sees the concrete lambda and can inline it
// into the pixel loop.
template <int Radius, std::size_t N, typename Median>
void scalarSquare(benchmark::State& state, Median median)
{
    // Ties the window size to the radius: radius 3 needs 7 x 7 = 49 values, and a mismatch would
    // leave w partly unfilled or write past its end.
    static_assert(N == (2 * Radius + 1) * (2 * Radius + 1));
    const Band band(Radius);
    std::vector<float> out(kWidth);
    for (auto _ : state) {
        for (int y = Radius; y < Radius + kBandRows; ++y) {
            // Leaving Radius columns out at both ends keeps row[dx] within the row; those ends of
            // out are never written.
            for (int x = Radius; x < kWidth - Radius; ++x) {
                std::array<float, N> w;
                std::size_t k = 0;
                for (int dy = -Radius; dy <= Radius; ++dy) {
                    const float* row = band.rows[y + dy] + x;
                    for (int dx = -Radius; dx <= Radius; ++dx) {
                        w[k++] = row[dx];
                    }
                }
                out[x] = median(w);
            }
            // Each row overwrites out, so the result is marked as used once per row; marking it
            // only at the end would let the compiler skip the earlier rows.
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Counts only the pixels computed: radius 1 gives 8 x 5998 = 47984 per iteration.
    state.SetItemsProcessed(state.iterations() * kBandRows * (kWidth - 2 * Radius));
}

template <int Radius, std::size_t N, typename Median>
void vectorSquare(benchmark::State& state, Median median)
{
    const Band band(Radius);
    std::vector<float> out(kWidth);
    // Rounds the usable width down to whole groups of four. Radius 3 has 5994 usable pixels, so
    // 5992 are computed and end is 5995; the remaining two are skipped and left out of the item
    // count.
    const int end = Radius + (kWidth - 2 * Radius) / 4 * 4;
    for (auto _ : state) {
        for (int y = Radius; y < Radius + kBandRows; ++y) {
            for (int x = Radius; x < end; x += 4) {
                std::array<vfloatElement, N> w;
                std::size_t k = 0;
                for (int dy = -Radius; dy <= Radius; ++dy) {
                    const float* row = band.rows[y + dy] + x;
                    for (int dx = -Radius; dx <= Radius; ++dx) {
                        // Each element holds one window position for the four pixels x .. x + 3.
                        // Successive dx move the address by a single float, so the loads cannot
                        // count on alignment. The furthest one reads column end - 1 + Radius,
                        // which is still inside the row.
                        w[k++] = LVFU(row + dx);
                    }
                }
                STVFU(out.data() + x, median(w));
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBandRows * (end - Radius));
}

void BM_Median9Square3(benchmark::State& state)
{
    scalarSquare<1, 9>(state, [](const std::array<float, 9>& w) {
        return mediannet::runNetwork<mediannet::kPrunedMergeExchange<9>>(w);
    });
}

void BM_Median13Diamond(benchmark::State& state)
{
    // The diamond reaches two pixels in each direction, hence radius 2 and the borders of 2 in the
    // loops below.
    const Band band(2);
    std::vector<float> out(kWidth);
    for (auto _ : state) {
        for (int y = 2; y < 2 + kBandRows; ++y) {
            const float* up2 = band.rows[y - 2];
            const float* up = band.rows[y - 1];
            const float* mid = band.rows[y];
            const float* down = band.rows[y + 1];
            const float* down2 = band.rows[y + 2];
            for (int x = 2; x < kWidth - 2; ++x) {
                // The rows contribute 1, 3, 5, 3 and 1 samples, the 13 positions with |dx| + |dy|
                // <= 2. Their order does not affect the median.
                out[x] = median13({up2[x], up[x - 1], up[x], up[x + 1], mid[x - 2], mid[x - 1], mid[x], mid[x + 1],
                                   mid[x + 2], down[x - 1], down[x], down[x + 1], down2[x]});
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBandRows * (kWidth - 4));
}

void BM_Median25Square5(benchmark::State& state)
{
    scalarSquare<2, 25>(state, [](const std::array<float, 25>& w) { return median25(w); });
}

void BM_Median25Square5Vec(benchmark::State& state)
{
    // Calls the network directly on vector elements, where the scalar case goes through median25.
    vectorSquare<2, 25>(state, [](const std::array<vfloatElement, 25>& w) {
        return mediannet::runNetwork<mediannet::kMedian25>(w);
    });
}

void BM_Median49Square7(benchmark::State& state)
{
    scalarSquare<3, 49>(state, [](const std::array<float, 49>& w) { return median49(w); });
}

void BM_Median49Square7Vec(benchmark::State& state)
{
    // vectorSquare passes a std::array of 49 vfloatElement, so the parameter type has to accept
    // exactly that.
    vectorSquare<3, 49>(state, [](const MedianWindow49Vec& w) { return median49Vec(w); });
}

void BM_Median81Square9(benchmark::State& state)
{
    scalarSquare<4, 81>(state, [](const std::array<float, 81>& w) { return median81(w); });
}

void BM_Median81Square9Vec(benchmark::State& state)
{
    // The largest window: 81 loads, or 324 floats, for each group of four medians.
    vectorSquare<4, 81>(state, [](const MedianWindow81Vec& w) { return median81Vec(w); });
}

} // namespace

// The time shown is per band of eight rows. Compare a scalar case with its vector form by items
// per second, since the vector loop may compute slightly fewer pixels.
BENCHMARK(BM_Median9Square3);
BENCHMARK(BM_Median13Diamond);
BENCHMARK(BM_Median25Square5);
BENCHMARK(BM_Median25Square5Vec);
BENCHMARK(BM_Median49Square7);
BENCHMARK(BM_Median49Square7Vec);
BENCHMARK(BM_Median81Square9);
BENCHMARK(BM_Median81Square9Vec);
