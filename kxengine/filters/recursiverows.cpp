// Row passes of the recursive Gaussian. Rows are taken in bands of 4G: each
// group of four rows is one vector (row k in lane k), and the G recursions
// of a band run side by side so that the loop-carried latency of one hides
// behind the others. A short last band repeats its last row, whose lanes
// then compute and store the same values.
#include <algorithm>
#include <cstddef>

#include "kxengine/filters/filterscratch.h"
#include "kxengine/filters/lanetranspose.h"
#include "kxengine/filters/recursivegaussiankernel.h"

namespace kxengine {
namespace recursive_detail {

namespace {

// Past two recursions in flight (one for doubles, which are two pairs per
// group already) the pass is bound by throughput, and more rows per band
// only add scratch traffic.
constexpr int kFloatGroups = 2;  // 8 rows
constexpr int kDoubleGroups = 1; // 4 rows, as two pairs of doubles

template<int G>
struct FloatRows {
    vfloat v[G];
};

template<int G>
inline FloatRows<G> operator+(const FloatRows<G>& a, const FloatRows<G>& b)
{
    FloatRows<G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = a.v[g] + b.v[g];
    }
    return r;
}
template<int G>
inline FloatRows<G> operator-(const FloatRows<G>& a, const FloatRows<G>& b)
{
    FloatRows<G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = a.v[g] - b.v[g];
    }
    return r;
}
template<int G>
inline FloatRows<G> operator*(const FloatRows<G>& a, vfloat k)
{
    FloatRows<G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = a.v[g] * k;
    }
    return r;
}
template<int G>
inline FloatRows<G> operator*(vfloat k, const FloatRows<G>& a)
{
    FloatRows<G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = k * a.v[g];
    }
    return r;
}

// Four lanes of doubles per group as two pairs.
template<int G>
struct DoubleRows {
    vdouble2 v[2 * G];
};

template<int G>
inline DoubleRows<G> operator+(const DoubleRows<G>& a, const DoubleRows<G>& b)
{
    DoubleRows<G> r;
    for (int g = 0; g < 2 * G; ++g) {
        r.v[g] = a.v[g] + b.v[g];
    }
    return r;
}
template<int G>
inline DoubleRows<G> operator-(const DoubleRows<G>& a, const DoubleRows<G>& b)
{
    DoubleRows<G> r;
    for (int g = 0; g < 2 * G; ++g) {
        r.v[g] = a.v[g] - b.v[g];
    }
    return r;
}
template<int G>
inline DoubleRows<G> operator*(const DoubleRows<G>& a, vdouble2 k)
{
    DoubleRows<G> r;
    for (int g = 0; g < 2 * G; ++g) {
        r.v[g] = a.v[g] * k;
    }
    return r;
}
template<int G>
inline DoubleRows<G> operator*(vdouble2 k, const DoubleRows<G>& a)
{
    DoubleRows<G> r;
    for (int g = 0; g < 2 * G; ++g) {
        r.v[g] = k * a.v[g];
    }
    return r;
}

// Conversions between the bands' float samples and a lane form.
template<int G>
inline FloatRows<G> fromFloats(const vfloat (&f)[G])
{
    FloatRows<G> r;
    for (int g = 0; g < G; ++g) {
        r.v[g] = f[g];
    }
    return r;
}
template<int G>
inline void toFloats(const FloatRows<G>& r, vfloat (&f)[G])
{
    for (int g = 0; g < G; ++g) {
        f[g] = r.v[g];
    }
}
template<int G>
inline DoubleRows<G> fromFloats(const vfloat (&f)[G], DoubleRows<G>*)
{
    DoubleRows<G> r;
    for (int g = 0; g < G; ++g) {
        r.v[2 * g] = lowHalf(f[g]);
        r.v[2 * g + 1] = highHalf(f[g]);
    }
    return r;
}
template<int G>
inline void toFloats(const DoubleRows<G>& r, vfloat (&f)[G])
{
    for (int g = 0; g < G; ++g) {
        f[g] = narrow(r.v[2 * g], r.v[2 * g + 1]);
    }
}
template<int G>
inline FloatRows<G> fromFloats(const vfloat (&f)[G], FloatRows<G>*)
{
    return fromFloats<G>(f);
}

// Sample x of every row of the band, as one lane form.
template<typename Lanes, int G>
inline Lanes loadAt(const float* const* rows, int x)
{
    vfloat f[G];
    for (int g = 0; g < G; ++g) {
        f[g] = lanes::loadColumn(rows + 4 * g, x);
    }
    return fromFloats<G>(f, static_cast<Lanes*>(nullptr));
}

// Samples x .. x + 3 of every row of the band.
template<typename Lanes, int G>
inline void loadAt4(const float* const* rows, int x, Lanes (&out)[4])
{
    vfloat c[G][4];
    for (int g = 0; g < G; ++g) {
        lanes::loadColumns4(rows + 4 * g, x, c[g]);
    }
    for (int k = 0; k < 4; ++k) {
        vfloat f[G];
        for (int g = 0; g < G; ++g) {
            f[g] = c[g][k];
        }
        out[k] = fromFloats<G>(f, static_cast<Lanes*>(nullptr));
    }
}

template<typename Lanes, int G>
inline void storeAt(float* const* rows, int x, const Lanes& v)
{
    vfloat f[G];
    toFloats<G>(v, f);
    for (int g = 0; g < G; ++g) {
        lanes::storeColumn(rows + 4 * g, x, f[g]);
    }
}

template<typename Lanes, int G>
inline void storeAt4(float* const* rows, int x, const Lanes* v)
{
    vfloat f[4][G];
    for (int k = 0; k < 4; ++k) {
        toFloats<G>(v[k], f[k]);
    }
    for (int g = 0; g < G; ++g) {
        lanes::storeColumns4(rows + 4 * g, x, f[0][g], f[1][g], f[2][g], f[3][g]);
    }
}

// One band. Single precision filters the deviation from the first sample,
// which keeps a flat line exact (float feedback at large sigma would
// amplify the rounding of the samples themselves); double precision needs
// no such help. w holds width lane forms.
template<typename Lanes, int G, bool Offset, typename Taps>
void band(const float* const* src, float* const* dst, int width, const Taps& t, Lanes* w)
{
    const Lanes first = loadAt<Lanes, G>(src, 0);
    const Lanes zero{};
    const Lanes base = Offset ? first : zero;
    Lanes h1 = Offset ? zero : first;
    Lanes h2 = h1, h3 = h1;
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        Lanes c[4];
        loadAt4<Lanes, G>(src, x, c);
        for (int k = 0; k < 4; ++k) {
            const Lanes v = step(c[k] - base, h1, h2, h3, t);
            w[x + k] = v;
            h3 = h2;
            h2 = h1;
            h1 = v;
        }
    }
    for (; x < width; ++x) {
        const Lanes v = step(loadAt<Lanes, G>(src, x) - base, h1, h2, h3, t);
        w[x] = v;
        h3 = h2;
        h2 = h1;
        h1 = v;
    }

    // Every source sample has been read: the rows may now be overwritten.
    const Lanes u = loadAt<Lanes, G>(src, width - 1) - base;
    Lanes e0, e1, e2;
    edgeStates(u, h1, h2, h3, t, e0, e1, e2);
    w[width - 1] = e0 + base;
    h1 = e0;
    h2 = e1;
    h3 = e2;
    for (x = width - 2; x >= 0; --x) {
        const Lanes v = step(w[x], h1, h2, h3, t);
        w[x] = v + base;
        h3 = h2;
        h2 = h1;
        h1 = v;
    }

    x = 0;
    for (; x + 4 <= width; x += 4) {
        storeAt4<Lanes, G>(dst, x, w + x);
    }
    for (; x < width; ++x) {
        storeAt<Lanes, G>(dst, x, w[x]);
    }
}

template<typename Lanes, int G, bool Offset, typename Taps>
void bands(const float* const* src, float** dst, int width, int height, const Taps& t)
{
    constexpr int rows = 4 * G;
    FilterScratch scratch(FilterScratch::bytesFor(static_cast<std::size_t>(width), sizeof(Lanes)));
    Lanes* w = scratch.as<Lanes>();
    for (int y = 0; y < height; y += rows) {
        const float* s[rows];
        float* d[rows];
        for (int k = 0; k < rows; ++k) {
            const int row = std::min(y + k, height - 1);
            s[k] = src[row];
            d[k] = dst[row];
        }
        band<Lanes, G, Offset>(s, d, width, t, w);
    }
}

} // namespace

void rowsFloat(const float* const* src, float** dst, int width, int height, const FloatTaps& t)
{
    bands<FloatRows<kFloatGroups>, kFloatGroups, true>(src, dst, width, height, t);
}

void rowsDouble(const float* const* src, float** dst, int width, int height, const DoubleTaps& t)
{
    bands<DoubleRows<kDoubleGroups>, kDoubleGroups, false>(src, dst, width, height, t);
}

} // namespace recursive_detail
} // namespace kxengine
