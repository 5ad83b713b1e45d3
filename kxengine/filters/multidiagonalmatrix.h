// Symmetric sparse matrix held as a few diagonals on and below the main one
// (each also stands for its mirror above), with an incomplete L·D·Lᵀ
// factorisation that preconditions the conjugate-gradient solver.
// Single precision. Failures print a message on standard output and answer
// false; misuse that would touch memory out of bounds is a fatal assertion.
#pragma once

#include <vector>

namespace kxengine {

class MultiDiagonalSymmetricMatrix {
public:
    // n rows, m stored diagonals; no diagonal exists until CreateDiagonal.
    // Negative sizes throw std::bad_array_new_length.
    MultiDiagonalSymmetricMatrix(int n, int m);
    ~MultiDiagonalSymmetricMatrix();
    MultiDiagonalSymmetricMatrix(const MultiDiagonalSymmetricMatrix&) = delete;
    MultiDiagonalSymmetricMatrix& operator=(const MultiDiagonalSymmetricMatrix&) = delete;

    // Diagonals are created once each, in index order from 0, with strictly
    // increasing start rows in 0 .. n - 1; element j of diagonal k is
    // A[j + StartRows[k]][j]. Creating index 0 decides whether all diagonals
    // share one zero-filled block.
    bool CreateDiagonal(int index, int StartRow);
    // Off-diagonal entries only; false when no stored diagonal holds it.
    bool setEntry(float value, int row, int column);
    // product = A·x; every element of product is written.
    void multiply(float* product, const float* x) const;
    // Attaches L·D·Lᵀ restricted to the stored diagonals plus up to
    // maximumFill extra diagonals inside each (a previous factor is freed).
    // plainRows takes every row through the general loop: the reference of
    // the image pattern's unrolled inner rows, which give the same bits.
    bool CreateIncompleteCholeskyFactorization(int maximumFill, bool plainRows = false);
    // Whether the last factorisation failed on a zero pivot (not on memory
    // or the matrix's form).
    bool factorMetZeroPivot() const { return zeroPivot; }
    void releaseIncompleteCholeskyFactorization();
    // x = (L·D·Lᵀ)⁻¹·b with the attached factor; x may be b.
    void solveIncompleteCholesky(float* x, const float* b) const;

    std::vector<float*> Diagonals;
    void* DiagonalBlock = nullptr;       // as the allocator returned it
    float* DiagonalBlockStart = nullptr; // 64-byte aligned; null when the diagonals were allocated one by one
    std::vector<int> StartRows;          // m + 1 entries; the last is the sentinel n + 1
    int n;
    int m;
    MultiDiagonalSymmetricMatrix* IncompleteCholeskyFactor = nullptr; // owned

private:
    bool allDiagonalsCreated() const;
    bool zeroPivot = false;
};

// Solver callbacks; context is the matrix.
void multiDiagonalProductCallback(float* product, const float* x, void* context);
void incompleteCholeskySolveCallback(float* result, const float* residual, void* context);

} // namespace kxengine
