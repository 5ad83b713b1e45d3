// The tiled DCT detail restore of a spot's denoise, on the block pass of the
// noise reduction (denoise/dctdetail.h) with the spot's own variances and
// detail mask.
#include "kxengine/local/spotdctdenoise.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/denoise/dctdetail.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/tools/gradientdomainoperator.h"

namespace kxengine {

// More detail means a smaller variance and so a weaker shrink. For luminance a detail of 50 gives
// P = 50, a root of 32 * 5000 = 160000 and a variance of 2.56e10.
float spotDctNoiseVariance(const SpotWorkingParameters& lp, int channelKind, float& t)
{
    t = 0.f;
    if (channelKind == 0) {
        // The cap keeps P at 0.1 or more, so the variance does not fall to zero at a detail of
        // 100.
        t = std::min(lp.denoiseLumaDetail, 99.9f);
        const float P = 100.f - t;
        const float root = 32.f * static_cast<float>(50.0 * P + static_cast<double>(P) * P);
        return root * root;
    }
    if (channelKind == 1) {
        t = std::min(lp.denoiseChromaDetail, 99.9f);
        const float P = 100.f - t;
        const float root = 32.f * P * P;
        return 100.f * root * root;
    }
    return 1.f;
}

namespace {

// The detail mask: local contrast of |channel| times its gradient
// attenuation, 0 .. 1.
void buildDetailMask(const ContiguousRows2D& detail, ContiguousRows2D& mask, int width, int height, float t,
                     int detailThreshold)
{
    // Maps the threshold to 0 .. 1 along an exponential, so low settings move slowly: 100 gives 9
    // / 99, about 0.09, and 200 gives 1.
    float thr = static_cast<float>((std::pow(100.0, detailThreshold / 200.0) - 1.0) / 99.0);
    contrastBlendMask(detail.rows, mask.rows, width, height, thr, false);
    // Only the contrast mask is blurred; the attenuation multiplied in afterwards keeps its own
    // sharpness.
    gaussianFilterPlane(mask.rows, mask.rows, width, height, 20.0);
    ContiguousRows2D attenuation(width, height, true);
    // Beta starts at 1 and rises with the threshold: thr = 0.09 gives about 1.07.
    const float beta = 1.f + std::sqrt(static_cast<float>((std::pow(100.0, thr) - 1.0) / 99.0));
    buildFattalAttenuationMap(width, height, detail.rows, attenuation.rows, t / 100.f, 7, 3, 0.856f, beta);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            mask.rows[y][x] *= attenuation.rows[y][x];
        }
    }
}

} // namespace

bool dctDenoiseSpot(int width, int height, float** channel, const float* const* noisyCopy,
                    const SpotWorkingParameters& lp, int channelKind)
{
    // An empty area has nothing to restore and counts as success.
    if (width < 1 || height < 1) {
        return true;
    }
    float t = 0.f;
    const float variance = spotDctNoiseVariance(lp, channelKind, t);
    const DctDetailWindows windows = makeDctDetailWindows();
    DctDetailPass pass(variance, windows);
    const int across = dctBlockCount(width);
    // The pass must be prepared before it can restore, and a failure here returns before the
    // channel is touched.
    if (!pass.prepare(across, across)) {
        return false;
    }
    if (lp.denoiseDetailThreshold <= 0) {
        const bool done = pass.restoreDetail(noisyCopy, channel, width, height);
        pass.release();
        return done;
    }
    // With the detail mask: the restored residual alone, then weighted.
    ContiguousRows2D restored(width, height);
    ContiguousRows2D detail(width, height);
    for (int y = 0; y < height; ++y) {
        // The pass works on this copy, so the channel survives a failure and is still there for
        // the blend.
        std::copy(channel[y], channel[y] + width, restored.rows[y]);
        for (int x = 0; x < width; ++x) {
            // The mask is built from the magnitude of the denoised channel, since a and b can be
            // negative.
            detail.rows[y][x] = std::fabs(channel[y][x]);
        }
    }
    const bool done = pass.restoreDetail(noisyCopy, restored.rows, width, height);
    // The pass is finished with here, so its buffers go before the mask planes are allocated.
    pass.release();
    if (!done) {
        return false;
    }
    ContiguousRows2D mask(width, height, true);
    buildDetailMask(detail, mask, width, height, t, lp.denoiseDetailThreshold);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A mask of 0 keeps the denoised value and 1 takes the restored one: 1000 and 1200 at
            // 0.25 give 1050.
            channel[y][x] += (restored.rows[y][x] - channel[y][x]) * mask.rows[y][x];
        }
    }
    return true;
}

} // namespace kxengine
