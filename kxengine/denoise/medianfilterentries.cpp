// The processing object's entries to the median filters, for the tools that
// reach them through it.
#include "kxengine/filters/medianfilter.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::medianFilterPlane(float** source, float** destination, int width, int height, MedianKernel kernel,
                                 int iterations, float** buffer) const
{
    kxengine::medianFilterPlane(source, destination, width, height, kernel, iterations, buffer);
}

void ImageOps::medianFilterBelow(float** source, float** destination, float bound, int width, int height,
                                 MedianKernel kernel, int iterations, float** buffer) const
{
    kxengine::medianFilterBelow(source, destination, bound, width, height, kernel, iterations, buffer);
}

} // namespace kxengine
