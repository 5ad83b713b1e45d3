// The per-row work of the Lab curves stage: lightness, a and b curves, the
// hue-dependent curves, the chromaticity with red and skin protection, the
// chroma and lightness-by-chroma curves and the gamut control. Engine Lab
// units (L 0 … 32768, a and b × 327.68); Lab hues in radians.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

class FlatCurve;

// The stage's tables as the Lab curve builders fill them, each with its
// in-use flag. The a and b tables are read at value + 32768.
struct LabCurveTables {
    const LUTf* lightness = nullptr;
    const LUTf* a = nullptr;
    const LUTf* b = nullptr;
    const LUTf* chroma = nullptr;            // C = f(C)
    const LUTf* lightnessByChroma = nullptr; // L = f(C)
    const LUTf* chromaByLightness = nullptr; // C = f(L)
    bool lightnessInUse = false;
    bool aInUse = false;
    bool bInUse = false;
    bool chromaInUse = false;
    bool lightnessByChromaInUse = false;
    bool chromaByLightnessInUse = false;
};

// The edit IDs whose pipette the stage fills, by the value each one takes
// from the pixel loop (each clamped to 0 … 1).
enum LabPipetteID : int {
    LabPipetteLightness = 3,         // L / 32768 as the pixel comes in
    LabPipetteChromaBefore = 4,      // chroma before the C=f(C) curve / 48000
    LabPipetteChromaAfter = 5,       // chroma after it / 48000
    LabPipetteLightnessStar = 6,     // L* / 100 as the pixel comes in
    LabPipetteHue = 7,               // 7, 8 and 9: the hue the hue curves read,
    LabPipetteHueLast = 9,           //   on their axis
    LabPipetteA = 10,                // (a + 41943.04) / 83886.08 as it comes in
    LabPipetteB = 11,                // the same of b
    LabPipetteFirst = LabPipetteLightness,
    LabPipetteLast = LabPipetteB,
};

// Everything the rows share, computed once per call.
struct LabCurvesValues {
    float chromapro = 1.f;     // (chromaticity + 100) / 100
    float rstComplement = 100.f; // 100 − red and skin protection
    float adjustr = 1.f;       // chroma table scale of the working space
    bool bwToning = false;     // black-and-white without colour toning
    bool avoidShift = false;   // gamut control and Munsell correction
    bool anyActive = false;    // a curve, a flag or the chromaticity acts
    bool highlight = false;    // values above 65535 allowed by the gamut fits
    bool gamutByLch = true;    // LCh fit, else the u'v' fit
    bool restrictToRedSkin = true;
    float chromaReference = 40.f; // chroma of full effect of the lightness-by-hue curve
    float protectRed = 60.f;
    float hueFactor = 0.3f;
    float protectRed2 = 42.f;
    float hueFactor2 = 0.21f;
    float skinDelta = 0.3f;
    float denoiseFactor = 1.f;
    double xyzToWorking[3][3] = {};
    double workingToXyz[3][3] = {};
    // Null when the curve is absent (pass-through or chromaticity −100).
    const FlatCurve* chromaByHue = nullptr;
    const FlatCurve* lightnessByHue = nullptr;
    const FlatCurve* hueByHue = nullptr;
    // Null when no histograms are wanted.
    LUTu* chromaHistogram = nullptr;
    LUTu* lightnessHistogram = nullptr;
    float lightnessHistogramFactor = 0.f;
    float chromaHistogramFactor = 0.f;
    // The pipette's edit ID (LabPipetteID), 0 for none.
    int pipetteID = 0;
};

// Hue (atan2(b, a)) and chroma (√(a² + b²) / 327.68) of count pixels, four
// at a time with the same results as one at a time.
void labHueAndChromaRow(const float* a, const float* b, float* hue, float* chroma, int count);

// One row from source to destination (they may be the same). The source row
// is first gamut-corrected in place when avoidShift and anyActive hold. hue
// and chroma are the caller's scratch rows of count floats. pipette, when
// given, takes count values of values.pipetteID.
void applyLabCurvesRow(const LabCurvesValues& values, const LabCurveTables& tables, float* sourceL, float* sourceA,
                       float* sourceB, float* destinationL, float* destinationA, float* destinationB, int count,
                       float* hue, float* chroma, float* pipette = nullptr);

} // namespace kxengine
