// Colour toning in the RGB stage: the method of the colorToning group chosen
// once per call ("Splitco" sliders, "Splitlr" two colours, "Lab" colour
// curves, a method starting "RGB"), then applied to each tile, or to the
// whole-picture buffer after black-and-white with its own variants. Engine
// RGB of the working space; tile planes have a row stride of `stride`.
// "LabRegions", "LabGrid" and other methods tone nothing here.
#pragma once

#include "kxengine/LUT.h"
#include "kxengine/core/workingspaces.h"
#include "kxengine/pipeline/colortoninglanes.h"

namespace kxengine {

class ColorGradientCurve;
class Imagefloat;
class OpacityCurve;
struct ColorToningSettings;

enum class ToningMethod { none, sliders, twoColors, colorCurves, rgb };

// What the stage was given for toning (the curves and tables stay the caller's).
struct ToningInputs {
    const ColorGradientCurve* colorCurve;
    const OpacityCurve* opacityCurve;
    bool opacityCurveInUse;
    // The saturation limit sl and saturated opacity so (from the sliders or
    // the automatic values).
    float saturationLimit;
    float saturatedOpacity;
    const LUTf* table1;
    const LUTf* table2;
    const double (*rgbToXyz)[3];
    const double (*xyzToRgb)[3];
};

struct ToningPlan {
    ToningMethod method = ToningMethod::none;
    ToningInputs in{};
    // (strength / 100)^0.4; 0 for a strength of 0 or below.
    float strength = 0.f;
    bool preserveLuminance = false;
    // Shadows, midtones, highlights; red, green, blue each; / 100.
    float sliders[9] = {};
    // Two colours: saturations / 100, balances 1 ± balance / 100, the shadow
    // (P1) and highlight (P2) positions of the gradient and the colours
    // there as channel fractions.
    float shadowSaturation = 0.f;
    float highlightSaturation = 0.f;
    float shadowBalance = 1.f;
    float highlightBalance = 1.f;
    float shadowPosition = 0.f;
    float highlightPosition = 0.f;
    float shadowColour[3] = {};
    float highlightColour[3] = {};
    // Colour curves: from the twoColor text.
    int colorMethod = 0;
    int singleColor = 1;
    float curvePosition1 = 0.f;
    float curvePosition2 = 0.f;
    // What the 4-lane tile forms need of the above, worked out once.
    ToningLaneConstants lanes;
};

// The plan of an active toning (see the RGB stage for "active").
ToningPlan toningPlanFor(const ColorToningSettings& toning, const ToningInputs& in);

// (strength / 100)^0.4 by the fast log and exp, 0 where 0.4 × log ≤ −104
// (strength 0) and for a negative strength.
float toningStrengthFactor(int strength);

// The per-pixel rules; in place.
void toneTilePixel(const ToningPlan& plan, float& r, float& g, float& b);
void toneWholePicturePixel(const ToningPlan& plan, float& r, float& g, float& b);
// The RGB method alone (tile and whole-picture forms).
void toneRgbTilePixel(const ToningPlan& plan, float& r, float& g, float& b);
void toneRgbWholePicturePixel(const ToningPlan& plan, float& r, float& g, float& b);

// The tile rule over a tile, several pixels at a time where the method has a
// lane form (the same bits as toneTilePixel on each pixel); the colour-curve
// and RGB methods run 8 lanes for Avx2 where the processor has it.
void toneTile(const ToningPlan& plan, float* r, float* g, float* b, int width, int height, int stride,
              LaneWidth laneWidth = bestLaneWidth());
void toneWholePicture(const ToningPlan& plan, Imagefloat& picture);

} // namespace kxengine
