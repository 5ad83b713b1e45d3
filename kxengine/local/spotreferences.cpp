// Reference values of a local-adjustment spot, measured on the picture: the
// colour of a small box around the centre, of a blurred box when the spot
// denoises, the structure of the box and the mean luminance of the spot's
// rectangle.
#include "kxengine/local/spotreferences.h"

#include <algorithm>
#include <cmath>

#include "kxengine/array2D.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/local/spotbox.h"
#include "kxengine/local/spotstructure.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

constexpr double kLabScale = 327.68;

// Rows or columns [first, end) of the picture inside a box of half side
// `half` around a centre, in the picture's own coordinates (offset removed).
struct Span {
    int first;
    int end;
};

Span boxSpan(float centre, int half, int offset, int length)
{
    const int lo = std::max(offset, spotCoordinate(centre - static_cast<float>(half)));
    const int hi = std::min(offset + length, spotCoordinate(centre + static_cast<float>(half + 1)));
    return {lo - offset, std::max(hi, lo) - offset};
}

// The side n of the blurred and structure boxes and the half sides J
// (those boxes) and K (the small box) for a circle radius at a scale.
struct BoxSizes {
    int side;
    int half;
    int smallHalf;
};

BoxSizes boxSizes(int circleRadius, int scale, int fullWidth, int fullHeight)
{
    // A radius beyond the picture measures nothing more; the cap keeps the
    // boxes' buffers within reach.
    int R = circleRadius / scale;
    R = std::min(R, std::max(fullWidth, fullHeight));
    if (R < 2) {
        return {5, 2, 0};
    }
    return {2 * R + 1, R, static_cast<int>(static_cast<float>(R) * 0.88623f)};
}

// Mean of L / 32768 over the spot's bounding rectangle; 0 when it holds no
// pixel of the picture.
float meanLuminanceOfSpot(const SpotWorkingParameters& lp, const LabPlanes& source, const LabPlanes& sizeImage,
                          int cx, int cy)
{
    const int x0 = spotCoordinate(lp.xc - lp.lxL);
    const int x1 = spotCoordinate(lp.xc + lp.lx);
    const int y0 = spotCoordinate(lp.yc - lp.lyT);
    const int y1 = spotCoordinate(lp.yc + lp.ly);
    const int rowBegin = std::max(0, y0 - cy);
    const int rowEnd = std::min(std::min(sizeImage.height, source.height), y1 - cy);
    const int colBegin = std::max(0, x0 - cx);
    const int colEnd = std::min(std::min(sizeImage.width, source.width), x1 - cx);
    // Summed in double: a float sum of a large spot loses most of each
    // sample once the sum is a few hundred million.
    double sum = 0.0;
    long long count = 0;
    for (int r = rowBegin; r < rowEnd; ++r) {
        for (int c = colBegin; c < colEnd; ++c) {
            sum += source.L[r][c];
        }
        count += std::max(0, colEnd - colBegin);
    }
    return count > 0 ? static_cast<float>(sum / 32768.0 / static_cast<double>(count)) : 0.f;
}

// hue, chroma and lightness of the blurred box; all 0 when there is no
// denoise to steer.
void blurredReferences(const SpotWorkingParameters& lp, const LabPlanes& source, const BoxSizes& box, int cx, int cy,
                       int scale, double& hue, double& chroma, double& lightness)
{
    const int n = box.side;
    const Span rows = boxSpan(lp.yc, box.half, cy, source.height);
    const Span cols = boxSpan(lp.xc, box.half, cx, source.width);
    LabPlanes copy(n, n, true);
    for (int r = rows.first; r < rows.end && r - rows.first < n; ++r) {
        for (int c = cols.first; c < cols.end && c - cols.first < n; ++c) {
            copy.L[r - rows.first][c - cols.first] = source.L[r][c];
            copy.a[r - rows.first][c - cols.first] = source.a[r][c];
            copy.b[r - rows.first][c - cols.first] = source.b[r][c];
        }
    }
    const double sigma = 3.0 / scale;
    gaussianFilterPlane(copy.L, copy.L, n, n, sigma);
    gaussianFilterPlane(copy.a, copy.a, n, n, sigma);
    gaussianFilterPlane(copy.b, copy.b, n, n, sigma);
    double sumL = 0.0;
    double sumA = 0.0;
    double sumB = 0.0;
    double sumC = 0.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float a = copy.a[y][x];
            const float b = copy.b[y][x];
            sumL += copy.L[y][x];
            sumA += a;
            sumB += b;
            sumC += std::sqrt(a * a + b * b);
        }
    }
    const double N = static_cast<double>(n) * n;
    hue = fastAtan2f(static_cast<float>(sumB / N / kLabScale), static_cast<float>(sumA / N / kLabScale));
    chroma = sumC / N / kLabScale;
    lightness = static_cast<float>(sumL / N / kLabScale);
}

// hue, chroma and lightness of the small box; 0 when it holds no pixel.
void smallBoxReferences(const SpotWorkingParameters& lp, const LabPlanes& source, const BoxSizes& box, int cx, int cy,
                        double& hue, double& chroma, double& lightness)
{
    const Span rows = boxSpan(lp.yc, box.smallHalf, cy, source.height);
    const Span cols = boxSpan(lp.xc, box.smallHalf, cx, source.width);
    double sumL = 0.0;
    double sumA = 0.0;
    double sumB = 0.0;
    double sumC = 0.0;
    long long count = 0;
    for (int r = rows.first; r < rows.end; ++r) {
        for (int c = cols.first; c < cols.end; ++c) {
            const float a = source.a[r][c];
            const float b = source.b[r][c];
            sumA += a;
            sumB += b;
            sumL += source.L[r][c];
            sumC += std::sqrt(a * a + b * b);
            ++count;
        }
    }
    if (count == 0) {
        hue = chroma = lightness = 0.0;
        return;
    }
    const double B = static_cast<double>(count);
    hue = fastAtan2f(static_cast<float>(sumB / B / kLabScale), static_cast<float>(sumA / B / kLabScale));
    chroma = sumC / B / kLabScale;
    lightness = std::min(static_cast<double>(static_cast<float>(sumL / B / kLabScale)), 95.0);
}

// Mean gradient magnitude of the box's lightness (zero-filled beyond the
// picture).
double structureReference(const SpotWorkingParameters& lp, const LabPlanes& source, const BoxSizes& box, int cx,
                          int cy, int scale)
{
    const int n = box.side;
    const Span rows = boxSpan(lp.yc, box.half, cy, source.height);
    const Span cols = boxSpan(lp.xc, box.half, cx, source.width);
    array2D<float> lightness(n, n);
    for (int r = rows.first; r < rows.end && r - rows.first < n; ++r) {
        for (int c = cols.first; c < cols.end && c - cols.first < n; ++c) {
            lightness[r - rows.first][c - cols.first] = source.L[r][c];
        }
    }
    array2D<float> gradient(n, n);
    sobelGradientMagnitude(gradient.rows.data(), lightness.rows.data(), n, n,
                           3.f / (static_cast<float>(scale) * 1.4f));
    double sum = 0.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            sum += gradient[y][x];
        }
    }
    return sum / (static_cast<double>(n) * n);
}

} // namespace

void ImageOps::computeSpotReferences(int spotIndex, const LabPlanes* source, const LabPlanes* sizeImage, int cx,
                                     int cy, int fullWidth, int fullHeight, int scale, double& hueBlurred,
                                     double& chromaBlurred, double& lightnessBlurred, double& hue, double& chroma,
                                     double& lightness, double& structure, float& meanLuminance,
                                     const LocwavCurve& denoiseLevelCurve, bool denoiseCurveInUse)
{
    if (!settings->localAdjustments.Enabled || source == nullptr || sizeImage == nullptr) {
        return;
    }
    SpotWorkingParameters lp;
    if (decodeSpotParameters(spotIndex, fullWidth, fullHeight, settings->localAdjustments, lp, false,
                             SpotPreviewSelectors{}, denoiseLevelCurve, denoiseCurveInUse) != SpotDecodeStatus::Decoded) {
        return;
    }
    scale = std::max(scale, 1);
    meanLuminance = meanLuminanceOfSpot(lp, *source, *sizeImage, cx, cy);
    const BoxSizes box = boxSizes(lp.circleRadius, scale, fullWidth, fullHeight);

    // The impulse merge weighs by the blurred references too: left at 0 they
    // would hold its scope on black.
    const bool denoises = lp.denoiseLumaLevel1 > 0.f || lp.denoiseLumaLevel0 > 0.f || lp.denoiseLumaLevel2 > 0.f ||
                          lp.denoiseLumaCoarse > 0.f || lp.denoiseChromaFine > 0.f || lp.denoiseChromaCoarse > 0.f ||
                          lp.impulseThreshold > 0.f;
    if (denoises && lp.denoiseActive) {
        blurredReferences(lp, *source, box, cx, cy, scale, hueBlurred, chromaBlurred, lightnessBlurred);
    } else {
        hueBlurred = chromaBlurred = lightnessBlurred = 0.0;
    }
    smallBoxReferences(lp, *source, box, cx, cy, hue, chroma, lightness);
    structure = structureReference(lp, *source, box, cx, cy, scale);
}

} // namespace kxengine
