// Colour-fringe reduction: a pixel whose chroma departs from its Gaussian-
// smoothed chroma, weighted by the record's hue curve, by much more than the
// picture's mean departure takes the departure-weighted mean of its square
// window. On Lab (a and b, engine units, in place) and on the appearance
// picture (C and h in degrees, through the Cartesian pair). L is untouched.
#include <cmath>
#include <memory>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/curves/flatcurve.h"
#include "kxengine/denoise/appearancechroma.h"
#include "kxengine/denoise/chromaoutliers.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// A hue angle (radians) as the abscissa of the hue curve: rising from 0 at
// 0.6 round the circle to just under 1; 0 for an angle outside -pi .. pi.
double hueAbscissa(float t)
{
    double x;
    if (t >= 0.f && t < 0.6f) {
        x = 0.11666 * t + 0.93;
    } else if (t >= 0.6f && t < 1.4f) {
        x = 0.1125 * t - 0.0675;
    } else if (t >= 1.4f && t < 2.f) {
        x = 0.2666 * t - 0.2833;
    } else if (t >= 2.f && t < 3.14159f) {
        x = 0.1489 * t - 0.04785;
    } else if (t >= -3.14159f && t < -2.8f) {
        x = 0.23419 * t + 1.1557;
    } else if (t >= -2.8f && t < -2.3f) {
        x = 0.16 * t + 0.948;
    } else if (t >= -2.3f && t < -0.9f) {
        x = 0.12143 * t + 0.85928;
    } else if (t >= -0.9f && t < -0.1f) {
        x = 0.2125 * t + 0.94125;
    } else if (t >= -0.1f && t < 0.f) {
        x = 0.1 * t + 0.93;
    } else {
        return 0.0;
    }
    if (x < 0.0) {
        x += 1.0;
    } else if (x > 1.0) {
        x -= 1.0;
    }
    return x;
}

// (w + 1)^2 with w = c − 0.5 of the curve at the hue, doubled below 0: 0
// where the curve is 0, 1 at its neutral level, 2.25 at 1.
float hueWeight(const FlatCurve& curve, float hue)
{
    float w = static_cast<float>(curve.valueAt(hueAbscissa(hue)) - 0.5);
    if (w < 0.f) {
        w *= 2.f;
    }
    return (w + 1.f) * (w + 1.f);
}

// The weighted departures into fringe; returns their sum. The row's hue
// angles are taken four at a time into fringe before the departures
// replace them.
double fringeDepartures(const float* const* a, const float* const* b, const float* const* blurA,
                        const float* const* blurB, float** fringe, int W, int H, const FlatCurve* curve)
{
    double sum = 0.0;
    for (int y = 0; y < H; ++y) {
        float* f = fringe[y];
        if (curve) {
            int x = 0;
            for (; x + 3 < W; x += 4) {
                STVFU(f + x, fastAtan2f(LVFU(b[y] + x), LVFU(a[y] + x)));
            }
            for (; x < W; ++x) {
                f[x] = fastAtan2f(b[y][x], a[y][x]);
            }
        }
        for (int x = 0; x < W; ++x) {
            const float da = a[y][x] - blurA[y][x];
            const float db = b[y][x] - blurB[y][x];
            const float d = curve ? hueWeight(*curve, f[x]) : 1.f;
            f[x] = (da * da + db * db) * d;
            sum += f[x];
        }
    }
    return sum;
}

// The planes of one defringe call.
struct FringeScratch {
    ContiguousRows2D fringe;
    ContiguousRows2D blurA;
    ContiguousRows2D blurB;
    FringeScratch(int W, int H) : fringe(W, H), blurA(W, H), blurB(W, H) {}
};

// Weights in place of the departures; the limit below which a weight marks
// a fringe pixel. False when the picture has no mean departure.
bool fringeWeights(FringeScratch& s, double sum, int W, int H, int threshold, float& limit)
{
    const double mean = sum / (static_cast<double>(W) * static_cast<double>(H));
    if (!(mean > 0.0)) {
        return false;
    }
    const float m = static_cast<float>(mean);
    departuresToWeights(s.fringe.rows, W, H, m);
    const float t = static_cast<float>(threshold) / 33.f;
    limit = 1.f / (m + ((t * t) * m) * 5.f);
    return true;
}

} // namespace

void ImageOps::reduceFringesLab(LabPlanes* lab, double radius, int threshold)
{
    const int W = lab->width;
    const int H = lab->height;
    if (W < 1 || H < 1) {
        return;
    }
    const std::unique_ptr<FlatCurve> curve = hueCurveFromList(settings->defringe.HueCurve, 1000);
    FringeScratch s(W, H);
    gaussianFilterPlane(lab->a, s.blurA.rows, W, H, radius);
    gaussianFilterPlane(lab->b, s.blurB.rows, W, H, radius);
    const double sum = fringeDepartures(lab->a, lab->b, s.blurA.rows, s.blurB.rows, s.fringe.rows, W, H, curve.get());
    float limit = 0.f;
    if (!fringeWeights(s, sum, W, H, threshold, limit)) {
        return;
    }
    const int reach = chromaWindowReach(radius, W, H);
    // In raster order and in place: corrected pixels enter later windows.
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            if (s.fringe.rows[i][j] < limit) {
                const WindowSums w = windowSums(s.fringe.rows, lab->a, lab->b, i, j, reach, W, H);
                lab->a[i][j] = w.a / w.weight;
                lab->b[i][j] = w.b / w.weight;
            }
        }
    }
}

void ImageOps::reduceFringesAppearance(AppearancePlanes* appearance, double radius, int threshold)
{
    const int W = appearance->width;
    const int H = appearance->height;
    if (W < 1 || H < 1) {
        return;
    }
    const std::unique_ptr<FlatCurve> curve = hueCurveFromList(settings->defringe.HueCurve, 1000);
    FringeScratch s(W, H);
    // a' takes the place of h and b' that of C until the end.
    float** across = appearance->h;
    float** along = appearance->C;
    chromaToCartesian(appearance->C, appearance->h, across, along, W, H);
    gaussianFilterPlane(across, s.blurA.rows, W, H, radius);
    gaussianFilterPlane(along, s.blurB.rows, W, H, radius);
    const double sum = fringeDepartures(across, along, s.blurA.rows, s.blurB.rows, s.fringe.rows, W, H, curve.get());
    float limit = 0.f;
    if (!fringeWeights(s, sum, W, H, threshold, limit)) {
        cartesianToChroma(across, along, appearance->C, appearance->h, W, H);
        return;
    }
    const int reach = chromaWindowReach(radius, W, H);
    // a' and b' are only read, so the order does not matter; the results go
    // into the blurred planes.
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            if (s.fringe.rows[i][j] < limit) {
                const WindowSums w = windowSums(s.fringe.rows, across, along, i, j, reach, W, H);
                s.blurA.rows[i][j] = w.a / w.weight;
                s.blurB.rows[i][j] = w.b / w.weight;
            } else {
                s.blurA.rows[i][j] = across[i][j];
                s.blurB.rows[i][j] = along[i][j];
            }
        }
    }
    cartesianToChroma(s.blurA.rows, s.blurB.rows, appearance->C, appearance->h, W, H);
}

} // namespace kxengine
