// Correction of a measured chroma-noise sigma by the region's colour
// statistics (engine Lab units), and the red/green or blue/yellow delta that
// goes with it. Plan 1 is a region of the nine-region estimate, 2 (or 0) a
// tile of the ponderated one.
#include "kxengine/core/engineoptions.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// The sigma by the region's mean chroma and lightness.
float sigmaByColour(float c, float meanLightness, float meanChroma, int plan)
{
    const bool tile = plan == 2 || plan == 0;
    if (!tile && plan != 1) {
        return c;
    }
    if (meanChroma > 10000.f) {
        c *= tile ? 0.7f : 0.8f;
    } else if (meanChroma > 6000.f) {
        c *= 0.9f;
    } else if (meanChroma < 3000.f) {
        c *= tile ? 1.2f : 1.5f;
    }
    if (meanLightness < 2500.f) {
        c *= tile ? 1.3f : 1.2f;
    } else if (meanLightness < 5000.f) {
        c *= tile ? 1.2f : 1.1f;
    } else if (meanLightness > 20000.f) {
        c *= 0.9f;
    }
    return c;
}

// The delta damped by the refined sigma; false for a refine mode without
// damping (the delta then stays as it is and gets no further factor).
bool dampDelta(float c, float& D, int refineMode)
{
    if (refineMode != 0 && refineMode != 1 && refineMode != 2) {
        return false;
    }
    const bool soft = refineMode == 0;
    if (c < 200.f) {
        if (D < 200.f) {
            D *= 0.95f;
        } else if (D < 400.f) {
            D *= soft ? 0.7f : 0.5f;
        } else {
            D = soft ? 280.f : 200.f;
        }
    } else if (c < 400.f) {
        if (D < 400.f) {
            D *= soft ? 0.6f : 0.4f;
        } else {
            D = soft ? 200.f : 120.f;
        }
    } else if (c < 550.f) {
        D *= soft ? 0.3f : 0.15f;
    } else if (c < 650.f) {
        D *= soft ? 0.2f : 0.1f;
    } else {
        D *= soft ? 0.15f : 0.07f;
    }
    return true;
}

} // namespace

void ImageOps::refineAutoChromaNoise(float& chromaSigma, float& delta, int directionCount, int scaleMode,
                                     float largestSigma, float meanLightness, float meanChroma, int plan,
                                     int refineMode, float highChromaMean, float lowChromaMean,
                                     float lowChromaFraction) const
{
    const EngineOptions& engine = engineOptionsOrDefaults();
    const float k =
        settings && settings->noiseReduction.WaveletDepth == "shalbi" ? static_cast<float>(engine.shalbiChromaFactor)
                                                                      : 1.f;
    float c = chromaSigma;
    // The largest direction leaves the mean; with a single direction there
    // is nothing to leave it for.
    if (directionCount > 1) {
        const float n = static_cast<float>(directionCount);
        c = (n * chromaSigma - largestSigma) / (n - 1.f);
    }
    if ((highChromaMean > 5000.f || lowChromaMean > 1000.f) && lowChromaFraction < 0.4f && meanChroma > 3000.f) {
        c *= 0.45f;
    }
    c = sigmaByColour(c, meanLightness, meanChroma, plan);
    // Continuous at 300.
    if (scaleMode == 0 && c > 300.f) {
        c = 0.714286f * c + 85.71428f;
    }
    chromaSigma = c;

    float D = (largestSigma - c) * k;
    if (dampDelta(c, D, refineMode)) {
        const float factor = plan == 1 ? 1.2f : (plan == 2 || plan == 0) ? 1.4f : 1.f;
        if (meanChroma < 6000.f) {
            D *= factor;
        }
        if (meanLightness < 5000.f) {
            D *= factor;
        }
    }
    delta = D;
}

} // namespace kxengine
