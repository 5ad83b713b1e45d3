#include "kxengine/filters/fusedconjugategradient.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

#include "kxengine/core/assertion.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/filters/multidiagonalmatrix.h"
#include "kxengine/filters/sparseconjugategradient.h"

namespace kxengine {

namespace {

using Index = std::ptrdiff_t;

// The fused passes walk the rows in chunks of this many (a multiple of 4),
// so that the vectors one chunk touches stay in the first-level cache from
// one step of the pass to the next.
constexpr Index kChunk = 512;

typedef double vdouble __attribute__((vector_size(32)));

template <typename T>
inline T load(const float* p);
template <>
inline float load<float>(const float* p)
{
    return *p;
}
template <>
inline vfloat load<vfloat>(const float* p)
{
    return LVFU(p);
}

// The plain dot product's four double sums: element i goes to sum i mod 4,
// the last n mod 4 elements to sum 0, every sum in index order. Ranges come
// in index order, each starting at a multiple of 4.
class OrderedDot {
public:
    explicit OrderedDot(Index n) : lanesEnd(n - n % 4) {}

    void add(const float* a, const float* b, Index begin, Index end)
    {
        Index i = begin;
        for (const Index stop = std::min(end, lanesEnd); i < stop; i += 4) {
            sums += __builtin_convertvector(LVFU(a + i), vdouble) * __builtin_convertvector(LVFU(b + i), vdouble);
        }
        for (; i < end; ++i) {
            sums[0] += static_cast<double>(a[i]) * b[i];
        }
    }
    double total() const { return (sums[0] + sums[1]) + (sums[2] + sums[3]); }

private:
    Index lanesEnd;
    vdouble sums = {0.0, 0.0, 0.0, 0.0};
};

double dotProduct(const float* a, const float* b, Index n)
{
    OrderedDot dot(n);
    dot.add(a, b, 0, n);
    return dot.total();
}

// The image pattern: the matrix's diagonals start at 0, 1, s2, s3, s4, its
// factor's (D and L1 … L5) at 0, 1, t2 … t5.
struct ImageSystem {
    Index n = 0;
    const float* a[5] = {};
    Index s[5] = {};
    const float* D = nullptr;
    const float* L[6] = {};
    Index t[6] = {};
};

bool imageSystem(const MultiDiagonalSymmetricMatrix& a, ImageSystem& m)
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
    return std::all_of(m.a, m.a + 5, [](const float* d) { return d != nullptr; }) &&
           std::all_of(m.L, m.L + 6, [](const float* d) { return d != nullptr; });
}

// A row that some diagonal runs off: from the nearest diagonal out, with
// only the neighbours that exist (as the plain product forms it).
float productEdgeRow(const ImageSystem& m, const float* v, Index row)
{
    float sum = m.a[0][row] * v[row];
    for (int k = 1; k < 5; ++k) {
        const Index s = m.s[k];
        const float* d = m.a[k];
        const bool above = row + s < m.n;
        const bool below = row >= s;
        if (above && below) {
            sum += d[row] * v[row + s] + d[row - s] * v[row - s];
        } else if (above) {
            sum += d[row] * v[row + s];
        } else if (below) {
            sum += d[row - s] * v[row - s];
        }
    }
    return sum;
}

// A row every diagonal reaches on both sides: from the farthest diagonal in.
template <typename T>
inline T productMiddleRow(const ImageSystem& m, const float* v, Index i)
{
    T sum = load<T>(m.a[0] + i) * load<T>(v + i);
    for (int k = 4; k >= 1; --k) {
        const Index s = m.s[k];
        const float* d = m.a[k];
        sum += load<T>(d + i) * load<T>(v + i + s) + load<T>(d + i - s) * load<T>(v + i - s);
    }
    return sum;
}

// Rows begin … end of A·v.
void multiplyRows(const ImageSystem& m, float* product, const float* v, Index begin, Index end)
{
    const Index middleBegin = std::min(m.s[4], m.n);
    const Index middleEnd = std::max(middleBegin, m.n - m.s[4]);
    Index i = begin;
    for (; i < std::min(end, middleBegin); ++i) {
        product[i] = productEdgeRow(m, v, i);
    }
    const Index stop = std::min(end, middleEnd);
    for (; i + 4 <= stop; i += 4) {
        STVFU(product + i, productMiddleRow<vfloat>(m, v, i));
    }
    for (; i < stop; ++i) {
        product[i] = productMiddleRow<float>(m, v, i);
    }
    for (; i < end; ++i) {
        product[i] = productEdgeRow(m, v, i);
    }
}

// Forward substitution, the terms of L2 … L5 (all on earlier rows, at least
// t2 back), farthest first.
template <typename T>
inline T forwardEarlierTerms(const ImageSystem& m, const float* r, const float* z, Index j)
{
    const Index* t = m.t;
    const float* const* L = m.L;
    return load<T>(r + j) - load<T>(L[5] + j - t[5]) * load<T>(z + j - t[5]) -
           load<T>(L[4] + j - t[4]) * load<T>(z + j - t[4]) - load<T>(L[3] + j - t[3]) * load<T>(z + j - t[3]) -
           load<T>(L[2] + j - t[2]) * load<T>(z + j - t[2]);
}

// z = L⁻¹·r on rows begin … end (earlier rows already solved). The first t5
// rows take their terms nearest first, as the plain solve does; later rows
// go in blocks of at most t2, whose L2 … L5 terms lie before the block and
// are formed in lanes, leaving only the L1 term to the serial recurrence.
void forwardRows(const ImageSystem& m, float* z, const float* r, Index begin, Index end)
{
    const Index* t = m.t;
    const float* const* L = m.L;
    const Index from = std::min(m.n, t[5]);
    Index j = begin;
    for (; j < std::min(end, from); ++j) {
        float s = r[j];
        for (int k = 1; k < 6 && j - t[k] >= 0; ++k) {
            s -= L[k][j - t[k]] * z[j - t[k]];
        }
        z[j] = s;
    }
    const float* const L1 = L[1];
    while (j < end) {
        const Index blockEnd = std::min(end, j + t[2]);
        Index i = j;
        for (; i + 4 <= blockEnd; i += 4) {
            STVFU(z + i, forwardEarlierTerms<vfloat>(m, r, z, i));
        }
        for (; i < blockEnd; ++i) {
            z[i] = forwardEarlierTerms<float>(m, r, z, i);
        }
        float previous = z[j - 1];
        for (; j < blockEnd; ++j) {
            previous = z[j] - L1[j - 1] * previous;
            z[j] = previous;
        }
    }
}

// Back substitution of row j on D⁻¹·y, the terms of L2 … L5 (all on later
// rows, at least t2 on), farthest first.
template <typename T>
inline T backwardLaterTerms(const ImageSystem& m, const float* z, Index j)
{
    const Index* t = m.t;
    const float* const* L = m.L;
    return load<T>(z + j) / load<T>(m.D + j) - load<T>(L[5] + j) * load<T>(z + j + t[5]) -
           load<T>(L[4] + j) * load<T>(z + j + t[4]) - load<T>(L[3] + j) * load<T>(z + j + t[3]) -
           load<T>(L[2] + j) * load<T>(z + j + t[2]);
}

// z = L⁻ᵀ·D⁻¹·z in place, from the last row up: the last t5 rows nearest
// term first, as the plain solve does, then blocks as in forwardRows.
void backwardRows(const ImageSystem& m, float* z)
{
    const Index* t = m.t;
    const float* const* L = m.L;
    const Index n = m.n;
    const Index below = std::max<Index>(0, n - t[5]);
    for (Index j = n - 1; j >= below; --j) {
        float s = z[j] / m.D[j];
        for (int k = 1; k < 6 && j + t[k] < n; ++k) {
            s -= L[k][j] * z[j + t[k]];
        }
        z[j] = s;
    }
    const float* const L1 = L[1];
    const Index block = std::min(t[2], kChunk);
    for (Index blockEnd = below; blockEnd > 0;) {
        const Index blockBegin = std::max<Index>(0, blockEnd - block);
        Index i = blockBegin;
        for (; i + 4 <= blockEnd; i += 4) {
            STVFU(z + i, backwardLaterTerms<vfloat>(m, z, i));
        }
        for (; i < blockEnd; ++i) {
            z[i] = backwardLaterTerms<float>(m, z, i);
        }
        float previous = z[blockEnd];
        for (Index j = blockEnd - 1; j >= blockBegin; --j) {
            previous = z[j] - L1[j] * previous;
            z[j] = previous;
        }
        blockEnd = blockBegin;
    }
}

// r = b - A·x and z = L⁻¹·r, chunk by chunk.
void startResidual(const ImageSystem& m, float* r, float* z, const float* b, const float* x)
{
    for (Index s = 0; s < m.n; s += kChunk) {
        const Index e = std::min(m.n, s + kChunk);
        multiplyRows(m, r, x, s, e);
        Index i = s;
        for (; i + 4 <= e; i += 4) {
            STVFU(r + i, LVFU(b + i) - LVFU(r + i));
        }
        for (; i < e; ++i) {
            r[i] = b[i] - r[i];
        }
        forwardRows(m, z, r, s, e);
    }
}

// d = d·beta + z (d = z on the first iterate) on rows begin … end.
void updateDirection(float* d, const float* z, float beta, bool first, Index begin, Index end)
{
    if (first) {
        std::copy(z + begin, z + end, d + begin);
        return;
    }
    const vfloat betaV = F2V(beta);
    Index i = begin;
    for (; i + 4 <= end; i += 4) {
        STVFU(d + i, LVFU(d + i) * betaV + LVFU(z + i));
    }
    for (; i < end; ++i) {
        d[i] = d[i] * beta + z[i];
    }
}

// The new direction d, q = A·d and the returned d·q in one pass; d runs
// ahead of q by the product's reach.
double stepDirection(const ImageSystem& m, float* d, float* q, const float* z, float beta, bool first)
{
    OrderedDot dot(m.n);
    Index updated = 0;
    for (Index s = 0; s < m.n; s += kChunk) {
        const Index e = std::min(m.n, s + kChunk);
        const Index ahead = std::min(m.n, e + m.s[4]);
        updateDirection(d, z, beta, first, updated, ahead);
        updated = ahead;
        multiplyRows(m, q, d, s, e);
        dot.add(d, q, s, e);
    }
    return dot.total();
}

// x += alpha·d on rows begin … end.
void stepSolution(float* x, const float* d, float alpha, Index begin, Index end)
{
    const vfloat alphaV = F2V(alpha);
    Index i = begin;
    for (; i + 4 <= end; i += 4) {
        STVFU(x + i, LVFU(x + i) + LVFU(d + i) * alphaV);
    }
    for (; i < end; ++i) {
        x[i] += d[i] * alpha;
    }
}

// x += alpha·d, r -= alpha·q and z = L⁻¹·r in one pass.
void stepSolutionAndResidual(const ImageSystem& m, float* x, float* r, float* z, const float* d, const float* q,
                             float alpha)
{
    const vfloat alphaV = F2V(alpha);
    for (Index s = 0; s < m.n; s += kChunk) {
        const Index e = std::min(m.n, s + kChunk);
        stepSolution(x, d, alpha, s, e);
        Index i = s;
        for (; i + 4 <= e; i += 4) {
            STVFU(r + i, LVFU(r + i) - LVFU(q + i) * alphaV);
        }
        for (; i < e; ++i) {
            r[i] -= q[i] * alpha;
        }
        forwardRows(m, z, r, s, e);
    }
}

} // namespace

bool solveFactoredConjugateGradient(const MultiDiagonalSymmetricMatrix& a, const float* b, float* x, int iterates)
{
    KX_ASSERT(a.IncompleteCholeskyFactor != nullptr && x != nullptr);
    ImageSystem m;
    if (!imageSystem(a, m)) {
        // The plain solver only reads b when it is not scratch.
        return SparseConjugateGradient(multiDiagonalProductCallback, const_cast<float*>(b), a.n, false, x, 0.f,
                                       const_cast<MultiDiagonalSymmetricMatrix*>(&a), iterates,
                                       incompleteCholeskySolveCallback) != nullptr;
    }
    const Index n = m.n;
    std::unique_ptr<float[]> work(new (std::nothrow) float[4 * static_cast<std::size_t>(n)]);
    if (!work) {
        std::printf("Error in SparseConjugateGradient: memory allocation failed. Out of memory?\n");
        return false;
    }
    const int limit = iterates == 0 ? a.n : iterates;
    if (limit <= 0) {
        return true;
    }
    float* const r = work.get();
    float* const d = r + n;
    float* const z = d + n;
    float* const q = z + n;

    // The plain iteration's values, with two shortcuts that leave x as it
    // is: no residual norm (a tolerance of 0 never stops), and the last
    // iterate stops once x is updated (its residual and direction go
    // unused).
    startResidual(m, r, z, b, x);
    backwardRows(m, z);
    double rho = dotProduct(z, r, n);
    float beta = 0.f;
    for (int iteration = 0; iteration < limit; ++iteration) {
        const double delta = stepDirection(m, d, q, z, beta, iteration == 0);
        if (delta == 0.0) {
            break;
        }
        const float alpha = static_cast<float>(rho / delta);
        if (iteration + 1 == limit) {
            stepSolution(x, d, alpha, 0, n);
            break;
        }
        stepSolutionAndResidual(m, x, r, z, d, q, alpha);
        backwardRows(m, z);
        const double rhoNext = dotProduct(z, r, n);
        beta = static_cast<float>(rhoNext / rho);
        rho = rhoNext;
    }
    return true;
}

} // namespace kxengine
