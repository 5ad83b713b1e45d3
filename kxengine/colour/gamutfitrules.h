// The fixed rules of the LCh gamut fit's pass loop (gamutfitting.h), shared
// by its scalar forms and its lane form: the chroma below which L moves, the
// lightness ceiling and restart, the default step and factor, and the extra
// lightness floors of blue hues. L in L* units, C plain chroma, h radians.
#pragma once

namespace kxengine {
namespace ColorMath {
namespace gamutfit {

constexpr float kChromaThreshold = 3.f;
constexpr float kLightnessCeiling = 99.999f;
constexpr float kLightnessReset = 99.98f;
constexpr float kDefaultLStep = 0.15f;
constexpr float kDefaultChromaFactor = 0.96f;
// The lightness floors of the LCh forms that return RGB.
constexpr float kLightnessFloor = 0.1f;

// Very dark saturated blues leave the cube through the low side at any chroma
// the tools produce, so they get lifted before the chroma has shrunk. One row
// per step: the floor applies above the chroma, the first match wins.
struct BlueFloorStep {
    float chromaAbove;
    float floor;
};
constexpr BlueFloorStep kBlueFloorSteps[] = {
    {160.f, 5.f}, {140.f, 3.5f}, {120.f, 2.f}, {105.f, 1.f}, {90.f, 0.7f}, {50.f, 0.5f}, {20.f, 0.4f},
};

inline float blueLightnessFloor(float C)
{
    for (const BlueFloorStep& step : kBlueFloorSteps) {
        if (C > step.chromaAbove) {
            return step.floor;
        }
    }
    return 0.f;
}

inline bool isBlueHue(float h)
{
    return h > -1.55f && h < -0.9f;
}

} // namespace gamutfit
} // namespace ColorMath
} // namespace kxengine
