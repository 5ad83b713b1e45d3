// Graduated filter: set-up of the filter line in double precision, and its
// multiplier at a full-picture position in single precision (1 on the
// bright side, 2^−strength on the dark side, a sine-cubed band between).
#include <cmath>
#include <utility>

#include "kxengine/core/fastmath.h"
#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/params/graduatedfiltersettings.h"

namespace kxengine {

namespace {

constexpr double pi = 3.14159265358979323846;

} // namespace

void prepareGraduatedFilter(int W, int H, const GraduatedFilterSettings& filter, GraduatedFilterData& data)
{
    prepareGraduatedFilterLine(W, H, filter.CenterX / 200.0 + 0.5, filter.CenterY / 200.0 + 0.5, filter.Degree,
                               filter.Strength, filter.Feather / 100.0, data);
}

void prepareGraduatedFilterLine(int W, int H, double cx, double cy, double degrees, double strength,
                                double spanFraction, GraduatedFilterData& data)
{
    double angle = std::fmod(degrees / 180.0 * pi, 2.0 * pi);
    if (angle < 0.0) {
        angle += 2.0 * pi;
    }
    data = GraduatedFilterData();
    data.height = H;

    // A line closer to vertical than to horizontal is handled transposed.
    if (std::fabs(std::cos(angle)) < 0.707) {
        data.transposed = true;
        angle += pi / 2.0;
        const double turnedX = 1.0 - cy;
        cy = cx;
        cx = turnedX;
    }
    // Reduce to a half-turn around 0, the bright side on top when turned.
    angle = std::fmod(angle, 2.0 * pi);
    if (angle > pi / 2.0 && angle < pi) {
        angle += pi;
        data.brightTop = true;
    } else if (angle >= pi && angle < 3.0 * pi / 2.0) {
        angle -= pi;
        data.brightTop = true;
    }
    double cosine;
    double tangent;
    if (std::fabs(angle) < 0.001 || std::fabs(angle - 2.0 * pi) < 0.001) {
        data.angleIsZero = true;
        cosine = 1.0;
        tangent = 0.0;
    } else {
        cosine = std::cos(angle);
        tangent = std::tan(angle);
    }
    double w = W;
    double h = H;
    if (data.transposed) {
        data.brightTop = !data.brightTop;
        std::swap(w, h);
    }

    data.scale = static_cast<float>(1.0 / std::pow(2.0, strength));
    if (data.brightTop) {
        data.bottomMultiplier = data.scale;
        data.topMultiplier = 1.f;
    } else {
        data.topMultiplier = data.scale;
        data.bottomMultiplier = 1.f;
    }
    data.tanAngle = static_cast<float>(tangent);
    data.xCentre = static_cast<float>(cx * w);
    data.yCentre = static_cast<float>(cy * h);
    data.span = static_cast<float>(spanFraction / cosine * std::sqrt(w * w + h * h));
    data.spanInverse = 1.f / data.span;
    data.topEdge = data.yCentre - 0.5f * data.span;
    // A band thinner than a pixel is a hard edge (and no division by 0).
    if (data.span * static_cast<float>(h) < 1.f) {
        data.span = 0.f;
        data.spanInverse = 0.f;
    }
}

float ImageOps::graduatedFilterFactor(const GraduatedFilterData& data, int x, int y)
{
    const float gy = static_cast<float>(data.transposed ? x : y);
    float edge = data.topEdge;
    if (!data.angleIsZero) {
        const float gx = static_cast<float>(data.transposed ? data.height - y - 1 : x);
        edge = data.topEdge - (gx - data.xCentre) * data.tanAngle;
    }
    if (edge > gy) {
        return data.topMultiplier;
    }
    if (gy >= edge + data.span) {
        return data.bottomMultiplier;
    }
    float t = (gy - edge) * data.spanInverse;
    if (data.brightTop) {
        t = 1.f - t;
    }
    t = t * fastmath_detail::kHalfPiF;
    float s;
    if (data.scale < 1.f) {
        const float sine = fastSinf(t);
        s = sine * sine * sine;
    } else {
        const float cosine = fastCosf(t);
        s = 1.f - cosine * cosine * cosine;
    }
    return data.scale + s * (1.f - data.scale);
}

} // namespace kxengine
