// Graduated lightness, chroma and hue of a spot tool's result.
#include "kxengine/local/spotgraduatedsteps.h"

#include <cmath>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

namespace {

// Applies graduated filters in place to the Lab planes of a spot's working area. A shared loop
// prepares the filter for a channel, then hands each pixel's factor and its three values to a
// small step that scales lightness, scales chroma or turns hue. The colour and light entry point
// chains the three, so each filter works on what the one before left behind.
constexpr double kPi = 3.14159265358979323846;

float clampAB(double v) { return static_cast<float>(v < -42000.0 ? -42000.0 : (v > 42000.0 ? 42000.0 : v)); }

// The factor is read at the area's own column and row, since areaLeft and areaTop already went
// into the line's position; adding them again would shift the filter.
template <class PerPixel>
void grade(const SpotWorkingParameters& lp, int channel, LabPlanes& area, int areaLeft, int areaTop, PerPixel step)
{
    GraduatedFilterData data;
    prepareSpotGraduatedFilter(lp, data, areaTop, areaLeft, area.width, area.height, channel);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            step(ImageOps::graduatedFilterFactor(data, x, y), area.L[y][x], area.a[y][x], area.b[y][x]);
        }
    }
}

} // namespace

double graduatedHueShift(float factor)
{
    // A factor of 0.5 turns the hue by -1.25 radians, a factor of 2 by only 0.03, and exactly 1 by
    // nothing.
    const double f = factor;
    return f < 1.0 ? -2.5 * (1.0 - f) : (f > 1.0 ? 0.03 * (f - 1.0) : 0.0);
}

void gradeSpotLightness(const SpotWorkingParameters& lp, int channel, LabPlanes& area, int areaLeft, int areaTop)
{
    grade(lp, channel, area, areaLeft, areaTop, [](float f, float& L, float&, float&) { L *= f; });
}

void gradeSpotChroma(const SpotWorkingParameters& lp, int channel, LabPlanes& area, int areaLeft, int areaTop)
{
    grade(lp, channel, area, areaLeft, areaTop, [](float f, float&, float& a, float& b) {
        // One factor on both a and b scales the chroma and keeps the hue.
        a *= f;
        b *= f;
    });
}

void gradeSpotHue(const SpotWorkingParameters& lp, int channel, LabPlanes& area, int areaLeft, int areaTop)
{
    grade(lp, channel, area, areaLeft, areaTop, [](float f, float&, float& a, float& b) {
        const double shift = graduatedHueShift(f);
        if (shift == 0.0) {
            return; // the colour as it is, not a round trip through the angle
        }
        const double C = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b);
        double H = std::atan2(static_cast<double>(b), static_cast<double>(a)) + shift;
        // A single turn is enough while the shift stays within 2 pi; the darkening side reaches
        // -2.5 at f = 0. For example H = -3 with f = 0.5 gives -4.25, which wraps to about 2.03.
        if (H > kPi) {
            H -= 2.0 * kPi;
        } else if (H < -kPi) {
            H += 2.0 * kPi;
        }
        a = clampAB(C * std::cos(H));
        b = clampAB(C * std::sin(H));
    });
}

void gradeColorLightArea(const SpotWorkingParameters& lp, int chromaChannel, LabPlanes& area, int areaLeft,
                         int areaTop)
{
    if (lp.colorGradientLightness != 0.f) {
        gradeSpotLightness(lp, ColorLightnessGradient, area, areaLeft, areaTop);
    }
    if (lp.colorGradientChroma != 0.f) {
        gradeSpotChroma(lp, chromaChannel, area, areaLeft, areaTop);
    }
    if (lp.colorGradientHue != 0.f) {
        gradeSpotHue(lp, ColorHueGradient, area, areaLeft, areaTop);
    }
}

} // namespace kxengine
