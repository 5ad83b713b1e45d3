// The chroma of the appearance picture as a Cartesian pair, for the tools
// that average it: a' = C cos h, b' = C sin h with the hue h in degrees, and
// back to C and h (degrees, -180 .. 180). Four pixels a step; the 4-lane
// and scalar forms give the same values. Planes are W x H row tables; the
// outputs may be the input planes (each pixel is read before it is written).
#pragma once

namespace kxengine {

// pi / 180 in single precision, both ways of the hue conversion.
constexpr float kRadiansPerDegree = 0.017453292f;

void chromaToCartesian(float* const* C, float* const* h, float** across, float** along, int W, int H);
void cartesianToChroma(const float* const* across, const float* const* along, float** C, float** h, int W, int H);

} // namespace kxengine
