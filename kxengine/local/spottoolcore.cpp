// The spot tool core: whole-picture adjustment and the inverse merge.
#include "kxengine/local/spottoolcore.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotexposurechroma.h"
#include "kxengine/local/spotmergescope.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

namespace {

// Applies one tool to a full copy of the original and blends that copy back by position and
// colour, while the spot's core gets its original values. applySpotToolCore has adjust change only
// the copy, so a refused adjustment returns before transformed is written. The merge loop then
// weighs the change by the transition zone and by a colour distance measured on a blurred original
// or mask. The copy and the blurred planes are made before that loop, which reads each original
// sample before writing it, so original and transformed may be one picture.
bool hasEntries(const LUTf* table) { return table != nullptr && table->getSize() != 0; }

// The colour-and-light adjustment: chroma by the chroma curve, lightness by
// the lightness curve, both read on the original.
void adjustColorLight(const SpotToolCoreTables& tables, const LabPlanes& original, LabPlanes& adjusted)
{
    const bool chroma = hasEntries(tables.chromaTable) && tables.chromaTableUsed;
    const bool lightness = hasEntries(tables.lightnessCurveTable) && tables.lightnessCurveUsed;
    for (int y = 0; y < original.height; ++y) {
        for (int x = 0; x < original.width; ++x) {
            const float a = original.a[y][x];
            const float b = original.b[y][x];
            if (chroma) {
                const float C = std::sqrt(a * a + b * b);
                const float q = (*tables.chromaTable)[tables.chromaScale * C];
                // r measures how far the curve lifts the chroma: a curve that returns its input
                // gives about 0, one that doubles it gives 25 and so a factor of 1.25. Curves that
                // lower the chroma give r below 0 and leave it alone, and the factor stops at 2.4.
                // The small constant keeps the division defined for a grey pixel.
                const float r = q / ((C + 0.00001f) * tables.chromaScale) * 25.f - 25.f;
                const float f = r > 140.f ? 2.4f : (r > 0.f ? 1.f + 0.01f * r : 1.f);
                adjusted.a[y][x] = a * f;
                adjusted.b[y][x] = b * f;
            }
            if (lightness) {
                // The table is read at twice the lightness and its value halved, so an identity
                // table changes nothing: 10000 reads entry 20000 and returns to 10000.
                adjusted.L[y][x] = (*tables.lightnessCurveTable)[2.f * original.L[y][x]] * 0.5f;
            }
        }
    }
}

// The exposure adjustment after its core: the exposure curve, the shadows
// pass and the chroma compensation.
void finishExposure(ImageOps& ops, const SpotWorkingParameters& lp, const SpotToolCoreTables& tables,
                    const LabPlanes& original, LabPlanes& adjusted, int scale)
{
    // The shadows pass is dropped only when there is neither an exposure curve nor any
    // compensation. With a curve present it runs even at compensation 0.
    bool shadowsPass = true;
    if (hasEntries(tables.exposureCurveTable)) {
        for (int y = 0; y < adjusted.height; ++y) {
            for (int x = 0; x < adjusted.width; ++x) {
                // Reads the adjusted lightness, not the original, so the curve acts on top of what
                // the exposure core produced.
                adjusted.L[y][x] = (*tables.exposureCurveTable)[2.f * adjusted.L[y][x]] * 0.5f;
            }
        }
    } else if (lp.exposureCompensation == 0.f) {
        shadowsPass = false;
    }
    if (shadowsPass && lp.exposureShadows > 0) {
        ops.applyShadowsHighlights(&adjusted, true, true, 0, lp.exposureShadows, 40, scale, 0, lp.exposureShadowWidth);
    }
    // Comes last so that it gets the final lightness, after the curve and the shadows pass, next
    // to the original.
    if (lp.exposureChromaCompensation != 0.f) {
        compensateExposureChroma(lp.exposureChromaCompensation, original, adjusted, adjusted.width, adjusted.height);
    }
}

// Step B: false when the type's adjustment is not there.
bool adjust(ImageOps& ops, bool toneEqualizerActive, bool useSpotGamma, int spotIndex, unsigned toolType,
            SpotWorkingParameters& lp, const SpotToolCoreTables& tables, const LabPlanes& original,
            LabPlanes& adjusted, float hueRef, float chromaRef, float lightnessRef, int scale)
{
    switch (toolType) {
    case ShadowsHighlightsCore:
        if (lp.shadowsHighlightsMethodCode == 1) {
            return adjustByToneEqualizer(ops, lp, spotIndex, adjusted, toneEqualizerActive, useSpotGamma, scale);
        }
        ops.applyShadowsHighlights(&adjusted, lp.shadowsHighlightsActive, true, lp.shadowsHighlightsHighlights,
                                   lp.shadowsHighlightsShadows, lp.shadowsHighlightsRadius, scale,
                                   lp.shadowsHighlightsHighlightWidth, lp.shadowsHighlightsShadowWidth);
        return true;
    case ExposureToolCore:
        // This call passes the lightness reference before the chroma one, the reverse of adjust's
        // own order. All are floats, so swapping them would still compile.
        if (!adjustByExposureCore(ops, lp, original, adjusted, tables, hueRef, lightnessRef, chromaRef)) {
            return false;
        }
        finishExposure(ops, lp, tables, original, adjusted, scale);
        return true;
    case ColorLightCore:
        adjustColorLight(tables, original, adjusted);
        return true;
    default:
        return false;
    }
}

} // namespace

bool applySpotToolCore(ImageOps& ops, bool toneEqualizerActive, bool useSpotGamma, int spotIndex, unsigned toolType,
                       SpotWorkingParameters& params, const LabPlanes* originalMask, const SpotToolCoreTables& tables,
                       const LabPlanes& original, LabPlanes& transformed, int cx, int cy, float hueRef,
                       float chromaRef, float lightnessRef, int scale)
{
    if (transformed.width != original.width || transformed.height != original.height) {
        return false;
    }
    // The blur sigmas below divide by scale, so it must not be 0.
    scale = std::max(scale, 1);
    SpotWorkingParameters& lp = params;
    LabPlanes adjusted(original);
    if (!adjust(ops, toneEqualizerActive, useSpotGamma, spotIndex, toolType, lp, tables, original, adjusted, hueRef,
                chromaRef, lightnessRef, scale)) {
        return false;
    }

    // Colour and light is the default set; the other two types replace all three values with their
    // own.
    int sensitivity = lp.colorSensitivity;
    float scopeBlur = lp.colorScopeBlur;
    bool maskSwitch = lp.colorInverseMaskEnabled;
    if (toolType == ExposureToolCore) {
        sensitivity = lp.exposureSensitivity;
        scopeBlur = lp.exposureScopeBlur;
        maskSwitch = lp.exposureInverseMaskEnabled;
    } else if (toolType == ShadowsHighlightsCore) {
        sensitivity = lp.shadowsHighlightsSensitivity;
        scopeBlur = lp.shadowsHighlightsScopeBlur;
        maskSwitch = lp.shadowsHighlightsInverseMaskEnabled;
    }
    const float S = static_cast<float>(scale);
    // A mask of another size is ignored, and the colour distance then falls back to the blurred
    // original.
    const bool useMask = maskSwitch && originalMask != nullptr && originalMask->width == original.width &&
                         originalMask->height == original.height;
    const std::unique_ptr<LabPlanes> blurredMask = useMask ? blurredCopy(*originalMask, 3.f / S) : nullptr;
    // The scope blur shrinks with the preview scale: a scopeBlur of 10 gives sigma 4 at scale 1
    // and 2 at scale 2.
    const std::unique_ptr<LabPlanes> blurredOriginal = blurredCopy(original, (0.2f * scopeBlur + 2.f) / S);
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, sensitivity);
    const bool colorLight = toolType == ColorLightCore;
    const bool keepsLightness = lp.colorLightness == 0.f && lp.colorContrast == 0;
    const bool toBlack = lp.colorLightness == -100.f;
    const bool curveTarget = hasEntries(tables.lightnessTable);

    for (int y = 0; y < original.height; ++y) {
        for (int x = 0; x < original.width; ++x) {
            // A reference, so the raised value is stored in the blurred plane and is what the
            // scope reads when no mask is used. Small negative values become positive too: -0.005
            // turns into 0.01.
            float& blurredB = blurredOriginal->b[y][x];
            if (std::fabs(blurredB) < 0.01f) {
                blurredB = 0.01f;
            }
            // Near-black pixels, up to about 3.28 engine units in the blurred original, are
            // skipped, and transformed keeps what it already held there. The test uses the blurred
            // original even when a mask drives the scope.
            if (blurredOriginal->L[y][x] / 327.68f <= 0.01f) {
                continue;
            }
            int zone;
            float lambda;
            mergeTransition(lp, y, x, cx, cy, zone, lambda);
            const float oL = original.L[y][x];
            const float oA = original.a[y][x];
            const float oB = original.b[y][x];
            // The write matters when transformed is a separate picture, which may hold other
            // values here.
            if (zone == kSpotCore) {
                transformed.L[y][x] = oL;
                transformed.a[y][x] = oA;
                transformed.b[y][x] = oB;
                continue;
            }
            const LabPlanes& R = blurredMask ? *blurredMask : *blurredOriginal;
            const float w = scope.weight(scope.distance(R.L[y][x], R.a[y][x], R.b[y][x]));
            // In the transition band a lambda of 0.25 leaves a share of 0.75; with a scope weight
            // of 0.5 the change is then applied at e = 0.375.
            const float outside = zone == kSpotOutside ? 1.f : 1.f - lambda;
            const float e = w * outside;
            const float jL = adjusted.L[y][x];
            const float jA = adjusted.a[y][x];
            const float jB = adjusted.b[y][x];
            float L;
            float a;
            float b;
            if (!colorLight) {
                L = oL + e * (jL - oL);
                a = oA + e * (jA - oA);
                b = oB + e * (jB - oB);
            } else {
                // Written as a factor so that the chroma gain k can multiply it: with oA = 100, jA
                // = 120 and e = 0.5, fa is 1.1 and the sample becomes 110 before k. The small
                // constant only avoids dividing by zero; a zero sample stays zero.
                const float fa = (jA - oA) * e / (oA + (oA == 0.f ? 0.0001f : 0.f)) + 1.f;
                const float fb = (jB - oB) * e / (oB + (oB == 0.f ? 0.0001f : 0.f)) + 1.f;
                // The lightness target is the original when lightness and contrast are both 0,
                // black at lightness -100, and otherwise the table, read at oL itself and not at
                // twice it.
                const float T = keepsLightness ? oL : (toBlack ? 0.f : (curveTarget ? (*tables.lightnessTable)[oL] : oL));
                float k;
                // Below 75 the colour scope also limits the lightness target and the chroma gain;
                // from 75 on these two follow position alone, while the curve changes keep their
                // scope weight. With colorChroma 50, w 0.5 and outside 1, k is 1.25 below the
                // limit and 1.5 from it on.
                if (lp.colorSensitivity < 75) {
                    L = (jL - oL) * e + oL + e * (T - oL);
                    k = (w * static_cast<float>(lp.colorChroma) * outside + 100.f) / 100.f;
                } else {
                    L = (jL - oL) * e + oL + outside * (T - oL);
                    k = (static_cast<float>(lp.colorChroma) * outside + 100.f) / 100.f;
                }
                a = fa * oA * k;
                b = fb * oB * k;
            }
            transformed.L[y][x] = clampL(L);
            transformed.a[y][x] = clampAB(a);
            transformed.b[y][x] = clampAB(b);
        }
    }
    return true;
}

} // namespace kxengine
