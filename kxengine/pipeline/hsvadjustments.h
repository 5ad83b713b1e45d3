// HSV adjustments of the RGB stage's tiles: the saturation slider and the
// hue, saturation and value curves over the pixel's HSV hue, and the ProPhoto
// pull of pixels with a zero red or green channel toward grey. Engine RGB of
// the working space, unclamped (a value above 65535 gives V above 1); tile
// planes have a row stride of `stride` samples.
#pragma once

#include <memory>

#include "kxengine/curves/flatcurve.h"

namespace kxengine {

struct HsvCurvesSettings;

struct HsvAdjustment {
    // The slider (−100..100) / 100.
    float k = 0.f;
    // Hue shift, saturation and value by hue (0.5 neutral); null when absent.
    std::unique_ptr<FlatCurve> hueCurve;
    std::unique_ptr<FlatCurve> saturationCurve;
    std::unique_ptr<FlatCurve> valueCurve;

    bool hasCurves() const { return hueCurve || saturationCurve || valueCurve; }
    // The step runs at all: a slider off 0 or a curve present.
    bool runs() const { return k != 0.f || hasCurves(); }
};

// The slider and, when the group is enabled, the curves of its lists of kind
// above 0 that do not come out as pass-through (periodic, 1000 points).
HsvAdjustment hsvAdjustmentFor(int saturationSlider, const HsvCurvesSettings& curves);

// One pixel. A pixel with a channel that is not finite, or whose largest
// channel is 0 while another is negative (no finite saturation), is left as
// it is; every other one is written whatever its values.
void adjustHsvPixel(const HsvAdjustment& adjustment, float& r, float& g, float& b);

// The same over width × height of a tile; without curves four pixels at a
// time, with the values of adjustHsvPixel.
void adjustHsvTile(const HsvAdjustment& adjustment, float* r, float* g, float* b, int width, int height, int stride);

// ProPhoto: a pixel with red or green exactly 0 and no channel below 0 keeps
// its HSV hue and value and loses 1 % of its saturation.
void pullZeroChannelTowardGrey(float& r, float& g, float& b);
void pullZeroChannelsTowardGreyTile(float* r, float* g, float* b, int width, int height, int stride);

} // namespace kxengine
