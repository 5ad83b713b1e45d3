// Impulse (salt-and-pepper) noise removal on float planes. A pixel is an
// impulse when its high-pass magnitude h = |L - G| (G a Gaussian low-pass of
// the lightness) exceeds k times the sum of h over the rest of its 5 x 5
// window; every impulse then takes the mean of the window's other pixels
// that are not impulses, weighted by 1 / ((L(q) - L(p))^2 + 1), in all its
// channels. The result does not depend on the order of the impulses.
//
// Common rules: planes are W x H row tables; lightness on the engine's
// 0 .. 32768 scale. Windows are clipped at the borders (a border pixel's sum
// has fewer terms, the factor stays). Sums in single precision, row by row.
// A pixel whose whole window is flagged keeps its values. Any size from 1 x 1.
#pragma once

#include <vector>

namespace kxengine {

// One byte a pixel: 1 for an impulse, else 0; rows() is the row table.
class ImpulseFlags {
public:
    ImpulseFlags(int W, int H);
    unsigned char* const* rows() { return rowTable.data(); }

private:
    std::vector<unsigned char> samples;
    std::vector<unsigned char*> rowTable;
};

// lowPass becomes |L − lowPass|, the high-pass magnitude.
void highPassMagnitude(const float* const* L, float** lowPass, int W, int H);

// max(strength - 1, 2), also 2 for a NaN strength.
double impulseBlurSigma(double strength);
// max(1, 5.5 - strength) / 24, the difference in double.
float impulseFactorLab(double strength);
// max(1, 5 - strength) / 24, all in single precision.
float impulseFactorAppearance(double strength);

// Flags (1 or 0, 1.0 or 0.0) of every pixel from the high-pass magnitudes:
// interior columns four at a time.
void detectImpulses(const float* const* highPass, int W, int H, float factor, unsigned char* const* flags);
void detectImpulses(const float* const* highPass, int W, int H, float factor, float* const* flags);
// One pixel at a time: the reference of the 4-lane form.
void detectImpulsesScalar(const float* const* highPass, int W, int H, float factor, unsigned char* const* flags);

// Detects on L and replaces L, a and b; scratch of five bytes a pixel
// (std::bad_alloc before any change when it cannot be had).
void removeImpulseNoise(float** L, float** a, float** b, int W, int H, double strength);

// Detects on the lightness s and replaces s and the chroma C at hue h
// (degrees), the chroma as the pair C cos h, C sin h; every pixel's C and h
// go through that pair, so hues come back in -180 .. 180. The three work
// planes are the caller's and are overwritten: low-pass and then C cos h,
// flags, C sin h.
void removeImpulseNoiseAppearance(float** s, float** C, float** h, int W, int H, double strength, float** work1,
                                  float** work2, float** work3);

} // namespace kxengine
