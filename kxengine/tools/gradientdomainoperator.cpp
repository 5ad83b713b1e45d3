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
void fullSizeAttenuation(const float* const* H, int width, int height, int detailLevel, float alpha, float beta,
                         float noise, FftwFloatPlane& field)
{
    const int longer = std::max(width, height);
    if (longer <= kPyramidSide) {
        const PyramidGradients gradients = pyramidGradients(H, width, height, kPyramidLevels);
        buildAttenuationField(field.rows(), width, height, gradients, detailLevel, alpha, beta, noise);
        return;
    }
    const float r = static_cast<float>(kPyramidSide) / static_cast<float>(longer);
    // A long strip keeps one sample across rather than none.
    const int w = std::max(1, static_cast<int>(static_cast<float>(width) * r));
    const int h = std::max(1, static_cast<int>(static_cast<float>(height) * r));
    array2D<float> reduced(w, h);
    resampleBilinear(H, width, height, reduced.rows.data(), w, h);
    array2D<float> small(w, h);
    {
        const PyramidGradients gradients = pyramidGradients(reduced.rows.data(), w, h, kPyramidLevels);
        reduced.free();
        buildAttenuationField(small.rows.data(), w, h, gradients, detailLevel, alpha, beta, noise);
    }
    resampleBilinear(small.rows.data(), w, h, field.rows(), width, height);
}

// One pass from the log luminance and the field to the divergence of the
// attenuated gradients. Gx (forward differences of H weighted by the mean of
// the field at both ends; the last column looks back instead) goes into gx;
// Gy (likewise down the columns) replaces H in its plane; the divergence
// (backward differences of both, where the first column and row count the
// gradient twice) replaces the field. Row y is overwritten once rows y - 1
// and y are done with it; the last row looks back at row height - 2, which
// is kept aside before it is overwritten. height and width are at least 2.
void attenuatedDivergence(float** logLuminanceAndGy, float** fieldAndDivergence, FftwFloatPlane& gx, int width,
                          int height)
{
    std::vector<float> keptH(static_cast<std::size_t>(width));
    std::vector<float> keptField(static_cast<std::size_t>(width));
    const int last = width - 1;
    for (int y = 0; y < height; ++y) {
        float* h = logLuminanceAndGy[y];
        float* f = fieldAndDivergence[y];
        if (y == height - 2) {
            std::copy(h, h + width, keptH.data());
            std::copy(f, f + width, keptField.data());
        }
        const bool lastRow = y == height - 1;
        const float* hNext = lastRow ? keptH.data() : logLuminanceAndGy[y + 1];
        const float* fNext = lastRow ? keptField.data() : fieldAndDivergence[y + 1];

        float* outX = gx[y];
        for (int x = 0; x < last; ++x) {
            outX[x] = (h[x + 1] - h[x]) * 0.5f * (f[x + 1] + f[x]);
        }
        outX[last] = (h[last - 1] - h[last]) * 0.5f * (f[last - 1] + f[last]);
        float* gy = h;
        for (int x = 0; x < width; ++x) {
            gy[x] = (hNext[x] - h[x]) * 0.5f * (fNext[x] + f[x]);
        }

        float* d = f;
        d[0] = (outX[0] + gy[0]) + outX[0];
        for (int x = 1; x < width; ++x) {
            d[x] = (outX[x] + gy[x]) - outX[x - 1];
        }
        if (y > 0) {
            const float* gyPrevious = logLuminanceAndGy[y - 1];
            for (int x = 0; x < width; ++x) {
                d[x] = d[x] - gyPrevious[x];
            }
        } else {
            for (int x = 0; x < width; ++x) {
                d[x] = d[x] + gy[x];
            }
        }
    }
}

} // namespace

float largestValue(const float* const* plane, int width, int height, float start)
{
    vfloat lanes = F2V(start);
    float largest = start;
    for (int y = 0; y < height; ++y) {
        const float* row = plane[y];
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            lanes = vmaxf(LVFU(row + x), lanes);
        }
        for (; x < width; ++x) {
            largest = row[x] > largest ? row[x] : largest;
        }
    }
    for (int k = 0; k < 4; ++k) {
        largest = lanes[k] > largest ? lanes[k] : largest;
    }
    return largest;
}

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

    // L holds the log luminance, then the y-gradients, then the solution;
    // the field's plane takes the divergence and the x-gradients' plane
    // serves the transform.
    const float scale = 100.f / largestValue(Y, width, height, Y[0][0]);
    logLuminance(Y, L, width, height, scale);
    FftwFloatPlane field(width, height);
    fullSizeAttenuation(L, width, height, detailLevel, alpha, beta, noise, field);
    FftwFloatPlane gx(width, height);
    attenuatedDivergence(L, field.rows(), gx, width, height);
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
