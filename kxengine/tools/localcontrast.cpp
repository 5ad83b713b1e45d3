// Local contrast: a large-radius unsharp mask on the Lab lightness plane
// (L 0..32768), weighted separately for darkening and lightening.
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::applyLocalContrast(LabPlanes* lab, float** destination, const LocalContrastSettings& settings,
                                  bool useDctBlur, double scale)
{
    // Waits for its tool: leaves the picture unchanged until local contrast lands.
    (void)lab, (void)destination, (void)settings, (void)useDctBlur, (void)scale;
}

} // namespace kxengine
