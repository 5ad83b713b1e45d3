/*
 * Keeps a symmetric matrix as a set of diagonals, multiplies it by a vector and solves
 * approximately with an incomplete Cholesky factor. Element j of the diagonal with start row s
 * stands for the entries (j, j + s) and (j + s, j), so only one triangle is stored. Diagonals must
 * be created in order from index 0 before a product or a factorisation. The factor is a second
 * matrix of the same class, owned by the first, with D in diagonal 0 and the unit triangular L in
 * the rest; it must exist before a solve. Two callbacks offer product and solve through an untyped
 * context pointer.
 */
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
#include "kxengine/filters/incompletecholeskyrows.h"

namespace kxengine {

namespace {

// The factorisation's view of the stored diagonals: element j of diagonal
// k, read only where the diagonal has one.
struct StoredRows {
    float* const* diagonals;
    struct Row {
        float* const* diagonals;
        int j;
        float diagonal(int k) const { return diagonals[k][j]; }
    };
    Row at(int j) const { return {diagonals, j}; }
};

} // namespace

MultiDiagonalSymmetricMatrix::MultiDiagonalSymmetricMatrix(int n, int m) : n(n), m(m)
{
    // Checked before the casts below, which would turn a negative count into a huge one.
    if (n < 0 || m < 0) {
        throw std::bad_array_new_length();
    }
    Diagonals.assign(static_cast<std::size_t>(m), nullptr);
    StartRows.assign(static_cast<std::size_t>(m) + 1, 0);
    // The extra last entry lies beyond any real diagonal, whose start row is below n.
    StartRows[m] = n + 1;
}

MultiDiagonalSymmetricMatrix::~MultiDiagonalSymmetricMatrix()
{
    releaseIncompleteCholeskyFactorization();
    // The block pointer tells which storage is in use: one block freed as a whole, or separate
    // arrays, where deleting a null entry does nothing.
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
    // Strictly ascending start rows let multiply take the last one as the farthest reach and let
    // the solve loops stop at the first diagonal that leaves the matrix.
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
    // The pad is counted in floats and lies between 4 and 4096. For n = 1000 and m = 5, 20000 %
    // 4096 is 3616, so the pad is 480 and successive diagonals start 1000 + 480 + 16 = 1496 floats
    // apart.
    const std::uint64_t pad = 4096 - (4 * rows * count) % 4096;
    if (index == 0) {
        // Beyond the padded rows this covers a gap of 16 floats (64 bytes) per diagonal, the 256
        // floats (64 * 16 bytes) before the first one, and up to 63 bytes lost to alignment.
        const std::uint64_t bytes = 4 * (rows + pad) * count + 64 * (count + 16) + 63;
        DiagonalBlock = bytes <= SIZE_MAX ? std::calloc(static_cast<std::size_t>(bytes), 1) : nullptr;
        if (DiagonalBlock) {
            // Fresh from the system, so not yet written: the advice comes in time.
            adviseHugePages(DiagonalBlock, static_cast<std::size_t>(bytes));
            const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(DiagonalBlock);
            // Rounds up to a multiple of 64: 0x1010 becomes 0x1040, while 0x1040 stays. The
            // unrounded pointer is kept because free needs it.
            DiagonalBlockStart = reinterpret_cast<float*>((p + 63) & ~std::uintptr_t(63));
        }
    }

    if (DiagonalBlockStart) {
        Diagonals[index] = DiagonalBlockStart + 256 + static_cast<std::uint64_t>(index) * (rows + pad + 16);
    } else {
        // Without the block each diagonal gets just the n - StartRow elements that lie inside the
        // matrix, zeroed as calloc would have done.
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
    // Entries (7, 2) and (2, 7) are the same stored value: element 2 of the diagonal with start
    // row 5.
    if (row > column) {
        std::swap(row, column);
    }
    if (row < 0 || column >= n) {
        return false;
    }
    const int offset = column - row;
    for (int k = 1; k < m; ++k) {
        if (StartRows[k] == offset) {
            // Start rows are 0 until a diagonal is created, so offset 0 can match one that has no
            // storage yet.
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
            // The first product uses the entry right of the main diagonal, (i, i + s); the second
            // uses its mirror on the left, stored as element i - s.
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
    // Cleared first, so that after a failure it is set only if the factorisation itself gave up,
    // not for a missing diagonal or lack of memory.
    zeroPivot = false;
    if (m <= 1) {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: just one diagonal? Can you divide?\n");
        return false;
    }
    if (StartRows[0] != 0) {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: main diagonal required to exist for this math.\n");
        return false;
    }
    KX_ASSERT(allDiagonalsCreated());

    const IncompleteFactorPattern pattern = incompleteFactorPattern(StartRows.data(), m, maximumFill, plainRows);
    const int p = static_cast<int>(pattern.t.size());

    // Held by a unique_ptr so that an early return frees the partly built factor.
    auto factor = std::make_unique<MultiDiagonalSymmetricMatrix>(n, p);
    if (!factor->CreateDiagonal(0, 0)) {
        return false;
    }
    for (int a = 1; a < p; ++a) {
        if (!factor->CreateDiagonal(a, pattern.t[a])) {
            std::printf("Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: Out of memory. Ask for less fill?\n");
            return false;
        }
    }
    StoredRows stored{Diagonals.data()};
    if (!factorIncompleteRows(n, pattern, factor->Diagonals.data(), stored)) {
        zeroPivot = true;
        return false;
    }

    // The previous factor is dropped only now, so a failed attempt leaves it usable.
    releaseIncompleteCholeskyFactorization();
    IncompleteCholeskyFactor = factor.release();
    return true;
}

void MultiDiagonalSymmetricMatrix::releaseIncompleteCholeskyFactorization()
{
    delete IncompleteCholeskyFactor;
    IncompleteCholeskyFactor = nullptr;
}

// Solves L D L^T x = b in three sweeps: forward through L, division by D, backward through the
// transpose of L. Element b[j] is read just before x[j] is written and not again, so x and b may
// be the same array.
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
    // From row t[5] on, all five earlier neighbours exist, so the unrolled loop needs no bounds
    // tests. For other patterns the general loop takes all n rows; backwardBelow splits the
    // backward sweep likewise.
    const int forwardFrom = six ? std::min(n, t[5]) : n;
    const int backwardBelow = six ? std::max(0, n - t[5]) : 0;

    for (int j = 0; j < forwardFrom; ++j) {
        float s = b[j];
        // Start rows ascend, so once one neighbour falls before row 0 the remaining ones do too.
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

    // Runs upwards from the last row because row j needs the finished x[j + t[k]]. L[k][j] is the
    // same element the forward sweep used for row j + t[k], now read as part of the transpose.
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

// The cast cannot check the type, so context must point to a MultiDiagonalSymmetricMatrix.
void multiDiagonalProductCallback(float* product, const float* x, void* context)
{
    static_cast<const MultiDiagonalSymmetricMatrix*>(context)->multiply(product, x);
}

// The matrix behind context must already have its factor.
void incompleteCholeskySolveCallback(float* result, const float* residual, void* context)
{
    static_cast<const MultiDiagonalSymmetricMatrix*>(context)->solveIncompleteCholesky(result, residual);
}

} // namespace kxengine
