// AutoLog: the black and white exposures of a spot's log encoding, and its
// source grey on request, estimated from the whole picture rendered at a
// scale: the range between the darkest and the brightest channel of the
// sampled area, the grey from green samples inside grey bounds or, without
// any, from the mean sRGB-encoded luminance.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/whitebalance.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/previewregion.h"
#include "kxengine/local/spotlogencoding.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/sources/imagesource.h"

namespace kxengine {

namespace {

constexpr float kLn2 = 0.6931472f;

bool verbose() { return engineOptions && engineOptions->verbose; }

// Rows or columns from fractions of a length, within the picture.
struct Span {
    int from;
    int to;
};

Span spanOf(float start, float end, int length)
{
    const auto at = [length](float f) {
        const double v = static_cast<double>(f) * length;
        return static_cast<int>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, static_cast<double>(length)));
    };
    return Span{at(start), at(end)};
}

// What the sampled area holds.
struct Samples {
    double encodedSum = 0.0; // Rec.709 weights of the sRGB-encoded channels
    long long count = 0;
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
};

Samples sample(const Imagefloat& picture, const Span& rows, const Span& columns, float exposure)
{
    Samples s;
    for (int y = rows.from; y < rows.to; ++y) {
        for (int x = columns.from; x < columns.to; ++x) {
            const float r = picture.r(y, x);
            const float g = picture.g(y, x);
            const float b = picture.b(y, x);
            s.encodedSum += 0.2126 * ColorMath::srgbEncodeTable[r] + 0.7152 * ColorMath::srgbEncodeTable[g] +
                            0.0722 * ColorMath::srgbEncodeTable[b];
            ++s.count;
            const float hi = std::max({r, g, b, 0.f}) / 65535.f * exposure;
            if (hi > 1e-5f) {
                const float lo = std::min({r, g, b}) / 65535.f * exposure;
                s.minimum = std::min(s.minimum, lo > 1e-5f ? lo : hi);
                s.maximum = std::max(s.maximum, hi);
            }
        }
    }
    return s;
}

// The grey (percent) a mean encoded luminance stands for.
float greyOfMean(double mean)
{
    constexpr struct {
        double below;
        float grey;
    } kRows[] = {{0.15, 1.2f}, {0.3, 2.f}, {0.4, 4.f}, {0.45, 6.f}, {0.5, 7.2f}, {0.55, 9.2f}, {0.6, 12.f}};
    for (const auto& row : kRows) {
        if (mean < row.below) {
            return row.grey;
        }
    }
    return 18.f;
}

// The source grey (percent) of green samples inside the grey bounds, or
// of the mean without any.
float estimateGrey(const Imagefloat& picture, const Span& rows, const Span& columns, const Samples& s, float range)
{
    const float upper = std::min(s.maximum / 2.f, 0.25f);
    const float lower = std::max(s.minimum * std::pow(2.f, std::max((range - 1.f) / 2.f, 1.f)), 0.05f);
    if (verbose()) {
        std::cout << "         gray boundaries: " << lower << ", " << upper << std::endl;
    }
    double sum = 0.0;
    long long k = 0;
    for (int y = rows.from; y < rows.to; ++y) {
        for (int x = columns.from; x < columns.to; ++x) {
            const float v = picture.g(y, x) / 65535.f;
            if (v >= lower && v <= upper) {
                sum += v;
                ++k;
            }
        }
    }
    if (k > 0) {
        const float grey = static_cast<float>(sum / static_cast<double>(k) * 100.0);
        if (verbose()) {
            std::cout << "         computed gray point from " << k << " samples: " << grey << std::endl;
        }
        return grey;
    }
    const float grey = greyOfMean(s.encodedSum / (static_cast<double>(s.count) * 65535.0));
    if (verbose()) {
        std::cout << "         no samples found in range, resorting to Yb gray point value " << grey << std::endl;
    }
    return grey;
}

} // namespace

void autoLog(const ImageOps& ops, int spotIndex, ImageSource* source, std::vector<float>& sourceGrey,
             std::vector<float>& blackEv, std::vector<float>& whiteEv, const std::vector<bool>& autoGrey,
             int fullWidth, int fullHeight, float xStart, float xEnd, float yStart, float yEnd, int scale)
{
    const std::size_t i = static_cast<std::size_t>(spotIndex);
    if (!source || spotIndex < 0 || i >= sourceGrey.size() || i >= blackEv.size() || i >= whiteEv.size() ||
        i >= autoGrey.size()) {
        return;
    }
    scale = std::max(scale, 1);
    const int w = fullWidth / scale;
    const int h = fullHeight / scale;
    if (w <= 0 || h <= 0) {
        return;
    }
    const PreviewRegion region(0, 0, fullWidth, fullHeight, scale);
    Imagefloat picture(w, h);
    checkAllocated(picture, w, h, "AutoLog picture");
    const ProcessingSettings neutral;
    const WhiteBalanceModel balance = source->cameraWhiteBalance();
    source->fetchImage(balance, 0, &picture, region, ops.settings->exposure, neutral.raw);
    source->convertToWorkingSpace(&picture, ops.settings->colorManagement, balance);

    const float exposure = static_cast<float>(std::pow(2.0, ops.settings->exposure.exposure_Compensation));
    const Span rows = spanOf(yStart, yEnd, h);
    const Span columns = spanOf(xStart, xEnd, w);
    const Samples s = sample(picture, rows, columns, exposure);
    if (!(s.maximum > s.minimum)) {
        return;
    }
    const float range = -fastLogf(s.minimum / s.maximum) / kLn2;
    if (verbose()) {
        std::cout << "AutoLog: min = " << s.minimum << ", max = " << s.maximum << ", DR = " << range << std::endl;
    }
    if (autoGrey[i]) {
        sourceGrey[i] = estimateGrey(picture, rows, columns, s, range);
    }
    const float grey = sourceGrey[i] / 100.f;
    if (!(grey > 0.f)) {
        return; // no exposure lies above a grey of 0
    }
    whiteEv[i] = fastLogf(s.maximum / grey) / kLn2;
    blackEv[i] = whiteEv[i] - range;
}

} // namespace kxengine
