// The gradient-domain operator in its order: log luminance, pyramid and
// attenuation on a reduced copy, attenuated full-size gradients, their
// divergence, the Poisson solve and the exponential. Also the attenuation
// map alone, for callers that want the field itself.
#include "kxengine/tools/gradientdomainoperator.h"

#include <algorithm>
#include <cmath>

#include "kxengine/core/fastmath.h"
#include "kxengine/core/fftwfloatplane.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

constexpr int kPyramidLevels = 7;
constexpr int kPyramidSide = 1920;

float largestSample(const float* const* plane, int width, int height)
{
    float largest = plane[0][0];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            largest = plane[y][x] > largest ? plane[y][x] : largest;
        }
    }
    return largest;
}

// H = ln(Y * scale + 1e-4), four samples at a time.
void logLuminance(const float* const* Y, float** H, int width, int height, float scale)
{
    for (int y = 0; y < height; ++y) {
        const float* in = Y[y];
        float* out = H[y];
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            STVFU(out + x, fastLogf(LVFU(in + x) * F2V(scale) + F2V(1e-4f)));
        }
        for (; x < width; ++x) {
            out[x] = fastLogf(in[x] * scale + 1e-4f);
        }
    }
}

void exponentiate(float** L, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        float* row = L[y];
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            STVFU(row + x, fastExpf(LVFU(row + x)));
        }
        for (; x < width; ++x) {
            row[x] = fastExpf(row[x]);
        }
    }
}

// The attenuation field at full size; pyramid and attenuation work on H
// reduced to kPyramidSide on the longer side.
void fullSizeAttenuation(const array2D<float>& H, int width, int height, int detailLevel, float alpha, float beta,
                         float noise, FftwFloatPlane& field)
{
    const int longer = std::max(width, height);
    if (longer <= kPyramidSide) {
        const PyramidGradients gradients = pyramidGradients(H.rows.data(), width, height, kPyramidLevels);
        buildAttenuationField(field.rows(), width, height, gradients, detailLevel, alpha, beta, noise);
        return;
    }
    const float r = static_cast<float>(kPyramidSide) / static_cast<float>(longer);
    const int w = static_cast<int>(static_cast<float>(width) * r);
    const int h = static_cast<int>(static_cast<float>(height) * r);
    array2D<float> reduced(w, h);
    resampleBilinear(H.rows.data(), width, height, reduced.rows.data(), w, h);
    array2D<float> small(w, h);
    {
        const PyramidGradients gradients = pyramidGradients(reduced.rows.data(), w, h, kPyramidLevels);
        reduced.free();
        buildAttenuationField(small.rows.data(), w, h, gradients, detailLevel, alpha, beta, noise);
    }
    resampleBilinear(small.rows.data(), w, h, field.rows(), width, height);
}

// Gx into gx, Gy into gy: forward differences of H weighted by the mean of
// the field at both ends; the last column and row look back instead.
void attenuatedGradients(const array2D<float>& H, const FftwFloatPlane& field, FftwFloatPlane& gx, float** gy,
                         int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const int yp = y + 1 < height ? y + 1 : height - 2;
        const float* h = H[y];
        const float* hNext = H[yp];
        const float* f = field[y];
        const float* fNext = field[yp];
        float* outX = gx[y];
        float* outY = gy[y];
        for (int x = 0; x < width - 1; ++x) {
            outX[x] = (h[x + 1] - h[x]) * 0.5f * (f[x + 1] + f[x]);
        }
        const int last = width - 1;
        outX[last] = (h[last - 1] - h[last]) * 0.5f * (f[last - 1] + f[last]);
        for (int x = 0; x < width; ++x) {
            outY[x] = (hNext[x] - h[x]) * 0.5f * (fNext[x] + f[x]);
        }
    }
}

// Backward differences of the gradients; at the first column and row the
// gradient counts twice instead.
void divergenceOf(const FftwFloatPlane& gx, const float* const* gy, FftwFloatPlane& divergence, int width,
                  int height)
{
    for (int y = 0; y < height; ++y) {
        const float* x0 = gx[y];
        const float* y0 = gy[y];
        const float* yPrevious = gy[y > 0 ? y - 1 : y];
        float* d = divergence[y];
        d[0] = (x0[0] + y0[0]) + x0[0];
        for (int x = 1; x < width; ++x) {
            d[x] = (x0[x] + y0[x]) - x0[x - 1];
        }
        if (y > 0) {
            for (int x = 0; x < width; ++x) {
                d[x] = d[x] - yPrevious[x];
            }
        } else {
            for (int x = 0; x < width; ++x) {
                d[x] = d[x] + y0[x];
            }
        }
    }
}

} // namespace

void fattalToneOperator(int width, int height, const float* const* Y, float** L, float alpha, float beta,
                        float noise, int detailLevel)
{
    if (width < 1 || height < 1) {
        return;
    }
    if (width < 2 || height < 2) {
        for (int y = 0; y < height; ++y) {
            std::fill(L[y], L[y] + width, 1.f);
        }
        return;
    }
    detailLevel = std::min(std::max(detailLevel, 0), 3);

    array2D<float> H(width, height);
    logLuminance(Y, H.rows.data(), width, height, 100.f / largestSample(Y, width, height));

    FftwFloatPlane field(width, height);
    fullSizeAttenuation(H, width, height, detailLevel, alpha, beta, noise, field);

    // L takes the y-gradients, the field's storage the divergence, the
    // x-gradients' plane serves the transform.
    FftwFloatPlane gx(width, height);
    attenuatedGradients(H, field, gx, L, width, height);
    H.free();
    divergenceOf(gx, L, field, width, height);
    solvePoissonNeumann(field, L, gx);
    exponentiate(L, width, height);
}

void buildFattalAttenuationMap(int width, int height, const float* const* input, float** output, float amount,
                               int levels, int detailLevel, float alpha, float beta)
{
    if (width < 1 || height < 1) {
        return;
    }
    {
        const PyramidGradients gradients = pyramidGradients(input, width, height, levels);
        buildAttenuationField(output, width, height, gradients, detailLevel, alpha, beta, 0.01f * alpha);
    }
    float largest = std::fabs(output[0][0]);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            output[y][x] = std::fabs(output[y][x]);
            largest = std::max(largest, output[y][x]);
        }
    }
    if (largest > 0.f) {
        const float factor = amount / largest;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                output[y][x] *= factor;
            }
        }
    }
}

} // namespace kxengine
