// The preconditioned conjugate-gradient solve of SparseConjugateGradient for
// a MultiDiagonalSymmetricMatrix and its incomplete factor, with the product,
// vector updates, triangular solves and dot products fused into four passes
// over memory per iterate. Single-precision vectors, double dot products
// summed in the plain form's order: the same values bit for bit.
#pragma once

#include "kxengine/core/vfloat8.h"
#include "kxengine/filters/cellsystem.h"

namespace kxengine {

class MultiDiagonalSymmetricMatrix;

// The working planes of a solve, each of n floats: r, d, and one that z
// and q share.
constexpr int conjugateGradientPlanes = 3;

// The same as SparseConjugateGradient(multiDiagonalProductCallback, b, n,
// false, x, 0, &a, iterates, incompleteCholeskySolveCallback) with a's
// factor attached: x (not null) is the initial guess, updated in place, and
// may be b. The fused passes serve the image pattern (five stored diagonals
// from the main one, six in the factor with the first at 1); any other
// pattern takes that plain call. False when the working arrays cannot be
// had (a message is printed, x is unchanged).
// cellSixths, for a matrix EdgePreservingDecomposition assembled (width w =
// its diagonal at w), is the cells' weights over 6 it was assembled from:
// the product then forms the inner pixels' couplings from that one plane
// instead of reading four diagonals and the main one.
// lanes: the width of the product pass (AVX2 where the processor has it);
// both widths give the same bits.
bool solveFactoredConjugateGradient(const MultiDiagonalSymmetricMatrix& a, const float* b, float* x, int iterates,
                                    const float* cellSixths = nullptr, LaneWidth lanes = bestLaneWidth());

// The same solve for a factored cell system (the same bits as for the
// matrix assembled from its cells): every entry of the matrix is formed from
// the cells' weights. work, when given, holds conjugateGradientPlanes planes
// of width × height floats (their contents are overwritten); without it the
// solve takes its own, and answers false when it cannot.
bool solveCellSystem(const CellSystem& cells, const float* b, float* x, int iterates, float* const* work = nullptr,
                     LaneWidth lanes = bestLaneWidth());

} // namespace kxengine
