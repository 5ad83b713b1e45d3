// Gamut fitting: bringing a colour that a Lab or LCh tool pushed out of the
// working space back into it. Two methods: shrink the chroma in LCh at a fixed
// hue (moving the lightness once the chroma is small), or pull the u′v′
// chromaticity straight toward the D50 white at constant luminance.
//
// Units: L is plain L* (0..100) and C plain chroma in the LCh forms; hues are
// radians (atan2(b, a), −π..π); XYZ and RGB are engine units (0..65535),
// except in fitLchIntoGamutWithHueF, which works at unit scale (0..1). Lab in
// engine units where stated. Matrices are row-major 3 × 3: XYZ to working RGB
// for the LCh forms, working RGB to XYZ for the u′v′ forms.
//
// Common rules of the LCh forms: each pass converts (L, C, hue) to RGB. A
// channel below 0 is the low case: L is raised to the lightness floor (0.1;
// 0.01 in fitLchIntoGamutF), the chroma shrinks by the chroma factor, and L
// rises by the L step once C ≤ 3. The largest channel above the top with the
// smallest not above it is the high case: L above 99.999 restarts at 99.98,
// the chroma shrinks, and L falls by the step once C ≤ 3. Anything else is in
// range, including a colour with all three channels above the top. A colour
// in range on entry returns after that one pass with L and C unchanged. The
// hue never changes. R, G, B outputs hold the last colour tried.
//
// Guards: at most kMaxFitPasses passes, after which the colour settles on the
// grey of its lightness; an out-of-range chroma beyond kFitChromaCeiling is
// first cut to the ceiling, so a huge chroma costs no more passes than a large
// one. NaN L or C become 0, infinite or absurd L is limited to ±1e6, a hue
// whose sine or cosine is not finite gives a grey, a chroma factor outside
// [0, 1) or a non-finite L step falls back to 0.96 and 0.15. No fit produces
// NaN. All functions are pure and thread-safe.
#pragma once

namespace kxengine {
namespace ColorMath {

constexpr int kMaxFitPasses = 500;
constexpr float kFitChromaCeiling = 2000.f;
// The bound on |L| that the fits apply to their input.
constexpr float kFitLightnessLimit = 1.0e6f;

// Hue given as an angle; its sine and cosine are taken once. Blue hues
// (−1.55 < h < −0.9) get a lightness floor that grows with the chroma.
void fitLchIntoGamutByHue(float h, float* L, float* C, float* R, float* G, float* B, const double xyzToRgb[3][3],
                          bool allowAbove, float lStep, float chromaFactor);

// Hue given as (sin h, cos h), which drives the conversion; h may be NaN, and
// is then computed from the pair only if the blue floors need it.
void fitLchIntoGamut(float h, float sinH, float cosH, float* L, float* C, float* R, float* G, float* B,
                     const double xyzToRgb[3][3], bool allowAbove, float lStep, float chromaFactor);

// Unit-scale XYZ and RGB (top of range 1), single-precision matrix. Writes
// the saturation 1 − min/max of the last RGB; 0 for black.
void fitLchIntoGamutWithHueF(float h, float sinH, float cosH, float* L, float* C, float* saturation,
                             const float xyzToRgb[3][3], bool allowAbove, float lStep, float chromaFactor);

// Single-precision matrix, lightness floor 0.01, no blue floors, no outputs.
void fitLchIntoGamutF(float sinH, float cosH, float* L, float* C, const float xyzToRgb[3][3], bool allowAbove,
                      float lStep, float chromaFactor);

// Moves the chromaticity of (X, Y, Z) along the line from the D50 white
// toward it onto the face of the RGB cube it first meets; Y stays. A colour
// inside is left exactly as it is. Black, Y = 0 and colours whose chromaticity
// is undefined become the white of luminance Y.
void clipUvIntoGamut(float* X, float Y, float* Z, const double rgbToXyz[3][3]);

// The second half of the Lab curves' u′v′ path: from Y and the u′v′ offsets
// from the D50 white (uvOffsetFromLab) back to Lab (engine units), clipped
// into the working space on the way. A non-finite Y gives black; offsets
// that point past v′ = 0 are clipped along their direction like any other,
// and non-finite ones give the grey of Y. Reads the colour tables
// (initTables).
void fitLabIntoGamutUv(float Y, float du, float dv, float* L, float* a, float* b, const double rgbToXyz[3][3]);

// One Lab row (engine units) in place: with fit set, each colour is fitted in
// LCh (0.15, 0.96); with munsell set, the hue then turns to follow its Munsell
// line for the chroma (and, with correctLightness, lightness) change.
void correctLabRowHueAndGamut(float* L, float* a, float* b, int count, bool munsell, bool correctLightness,
                              bool allowAbove, bool fit, const double xyzToRgb[3][3]);

// Channel bits of interpolateRgbInLch.
constexpr int kBlendHue = 8;
constexpr int kBlendLightness = 64;
constexpr int kBlendChroma = 128;

// Blends two working-RGB colours in LCh by weight w (0 gives colour 1): the
// bits pick which of L, C and hue blend (the hue the shorter way round); both
// colours and the blend are fitted into the gamut.
void interpolateRgbInLch(float w, float r1, float g1, float b1, float r2, float g2, float b2, int channels,
                         float* r, float* g, float* b, const double rgbToXyz[3][3], const double xyzToRgb[3][3]);

} // namespace ColorMath
} // namespace kxengine
