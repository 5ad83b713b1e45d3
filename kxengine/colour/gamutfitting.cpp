// Gamut fitting in LCh: the shared pass loop and its four forms, which differ
// in XYZ scale, matrix precision, lightness floor and whether blue hues get
// their extra floors. See gamutfitting.h.
#include "kxengine/colour/gamutfitting.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/gamutfitrules.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/fastmath.h"

namespace kxengine {
namespace ColorMath {

namespace {

using namespace gamutfit;

struct LoopLimits {
    float lightnessFloor;
    float top;
    bool blueFloors;
};

// What the blue floors need of the hue: an angle known on entry, or one that
// is formed from the pair on first use (NaN angle of fitLchIntoGamut).
struct HueAngle {
    float angle;
    bool pending;
};

// Out-of-range arguments that would make the loop produce NaN or never end.
inline void sanitiseInputs(float& sinH, float& cosH, float& L, float& C, float& lStep, float& chromaFactor)
{
    if (!(std::isfinite(sinH) && std::isfinite(cosH))) {
        sinH = 0.f;
        cosH = 1.f;
        C = 0.f;
    }
    if (L != L) {
        L = 0.f;
    } else {
        L = std::min(std::max(L, -kFitLightnessLimit), kFitLightnessLimit);
    }
    if (C != C) {
        C = 0.f;
    } else if (std::isinf(C)) {
        C = std::copysign(kFitChromaCeiling, C);
    }
    if (!std::isfinite(lStep)) {
        lStep = kDefaultLStep;
    }
    if (!(chromaFactor >= 0.f && chromaFactor < 1.f)) {
        chromaFactor = kDefaultChromaFactor;
    }
}

// toRgb(L, C, r, g, b) converts one LCh colour of the fixed hue. Inlined per
// form, so the loop carries no indirect call.
template <typename ToRgb>
inline void fitLoop(ToRgb toRgb, HueAngle hue, float sinH, float cosH, float& L, float& C, float& r, float& g,
                    float& b, bool allowAbove, float lStep, float chromaFactor, const LoopLimits& limits)
{
    const float chromaOnEntry = C;
    for (int pass = 1;; ++pass) {
        toRgb(L, C, r, g, b);
        // Written so that a NaN channel counts as low: it comes from a chroma
        // too large for float, which the ceiling below cures, or from a
        // broken matrix, which the pass cap ends.
        const bool low = !(r >= 0.f && g >= 0.f && b >= 0.f);
        if (!low) {
            if (allowAbove) {
                return;
            }
            const float largest = std::max(r, std::max(g, b));
            const float smallest = std::min(r, std::min(g, b));
            if (!(largest > limits.top && smallest <= limits.top)) {
                return;
            }
        }

        if (pass >= kMaxFitPasses) {
            // Only a degenerate matrix or step gets here; the grey of the
            // lightness is inside any working space.
            C = 0.f;
            L = std::min(std::max(L, limits.lightnessFloor), kLightnessReset);
            toRgb(L, C, r, g, b);
            if (!(std::isfinite(r) && std::isfinite(g) && std::isfinite(b))) {
                r = g = b = 0.f;
            }
            return;
        }
        if (std::fabs(C) > kFitChromaCeiling) {
            C = std::copysign(kFitChromaCeiling, C);
        }

        if (low) {
            if (L < limits.lightnessFloor) {
                L = limits.lightnessFloor;
            }
            if (limits.blueFloors) {
                if (hue.pending) {
                    hue.angle = fastAtan2f(chromaOnEntry * sinH * labScale, chromaOnEntry * cosH * labScale);
                    hue.pending = false;
                }
                if (isBlueHue(hue.angle)) {
                    L = std::max(L, blueLightnessFloor(C));
                }
            }
            C *= chromaFactor;
            if (C <= kChromaThreshold) {
                L += lStep;
            }
        } else {
            if (L > kLightnessCeiling) {
                L = kLightnessReset;
            }
            C *= chromaFactor;
            if (C <= kChromaThreshold) {
                L -= lStep;
            }
        }
    }
}

// CIE f of the three Lab axes for one LCh colour (L* units).
struct LabF {
    float fx, fy, fz;
};

inline LabF labF(float L, float C, float sinH, float cosH)
{
    const float fy = oneOver116 * L + sixteenOver116;
    return {C * cosH * oneOver500 + fy, fy, fy - C * sinH * oneOver200};
}

} // namespace

void fitLchIntoGamutByHue(float h, float* L, float* C, float* R, float* G, float* B, const double xyzToRgb[3][3],
                          bool allowAbove, float lStep, float chromaFactor)
{
    float sinH, cosH;
    fastSinCosf(h, sinH, cosH);
    float l = *L, c = *C, r, g, b;
    sanitiseInputs(sinH, cosH, l, c, lStep, chromaFactor);
    const auto toRgb = [&](float lv, float cv, float& ro, float& go, float& bo) {
        const LabF f = labF(lv, cv, sinH, cosH);
        const float x = inverseF(f.fx) * 65535.f * d50WhiteX;
        const float z = inverseF(f.fz) * 65535.f * d50WhiteZ;
        const float y = lv > lightnessBoundary ? f.fy * f.fy * f.fy * 65535.f
                                               : static_cast<float>(lv * 65535.0 / kappa);
        rgbFromXyz(x, y, z, ro, go, bo, xyzToRgb);
    };
    fitLoop(toRgb, {h, false}, sinH, cosH, l, c, r, g, b, allowAbove, lStep, chromaFactor,
            {kLightnessFloor, 65535.f, true});
    *L = l;
    *C = c;
    *R = r;
    *G = g;
    *B = b;
}

void fitLchIntoGamut(float h, float sinH, float cosH, float* L, float* C, float* R, float* G, float* B,
                     const double xyzToRgb[3][3], bool allowAbove, float lStep, float chromaFactor)
{
    float l = *L, c = *C, r, g, b;
    sanitiseInputs(sinH, cosH, l, c, lStep, chromaFactor);
    const auto toRgb = [&](float lv, float cv, float& ro, float& go, float& bo) {
        const LabF f = labF(lv, cv, sinH, cosH);
        const float x = inverseF(f.fx) * 65535.f * d50WhiteX;
        const float z = inverseF(f.fz) * 65535.f * d50WhiteZ;
        const float y = lv > lightnessBoundary ? f.fy * f.fy * f.fy * 65535.f : lv * 65535.f / kappaF;
        rgbFromXyz(x, y, z, ro, go, bo, xyzToRgb);
    };
    fitLoop(toRgb, {h, h != h}, sinH, cosH, l, c, r, g, b, allowAbove, lStep, chromaFactor,
            {kLightnessFloor, 65535.f, true});
    *L = l;
    *C = c;
    *R = r;
    *G = g;
    *B = b;
}

void fitLchIntoGamutWithHueF(float h, float sinH, float cosH, float* L, float* C, float* saturation,
                             const float xyzToRgb[3][3], bool allowAbove, float lStep, float chromaFactor)
{
    float l = *L, c = *C, r, g, b;
    sanitiseInputs(sinH, cosH, l, c, lStep, chromaFactor);
    const auto toRgb = [&](float lv, float cv, float& ro, float& go, float& bo) {
        const LabF f = labF(lv, cv, sinH, cosH);
        const float x = inverseF(f.fx) * d50WhiteX;
        const float z = inverseF(f.fz) * d50WhiteZ;
        const float y = lv > lightnessBoundary ? f.fy * f.fy * f.fy : lv / kappaF;
        rgbFromXyzF(x, y, z, ro, go, bo, xyzToRgb);
    };
    fitLoop(toRgb, {h, false}, sinH, cosH, l, c, r, g, b, allowAbove, lStep, chromaFactor,
            {kLightnessFloor, 1.f, true});
    *L = l;
    *C = c;
    // Black has no saturation; 0 rather than the 0/0 of the ratio.
    const float largest = std::max(r, std::max(g, b));
    const float smallest = std::min(r, std::min(g, b));
    *saturation = largest > 0.f ? 1.f - smallest / largest : 0.f;
}

void fitLchIntoGamutF(float sinH, float cosH, float* L, float* C, const float xyzToRgb[3][3], bool allowAbove,
                      float lStep, float chromaFactor)
{
    float l = *L, c = *C, r, g, b;
    sanitiseInputs(sinH, cosH, l, c, lStep, chromaFactor);
    const auto toRgb = [&](float lv, float cv, float& ro, float& go, float& bo) {
        const LabF f = labF(lv, cv, sinH, cosH);
        const float x = inverseF(f.fx) * 65535.f * d50WhiteX;
        const float z = inverseF(f.fz) * 65535.f * d50WhiteZ;
        const float y = lv > lightnessBoundary ? f.fy * f.fy * f.fy * 65535.f : lv * 65535.f / kappaF;
        rgbFromXyzF(x, y, z, ro, go, bo, xyzToRgb);
    };
    fitLoop(toRgb, {0.f, false}, sinH, cosH, l, c, r, g, b, allowAbove, lStep, chromaFactor, {0.01f, 65535.f, false});
    *L = l;
    *C = c;
}

} // namespace ColorMath
} // namespace kxengine
