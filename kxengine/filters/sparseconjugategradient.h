// Preconditioned conjugate gradient for a symmetric positive-definite system
// A·x = b that the solver sees only through callbacks. Dot products and step
// factors in double precision, vector updates in single precision.
#pragma once

namespace kxengine {

// product = A·vector for the caller's A.
using SparseProductCallback = void (*)(float* product, const float* vector, void* context);
// result = M⁻¹·residual for a symmetric positive-definite approximation M of A.
using SparsePreconditionerCallback = void (*)(float* result, const float* residual, void* context);

// Solves A·x = b for n unknowns and returns x.
// - bIsScratch lets the solver overwrite b; otherwise b is only read.
// - x is the initial guess, updated in place; null starts from zero in a new
//   zero-filled array (new[]) that the caller then owns. x may be b when b is
//   not scratch.
// - The iteration stops when the root-mean-square residual falls below
//   rmsTolerance (0 never stops early), when A·d·d is exactly 0, or after
//   MaximumIterates iterations (0 means n; negative runs none).
// - context is handed unchanged to both callbacks; preconditioner may be null.
// Returns null when its working arrays cannot be allocated (a message is
// printed; a given x is then unchanged, an x it allocated is freed). n <= 0
// returns x as given.
float* SparseConjugateGradient(SparseProductCallback product, float* b, int n, bool bIsScratch, float* x,
                               float rmsTolerance, void* context, int MaximumIterates,
                               SparsePreconditionerCallback preconditioner);

} // namespace kxengine
