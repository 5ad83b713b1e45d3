// Fringe reduction on the Lab image (pictures wider and taller than 7
// pixels). HueCurve weights the correction by hue as a periodic flat curve;
// an empty list or a kind below 1 means no hue weighting.
#pragma once

#include <vector>

#include "kxengine/params/settingsfields.h"

// Kind 1 (flat spline), then x, y, left and right tangent per point: a single
// bump around x 0.83 (purple fringes), zero elsewhere.
#define KX_DEFRINGE_DEFAULT_HUE_CURVE                                                          \
    (std::vector<double>{1.0, 0.166666667, 0.0, 0.35, 0.35, 0.347, 0.0, 0.35, 0.35,              \
                         0.513667426, 0.0, 0.35, 0.35, 0.668944571, 0.0, 0.35, 0.35,              \
                         0.8287775246, 0.97835991, 0.35, 0.35, 0.9908883827, 0.0, 0.35, 0.35})

#define KX_DEFRINGE_FIELDS(F)                   \
    F(bool, Enabled, false, kxparams::Compared) \
    F(double, Radius, 2.0, kxparams::Compared)  \
    F(int, Threshold, 13, kxparams::Compared)   \
    F(std::vector<double>, HueCurve, KX_DEFRINGE_DEFAULT_HUE_CURVE, kxparams::Compared)

namespace kxengine {

struct DefringeSettings {
    KX_SETTINGS_FIELDS(DefringeSettings, KX_DEFRINGE_FIELDS)
};

} // namespace kxengine
