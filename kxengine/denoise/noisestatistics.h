// Robust noise sigma of a block of floats (wavelet coefficients, any units):
// the median absolute value, found by a histogram of truncated absolute
// values and placed inside its bin by linear interpolation, over 0.6745.
#pragma once

namespace kxengine {

// Narrow form: 32769 bins on the heap (allocation failure propagates);
// values of 32768 or more and NaN land in the last bin. Needs count >= 2;
// fewer values give 0.
float medianAbsDeviationSigma(const float* data, int count);

// Wide form: 65536 bins on the heap (allocation failure propagates); the
// last bin takes 65535 and more, and NaN. Needs count >= 2; fewer give 0.
float medianAbsDeviationSigmaWide(const float* data, int count);

} // namespace kxengine
