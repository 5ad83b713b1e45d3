// Power compression and edge-preserving tone mapping of a wavelet residual.
#include "kxengine/wavelets/residualcompression.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kxengine/core/fastmath.h"
#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/lookupcurve.h"
#include "kxengine/filters/edgepreservingdecomposition.h"
#include "kxengine/wavelets/waveletlevelsettings.h"

namespace kxengine {

namespace {

// Compresses or expands a residual plane in place, either by a power law or through an
// edge-preserving decomposition, and shapes its contrast with a sampled curve. Both compressions
// follow one pattern: scale the plane by gamma over a reference value, process it, then undo
// exactly that scale. The strength is handed on as a pair, exp(-r) and max(r, 0), so a negative
// strength acts through the first value alone.
void scalePlane(float* plane, std::size_t count, float factor)
{
    for (std::size_t i = 0; i < count; ++i) {
        plane[i] *= factor;
    }
}

inline float signedPower(float v, float g)
{
    if (v == 0.f) {
        return 0.f;
    }
    const float p = fastExpf(g * fastLogf(v < 0.f ? -v : v));
    return v < 0.f ? -p : p;
}

} // namespace

void applyMeanContrastCurve(float* const* rows, int width, int height, double mean01, double U)
{
    const double v = mean01;
    const double M = 1.0 - v;
    // With a mean of 0.5 and U = 0.24 the inner points are (0.32, 0.08) and (0.68, 0.92), a
    // steeper middle. U = 0 puts them on the diagonal.
    const DiagonalCurve curve(
        {3.0, 0.0, 0.0, v - (0.6 - U) * v, v - (0.6 + U) * v, (0.6 - U) * M + v, (0.6 + U) * M + v, 1.0, 1.0}, 1000);
    // Sampled once over the 16-bit range: no curve evaluation per sample.
    LUTf table;
    lookupcurve::sampleEngine(curve, table);
    constexpr float toIndex = 65535.f / 32768.f;
    constexpr float toLightness = 32768.f / 65535.f;
    for (int y = 0; y < height; ++y) {
        float* row = rows[y];
        for (int x = 0; x < width; ++x) {
            const float t = std::clamp(row[x] * toIndex, 0.f, 65535.f);
            row[x] = table[t] * toLightness;
        }
    }
}

float powerCompressionExponent(float base, float strength)
{
    const float s = strength;
    // Written as a negated test so that NaN also lands here. A base of 1, which a residual
    // strength of 0 produces, gives exponent 1.
    if (!(s > 0.f)) {
        return (base - 1.f) / 20.f + 1.f;
    }
    const float E = -((2.f - s) + 0.694f);
    const float q = 1.f - std::exp(E);
    if (!(q > 0.f)) {
        return 1.f;
    }
    const float l = 1.2f * std::log(q);
    // The divisors meet where the ranges do, 20 at s = 0.05 and 5 at s = 0.25, so g has no jumps.
    // The last one stays above 0 because s is below 2.694 by now. A strength of 1 gives g of about
    // 0.93.
    float g;
    if (s < 0.05f) {
        g = l / 20.f + 1.f;
    } else if (s < 0.25f) {
        g = l / (23.75f - 75.f * s) + 1.f;
    } else {
        g = l / (5.5f - 2.f * s) + 1.f;
    }
    return std::isfinite(g) ? g : 1.f;
}

void compressPlaneByPower(float* plane, int width, int height, float base, float strength)
{
    if (width < 1 || height < 1) {
        return;
    }
    const float g = powerCompressionExponent(base, strength);
    if (g == 1.f) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::size_t i = 0;
    const vfloat gv = F2V(g);
    for (; i + 4 <= n; i += 4) {
        const vfloat v = LVFU(plane + i);
        const vfloat a = vabsf(v);
        vfloat p = fastExpf(gv * fastLogf(a));
        // The logarithm has no finite value at 0, so those lanes are set to 0 explicitly, as
        // signedPower does for the up to three samples left over.
        p = vself(a == F2V(0.f), F2V(0.f), p);
        STVFU(plane + i, vself(v < F2V(0.f), -p, p));
    }
    for (; i < n; ++i) {
        plane[i] = signedPower(plane[i], g);
    }
}

void compressResidualByPower(float* residual, const WaveletLevelSettings& settings, int width, int height,
                             float normaliser)
{
    if (width < 1 || height < 1) {
        return;
    }
    const float G = settings.residualGamma;
    if (!(normaliser > 0.f) || G == 0.f) {
        return;
    }
    const float r = settings.residualStrength;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A sample equal to normaliser / G becomes 1 here and keeps its value under any exponent. With
    // g below 1, smaller magnitudes are raised and larger ones lowered.
    scalePlane(residual, n, G / normaliser);
    compressPlaneByPower(residual, width, height, std::exp(-r), std::max(r, 0.f));
    scalePlane(residual, n, normaliser / G);
}

void toneMapResidualEdgePreserving(float* residual, int iterations, int skip, const WaveletLevelSettings& settings,
                                   int width, int height, float maximum)
{
    const float G = settings.residualGamma;
    if (width < 1 || height < 1 || !(maximum > 0.f) || G == 0.f) {
        return;
    }
    EdgePreservingDecomposition decomposition(width, height);
    // Checked before any scaling, so a failed setup leaves the residual as it was.
    if (!decomposition.isValid()) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const float r = settings.residualStrength;
    const float edgeStopping = settings.residualEdgeStopping;
    // An edge stopping of 2 gives 30 iterations; the fraction is cut off.
    const int count = iterations != 0 ? iterations : static_cast<int>(15.f * edgeStopping);
    scalePlane(residual, n, G / maximum);
    decomposition.toneMapLuminance(residual, settings.residualScale / static_cast<float>(std::max(skip, 1)),
                                   edgeStopping, std::exp(-r), std::max(r, 0.f), count, 0);
    scalePlane(residual, n, maximum / G);
}

} // namespace kxengine
