// Impulse noise reduction on a Lab picture and on the appearance picture
// (the kernels are in impulsenoisefilter.cpp).
#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/denoise/impulsenoisefilter.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::reduceImpulseNoiseLab(LabPlanes* lab, double strength)
{
    removeImpulseNoise(lab->L, lab->a, lab->b, lab->width, lab->height, strength);
}

void ImageOps::reduceImpulseNoiseAppearance(AppearancePlanes* appearance, double strength, float** work1,
                                            float** work2, float** work3)
{
    removeImpulseNoiseAppearance(appearance->sh, appearance->C, appearance->h, appearance->width,
                                 appearance->height, strength, work1, work2, work3);
}

} // namespace kxengine
