// Thin entry points from the output step to tools of other subsystems: each
// reads its group from the record and decides whether its tool runs. Tools
// that filter neighbourhoods run only on pictures wider and higher than 7
// pixels.
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

bool largeEnough(const LabPlanes* lab)
{
    return lab && lab->width > 7 && lab->height > 7;
}

} // namespace

void ImageOps::impulseDenoiseLabStage(LabPlanes* lab)
{
    const ImpulseDenoiseSettings& impulse = settings->impulseDenoise;
    if (impulse.Enabled && largeEnough(lab)) {
        reduceImpulseNoiseLab(lab, impulse.Threshold / 20.0);
    }
}

void ImageOps::defringeLabStage(LabPlanes* lab)
{
    const DefringeSettings& defringe = settings->defringe;
    if (defringe.Enabled && largeEnough(lab)) {
        reduceFringesLab(lab, defringe.Radius, defringe.Threshold);
    }
}

void ImageOps::detailLevelsLabStage(LabPlanes* lab, int scale)
{
    const DetailLevelsSettings& levels = settings->detailLevels;
    if (!levels.Enabled || !largeEnough(lab)) {
        return;
    }
    if (levels.BadPixelPass && levels.SkinProtection != 0.0) {
        removeBadPixelsLab(lab, 4.0 / scale, 5, 50.f);
    }
    // The third hue bound is not part of the skin test.
    contrastByDetailLevelsLab(lab->L, lab->L, lab->width, lab->height, lab->a, lab->b, levels.Multipliers.data(),
                              levels.Threshold, levels.SkinProtection, levels.HueSkin.BottomLeft / 100.f,
                              levels.HueSkin.TopLeft / 100.f, levels.HueSkin.TopRight / 100.f, scale);
}

} // namespace kxengine
