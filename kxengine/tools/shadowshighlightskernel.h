// Shadows and highlights on engine Lab planes (L 0..32768, a and b × 327.68),
// in place: per pass a soft tonal mask of the lightness, smoothed by a guided
// filter, blends each pixel towards its value through a tone table. The
// highlights pass darkens, the shadows pass brightens; highlights run first.
#pragma once

namespace kxengine {

struct ShadowsHighlightsAmounts {
    int highlights = 0;           // pass amount; the pass runs when above 0
    int shadows = 0;
    int highlightTonalWidth = 70; // L* above which the highlights mask is 1
    int shadowTonalWidth = 30;    // L* below which the shadows mask is 1
    int radius = 40;              // mask radius; the filter uses radius × 10 / scale
    double scale = 1.0;           // render scale; anything below 1 counts as 1
    bool labMode = false;         // tone-map L itself instead of the RGB channels
};

// L, a and b are row tables of height rows of width floats. In RGB mode the
// channels are those of the working space whose matrices are given (RGB
// 0..65535 to D50 XYZ and back). Pixels with L outside 0 ≤ L < 32768 keep
// their values; a non-finite L counts as 0 in the masks, so it spreads
// nowhere. Allocation failures throw std::bad_alloc.
void shadowsHighlightsPlanes(float** L, float** a, float** b, int width, int height,
                             const ShadowsHighlightsAmounts& amounts, const double rgbToXyz[3][3],
                             const double xyzToRgb[3][3]);

// The plain form, one pixel at a time with the row conversions: the
// reference the four-lane form above gives bit for bit.
void shadowsHighlightsPlanesScalar(float** L, float** a, float** b, int width, int height,
                                   const ShadowsHighlightsAmounts& amounts, const double rgbToXyz[3][3],
                                   const double xyzToRgb[3][3]);

} // namespace kxengine
