// Whole-picture measurements of the working image (samples nominally
// 0 … 65535, working RGB): the luminance histogram with the working space's
// Y coefficients, and the mean and spread of the HSV saturation.
#include <algorithm>
#include <cmath>

#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/imageops.h"

namespace kxengine {

namespace {

// Truncated toward zero, then kept inside 0 … upper; NaN counts as 0.
inline unsigned luminanceBin(float y, unsigned upper)
{
    if (!(y > 0.f)) {
        return 0;
    }
    if (y >= static_cast<float>(upper)) {
        return upper;
    }
    return static_cast<unsigned>(y);
}

} // namespace

void ImageOps::computeLuminanceHistogram(const Imagefloat* image, const ProcessingSettings& settings,
                                         LUTu& histogram)
{
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix(settings.colorManagement.WorkingProfile);
    for (int i = 0; i < 3; ++i) {
        luminanceCoefficients[i] = toXyz[1][i];
    }
    const unsigned size = histogram.getSize();
    if (size == 0) {
        return;
    }
    histogram.clear();
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) {
        return;
    }
    const float cr = static_cast<float>(luminanceCoefficients[0]);
    const float cg = static_cast<float>(luminanceCoefficients[1]);
    const float cb = static_cast<float>(luminanceCoefficients[2]);
    const unsigned upper = histogram.getUpperBound();
    const int width = image->getWidth();
    const int height = image->getHeight();

    auto count = [&](LUTu& target) {
        for (int y = 0; y < height; ++y) {
            const float* r = image->r(y);
            const float* g = image->g(y);
            const float* b = image->b(y);
            for (int x = 0; x < width; ++x) {
                target[luminanceBin(r[x] * cr + g[x] * cg + b[x] * cb, upper)]++;
            }
        }
    };

    if (!privateAccumulation) {
        count(histogram);
        return;
    }
    LUTu local(static_cast<int>(size), 0, true);
    count(local);
    for (unsigned i = 0; i < size; ++i) {
        histogram[i] += local[i];
    }
}

void ImageOps::computeSaturationStatistics(const Imagefloat* image, float& mean, float& deviation) const
{
    mean = 0.f;
    deviation = 0.f;
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) {
        return;
    }
    const int width = image->getWidth();
    const int height = image->getHeight();
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // std::clamp keeps NaN; treat it as 0 like the histogram does.
            auto clamp = [](float v) { return v > 0.f ? std::min(v, 65535.f) : 0.f; };
            const float r = clamp(image->r(y, x));
            const float g = clamp(image->g(y, x));
            const float b = clamp(image->b(y, x));
            const float mx = std::max({r, g, b});
            const float mn = std::min({r, g, b});
            const float s = mx == 0.f ? mx - mn : (mx - mn) / mx;
            sum += s;
            sumSquares += double(s) * s;
        }
    }
    const double n = double(width) * height;
    const double m = sum / n;
    const double variance = sumSquares / n - m * m;
    mean = static_cast<float>(m);
    deviation = variance < 0.0 ? 0.f : static_cast<float>(std::sqrt(variance));
}

} // namespace kxengine
