// Black-point toe of the exposure builders, on 0..1: a raised black (b > 0)
// cuts the darkest values to 0 through a soft toe whose length is the shadow
// compression; a lifted black (b < 0) raises them.
#include <cmath>

#include "kxengine/curves/curve.h"
#include "kxengine/curves/exposuretonecurves.h"

namespace kxengine {

double blackPointToe(double x, double b, double s)
{
    if (b == 0.0) {
        return x;
    }
    if (b < 0.0) {
        const double k = 1.0 + b;
        const double y = (1.0 + b) / 2.0 - b;
        if (x > 0.5) {
            return y + (x - 0.5) * k;
        }
        const double u = 2.0 * x;
        const double x1 = (2.0 - s) / 1.5 + 0.00001;
        const double m = ((1.0 + b) / 2.0) / y;
        double g;
        if (u > x1 || 2.0 - s < 0.001) {
            g = 1.0 - m * (1.0 - u);
        } else {
            const double w = 1.0 - u / x1;
            const double w2 = w * w;
            g = m * (u - x1) + (1.0 - (1.0 - x1) * m) - w2 * w2 * (1.0 - m);
        }
        return y * g;
    }

    const double k = 1.0 / (1.0 - b);
    const double m = b + (1.0 - b) / 4.0;
    const double y = (m - b) * k;
    if (x > m) {
        return y + (x - m) * k;
    }
    const double u = 1.0 - x / m;
    const double slope = k * m / y;
    if (s <= 1.0) {
        const double x1 = (1.0 - s) / slope;
        if (u >= x1 + s) {
            return 0.0;
        }
        if (u < x1) {
            return y * (1.0 - slope * u);
        }
        const double v = 1.0 - (u - x1) / s;
        // E(0) is 0 by definition; the power form would give NaN for slope 1.
        return v == 0.0 ? 0.0 : y * s * expToeSegment(v, slope, 0.0);
    }
    if (x == 0.0) {
        return 0.0;
    }
    return y * expToeSegment(x / m, slope, 2.0 * (s - 1.0) / slope);
}

} // namespace kxengine
