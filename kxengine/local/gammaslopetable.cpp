// The gamma/slope transfer table of the spot masks.
#include "kxengine/local/gammaslopetable.h"

#include <cmath>

#include "kxengine/colour/gammacurves.h"

namespace kxengine {

// Fills the table in two steps: the curve's break and offset are solved once from the inverted
// gamma, then each entry evaluates either the linear toe or the power part.
void fillGammaSlopeLut(double gamma, double slope, LUTf& table)
{
    // The negated comparison also catches NaN, which would pass a plain gamma <= 0 test.
    if (!(gamma > 0.0) || !std::isfinite(gamma)) {
        gamma = 1.0;
    }
    const double exponent = 1.0 / gamma;
    GammaCurveParams curve;
    ColorMath::solveGammaCurve(exponent, slope, curve);
    if (table.getSize() != 65536) {
        table.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    }
    for (int i = 0; i < 65536; ++i) {
        const double x = i / 65535.0;
        // When the break is 0, even x = 0 takes the power part.
        const double y = x <= curve.breakOverSlope && curve.breakOverSlope > 0.0
                             ? slope * x
                             : (1.0 + curve.offset) * std::pow(x, exponent) - curve.offset;
        const double v = y * 65535.0;
        table[i] = static_cast<float>(0.5 * (v < 0.0 ? 0.0 : (v > 65535.0 ? 65535.0 : v)));
    }
}

} // namespace kxengine
