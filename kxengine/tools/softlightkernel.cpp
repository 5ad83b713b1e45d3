// Soft light: rows to working RGB, the blend per channel, rows back to Lab.
#include "kxengine/tools/softlightkernel.h"

#include <cstddef>
#include <limits>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/rowconversions.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {

float softLightChannel(float v, float k)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also returns here
    // and never becomes a table index.
    if (!(v >= 0.f && v <= 65535.f)) {
        return v;
    }
    const float x = ColorMath::srgbEncodeTable[v] / 65535.f;
    // The curve lowers values below one half and raises those above: x = 0.25 gives 0.0625 x 2.5 =
    // 0.15625, and x = 0.75 gives 0.5625 x 1.5 = 0.84375.
    const float blended = 65535.f * (x * x * (3.f - 2.f * x));
    const float d = ColorMath::srgbDecodeTable[blended];
    return v + (d - v) * k;
}

void softLightRow(float* channel, int count, float k)
{
    const vfloat zero = F2V(0.f);
    const vfloat top = F2V(65535.f);
    const vfloat strength = F2V(k);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const vfloat v = LVFU(channel + i);
        // The lookups below run for all four lanes, even those out of range; this mask makes the
        // final select put the old value back in such lanes.
        const vmask inRange = (v >= zero) & (v <= top);
        const vfloat x = ColorMath::srgbEncodeTable[v] / top;
        const vfloat blended = top * (x * x * (F2V(3.f) - F2V(2.f) * x));
        const vfloat d = ColorMath::srgbDecodeTable[blended];
        STVFU(channel + i, vself(inRange, v + (d - v) * strength, v));
    }
    // Takes the last 0 to 3 channels, or the whole row when count is below 4.
    for (; i < count; ++i) {
        channel[i] = softLightChannel(channel[i], k);
    }
}

void softLightPlanes(float** L, float** a, float** b, int width, int height, int strength,
                     const double rgbToXyz[3][3], const double xyzToRgb[3][3])
{
    if (width <= 0 || height <= 0 || strength == 0) {
        return;
    }
    const float k = static_cast<float>(strength) / 100.f;
    float toRgb[3][3];
    float toNormalisedXyz[3][3];
    ColorMath::toSinglePrecision(xyzToRgb, toRgb);
    ColorMath::whiteNormalisedToSinglePrecision(rgbToXyz, toNormalisedXyz);

    const std::size_t w = static_cast<std::size_t>(width);
    // One block holds the three channel rows and is reused for each picture row.
    std::vector<float> rows(3 * w);
    float* R = rows.data();
    float* G = R + w;
    float* B = G + w;
    const float never = std::numeric_limits<float>::infinity();
    for (int y = 0; y < height; ++y) {
        ColorMath::rgbRowFromLabRowScaledChroma(L[y], a[y], b[y], R, G, B, toRgb, never, 1.f, 1.f, width);
        softLightRow(R, width, k);
        softLightRow(G, width, k);
        softLightRow(B, width, k);
        // The Lab row is overwritten only after all three channels are blended, since they were
        // all derived from its old values.
        ColorMath::labRowFromRgbRow(R, G, B, L[y], a[y], b[y], toNormalisedXyz, width);
    }
}

} // namespace kxengine
