// Level limits, luminance level count and tile feathering of the pass.
#include "kxengine/wavelets/waveletlevellimits.h"

#include <algorithm>
#include <cmath>

#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"

namespace kxengine {

int waveletImageLevelLimit(int width, int height, int skip, const WaveletLevelSettings& s)
{
    const int m = std::min(width, height);
    // Widened before the product so that a large side times skip cannot overflow int.
    const long long scaled = static_cast<long long>(std::max(skip, 1)) * m;
    int limit = s.levelContrast[9] != 0.f ? 10 : 9;
    if (scaled <= 1023) {
        // A short side of 300 at skip 2 scales to 600 and allows 9 levels; 1024 and above keep the
        // limit of 9 or 10 set before.
        limit = scaled > 511 ? 9 : scaled > 255 ? 8 : scaled >= 128 ? 7 : 6;
    }
    // Tests the real size, not the scaled one: 60 pixels at skip 10 scale to 600, yet only 5
    // levels are allowed.
    if (m <= 63) {
        limit = 5;
    }
    // Denoising fixes the count here, before the requested levelCount is looked at.
    if (s.denoiseEnabled) {
        return m > 63 ? 6 : 5;
    }
    // The tenth level is requested through its own contrast and only on top of a full count of
    // nine.
    const int asked = (s.levelCount == 9 && s.levelContrast[9] != 0.f) ? 10 : s.levelCount;
    return std::min(limit, asked);
}

int waveletTileLevelLimit(int tileWidth, int tileHeight, int imageLimit)
{
    const int t = std::min(tileWidth, tileHeight);
    // A tile of 512 to 1023 gets 9 levels when the picture has 10; otherwise the 10 here just lets
    // the picture's limit decide in the next line.
    const int limit = t >= 1024 ? 10 : t >= 512 ? (imageLimit == 10 ? 9 : 10) : t >= 256 ? 8 : t >= 128 ? 7 : 6;
    return std::min(limit, imageLimit);
}

LumaLevelPlan planLumaLevels(WaveletLevelSettings& s, int maxLevels, const Wavblcurve& blurCurve)
{
    LumaLevelPlan plan;
    plan.denoiseBoost = s.denoiseEnabled &&
                        std::any_of(s.denoiseLevelBoost, s.denoiseLevelBoost + 4, [](float v) { return v > 0.f; });
    if (blurCurveActive(blurCurve) && s.levelBlurEnabled) {
        plan.blurLevels = true;
        s.levelContrast[0] = s.levelContrast[0] == 0.f ? 0.01f : s.levelContrast[0];
        plan.levels = maxLevels;
    } else {
        // Done before the scan below, so that toning with all contrasts at 0 still plans one level
        // instead of none.
        if (s.toningMode != 0 && s.levelContrast[0] == 0.f) {
            s.levelContrast[0] = 0.01f;
        }
        plan.levels = maxLevels;
        // True when nothing but the contrast by level needs the decomposition; a new setting that
        // works on the residual or the levels has to be added here, or its tile may be left
        // undecomposed.
        const bool onlyLevelContrast = s.residualContrast == 0 && s.residualBlur == 0.f && !s.residualStrengthSet &&
                                       !s.finishingEnabled && s.residualShadows == 0.f &&
                                       s.residualHighlights == 0.f && s.edgeStrength == 0 && !plan.denoiseBoost &&
                                       s.selection == LevelSelection::All;
        if (onlyLevelContrast) {
            plan.levels = 0;
            // Keeps the last level with a contrast: 10, 0, 25, 0 ... plans 3 levels, and all zeros
            // plan 0.
            for (int k = 0; k < maxLevels && k < 10; ++k) {
                if (s.levelContrast[k] != 0.f) {
                    plan.levels = k + 1;
                }
            }
        }
    }
    if (s.chromaDenoiseFine > 0.f || s.chromaDenoiseCoarse > 0.f) {
        plan.levels = std::max(plan.levels, 7);
    } else if (plan.levels <= 4 && s.denoiseEnabled) {
        plan.levels = 6;
    }
    // Comes last because it replaces whatever count was chosen above with the full maxLevels.
    if (s.finishLevelBlend > 0.f) {
        plan.levels = maxLevels;
    }
    return plan;
}

void featherWeights(int start, int length, int total, int overlap, float* weights)
{
    std::fill(weights, weights + length, 1.f);
    if (overlap <= 0) {
        return;
    }
    constexpr double halfPi = 1.5707963267948966;
    // A tile shorter than the overlap is ramped over its whole length only, which keeps both
    // indices inside the array.
    const int band = std::min(overlap, length);
    for (int i = 0; i < band; ++i) {
        const double s = std::sin(halfPi * i / overlap);
        const float w = static_cast<float>(s * s);
        // Only edges shared with another tile are ramped; at the picture's border the weight stays
        // 1. Where both ramps meet in a short tile, the smaller weight wins.
        if (start > 0) {
            weights[i] = std::min(weights[i], w);
        }
        if (start + length < total) {
            weights[length - 1 - i] = std::min(weights[length - 1 - i], w);
        }
    }
}

} // namespace kxengine
