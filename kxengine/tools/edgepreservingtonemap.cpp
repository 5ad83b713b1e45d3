// Edge-preserving tone mapping of the lightness of a Lab picture.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::toneMapEdgePreserving(LabPlanes* lab, int iterates, int skip)
{
    // Waits for its tool (edge-preserving tone mapping).
    (void)lab, (void)iterates, (void)skip;
}

} // namespace kxengine
