// What the merges of the spot tools share: the colour distance of a pixel to
// the spot's reference colour with the spot's balances, the scope weight of
// that distance, the preview colour factor, Lab images placed in the
// processed picture and blurred copies of areas. Engine Lab units; the
// references arrive in L* units and radians.
#pragma once

#include <cmath>
#include <memory>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotshape.h"
#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

// The distance and weight of one merge.
class MergeScope {
public:
    MergeScope(const SpotWorkingParameters& lp, float hueRef, float chromaRef, float lightnessRef, int sensitivity,
               float lowerOffset = 2.f);

    // sqrt(kL dL^2 + kab ((dab^2 - dC^2) hueBalance + dC^2 (1.5 - 0.5 hueBalance))).
    float distance(float L, float a, float b) const
    {
        const float dL = refL - L;
        const float da = refA - a;
        const float db = refB - b;
        const float dC = std::sqrt(a * a + b * b) - refChroma;
        const float dab2 = da * da + db * db;
        return std::sqrt(dL * dL * kL + kab * ((dab2 - dC * dC) * hueBalance + dC * dC * chromaBalance));
    }
    float weight(float dE) const
    {
        return deltaEScopeWeight(dE, bounds.maxdE, bounds.mindE, bounds.maxdElim, bounds.mindElim, exponent,
                                 sensitivity);
    }

    float refL;
    float refA;
    float refB;
    float refChroma;
    float kL;
    float kab;
    float hueBalance;
    float chromaBalance;
    SpotScopeBounds bounds;
    float exponent;
    int sensitivity;
};

// f2 of the previews from deltaEPreviewColor, which a 0 turns into -1 in lp
// first (later merges of the spot then see -1).
float previewColourFactor(SpotWorkingParameters& lp);

// A Lab image whose sample (0, 0) lies at (left, top) of the processed
// picture: an area buffer at its area's corner, or the picture itself at 0, 0.
struct PlacedLab {
    const LabPlanes* lab = nullptr;
    int left = 0;
    int top = 0;
    bool holds(int row, int col) const
    {
        return lab && row >= top && col >= left && row - top < lab->height && col - left < lab->width;
    }
};

// A copy of image's [area] with its three planes blurred by sigma.
std::unique_ptr<LabPlanes> blurredCopy(const LabPlanes& image, const SpotArea& area, double sigma);
// The whole image blurred by sigma.
std::unique_ptr<LabPlanes> blurredCopy(const LabPlanes& image, double sigma);

// Where a merge measures the colour distance of a pixel: a blurred copy of
// the mask reference where that holds the pixel, else a blurred copy of the
// input (over the region given, or the whole input).
class MergeReference {
public:
    // maskWanted: the tool's mask is on or its preview asks for it.
    MergeReference(const PlacedLab& maskReference, bool maskWanted, const LabPlanes& input, const SpotArea& region,
                   double sigma);
    // Pixel (row, col) of the processed picture; false when neither copy
    // holds it.
    bool at(int row, int col, float& L, float& a, float& b) const;

private:
    std::unique_ptr<LabPlanes> mask_;
    PlacedLab maskPlace_;
    std::unique_ptr<LabPlanes> input_;
    PlacedLab inputPlace_;
};

// Full-picture position of a processed pixel's zone and transition weight.
inline void mergeTransition(const SpotWorkingParameters& lp, int row, int col, int cx, int cy, int& zone, float& t)
{
    zone = kSpotOutside;
    t = 1.f;
    spotTransitionWeight(static_cast<float>(col + cx), static_cast<float>(row + cy), lp.transitionValue / 100.f, lp,
                         zone, t);
}

// The previews of the general merge on one pixel of output: the
// modifications (the change on a neutral grey: blue for a negative preview
// colour, else the a and b changes) and the scope (where the weight is high).
void showChangePreview(LabPlanes& output, int row, int col, float previewColor, float f2, float w, float difL,
                       float daI, float dbI);
void showScopePreview(LabPlanes& output, int row, int col, float w, float previewColor);

inline float clampLab(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clampL(float v) { return clampLab(v, 0.f, 65535.f); }
inline float clampAB(float v) { return clampLab(v, -42000.f, 42000.f); }

} // namespace kxengine
