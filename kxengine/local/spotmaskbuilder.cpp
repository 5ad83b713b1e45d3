// Building a spot tool's mask, step by step.
#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/local/spotmaskbuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kxengine/array2D.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/filters/dctgaussianblur.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/local/gammaslopetable.h"
#include "kxengine/local/poissonreconstruction.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotmaskshaping.h"
#include "kxengine/local/spotscopemap.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/fattalsettings.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// Turns one area of a picture into a spot tool's mask and applies it. buildSpotMask drives the
// helpers in a fixed order: chroma normaliser, structure and contrast terms, curves, smoothing,
// the optional shaping steps, a last blur, then applySpotMask. The curve step writes its result
// both to the mask and to MaskPlanes; the smoothing touches the planes alone, and transferPlanes
// writes them back over the mask, so these three depend on their order. From there on the steps
// change the mask in place, and an optional copy keeps the unsmoothed state for the
// colour-distance blend.
inline float clampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The planes the per-pixel step fills and the later steps shape.
struct MaskPlanes {
    array2D<float> lightness; // mask L / 32768
    array2D<float> chroma;    // sqrt(a^2 + b^2) / 32768 of the mask colour
    array2D<float> hue;       // its angle
    // Taken from the picture and not from the mask, so the guided filter follows picture edges
    // while it smooths the mask.
    array2D<float> guide;     // Y of the source lightness / 32768
    MaskPlanes(int w, int h) : lightness(w, h), chroma(w, h), hue(w, h), guide(w, h) {}
};

// Optional planes of the structure and contrast terms.
struct MaskTerms {
    bool structure = false;
    float structureStrength = 0.f;
    array2D<float> structureMask;
    // Set only once blurred holds finished data; maskFromCurves tests it before reading that
    // plane.
    bool blurredMix = false; // the contrast term with the blurred lightness mixed in
    array2D<float> blurred;  // max(0, blurred) + (L - max(0, blurred)) contrast
};

// Step 1: the area's a and b from the base image into source, and the
// chroma normaliser fab (mean plus widened deviation of |a| and |b|).
float copyChromaAndNormaliser(const SpotMaskRequest& r, LabPlanes& source, const LabPlanes& baseImage)
{
    const int w = r.width;
    const int h = r.height;
    double sum = 0.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float a = baseImage.a[r.areaTop + y][r.areaLeft + x];
            const float b = baseImage.b[r.areaTop + y][r.areaLeft + x];
            // Only a and b are copied: source.L must already hold the area's lightness, which the
            // later steps read.
            source.a[y][x] = a;
            source.b[y][x] = b;
            sum += std::fabs(a) + std::fabs(b);
        }
    }
    const double N = static_cast<double>(w) * h;
    // buildSpotMask calls this before it tests the size, so an area of zero width or height must
    // leave here, ahead of the divisions by N.
    if (N < 1.0) {
        return 50.f;
    }
    const double mean = sum / (2.0 * N);
    double spread = 0.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double da = std::fabs(source.a[y][x]) - mean;
            const double db = std::fabs(source.b[y][x]) - mean;
            spread += da * da + db * db;
        }
    }
    // The sum over both channels is divided by the pixel count, not twice that, which widens the
    // deviation. One pixel with a = 3 and b = 5 has mean 4, spread 2 and deviation 1.414, so fab
    // is 5.414 at chromaFactor 0.
    const double deviation = std::sqrt(spread / N);
    // Negative factors act more gently: +50 scales the deviation by 1 + 1.75 = 2.75, -50 by 1 -
    // 0.9 = 0.1.
    const double k = r.chromaFactor >= 0.f ? 0.035 : 0.018;
    const float fab = static_cast<float>(mean + deviation * (1.0 + k * r.chromaFactor));
    // A neutral area gives 0 and a strongly negative chromaFactor can go below it. maskFromCurves
    // divides by fab, so it must stay positive.
    return fab > 0.f ? fab : 50.f;
}

// The size comes from the target, and nothing is clipped: the rectangle at (left, top) must lie
// wholly inside the source picture.
void copyArea(const LabPlanes& from, int left, int top, LabPlanes& to)
{
    for (int y = 0; y < to.height; ++y) {
        std::copy(from.L[top + y] + left, from.L[top + y] + left + to.width, to.L[y]);
        std::copy(from.a[top + y] + left, from.a[top + y] + left + to.width, to.a[y]);
        std::copy(from.b[top + y] + left, from.b[top + y] + left + to.width, to.b[y]);
    }
}

// Steps 4 and 5: the structure term and the contrast term.
MaskTerms buildTerms(const SpotMaskRequest& r, const LabPlanes& source)
{
    const int w = r.width;
    const int h = r.height;
    const float S = static_cast<float>(r.scale);
    MaskTerms terms;
    float threshold = 0.f;
    // Blurring without a structure strength still brings in a weak structure term. Its threshold
    // of 4 is what the formula below gives for a strength of 0.1; a strength of 0.5 gives 3.6.
    // Negative strengths leave the term out.
    if (r.blurRadius >= 0.25f && r.structureStrength == 0.f) {
        terms.structure = true;
        terms.structureStrength = 0.1f;
        threshold = 4.f;
    } else if (r.structureStrength > 0.f) {
        terms.structure = true;
        terms.structureStrength = r.structureStrength;
        threshold = 4.1f - r.structureStrength;
    }
    if (terms.structure) {
        terms.structureMask.resize(w, h);
        contrastBlendMask(source.L, terms.structureMask.rows.data(), w, h, threshold, false);
        const float sigma = std::fabs(r.radius * 0.1f) * 0.02f / S;
        if (sigma > 0.f) {
            gaussianFilterPlane(terms.structureMask.rows.data(), terms.structureMask.rows.data(), w, h, sigma);
        }
    }
    if (!(r.contrastThreshold > 0.f)) {
        return terms;
    }
    array2D<float> contrast(w, h);
    float contrastThreshold = r.contrastThreshold;
    contrastBlendMask(source.L, contrast.rows.data(), w, h, contrastThreshold, false);
    const float sigma = (std::fabs(r.radius) * 0.002f + 0.25f) / S;
    // The cosine-blur mode raises small sigmas to 0.3. At scale 1 that covers radii under 25,
    // since 25 x 0.002 + 0.25 = 0.3.
    if (r.useDctBlur && sigma < 0.3f) {
        gaussianFilterPlane(contrast.rows.data(), contrast.rows.data(), w, h, 0.3);
    } else if (sigma > 0.f) {
        gaussianFilterPlane(contrast.rows.data(), contrast.rows.data(), w, h, sigma);
    }
    if (r.blurRadius < 0.25f) {
        return terms;
    }
    terms.blurred.resize(w, h);
    const float blurSigma = r.blurRadius / S;
    bool blurred = true;
    if (r.useDctBlur) {
        // A cosine blur that cannot get its buffers leaves the term out.
        blurred = dctGaussianBlur(source.L, terms.blurred.rows.data(), w, h, blurSigma);
    } else {
        array2D<float> copy(w, h, source.L, 0);
        gaussianFilterPlane(copy.rows.data(), terms.blurred.rows.data(), w, h, blurSigma);
    }
    if (!blurred) {
        terms.blurred.free();
        return terms;
    }
    terms.blurredMix = true;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float B = std::max(0.f, terms.blurred[y][x]);
            // The plane is reused for the mix: contrast 1 keeps the source lightness, contrast 0
            // the blurred one. With L = 20000, B = 16000 and contrast 0.25 it holds 17000, and
            // maskFromCurves later takes the difference L - 17000 = 3000 as local detail.
            terms.blurred[y][x] = B + (source.L[y][x] - B) * contrast[y][x];
        }
    }
    return terms;
}

// Step 7: the mask from the curves, pixel by pixel, into mask and planes.
void maskFromCurves(const SpotMaskRequest& r, const LabPlanes& source, const MaskTerms& terms, float fab,
                    LabPlanes& mask, MaskPlanes& planes)
{
    // These two constants fold both modes into kinv - v x kneg: a curve value of 0.3 gives the
    // weight 1 - 0.3 = 0.7 normally and 0 + 0.3 = 0.3 when inverted.
    const float kinv = r.invertMask ? 0.f : 1.f;
    const float kneg = r.invertMask ? -1.f : 1.f;
    const bool useLightness = r.lightnessCurve.active();
    const bool useChroma = !r.previewDeltaE && r.chromaCurve.active();
    const bool useHue = r.hueCurve.active();
    const bool blurPart = r.contrastThreshold > 0.f && r.blurRadius >= 0.25f && terms.blurredMix;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const float L = source.L[y][x];
            const float a = source.a[y][x];
            const float b = source.b[y][x];
            const float structure = terms.structure ? terms.structureMask[y][x] : 0.f;
            // The structure enters once: added here, or, with structureAsTool, multiplied in by
            // transferPlanes after the smoothing.
            const float structurePart = terms.structure && !r.structureAsTool ? L * structure : 0.f;
            const float blurLightness = blurPart ? (L - std::max(0.f, terms.blurred[y][x])) * (1.f - structure) : 0.f;
            float lightnessPart = 0.f;
            if (useLightness) {
                // The factor is 500 / 32768, which maps lightness onto the curve's entries: L =
                // 16384 reads entry 250.
                const float w = kinv - (*r.lightnessCurve.table)[L * 0.0152587890625f] * kneg;
                lightnessPart = w > 1.f ? 32768.f : (w > 0.f ? 32768.f * w : 0.f);
            }
            float chromaPart = 0.f;
            if (useChroma) {
                // Chroma is measured against the area's own normaliser, so a pixel whose chroma
                // equals fab reads close to entry 500, whatever the area's general saturation.
                const float v = (*r.chromaCurve.table)[(0.0001f + std::sqrt(a * a + b * b) / fab) * 500.f];
                chromaPart = clampTo(kinv - v * kneg, 0.f, 1.f);
            }
            float hueLightness = 0.f;
            float hueChroma = 0.f;
            if (useHue) {
                // The curve's hue axis is shifted by a sixth of a turn and wraps: a unit hue of
                // 0.9 becomes 1.067, then 0.067, and reads entry 33.
                double position = ColorMath::labHueToUnitHue(fastAtan2f(b, a)) + 1.0 / 6.0;
                position = position > 1.0 ? position - 1.0 : position;
                const float v = (*r.hueCurve.table)[static_cast<float>(position * 500.0)];
                const float w = clampTo(kinv - v * kneg, 0.f, 1.f);
                hueLightness = 32768.f * w;
                // The chroma curve is off in this preview too, so the mask colour becomes 0 while
                // the hue curve still shapes the lightness.
                hueChroma = r.previewDeltaE ? 0.f : w;
            }
            // The parts add up, so several active curves can saturate: 20000 from lightness and
            // 16384 from hue end at 32767.
            float maskL = clampTo(blurLightness + structurePart + lightnessPart + hueLightness, 0.f, 32767.f);
            const float chromaValue = clampTo(chromaPart + hueChroma * (1.f - r.chromaFactor * 0.01f), -42000.f, 42000.f);
            // Replaces what the curves, structure and blur gave for the lightness, and ignores
            // invertMask; the mask colour keeps its curve value.
            if (r.lightnessShortcut == 1) {
                maskL = 32768.f - L;
            }
            mask.L[y][x] = maskL;
            mask.a[y][x] = chromaValue;
            mask.b[y][x] = chromaValue;
            planes.lightness[y][x] = maskL / 32768.f;
            // Both axes carry the same value, so a positive one has the angle pi / 4 and the
            // magnitude value x 1.414. A value of 0.5 is stored as 0.707 / 32768, and
            // transferPlanes gets back 0.707 x cos(pi / 4) = 0.5. The hue plane is not smoothed.
            planes.hue[y][x] = fastAtan2f(chromaValue, chromaValue);
            planes.chroma[y][x] = std::sqrt(2.f * chromaValue * chromaValue) / 32768.f;
            planes.guide[y][x] = ColorMath::yFromLightness(L) / 32768.f;
        }
    }
}

// Step 9: guided smoothing of the chroma and lightness planes.
void smoothPlanes(const SpotMaskRequest& r, MaskPlanes& planes)
{
    if (r.radius == 0.f) {
        return;
    }
    const SoftGuidedRadii radii = softGuidedRadii(r.radius, r.scale);
    // The filter reads and writes the same plane; the guide stays unchanged, so both calls see the
    // same picture edges.
    guidedFilterPlane(planes.guide, planes.chroma, planes.chroma, radii.chroma, radii.epsilon, 0);
    guidedFilterPlane(planes.guide, planes.lightness, planes.lightness, radii.lightness, 0.2f * radii.epsilon, 0);
}

// Steps 10 and 11: lightness through the gamma table, the colour from the
// smoothed planes, then the structure and the lightness table.
void transferPlanes(const SpotMaskRequest& r, const MaskPlanes& planes, const MaskTerms& terms, LabPlanes& mask)
{
    LUTf transfer;
    fillGammaSlopeLut(r.gamma, r.slope, transfer);
    const bool structureAfter = terms.structure && r.structureAsTool;
    const bool table = r.lightnessTable.active();
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const float H = planes.hue[y][x];
            const float chroma = planes.chroma[y][x] * 32768.f;
            // The plane holds L / 32768, so the index is twice the engine lightness: 0.25 reads
            // entry 16384.
            float L = transfer[65536.f * planes.lightness[y][x]];
            // The colour is rebuilt from the smoothed magnitude, overwriting the curve step's a
            // and b. Without this the chroma smoothing would have no effect on the mask.
            mask.a[y][x] = std::cos(H) * chroma;
            mask.b[y][x] = chroma * std::sin(H);
            if (structureAfter) {
                L *= 1.f + terms.structureMask[y][x];
            }
            if (table) {
                // This table also runs on the doubled scale: L = 10000 reads entry 20000, and the
                // entry is halved on the way back. It sees the lightness after gamma and
                // structure.
                L = (*r.lightnessTable.table)[2.f * L] * 0.5f;
            }
            mask.L[y][x] = L;
        }
    }
}

// Step 15: gradient-domain tone mapping of the mask in working RGB.
void toneMapMask(ImageOps& ops, const SpotMaskRequest& r, LabPlanes& mask)
{
    FattalSettings fattal;
    fattal.Enabled = true;
    fattal.Threshold = 100;
    fattal.Amount = spotconvert::truncatedInt(r.fattalAmount);
    fattal.Anchor = spotconvert::truncatedInt(r.fattalAnchor);
    const std::string& profile = ops.settings->colorManagement.WorkingProfile;
    Imagefloat rgb(r.width, r.height);
    // The tone mapping works on RGB, so the mask makes a round trip; both conversions must use the
    // same working profile or the mask would come back shifted.
    ops.labToRgb(&mask, &rgb, profile);
    ops.ToneMapFattal02(&rgb, &fattal, 1, 0, nullptr, 0, 0, 0);
    ops.rgbToLab(&rgb, &mask, profile);
}

// Step 16: the mask pulled back to its state before the smoothing where the
// reserved picture's colour lies far from the references.
void blendByColourDistance(const SpotMaskRequest& r, const SpotWorkingParameters& lp, const LabPlanes& reservedCopy,
                           const LabPlanes& before, LabPlanes& mask)
{
    // Weights come from the reserved picture's colours, so edits already made to the base image do
    // not move them.
    array2D<float> weight(r.width, r.height);
    buildScopeWeightMap(weight.rows.data(), r.width, r.height, reservedCopy, r.hueReference, r.chromaReference,
                        r.lightnessReference, r.maxDeltaE, r.minDeltaE, r.maxDeltaELimit, r.minDeltaELimit,
                        r.exponent, r.limitScope, r.scope, lp.scopeBalanceLightness, lp.scopeBalanceHue);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const float w = weight[y][x];
            // Weight 1 keeps the shaped mask and 0 returns to the curve result: 10000 before,
            // 14000 now and weight 0.25 give 11000. The copy predates gamma, wavelet levels and
            // tone mapping as well, so their effect is pulled back too.
            mask.L[y][x] = before.L[y][x] + (mask.L[y][x] - before.L[y][x]) * w;
            mask.a[y][x] = before.a[y][x] + (mask.a[y][x] - before.a[y][x]) * w;
            mask.b[y][x] = before.b[y][x] + (mask.b[y][x] - before.b[y][x]) * w;
        }
    }
}

// Step 17: the graduated filter of channel 0 or 12 over the mask lightness.
void gradeMask(const SpotMaskRequest& r, const SpotWorkingParameters& lp, LabPlanes& mask)
{
    // The channel number must match and that channel's strength must be nonzero; otherwise the
    // mask stays as it is.
    const bool exposureChannel = r.gradientChannel == ExposureMaskGradient && lp.exposureMaskGradientStrength != 0.f;
    const bool commonChannel = r.gradientChannel == CommonMaskGradient && lp.commonMaskGradientStrength != 0.f;
    if (!exposureChannel && !commonChannel) {
        return;
    }
    GraduatedFilterData data;
    prepareSpotGraduatedFilter(lp, data, r.areaTop, r.areaLeft, r.width, r.height, r.gradientChannel);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            // x and y count from the area's corner, because the filter was prepared with the
            // area's offset. Only the lightness is graded.
            mask.L[y][x] *= ImageOps::graduatedFilterFactor(data, x, y);
        }
    }
}

// Step 18: the mask lightness by its thresholded Laplacian, or rebuilt from
// it; a step whose transform cannot be had is left out.
void laplacianOfMask(const SpotMaskRequest& r, LabPlanes& mask)
{
    const std::size_t count = static_cast<std::size_t>(r.width) * r.height;
    // The result goes to a separate buffer and is copied over only on success, so a failed
    // transform leaves the mask lightness intact.
    std::vector<float> out(count);
    float* lightness = mask.L[0]; // the L plane is one block
    const bool done = r.usePoissonLaplacian
                          ? poissonReconstruct(lightness, out.data(), r.width, r.height, 12.f * r.laplacianStrength,
                                               1.f, nullptr, PoissonView::Result, false, true)
                          : laplacianThreshold(out.data(), lightness, r.width, r.height, 200.f * r.laplacianStrength);
    if (done) {
        std::copy(out.begin(), out.end(), lightness);
    }
}

} // namespace

SoftGuidedRadii softGuidedRadii(float radius, int scale)
{
    // The scale is a divisor below, so zero and negative values are raised to 1.
    scale = std::max(scale, 1);
    const float f = radius < 0.f ? -1.f / radius : radius + 1.f;
    SoftGuidedRadii radii;
    // 4 / scale and 25 / scale are integer divisions: scale 3 gives 1 and 8, and a scale above 4
    // gives 0 for chroma, where the floor of 1 takes over. At scale 1, radius 10 gives f = 11 and
    // radii 44 and 275; radius -5 gives f = 0.2 and radii 1 and 5.
    radii.chroma = std::max(1, spotconvert::truncatedInt(static_cast<float>(4 / scale) * f + 0.5f));
    radii.lightness = std::max(1, spotconvert::truncatedInt(static_cast<float>(25 / scale) * f + 0.5f));
    radii.epsilon = radius < 0.f ? 0.001f : 0.0000499f * radius + 0.00001f;
    return radii;
}

void buildSpotMask(ImageOps& ops, const SpotMaskRequest& request, const SpotWorkingParameters& lp, LabPlanes& source,
                   LabPlanes& mask, LabPlanes& appliedMask, LabPlanes& baseImage, const LabPlanes& reservedImage)
{
    SpotMaskRequest r = request;
    r.scale = std::max(r.scale, 1);
    // Runs ahead of the gate because callers get the area's a and b in source even when no mask is
    // wanted.
    const float fab = copyChromaAndNormaliser(r, source, baseImage);
    if (!spotMaskWanted(r) || r.width <= 0 || r.height <= 0) {
        return;
    }
    copyArea(baseImage, r.areaLeft, r.areaTop, mask);
    // An area-sized copy lets the colour-distance blend index the reserved picture with the same
    // coordinates as the mask.
    LabPlanes reservedCopy(r.width, r.height);
    copyArea(reservedImage, r.areaLeft, r.areaTop, reservedCopy);

    const MaskTerms terms = buildTerms(r, source);
    const bool rotateHue = spotCurveLeavesNeutral(r.hueRotationCurve);
    MaskPlanes planes(r.width, r.height);
    maskFromCurves(r, source, terms, fab, mask, planes);
    std::unique_ptr<LabPlanes> beforeSmoothing;
    if (r.deltaEBlend) {
        // Must be taken between the curves and transferPlanes, which overwrites the mask. An empty
        // pointer later means that no blend is wanted.
        beforeSmoothing = std::make_unique<LabPlanes>(mask);
    }
    smoothPlanes(r, planes);
    transferPlanes(r, planes, terms, mask);

    if (r.maskShadows > 0) {
        ops.applyShadowsHighlights(&mask, true, true, 0, r.maskShadows, 40, r.scale, 0, 60);
    }
    if (r.maskHighlights > 0) {
        ops.applyShadowsHighlights(&mask, true, true, r.maskHighlights, 0, 40, r.scale, 50, 0);
    }
    // A neutral curve skips the step. On failure the return also skips applySpotMask, so
    // appliedMask and the base image stay untouched.
    if (spotCurveLeavesNeutral(r.waveletCurve) &&
        !applyMaskWaveletLevels(mask.L[0], r.width, r.height, r.scale, lp.waveletFilterLength, r)) {
        return;
    }
    if (rotateHue) {
        rotateMaskHue(mask, r.hueRotationCurve);
    }
    if (r.fattalAmount > 1.f) {
        toneMapMask(ops, r, mask);
    }
    // The gradient, the Laplacian and the final blur come after this blend, so the colour distance
    // does not weaken them.
    if (beforeSmoothing) {
        blendByColourDistance(r, lp, reservedCopy, *beforeSmoothing, mask);
    }
    gradeMask(r, lp, mask);
    if (r.laplacianStrength > 0.f) {
        laplacianOfMask(r, mask);
    }

    const float S = static_cast<float>(r.scale);
    gaussianFilterPlane(mask.L, mask.L, r.width, r.height, 1.f / S);
    // The colour planes are blurred more widely as the radius grows: radius 10 at scale 2 gives
    // sigma 3.5, against 0.5 for the lightness.
    gaussianFilterPlane(mask.a, mask.a, r.width, r.height, r.radius * 0.5f / S + 1.f);
    gaussianFilterPlane(mask.b, mask.b, r.width, r.height, r.radius * 0.5f / S + 1.f);

    // previewShowMask is not listed: with that flag alone the mask is built for display and the
    // picture is not changed. previewNone alone never gets here, since the gate above does not
    // accept it.
    if (r.previewModified || r.previewNone || r.maskEnabled || r.previewMaskEdit || r.previewDeltaE) {
        // applySpotMask skips pixels outside its zones or the picture; this copy gives them the
        // source values.
        appliedMask.copyFrom(source);
        lp.applySpotMask(r.areaLeft, r.areaTop, r.imageOffsetX, r.imageOffsetY, r.width, r.height, source, baseImage,
                         mask, appliedMask, r.blendLightness, r.blendChroma, r.inverseMerge);
    }
}

} // namespace kxengine
