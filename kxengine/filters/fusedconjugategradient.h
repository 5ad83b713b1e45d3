// The preconditioned conjugate-gradient solve of SparseConjugateGradient for
// a MultiDiagonalSymmetricMatrix and its incomplete factor, with the product,
// vector updates, triangular solves and dot products fused into four passes
// over memory per iterate. Single-precision vectors, double dot products
// summed in the plain form's order: the same values bit for bit.
#pragma once

namespace kxengine {

class MultiDiagonalSymmetricMatrix;

// The same as SparseConjugateGradient(multiDiagonalProductCallback, b, n,
// false, x, 0, &a, iterates, incompleteCholeskySolveCallback) with a's
// factor attached: x (not null) is the initial guess, updated in place, and
// may be b. The fused passes serve the image pattern (five stored diagonals
// from the main one, six in the factor with the first at 1); any other
// pattern takes that plain call. False when the working arrays cannot be
// had (a message is printed, x is unchanged).
bool solveFactoredConjugateGradient(const MultiDiagonalSymmetricMatrix& a, const float* b, float* x, int iterates);

} // namespace kxengine
