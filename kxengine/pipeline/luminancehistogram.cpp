// Whole-picture measurements of the working image (samples nominally
// 0 … 65535, working RGB): the luminance histogram with the working space's
// Y coefficients, and the mean and spread of the HSV saturation.
#include <algorithm>
#include <cmath>

#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/saturationstatistics.h"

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

// The same four at a time; the luminance is the scalar sum, lane by lane.
inline vint luminanceBins(vfloat r, vfloat g, vfloat b, vfloat cr, vfloat cg, vfloat cb, unsigned upper)
{
    const vfloat y = r * cr + g * cg + b * cb;
    const vfloat top = F2V(static_cast<float>(upper));
    const vmask positive = y > F2V(0.f);
    const vmask atTop = y >= top;
    // Only lanes strictly between 0 and the top are converted.
    const vint inside = vtruncatef(vself(positive & ~atTop, y, F2V(0.f)));
    return vselfi(atTop, I2V(static_cast<std::int32_t>(upper)), inside);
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

    const vfloat crv = F2V(cr);
    const vfloat cgv = F2V(cg);
    const vfloat cbv = F2V(cb);
    auto count = [&](LUTu& target) {
        unsigned* bins = target.data;
        for (int y = 0; y < height; ++y) {
            const float* r = image->r(y);
            const float* g = image->g(y);
            const float* b = image->b(y);
            int x = 0;
            for (; x + 4 <= width; x += 4) {
                const vint i = luminanceBins(LVFU(r + x), LVFU(g + x), LVFU(b + x), crv, cgv, cbv, upper);
                ++bins[i[0]];
                ++bins[i[1]];
                ++bins[i[2]];
                ++bins[i[3]];
            }
            for (; x < width; ++x) {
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
    if (image) {
        saturationStatistics(*image, mean, deviation);
    }
}

} // namespace kxengine
