// Where a spot acts, and how strongly: the zone and transition weight of a
// pixel against the spot's ellipse or rectangle, and the scope weight of a
// colour distance.
//
// Common rules of the shape functions: x and y are positions in the full
// picture (pixels, float); t is the transition fraction (transitionValue /
// 100): the inner copy of the shape, scaled by t, is the core. The zone is 0
// outside the outer shape, 1 in the transition band and 2 in the core; the
// weight is written in zone 1 only (callers preset it to 1) as F^k, F the
// falloff, k = transitionWeakness, 0 when k ln F <= -104. A point on the
// inner shape belongs to the core, so the core and the band meet without a
// ring of untouched pixels; at t = 0 only the band is left, its centre
// weighted 1.
#pragma once

#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

constexpr int kSpotOutside = 0;
constexpr int kSpotTransition = 1;
constexpr int kSpotCore = 2;

void ellipseTransitionWeight(float x, float y, float t, const SpotWorkingParameters& lp, int& zone, float& weight);
void rectangleTransitionWeight(float x, float y, float t, const SpotWorkingParameters& lp, int& zone, float& weight);

// The spot's own shape: the rectangle when shapeIsRectangle is set.
inline void spotTransitionWeight(float x, float y, float t, const SpotWorkingParameters& lp, int& zone,
                                 float& weight)
{
    if (lp.shapeIsRectangle) {
        rectangleTransitionWeight(x, y, t, lp, zone, weight);
    } else {
        ellipseTransitionWeight(x, y, t, lp, zone, weight);
    }
}

// Falloff bases in 0 .. 1 across the band, before the weakness exponent:
// 1 on the inner shape, 0 on the outer one; the gradient g raises them to
// (1 + g |dy| / distance)^2.
float ellipseTransitionFalloff(float x, float y, float xc, float xExtent, float yc, float yExtent, float t,
                               float gradient);
float rectangleTransitionFalloff(float x, float y, float xc, float xExtent, float yc, float yExtent, float t,
                                 float gradient);

// Weight 0 .. 1 of a colour distance dE for a tool of scope 0 .. 100. Below
// scope 81: 1 up to mindE, the ramp ((dE - maxdE) / (mindE - maxdE))^exponent
// up to maxdE, then 0. From 81: 1 up to mindElim, 1 - u (100 - scope) with
// u = (1 - ramp^exponent) / 20 up to maxdElim, then 0.
float deltaEScopeWeight(float dE, float maxdE, float mindE, float maxdElim, float mindElim, float exponent,
                        int scope);

// The same ramp with the regime chosen by the caller.
float scopeRampWeight(float dE, float maxdE, float mindE, float maxdElim, float mindElim, float exponent,
                      bool lowRegime, int scope);

// The four bounds most merges pass, from a scope and the spot's scopeDecay d:
// maxdE = 1.25 scope (0.1 d + 1) + 5, mindE = 0.025 scope d + 2,
// maxdElim = 100 (0.1 d + 1) + 5, mindElim = 2 d + 2.
struct SpotScopeBounds {
    float maxdE;
    float mindE;
    float maxdElim;
    float mindElim;
};
SpotScopeBounds spotScopeBounds(float scope, float decay);

} // namespace kxengine
