// Gaussian-like blur of one float plane in the cosine-transform domain: a
// two-dimensional DCT-II, every coefficient times a transfer factor that falls
// off with frequency, a DCT-III back and the division by 4 × width × height.
// The transform mirrors the plane at its borders, so the edges need no care.
//
// Common rules: any value range. sigma is in the units of the transfer form:
// with the exponential form, factor exp(−sigma ((πu/W)² + (πv/H)²)), a
// Gaussian of standard deviation s pixels wants sigma = s² / 2. The plans come
// from the process-wide cache (core/fftwplans.h) in estimate mode, so the
// same plane gives the same bits in every call and every run. A false return
// means that a transform buffer or plan could not be had (memory ran out, or
// the plane exceeds FFTW's int sizes); the destination is then untouched. An
// empty plane does nothing and succeeds. A sigma that is not a finite number
// above 0 copies the source (for the exponential form that is what 0 gives;
// the Gaussian form copies too when sigma² is not a normal float).
// Non-finite samples spread over the whole plane: callers clean them first.
// Nothing is shared between calls but the plans: calls may run concurrently.
#pragma once

namespace kxengine {

// How the coefficients are weighted.
enum class DctBlurMode : int {
    Multiply = 0,            // by the transfer factor
    MultiplyByTransform = 1, // by the DCT-II of the plane of transfer factors
    // Any other value: no weighting, the plane comes back up to rounding.
};

// The transfer factor at coefficient (u, v).
enum class DctBlurKernel : int {
    Exponential = 0, // exp(−sigma ((πu/W)² + (πv/H)²))
    Gaussian = 1,    // exp(−((u/W)² + (v/H)²) / (2 sigma²)) / (2π sigma²)
    // Any other value: the exponential form.
};

// Row tables: source and destination may be the same rows.
bool dctGaussianBlur(const float* const* source, float** destination, int width, int height, float sigma,
                     DctBlurMode mode = DctBlurMode::Multiply, DctBlurKernel kernel = DctBlurKernel::Exponential);

// Contiguous blocks (row y starts at y × width); in may be out.
bool dctGaussianBlurContiguous(const float* in, float* out, int width, int height, float sigma,
                               DctBlurMode mode = DctBlurMode::Multiply,
                               DctBlurKernel kernel = DctBlurKernel::Exponential);

} // namespace kxengine
