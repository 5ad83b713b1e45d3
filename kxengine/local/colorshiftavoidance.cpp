// Colour-shift avoidance, the last step of a spot: inside the spot's shape
// every pixel's chroma is limited by lightness and hue, the colour is fitted
// into the working gamut, and where colour and light changed the chroma the
// hue gets the Munsell correction against the original. Engine Lab units.
#include <cmath>
#include <vector>

#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/munsellcorrection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// The chroma a colour of lightness L (L*) and hue h (radians) may keep.
float chromaLimit(float L, float h)
{
    // Bands run from light to dark and the first match wins, so each later test may assume L is
    // below the earlier bounds. At L = 80 a hue of 2.0 keeps up to 130 and a hue of 0.5 up to 80;
    // at L = 50 the limit is 100 whatever the hue.
    if (L >= 95.f) {
        return (h > 1.5f && h < 2.f) ? 120.f : (h > 0.7f && h <= 1.5f) ? 60.f : 40.f;
    }
    if (L > 75.f) {
        if (h > 1.f && h < 3.14f) {
            return 130.f;
        }
        return ((h > -0.4f && h <= 1.f) || (h > -3.15f && h < -2.f)) ? 80.f : 60.f;
    }
    if (L > 35.f) {
        return 100.f;
    }
    if (L > 20.f) {
        return (h > -2.f && h < -1.f) ? 120.f : 80.f;
    }
    if (L > 7.f) {
        return (h > -1.8f && h < -1.f) ? 120.f : 60.f;
    }
    return (h > -1.6f && h < -1.f) ? 80.f : 40.f;
}

} // namespace

SpotBlockResult runColorShiftAvoidance(SpotToolContext& ctx)
{
    if (!ctx.spot.SpotFlag4) { // avoidColorShift
        return SpotBlockResult::Continue;
    }
    const SpotWorkingParameters& lp = ctx.lp;
    const ProcessingSettings& settings = *ctx.ops.settings;
    const Matrix3x3& matrix = ICCStore::instance()->xyzToRgbMatrix(settings.colorManagement.WorkingProfile);
    // The gamut fit below takes a single precision array, so the matrix is converted once here
    // instead of for each pixel.
    float xyzToRgb[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            xyzToRgb[i][j] = static_cast<float>(matrix[i][j]);
        }
    }
    const bool highlights = settings.exposure.HighlightReconstruction;
    const float t = lp.transitionValue / 100.f;
    LabPlanes& output = ctx.transformed;
    const LabPlanes& input = ctx.original;
    const int width = output.width;
    std::vector<float> hue(static_cast<std::size_t>(width));
    std::vector<float> chroma(static_cast<std::size_t>(width));
    std::vector<float> unitA(static_cast<std::size_t>(width));
    std::vector<float> unitB(static_cast<std::size_t>(width));
    for (int row = 0; row < output.height; ++row) {
        const float y = static_cast<float>(row + ctx.cy);
        // Rows are compared in full-picture positions, and the extents above (lyT) and below (ly)
        // the centre may differ.
        if (y < lp.yc - lp.lyT || y > lp.yc + lp.ly) {
            continue;
        }
        // Hue, chroma and direction are read for the whole row before the second loop overwrites a
        // and b. Dividing by 327.68 turns engine units into L* and chroma units, which the limits
        // expect.
        for (int x = 0; x < width; ++x) {
            const float a = output.a[row][x];
            const float b = output.b[row][x];
            const float c = std::sqrt(a * a + b * b);
            hue[x] = fastAtan2f(b, a);
            chroma[x] = c / 327.68f;
            // A grey pixel has no direction; (1, 0) stands in so that 0/0 never reaches the
            // products below.
            unitA[x] = c > 0.f ? a / c : 1.f;
            unitB[x] = c > 0.f ? b / c : 0.f;
        }
        for (int x = 0; x < width; ++x) {
            int zone = kSpotOutside;
            float weight = 1.f;
            spotTransitionWeight(static_cast<float>(x + ctx.cx), y, t, lp, zone, weight);
            // The zone alone decides: a pixel in any zone but the outside one gets the correction
            // in full.
            if (zone == kSpotOutside) {
                continue;
            }
            float L = output.L[row][x] / 327.68f;
            // The limit can only lower the chroma: at L = 50 a chroma of 130 becomes 100, while 70
            // stays.
            float C = std::min(chromaLimit(L, hue[x]), chroma[x]);
            // The direction goes in as sine (unitB), then cosine (unitA). L and C are passed by
            // address, which is why L is written back as well.
            ColorMath::fitLchIntoGamutF(unitB[x], unitA[x], &L, &C, xyzToRgb, highlights, 0.15f, 0.92f);
            output.L[row][x] = L * 327.68f;
            output.a[row][x] = C * 327.68f * unitA[x];
            output.b[row][x] = C * 327.68f * unitB[x];
            if (lp.colorChroma == 0) {
                continue;
            }
            const float ia = input.a[row][x];
            const float ib = input.b[row][x];
            const float L0 = input.L[row][x] / 327.68f;
            const float C0 = std::sqrt(ia * ia + ib * ib) / 327.68f;
            float correction = 0.f;
            float lightnessCorrection = 0.f;
            ColorMath::munsellHueCorrection(true, L, L0, hue[x], C, C0, correction, lightnessCorrection);
            // The lightness part counts only while the main correction is small: 0.010 with a
            // lightness part of 0.004 turns the hue by 0.014 radians, but 0.020 with the same part
            // turns it by 0.020.
            const float turned = hue[x] + correction + (std::fabs(correction) < 0.015f ? lightnessCorrection : 0.f);
            output.a[row][x] = C * 327.68f * std::cos(turned);
            output.b[row][x] = C * 327.68f * std::sin(turned);
        }
    }
    return SpotBlockResult::Continue;
}

} // namespace kxengine
