// Column passes of the recursive Gaussian: blocks of 32 adjacent columns
// (two cache lines of each row), filtered down and back up with their
// recursion state in registers. The causal values wait in a scratch of
// block width x height, so a block is read whole before any of it is
// written and src may equal dst. A short last block is padded and stores
// only its own columns.
#include <cstddef>
#include <cstring>

#include "kxengine/filters/filterscratch.h"
#include "kxengine/filters/recursivegaussiankernel.h"

namespace kxengine {
namespace recursive_detail {

namespace {

// Wider blocks read longer runs of each row but spill their state; 32 was
// the fastest on 24 MP planes for both precisions.
constexpr int kBlock = 32;
constexpr int kBlockVectors = kBlock / 4;

template<bool Full, int Vectors>
inline void loadBlock(const float* row, int cols, vfloat (&v)[Vectors])
{
    if (Full) {
        for (int k = 0; k < Vectors; ++k) {
            v[k] = LVFU(row + 4 * k);
        }
    } else {
        float t[4 * Vectors] = {};
        std::memcpy(t, row, sizeof(float) * static_cast<std::size_t>(cols));
        for (int k = 0; k < Vectors; ++k) {
            v[k] = LVFU(t + 4 * k);
        }
    }
}

template<bool Full, int Vectors>
inline void storeBlock(float* row, int cols, const vfloat (&v)[Vectors])
{
    if (Full) {
        for (int k = 0; k < Vectors; ++k) {
            STVFU(row + 4 * k, v[k]);
        }
    } else {
        float t[4 * Vectors];
        for (int k = 0; k < Vectors; ++k) {
            STVFU(t + 4 * k, v[k]);
        }
        std::memcpy(row, t, sizeof(float) * static_cast<std::size_t>(cols));
    }
}

inline vfloat guardedQuotient(vfloat q, vfloat g)
{
    const vfloat zero = F2V(0.f);
    const vfloat r = vself(g > zero, q / g, q);
    return vself(r > zero, r, zero); // NaN fails the test and becomes 0
}

template<bool Full, gaussian_detail::ColumnOutput Output>
inline void emitRow(float* d, const float* q, int cols, vfloat (&g)[kBlockVectors])
{
    using gaussian_detail::ColumnOutput;
    if (Output == ColumnOutput::Multiply) {
        vfloat old[kBlockVectors];
        loadBlock<Full>(d, cols, old);
        for (int k = 0; k < kBlockVectors; ++k) {
            g[k] = old[k] * g[k];
        }
    } else if (Output == ColumnOutput::Divide) {
        vfloat num[kBlockVectors];
        loadBlock<Full>(q, cols, num);
        for (int k = 0; k < kBlockVectors; ++k) {
            g[k] = guardedQuotient(num[k], g[k]);
        }
    }
    storeBlock<Full>(d, cols, g);
}

template<bool Full, gaussian_detail::ColumnOutput Output>
void columnsFloatBlock(const float* const* src, float** dst, const float* const* q, int x0, int cols, int height,
                       const FloatTaps& t, vfloat* w)
{
    // Deviations from the first row, as in the row pass.
    vfloat first[kBlockVectors];
    loadBlock<Full>(src[0] + x0, cols, first);
    vfloat h1[kBlockVectors], h2[kBlockVectors], h3[kBlockVectors];
    for (int k = 0; k < kBlockVectors; ++k) {
        h1[k] = h2[k] = h3[k] = F2V(0.f);
    }
    for (int y = 0; y < height; ++y) {
        vfloat c[kBlockVectors];
        loadBlock<Full>(src[y] + x0, cols, c);
        vfloat* wy = w + static_cast<std::size_t>(y) * kBlockVectors;
        for (int k = 0; k < kBlockVectors; ++k) {
            const vfloat v = step(c[k] - first[k], h1[k], h2[k], h3[k], t);
            wy[k] = v;
            h3[k] = h2[k];
            h2[k] = h1[k];
            h1[k] = v;
        }
    }

    vfloat u[kBlockVectors];
    loadBlock<Full>(src[height - 1] + x0, cols, u);
    vfloat g[kBlockVectors];
    for (int k = 0; k < kBlockVectors; ++k) {
        vfloat e0, e1, e2;
        edgeStates(u[k] - first[k], h1[k], h2[k], h3[k], t, e0, e1, e2);
        g[k] = e0 + first[k];
        h1[k] = e0;
        h2[k] = e1;
        h3[k] = e2;
    }
    emitRow<Full, Output>(dst[height - 1] + x0, q ? q[height - 1] + x0 : nullptr, cols, g);
    for (int y = height - 2; y >= 0; --y) {
        const vfloat* wy = w + static_cast<std::size_t>(y) * kBlockVectors;
        for (int k = 0; k < kBlockVectors; ++k) {
            const vfloat v = step(wy[k], h1[k], h2[k], h3[k], t);
            g[k] = v + first[k];
            h3[k] = h2[k];
            h2[k] = h1[k];
            h1[k] = v;
        }
        emitRow<Full, Output>(dst[y] + x0, q ? q[y] + x0 : nullptr, cols, g);
    }
}

template<gaussian_detail::ColumnOutput Output>
void columnsFloatOf(const float* const* src, float** dst, const float* const* q, int width, int height,
                  const FloatTaps& t)
{
    FilterScratch scratch(FilterScratch::bytesFor(static_cast<std::size_t>(height) * kBlockVectors, sizeof(vfloat)));
    vfloat* w = scratch.as<vfloat>();
    int x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        columnsFloatBlock<true, Output>(src, dst, q, x, kBlock, height, t, w);
    }
    if (x < width) {
        columnsFloatBlock<false, Output>(src, dst, q, x, width - x, height, t, w);
    }
}

// Double precision: the same blocks, reading floats, keeping the state and
// the causal values in double and storing floats.
constexpr int kBlockD = 32;
constexpr int kBlockDVectors = kBlockD / 4; // float vectors per row of a block
constexpr int kBlockDoubles = kBlockD / 2;

template<bool Full>
inline void loadBlockDouble(const float* row, int cols, vdouble2 (&d)[kBlockDoubles])
{
    vfloat v[kBlockDVectors];
    loadBlock<Full>(row, cols, v);
    for (int k = 0; k < kBlockDVectors; ++k) {
        d[2 * k] = lowHalf(v[k]);
        d[2 * k + 1] = highHalf(v[k]);
    }
}

template<bool Full>
inline void storeBlockDouble(float* row, int cols, const vdouble2 (&d)[kBlockDoubles])
{
    vfloat v[kBlockDVectors];
    for (int k = 0; k < kBlockDVectors; ++k) {
        v[k] = narrow(d[2 * k], d[2 * k + 1]);
    }
    storeBlock<Full>(row, cols, v);
}

template<bool Full>
void columnsDoubleBlock(const float* const* src, float** dst, int x0, int cols, int height, const DoubleTaps& t,
                        vdouble2* w)
{
    vdouble2 h1[kBlockDoubles], h2[kBlockDoubles], h3[kBlockDoubles];
    loadBlockDouble<Full>(src[0] + x0, cols, h1);
    for (int k = 0; k < kBlockDoubles; ++k) {
        h2[k] = h3[k] = h1[k];
    }
    for (int y = 0; y < height; ++y) {
        vdouble2 c[kBlockDoubles];
        loadBlockDouble<Full>(src[y] + x0, cols, c);
        vdouble2* wy = w + static_cast<std::size_t>(y) * kBlockDoubles;
        for (int k = 0; k < kBlockDoubles; ++k) {
            const vdouble2 v = step(c[k], h1[k], h2[k], h3[k], t);
            wy[k] = v;
            h3[k] = h2[k];
            h2[k] = h1[k];
            h1[k] = v;
        }
    }

    vdouble2 u[kBlockDoubles];
    loadBlockDouble<Full>(src[height - 1] + x0, cols, u);
    vdouble2 g[kBlockDoubles];
    for (int k = 0; k < kBlockDoubles; ++k) {
        vdouble2 e0, e1, e2;
        edgeStates(u[k], h1[k], h2[k], h3[k], t, e0, e1, e2);
        g[k] = e0;
        h1[k] = e0;
        h2[k] = e1;
        h3[k] = e2;
    }
    storeBlockDouble<Full>(dst[height - 1] + x0, cols, g);
    for (int y = height - 2; y >= 0; --y) {
        const vdouble2* wy = w + static_cast<std::size_t>(y) * kBlockDoubles;
        for (int k = 0; k < kBlockDoubles; ++k) {
            const vdouble2 v = step(wy[k], h1[k], h2[k], h3[k], t);
            g[k] = v;
            h3[k] = h2[k];
            h2[k] = h1[k];
            h1[k] = v;
        }
        storeBlockDouble<Full>(dst[y] + x0, cols, g);
    }
}

} // namespace

void columnsDouble(const float* const* src, float** dst, int width, int height, const DoubleTaps& t)
{
    FilterScratch scratch(
        FilterScratch::bytesFor(static_cast<std::size_t>(height) * kBlockDoubles, sizeof(vdouble2)));
    vdouble2* w = scratch.as<vdouble2>();
    int x = 0;
    for (; x + kBlockD <= width; x += kBlockD) {
        columnsDoubleBlock<true>(src, dst, x, kBlockD, height, t, w);
    }
    if (x < width) {
        columnsDoubleBlock<false>(src, dst, x, width - x, height, t, w);
    }
}

void columnsFloat(const float* const* src, float** dst, const float* const* q, int width, int height,
                  const FloatTaps& t, gaussian_detail::ColumnOutput output)
{
    using gaussian_detail::ColumnOutput;
    switch (output) {
    case ColumnOutput::Plain:
        columnsFloatOf<ColumnOutput::Plain>(src, dst, nullptr, width, height, t);
        break;
    case ColumnOutput::Multiply:
        columnsFloatOf<ColumnOutput::Multiply>(src, dst, nullptr, width, height, t);
        break;
    case ColumnOutput::Divide:
        columnsFloatOf<ColumnOutput::Divide>(src, dst, q, width, height, t);
        break;
    }
}

} // namespace recursive_detail
} // namespace kxengine
