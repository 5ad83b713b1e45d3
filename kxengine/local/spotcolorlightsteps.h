// The per-pixel steps of colour and light in a spot: the two colour grids
// and the chroma gamma of the working space, the RGB tone curve in its four
// modes, and the Lab adjustment of the working area (chroma amount, the
// curves by chroma, lightness and hue, lightness and contrast, grid 1).
// Engine Lab units; RGB 0 .. 65535; chroma-indexed tables are read at the
// chroma times the working space's gamma.
#pragma once

#include <string>

#include "kxengine/LUT.h"

namespace kxengine {

class LabPlanes;
struct SpotCurveSet;
struct SpotWorkingParameters;

// Grid 1 (the colour correction of the tool) and grid 2 (the flat layer of
// the "mfiv" merge), from the eight grid values of the working record.
struct ColorLightGrids {
    float offsetA = 0.f;
    float offsetB = 0.f;
    float slopeA = 0.f;
    float slopeB = 0.f;
    bool firstActive = false;
    float secondSlopeA = 0.f;
    float secondSlopeB = 0.f;
    bool secondActive = false;
};
ColorLightGrids colorLightGrids(const SpotWorkingParameters& lp);

// "ProPhoto" 1.2, "Adobe RGB" 1.8, "sRGB" 2.0, "WideGamut" 1.2, "Beta RGB"
// 1.4, "BestRGB" 1.4, "BruceRGB" 1.8, any other name 1.0.
float colorLightChromaGamma(const std::string& workingProfile);

// A table and its in-use flag; a table without entries is never in use.
struct ColorLightTable {
    const LUTf* table = nullptr;
    bool used = false;
    bool active() const { return used && table != nullptr && table->getSize() != 0; }
};

// The spot's tables of colour and light, by role.
struct ColorLightTables {
    const LUTf* lightnessContrast = nullptr; // the spot tone curve of lightness and contrast, read at L
    ColorLightTable rgb;                     // RGB tone curve, read at a channel
    ColorLightTable chromaByChroma;          // CC, read at gamma C
    ColorLightTable chromaByLightness;       // LC, read at 2 L
    ColorLightTable lightnessByChroma;       // CL, read at gamma C
    ColorLightTable lightnessByLightness;    // LL, read at 2 L
    ColorLightTable hueByHue;                // HH, read at 500 x the unit hue
    ColorLightTable lightnessByHue;          // LH
    ColorLightTable chromaByHue;             // CH
    ColorLightTable maskLightness;           // the mask's lightness table
};
ColorLightTables colorLightTables(const SpotCurveSet& curves);

// The RGB curve modes of the spot's text: "one" 0 (standard), "two" 1
// (weighted), "thr" 2 (luminance), "fou" 3 (film-like); any other text 0.
int rgbCurveModeOf(const std::string& text);

// One pixel through the RGB tone curve table in mode 0 .. 3. Mode 0 maps each
// channel (a pixel with no channel in 0 .. 65535 is shifted by the table's
// ends); modes 1 .. 3 work on channels clamped to 0 .. 65535 and leave a
// pixel with no channel in range as it is.
void rgbToneCurvePixel(float& r, float& g, float& b, const LUTf& table, int mode);

// result = base through the Lab steps; base and result have one size. Every
// pixel of result is written.
void adjustColorLightArea(const LabPlanes& base, LabPlanes& result, const SpotWorkingParameters& lp,
                          const ColorLightTables& tables, const ColorLightGrids& grids, float chromaGamma);

} // namespace kxengine
