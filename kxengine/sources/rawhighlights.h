// Highlight recovery of the raw source on rows of sensor RGB (0 … maximum,
// values above it are clipped highlights). Both methods rebuild a clipped
// pixel's colour from an opponent space (sum, √3·(r − g), 2b − r − g)
// where the clipped channels still tell the chroma.
#pragma once

#include <string>

namespace kxengine {

// "Luminance": luminanceHighlights in place with maximum 65535; "Blend":
// blendHighlights with maximum 65535 and the clip levels; any other method
// ("CIELab blending" too) leaves the rows alone.
void recoverHighlightsRow(const std::string& method, float* red, float* green, float* blue, int width,
                          float redClip, float greenClip, float blueClip);

// Keeps a clipped pixel's sum r + g + b and scales its chroma to that of
// the clipped values; pixels with no channel above maximum are copied.
// The outputs may be the inputs.
void luminanceHighlights(const float* redIn, const float* greenIn, const float* blueIn, float* redOut,
                         float* greenOut, float* blueOut, int width, float maximum);

// Blends the pixels with a channel above 0.95 × maximum towards a colour
// of clipped chroma, channel by channel above half the smallest clip
// level, then rescales them to the clipped sum and desaturates what lies
// near the clip levels' mean. clip: the red, green and blue clip levels.
void blendHighlights(float* red, float* green, float* blue, int width, float maximum, const float clip[3]);

} // namespace kxengine
