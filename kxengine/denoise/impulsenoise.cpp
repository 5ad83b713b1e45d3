// Impulse noise reduction on a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::reduceImpulseNoiseLab(LabPlanes* lab, double strength)
{
    // Waits for its tool (impulse noise reduction).
    (void)lab, (void)strength;
}

} // namespace kxengine
