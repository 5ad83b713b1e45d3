// The graduated filters that colour and light and vibrance run over their
// result inside a spot: one channel's factor f at every pixel of the area
// multiplies the lightness, or the chroma, or turns the hue (by -2.5 (1 - f)
// radians where f < 1 and 0.03 (f - 1) where f > 1). Engine Lab units; the
// area buffer has the working area's size and lies at (areaLeft, areaTop).
#pragma once

namespace kxengine {

class LabPlanes;
struct SpotWorkingParameters;

// The hue turn of a graduated factor, radians.
double graduatedHueShift(float factor);

void gradeSpotLightness(const SpotWorkingParameters& lp, int channel, LabPlanes& area, int areaLeft, int areaTop);
void gradeSpotChroma(const SpotWorkingParameters& lp, int channel, LabPlanes& area, int areaLeft, int areaTop);
// The turned hue wraps into -pi .. pi; a and b are clamped to +-42000.
void gradeSpotHue(const SpotWorkingParameters& lp, int channel, LabPlanes& area, int areaLeft, int areaTop);

// Colour and light's three filters (lightness, chroma by chromaChannel, hue),
// each where its strength is not 0.
void gradeColorLightArea(const SpotWorkingParameters& lp, int chromaChannel, LabPlanes& area, int areaLeft,
                         int areaTop);

} // namespace kxengine
