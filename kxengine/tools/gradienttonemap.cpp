// The tone mapping's steps around the operator: floored luminance,
// deep-shadow median, working size, anchoring and the write-back.
#include "kxengine/tools/gradienttonemap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <vector>

#include "kxengine/array2D.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/fftwfloatplane.h"
#include "kxengine/core/percentilerange.h"
#include "kxengine/filters/medianfilter.h"
#include "kxengine/params/fattalsettings.h"
#include "kxengine/tools/gradientdomainoperator.h"

namespace kxengine {

namespace {

// Carries a picture's brightness through the gradient-domain operator and back onto its pixels.
// toneMapGradientDomain fills Y, a full-size luminance plane, and B, a larger working plane that
// the operator rewrites in place. The two planes meet first to find the anchoring and then in
// writeBack, where their ratio scales the target. The target is only read until writeBack, which
// sets up its buffers before the first pixel changes, so a std::bad_alloc on the way leaves the
// picture as it was.
constexpr float kLuminanceFloor = 1.f;
constexpr float kRatioEpsilon = 1e-4f;
// 0.1 % of full scale: below this the luminance is mostly noise.
constexpr float kDeepShadowBound = 65.535f;
constexpr int kAnchorSampleSide = 200;

// One more than the FFT-friendly size; a side no plane could have is an
// allocation that fails.
int workingSide(int side)
{
    const int friendly = fftFriendlySize(side);
    // Only a side of INT32_MAX comes back as INT32_MAX, and the + 1 below would overflow it. A
    // side of 6000 becomes 6144 and gives 6145.
    if (friendly == INT32_MAX) {
        failAllocation("tone-mapping working plane", side, side);
    }
    return friendly + 1;
}

// Only the planes of the chosen mode are tested, so the others may be null. writeBack and scaleRow
// rely on this check and do not repeat it.
bool validTarget(const GradientToneMapTarget& t)
{
    if (t.width < 1 || t.height < 1) {
        return false;
    }
    if (t.mode == 0) {
        return t.red && t.green && t.blue;
    }
    return (t.mode == 1 || t.mode == -1) && t.luminance;
}

// The luminance, floored at 1; a non-finite luminance counts as the floor
// so that one bad sample cannot spread through the solve.
inline float floored(float l) { return l >= kLuminanceFloor && std::isfinite(l) ? l : kLuminanceFloor; }

void flooredLuminance(const GradientToneMapTarget& t, const double weights[3], FftwFloatPlane& Y)
{
    const double wr = weights[0];
    const double wg = weights[1];
    const double wb = weights[2];
    for (int y = 0; y < t.height; ++y) {
        float* out = Y[y];
        if (t.mode == 0) {
            const float* r = t.red[y];
            const float* g = t.green[y];
            const float* b = t.blue[y];
            for (int x = 0; x < t.width; ++x) {
                out[x] = floored(static_cast<float>(wr * r[x] + wg * g[x] + wb * b[x]));
            }
        } else {
            const float* l = t.luminance[y];
            for (int x = 0; x < t.width; ++x) {
                // A luminance plane enters at twice its value, so samples below 0.5 meet the
                // floor: 0.4 gives 0.8 and is stored as 1.
                out[x] = floored(2.f * l[x]);
            }
        }
    }
}

float planePercentile(const FftwFloatPlane& plane, float fraction)
{
    float value = 0.f;
    // The sides are widened before the product, as 50000 x 50000 would overflow a 32-bit int.
    percentileRange(plane.data(), static_cast<std::size_t>(plane.width()) * static_cast<std::size_t>(plane.height()),
                    fraction, value, fraction, value);
    return value;
}

MedianKernel deepShadowKernel(int width, int height)
{
    // Longer side in units of 1920, tested from the largest bound down: 6000 gives 3.125 and the
    // 7x7 kernel, 4000 gives 2.08 and 5x5, 2000 gives 1.04 and the diamond.
    const float k = static_cast<float>(std::max(width, height)) / 1920.f;
    if (k >= 3.f) {
        return MedianKernel::Square7x7;
    }
    if (k >= 2.f) {
        return MedianKernel::Square5x5;
    }
    if (k >= 1.f) {
        return MedianKernel::Diamond5x5;
    }
    return MedianKernel::Square3x3;
}

// Median and low mean of a plane, from a copy of 200 samples on the longer
// side: the mean of the lowest q + 1 samples is taken over q.
struct SampleAnchor {
    float median = 0.f;
    float low = 0.f;
};

SampleAnchor sampleAnchor(const FftwFloatPlane& plane)
{
    const int width = plane.width();
    const int height = plane.height();
    int sw = kAnchorSampleSide;
    int sh = kAnchorSampleSide;
    if (height > width) {
        sw = static_cast<int>(static_cast<float>(width) * (static_cast<float>(kAnchorSampleSide) / height));
    } else {
        sh = static_cast<int>(static_cast<float>(height) * (static_cast<float>(kAnchorSampleSide) / width));
    }
    // A very narrow plane still gives one sample across.
    sw = std::max(sw, 1);
    sh = std::max(sh, 1);
    const int n = sw * sh;
    // q divides the sum below, so it is at least 1 even when n is 1; the loop then stops at n - 1
    // and reads the single sample.
    const int q = std::max(std::min(static_cast<int>(0.05f * static_cast<float>(n) + 0.5f), n - 1), 1);
    array2D<float> samples(sw, sh);
    resampleNearest(plane.rows(), width, height, samples.rows.data(), sw, sh);
    std::vector<float>& s = samples.samples;
    std::sort(s.begin(), s.end());
    SampleAnchor anchor;
    anchor.median = s[static_cast<std::size_t>(n / 2)];
    float sum = 0.f;
    for (int i = 0; i <= std::min(q, n - 1); ++i) {
        sum += s[static_cast<std::size_t>(i)];
    }
    anchor.low = sum / static_cast<float>(q);
    return anchor;
}

struct Anchoring {
    float scale = 1.f;
    float offset = 0.f;
};

// A zero on either side would give a scale of zero or a division by zero; the result is 65535 in
// both cases.
float anchorRatio(float before, float after) { return before == 0.f || after == 0.f ? 65535.f : before / after; }

Anchoring percentileAnchoring(float oldAnchor, const FftwFloatPlane& B, float fraction)
{
    // An anchor of 20000 that the operator moved to 10000 gives a scale of 2, which restores that
    // percentile. The offset of 0 means that the write-back subtracts nothing.
    return Anchoring{anchorRatio(oldAnchor, planePercentile(B, fraction)), 0.f};
}

Anchoring sampleAnchoring(const FftwFloatPlane& Y, const FftwFloatPlane& B)
{
    // Y is read here after the deep-shadow median has run, while the percentile anchor is taken
    // before it.
    const SampleAnchor before = sampleAnchor(Y);
    const SampleAnchor after = sampleAnchor(B);
    return Anchoring{anchorRatio(before.median, after.median), before.low - after.low};
}

// Scales one row of a plane by f, in the mode's way; a result that is not
// finite leaves the sample as it was. Returns how many did.
std::size_t scaleRow(float* row, const float* f, int width, int mode, float offset)
{
    std::size_t nonFinite = 0;
    for (int x = 0; x < width; ++x) {
        const float c = row[x];
        float v;
        if (mode == 0) {
            const float scaled = f[x] * c;
            const float lifted = scaled - offset;
            // The offset counts only where the factor brightens, and it never pulls a sample below
            // its old value. With f = 1.5 and c = 1000, an offset of 200 gives 1300, while 600
            // would give 900 and so leaves 1000.
            v = f[x] > 1.f ? (c < lifted ? lifted : c) : scaled;
        } else {
            // Here the offset belongs to the factor, not to the sample: f = 1.5 and offset 0.25
            // give 0.5 c in mode 1 and -0.5 c in mode -1.
            v = (mode == 1 ? 0.5f * f[x] - offset : offset - 0.5f * f[x]) * c;
        }
        const bool finite = std::fabs(v) <= std::numeric_limits<float>::max();
        row[x] = finite ? v : c;
        nonFinite += !finite;
    }
    return nonFinite;
}

// Every pixel times f = B / Y at the matching working-size position, taken
// one row and one column further on (limited to the plane).
std::size_t writeBack(const GradientToneMapTarget& t, const FftwFloatPlane& Y, const FftwFloatPlane& B,
                      const Anchoring& anchoring)
{
    const int w2 = B.width();
    const int h2 = B.height();
    const float ratioY = static_cast<float>(h2) / static_cast<float>(t.height);
    const float ratioX = static_cast<float>(w2) / static_cast<float>(t.width);
    std::vector<int> columns(static_cast<std::size_t>(t.width));
    for (int x = 0; x < t.width; ++x) {
        // With t.width 6000 and w2 6145, column 0 reads column 1 and column 5999 reads 6144, the
        // last one. The limit keeps a product rounded up in float from passing the end.
        columns[static_cast<std::size_t>(x)] =
            std::min(static_cast<int>(static_cast<float>(x) * ratioX + 1.f), w2 - 1);
    }
    std::vector<float> factors(static_cast<std::size_t>(t.width));
    float* f = factors.data();
    const float scale = anchoring.scale;
    std::size_t nonFinite = 0;
    for (int y = 0; y < t.height; ++y) {
        const float* b = B[std::min(static_cast<int>(static_cast<float>(y) * ratioY + 1.f), h2 - 1)];
        const float* l = Y[y];
        for (int x = 0; x < t.width; ++x) {
            // kRatioEpsilon goes first because std::max returns its first argument when the
            // comparison fails, so a NaN in B or Y counts as 1e-4. Y and B do not change here, so
            // the three colour planes share one f.
            f[x] = std::max(kRatioEpsilon, b[columns[static_cast<std::size_t>(x)]]) *
                   (scale / std::max(kRatioEpsilon, l[x]));
        }
        if (t.mode == 0) {
            for (float** plane : {t.red, t.green, t.blue}) {
                nonFinite += scaleRow(plane[y], f, t.width, 0, anchoring.offset);
            }
        } else {
            nonFinite += scaleRow(t.luminance[y], f, t.width, t.mode, anchoring.offset);
        }
    }
    return nonFinite;
}

} // namespace

// parameters is written only after each test has passed, so a caller that gets false finds its
// values unchanged.
bool fattalToneParameters(const FattalSettings& settings, int detailLevel, bool anchorBySample,
                          FattalToneParameters& parameters)
{
    if (!settings.Enabled) {
        return false;
    }
    const float threshold = static_cast<float>(settings.Threshold);
    float alpha = 1.f;
    // Threshold 50 gives alpha 1.5 and noise 0.015; threshold -50 gives 1 - 0.45 = 0.55, as the
    // negative side has 0.9 of the slope.
    if (settings.Threshold > 0) {
        alpha = threshold / 100.f + 1.f;
    } else if (settings.Threshold < 0) {
        alpha = (threshold * 0.9f) / 100.f + 1.f;
    }
    if (!(alpha > 0.f)) {
        return false;
    }
    const float beta = 1.f - (static_cast<float>(settings.Amount) * 0.3f) / 100.f;
    if (!(beta > 0.f)) {
        return false;
    }
    parameters.alpha = alpha;
    parameters.beta = beta;
    parameters.noise = 0.01f * alpha;
    parameters.anchorFraction = static_cast<float>(std::min(std::max(settings.Anchor, 1), 100)) / 100.f;
    parameters.detailLevel = detailLevel;
    parameters.anchorBySample = anchorBySample;
    return true;
}

int fftFriendlySize(int dim)
{
    KX_ASSERT(dim > 0);
    std::int64_t d = 1;
    while (d < dim) {
        d <<= 1;
    }
    // The factors rise from 65/128 to 1, so the first candidate that is large enough is also the
    // smallest. For dim 1500, d is 2048 and 3 * 512 = 1536 follows 1456, which is too small. The
    // divisions are whole: with d = 8, eight entries are 0 and fail the test, leaving 5, 6, 7 and
    // 8.
    const std::int64_t candidates[] = {65 * (d / 128), 33 * (d / 64), 273 * (d / 512), 9 * (d / 16),
                                       5 * (d / 8),    11 * (d / 16), 91 * (d / 128),  3 * (d / 4),
                                       49 * (d / 64),  13 * (d / 16), 7 * (d / 8),     d};
    for (const std::int64_t c : candidates) {
        if (c >= dim) {
            // Only sizes beyond any picture could leave int.
            return c <= INT32_MAX ? static_cast<int>(c) : dim;
        }
    }
    return dim;
}

void resampleNearest(const float* const* source, int sourceWidth, int sourceHeight, float** destination,
                     int destinationWidth, int destinationHeight)
{
    // Column indices are worked out once for all rows. j stays below destinationWidth, so the
    // quotient stays below sourceWidth: column 6144 of 6145 reads column 5999 of 6000.
    std::vector<int> columns(static_cast<std::size_t>(std::max(destinationWidth, 0)));
    for (int j = 0; j < destinationWidth; ++j) {
        columns[static_cast<std::size_t>(j)] =
            static_cast<int>(static_cast<std::int64_t>(j) * sourceWidth / destinationWidth);
    }
    for (int i = 0; i < destinationHeight; ++i) {
        const float* s = source[static_cast<std::int64_t>(i) * sourceHeight / destinationHeight];
        float* d = destination[i];
        for (int j = 0; j < destinationWidth; ++j) {
            d[j] = s[columns[static_cast<std::size_t>(j)]];
        }
    }
}

std::size_t toneMapGradientDomain(const GradientToneMapTarget& target, const double luminanceWeights[3],
                                  const FattalToneParameters& parameters, bool verbose)
{
    if (!validTarget(target)) {
        return 0;
    }
    const int W = target.width;
    const int H = target.height;

    FftwFloatPlane Y(W, H);
    flooredLuminance(target, luminanceWeights, Y);
    const float oldAnchor = parameters.anchorBySample ? 0.f : planePercentile(Y, parameters.anchorFraction);

    FftwFloatPlane B(workingSide(W), workingSide(H));
    // B exceeds the picture by at least one on both sides, so its rows have room for W x H.
    // Whatever this call leaves in them is overwritten by the resampling below.
    medianFilterBelow(Y.rows(), Y.rows(), kDeepShadowBound, W, H, deepShadowKernel(W, H), 1, B.rows());

    if (verbose) {
        std::cout << "ToneMapFattal02: alpha = " << static_cast<double>(parameters.alpha)
                  << ", beta = " << static_cast<double>(parameters.beta)
                  << ", detail_level = " << parameters.detailLevel << std::endl;
    }

    const int w2 = B.width();
    const int h2 = B.height();
    resampleNearest(Y.rows(), W, H, B.rows(), w2, h2);
    fattalToneOperator(w2, h2, B.rows(), B.rows(), parameters.alpha, parameters.beta, parameters.noise,
                       parameters.detailLevel);

    const Anchoring anchoring = parameters.anchorBySample ? sampleAnchoring(Y, B)
                                                          : percentileAnchoring(oldAnchor, B, parameters.anchorFraction);
    const std::size_t nonFinite = writeBack(target, Y, B, anchoring);
    if (nonFinite > 0 && verbose) {
        std::printf("ToneMapFattal02: %zu samples without a finite result kept their value\n", nonFinite);
        std::fflush(stdout);
    }
    return nonFinite;
}

} // namespace kxengine
