// Dense double-precision references for the sparse solver tests: a square
// matrix, its product, and Gaussian elimination with partial pivoting.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace densesystem {

// Provides exact-style dense arithmetic in double: a zero-filled square matrix, its product with a
// vector, and a direct solver. The product turns a known x into a right-hand side, and solve goes
// the other way. Vectors must have at least n elements, as no size is checked.
struct Matrix {
    int n = 0;
    std::vector<double> a; // row-major n × n

    explicit Matrix(int size) : n(size), a(static_cast<std::size_t>(size) * size, 0.0) {}
    double& at(int r, int c) { return a[static_cast<std::size_t>(r) * n + c]; }
    double at(int r, int c) const { return a[static_cast<std::size_t>(r) * n + c]; }
};

inline std::vector<double> multiply(const Matrix& m, const std::vector<double>& x)
{
    std::vector<double> y(m.n, 0.0);
    for (int r = 0; r < m.n; ++r) {
        for (int c = 0; c < m.n; ++c) {
            y[r] += m.at(r, c) * x[c];
        }
    }
    return y;
}

// Takes both arguments by value because elimination overwrites them. The matrix must be
// nonsingular, since each pivot is used as a divisor.
inline std::vector<double> solve(Matrix m, std::vector<double> b)
{
    const int n = m.n;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r) {
            if (std::fabs(m.at(r, col)) > std::fabs(m.at(pivot, col))) {
                pivot = r;
            }
        }
        for (int c = 0; c < n; ++c) {
            std::swap(m.at(col, c), m.at(pivot, c));
        }
        std::swap(b[col], b[pivot]);
        for (int r = col + 1; r < n; ++r) {
            // Computed before the loop, whose first step clears the very element it is derived
            // from.
            const double f = m.at(r, col) / m.at(col, col);
            for (int c = col; c < n; ++c) {
                m.at(r, c) -= f * m.at(col, c);
            }
            b[r] -= f * b[col];
        }
    }
    std::vector<double> x(n, 0.0);
    // Works upwards, so every x[c] to the right is already known. For rows (0, 2) and (4, 1) with
    // b = (6, 9), the swap puts (4, 1) first, then x[1] = 6 / 2 = 3 and x[0] = (9 - 3) / 4 = 1.5.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int c = r + 1; c < n; ++c) {
            s -= m.at(r, c) * x[c];
        }
        x[r] = s / m.at(r, r);
    }
    return x;
}

} // namespace densesystem
