// View-condition values of the appearance model: degree of adaptation,
// luminance-level adaptation, background induction, base exponent and the
// achromatic response of the white. Run once per render, so plain scalar code.
#include "kxengine/colour/appearancemodel.h"

#include <cmath>

namespace kxengine {
namespace AppearanceModel {

namespace {

// e^x with arguments of -104 or less taken as 0.
float expOrZero(float x) { return x <= -104.f ? 0.f : fastExpf(x); }

} // namespace

// With F = 1 and La = 0 this gives about 1 - 0.2777778 * 0.634 = 0.82; it climbs towards F as La
// grows, and from La = 9526 on the exponential counts as 0, so the result is F itself.
float degreeOfAdaptation(float F, float La)
{
    return F * (1.f - 0.2777778f * expOrZero((-La - 42.f) / 92.f));
}

float luminanceAdaptationFactor(float La)
{
    // La = 0.2 makes 5 La = 1, so k = 0.5, k4 = 0.0625 and the result is 0.0125 + 0.0879, about
    // 0.100. La = 0 gives 0.
    const float k = 1.f / (5.f * La + 1.f);
    const float k4 = k * k * k * k;
    return 0.2f * k4 * (5.f * La) + 0.1f * (1.f - k4) * (1.f - k4) * std::cbrt(5.f * La);
}

float whiteAchromaticResponse(float Xw, float Yw, float Zw, float D, float FL, float Nbb)
{
    float rw, gw, bw;
    cat02FromXyz(Xw, Yw, Zw, rw, gw, bw);
    // Multiplied out this is Yw * D + (1 - D) * rw: D = 1 moves each cone value to Yw, D = 0
    // leaves it as it was. The cone values are divisors, so none may be 0.
    const float rc = rw * (Yw * D / rw + 1.f - D);
    const float gc = gw * (Yw * D / gw + 1.f - D);
    const float bc = bw * (Yw * D / bw + 1.f - D);
    float rp, gp, bp;
    hpeFromCat02(rc, gc, bc, rp, gp, bp);
    rp = detail::atLeastZero(rp);
    gp = detail::atLeastZero(gp);
    bp = detail::atLeastZero(bp);
    const float ra = compressResponse(rp, FL);
    const float ga = compressResponse(gp, FL);
    const float ba = compressResponse(bp, FL);
    // The 0.305 cancels the 0.1 that compressResponse adds to each response: 0.1 * (2 + 1 + 0.05).
    return (2.f * ra + ga + 0.05f * ba - 0.305f) * Nbb;
}

void initViewConditionsBasic(float Yb, float dRequest, float F, float La, float Xw, float Yw, float Zw, float& n,
                             float& D, float& Nbb, float& Ncb, float& z, float& Aw, float& FL)
{
    n = Yb / Yw;
    D = dRequest == 2.f ? degreeOfAdaptation(F, La) : dRequest;
    FL = luminanceAdaptationFactor(La);
    Nbb = 0.725f * detail::power(1.f / n, 0.2f);
    Ncb = Nbb;
    z = std::sqrt(n) + 1.48f;
    // Must come last, as it reads the D, FL and Nbb set above.
    Aw = whiteAchromaticResponse(Xw, Yw, Zw, D, FL, Nbb);
}

void initViewConditions(float Yb, float dRequest, float F, float La, float Xw, float Yw, float Zw, float& n,
                        float& D, float& Nbb, float& Ncb, float& z, float& Aw, float& Wh, float& FLpow025,
                        float& FL, float c)
{
    initViewConditionsBasic(Yb, dRequest, F, La, Xw, Yw, Zw, n, D, Nbb, Ncb, z, Aw, FL);
    FLpow025 = detail::power(FL, 0.25f);
    Wh = FLpow025 * (4.f / c) * (Aw + 4.f);
}

// For n >= 0 the power 0.29^n is at most 1, so the logarithm sees at least 0.64. n = 0.2 gives
// about 0.859^0.73 = 0.895.
float chromaExponentTermFor(float n)
{
    // -1.2378744 = ln 0.29.
    return expOrZero(0.73f * fastLogf(1.64f - expOrZero(n * -1.2378744f)));
}

} // namespace AppearanceModel
} // namespace kxengine
