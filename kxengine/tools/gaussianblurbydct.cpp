// The cosine-transform Gaussian blur as the render's tools call it: a failure
// to get its buffers ends the render instead of returning quietly.
#include "kxengine/core/allocationfailure.h"
#include "kxengine/filters/dctgaussianblur.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

void ImageOps::gaussianBlurByDct(const float* const* source, float** destination, int width, int height,
                                 float sigma, int mode, int kernelForm)
{
    if (!dctGaussianBlur(source, destination, width, height, sigma, static_cast<DctBlurMode>(mode),
                         static_cast<DctBlurKernel>(kernelForm))) {
        failAllocation("cosine-transform blur buffer", width, height);
    }
}

void ImageOps::gaussianBlurByDctContiguous(const float* in, float* out, int width, int height, float sigma,
                                           int mode, int kernelForm)
{
    if (!dctGaussianBlurContiguous(in, out, width, height, sigma, static_cast<DctBlurMode>(mode),
                                   static_cast<DctBlurKernel>(kernelForm))) {
        failAllocation("cosine-transform blur buffer", width, height);
    }
}

} // namespace kxengine
