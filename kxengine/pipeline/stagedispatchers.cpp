// Thin entry points from the output step to tools of other subsystems: each
// reads its group from the record and decides whether its tool runs. Tools
// that filter neighbourhoods run only on pictures wider and higher than 7
// pixels.
#include <algorithm>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

template <typename Picture>
bool largeEnough(const Picture* picture)
{
    return picture && picture->width > 7 && picture->height > 7;
}

// The specks the tool removes are single pixels of the full-size photo: on a
// picture smaller by scale its threshold shrinks as the early resize shrinks
// it, and below half the full size, where the specks are averaged away, it
// does not run. Returns whether it runs, with the strength it runs at.
bool impulseStrengthAt(const ImpulseDenoiseSettings& impulse, double scale, double& strength)
{
    // A scale below 1 (or not a number) counts as 1.
    const double shrink = scale > 1.0 ? 1.0 / scale : 1.0;
    if (!impulse.Enabled || shrink < 0.5) {
        return false;
    }
    strength = static_cast<int>(impulse.Threshold * shrink) / 20.0;
    return true;
}

} // namespace

void ImageOps::impulseDenoiseLabStage(LabPlanes* lab)
{
    double strength = 0.0;
    if (impulseStrengthAt(settings->impulseDenoise, scale, strength) && largeEnough(lab)) {
        reduceImpulseNoiseLab(lab, strength);
    }
}

void ImageOps::impulseDenoiseAppearanceStage(AppearancePlanes* appearance, float** work1, float** work2,
                                             float** work3)
{
    double strength = 0.0;
    if (impulseStrengthAt(settings->impulseDenoise, scale, strength) && largeEnough(appearance)) {
        reduceImpulseNoiseAppearance(appearance, strength, work1, work2, work3);
    }
}

void ImageOps::defringeLabStage(LabPlanes* lab)
{
    const DefringeSettings& defringe = settings->defringe;
    if (defringe.Enabled && largeEnough(lab)) {
        reduceFringesLab(lab, defringe.Radius, defringe.Threshold);
    }
}

void ImageOps::defringeAppearanceStage(AppearancePlanes* appearance)
{
    const DefringeSettings& defringe = settings->defringe;
    if (defringe.Enabled && largeEnough(appearance)) {
        reduceFringesAppearance(appearance, defringe.Radius, defringe.Threshold);
    }
}

void ImageOps::badPixelsAppearanceStage(AppearancePlanes* appearance, double radius, int threshold, int mode,
                                        float chromaLimit, bool hueGuard)
{
    if (largeEnough(appearance)) {
        removeBadPixelsAppearance(appearance, radius, threshold, mode, chromaLimit, hueGuard);
    }
}

void ImageOps::badPixelsLabStage(LabPlanes* lab, double radius, int threshold, float chromaLimit)
{
    if (largeEnough(lab)) {
        removeBadPixelsLab(lab, radius, threshold, chromaLimit);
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

void ImageOps::applyLutToPlane(const array2D<float>& source, array2D<float>& destination, const LUTf& lut)
{
    if (lut.getSize() == 0) {
        return;
    }
    const std::ptrdiff_t w = std::min(source.getWidth(), destination.getWidth());
    const std::ptrdiff_t h = std::min(source.getHeight(), destination.getHeight());
    for (std::ptrdiff_t y = 0; y < h; ++y) {
        const float* in = source[y];
        float* out = destination[y];
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            out[x] = lut[in[x]];
        }
    }
}

} // namespace kxengine
