// A tool mask inside a spot's shape: applied to the area and the picture
// (SpotWorkingParameters::applySpotMask), shown as the preview, and the
// linear colour-distance ramp of an area. Engine Lab units: L 0 .. 32768
// (65535 at most where written), a and b within +-42000.
#pragma once

#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

class LabPlanes;

// Writes the mask of a width x height area into output at (areaTop + i,
// areaLeft + j): lightness clamp(mask L, 0, 32767) plus a boost of the
// preview colour, a = aFactor x mask a, b = bFactor x mask b (plus the blue
// boost of a negative preview colour). inverse 0 shows the spot's inside
// (zone > 0), any other value its outside. aFactor and bFactor are rows of
// the area, usually the tool's working copy. Rows and columns outside output
// are left alone.
void showSpotMask(int previewColor, const SpotWorkingParameters& lp, int areaLeft, int areaTop, int imageOffsetX,
                  int imageOffsetY, int width, int height, const float* const* aFactor, const float* const* bFactor,
                  LabPlanes& output, const LabPlanes& mask, int inverse);

// out (width x height, row-major) gets for every pixel of image the ramp of
// its distance to the reference (lightness, chroma cos hue, chroma sin hue),
// all in image units: distances dE (L* units) up to T give 1, from T to the
// largest distance M the weight falls linearly to 0, with T = scope 1.25 + 5,
// or M - 1 when that lies beyond M.
void colorDistanceRampMap(float* out, float scope, int width, int height, const LabPlanes& image, float hue,
                          float chroma, float lightness);

} // namespace kxengine
