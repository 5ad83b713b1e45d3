// Local contrast: an unsharp mask of large radius on a lightness plane (engine
// L, 0..32768). The detail L − blurred L, times the amount and weighted apart
// for darkening and lightening, is added back; results lie in 0.0001..32767.
#pragma once

namespace kxengine {

struct LocalContrastSettings;

// How the cosine-transform blur's parameter follows sigma (radius / scale):
// sigma² when squared is set; otherwise sigma × 10 below 50, sigma ×
// (11.285714 − 0.025714286 sigma) up to 400, and sigma itself above.
float localContrastDctSigma(float sigma, bool squared);

// L is read, destination written (it may be L's own rows); both are row
// tables of height rows of width floats. useDctBlur picks the cosine-transform
// blur over the Gaussian filter. Non-finite samples of L count as 0 in the
// blur, so they stay where they are (and come out as 0.0001). The settings'
// Enabled flag is not read. False when the cosine-transform blur could not get
// its buffers (destination untouched); other allocation failures throw
// std::bad_alloc.
bool localContrastPlane(const float* const* L, float** destination, int width, int height,
                        const LocalContrastSettings& settings, bool useDctBlur, double scale,
                        bool squareDctSigma);

} // namespace kxengine
