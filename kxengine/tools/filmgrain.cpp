// Film grain on the second plane of a picture holding lightness 0 .. 32768
// (the other two planes are never touched): three octaves of simplex noise
// applied in a film-density domain through a 128 x 128 response table, so
// the grain is strongest in the midtones and fades towards black and white.
#include "kxengine/tools/filmgrain.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

namespace {

constexpr int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// Edge midpoints of the unit cube.
constexpr int kGradients[12][3] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
    {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
};

// Octaves (frequency, amplitude).
constexpr double kOctaves[3][2] = {{0.491, 0.234}, {0.9441, 0.785}, {1.728, 1.215}};

constexpr int kResponseSize = 128;
constexpr float kResponseLast = kResponseSize - 1;

inline int perm(int i) { return kPermutation[i & 255]; }

// Floor that steps an exact integer at or below 0 one lower, as the
// noise's lattice expects.
inline int latticeFloor(double v) { return v > 0.0 ? static_cast<int>(v) : static_cast<int>(v) - 1; }

inline double corner(int gradient, double dx, double dy, double dz)
{
    double r = 0.6 - dx * dx - dy * dy - dz * dz;
    if (r < 0.0) {
        return 0.0;
    }
    r *= r;
    const int* g = kGradients[gradient];
    return r * r * (g[0] * dx + g[1] * dy + g[2] * dz);
}

// T[k][j]: the change of a base lightness k / 127 (times 32768) when the
// noise j / 127 - 0.5 moves its film density.
std::unique_ptr<float[]> buildResponseTable()
{
    std::unique_ptr<float[]> table(new float[kResponseSize * kResponseSize]);
    for (int k = 0; k < kResponseSize; ++k) {
        const float x = static_cast<float>(k) / kResponseLast;
        const float density = 0.5f - 0.25f * 1.0004f * std::log(1.0004f / (x + 0.0002f) - 1.f);
        for (int j = 0; j < kResponseSize; ++j) {
            const float d = density + (static_cast<float>(j) / kResponseLast - 0.5f);
            const float e = static_cast<float>(std::exp(static_cast<double>((0.5f - d) * 4.f / 1.0004f)));
            const float y = 1.0004f / (e + 1.f) - 0.0002f;
            table[k * kResponseSize + j] = (y - x) * 32768.f;
        }
    }
    return table;
}

// Cell and fraction of a coordinate already clamped to 0 .. 127; from 126 on
// the last cell, with the fraction running up to 1.
inline void cellOf(float v, int& cell, float& fraction)
{
    cell = std::min(static_cast<int>(v), kResponseSize - 2);
    fraction = v - static_cast<float>(cell);
}

// A value that is not a number lands on 0.
inline float clampToTable(float v) { return v > 0.f ? (v < kResponseLast ? v : kResponseLast) : 0.f; }

} // namespace

const int* filmGrainPermutation() { return kPermutation; }

double simplexNoise3(double x, double y, double z)
{
    // Far outside any picture's coordinates (or not a number): the lattice
    // would not fit an int.
    if (!(std::fabs(x) + std::fabs(y) + std::fabs(z) < 1e9)) {
        return 0.0;
    }
    constexpr double F3 = 1.0 / 3.0;
    constexpr double G3 = 1.0 / 6.0;
    const double s = (x + y + z) * F3;
    const int i = latticeFloor(x + s);
    const int j = latticeFloor(y + s);
    const int k = latticeFloor(z + s);
    const double t = static_cast<double>(i + j + k) * G3;
    const double x0 = x - static_cast<double>(i) + t;
    const double y0 = y - static_cast<double>(j) + t;
    const double z0 = z - static_cast<double>(k) + t;

    // The simplex of the point: the largest offset steps first.
    int i1, j1, k1, i2, j2, k2;
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        } else if (x0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
        } else {
            i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
        }
    } else {
        if (y0 < z0) {
            i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
        } else if (x0 < z0) {
            i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
        } else {
            i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        }
    }
    const double x1 = x0 - static_cast<double>(i1) + G3;
    const double y1 = y0 - static_cast<double>(j1) + G3;
    const double z1 = z0 - static_cast<double>(k1) + G3;
    const double x2 = x0 - static_cast<double>(i2) + 2.0 * G3;
    const double y2 = y0 - static_cast<double>(j2) + 2.0 * G3;
    const double z2 = z0 - static_cast<double>(k2) + 2.0 * G3;
    const double x3 = x0 - 1.0 + 0.5;
    const double y3 = y0 - 1.0 + 0.5;
    const double z3 = z0 - 1.0 + 0.5;

    const int gi0 = perm(i + perm(j + perm(k))) % 12;
    const int gi1 = perm(i + i1 + perm(j + j1 + perm(k + k1))) % 12;
    const int gi2 = perm(i + i2 + perm(j + j2 + perm(k + k2))) % 12;
    const int gi3 = perm(i + 1 + perm(j + 1 + perm(k + 1))) % 12;
    return corner(gi0, x0, y0, z0) + corner(gi1, x1, y1, z1) + corner(gi2, x2, y2, z2) + corner(gi3, x3, y3, z3);
}

void ImageOps::applyFilmGrain(Imagefloat* image, int coarseness, int strength, int normaliser, int width,
                              int height)
{
    const int W = image->getWidth();
    const int H = image->getHeight();
    // The area's size normalises the noise coordinates: without one there
    // is nothing to scale the grain by.
    if (W < 1 || H < 1 || width < 1 || height < 1) {
        return;
    }
    const std::unique_ptr<float[]> response = buildResponseTable();

    const double q = (coarseness / 213.2 * 8.0 / 100.0 + 1.0) / 800.0;
    const double S = strength / 100.0;
    const double N = std::max(1.0, scale / 3.0) / (std::max(normaliser, 1) / 100.0);
    const double spread = std::min(width, height) * q;
    const double amount = S * 0.15 / N;

    // Noise coordinates per pixel step of each octave.
    double step[3];
    for (int o = 0; o < 3; ++o) {
        step[o] = kOctaves[o][0] / spread;
    }

    for (int y = 0; y < H; ++y) {
        float* L = image->g.ptrs[y];
        for (int x = 0; x < W; ++x) {
            double w = 0.0;
            for (int o = 0; o < 3; ++o) {
                w += kOctaves[o][1] * 32.0 * simplexNoise3(step[o] * x, step[o] * y, o);
            }
            const float n = static_cast<float>(w * amount);
            const float X = clampToTable((n + 0.5f) * kResponseLast);
            const float Y = clampToTable(L[x] / 32768.f * kResponseLast);
            int column, row;
            float fx, fy;
            cellOf(X, column, fx);
            cellOf(Y, row, fy);
            const float* top = response.get() + row * kResponseSize + column;
            const float* bottom = top + kResponseSize;
            const float upper = top[0] + fx * (top[1] - top[0]);
            const float lower = bottom[0] + fx * (bottom[1] - bottom[0]);
            L[x] += upper + fy * (lower - upper);
        }
    }
}

} // namespace kxengine
