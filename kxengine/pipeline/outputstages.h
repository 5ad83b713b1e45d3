// Small rules of the output step, kept apart so they can be checked alone.
#pragma once

#include <memory>

namespace kxengine {

class Imagefloat;
class LabPlanes;
struct ColorToningSettings;
struct CropSettings;

// The scene's adapting luminance (cd/m2) of the colour-appearance stage from
// the picture's EXIF values: 2000 when the f-number is below 0.3, the ISO
// below 5 or the exposure time below 0.00001 s (a missing value reads as 0);
// else 2^(bias + log2(f² / t / (ISO / 100)) + compensation + log2(raw) − 3).
float sceneAdaptationLuminance(double fNumber, int isoSpeed, double shutterSeconds, double exposureBias,
                               double exposureCompensation, double rawExposure);

// The automatic toning limits from the mean and deviation of the picture's
// HSV saturation (0 … 1), on a 0 … 100 scale: limit within 15 … 92, opacity
// limited to 0 … 100.
void automaticToningLimits(float meanSaturation, float deviation, float& saturationLimit, float& saturatedOpacity);

// The RGB stage's toning saturation limit sl and saturated opacity so, both
// on its 0 … 1 scale: 0.3 + protection / 100 × 0.7 and 1 − opacity / 100
// from the two sliders, or, when automatic, the automatic limits / 100 (the
// statistics are read only then).
void rgbStageToningLimits(const ColorToningSettings& toning, bool automatic, float meanSaturation, float deviation,
                          float& saturationLimit, float& saturatedOpacity);

// Whether the final resize resamples a w × h Lab picture to tw × th: a
// change of width, or of height alone, that either may enlarge or does not.
bool finalResizeResamples(int width, int height, int targetWidth, int targetHeight, bool allowUpscaling);

// Every pixel takes the green sample in all three channels.
void forceGrey(Imagefloat& image);

// A new picture of the crop's window of lab; the crop lies inside lab.
std::unique_ptr<LabPlanes> cropLab(const LabPlanes& lab, const CropSettings& crop);

} // namespace kxengine
