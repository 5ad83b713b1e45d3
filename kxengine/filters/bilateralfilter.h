// Fixed-sigma bilateral filter of a float plane in engine units (differences
// up to ±65536): each interior sample becomes the mean of its window, weighted
// by fixed integer spatial weights and a Gaussian of the difference to the
// centre, read from a table of step 1 built at every call.
//
// Common rules: planes are row-pointer tables of width x height floats, all
// of one size. The filtered interior goes to the scratch plane and is then
// copied to the destination, together with the unfiltered border band of the
// window's radius taken from the source; the scratch border is not written.
// A plane smaller than the window is copied to the destination and the
// scratch is left alone. The destination may be the source or the scratch;
// the scratch must not be the source. A range sensitivity of 0 keeps only
// neighbours equal to the centre (within one table step). A NaN makes NaN
// every result that gives it a nonzero spatial weight, and no other.
#pragma once

namespace kxengine {

// Picks the instance whose sigma is nearest (0.45 .. 2.45 in steps of 0.1,
// a boundary going up); below 0.45 copies the source into scratch and
// destination; 2.45 and above or NaN use fixedSigmaBilateral25.
void fixedSigmaBilateral(const float* const* src, float** dst, float** scratch, int width, int height, double sigma,
                         double rangeSensitivity);

void fixedSigmaBilateral05(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral06(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral07(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral08(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral09(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral10(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral11(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral12(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral13(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral14(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral15(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral16(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral17(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral18(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral19(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral20(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral21(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral22(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral23(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral24(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);
void fixedSigmaBilateral25(const float* const* src, float** dst, float** scratch, int width, int height,
                           double rangeSensitivity);

} // namespace kxengine
