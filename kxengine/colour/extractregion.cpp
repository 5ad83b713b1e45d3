// extractRegion of the three image classes: a region of the displayed picture
// (turned by the mask's rotation code; its mirror bits only move the source
// rectangle), sampled every skip pixels by block means and white-balanced,
// written into a float target the caller has sized. Output 0 … 65535
// (clamped for integer sources; a float source keeps values above 65535).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "kxengine/colour/whitebalance.h"
#include "kxengine/core/image16.h"
#include "kxengine/core/image8.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/previewregion.h"
#include "kxengine/core/transformmask.h"

namespace kxengine {

namespace {

// What one call does, worked out once.
struct RegionPlan {
    int sourceWidth;
    int sourceHeight;
    int sx1;
    int sy1;
    int skip;
    int rotation;
    int lines;       // L: output lines, each from one source row (block row)
    int pixels;      // P: output pixels per line
    int validLines;  // lines whose source row lies inside the picture
    int validPixels; // pixels whose source column does; the rest use the last column
    float mul[3];      // channel multiplier × sample scale
    float blockMul[3]; // mul ÷ skip², for blocks not cut by an edge
    // 8-bit sources at skip 1: the clamped value of every byte, per channel,
    // so the inner loop is one table read per sample.
    float byteValue[3][256];
};

// Integer sources clamp into 0 … 65535 (NaN to 0); a float source only
// raises negative values to 0.
template <bool IntegerSource>
inline float clampValue(float v)
{
    if (IntegerSource) {
        return v > 0.f ? (v < 65535.f ? v : 65535.f) : 0.f;
    }
    return v < 0.f ? 0.f : v;
}

// How many of count positions start, start + step, … lie below limit; they
// form a prefix, since the position only grows.
int countInside(long long start, int step, int count, int limit)
{
    if (start >= limit || count <= 0) {
        return 0;
    }
    const long long inside = (limit - start + step - 1) / step;
    return static_cast<int>(std::min<long long>(inside, count));
}

bool makePlan(const ImageDimensions& source, const WhiteBalanceModel& whiteBalance, int transform,
              const Imagefloat& target, const PreviewRegion& region, float sampleScale, bool byteSource,
              RegionPlan& plan)
{
    if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0 || !target.data) {
        return false;
    }
    float rm = 1.f;
    float gm = 1.f;
    float bm = 1.f;
    if (whiteBalance.temperature >= 0.0) {
        double mr, mg, mb;
        whiteBalance.multipliersFromTemperature(whiteBalance.temperature, whiteBalance.green, whiteBalance.equal,
                                                mr, mg, mb);
        rm = 1.f / static_cast<float>(mr);
        gm = 1.f / static_cast<float>(mg);
        bm = 1.f / static_cast<float>(mb);
        const float lum = 0.299f * rm + 0.587f * gm + 0.114f * bm;
        rm /= lum;
        gm /= lum;
        bm /= lum;
    }

    int sx2, sy2;
    transformRegion(source, region, transform, plan.sx1, plan.sy1, sx2, sy2);
    plan.sourceWidth = source.width;
    plan.sourceHeight = source.height;
    // A step below 1 has no meaning; sample every pixel rather than divide by 0.
    plan.skip = std::max(1, region.skip);
    plan.rotation = transform & TRANSFORM_ROTATION;
    const bool quarter = (plan.rotation & 1) != 0;
    plan.lines = quarter ? target.width : target.height;
    plan.pixels = quarter ? target.height : target.width;
    plan.validLines = countInside(plan.sy1, plan.skip, plan.lines, source.height);
    plan.validPixels = countInside(plan.sx1, plan.skip, plan.pixels, source.width);

    const float s = static_cast<float>(plan.skip);
    const float channel[3] = {rm, gm, bm};
    for (int c = 0; c < 3; ++c) {
        plan.mul[c] = channel[c] * sampleScale;
        plan.blockMul[c] = channel[c] / (s * s) * sampleScale;
    }
    if (byteSource && plan.skip == 1) {
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                plan.byteValue[c][v] = clampValue<true>(static_cast<float>(v) * plan.mul[c]);
            }
        }
    }
    return true;
}

// Sample rows: channel c of row y at row(c, y), samples `step` elements apart.
template <typename T>
struct PlanarSource {
    using Sample = T;
    static constexpr int step = 1;
    T* const* planes[3];
    const T* row(int c, int y) const { return planes[c][y]; }
};

struct InterleavedSource {
    using Sample = unsigned char;
    static constexpr int step = 3;
    const unsigned char* data;
    std::size_t rowElements;
    const unsigned char* row(int c, int y) const { return data + static_cast<std::size_t>(y) * rowElements + c; }
};

// Pixels [j0, j1) of the line from source row sy into out[c][0 … j1 − j0).
template <class Source>
void sampleLine(const Source& src, const RegionPlan& plan, int sy, int j0, int j1, float* const out[3])
{
    using T = typename Source::Sample;
    constexpr bool integer = !std::is_floating_point<T>::value;
    constexpr int st = Source::step;
    const int W = plan.sourceWidth;
    const int s = plan.skip;
    const int jInside = std::clamp(plan.validPixels, j0, j1);
    const T* rows[3] = {src.row(0, sy), src.row(1, sy), src.row(2, sy)};

    if (s == 1) {
        const float m0 = plan.mul[0], m1 = plan.mul[1], m2 = plan.mul[2];
        const T* r = rows[0];
        const T* g = rows[1];
        const T* b = rows[2];
        float* o0 = out[0];
        float* o1 = out[1];
        float* o2 = out[2];
        const int n = jInside - j0;
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(plan.sx1 + j0) * st;
        if constexpr (std::is_same<T, unsigned char>::value) {
            const float* t0 = plan.byteValue[0];
            const float* t1 = plan.byteValue[1];
            const float* t2 = plan.byteValue[2];
            for (int k = 0; k < n; ++k) {
                const std::ptrdiff_t at = first + static_cast<std::ptrdiff_t>(k) * st;
                o0[k] = t0[r[at]];
                o1[k] = t1[g[at]];
                o2[k] = t2[b[at]];
            }
        } else {
            for (int k = 0; k < n; ++k) {
                const std::ptrdiff_t at = first + static_cast<std::ptrdiff_t>(k) * st;
                o0[k] = clampValue<integer>(static_cast<float>(r[at]) * m0);
                o1[k] = clampValue<integer>(static_cast<float>(g[at]) * m1);
                o2[k] = clampValue<integer>(static_cast<float>(b[at]) * m2);
            }
        }
        if (jInside < j1) {
            // Past the right edge: the last column, never a stale target value.
            const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(W - 1) * st;
            const float v0 = clampValue<integer>(static_cast<float>(r[last]) * m0);
            const float v1 = clampValue<integer>(static_cast<float>(g[last]) * m1);
            const float v2 = clampValue<integer>(static_cast<float>(b[last]) * m2);
            std::fill(o0 + n, o0 + (j1 - j0), v0);
            std::fill(o1 + n, o1 + (j1 - j0), v1);
            std::fill(o2 + n, o2 + (j1 - j0), v2);
        }
        return;
    }

    using Sum = typename std::conditional<integer, std::uint64_t, float>::type;
    const int blockRows = std::min(s, plan.sourceHeight - sy);
    for (int j = j0; j < j1; ++j) {
        const int sx = j < plan.validPixels ? plan.sx1 + j * s : W - 1;
        const int blockCols = std::min(s, W - sx);
        const bool fullBlock = blockRows == s && blockCols == s;
        const float edgeDivisor = static_cast<float>(blockRows) * static_cast<float>(blockCols);
        Sum sum[3] = {0, 0, 0};
        for (int by = 0; by < blockRows; ++by) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(sx) * st;
            const T* p0 = src.row(0, sy + by) + at;
            const T* p1 = src.row(1, sy + by) + at;
            const T* p2 = src.row(2, sy + by) + at;
            for (int bx = 0; bx < blockCols; ++bx) {
                const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(bx) * st;
                sum[0] += p0[k];
                sum[1] += p1[k];
                sum[2] += p2[k];
            }
        }
        for (int c = 0; c < 3; ++c) {
            const float total = static_cast<float>(sum[c]);
            const float v = fullBlock ? plan.blockMul[c] * total : (total * plan.mul[c]) / edgeDivisor;
            out[c][j - j0] = clampValue<integer>(v);
        }
    }
}

constexpr int tileLines = 16;
constexpr int tilePixels = 256;

template <class Source>
void renderRegion(const Source& src, const RegionPlan& plan, Imagefloat& target)
{
    const int L = plan.lines;
    const int P = plan.pixels;
    auto sourceRow = [&plan](int line) { return plan.sy1 + line * plan.skip; };
    RowTable<float>* planes[3] = {&target.r, &target.g, &target.b};

    if (plan.rotation == 0) {
        for (int i = 0; i < plan.validLines; ++i) {
            float* const out[3] = {target.r(i), target.g(i), target.b(i)};
            sampleLine(src, plan, sourceRow(i), 0, P, out);
        }
        return;
    }

    if (plan.rotation == TRANSFORM_ROTATE_180) {
        std::unique_ptr<float[]> line(new (std::nothrow) float[3 * static_cast<std::size_t>(P)]);
        if (!line) {
            return;
        }
        float* const out[3] = {line.get(), line.get() + P, line.get() + 2 * static_cast<std::size_t>(P)};
        for (int i = 0; i < plan.validLines; ++i) {
            sampleLine(src, plan, sourceRow(i), 0, P, out);
            for (int c = 0; c < 3; ++c) {
                std::reverse_copy(out[c], out[c] + P, (*planes[c])(L - 1 - i));
            }
        }
        return;
    }

    // Quarter turns: a line becomes a column of the target, so lines are made
    // a tile at a time and written out as short runs of each target row.
    std::unique_ptr<float[]> tile(new (std::nothrow) float[3 * tileLines * tilePixels]);
    if (!tile) {
        return;
    }
    const bool clockwise = plan.rotation == TRANSFORM_ROTATE_90;
    for (int i0 = 0; i0 < plan.validLines; i0 += tileLines) {
        const int nLines = std::min(tileLines, plan.validLines - i0);
        for (int j0 = 0; j0 < P; j0 += tilePixels) {
            const int nPixels = std::min(tilePixels, P - j0);
            for (int t = 0; t < nLines; ++t) {
                float* const out[3] = {tile.get() + (0 * tileLines + t) * tilePixels,
                                       tile.get() + (1 * tileLines + t) * tilePixels,
                                       tile.get() + (2 * tileLines + t) * tilePixels};
                sampleLine(src, plan, sourceRow(i0 + t), j0, j0 + nPixels, out);
            }
            for (int c = 0; c < 3; ++c) {
                const float* channelTile = tile.get() + c * tileLines * tilePixels;
                for (int jj = 0; jj < nPixels; ++jj) {
                    const float* column = channelTile + jj;
                    if (clockwise) {
                        // Line i goes to column L − 1 − i of target row j.
                        float* dst = (*planes[c])(j0 + jj) + (L - 1 - i0);
                        for (int t = 0; t < nLines; ++t) {
                            dst[-t] = column[t * tilePixels];
                        }
                    } else {
                        // Line i goes to column i of target row P − 1 − j.
                        float* dst = (*planes[c])(P - 1 - (j0 + jj)) + i0;
                        for (int t = 0; t < nLines; ++t) {
                            dst[t] = column[t * tilePixels];
                        }
                    }
                }
            }
        }
    }
}

} // namespace

void Image8::extractRegion(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* target,
                           const PreviewRegion& region) const
{
    RegionPlan plan;
    if (!target || !data || !makePlan(*this, whiteBalance, transform, *target, region, 257.f, true, plan)) {
        return;
    }
    const InterleavedSource src{data, 3 * static_cast<std::size_t>(width)};
    renderRegion(src, plan, *target);
}

void Image16::extractRegion(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* target,
                            const PreviewRegion& region) const
{
    RegionPlan plan;
    if (!target || !data || !makePlan(*this, whiteBalance, transform, *target, region, 1.f, false, plan)) {
        return;
    }
    const PlanarSource<unsigned short> src{{r.ptrs, g.ptrs, b.ptrs}};
    renderRegion(src, plan, *target);
}

void Imagefloat::extractRegion(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* target,
                               const PreviewRegion& region) const
{
    RegionPlan plan;
    if (!target || !data || !makePlan(*this, whiteBalance, transform, *target, region, 1.f, false, plan)) {
        return;
    }
    const PlanarSource<float> src{{r.ptrs, g.ptrs, b.ptrs}};
    renderRegion(src, plan, *target);
}

} // namespace kxengine
