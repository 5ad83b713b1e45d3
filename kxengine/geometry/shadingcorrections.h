// The three shading tools of the transform: vignetting correction, graduated
// filter and post-crop vignette. Each turns its group into a few constants
// once per call, then gives a brightness multiplier for any pixel.
//
// Common rules: positions are full-picture pixels (cx + x, cy + y); W x H is
// the picture being transformed and FW x FH the frame the crop rectangle is
// stored against. Set-ups are double precision; the graduated filter and
// the post-crop vignette multipliers are single precision. Multipliers have
// no unit and are applied to every channel alike; nothing is clipped.
#pragma once

#include <cmath>

#include "kxengine/core/fastmath.h"
#include "kxengine/params/vignettingsettings.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

struct CropSettings;
struct GraduatedFilterSettings;

// Vignetting: f = strength + multiplier · tanh((maxRadius − d) · radiusTerm /
// maxRadius) at distance d from the centre; 1 at the centre, strength at
// half the diagonal. An amount ≤ 0 divides by f (the corners darken).
struct VignettingShape {
    double centreX = 0.0;
    double centreY = 0.0;
    double maxRadius = 1.0;
    double strength = 1.0;
    double radiusTerm = 1.0;
    double multiplier = 0.0;
    bool divides = false;
};

inline VignettingShape prepareVignettingShape(int W, int H, const VignettingSettings& vignetting)
{
    VignettingShape shape;
    ImageOps::prepareVignetting(W, H, vignetting, shape.centreX, shape.centreY, shape.maxRadius, shape.strength,
                                shape.radiusTerm, shape.multiplier);
    shape.divides = vignetting.Amount <= 0;
    return shape;
}

// tanh in double precision through one exponential: within a few units of
// 1e-16 of the exact value, the size of a rounding of f.
inline double vignettingTanh(double z)
{
    if (z > 20.0) {
        return 1.0;
    }
    if (z < -20.0) {
        return -1.0;
    }
    return 1.0 - 2.0 / (fastExp(2.0 * z) + 1.0);
}

// The multiplier at distance d; a divided f below 0.001 gives 1000.
inline double vignettingMultiplier(const VignettingShape& shape, double d)
{
    const double f = shape.strength +
                     shape.multiplier * vignettingTanh((shape.maxRadius - d) * shape.radiusTerm / shape.maxRadius);
    if (!shape.divides) {
        return f;
    }
    return f < 0.001 ? 1000.0 : 1.0 / f;
}

// Graduated filter: a line through (xCentre, yCentre) at the reduced angle,
// darkened by 2^−strength on one side, with a transition band of span
// pixels measured vertically. transposed: x and y exchanged, because the
// line is closer to vertical than to horizontal.
struct GraduatedFilterData {
    bool angleIsZero = false;
    bool transposed = false;
    bool brightTop = false;
    float tanAngle = 0.f;
    float yCentre = 0.f;
    float xCentre = 0.f;
    float span = 0.f;
    float spanInverse = 0.f;
    float scale = 1.f;
    float bottomMultiplier = 1.f;
    float topMultiplier = 1.f;
    float topEdge = 0.f;
    int height = 0;
};

void prepareGraduatedFilter(int W, int H, const GraduatedFilterSettings& filter, GraduatedFilterData& data);

// The same set-up from its values: the line's centre at the fractions
// (cx, cy) of the W x H frame, its angle (degrees), the strength (stops) and
// the band's height as a fraction of the frame's diagonal (over the cosine).
void prepareGraduatedFilterLine(int W, int H, double cx, double cy, double degrees, double strength,
                                double spanFraction, GraduatedFilterData& data);

// Post-crop vignette: darkening by scale on an ellipse (or a blend of two
// super-ellipses below roundness 50) through the corners of the framed
// rectangle [x1, x2] x [y1, y2], none inside the inner curve, fading out
// outside the rectangle. "A" semi-axes run along the long side.
struct PostCropVignetteData {
    float outerA = 0.f;
    float outerB = 0.f;
    float outer1A = 0.f;
    float outer1B = 0.f;
    float outer2A = 0.f;
    float outer2B = 0.f;
    float innerMultiplier = 0.f;
    float inner1Multiplier = 0.f;
    float inner2Multiplier = 0.f;
    float superEllipseMix = 0.f;
    float feather = 0.f;
    int width = 0;
    int height = 0;
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    int superEllipseDegree = 2;
    bool superEllipseMode = false;
    bool portrait = false;
    float scale = 1.f;
    float fadeOutMultiplier = 0.f;
};

// strength, feather and roundness are the pcVignette group's. A frame size
// that is not positive frames the whole picture (the crop cannot be scaled).
void preparePostCropVignette(int FW, int FH, int W, int H, double strength, int feather, int roundness,
                             const CropSettings& crop, PostCropVignetteData& data);
float postCropVignetteFactor(const PostCropVignetteData& data, int x, int y);

// x^p for x ≥ 0 (1 for p = 0, 0 for x = 0 otherwise) and (a^p + b^p)^(1/p).
float pNormTerm(float x, int p);
float pNormRadius(float a, float b, int p);

} // namespace kxengine
