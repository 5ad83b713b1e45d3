// Matrix/shaper to matrix/shaper conversion; see matrixshaperconversion.h.
// Little CMS evaluates such a float transform as: input curves (unbounded,
// each sample through its parametric formula), the input colorant matrix,
// the inverted output colorant matrix, the inverted output curves. Here the
// curves become tables built once per conversion and the two matrices one.
#include "kxengine/colour/matrixshaperconversion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/lanepairs.h"
#include "kxengine/core/vfloat.h"

// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector. The note comes at the end of the file, so it stays off to the
// end.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {

namespace {

// Largest error of an input-curve table on the 0 … 1 scale. The matrix sums
// a few of them, which stays well inside 1e-5 of the range.
constexpr double curveTolerance = 1e-6;
// Smooth curves (gamma 1.8 to 2.4, sRGB) pass at the first size; a curve
// steeper than that at black (a gamma below 1) fails them all and is left to
// Little CMS.
constexpr int firstIntervals = 1024;
constexpr int lastIntervals = 1 << 16;
constexpr int wordCodes = 65536;
// The domain of Little CMS's parametric curves; outside it (and for NaN)
// they answer its lower bound.
constexpr float curveDomain = 1e22f;

// Tags Little CMS reads before any colorants: an input or output profile
// with one of them is converted through its table, not its matrix.
const cmsTagSignature inputTableTags[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag,
                                          cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag};
const cmsTagSignature outputTableTags[] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag,
                                           cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag};
const cmsTagSignature colorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
const cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

template <std::size_t N>
bool plainMatrixShaper(cmsHPROFILE profile, const cmsTagSignature (&tableTags)[N])
{
    if (!profile || cmsGetColorSpace(profile) != cmsSigRgbData || cmsGetPCS(profile) != cmsSigXYZData) {
        return false;
    }
    const cmsProfileClassSignature deviceClass = cmsGetDeviceClass(profile);
    if (deviceClass == cmsSigLinkClass || deviceClass == cmsSigAbstractClass || deviceClass == cmsSigNamedColorClass) {
        return false;
    }
    if (!cmsIsMatrixShaper(profile)) {
        return false;
    }
    for (const cmsTagSignature tag : tableTags) {
        if (cmsIsTag(profile, tag)) {
            return false;
        }
    }
    return true;
}

// Colorants as columns: rows X, Y, Z.
bool readColorants(cmsHPROFILE profile, double m[3][3])
{
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorantTags[c]));
        if (!xyz) {
            return false;
        }
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return true;
}

// Little CMS refuses the same matrices (determinant below 1e-4).
bool invert(const double m[3][3], double inverse[3][3])
{
    const double det = ColorMath::adjugate(m, inverse);
    if (!(std::fabs(det) >= 1e-4)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            inverse[i][j] /= det;
        }
    }
    return true;
}

// Gamma exactly 1: Little CMS's inverse is the identity over its domain.
bool linearCurve(const cmsToneCurve* curve)
{
    if (!curve || cmsGetToneCurveParametricType(curve) != 1) {
        return false;
    }
    const double* params = cmsGetToneCurveParams(curve);
    return params && params[0] == 1.0;
}

bool sameCurve(const cmsToneCurve* a, const cmsToneCurve* b)
{
    if (a == b) {
        return true;
    }
    const int type = cmsGetToneCurveParametricType(a);
    if (type == 0 || type != cmsGetToneCurveParametricType(b)) {
        return false;
    }
    const double* pa = cmsGetToneCurveParams(a);
    const double* pb = cmsGetToneCurveParams(b);
    // Little CMS zeroes the parameters a type does not use.
    const std::size_t count = sizeof(cmsCurveSegment::Params) / sizeof(cmsCurveSegment::Params[0]);
    return pa && pb && std::equal(pa, pa + count, pb);
}

float evaluate(const cmsToneCurve* curve, double x)
{
    return cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
}

// The 16-bit code Little CMS reads a sampled curve at for a unit value.
inline int wordCode(float unit)
{
    const double d = static_cast<double>(unit) * 65535.0 + 0.5;
    if (d <= 0.0) {
        return 0;
    }
    if (d >= 65535.0) {
        return wordCodes - 1;
    }
    return static_cast<int>(d);
}

// Nodes at k / n with the error checked a quarter, half and three quarters
// into every interval; the first size that holds the tolerance is kept.
bool buildInterpolatedTable(MatrixShaperConversion::InputCurve& c)
{
    std::vector<float> nodes;
    for (int n = firstIntervals; n <= lastIntervals; n *= 2) {
        nodes.resize(static_cast<std::size_t>(n) + 1);
        bool holds = true;
        for (int k = 0; k <= n && holds; ++k) {
            nodes[k] = evaluate(c.curve, static_cast<double>(k) / n);
            holds = std::isfinite(nodes[k]);
        }
        for (int k = 0; k < n && holds; ++k) {
            for (const double q : {0.25, 0.5, 0.75}) {
                const double want = evaluate(c.curve, (k + q) / n);
                const double got = nodes[k] + q * (static_cast<double>(nodes[k + 1]) - nodes[k]);
                if (!(std::fabs(got - want) <= curveTolerance)) {
                    holds = false;
                    break;
                }
            }
        }
        if (!holds) {
            continue;
        }
        // (value, slope) pairs; the last node's slope 0 serves a position
        // that rounds onto n.
        c.table.assign(2 * (static_cast<std::size_t>(n) + 1), 0.f);
        for (int k = 0; k <= n; ++k) {
            c.table[2 * k] = nodes[k];
            c.table[2 * k + 1] = k < n ? nodes[k + 1] - nodes[k] : 0.f;
        }
        c.interpolated = true;
        c.intervals = n;
        c.scale = static_cast<float>(n / 65535.0);
        return true;
    }
    return false;
}

// A curve stored as 16-bit samples: Little CMS rounds the unit value to a
// 16-bit code and saturates, so one entry per code reproduces it. Kept only
// when the curve shows that behaviour at probe points.
bool buildWordTable(MatrixShaperConversion::InputCurve& c)
{
    c.table.resize(wordCodes);
    for (int i = 0; i < wordCodes; ++i) {
        c.table[i] = evaluate(c.curve, i / 65535.0);
        if (!std::isfinite(c.table[i])) {
            return false;
        }
    }
    if (evaluate(c.curve, -0.5) != c.table[0] || evaluate(c.curve, 1.5) != c.table[wordCodes - 1]) {
        return false;
    }
    for (int i = 0; i < wordCodes; i += 97) {
        for (const double offset : {0.3, 0.49, 0.51}) {
            const float unit = static_cast<float>((i + offset) / 65535.0);
            if (unit <= 1.f && evaluate(c.curve, unit) != c.table[wordCode(unit)]) {
                return false;
            }
        }
    }
    c.interpolated = false;
    c.intervals = 0;
    c.scale = 0.f;
    return true;
}

inline float outputDomain(float v)
{
    // The output curves' inverse answers the domain's lower bound outside
    // it, as for NaN; on the sample scale.
    constexpr float bound = curveDomain * 65535.f;
    return v > -bound && v <= bound ? v : -bound;
}

template<typename V>
KX_LANES_INLINE V outputDomain(V v)
{
    const V bound = lanes::splat<V>(curveDomain * 65535.f);
    const lanes::MaskOf<V> inside = (v > -bound) & (v <= bound);
    return lanes::select(inside, v, -bound);
}

// InputCurve::apply for the interpolated curves, lanes at a time, over the
// groups that fit in n; a sample outside the range is looked up clamped
// (NaN on the top node) and flagged in outside, for apply to redo. Returns
// the samples done.
template<typename V>
KX_LANES_INLINE int lineariseGroups(const MatrixShaperConversion::InputCurve& curve, const float* in, float* out,
                                    int n, bool& outsideAny)
{
    constexpr int count = lanes::laneCount<V>;
    typedef lanes::MaskOf<V> M;
    const float* table = curve.table.data();
    const V scale = lanes::splat<V>(curve.scale);
    const V low = lanes::splat<V>(0.f);
    const V high = lanes::splat<V>(65535.f);
    M outside = lanes::splatInt<M>(0);
    int k = 0;
    for (; k + count <= n; k += count) {
        const V v = lanes::loadUnaligned<V>(in + k);
        outside |= ~((v >= low) & (v <= high));
        const V t = lanes::larger(low, lanes::smaller(v, high)) * scale;
        const M i = lanes::truncated(t);
        const V f = t - lanes::floatsOf(i);
        V base, slope;
        lanes::loadPairs(table, i + i, base, slope);
        lanes::storeUnaligned(out + k, base + f * slope);
    }
    for (int lane = 0; lane < count; ++lane) {
        outsideAny = outsideAny || outside[lane] != 0;
    }
    return k;
}

// The matrix and the output domain over the groups from start that fit in
// count; returns where they end.
template<typename V>
KX_LANES_INLINE int matrixGroups(const float matrix[3][3], const float (*linear)[256], float* r, float* g, float* b,
                                 int start, int count)
{
    constexpr int n = lanes::laneCount<V>;
    V m[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = lanes::splat<V>(matrix[i][j]);
        }
    }
    int k = start;
    for (; k + n <= count; k += n) {
        const V lr = lanes::loadUnaligned<V>(linear[0] + k);
        const V lg = lanes::loadUnaligned<V>(linear[1] + k);
        const V lb = lanes::loadUnaligned<V>(linear[2] + k);
        lanes::storeUnaligned(r + k, outputDomain(m[0][0] * lr + m[0][1] * lg + m[0][2] * lb));
        lanes::storeUnaligned(g + k, outputDomain(m[1][0] * lr + m[1][1] * lg + m[1][2] * lb));
        lanes::storeUnaligned(b + k, outputDomain(m[2][0] * lr + m[2][1] * lg + m[2][2] * lb));
    }
    return k;
}

int lineariseGroupsSse(const MatrixShaperConversion::InputCurve& curve, const float* in, float* out, int n,
                       bool& outsideAny)
{
    return lineariseGroups<vfloat>(curve, in, out, n, outsideAny);
}

int matrixGroupsSse(const float matrix[3][3], const float (*linear)[256], float* r, float* g, float* b, int start,
                    int count)
{
    return matrixGroups<vfloat>(matrix, linear, r, g, b, start, count);
}

#if KX_LANES_AVX2
KX_AVX2 int lineariseGroupsAvx2(const MatrixShaperConversion::InputCurve& curve, const float* in, float* out, int n,
                                bool& outsideAny)
{
    return lineariseGroups<vfloat8>(curve, in, out, n, outsideAny);
}

KX_AVX2 int matrixGroupsAvx2(const float matrix[3][3], const float (*linear)[256], float* r, float* g, float* b,
                             int start, int count)
{
    return matrixGroups<vfloat8>(matrix, linear, r, g, b, start, count);
}
#endif

} // namespace

float MatrixShaperConversion::InputCurve::apply(float v) const
{
    if (interpolated) {
        if (v >= 0.f && v <= 65535.f) {
            const float t = v * scale;
            const int i = static_cast<int>(t);
            const float f = t - static_cast<float>(i);
            const float* p = &table[2 * static_cast<std::size_t>(i)];
            return p[0] + f * p[1];
        }
    } else {
        const float unit = v / 65535.f;
        if (unit >= 0.f && unit <= 1.f) {
            return table[wordCode(unit)];
        }
    }
    // Beyond the range, NaN and infinities: Little CMS's own evaluation.
    return cmsEvalToneCurveFloat(curve, v / 65535.f);
}

MatrixShaperConversion::MatrixShaperConversion(cmsHPROFILE input, cmsHPROFILE output)
{
    if (!plainMatrixShaper(input, inputTableTags) || !plainMatrixShaper(output, outputTableTags)) {
        return;
    }
    for (const cmsTagSignature tag : curveTags) {
        if (!linearCurve(static_cast<const cmsToneCurve*>(cmsReadTag(output, tag)))) {
            return;
        }
    }
    double toXyz[3][3];
    double fromXyzColorants[3][3];
    double fromXyz[3][3];
    if (!readColorants(input, toXyz) || !readColorants(output, fromXyzColorants) ||
        !invert(fromXyzColorants, fromXyz)) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += fromXyz[i][k] * toXyz[k][j];
            }
            matrix[i][j] = static_cast<float>(65535.0 * sum);
            if (!std::isfinite(matrix[i][j])) {
                return;
            }
        }
    }

    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(input, curveTags[c]));
        if (!curve) {
            return;
        }
        int shared = -1;
        for (std::size_t k = 0; k < curves.size(); ++k) {
            if (sameCurve(curves[k].curve, curve)) {
                shared = static_cast<int>(k);
                break;
            }
        }
        if (shared < 0) {
            InputCurve table;
            table.curve = curve;
            const bool built = cmsGetToneCurveParametricType(curve) != 0 ? buildInterpolatedTable(table)
                                                                           : buildWordTable(table);
            if (!built) {
                return;
            }
            shared = static_cast<int>(curves.size());
            curves.push_back(std::move(table));
        }
        curveOf[c] = shared;
    }
    ready = true;
}

void MatrixShaperConversion::linearise(const InputCurve& curve, const float* in, float* out, int n,
                                       bool wide) const
{
    int k = 0;
    if (curve.interpolated) {
        bool outside = false;
#if KX_LANES_AVX2
        if (wide) {
            k = lineariseGroupsAvx2(curve, in, out, n, outside);
        }
#endif
        (void)wide;
        k += lineariseGroupsSse(curve, in + k, out + k, n - k, outside);
        if (outside) {
            for (int j = 0; j < k; ++j) {
                if (!(in[j] >= 0.f && in[j] <= 65535.f)) {
                    out[j] = curve.apply(in[j]);
                }
            }
        }
    }
    for (; k < n; ++k) {
        out[k] = curve.apply(in[k]);
    }
}

void MatrixShaperConversion::convertPixel(float& r, float& g, float& b) const
{
    if (!ready) {
        return;
    }
    const float lr = curves[curveOf[0]].apply(r);
    const float lg = curves[curveOf[1]].apply(g);
    const float lb = curves[curveOf[2]].apply(b);
    r = outputDomain(matrix[0][0] * lr + matrix[0][1] * lg + matrix[0][2] * lb);
    g = outputDomain(matrix[1][0] * lr + matrix[1][1] * lg + matrix[1][2] * lb);
    b = outputDomain(matrix[2][0] * lr + matrix[2][1] * lg + matrix[2][2] * lb);
}

void MatrixShaperConversion::convertRow(float* r, float* g, float* b, int n, LaneWidth lanes) const
{
    if (!ready) {
        return;
    }
    const bool wide = lanes == LaneWidth::Avx2 && avx2Available();
    // Linear values of a stretch of the row, kept in the first-level cache.
    alignas(32) float linear[3][stretch];
    for (int x0 = 0; x0 < n; x0 += stretch) {
        const int count = std::min(stretch, n - x0);
        float* rr = r + x0;
        float* gg = g + x0;
        float* bb = b + x0;
        linearise(curves[curveOf[0]], rr, linear[0], count, wide);
        linearise(curves[curveOf[1]], gg, linear[1], count, wide);
        linearise(curves[curveOf[2]], bb, linear[2], count, wide);
        int k = 0;
#if KX_LANES_AVX2
        if (wide) {
            k = matrixGroupsAvx2(matrix, linear, rr, gg, bb, 0, count);
        }
#endif
        k = matrixGroupsSse(matrix, linear, rr, gg, bb, k, count);
        for (; k < count; ++k) {
            const float lr = linear[0][k];
            const float lg = linear[1][k];
            const float lb = linear[2][k];
            rr[k] = outputDomain(matrix[0][0] * lr + matrix[0][1] * lg + matrix[0][2] * lb);
            gg[k] = outputDomain(matrix[1][0] * lr + matrix[1][1] * lg + matrix[1][2] * lb);
            bb[k] = outputDomain(matrix[2][0] * lr + matrix[2][1] * lg + matrix[2][2] * lb);
        }
    }
}

} // namespace kxengine
