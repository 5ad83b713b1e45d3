#include "kxengine/filters/multidiagonalmatrix.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "kxengine/core/assertion.h"
#include "kxengine/core/hugepageadvice.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {

MultiDiagonalSymmetricMatrix::MultiDiagonalSymmetricMatrix(int n, int m) : n(n), m(m)
{
    if (n < 0 || m < 0) {
        throw std::bad_array_new_length();
    }
    Diagonals.assign(static_cast<std::size_t>(m), nullptr);
    StartRows.assign(static_cast<std::size_t>(m) + 1, 0);
    StartRows[m] = n + 1;
}

MultiDiagonalSymmetricMatrix::~MultiDiagonalSymmetricMatrix()
{
    releaseIncompleteCholeskyFactorization();
    if (DiagonalBlockStart) {
        std::free(DiagonalBlock);
    } else {
        for (float* d : Diagonals) {
            delete[] d;
        }
    }
}

bool MultiDiagonalSymmetricMatrix::allDiagonalsCreated() const
{
    return std::all_of(Diagonals.begin(), Diagonals.end(), [](const float* d) { return d != nullptr; });
}

bool MultiDiagonalSymmetricMatrix::CreateDiagonal(int index, int StartRow)
{
    // Out of order or twice would mix block and separate storage, or leak.
    if (index < 0 || index >= m || Diagonals[index] || (index > 0 && !Diagonals[index - 1])) {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: invalid index.\n");
        return false;
    }
    if (index > 0 && StartRows[index - 1] >= StartRow) {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: each StartRow must exceed the previous.\n");
        return false;
    }
    // A start row outside the matrix leaves a diagonal of no (or negative) length.
    if (StartRow < 0 || StartRow >= n) {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: StartRow out of range.\n");
        return false;
    }

    // Every diagonal gets room for n floats, staggered so that equal elements
    // of different diagonals do not share cache sets.
    const std::uint64_t rows = static_cast<std::uint64_t>(n);
    const std::uint64_t count = static_cast<std::uint64_t>(m);
    const std::uint64_t pad = 4096 - (4 * rows * count) % 4096;
    if (index == 0) {
        const std::uint64_t bytes = 4 * (rows + pad) * count + 64 * (count + 16) + 63;
        DiagonalBlock = bytes <= SIZE_MAX ? std::calloc(static_cast<std::size_t>(bytes), 1) : nullptr;
        if (DiagonalBlock) {
            // Fresh from the system, so not yet written: the advice comes in time.
            adviseHugePages(DiagonalBlock, static_cast<std::size_t>(bytes));
            const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(DiagonalBlock);
            DiagonalBlockStart = reinterpret_cast<float*>((p + 63) & ~std::uintptr_t(63));
        }
    }

    if (DiagonalBlockStart) {
        Diagonals[index] = DiagonalBlockStart + 256 + static_cast<std::uint64_t>(index) * (rows + pad + 16);
    } else {
        Diagonals[index] = new (std::nothrow) float[static_cast<std::size_t>(n - StartRow)]();
        if (!Diagonals[index]) {
            std::printf("Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: memory allocation failed. Out of memory?\n");
            return false;
        }
    }
    StartRows[index] = StartRow;
    return true;
}

bool MultiDiagonalSymmetricMatrix::setEntry(float value, int row, int column)
{
    if (row > column) {
        std::swap(row, column);
    }
    if (row < 0 || column >= n) {
        return false;
    }
    const int offset = column - row;
    for (int k = 1; k < m; ++k) {
        if (StartRows[k] == offset) {
            if (!Diagonals[k]) {
                return false;
            }
            Diagonals[k][row] = value;
            return true;
        }
    }
    return false;
}

void MultiDiagonalSymmetricMatrix::multiply(float* product, const float* x) const
{
    KX_ASSERT(allDiagonalsCreated());
    if (n == 0) {
        return;
    }
    if (m == 0) {
        std::fill(product, product + n, 0.f);
        return;
    }
    const bool hasMain = StartRows[0] == 0;
    const int first = hasMain ? 1 : 0;
    const float* const main = Diagonals[0];
    const int reach = StartRows[m - 1];

    // Rows every diagonal reaches on both sides.
    const int middleBegin = std::min(reach, n);
    const int middleEnd = std::max(middleBegin, n - reach);
    int i = middleBegin;
    for (; i + 4 <= middleEnd; i += 4) {
        vfloat sum = hasMain ? LVFU(main + i) * LVFU(x + i) : F2V(0.f);
        for (int k = m - 1; k >= first; --k) {
            const int s = StartRows[k];
            const float* d = Diagonals[k];
            sum += LVFU(d + i) * LVFU(x + i + s) + LVFU(d + i - s) * LVFU(x + i - s);
        }
        STVFU(product + i, sum);
    }
    for (; i < middleEnd; ++i) {
        float sum = hasMain ? main[i] * x[i] : 0.f;
        for (int k = m - 1; k >= first; --k) {
            const int s = StartRows[k];
            const float* d = Diagonals[k];
            sum += d[i] * x[i + s] + d[i - s] * x[i - s];
        }
        product[i] = sum;
    }

    // Top and bottom rows, where some diagonals run off the matrix; each
    // neighbour is taken only where it exists, so small n is safe too.
    const auto edgeRow = [&](int row) {
        float sum = hasMain ? main[row] * x[row] : 0.f;
        for (int k = first; k < m; ++k) {
            const int s = StartRows[k];
            const float* d = Diagonals[k];
            const bool above = row + s < n;
            const bool below = row >= s;
            if (above && below) {
                sum += d[row] * x[row + s] + d[row - s] * x[row - s];
            } else if (above) {
                sum += d[row] * x[row + s];
            } else if (below) {
                sum += d[row - s] * x[row - s];
            }
        }
        product[row] = sum;
    };
    for (int row = 0; row < middleBegin; ++row) {
        edgeRow(row);
    }
    for (int row = middleEnd; row < n; ++row) {
        edgeRow(row);
    }
}

bool MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization(int maximumFill, bool plainRows)
{
    if (m <= 1) {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: just one diagonal? Can you divide?\n");
        return false;
    }
    if (StartRows[0] != 0) {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: main diagonal required to exist for this math.\n");
        return false;
    }
    KX_ASSERT(allDiagonalsCreated());

    // Pattern: the stored diagonals, each with up to maximumFill diagonals
    // directly inside it.
    const int fill = std::max(maximumFill, 0) + 1;
    std::vector<int> t{0};
    for (int k = 1; k < m; ++k) {
        const int g = std::min(StartRows[k] - StartRows[k - 1], fill);
        for (int l = g - 1; l >= 0; --l) {
            t.push_back(StartRows[k] - l);
        }
    }
    const int p = static_cast<int>(t.size());

    auto factor = std::make_unique<MultiDiagonalSymmetricMatrix>(n, p);
    if (!factor->CreateDiagonal(0, 0)) {
        return false;
    }
    for (int a = 1; a < p; ++a) {
        if (!factor->CreateDiagonal(a, t[a])) {
            std::printf("Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: Out of memory. Ask for less fill?\n");
            return false;
        }
    }

    // L[j + t_a][j] takes the products L[j + t_a][j - t_i]·L[j][j - t_i]·d,
    // whose first factor lies on diagonal k with t_k = t_a + t_i.
    struct Term {
        int k;
        int i;
        int ti;
    };
    std::vector<Term> terms;
    std::vector<std::size_t> groupEnd(static_cast<std::size_t>(p), 0);
    for (int a = 1; a < p; ++a) {
        for (int i = 1; i < p; ++i) {
            const long long target = static_cast<long long>(t[a]) + t[i];
            const auto it = std::lower_bound(t.begin() + 1, t.end(), target);
            if (it != t.end() && *it == target) {
                terms.push_back(Term{static_cast<int>(it - t.begin()), i, t[i]});
            }
        }
        groupEnd[a] = terms.size();
    }
    std::vector<int> source(static_cast<std::size_t>(p), -1);
    for (int a = 0; a < p; ++a) {
        for (int k = 1; k < m; ++k) {
            if (StartRows[k] == t[a]) {
                source[a] = k;
            }
        }
    }

    float* const d = factor->Diagonals[0];
    const float* const mainA = Diagonals[0];
    float* const* const L = factor->Diagonals.data();
    const auto notDecomposable = [] {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: division by zero. Matrix not decomposable.\n");
        return false;
    };
    const auto generalRow = [&](int j) {
        float dj = mainA[j];
        for (int k = 1; k < p && t[k] <= j; ++k) {
            const float l = L[k][j - t[k]];
            dj -= l * l * d[j - t[k]];
        }
        d[j] = dj;
        if (dj == 0.f) {
            return notDecomposable();
        }
        const float inverse = 1.f / dj;
        // One cursor for the whole row: a group that stops on a term beyond
        // j leaves it under the cursor, and later groups of this row then
        // take no terms (only in the first rows, j below the largest t_i).
        std::size_t cursor = 0;
        for (int a = 1; a < p && t[a] < n - j; ++a) {
            float v = 0.f;
            for (; cursor < groupEnd[a]; ++cursor) {
                const Term& term = terms[cursor];
                if (term.ti > j) {
                    break;
                }
                const int l = j - term.ti;
                v -= L[term.k][l] * L[term.i][l] * d[l];
            }
            if (source[a] >= 0) {
                v += Diagonals[source[a]][j];
            }
            L[a][j] = v * inverse;
        }
        return true;
    };

    // The image pattern (diagonals 0, 1, w - 1, w, w + 1 from width 6 on)
    // has a fixed term list: its inner rows, which take every term, run
    // unrolled with the same operations in the same order.
    const Term imageTerms[] = {{3, 2, t[2 % p]}, {4, 3, t[3 % p]}, {5, 4, t[4 % p]},
                               {3, 1, 1},        {4, 1, 1},        {5, 1, 1}};
    const std::size_t imageGroupEnd[] = {0, 3, 4, 5, 6, 6};
    const bool unrolled =
        !plainRows && p == 6 && m == 5 && t[1] == 1 && terms.size() == 6 &&
        std::equal(terms.begin(), terms.end(), imageTerms,
                   [](const Term& x, const Term& y) { return x.k == y.k && x.i == y.i && x.ti == y.ti; }) &&
        std::equal(groupEnd.begin(), groupEnd.end(), imageGroupEnd) && source[1] == 1 && source[2] < 0 &&
        source[3] == 2 && source[4] == 3 && source[5] == 4;
    const int innerBegin = unrolled ? std::min(n, t[p - 1]) : n;
    const int innerEnd = unrolled ? std::max(innerBegin, n - t[p - 1]) : n;
    for (int j = 0; j < innerBegin; ++j) {
        if (!generalRow(j)) {
            return false;
        }
    }
    if (innerBegin < innerEnd) {
        float *L1 = L[1], *L2 = L[2], *L3 = L[3], *L4 = L[4], *L5 = L[5];
        const float *A1 = Diagonals[1], *A2 = Diagonals[2], *A3 = Diagonals[3], *A4 = Diagonals[4];
        const int t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5];
        for (int j = innerBegin; j < innerEnd; ++j) {
            float dj = mainA[j];
            dj -= L1[j - 1] * L1[j - 1] * d[j - 1];
            dj -= L2[j - t2] * L2[j - t2] * d[j - t2];
            dj -= L3[j - t3] * L3[j - t3] * d[j - t3];
            dj -= L4[j - t4] * L4[j - t4] * d[j - t4];
            dj -= L5[j - t5] * L5[j - t5] * d[j - t5];
            d[j] = dj;
            if (dj == 0.f) {
                return notDecomposable();
            }
            const float inverse = 1.f / dj;
            float v = 0.f;
            v -= L3[j - t2] * L2[j - t2] * d[j - t2];
            v -= L4[j - t3] * L3[j - t3] * d[j - t3];
            v -= L5[j - t4] * L4[j - t4] * d[j - t4];
            v += A1[j];
            L1[j] = v * inverse;
            v = 0.f;
            v -= L3[j - 1] * L1[j - 1] * d[j - 1];
            L2[j] = v * inverse;
            v = 0.f;
            v -= L4[j - 1] * L1[j - 1] * d[j - 1];
            v += A2[j];
            L3[j] = v * inverse;
            v = 0.f;
            v -= L5[j - 1] * L1[j - 1] * d[j - 1];
            v += A3[j];
            L4[j] = v * inverse;
            v = 0.f;
            v += A4[j];
            L5[j] = v * inverse;
        }
    }
    for (int j = innerEnd; j < n; ++j) {
        if (!generalRow(j)) {
            return false;
        }
    }

    releaseIncompleteCholeskyFactorization();
    IncompleteCholeskyFactor = factor.release();
    return true;
}

void MultiDiagonalSymmetricMatrix::releaseIncompleteCholeskyFactorization()
{
    delete IncompleteCholeskyFactor;
    IncompleteCholeskyFactor = nullptr;
}

void MultiDiagonalSymmetricMatrix::solveIncompleteCholesky(float* x, const float* b) const
{
    KX_ASSERT(IncompleteCholeskyFactor != nullptr);
    const MultiDiagonalSymmetricMatrix& f = *IncompleteCholeskyFactor;
    const int p = f.m;
    const int* const t = f.StartRows.data();
    const float* const* const L = f.Diagonals.data();
    const float* const D = L[0];

    // The edge-preserving pattern has six diagonals: its inner rows take all
    // five off-diagonal terms, unrolled.
    const bool six = p == 6;
    const int forwardFrom = six ? std::min(n, t[5]) : n;
    const int backwardBelow = six ? std::max(0, n - t[5]) : 0;

    for (int j = 0; j < forwardFrom; ++j) {
        float s = b[j];
        for (int k = 1; k < p && j - t[k] >= 0; ++k) {
            s -= L[k][j - t[k]] * x[j - t[k]];
        }
        x[j] = s;
    }
    if (six) {
        const int t1 = t[1], t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5];
        const float *L1 = L[1], *L2 = L[2], *L3 = L[3], *L4 = L[4], *L5 = L[5];
        for (int j = forwardFrom; j < n; ++j) {
            x[j] = b[j] - L5[j - t5] * x[j - t5] - L4[j - t4] * x[j - t4] - L3[j - t3] * x[j - t3] -
                   L2[j - t2] * x[j - t2] - L1[j - t1] * x[j - t1];
        }
    }

    for (int j = 0; j < n; ++j) {
        x[j] = x[j] / D[j];
    }

    for (int j = n - 1; j >= backwardBelow; --j) {
        float s = x[j];
        for (int k = 1; k < p && j + t[k] < n; ++k) {
            s -= L[k][j] * x[j + t[k]];
        }
        x[j] = s;
    }
    if (six) {
        const int t1 = t[1], t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5];
        const float *L1 = L[1], *L2 = L[2], *L3 = L[3], *L4 = L[4], *L5 = L[5];
        for (int j = backwardBelow - 1; j >= 0; --j) {
            x[j] = x[j] - L5[j] * x[j + t5] - L4[j] * x[j + t4] - L3[j] * x[j + t3] - L2[j] * x[j + t2] -
                   L1[j] * x[j + t1];
        }
    }
}

void multiDiagonalProductCallback(float* product, const float* x, void* context)
{
    static_cast<const MultiDiagonalSymmetricMatrix*>(context)->multiply(product, x);
}

void incompleteCholeskySolveCallback(float* result, const float* residual, void* context)
{
    static_cast<const MultiDiagonalSymmetricMatrix*>(context)->solveIncompleteCholesky(result, residual);
}

} // namespace kxengine
