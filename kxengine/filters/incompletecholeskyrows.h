// The incomplete L·D·Lᵀ factorisation's pattern and row loop, shared by the
// matrix that stores its diagonals and by the edge-preserving decomposition's
// cell system, which forms its entries from the cells' weights: both give
// the same factor, bit for bit, from the same entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace kxengine {

struct IncompleteFactorPattern {
    // The product L[j + t_a][j - t_i]·L[j][j - t_i]·d of L[j + t_a][j],
    // whose first factor lies on factor diagonal k with t_k = t_a + t_i.
    struct Term {
        int k;
        int i;
        int ti;
    };
    // The factor's start rows (p of them, the main diagonal first).
    std::vector<int> t;
    // The terms, grouped by a in increasing order; groupEnd[a] ends group a.
    std::vector<Term> terms;
    std::vector<std::size_t> groupEnd;
    // The stored diagonal with factor diagonal a's start row, or -1.
    std::vector<int> source;
    // The image pattern (stored 0, 1, w − 1, w, w + 1 from width 6 on): its
    // inner rows take every term and run unrolled, in the same order.
    bool unrolled = false;
};

// The pattern for m stored diagonals with these start rows (the first 0):
// each stored diagonal with up to maximumFill diagonals directly inside it.
// plainRows takes every row through the general loop.
IncompleteFactorPattern incompleteFactorPattern(const int* startRows, int m, int maximumFill, bool plainRows);

// Fills the factor's diagonals L[0] (= D) … L[p − 1] for n rows. A gives
// the matrix: A.at(j) for j = 0, 1, … n − 1 in turn, returning an object
// whose diagonal(k) is stored diagonal k's element j. False, with the
// message printed, on a zero pivot.
template <typename Entries>
bool factorIncompleteRows(int n, const IncompleteFactorPattern& pattern, float* const* L, Entries& A)
{
    const std::vector<int>& t = pattern.t;
    const int p = static_cast<int>(t.size());
    float* const d = L[0];
    const auto notDecomposable = [] {
        std::printf("Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: division by zero. Matrix not decomposable.\n");
        return false;
    };
    const auto generalRow = [&](int j) {
        const auto& row = A.at(j);
        float dj = row.diagonal(0);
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
            for (; cursor < pattern.groupEnd[a]; ++cursor) {
                const IncompleteFactorPattern::Term& term = pattern.terms[cursor];
                if (term.ti > j) {
                    break;
                }
                const int l = j - term.ti;
                v -= L[term.k][l] * L[term.i][l] * d[l];
            }
            if (pattern.source[a] >= 0) {
                v += row.diagonal(pattern.source[a]);
            }
            L[a][j] = v * inverse;
        }
        return true;
    };

    const int innerBegin = pattern.unrolled ? std::min(n, t[p - 1]) : n;
    const int innerEnd = pattern.unrolled ? std::max(innerBegin, n - t[p - 1]) : n;
    for (int j = 0; j < innerBegin; ++j) {
        if (!generalRow(j)) {
            return false;
        }
    }
    if (innerBegin < innerEnd) {
        float *L1 = L[1], *L2 = L[2], *L3 = L[3], *L4 = L[4], *L5 = L[5];
        const int t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5];
        for (int j = innerBegin; j < innerEnd; ++j) {
            const auto& row = A.at(j);
            float dj = row.diagonal(0);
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
            v += row.diagonal(1);
            L1[j] = v * inverse;
            v = 0.f;
            v -= L3[j - 1] * L1[j - 1] * d[j - 1];
            L2[j] = v * inverse;
            v = 0.f;
            v -= L4[j - 1] * L1[j - 1] * d[j - 1];
            v += row.diagonal(2);
            L3[j] = v * inverse;
            v = 0.f;
            v -= L5[j - 1] * L1[j - 1] * d[j - 1];
            v += row.diagonal(3);
            L4[j] = v * inverse;
            v = 0.f;
            v += row.diagonal(4);
            L5[j] = v * inverse;
        }
    }
    for (int j = innerEnd; j < n; ++j) {
        if (!generalRow(j)) {
            return false;
        }
    }
    return true;
}

} // namespace kxengine
