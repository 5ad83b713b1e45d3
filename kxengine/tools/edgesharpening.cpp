// Edge sharpening of a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::sharpenEdges(LabPlanes* lab)
{
    // Waits for its tool (edge sharpening).
    (void)lab;
}

} // namespace kxengine
