// Micro-contrast: a 3 x 3 or 5 x 5 high-pass on a lightness plane (engine
// scale 0 .. 32768, in place), limited against its neighbourhood, weakened on
// strong edges and applied as a lightness-dependent gain, weighted by the
// contrast mask. The frame of k pixels (k = 1 or 2) is left as it is.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

constexpr int kUniformityColumns = 11;
constexpr float kSqrt2 = 1.41421356f;

// Rows 0 .. 10: tone weights of the gain; rows 11 .. 16: edge weights.
// The column is the uniformity.
constexpr float kWeights[17][kUniformityColumns] = {
    {0.001f, 0.0015f, 0.002f, 0.004f, 0.006f, 0.008f, 0.01f, 0.03f, 0.05f, 0.1f, 0.1f},
    {0.0012f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.12f, 0.15f, 0.2f, 0.25f},
    {0.01f, 0.015f, 0.02f, 0.06f, 0.1f, 0.13f, 0.17f, 0.25f, 0.3f, 0.32f, 0.35f},
    {0.015f, 0.02f, 0.04f, 0.08f, 0.12f, 0.15f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
    {0.025f, 0.03f, 0.05f, 0.1f, 0.15f, 0.25f, 0.3f, 0.4f, 0.5f, 0.63f, 0.75f},
    {0.055f, 0.08f, 0.1f, 0.15f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.75f, 0.85f},
    {0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f},
    {0.22f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.85f, 0.9f, 0.95f},
    {0.35f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.97f, 1.f, 1.f, 1.f, 1.f},
    {0.55f, 0.6f, 0.7f, 0.8f, 0.85f, 0.9f, 1.f, 1.f, 1.f, 1.f, 1.f},
    {0.75f, 0.77f, 0.8f, 0.9f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f},
    {0.05f, 0.1f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f},
    {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.95f, 1.f},
    {0.2f, 0.4f, 0.6f, 0.7f, 0.8f, 0.85f, 0.9f, 0.95f, 1.f, 1.05f, 1.1f},
    {0.5f, 0.6f, 0.7f, 0.8f, 0.85f, 0.9f, 1.f, 1.f, 1.05f, 1.1f, 1.2f},
    {0.8f, 0.85f, 0.9f, 0.95f, 1.f, 1.05f, 1.1f, 1.15f, 1.2f, 1.25f, 1.4f},
    {1.f, 1.1f, 1.2f, 1.25f, 1.3f, 1.4f, 1.45f, 1.5f, 1.6f, 1.65f, 1.8f},
};

constexpr int kNoRow = -1;

struct Bound {
    float v;
    int row;
};

// Tested in order, the first that holds decides; past the last, no row.
constexpr Bound kBrighteningRows[] = {
    {98.f, kNoRow}, {95.f, 1}, {92.f, 2}, {90.f, 3}, {87.f, 4}, {83.f, 5}, {80.f, 6}, {75.f, 7}, {70.f, 8},
    {63.f, 9},      {42.f, 10}, {37.f, 9}, {30.f, 8}, {25.f, 7}, {20.f, 6}, {17.f, 5}, {13.f, 4}, {10.f, 3},
    {5.f, 1},
};
constexpr Bound kDarkeningRows[] = {
    {2.f, 0},  {5.f, 1},  {8.f, 2},  {10.f, 3}, {13.f, 4}, {17.f, 5}, {20.f, 6}, {25.f, 7}, {30.f, 8}, {37.f, 9},
    {58.f, 10}, {63.f, 9}, {70.f, 8}, {75.f, 7}, {80.f, 6}, {83.f, 5}, {87.f, 4}, {90.f, 3}, {95.f, 1},
};

int brighteningRow(float v)
{
    for (const Bound& b : kBrighteningRows) {
        if (v > b.v) {
            return b.row;
        }
    }
    return kNoRow;
}

int darkeningRow(float v)
{
    for (const Bound& b : kDarkeningRows) {
        if (v < b.v) {
            return b.row;
        }
    }
    return kNoRow;
}

// Rows 11 .. 16 by the distance from mid-grey.
int edgeRow(float v)
{
    if (v > 95.f || v < 5.f) {
        return 11;
    }
    if (v > 90.f || v < 10.f) {
        return 12;
    }
    if (v > 80.f || v < 20.f) {
        return 13;
    }
    if (v > 70.f || v < 30.f) {
        return 14;
    }
    if (v > 60.f || v < 40.f) {
        return 15;
    }
    return 16;
}

float toneWeight(int row, int column) { return row == kNoRow ? 0.f : kWeights[row][column]; }

struct MicroContrastKernel {
    const float* const* P; // lightness 0 .. 100
    int k;                 // 1: 3 x 3, 2: 5 x 5
    float a;
    float edgeScale;       // 0.125 (3 x 3) or 0.0625 (5 x 5)
    int column;

    // The high-pass of pixel (y, x), limited and edge-weighted.
    float sharpened(int y, int x) const
    {
        const float* r0 = P[y];
        const float* rm = P[y - 1];
        const float* rp = P[y + 1];
        const float v = r0[x];

        float g2 = square(r0[x + 1] - r0[x - 1]) + square(rp[x] - rm[x]);
        const float n4 = r0[x - 1] + r0[x + 1] + rm[x] + rp[x];
        const float n4d = rm[x - 1] + rm[x + 1] + rp[x - 1] + rp[x + 1];
        float sharp = v + a * (4.f * v - n4) + a * kSqrt2 * (4.f * v - n4d);
        if (k == 2) {
            const float* rmm = P[y - 2];
            const float* rpp = P[y + 2];
            g2 += square(r0[x + 2] - r0[x - 2]) + square(rpp[x] - rmm[x]);
            const float n2 = r0[x - 2] + r0[x + 2] + rmm[x] + rpp[x];
            const float nk = rmm[x - 1] + rmm[x + 1] + rpp[x - 1] + rpp[x + 1] + rm[x - 2] + rm[x + 2] +
                             rp[x - 2] + rp[x + 2];
            const float nc = rmm[x - 2] + rmm[x + 2] + rpp[x - 2] + rpp[x + 2];
            sharp += 2.f * a * (18.601126f * v - n2 - 1.118034f * nk - kSqrt2 * nc);
        }
        sharp = std::max(0.f, sharp);
        const float c = std::min(1.f, std::sqrt(g2) * edgeScale);

        sharp = limitOvershoot(y, x, v, sharp);
        const float w = std::min(1.f, c * kWeights[edgeRow(v)][column]);
        return sharp + w * (v - sharp);
    }

    // The first neighbour (row by row) strictly between v and sharp takes
    // the overshoot down to a quarter of its excess.
    float limitOvershoot(int y, int x, float v, float sharp) const
    {
        for (int i = y - k; i <= y + k; ++i) {
            const float* row = P[i];
            for (int j = x - k; j <= x + k; ++j) {
                const float n = row[j];
                if ((v - n) * (n - sharp) > 0.f) {
                    return n + 0.75f * (sharp - n);
                }
            }
        }
        return sharp;
    }

    // The plane value p after the gain, at mask m.
    float gain(float p, float v, float sharp, float m) const
    {
        if (sharp > v) {
            const float f = std::min(sharp / v, 1.7f) - 1.f;
            return p + ((toneWeight(brighteningRow(v), column) * f + 1.f) * p - p) * m;
        }
        const float r = v / sharp;
        if (r > 1.f) {
            const float f = std::min(r, 1.7f) - 1.f;
            return p + (p / (toneWeight(darkeningRow(v), column) * f + 1.f) - p) * m;
        }
        return p;
    }

    static float square(float d) { return d * d; }
};

bool verboseOutput() { return engineOptions && engineOptions->verbose; }

} // namespace

void ImageOps::boostMicroContrast(float** plane, int W, int H)
{
    const MicroContrastSettings& group = settings->microContrast;
    // Written so that a strength that is not a number switches it off too.
    if (!group.Enabled || group.Contrast == 100.0 || !(group.Strength >= 1.0)) {
        return;
    }
    float strength = static_cast<float>(group.Strength);
    int k = 2;
    if (group.Matrix3x3) {
        strength *= 2.7f;
        k = 1;
    }
    // Outside 0 .. 10 the uniformity names no column of the table.
    const int column = std::clamp(group.Uniformity, 0, kUniformityColumns - 1);
    const MicroContrastKernel kernelShape{nullptr, k, strength / 1500.f, k == 1 ? 0.125f : 0.0625f, column};
    if (verboseOutput()) {
        std::printf("Micro-contrast amount %f\n", static_cast<double>(kernelShape.a));
        std::printf("Micro-contrast uniformity %i\n", column);
    }
    if (W <= 2 * k || H <= 2 * k) {
        return;
    }

    ContiguousRows2D lightness(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            lightness.rows[y][x] = plane[y][x] / 327.68f;
        }
    }
    ContiguousRows2D mask(W, H);
    float threshold = static_cast<float>(group.Contrast / 100.0);
    contrastBlendMask(plane, mask.rows, W, H, threshold, false);

    MicroContrastKernel kernel = kernelShape;
    kernel.P = lightness.rows;
    for (int y = k; y < H - k; ++y) {
        float* out = plane[y];
        const float* v = lightness.rows[y];
        const float* m = mask.rows[y];
        for (int x = k; x < W - k; ++x) {
            out[x] = kernel.gain(out[x], v[x], kernel.sharpened(y, x), m[x]);
        }
    }
}

void ImageOps::boostMicroContrastLab(LabPlanes* lab)
{
    boostMicroContrast(lab->L, lab->width, lab->height);
}

void ImageOps::boostMicroContrastAppearance(AppearancePlanes* appearance)
{
    boostMicroContrast(appearance->sh, appearance->width, appearance->height);
}

} // namespace kxengine
