// Gamma-curve parameters and power-curve tables; see gammacurves.h.
#include "kxengine/colour/gammacurves.h"

#include "kxengine/colour/colorfastexp.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/core/fastmath.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kxengine {
namespace ColorMath {

// Works in locals and writes each field of params at the end, so nothing from an earlier solve
// survives. The break comes first, because offset and gain are derived from it.
void solveGammaCurve(double gamma, double slope, GammaCurveParams& params)
{
    double lower = 0.0;
    double upper = 0.0;
    // The bounds are named by the test result, not by size: for a slope below 1 the search starts
    // with lower at 1 and upper at 0, and the midpoint works either way round.
    if (slope >= 1.0) {
        upper = 1.0;
    } else {
        lower = 1.0;
    }

    double breakPoint = 0.0;
    double breakOverSlope = 0.0;
    double offset = 0.0;
    // Gamma 0.45 with slope 4.5 gives 3.5·(−0.55) < 0 and is solved; gamma 2.4 with that slope
    // gives 3.5·1.4 > 0 and skips the search.
    if (slope != 0.0 && (slope - 1.0) * (gamma - 1.0) <= 0.0) {
        for (int i = 0; i < 99; ++i) {
            breakPoint = (lower + upper) / 2.0;
            bool above;
            if (gamma != 0.0) {
                // Equal value and equal slope at the break reduce to this expression being −1. Its
                // limit for gamma 0 is the logarithmic test below, which avoids dividing by gamma.
                above = (std::pow(breakPoint / slope, -gamma) - 1.0) / gamma - 1.0 / breakPoint > -1.0;
            } else {
                above = slope > breakPoint / std::exp(1.0 - 1.0 / breakPoint);
            }
            if (above) {
                upper = breakPoint;
            } else {
                lower = breakPoint;
            }
        }
        breakOverSlope = breakPoint / slope;
        if (gamma != 0.0) {
            offset = breakPoint * (1.0 / gamma - 1.0);
        }
    }

    // The gain is 1 over the area under the curve on 0..1, minus 1.
    const double t = breakOverSlope;
    double gain;
    if (gamma != 0.0) {
        // Toe triangle plus the integral of the power part from t to 1. Gamma 0.5 without a break
        // has area 1/1.5, so the gain is 0.5.
        gain = 1.0 / (slope * t * t / 2.0 - (1.0 - t) * offset +
                      (1.0 - std::pow(t, gamma + 1.0)) * (1.0 + offset) / (1.0 + gamma)) -
               1.0;
    } else {
        // t·ln t tends to 0 with t; without a break the term is 0, not 0·−∞.
        const double logTerm = t > 0.0 ? breakPoint * t * (std::log(t) - 1.0) : 0.0;
        // For gamma 0 the upper part integrated here is 1 + breakPoint·ln x.
        gain = 1.0 / (slope * t * t / 2.0 + 1.0 - breakPoint - t - logTerm) - 1.0;
    }

    params.gamma = gamma;
    params.slope = slope;
    params.breakPoint = breakPoint;
    params.breakOverSlope = breakOverSlope;
    params.offset = offset;
    params.gain = gain;
    params.reserved = 0.0;
}

namespace {

// Entries the table can take: at most 65536, never past its end.
int fillableEntries(const LUT<float>& table)
{
    // A table without data gives 0, so neither fill loop touches the null pointer.
    return table.data ? static_cast<int>(std::min<std::uint32_t>(table.size, 65536u)) : 0;
}

inline vfloat indexLanes(int i)
{
    const float f = static_cast<float>(i);
    return vfloat{f, f + 1.f, f + 2.f, f + 3.f};
}

} // namespace

void fillGammaLutWithToe(LUT<float>& table, float a, float b, float c, float d, float e)
{
    const int n = fillableEntries(table);
    const float toeEnd = d * b;
    const float logD = fastLogf(d);
    float* out = table.data;

    const vfloat vc = F2V(c);
    const vfloat vd = F2V(d);
    const vfloat ve = F2V(e);
    const vfloat va = F2V(a);
    const vfloat vLogD = F2V(logD);
    const vfloat vToeEnd = F2V(toeEnd);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const vfloat x = indexLanes(i);
        const vfloat linear = x * vc * ve / vd;
        // Blocks wholly in the toe need no power.
        if (static_cast<float>(i + 3) <= toeEnd) {
            STVFU(out + i, linear);
            continue;
        }
        const vfloat power = fastExpf((fastLogf(x) - vLogD) / va) * ve;
        // A block straddling the toe end computes both forms and picks per lane: with toeEnd 5,
        // entries 4 and 5 are linear, 6 and 7 power.
        STVFU(out + i, vself(x <= vToeEnd, linear, power));
    }
    // Takes the last n % 4 entries with the same formula; keep both loops in step.
    for (; i < n; ++i) {
        const float x = static_cast<float>(i);
        out[i] = x <= toeEnd ? x * c * e / d : fastExpf((fastLogf(x) - logD) / a) * e;
    }
}

// The power is exp of a log difference over a: a = 2, b = 100, c = 10 puts about 5 in entry 25.
void fillPowerLut(LUT<float>& table, float a, float b, float c)
{
    const int n = fillableEntries(table);
    const float logB = fastLogf(b);
    float* out = table.data;

    const vfloat va = F2V(a);
    const vfloat vc = F2V(c);
    const vfloat vLogB = F2V(logB);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        STVFU(out + i, fastExpf((fastLogf(indexLanes(i)) - vLogB) / va) * vc);
    }
    for (; i < n; ++i) {
        out[i] = fastExpf((fastLogf(static_cast<float>(i)) - logB) / a) * c;
    }
}

void releaseTables()
{
    if (linearToneCurve) {
        cmsFreeToneCurve(linearToneCurve);
        // Clearing the pointer stops a second call from freeing the curve twice.
        linearToneCurve = nullptr;
    }
}

} // namespace ColorMath
} // namespace kxengine
