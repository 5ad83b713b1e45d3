// Black-and-white in the RGB stage: the before-curve and the conversion to
// grey of each tile ("Desaturation", "LumEqualizer"), and the whole-picture
// pass of the buffer (the channel mixer of "ChannelMixer", the after-curve).
// Engine RGB of the working space; tile planes have a row stride of `stride`.
#pragma once

#include <memory>
#include <string>

#include "kxengine/core/workingspaces.h"
#include "kxengine/curves/flatcurve.h"
#include "kxengine/pipeline/blackwhitegreylanes.h"

namespace kxengine {

class Imagefloat;
class ToneCurve;
struct BlackWhiteSettings;

enum class BlackWhiteAlgorithm { desaturation = 0, luminanceEqualizer = 1, channelMixer = 2 };

// "LumEqualizer", "ChannelMixer"; any other text is "Desaturation".
BlackWhiteAlgorithm blackWhiteAlgorithmOf(const std::string& text);
// 1 − gamma / 100 below 0, else 1 − gamma / 125.
float blackWhiteGammaFactor(int gamma);

struct BlackWhitePlan {
    BlackWhiteAlgorithm algorithm = BlackWhiteAlgorithm::desaturation;
    // Null when its table is empty.
    const ToneCurve* beforeCurve = nullptr;
    int beforeCurveMode = 0;
    const ToneCurve* afterCurve = nullptr;
    int afterCurveMode = 0;
    // Luminance by Lab hue (0.5 neutral); null when absent.
    std::unique_ptr<FlatCurve> luminanceEqualizer;
    // The curve's segments by hue; points into luminanceEqualizer.
    EqualizerLevelIndex levelIndex;
    float gammaRed = 1.f;
    float gammaGreen = 1.f;
    float gammaBlue = 1.f;
    bool gammasApply = false;
    const double (*rgbToXyz)[3] = nullptr;
    const double (*xyzToRgb)[3] = nullptr;
    // Lets the gamut fit of the equalizer keep values above 65535.
    bool highlightReconstruction = false;
};

BlackWhitePlan blackWhitePlanFor(const BlackWhiteSettings& settings, const ToneCurve& beforeCurve,
                                 const ToneCurve& afterCurve, const Matrix3x3& rgbToXyz, const Matrix3x3& xyzToRgb,
                                 bool highlightReconstruction);

// Per tile: the before-curve by its mode, then the grey of algorithms 0 and
// 1 with the channel gammas.
void applyBeforeCurveTile(const BlackWhitePlan& plan, float* r, float* g, float* b, int width, int height,
                          int stride);
void convertToGreyTile(const BlackWhitePlan& plan, float* r, float* g, float* b, int width, int height, int stride);
// One pixel of the luminance equalizer's grey (algorithm 1).
float luminanceEqualizedGrey(const BlackWhitePlan& plan, float r, float g, float b);
// Its last steps: the colour of L* lStar, chroma C and hue h (sine and
// cosine) fitted into the gamut, and the grey of the fitted lightness.
float fittedGrey(const BlackWhitePlan& plan, float h, float sinH, float cosH, float lStar, float C);

// The automatic mixer weights of a picture, percent summing to 100, each
// inversely proportional to its channel's sum. A picture with a channel
// whose sum is not above 0 has no such weights and gets 100 / 3 each.
void automaticMixerWeights(const Imagefloat& picture, float& red, float& green, float& blue);

// The whole-picture pass: the channel mixer (algorithm 2) with the gammas,
// then the after-curve. autoRed/Green/Blue are the caller's automatic weights
// (red below −5000: not computed yet, then filled here); shown receive the
// mixer's extra results.
void mixToGreyWholePicture(const BlackWhitePlan& plan, const BlackWhiteSettings& settings, Imagefloat& picture,
                           float& autoRed, float& autoGreen, float& autoBlue, double& shown1, double& shown2,
                           double& shown3);
void applyAfterCurveWholePicture(const BlackWhitePlan& plan, Imagefloat& picture);
// The after-curve has a table and a mode the whole-picture pass applies.
bool afterCurveApplies(const BlackWhitePlan& plan);

} // namespace kxengine
