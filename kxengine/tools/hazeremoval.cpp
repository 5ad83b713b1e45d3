// Haze removal of a working-space RGB picture (0 .. 65535, in place) by the
// dark-channel method: ambient light from the haziest, brightest patches,
// a transmission per tile refined by a guided filter along the picture's
// edges, then (value - ambient) / transmission + ambient per pixel. The
// whole picture's entry returns at once unless the group is on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/dehazesettings.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/hazesteps.h"

namespace kxengine {

namespace {

constexpr int kThumbnailSide = 200;
constexpr float kHazeFloor = 0.01f;
constexpr float kRefineEpsilon = 1e-5f;
constexpr float kDarkLuminance = 1e-5f;

bool verboseOutput() { return engineOptions && engineOptions->verbose; }

// What the two entries differ in.
struct HazeMode {
    bool spot;      // the local-adjustment form
    bool addHaze;   // spot with a negative strength
    float floor;    // smallest transmission, and the margin added to t0
};

// The picture's state after the estimate: normalised by peak, with the
// refined transmission, or no haze found.
struct HazeEstimate {
    // 1 until the picture is normalised.
    float peak = 1.f;
    bool haze = false;
    HazeAmbient ambient{};
    float maxDistance = 0.f;
    array2D<float> transmission;
};

// Nearest samples of a full-size plane on the thumbnail grid.
void sampleThumbnail(const array2D<float>& full, array2D<float>& thumb)
{
    const std::int64_t W = full.getWidth();
    const std::int64_t H = full.getHeight();
    const std::int64_t ws = thumb.getWidth();
    const std::int64_t hs = thumb.getHeight();
    for (std::int64_t i = 0; i < hs; ++i) {
        const float* source = full[i * H / hs];
        float* out = thumb[i];
        for (std::int64_t j = 0; j < ws; ++j) {
            out[j] = source[j * W / ws];
        }
    }
}

// Steps 2 to 11 of both entries: normalise, smooth, ambient light from the
// thumbnail (or the full planes of a small picture), coarse and refined
// transmission. The picture stays normalised; the caller brings it back.
void estimateHaze(Imagefloat* image, float strength, double scale, HazeEstimate& estimate)
{
    const int W = image->getWidth();
    const int H = image->getHeight();
    const bool verbose = verboseOutput();
    array2D<float> smoothR(W, H), smoothG(W, H), smoothB(W, H);

    estimate.peak = normaliseImageByPeak(image);
    if (verbose) {
        std::printf("dehaze: strength = %g\n", static_cast<double>(strength));
    }
    const int patch = std::max(static_cast<int>(std::min(5.0 / scale, 1e6)), 2);
    hazeSmoothChannels(image, smoothR, smoothG, smoothB, patch);

    const float aspect = static_cast<float>(W) / static_cast<float>(H);
    const int ws = aspect >= 1.f ? static_cast<int>(std::min(aspect * kThumbnailSide, 2e9f)) : kThumbnailSide;
    const int hs = aspect >= 1.f ? kThumbnailSide : static_cast<int>(std::min(kThumbnailSide / aspect, 2e9f));
    {
        const bool thumbnail = ws < W || hs < H;
        array2D<float> thumbR, thumbG, thumbB;
        if (thumbnail) {
            thumbR.resize(ws, hs);
            thumbG.resize(ws, hs);
            thumbB.resize(ws, hs);
            sampleThumbnail(smoothR, thumbR);
            sampleThumbnail(smoothG, thumbG);
            sampleThumbnail(smoothB, thumbB);
        }
        const array2D<float>& r = thumbnail ? thumbR : smoothR;
        const array2D<float>& g = thumbnail ? thumbG : smoothG;
        const array2D<float>& b = thumbnail ? thumbB : smoothB;
        array2D<float> dark(r.getWidth(), r.getHeight());
        const int cells = hazeDarkChannelFine(r, g, b, dark);
        estimate.maxDistance = hazeEstimateAmbient(r, g, b, dark, patch, cells, estimate.ambient, verbose);
    }
    const HazeAmbient& A = estimate.ambient;
    if (std::min({A[0], A[1], A[2]}) < kHazeFloor) {
        if (verbose) {
            std::printf("dehaze: no haze detected\n");
        }
        return;
    }
    estimate.haze = true;
    const int tile = std::max(std::max(W, H) / 600, 2);
    if (verbose) {
        std::printf("dehaze: ambient light is %g, %g, %g\n", static_cast<double>(A[0]), static_cast<double>(A[1]),
                    static_cast<double>(A[2]));
    }
    hazeDarkChannelPatches(smoothR, smoothG, smoothB, smoothR, tile, A, strength);
    smoothG.free();
    smoothB.free();
    const array2D<float> guide(W, H, image->b.ptrs, ARRAY2D_SHARE_ROWS);
    guidedFilterPlane(guide, smoothR, smoothR, 4 * tile, kRefineEpsilon, 0);
    estimate.transmission = std::move(smoothR);
    if (verbose) {
        std::printf("dehaze: max distance is %g\n", static_cast<double>(estimate.maxDistance));
    }
}

// Step 15: every pixel from its transmission. The whole picture's form
// brings the picture back to its range here; the spot's afterwards.
void recoverPixels(Imagefloat* image, const HazeEstimate& estimate, const DehazeSettings& dehaze,
                   const double luminance[3], const HazeMode& mode)
{
    const int W = image->getWidth();
    const int H = image->getHeight();
    const HazeAmbient& A = estimate.ambient;
    const float P = mode.spot ? 1.f : estimate.peak;
    const float tMin = std::max(std::exp(-static_cast<float>(dehaze.Depth) / 100.f * estimate.maxDistance),
                                mode.floor);
    const float yR = static_cast<float>(luminance[0]);
    const float yG = static_cast<float>(luminance[1]);
    const float yB = static_cast<float>(luminance[2]);
    const float ambientY = yR * A[0] + yG * A[1] + yB * A[2];

    for (int y = 0; y < H; ++y) {
        float* rr = image->r.ptrs[y];
        float* gg = image->g.ptrs[y];
        float* bb = image->b.ptrs[y];
        const float* T = estimate.transmission[y];
        for (int x = 0; x < W; ++x) {
            const float r = rr[x], g = gg[x], b = bb[x];
            const float t0 = 1.f - std::min({r / A[0], g / A[1], b / A[2]}) + mode.floor;
            const float t = std::max({T[x], t0, tMin});
            if (dehaze.ShowDepthMap) {
                const float depth = std::clamp(1.f - t, 0.f, 1.f) * P;
                rr[x] = gg[x] = bb[x] = depth;
            } else if (dehaze.Luminance) {
                const float Y = yR * r + yG * g + yB * b;
                if (Y > kDarkLuminance) {
                    float recovered = (Y - ambientY) / t + ambientY;
                    if (mode.addHaze) {
                        recovered = 2.f * Y - recovered;
                    }
                    const float f = recovered * P / Y;
                    rr[x] = r * f;
                    gg[x] = g * f;
                    bb[x] = b * f;
                } else if (!mode.spot) {
                    rr[x] = r * P;
                    gg[x] = g * P;
                    bb[x] = b * P;
                }
            } else {
                float out[3] = {r, g, b};
                for (int c = 0; c < 3; ++c) {
                    float v = (out[c] - A[static_cast<std::size_t>(c)]) / t + A[static_cast<std::size_t>(c)];
                    if (mode.addHaze) {
                        v = 2.f * out[c] - v;
                    }
                    out[c] = v * P;
                }
                rr[x] = out[0];
                gg[x] = out[1];
                bb[x] = out[2];
            }
        }
    }
}

void removeHazeFrom(Imagefloat* image, const DehazeSettings& dehaze, bool spot, double scale,
                    const std::string& workingProfile)
{
    if (!dehaze.Enabled || dehaze.Strength == 0 || image->getWidth() < 1 || image->getHeight() < 1) {
        return;
    }
    const float amount = static_cast<float>(dehaze.Strength);
    const float strength = std::clamp((spot ? std::fabs(amount) : amount) / 100.f * 0.9f, 0.f, 1.f);
    const HazeMode mode{spot, spot && dehaze.Strength < 0, spot ? 1e-6f : 0.001f};

    HazeEstimate estimate;
    try {
        estimateHaze(image, strength, scale, estimate);
    } catch (...) {
        // Out of memory half-way: the picture goes back to its range first.
        scaleImageChannels(image, estimate.peak);
        throw;
    }
    if (!estimate.haze) {
        scaleImageChannels(image, estimate.peak);
        return;
    }
    const Matrix3x3& rgbToXyz = ICCStore::instance()->rgbToXyzMatrix(workingProfile);
    recoverPixels(image, estimate, dehaze, rgbToXyz[1], mode);
    if (spot) {
        scaleImageChannels(image, estimate.peak);
    }
}

} // namespace

void ImageOps::removeHaze(Imagefloat* image, const DehazeSettings& dehaze)
{
    removeHazeFrom(image, dehaze, false, scale, settings->colorManagement.WorkingProfile);
}

void ImageOps::removeHazeInSpot(Imagefloat* image, const DehazeSettings& dehaze)
{
    removeHazeFrom(image, dehaze, true, scale, settings->colorManagement.WorkingProfile);
}

} // namespace kxengine
