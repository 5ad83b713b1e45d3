// The 8-lane helpers pass 32-byte vectors, always inlined into AVX2 code, so
// no call passes them.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "kxengine/filters/fusedconjugategradient.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kxengine/core/assertion.h"
#include "kxengine/core/hugepageadvice.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/core/vfloat8.h"
#include "kxengine/core/workingplanes.h"
#include "kxengine/filters/cellcouplings.h"
#include "kxengine/filters/multidiagonalmatrix.h"
#include "kxengine/filters/sparseconjugategradient.h"

namespace kxengine {

namespace {

using Index = std::ptrdiff_t;

// The fused passes walk the rows in chunks of this many (a multiple of 4),
// so that the vectors one chunk touches stay in the first-level cache from
// one step of the pass to the next.
constexpr Index kChunk = 512;

// A float or V lanes from p, and back.
template <typename T>
KX_LANES_INLINE T load(const float* p)
{
    if constexpr (std::is_same_v<T, float>) {
        return *p;
    } else {
        return lanes::loadUnaligned<T>(p);
    }
}
template <typename V>
KX_LANES_INLINE void store(float* p, V v)
{
    lanes::storeUnaligned(p, v);
}

// Lanes 0, 1 and 2, 3 of v in double precision.
inline vdouble2 lowHalf(vfloat v)
{
#if defined(__SSE2__)
    return (vdouble2)_mm_cvtps_pd((__m128)v);
#else
    return vdouble2{v[0], v[1]};
#endif
}
inline vdouble2 highHalf(vfloat v)
{
#if defined(__SSE2__)
    return (vdouble2)_mm_cvtps_pd(_mm_movehl_ps((__m128)v, (__m128)v));
#else
    return vdouble2{v[2], v[3]};
#endif
}

// The plain dot product's four double sums: element i goes to sum i mod 4,
// the last n mod 4 elements to sum 0, every sum in index order. Ranges come
// in index order, each starting at a multiple of 4.
class OrderedDot {
public:
    explicit OrderedDot(Index n) : lanesEnd(n - n % 4) {}

    // V is vfloat (the sums as two pairs of lanes) or vfloat8 (as one
    // vector of four, taking each 8 elements' low half, then its high half).
    template <typename V>
    KX_LANES_INLINE void add(const float* a, const float* b, Index begin, Index end)
    {
        Index i = begin;
        const Index stop = std::min(end, lanesEnd);
        // Sums in locals: kept in registers.
        vdouble2 low = sums01;
        vdouble2 high = sums23;
        if constexpr (sizeof(V) == 32) {
            vdouble4 sums = {low[0], low[1], high[0], high[1]};
            for (; i < stop; i += 4) {
                sums += __builtin_convertvector(LVFU(a + i), vdouble4) *
                        __builtin_convertvector(LVFU(b + i), vdouble4);
            }
            low = vdouble2{sums[0], sums[1]};
            high = vdouble2{sums[2], sums[3]};
        } else {
            for (; i < stop; i += 4) {
                const vfloat av = LVFU(a + i);
                const vfloat bv = LVFU(b + i);
                low += lowHalf(av) * lowHalf(bv);
                high += highHalf(av) * highHalf(bv);
            }
        }
        for (; i < end; ++i) {
            low[0] += static_cast<double>(a[i]) * b[i];
        }
        sums01 = low;
        sums23 = high;
    }
    double total() const { return (sums01[0] + sums01[1]) + (sums23[0] + sums23[1]); }

private:
    Index lanesEnd;
    vdouble2 sums01 = {0.0, 0.0};
    vdouble2 sums23 = {0.0, 0.0};
};

double dotProduct(const float* a, const float* b, Index n)
{
    OrderedDot dot(n);
    dot.add<vfloat>(a, b, 0, n);
    return dot.total();
}

// The image pattern: the matrix's diagonals start at 0, 1, s2, s3, s4, its
// factor's (D and L1 … L5) at 0, 1, t2 … t5.
struct ImageSystem {
    Index n = 0;
    // The cells' weights over 6 (width w = s3), or null.
    const float* sixths = nullptr;
    Index width = 0;
    Index height = 0;
    // The stored diagonals; all null for a cell system, whose entries are
    // formed from the sixths where they are read.
    const float* a[5] = {};
    Index s[5] = {};
    const float* D = nullptr;
    const float* L[6] = {};
    Index t[6] = {};
};

bool imageSystem(const MultiDiagonalSymmetricMatrix& a, const float* sixths, ImageSystem& m)
{
    const MultiDiagonalSymmetricMatrix* f = a.IncompleteCholeskyFactor;
    if (a.n <= 0 || a.m != 5 || a.StartRows[0] != 0 || !f || f->n != a.n || f->m != 6 || f->StartRows[1] != 1) {
        return false;
    }
    m.n = a.n;
    for (int k = 0; k < 5; ++k) {
        m.a[k] = a.Diagonals[k];
        m.s[k] = a.StartRows[k];
    }
    for (int k = 0; k < 6; ++k) {
        m.L[k] = f->Diagonals[k];
        m.t[k] = f->StartRows[k];
    }
    m.D = m.L[0];
    if (sixths && m.s[1] == 1 && m.s[2] == m.s[3] - 1 && m.s[4] == m.s[3] + 1 && m.s[3] >= 3) {
        m.sixths = sixths;
        m.width = m.s[3];
        m.height = m.n / m.width;
    }
    return std::all_of(m.a, m.a + 5, [](const float* d) { return d != nullptr; }) &&
           std::all_of(m.L, m.L + 6, [](const float* d) { return d != nullptr; });
}

ImageSystem cellImageSystem(const CellSystem& cells)
{
    ImageSystem m;
    const Index w = cells.width;
    m.n = w * cells.height;
    m.sixths = cells.sixths;
    m.width = w;
    m.height = cells.height;
    const Index s[5] = {0, 1, w - 1, w, w + 1};
    const Index t[6] = {0, 1, w - 2, w - 1, w, w + 1};
    std::copy(s, s + 5, m.s);
    std::copy(t, t + 6, m.t);
    std::copy(cells.factor, cells.factor + 6, m.L);
    m.D = m.L[0];
    return m;
}

// Element j of stored diagonal k, read from the diagonal or formed from the
// cells. Only the few rows and columns at the plane's border take it.
inline float entry(const ImageSystem& m, int k, Index j)
{
    if (m.a[0]) {
        return m.a[k][j];
    }
    return cellEntries(m.sixths, m.width, m.height, j % m.width, j / m.width).diagonal(k);
}

// A row that some diagonal runs off: from the nearest diagonal out, with
// only the neighbours that exist (as the plain product forms it).
float productEdgeRow(const ImageSystem& m, const float* v, Index row)
{
    float sum = entry(m, 0, row) * v[row];
    for (int k = 1; k < 5; ++k) {
        const Index s = m.s[k];
        const bool above = row + s < m.n;
        const bool below = row >= s;
        if (above && below) {
            sum += entry(m, k, row) * v[row + s] + entry(m, k, row - s) * v[row - s];
        } else if (above) {
            sum += entry(m, k, row) * v[row + s];
        } else if (below) {
            sum += entry(m, k, row - s) * v[row - s];
        }
    }
    return sum;
}

// A row every diagonal reaches on both sides, one at a time: from the
// farthest diagonal in (as the middle rows sum).
float productMiddleRow(const ImageSystem& m, const float* v, Index i)
{
    float sum = entry(m, 0, i) * v[i];
    for (int k = 4; k >= 1; --k) {
        const Index s = m.s[k];
        sum += entry(m, k, i) * v[i + s] + entry(m, k, i - s) * v[i - s];
    }
    return sum;
}

// Row i of A·v for a pixel with all four cells around it (U: the cells'
// weights over 6, each at its top-left pixel), with the couplings formed as
// EdgePreservingDecomposition assembles them: 0 minus each cell's share in
// pixel order, 4·(1/4 + the four sixths) on the main diagonal. The same
// values as the stored diagonals, summed as the middle rows sum them.
template <typename T>
KX_LANES_INLINE T cellCouplingRow(const float* U, Index w, const float* v, Index i)
{
    const T u00 = load<T>(U + i - w - 1);
    const T u01 = load<T>(U + i - w);
    const T u10 = load<T>(U + i - 1);
    const T u11 = load<T>(U + i);
    const T zero = T{} + 0.f;
    const T two = zero + 2.f;
    const T centre = (zero + 4.f) * (((((zero + 0.25f) + u00) + u01) + u10) + u11);
    T sum = centre * load<T>(v + i);
    sum += (zero - two * u11) * load<T>(v + i + w + 1) + (zero - two * u00) * load<T>(v + i - w - 1);
    sum += ((zero - u10) - u11) * load<T>(v + i + w) + ((zero - u00) - u01) * load<T>(v + i - w);
    sum += (zero - two * u10) * load<T>(v + i + w - 1) + (zero - two * u01) * load<T>(v + i - w + 1);
    sum += ((zero - u01) - u11) * load<T>(v + i + 1) + ((zero - u00) - u10) * load<T>(v + i - 1);
    return sum;
}

// Rows begin … end of A·v; a row every diagonal reaches on both sides sums
// from the farthest diagonal in.
template <typename V>
KX_LANES_INLINE void multiplyRows(const ImageSystem& m, float* product, const float* v, Index begin, Index end)
{
    constexpr Index n = lanes::laneCount<V>;
    // Locals: the stores below could otherwise alias m and force reloads.
    const float *a0 = m.a[0], *a1 = m.a[1], *a2 = m.a[2], *a3 = m.a[3], *a4 = m.a[4];
    const Index s1 = m.s[1], s2 = m.s[2], s3 = m.s[3], s4 = m.s[4];
    const Index middleBegin = std::min(s4, m.n);
    const Index middleEnd = std::max(middleBegin, m.n - s4);
    const auto middleRow = [&](auto lanes, Index i) __attribute__((always_inline)) {
        using T = decltype(lanes);
        T sum = load<T>(a0 + i) * load<T>(v + i);
        sum += load<T>(a4 + i) * load<T>(v + i + s4) + load<T>(a4 + i - s4) * load<T>(v + i - s4);
        sum += load<T>(a3 + i) * load<T>(v + i + s3) + load<T>(a3 + i - s3) * load<T>(v + i - s3);
        sum += load<T>(a2 + i) * load<T>(v + i + s2) + load<T>(a2 + i - s2) * load<T>(v + i - s2);
        sum += load<T>(a1 + i) * load<T>(v + i + s1) + load<T>(a1 + i - s1) * load<T>(v + i - s1);
        return sum;
    };
    Index i = begin;
    for (; i < std::min(end, middleBegin); ++i) {
        product[i] = productEdgeRow(m, v, i);
    }
    const Index stop = std::min(end, middleEnd);
    if (m.sixths) {
        // The inner pixels' couplings from the four cells around each (see
        // cellCouplingRow); the first and last columns from the diagonals.
        const Index w = m.width;
        while (i < stop) {
            const Index x = i % w;
            if (x == 0 || x == w - 1) {
                product[i] = productMiddleRow(m, v, i);
                ++i;
                continue;
            }
            const Index runEnd = std::min(stop, i - x + w - 1);
            for (; i + n <= runEnd; i += n) {
                store(product + i, cellCouplingRow<V>(m.sixths, w, v, i));
            }
            for (; i < runEnd; ++i) {
                product[i] = cellCouplingRow<float>(m.sixths, w, v, i);
            }
        }
    }
    for (; i + n <= stop; i += n) {
        store(product + i, middleRow(V{}, i));
    }
    for (; i < stop; ++i) {
        product[i] = middleRow(0.f, i);
    }
    for (; i < end; ++i) {
        product[i] = productEdgeRow(m, v, i);
    }
}

// The factor's pointers and offsets as locals of a pass (see multiplyRows).
struct Factor {
    explicit Factor(const ImageSystem& m)
        : n(m.n), D(m.D), L1(m.L[1]), L2(m.L[2]), L3(m.L[3]), L4(m.L[4]), L5(m.L[5]), t2(m.t[2]), t3(m.t[3]),
          t4(m.t[4]), t5(m.t[5])
    {
    }
    Index n;
    const float *D, *L1, *L2, *L3, *L4, *L5;
    Index t2, t3, t4, t5;
};

// The triangular solves after their first (or last) t5 rows go in blocks.
// A block's L2 … L5 terms lie at least t2 rows away, outside the block, and
// are formed in lanes first ("prepared"); only the L1 term is left to the
// serial recurrence. With t2 at least two blocks, the next block's lanes do
// not need the current block, and are formed between its serial steps.
constexpr Index kBlock = 256;

Index blockLength(const Factor& f) { return std::min(kBlock, f.t2 / 2) >= 4 ? std::min(kBlock, f.t2 / 2) : f.t2; }

template <typename Prepare4, typename Prepare1>
void prepareRows(Index begin, Index end, Prepare4& prepare4, Prepare1& prepare1)
{
    Index i = begin;
    for (; i + 4 <= end; i += 4) {
        prepare4(i);
    }
    for (; i < end; ++i) {
        prepare1(i);
    }
}

// The rows of a triangular solve after its first t5 (forward, rows first …
// n - 1) or its last t5 (backward, rows first - 1 … 0), in solving order;
// later rows (earlier ones, backward) are solved. prepare4(i) / prepare1(i)
// form z[i] … z[i + 3] / z[i] but for the L1 term.
template <bool Forward, typename Prepare4, typename Prepare1>
void solveBlocks(const Factor& f, float* z, Index first, Prepare4 prepare4, Prepare1 prepare1)
{
    const Index count = Forward ? f.n - first : first;
    const Index block = blockLength(f);
    const bool overlap = block < f.t2;
    const float* const L1 = f.L1;
    // The row at solving position p; the rows of positions p … e - 1.
    const auto row = [&](Index p) { return Forward ? first + p : first - 1 - p; };
    const auto prepareSpan = [&](Index p, Index e) {
        if (p < e) {
            prepareRows(std::min(row(p), row(e - 1)), std::max(row(p), row(e - 1)) + 1, prepare4, prepare1);
        }
    };
    const auto solveRow = [&](Index j, float previous) {
        const float v = z[j] - L1[Forward ? j - 1 : j] * previous;
        z[j] = v;
        return v;
    };
    if (overlap) {
        prepareSpan(0, std::min(count, block));
    }
    for (Index p = 0; p < count;) {
        const Index e = std::min(count, p + block);
        const Index nextEnd = std::min(count, e + block);
        Index next = e;
        float previous = z[Forward ? row(p) - 1 : row(p) + 1];
        if (overlap) {
            for (; p + 4 <= e; p += 4) {
                previous = solveRow(row(p), previous);
                previous = solveRow(row(p + 1), previous);
                previous = solveRow(row(p + 2), previous);
                previous = solveRow(row(p + 3), previous);
                if (next + 4 <= nextEnd) {
                    prepare4(Forward ? row(next) : row(next + 3));
                    next += 4;
                }
            }
        } else {
            prepareSpan(p, e);
        }
        for (; p < e; ++p) {
            previous = solveRow(row(p), previous);
        }
        if (overlap) {
            prepareSpan(next, nextEnd);
        }
    }
}

// Forward substitution, the terms of L2 … L5 farthest first.
template <typename T>
inline T forwardEarlierTerms(const Factor& f, const float* r, const float* z, Index j)
{
    return load<T>(r + j) - load<T>(f.L5 + j - f.t5) * load<T>(z + j - f.t5) -
           load<T>(f.L4 + j - f.t4) * load<T>(z + j - f.t4) - load<T>(f.L3 + j - f.t3) * load<T>(z + j - f.t3) -
           load<T>(f.L2 + j - f.t2) * load<T>(z + j - f.t2);
}

// The first t5 rows of the forward substitution, nearest term first (as the
// plain solve takes them).
void forwardFirstRows(const ImageSystem& m, float* z, const float* r, Index end)
{
    for (Index j = 0; j < end; ++j) {
        float s = r[j];
        for (int k = 1; k < 6 && j - m.t[k] >= 0; ++k) {
            s -= m.L[k][j - m.t[k]] * z[j - m.t[k]];
        }
        z[j] = s;
    }
}

// z = L⁻¹·r.
void forwardSolve(const ImageSystem& m, float* z, const float* r)
{
    const Factor f(m);
    const Index from = std::min(m.n, f.t5);
    forwardFirstRows(m, z, r, from);
    solveBlocks<true>(
        f, z, from, [&](Index i) { STVFU(z + i, forwardEarlierTerms<vfloat>(f, r, z, i)); },
        [&](Index i) { z[i] = forwardEarlierTerms<float>(f, r, z, i); });
}

// Back substitution of row j on D⁻¹·y, the terms of L2 … L5 farthest first.
template <typename T>
inline T backwardLaterTerms(const Factor& f, const float* z, Index j)
{
    return load<T>(z + j) / load<T>(f.D + j) - load<T>(f.L5 + j) * load<T>(z + j + f.t5) -
           load<T>(f.L4 + j) * load<T>(z + j + f.t4) - load<T>(f.L3 + j) * load<T>(z + j + f.t3) -
           load<T>(f.L2 + j) * load<T>(z + j + f.t2);
}

// z = L⁻ᵀ·D⁻¹·z in place; the last t5 rows nearest term first (as the
// plain solve takes them).
void backwardSolve(const ImageSystem& m, float* z)
{
    const Factor f(m);
    const Index n = m.n;
    const Index below = std::max<Index>(0, n - f.t5);
    for (Index j = n - 1; j >= below; --j) {
        float s = z[j] / f.D[j];
        for (int k = 1; k < 6 && j + m.t[k] < n; ++k) {
            s -= m.L[k][j] * z[j + m.t[k]];
        }
        z[j] = s;
    }
    solveBlocks<false>(
        f, z, below, [&](Index i) { STVFU(z + i, backwardLaterTerms<vfloat>(f, z, i)); },
        [&](Index i) { z[i] = backwardLaterTerms<float>(f, z, i); });
}

// r = b - A·x.
void startResidual(const ImageSystem& m, float* r, const float* b, const float* x)
{
    for (Index s = 0; s < m.n; s += kChunk) {
        const Index e = std::min(m.n, s + kChunk);
        multiplyRows<vfloat>(m, r, x, s, e);
        Index i = s;
        for (; i + 4 <= e; i += 4) {
            STVFU(r + i, LVFU(b + i) - LVFU(r + i));
        }
        for (; i < e; ++i) {
            r[i] = b[i] - r[i];
        }
    }
}

// d = d·beta + z (d = z on the first iterate) on rows begin … end.
template <typename V>
KX_LANES_INLINE void updateDirection(float* d, const float* z, float beta, bool first, Index begin, Index end)
{
    if (first) {
        std::copy(z + begin, z + end, d + begin);
        return;
    }
    constexpr Index n = lanes::laneCount<V>;
    const V betaV = lanes::splat<V>(beta);
    Index i = begin;
    for (; i + n <= end; i += n) {
        store(d + i, load<V>(d + i) * betaV + load<V>(z + i));
    }
    for (; i < end; ++i) {
        d[i] = d[i] * beta + z[i];
    }
}

// The new direction d, q = A·d and the returned d·q in one pass; d runs
// ahead of q by the product's reach.
template <typename V>
KX_LANES_INLINE double stepDirection(const ImageSystem& m, float* d, float* q, const float* z, float beta, bool first)
{
    OrderedDot dot(m.n);
    Index updated = 0;
    for (Index s = 0; s < m.n; s += kChunk) {
        const Index e = std::min(m.n, s + kChunk);
        const Index ahead = std::min(m.n, e + m.s[4]);
        updateDirection<V>(d, z, beta, first, updated, ahead);
        updated = ahead;
        multiplyRows<V>(m, q, d, s, e);
        dot.add<V>(d, q, s, e);
    }
    return dot.total();
}

#if KX_LANES_AVX2
KX_AVX2 double stepDirectionAvx2(const ImageSystem& m, float* d, float* q, const float* z, float beta, bool first)
{
    return stepDirection<vfloat8>(m, d, q, z, beta, first);
}
#endif

// x += alpha·d.
void stepSolution(float* x, const float* d, float alpha, Index n)
{
    const vfloat alphaV = F2V(alpha);
    Index i = 0;
    for (; i + 4 <= n; i += 4) {
        STVFU(x + i, LVFU(x + i) + LVFU(d + i) * alphaV);
    }
    for (; i < n; ++i) {
        x[i] += d[i] * alpha;
    }
}

// x += alpha·d, r -= alpha·q and z = L⁻¹·r in one pass.
void stepSolutionAndResidual(const ImageSystem& m, float* x, float* r, float* z, const float* d, const float* q,
                             float alpha)
{
    const Factor f(m);
    const vfloat alphaV = F2V(alpha);
    const auto step1 = [&](Index i) {
        x[i] += d[i] * alpha;
        r[i] -= q[i] * alpha;
    };
    const Index from = std::min(m.n, f.t5);
    for (Index i = 0; i < from; ++i) {
        step1(i);
    }
    forwardFirstRows(m, z, r, from);
    solveBlocks<true>(
        f, z, from,
        [&](Index i) {
            STVFU(x + i, LVFU(x + i) + LVFU(d + i) * alphaV);
            STVFU(r + i, LVFU(r + i) - LVFU(q + i) * alphaV);
            STVFU(z + i, forwardEarlierTerms<vfloat>(f, r, z, i));
        },
        [&](Index i) {
            step1(i);
            z[i] = forwardEarlierTerms<float>(f, r, z, i);
        });
}

// The iteration on r, d and one plane shared by z and q: each row of q = A·d
// is written only once that row of z has gone into d, and each row of z
// only once that row of q has gone into r, so neither ever reads the other.
void iterate(const ImageSystem& m, const float* b, float* x, int limit, float* r, float* d, float* zq,
             LaneWidth lanes)
{
    const Index n = m.n;
    float* const z = zq;
    float* const q = zq;
    // The plain iteration's values, with two shortcuts that leave x as it
    // is: no residual norm (a tolerance of 0 never stops), and the last
    // iterate stops once x is updated (its residual and direction go
    // unused).
    startResidual(m, r, b, x);
    forwardSolve(m, z, r);
    backwardSolve(m, z);
    double rho = dotProduct(z, r, n);
    float beta = 0.f;
    const bool wide = lanes == LaneWidth::Avx2 && avx2Available();
    (void)wide;
    for (int iteration = 0; iteration < limit; ++iteration) {
#if KX_LANES_AVX2
        const double delta = wide ? stepDirectionAvx2(m, d, q, z, beta, iteration == 0)
                                  : stepDirection<vfloat>(m, d, q, z, beta, iteration == 0);
#else
        const double delta = stepDirection<vfloat>(m, d, q, z, beta, iteration == 0);
#endif
        if (delta == 0.0) {
            break;
        }
        const float alpha = static_cast<float>(rho / delta);
        if (iteration + 1 == limit) {
            stepSolution(x, d, alpha, n);
            break;
        }
        stepSolutionAndResidual(m, x, r, z, d, q, alpha);
        backwardSolve(m, z);
        const double rhoNext = dotProduct(z, r, n);
        beta = static_cast<float>(rhoNext / rho);
        rho = rhoNext;
    }
}

bool iterateWithOwnPlanes(const ImageSystem& m, const float* b, float* x, int limit, LaneWidth lanes)
{
    WorkingPlanes work;
    if (!work.obtain(conjugateGradientPlanes, static_cast<std::size_t>(m.n))) {
        std::printf("Error in SparseConjugateGradient: memory allocation failed. Out of memory?\n");
        return false;
    }
    iterate(m, b, x, limit, work[0], work[1], work[2], lanes);
    return true;
}

} // namespace

bool solveFactoredConjugateGradient(const MultiDiagonalSymmetricMatrix& a, const float* b, float* x, int iterates,
                                    const float* cellSixths, LaneWidth lanes)
{
    KX_ASSERT(a.IncompleteCholeskyFactor != nullptr && x != nullptr);
    ImageSystem m;
    if (!imageSystem(a, cellSixths, m)) {
        // The plain solver only reads b when it is not scratch.
        return SparseConjugateGradient(multiDiagonalProductCallback, const_cast<float*>(b), a.n, false, x, 0.f,
                                       const_cast<MultiDiagonalSymmetricMatrix*>(&a), iterates,
                                       incompleteCholeskySolveCallback) != nullptr;
    }
    const int limit = iterates == 0 ? a.n : iterates;
    return limit <= 0 || iterateWithOwnPlanes(m, b, x, limit, lanes);
}

bool solveCellSystem(const CellSystem& cells, const float* b, float* x, int iterates, float* const* work,
                     LaneWidth lanes)
{
    KX_ASSERT(cells.sixths != nullptr && x != nullptr && CellSystem::fits(cells.width, cells.height));
    const ImageSystem m = cellImageSystem(cells);
    const int limit = iterates == 0 ? static_cast<int>(m.n) : iterates;
    if (limit <= 0) {
        return true;
    }
    if (!work) {
        return iterateWithOwnPlanes(m, b, x, limit, lanes);
    }
    iterate(m, b, x, limit, work[0], work[1], work[2], lanes);
    return true;
}

} // namespace kxengine
