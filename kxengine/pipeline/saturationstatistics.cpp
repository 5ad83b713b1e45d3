// Saturation statistics of a working picture; see saturationstatistics.h.
#include "kxengine/pipeline/saturationstatistics.h"

#include <algorithm>
#include <cmath>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

// NaN fails the comparison with 0 and takes the 0 branch together with the negatives; plus
// infinity ends at 65535.
inline float clampSample(float v)
{
    return v > 0.f ? std::min(v, 65535.f) : 0.f;
}

inline vfloat clampSample(vfloat v)
{
    // The inner select limits the top and the outer one, tested last, sends negative and NaN lanes
    // to 0, so each lane equals the scalar form.
    return vself(v > F2V(0.f), vself(F2V(65535.f) < v, F2V(65535.f), v), F2V(0.f));
}

inline float saturationOf(float r, float g, float b)
{
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    // After clamping, mx is 0 only for a black pixel, where mx - mn gives 0 and avoids 0 / 0. For
    // 40000, 20000, 10000 the result is 30000 / 40000 = 0.75.
    return mx == 0.f ? mx - mn : (mx - mn) / mx;
}

// Clamped samples hold no NaN, so plain max and min give std::max's picks.
inline vfloat saturationOf(vfloat r, vfloat g, vfloat b)
{
    const vfloat mx = vmaxf(vmaxf(r, g), b);
    const vfloat mn = vminf(vminf(r, g), b);
    // The division runs in every lane, so a black lane yields NaN there, which the select
    // discards.
    return vself(mx == F2V(0.f), mx - mn, (mx - mn) / mx);
}

struct Sums {
    double sum = 0.0;
    double squares = 0.0;

    void add(float s)
    {
        sum += s;
        // Widening before the multiplication keeps the square free of float rounding.
        squares += double(s) * s;
    }
};

void finish(const Imagefloat& image, const Sums& sums, float& mean, float& deviation)
{
    // Both callers return early on an empty picture, so n is not 0; the cast comes first so that
    // the product cannot overflow int.
    const double n = double(image.getWidth()) * image.getHeight();
    const double m = sums.sum / n;
    // Mean of the squares minus the square of the mean: saturations 0 and 1 give 0.5 - 0.25 =
    // 0.25, a deviation of 0.5.
    const double variance = sums.squares / n - m * m;
    mean = static_cast<float>(m);
    // On an evenly saturated picture rounding can push the variance just below 0, where sqrt would
    // return NaN.
    deviation = variance < 0.0 ? 0.f : static_cast<float>(std::sqrt(variance));
}

bool empty(const Imagefloat& image, float& mean, float& deviation)
{
    // Both results are written before the size test, so the caller can return at once when this is
    // true.
    mean = 0.f;
    deviation = 0.f;
    return image.getWidth() <= 0 || image.getHeight() <= 0;
}

} // namespace

void saturationStatistics(const Imagefloat& image, float& mean, float& deviation)
{
    if (empty(image, mean, deviation)) {
        return;
    }
    const int width = image.getWidth();
    Sums sums;
    for (int y = 0; y < image.getHeight(); ++y) {
        const float* r = image.r(y);
        const float* g = image.g(y);
        const float* b = image.b(y);
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const vfloat s = saturationOf(clampSample(LVFU(r + x)), clampSample(LVFU(g + x)), clampSample(LVFU(b + x)));
            for (int k = 0; k < 4; ++k) {
                // Lanes are added singly rather than as a vector sum, because regrouping double
                // additions could change the last bits.
                sums.add(s[k]);
            }
        }
        for (; x < width; ++x) {
            sums.add(saturationOf(clampSample(r[x]), clampSample(g[x]), clampSample(b[x])));
        }
    }
    finish(image, sums, mean, deviation);
}

void saturationStatisticsPlain(const Imagefloat& image, float& mean, float& deviation)
{
    if (empty(image, mean, deviation)) {
        return;
    }
    Sums sums;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            sums.add(saturationOf(clampSample(image.r(y, x)), clampSample(image.g(y, x)), clampSample(image.b(y, x))));
        }
    }
    finish(image, sums, mean, deviation);
}

} // namespace kxengine
