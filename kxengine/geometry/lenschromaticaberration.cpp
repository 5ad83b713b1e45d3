// The chromatic-aberration pass of a lens correction: each colour channel
// shifted by the correction's own mapping, resampled bicubic (bilinear on
// the border), on logarithms with the "log" method. Working RGB in and
// out; no shading is applied here.
#include <memory>
#include <vector>

#include "kxengine/core/assertion.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/geometry/lenscorrection.h"
#include "kxengine/geometry/logarithmiccopy.h"
#include "kxengine/geometry/resamplingkernels.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

// Works backwards from the output: for each row and channel the pixel positions are mapped to
// source positions, and the channel's plane is sampled there. The caller has to check beforehand
// that the correction exists, is enabled and offers chromatic aberration.
void ImageOps::correctLensChromaticAberration(Imagefloat* source, Imagefloat* destination, int cx, int cy,
                                              const LensCorrection* correction, bool sourceMayBeOverwritten) const
{
    if (!(correction && settings->lensProf.useCA && correction->isCACorrectionAvailable())) {
        assertionFailed("pLCPMap && params->lensProf.useCA && pLCPMap->isCACorrectionAvailable()",
                        "kxengine/iptransform", __LINE__, __func__);
    }
    // Each output pixel reads a neighbourhood of source pixels, so writing into the source would
    // spoil samples still needed.
    KX_ASSERT(source != destination);

    const bool logarithmic = settings->transformOptions.InterpolationSpace == "log";
    // Declared outside the call so that a copy placed in it lives as long as the loops reading
    // through the read pointer.
    std::unique_ptr<Imagefloat> logCopy;
    const Imagefloat* read = logarithmic ? logarithmicSource(source, sourceMayBeOverwritten, logCopy) : source;
    const int sourceWidth = read->getWidth();
    const int sourceHeight = read->getHeight();
    const float* const* planes[3] = {read->r.ptrs, read->g.ptrs, read->b.ptrs};
    float* const* out[3] = {destination->r.ptrs, destination->g.ptrs, destination->b.ptrs};

    const int width = destination->getWidth();
    const int height = destination->getHeight();
    // Has to come before the vectors: a negative width would convert to a huge size.
    if (width <= 0 || height <= 0) {
        return;
    }
    std::vector<double> x(width);
    std::vector<double> y(width);
    for (int i = 0; i < height; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Refilled for each channel, because shiftPointsForChannel overwrites the positions in
            // place.
            for (int j = 0; j < width; ++j) {
                x[j] = j;
                y[j] = i;
            }
            correction->shiftPointsForChannel(x.data(), y.data(), width, cx, cy, k);
            for (int j = 0; j < width; ++j) {
                const resampling::SourcePosition p =
                    resampling::locate(x[j], y[j], 0, 0, sourceWidth, sourceHeight);
                if (p.region == resampling::Region::Outside) {
                    // Written as a plain 0, without expOfLog, since no logarithm was sampled.
                    out[k][i][j] = 0.f;
                    continue;
                }
                float value;
                // The bicubic kernel takes four weights per axis and is used only for interior
                // positions; the rest fall back to bilinear sampling, which is given the source
                // size.
                if (p.region == resampling::Region::Interior) {
                    float wx[4];
                    float wy[4];
                    resampling::cubicWeights(p.fx, wx);
                    resampling::cubicWeights(p.fy, wy);
                    value = resampling::cubicPlane(planes[k], p.xc, p.yc, wx, wy);
                } else {
                    value = static_cast<float>(resampling::bilinearPlane(planes[k], p.xc, p.yc, p.fxd, p.fyd,
                                                                         sourceWidth, sourceHeight));
                }
                // Interpolated logarithms are turned back here, so the destination holds linear
                // values with either method.
                out[k][i][j] = logarithmic ? resampling::expOfLog(value) : value;
            }
        }
    }
}

} // namespace kxengine
