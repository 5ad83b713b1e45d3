// Blend mask of detail for the sharpening-like tools: about 0 in flat areas
// and about 1 on edges and texture, a logistic function of a local contrast
// measure around a contrast threshold, blurred with sigma 2.
//
// Common rules: planes are row-pointer tables of width x height floats; the
// luminance is Lab lightness on the engine's 0 .. 32768 scale (the fixed
// bounds of the automatic threshold assume it). The local contrast at (y, x)
// is c = (25 / 131072) sqrt(dx1^2 + dy1^2 + dx2^2 + dy2^2) from the
// differences of the samples one and two pixels to either side, so it needs
// two pixels of margin; the weight at a threshold t is
// w = 1 / (1 + exp(16 - (16 / t) c)): about 1.1e-7 at c = 0, 0.5 at c = t.
#pragma once

namespace kxengine {

// Writes all of blend. With autoContrast the threshold is estimated from the
// flattest suitable tile and written back into contrastThreshold (0 when no
// tile qualifies). A threshold of 0 gives a mask of 1 everywhere, unblurred.
// clipMask (or null) multiplies the weights before the blur. A plane
// narrower or lower than 5 pixels has no interior: its mask is 1 everywhere
// (and the automatic threshold 0). The blur runs with denormals flushed; the
// caller's floating-point mode is restored.
void contrastBlendMask(const float* const* luminance, float** blend, int width, int height,
                       float& contrastThreshold, bool autoContrast, const float* const* clipMask = nullptr);

// The automatic threshold from one size x size tile (size above 4, inside the
// plane): the first k / 100 (k = 1 .. 99) at which the weights of the tile's
// interior sum to at most 1 % of its pixels, answered as (k + 1) / 100; 1.01
// when no k qualifies.
float estimateContrastThreshold(const float* const* plane, int top, int left, int size);

// Weights of columns [x0, x1) of row y at slope 16 / threshold into out[x]
// (x0 >= 2, x1 <= width - 2, 2 <= y < height - 2): four columns at a time.
void contrastWeightRow(const float* const* luminance, int y, int x0, int x1, float slope, float* out);
// The same one column at a time: the reference of the 4-lane form.
void contrastWeightRowScalar(const float* const* luminance, int y, int x0, int x1, float slope, float* out);

} // namespace kxengine
