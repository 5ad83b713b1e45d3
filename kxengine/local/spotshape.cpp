// Zones, transition weights and scope weights of a spot.
#include "kxengine/local/spotshape.h"

#include <cmath>

#include "kxengine/core/fastmath.h"

namespace kxengine {

namespace {

// Answers two questions for a pixel: where it lies in the spot's shape, and how strongly a tool
// acts at its colour distance. The weight functions pick the extents of the pixel's quadrant,
// decide the zone, and only in the band call the matching falloff, whose result then passes
// through the weakness exponent. The scope functions are independent of position and keep no
// state.
constexpr float kPi = 3.14159265f;

// F^k as exp(k ln F), 0 once k ln F <= -104. An empty base gives 0 for a
// positive exponent and 1 for none; the usual weakness 1 gives F itself.
float weakened(float F, float k)
{
    // Keeps log away from 0; the negated test also catches a NaN base.
    if (!(F > 0.f)) {
        return k > 0.f ? 0.f : 1.f;
    }
    if (k == 1.f) {
        return F;
    }
    const float e = k * std::log(F);
    // exp(-104) is below what a float can hold, so cutting to 0 loses nothing.
    return e <= -104.f ? 0.f : fastExpf(e);
}

// base^e for a falloff base in 0 .. 1; the base is kept inside the unit
// interval, which the small guards of the falloffs can leave by a hair.
float raised(float base, float e)
{
    base = base < 0.f ? 0.f : (base > 1.f ? 1.f : base);
    return e == 1.f ? base : std::pow(base, e);
}

float gradientExponent(float gradient, float dy, float m)
{
    // dy / m is 0 level with the centre and 1 straight above or below it. A gradient of 1 thus
    // gives exponent 1 sideways and 4 vertically, which makes the falloff steeper there.
    const float f = 1.f + gradient * std::fabs(dy / m);
    return f * f;
}

// Scope ramps are mostly squared (the default exponent).
float rampPower(float x, float exponent)
{
    if (exponent == 2.f) {
        return x * x;
    }
    if (exponent == 1.f) {
        return x;
    }
    return std::pow(x, exponent);
}

} // namespace

float ellipseTransitionFalloff(float x, float y, float xc, float xExtent, float yc, float yExtent, float t,
                               float gradient)
{
    const float dx = x - xc;
    const float dy = y - yc;
    const float q = xExtent / yExtent;
    // Dividing dx by the axis ratio turns the ellipse into a circle of radius yExtent, so one
    // distance serves every direction.
    const float u = dx / q;
    float m = std::sqrt(u * u + dy * dy);
    m = m < 1e-4f ? 1e-4f : m;
    const float rho = q * m / xExtent; // 1 on the outer ellipse, t on the inner one
    // Maps rho from t .. 1 to an angle from 0 to pi for a smooth cosine. With t = 0.5 and rho =
    // 0.75, r is 2 pi, theta is pi / 2 and the base is 0.5. t = 1 would divide by zero, but the
    // weight function then finds no band.
    const float r = kPi / (1.f - t);
    const float theta = rho * r + (kPi - r);
    return raised((1.f + fastCosf(theta)) * 0.5f, gradientExponent(gradient, dy, m));
}

float rectangleTransitionFalloff(float x, float y, float xc, float xExtent, float yc, float yExtent, float t,
                                 float gradient)
{
    const float dx = x - xc;
    const float dy = y - yc;
    const float slope = dx / (dy + 1e-4f);
    float edge;
    // edge is the distance from the centre to the border along the ray through the point. For dx =
    // 30, dy = 40 and extents of 100, slope is 0.75, edge 125 and m 50; t = 0.25 then gives (0.4 -
    // 1) / -0.75 = 0.8.
    if (std::fabs(xExtent / yExtent) > std::fabs(slope)) {
        edge = std::sqrt((slope * slope + 1.f) * yExtent * yExtent); // leaves through top or bottom
    } else {
        const float inverse = dy / (dx + 1e-4f);
        edge = std::sqrt((inverse * inverse + 1.f) * xExtent * xExtent);
    }
    float m = std::sqrt(dx * dx + dy * dy);
    m = m < 1e-4f ? 1e-4f : m;
    return raised((m / edge - 1.f) / (t - 1.f), gradientExponent(gradient, dy, m));
}

void ellipseTransitionWeight(float x, float y, float t, const SpotWorkingParameters& lp, int& zone, float& weight)
{
    const float xc = lp.xc;
    const float yc = lp.yc;
    float X;
    float Y;
    // Set first so that every early return means outside, with weight left as the caller preset
    // it.
    zone = kSpotOutside;
    if (x >= xc && x < xc + lp.lx) {
        X = lp.lx;
        if (y >= yc && y < yc + lp.ly) {
            Y = lp.ly;
        } else if (y < yc && y > yc - lp.lyT) {
            Y = lp.lyT;
        } else {
            return;
        }
    } else if (x < xc && x > xc - lp.lxL) {
        X = lp.lxL;
        if (y <= yc && y > yc - lp.lyT) {
            Y = lp.lyT;
        } else if (y > yc && y < yc + lp.ly) {
            Y = lp.ly;
        } else {
            return;
        }
    } else {
        return;
    }
    const float dx = x - xc;
    const float dy = y - yc;
    // At t = 0 these divisions give infinity or NaN, the core test fails, and the point goes on to
    // the band test.
    const float ix = dx / (X * t);
    const float iy = dy / (Y * t);
    if (ix * ix + iy * iy <= 1.f) {
        zone = kSpotCore;
        return;
    }
    const float ox = dx / X;
    const float oy = dy / Y;
    if (ox * ox + oy * oy < 1.f) {
        zone = kSpotTransition;
        weight = weakened(ellipseTransitionFalloff(x, y, xc, X, yc, Y, t, lp.transitionGradient),
                          lp.transitionWeakness);
    }
}

void rectangleTransitionWeight(float x, float y, float t, const SpotWorkingParameters& lp, int& zone, float& weight)
{
    const float xc = lp.xc;
    const float yc = lp.yc;
    float X;
    float Y;
    zone = kSpotOutside;
    if (x >= xc && x < xc + lp.lx) {
        X = lp.lx;
        // The core needs both coordinates inside the scaled extents. A point exactly on the inner
        // edge falls in the band, where the falloff is about 1, so no step appears.
        const bool inX = x < xc + X * t;
        if (y >= yc && y < yc + lp.ly) {
            Y = lp.ly;
            zone = inX && y < yc + lp.ly * t ? kSpotCore : kSpotTransition;
        } else if (y < yc && y > yc - lp.lyT) {
            Y = lp.lyT;
            zone = inX && y > yc - lp.lyT * t ? kSpotCore : kSpotTransition;
        } else {
            return;
        }
    } else if (x < xc && x > xc - lp.lxL) {
        X = lp.lxL;
        const bool inX = x > xc - X * t;
        if (y <= yc && y > yc - lp.lyT) {
            Y = lp.lyT;
            zone = inX && y > yc - lp.lyT * t ? kSpotCore : kSpotTransition;
        } else if (y > yc && y < yc + lp.ly) {
            Y = lp.ly;
            zone = inX && y < yc + lp.ly * t ? kSpotCore : kSpotTransition;
        } else {
            return;
        }
    } else {
        return;
    }
    if (zone == kSpotTransition) {
        weight = weakened(rectangleTransitionFalloff(x, y, xc, X, yc, Y, t, lp.transitionGradient),
                          lp.transitionWeakness);
    }
}

float scopeRampWeight(float dE, float maxdE, float mindE, float maxdElim, float mindElim, float exponent,
                      bool lowRegime, int scope)
{
    if (lowRegime) {
        if (dE > maxdE) {
            return 0.f;
        }
        if (dE > mindE) {
            // With bounds 30 and 2, dE = 16 and exponent 2, the ramp is 0.5 and the weight 0.25.
            return rampPower((dE - maxdE) / (mindE - maxdE), exponent);
        }
        return 1.f;
    }
    if (dE > maxdElim) {
        return 0.f;
    }
    if (dE > mindElim) {
        // u runs from 0 to 0.05, so scope 90 sinks only to 0.5 at maxdElim and then drops to 0,
        // while scope 100 stays at 1 up to that bound.
        const float u = (1.f - rampPower((dE - maxdElim) / (mindElim - maxdElim), exponent)) / 20.f;
        return static_cast<float>(scope) * u + (1.f - 100.f * u);
    }
    return 1.f;
}

float deltaEScopeWeight(float dE, float maxdE, float mindE, float maxdElim, float mindElim, float exponent, int scope)
{
    return scopeRampWeight(dE, maxdE, mindE, maxdElim, mindElim, exponent, scope < 81, scope);
}

SpotScopeBounds spotScopeBounds(float scope, float decay)
{
    const float widen = 0.1f * decay + 1.f;
    // For scope and decay of 0 or more each upper bound exceeds its lower one, so the ramps never
    // divide by zero. Scope 20 with decay 0 gives 30, 2, 105 and 2.
    return {scope * 1.25f * widen + 5.f, 0.025f * scope * decay + 2.f, widen * 100.f + 5.f, 2.f * decay + 2.f};
}

} // namespace kxengine
