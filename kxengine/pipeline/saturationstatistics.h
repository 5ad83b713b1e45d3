// Mean and standard deviation of the HSV saturation of a working picture,
// samples clamped to 0 … 65535 (NaN counts as 0); the automatic toning
// limits read them. An empty picture gives 0 and 0.
#pragma once

namespace kxengine {

class Imagefloat;

// Four pixels at a time; the same bits as the plain form (the sums run in
// pixel order).
void saturationStatistics(const Imagefloat& image, float& mean, float& deviation);
void saturationStatisticsPlain(const Imagefloat& image, float& mean, float& deviation);

} // namespace kxengine
