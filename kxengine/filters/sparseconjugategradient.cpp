/*
 * Solves a linear system iteratively, reaching the matrix only through callbacks. The working
 * vectors are the residual r, the search direction d, the product q and the preconditioned
 * residual z. A pass multiplies d, moves x and r along it by one common step, then mixes z into
 * the next d. The callbacks must fill their whole output, because the arrays they write are not
 * cleared first.
 */
#include "kxengine/filters/sparseconjugategradient.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

#include "kxengine/core/assertion.h"

namespace kxengine {

namespace {

// Four interleaved double sums, combined in a fixed order: the same value on
// every run, and no serial chain of dependent adds.
double dot(const float* a, const float* b, std::size_t n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += static_cast<double>(a[i]) * b[i];
        s1 += static_cast<double>(a[i + 1]) * b[i + 1];
        s2 += static_cast<double>(a[i + 2]) * b[i + 2];
        s3 += static_cast<double>(a[i + 3]) * b[i + 3];
    }
    // Up to three leftover elements join the first sum.
    for (; i < n; ++i) {
        s0 += static_cast<double>(a[i]) * b[i];
    }
    return (s0 + s1) + (s2 + s3);
}

float* allocationFailed()
{
    std::printf("Error in SparseConjugateGradient: memory allocation failed. Out of memory?\n");
    return nullptr;
}

} // namespace

float* SparseConjugateGradient(SparseProductCallback product, float* b, int n, bool bIsScratch, float* x,
                               float rmsTolerance, void* context, int MaximumIterates,
                               SparsePreconditionerCallback preconditioner)
{
    KX_ASSERT(product != nullptr);
    if (n <= 0) {
        return x;
    }
    const std::size_t count = static_cast<std::size_t>(n);

    // Everything is allocated before x is touched, so a failure leaves a
    // given x as it was.
    std::unique_ptr<float[]> ownedX;
    if (!x) {
        ownedX.reset(new (std::nothrow) float[count]());
        if (!ownedX) {
            return allocationFailed();
        }
    }
    std::unique_ptr<float[]> scratch(new (std::nothrow) float[2 * count + 32]);
    std::unique_ptr<float[]> ownedZ;
    std::unique_ptr<float[]> ownedQ;
    if (preconditioner) {
        ownedZ.reset(new (std::nothrow) float[count]);
    }
    if (!bIsScratch) {
        ownedQ.reset(new (std::nothrow) float[count]);
    }
    if (!scratch || (preconditioner && !ownedZ) || (!bIsScratch && !ownedQ)) {
        return allocationFailed();
    }
    // r and d share one block with 16 spare floats before each: for n = 100, r takes 16 to 115 and
    // d 132 to 231 of 232.
    float* const r = scratch.get() + 16;
    float* const d = scratch.get() + 32 + count;
    // Without a preconditioner z is r itself, so rho becomes r·r.
    float* const z = preconditioner ? ownedZ.get() : r;

    if (x) {
        product(r, x, context);
        for (std::size_t i = 0; i < count; ++i) {
            r[i] = b[i] - r[i];
        }
    } else {
        // The new x is all zeros, so the residual is b and no product is needed.
        x = ownedX.get();
        std::copy(b, b + count, r);
    }
    // b is not read again, so from here on it may serve as q, or be x.
    float* const q = bIsScratch ? b : ownedQ.get();

    if (preconditioner) {
        preconditioner(z, r, context);
    }
    double rho = dot(z, r, count);
    std::copy(z, z + count, d);

    const int limit = MaximumIterates == 0 ? n : MaximumIterates;
    int iterations = 0;
    bool reachedLimit = false;
    while (iterations < limit) {
        product(q, d, context);
        const double delta = dot(d, q, count);
        // A zero direction, as after an exact guess, ends here before the division.
        if (delta == 0.0) {
            break;
        }
        const float alpha = static_cast<float>(rho / delta);
        for (std::size_t i = 0; i < count; ++i) {
            x[i] += d[i] * alpha;
            r[i] -= q[i] * alpha;
        }
        const float rms = std::sqrt(static_cast<float>(dot(r, r, count) / n));
        // The comparison is strict, so a tolerance of 0 can never be met.
        if (rms < rmsTolerance) {
            break;
        }
        if (preconditioner) {
            preconditioner(z, r, context);
        }
        const double rhoNext = dot(z, r, count);
        const float beta = static_cast<float>(rhoNext / rho);
        for (std::size_t i = 0; i < count; ++i) {
            d[i] = d[i] * beta + z[i];
        }
        rho = rhoNext;
        // Counted only at the end of a full pass, so a break above leaves reachedLimit false.
        if (++iterations == limit) {
            reachedLimit = true;
        }
    }

    // Running all n iterations, or asking for no tolerance, is an expected end and prints nothing.
    if (reachedLimit && iterations != n && rmsTolerance != 0.f) {
        std::printf("Warning: MaximumIterates (%u) reached in SparseConjugateGradient.\n",
                    static_cast<unsigned>(iterations));
    }
    // Hands a new array to the caller; for a given x there is nothing to release.
    ownedX.release();
    return x;
}

} // namespace kxengine
