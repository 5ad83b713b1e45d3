// The values at two fractions (0 .. 1) of the distribution of a float array,
// read from one histogram of at most 65536 buckets between the array's
// minimum and maximum, interpolated inside the bucket where each fraction
// falls. Any value range; NaN and infinite values are left out.
#pragma once

#include <cstddef>

namespace kxengine {

// minValue for minFraction and maxValue for maxFraction, each limited to the
// range of the values counted; the upper search goes on from where the lower
// one stopped, so minFraction must not exceed maxFraction. Writes nothing when
// no value counts. The two outputs may be the same variable (maxValue is
// written last).
void percentileRange(const float* data, std::size_t count, float minFraction, float& minValue, float maxFraction,
                     float& maxValue);

} // namespace kxengine
