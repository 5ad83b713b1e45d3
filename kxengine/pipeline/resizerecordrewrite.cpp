// The record rewrite of the early resize, in its fixed order. Defaults come
// from a freshly constructed record.
#include "kxengine/pipeline/resizerecordrewrite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// Median windows by size; "soft" (0) is never stepped from.
const std::array<const char*, 6> medianSteps{"soft", "33", "55soft", "55", "77", "99"};

void stepMedianDown(NoiseReductionSettings& noise, double J)
{
    if (!noise.Median) {
        return;
    }
    std::string& kernel = noise.MedianChannels == "RGB" ? noise.RgbMedianKernel : noise.MedianKernel;
    for (int index = 1; index < static_cast<int>(medianSteps.size()); ++index) {
        if (kernel != medianSteps[index]) {
            continue;
        }
        // In double: 1 / J of a tiny scale does not fit an int.
        const double n = index - std::trunc(1.0 / J);
        if (n < 0.0) {
            noise.Median = false;
        } else {
            kernel = medianSteps[static_cast<int>(n)];
        }
        return;
    }
}

} // namespace

void rewriteRecordForResize(ProcessingSettings& settings, float scale, NoiseCurve& lumaNoiseCurve)
{
    const ProcessingSettings defaults;
    const double J = scale;

    settings.resize.enabled = false;
    settings.crop.Enabled = false;

    if (settings.postResizeSharpening.Enabled) {
        settings.sharpening = settings.postResizeSharpening;
        settings.sharpening.Enabled = true;
    } else {
        settings.sharpening.Radius *= J;
        settings.sharpening.DeconvRadius *= J;
    }

    settings.impulseDenoise.Threshold = static_cast<int>(settings.impulseDenoise.Threshold * J);
    if (scale < 0.5f) {
        settings.impulseDenoise.Enabled = false;
    }

    settings.wavelet.ResultBlend = static_cast<int>(settings.wavelet.ResultBlend * J);

    NoiseReductionSettings& noise = settings.noiseReduction;
    noise.Luma *= 1.0 - J;
    if (noise.LumaCurve.size() > 2) {
        // The y value of every point: kind first, then x, y, left, right.
        const double factor = std::min(1.0, 1.0 - J);
        for (std::size_t i = 2; i < noise.LumaCurve.size(); i += 4) {
            noise.LumaCurve[i] *= factor;
        }
    }
    lumaNoiseCurve.buildFromControlPoints(noise.LumaCurve);
    stepMedianDown(noise, J);

    settings.edgePreservingToneMap.Scale *= J;

    const double detailFactor = std::min(1.0, 1.5 * J);
    for (std::size_t i = 0; i < settings.detailLevels.Multipliers.size(); ++i) {
        const double base = defaults.detailLevels.Multipliers[i];
        settings.detailLevels.Multipliers[i] = base + (settings.detailLevels.Multipliers[i] - base) * detailFactor;
    }
    settings.detailLevels.Threshold *= J;

    const double radiusBase = defaults.defringe.Radius;
    settings.defringe.Radius = radiusBase + (settings.defringe.Radius - radiusBase) * J;

    settings.shadowsHighlights.Radius = static_cast<int>(settings.shadowsHighlights.Radius * J);
    settings.localContrast.Radius = static_cast<int>(settings.localContrast.Radius * J);

    // The slowest demosaic methods give way to faster ones on a smaller picture.
    if (settings.raw.XTrans.Method == xtransDemosaicMethodName(1)) {
        settings.raw.XTrans.Method = xtransDemosaicMethodName(3);
    }
    if (settings.raw.Bayer.Method == bayerDemosaicMethodName(17)) {
        settings.raw.Bayer.Method = bayerDemosaicMethodName(3);
    }
    if (settings.raw.Bayer.Method == bayerDemosaicMethodName(0)) {
        settings.raw.Bayer.Method = bayerDemosaicMethodName(3);
    }
}

} // namespace kxengine
