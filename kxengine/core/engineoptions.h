// Engine-wide settings: diagnostic output, tuning values of several tools and
// the names of the built-in output profiles. One record, built with fixed
// defaults at engine start-up and only read afterwards, from every thread.
#pragma once

#include <string>

namespace kxengine {

struct EngineOptions {
    // Colour-appearance stage: measure the mean lightness when none is given.
    int meanLuminanceFromImage = 1;
    // Automatic chroma-noise estimate: 1 → 250², 2 → half a tile, 3 → tile − 10, else 100².
    int noiseEstimateArea = 2;
    // Noise-reduction tiles: 0 → 1024 with 128 overlap, 1 → 768 with 96.
    int noiseTileSizeChoice = 0;
    int noiseEstimateWeighting = 0;
    int noiseEstimateVariant = 0;
    // 0: chroma method "AUTO" starts the estimate; 1: "AUT" or "PON".
    int autoNoiseMode = 0;
    bool toolsInAppearanceSpace = true;
    bool gamutClipInLch = false;
    bool verbose = true;

    std::string outputProfileMedium = "KXv2_Medium";
    std::string outputProfileLarge = "KXv2_Large";
    std::string outputProfileWide = "KXv2_Wide";
    std::string outputProfileSrgbV4 = "KXv4_sRGB";
    std::string outputProfileRec2020 = "KXv2_Rec2020";

    bool labGamutClipInLch = true;
    bool outputFromWorkingProfile = false;
    int lcCurveChromaScale = 40;
    // Skin-tone protection ramp width (users clamp to 20 … 180).
    int skinChromaTransition = 60;
    // Skin-tone hue margin in radians (users clamp to 0.1 … 1.0 or 0.1 … 3.5).
    double skinHueMargin = 0.3;
    double noiseEstimateScaleA = 10.0;
    double noiseEstimateScaleB = 40.0;
    double shalbiChromaFactor = 0.45;
    int noiseExtraLevels = 1;
    // Not 0: white balance of a lamp prints colour-rendering data (sample = value − 1).
    int colourRenderingSample = 0;
    // Noise-reduction gamma tables: 0 → 2.6/11, 1 → 4.1/5, 2 → 5.5/10.
    int denoiseGammaChoice = 2;
    double pyramidDampingFine = 0;
    double pyramidDampingCoarse = 30;
    bool blurRadiusSquared = true;
    int spotReferenceLightness = 5;
    bool observer10Degree = true;
    int rawGridStep = 5;
    double edghi = 3.0;
    double edglo = 0.5;
    double limrad = 20.0;
};

// The one record; null until engine start-up has run. Start-up publishes a
// default-constructed record here (`new EngineOptions`), which is never freed.
extern EngineOptions* engineOptions;

// A new record with every member at its default except the five output
// profile names, which are empty. Free it with destroyEngineOptions.
EngineOptions* createEngineOptions();
// Frees a record made by createEngineOptions; a null record is ignored.
void destroyEngineOptions(EngineOptions* options);

// The started engine's record, or a default record while start-up has not
// run (tests, tools).
const EngineOptions& engineOptionsOrDefaults();

} // namespace kxengine
