// Lane form of the perceptual mode: neighbouring pixels are the lanes, every
// step of the plain form runs in all of them, and its branches become
// selects made after both sides are computed, so each lane gets exactly the
// plain form's value (also where a lane leaves early: out-of-range triples,
// white, black, colours the appearance model cannot take). The steps run
// one after another over short runs of pixels, each as its own loop. Built
// once over the lane type, for SSE (4 lanes) and AVX2 (16 lanes as two
// vectors, chosen at run time).
#include <cmath>
#include <limits>

#include "kxengine/colour/appearancelanes.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/curves/perceptualrows.h"

// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector. The note comes at the end of the file, so it stays off to the
// end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {
namespace perceptual_detail {

namespace {

using AppearanceModel::transforms::TransformTerms;

template<typename V>
struct LaneConstants {
    TransformTerms<V> terms;
    V toProPhoto[3][3];
    V toWorking[3][3];
    V chromaScale;
    bool isProPhoto;
};

template<typename V>
KX_LANES_INLINE LaneConstants<V> laneConstants(const PerceptualApplyState& state)
{
    const PerceptualCurveConstants& k = perceptualCurveConstants();
    LaneConstants<V> c;
    c.terms = AppearanceModel::transforms::splatTerms<V>(AppearanceModel::transforms::termsOf(
        k.aw, k.fl, k.whiteX, k.whiteY, k.whiteZ, k.c, k.nc, k.chromaExponentTerm, k.nbb, k.ncb, k.z, k.d,
        1.f / (k.c * k.z)));
    c.isProPhoto = state.isProPhoto;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            c.toProPhoto[i][j] = lanes::splat<V>(c.isProPhoto ? 0.f : state.workingToProPhoto[i][j]);
            c.toWorking[i][j] = lanes::splat<V>(c.isProPhoto ? 0.f : state.proPhotoToWorking[i][j]);
        }
    }
    c.chromaScale = lanes::splat<V>(state.contrastChromaScale);
    return c;
}

// v > 0 ? min(v, 65535) : 0, NaN giving 0.
template<typename V>
KX_LANES_INLINE V clampUnit16(V v)
{
    return lanes::smaller(lanes::larger(v, lanes::splat<V>(0.f)), lanes::splat<V>(65535.f));
}

template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> outsideRange(V v)
{
    return (v < 0.f) | (v > 65535.f);
}

template<typename V>
KX_LANES_INLINE lanes::MaskOf<V> finite(V v)
{
    return lanes::absolute(v) < std::numeric_limits<float>::infinity();
}

template<typename V>
KX_LANES_INLINE V smoothStep(V x)
{
    return lanes::select(x < 0.5f, 2.f * x * x, 1.f - 2.f * (1.f - x) * (1.f - x));
}

// ColorMath::rgbFromXyzF, lane by lane.
template<typename V>
KX_LANES_INLINE void multiply(const V (&m)[3][3], V x, V y, V z, V& r, V& g, V& b)
{
    r = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    g = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    b = m[2][0] * x + m[2][1] * y + m[2][2] * z;
}

// ColorMath::xyzFromProPhoto and proPhotoFromXyz: double arithmetic, float
// results, on each half of the lanes.
template<typename V>
KX_LANES_INLINE void xyzFromProPhoto(V r, V g, V b, V& x, V& y, V& z)
{
    typedef lanes::HalfDoublesOf<V> D;
    D r0, r1, g0, g1, b0, b1;
    lanes::toDoubles(r, r0, r1);
    lanes::toDoubles(g, g0, g1);
    lanes::toDoubles(b, b0, b1);
    x = lanes::fromDoubles(0.7976749 * r0 + 0.1351917 * g0 + 0.0313534 * b0,
                           0.7976749 * r1 + 0.1351917 * g1 + 0.0313534 * b1);
    y = lanes::fromDoubles(0.2880402 * r0 + 0.7118741 * g0 + 0.0000857 * b0,
                           0.2880402 * r1 + 0.7118741 * g1 + 0.0000857 * b1);
    z = lanes::fromDoubles(0.82521 * b0, 0.82521 * b1);
}

template<typename V>
KX_LANES_INLINE void proPhotoFromXyz(V x, V y, V z, V& r, V& g, V& b)
{
    typedef lanes::HalfDoublesOf<V> D;
    D x0, x1, y0, y1, z0, z1;
    lanes::toDoubles(x, x0, x1);
    lanes::toDoubles(y, y0, y1);
    lanes::toDoubles(z, z0, z1);
    r = lanes::fromDoubles(1.3459433 * x0 - 0.2556075 * y0 - 0.0511118 * z0,
                           1.3459433 * x1 - 0.2556075 * y1 - 0.0511118 * z1);
    g = lanes::fromDoubles(-0.5445989 * x0 + 1.5081673 * y0 + 0.0205351 * z0,
                           -0.5445989 * x1 + 1.5081673 * y1 + 0.0205351 * z1);
    b = lanes::fromDoubles(1.2118128 * z0, 1.2118128 * z1);
}

// std::max and std::min as they choose between equal or unordered values.
template<typename V>
KX_LANES_INLINE V stdMax(V p, V q)
{
    return lanes::larger(q, p);
}
template<typename V>
KX_LANES_INLINE V stdMin(V p, V q)
{
    return lanes::smaller(q, p);
}

// Channel c placed between the curve values of lo and hi: loOut, hiOut, or
// midOut where it is neither (where hi == lo every channel equals hi and
// takes hiOut).
template<typename V>
KX_LANES_INLINE V placed(V c, V lo, V hi, V loOut, V hiOut, V midOut)
{
    return lanes::select(c == hi, hiOut, lanes::select(c == lo, loOut, midOut));
}

// ToneCurve::applyKeepingHue lane by lane: the table's scalar lookup, and the
// triple kept when all three lie outside the range.
template<typename V>
KX_LANES_INLINE void keepHue(const LUTf& lut, V r, V g, V b, V& outR, V& outG, V& outB)
{
    const auto keep = outsideRange(r) & outsideRange(g) & outsideRange(b);
    const V cr = clampUnit16(r);
    const V cg = clampUnit16(g);
    const V cb = clampUnit16(b);
    const V hi = stdMax(stdMax(cr, cg), cb);
    const V lo = stdMin(stdMin(cr, cg), cb);
    const V hiOut = lut.lookupEachLane(hi);
    const V loOut = lut.lookupEachLane(lo);
    // At most one channel lies strictly between lo and hi, and only it needs
    // the interpolation's division: the same quotient as for that channel.
    const auto endR = (cr == hi) | (cr == lo);
    const auto endG = (cg == hi) | (cg == lo);
    const V between = lanes::select(endR, lanes::select(endG, cb, cg), cr);
    const V midOut = loOut + (hiOut - loOut) * (between - lo) / (hi - lo);
    outR = lanes::select(keep, r, placed(cr, lo, hi, loOut, hiOut, midOut));
    outG = lanes::select(keep, g, placed(cg, lo, hi, loOut, hiOut, midOut));
    outB = lanes::select(keep, b, placed(cb, lo, hi, loOut, hiOut, midOut));
}

// The chroma multiplier for lightness J, chroma C and the curve's luminance.
template<typename V>
KX_LANES_INLINE V chromaMultiplier(const LaneConstants<V>& k, V J, V C, V newY)
{
    V cmul = k.chromaScale;
    // Very saturated colours are raised less.
    const V sx1 = smoothStep((C - 35.f) / 25.f);
    cmul = lanes::select(C >= 60.f, cmul * 0.95f, lanes::select(C >= 35.f, cmul * (0.95f * sx1 + (1.f - sx1)), cmul));
    // Shadows get more chroma.
    const V l = ColorMath::srgbEncodeClipTable.lookupEachLane(newY) / 65535.f;
    const V sx2 = smoothStep((l - 0.15f) / 0.35f);
    cmul = lanes::select(l < 0.15f, cmul * 1.2f, lanes::select(l < 0.5f, cmul * (sx2 + 1.2f * (1.f - sx2)), cmul));
    // Near black the chroma is noise.
    const V sx3 = smoothStep((J - 4.f) / 3.f);
    return lanes::select(J < 4.f, lanes::splat<V>(1.f),
                         lanes::select(J < 7.f, cmul * (sx3 + (1.f - sx3) / cmul), cmul));
}

template<typename V>
KX_LANES_INLINE V saturationOf(V p, V q, V s)
{
    // The scalar form's nested choices, as two maxima and two minima.
    const V hi = lanes::larger(lanes::larger(p, q), s);
    const V lo = lanes::smaller(lanes::smaller(p, q), s);
    return lanes::select(hi == 0.f, lanes::splat<V>(0.f), (hi - lo) / hi);
}

// The inverse transform's XYZ in ProPhoto, its saturation gain over the
// curve's result (a) held back.
template<typename V>
KX_LANES_INLINE void limitedResult(V X, V Y, V Z, V ar, V ag, V ab, V& nr, V& ng, V& nb)
{
    proPhotoFromXyz(X, Y, Z, nr, ng, nb);
    nr = clampUnit16(nr * kFromModel);
    ng = clampUnit16(ng * kFromModel);
    nb = clampUnit16(nb * kFromModel);
    const V sc = saturationOf(ar, ag, ab);
    const V ratio = saturationOf(nr, ng, nb) / sc;
    const V sx = smoothStep((ratio - 1.f) / 0.20000005f);
    const V smoothWeight = (1.f - sx) + 0.2f * sx;
    const auto gentle = ratio < 1.2f;
    const V weight = lanes::select(gentle, smoothWeight, lanes::splat<V>(0.2f));
    const auto blend = (sc > 0.f) & (ratio >= 1.f) & (~gentle | (smoothWeight < 1.f));
    nr = lanes::select(blend, ar + (nr - ar) * weight, nr);
    ng = lanes::select(blend, ag + (ng - ag) * weight, ng);
    nb = lanes::select(blend, ab + (nb - ab) * weight, nb);
}

// A run of pixels between the steps. Each step is one loop over the run, so
// the long chains of its powers in neighbouring groups of lanes overlap;
// the run is short enough to stay in the first-level cache.
constexpr std::size_t kRun = 128;

struct RunValues {
    float ar[kRun], ag[kRun], ab[kRun]; // the keep-hue result
    float lr[kRun], lg[kRun], lb[kRun]; // ProPhoto with the curve's luminance
    float newY[kRun];
    float J[kRun], C[kRun], h[kRun];
    float cone[3][kRun]; // cone responses, forward then inverse
};

template<typename V>
KX_LANES_INLINE V load(const float* p)
{
    return lanes::loadUnaligned<V>(p);
}

// Into ProPhoto, through the curve in the keep-hue manner, the curve's
// luminance on the pixel's own chromaticity, and the adapted cones.
template<typename V>
KX_LANES_INLINE void startGroup(const LaneConstants<V>& k, const LUTf& curve, const float* r, const float* g,
                                const float* b, RunValues& run, std::size_t i)
{
    V pr = clampUnit16(load<V>(r));
    V pg = clampUnit16(load<V>(g));
    V pb = clampUnit16(load<V>(b));
    if (!k.isProPhoto) {
        const V wr = pr, wg = pg, wb = pb;
        multiply(k.toProPhoto, wr, wg, wb, pr, pg, pb);
    }
    V ar, ag, ab;
    keepHue(curve, pr, pg, pb, ar, ag, ab);
    const V newY = kLumR * ar + kLumG * ag + kLumB * ab;
    const V oldY = kLumR * pr + kLumG * pg + kLumB * pb;
    const V s = newY / oldY;
    const V lr = clampUnit16(pr * s);
    const V lg = clampUnit16(pg * s);
    const V lb = clampUnit16(pb * s);
    lanes::storeUnaligned(run.ar + i, ar);
    lanes::storeUnaligned(run.ag + i, ag);
    lanes::storeUnaligned(run.ab + i, ab);
    lanes::storeUnaligned(run.lr + i, lr);
    lanes::storeUnaligned(run.lg + i, lg);
    lanes::storeUnaligned(run.lb + i, lb);
    lanes::storeUnaligned(run.newY + i, newY);

    V X, Y, Z;
    xyzFromProPhoto(lr, lg, lb, X, Y, Z);
    V ra, ga, ba;
    AppearanceModel::transforms::adaptedCones(ra, ga, ba, k.terms, X * kToModel, Y * kToModel, Z * kToModel);
    lanes::storeUnaligned(run.cone[0] + i, ra);
    lanes::storeUnaligned(run.cone[1] + i, ga);
    lanes::storeUnaligned(run.cone[2] + i, ba);
}

// J, C and h of the compressed cones, and the cones of the scaled chroma,
// compressed.
template<typename V>
KX_LANES_INLINE void rescaleGroup(const LaneConstants<V>& k, RunValues& run, std::size_t i)
{
    using namespace AppearanceModel::transforms;
    V j, C, hr;
    correlatesOfCones(j, C, hr, k.terms, load<V>(run.cone[0] + i), load<V>(run.cone[1] + i),
                      load<V>(run.cone[2] + i));
    const V J = 100.f * (j * j);
    const V h = degreesOf(hr);
    lanes::storeUnaligned(run.J + i, J);
    lanes::storeUnaligned(run.C + i, C);
    lanes::storeUnaligned(run.h + i, h);
    const auto valid = finite(J) & finite(C) & finite(h);
    const V scaledC = lanes::select(valid, C * chromaMultiplier(k, J, C, load<V>(run.newY + i)), lanes::splat<V>(0.f));
    V ra, ga, ba;
    compressedConesOf(ra, ga, ba, J, scaledC, h, k.terms);
    lanes::storeUnaligned(run.cone[0] + i, ra);
    lanes::storeUnaligned(run.cone[1] + i, ga);
    lanes::storeUnaligned(run.cone[2] + i, ba);
}

// The expanded cones to the written pixel.
template<typename V>
KX_LANES_INLINE void finishGroup(const LaneConstants<V>& k, float* r, float* g, float* b, const RunValues& run,
                                 std::size_t i)
{
    const V zero = lanes::splat<V>(0.f);
    const V top = lanes::splat<V>(65535.f);
    V X, Y, Z;
    AppearanceModel::transforms::xyzOfCones(X, Y, Z, k.terms, load<V>(run.cone[0] + i), load<V>(run.cone[1] + i),
                                            load<V>(run.cone[2] + i));
    const auto rescaled = finite(load<V>(run.J + i)) & finite(load<V>(run.C + i)) & finite(load<V>(run.h + i)) &
                          finite(X) & finite(Y) & finite(Z);
    const V ar = load<V>(run.ar + i);
    const V ag = load<V>(run.ag + i);
    const V ab = load<V>(run.ab + i);
    V nr, ng, nb;
    limitedResult(X, Y, Z, ar, ag, ab, nr, ng, nb);
    V fr = lanes::select(rescaled, nr, load<V>(run.lr + i));
    V fg = lanes::select(rescaled, ng, load<V>(run.lg + i));
    V fb = lanes::select(rescaled, nb, load<V>(run.lb + i));

    // Back to the working space; white and black stay as they are.
    if (!k.isProPhoto) {
        const V wr = fr, wg = fg, wb = fb;
        multiply(k.toWorking, wr, wg, wb, fr, fg, fb);
    }
    const auto white = (ar >= 65535.f) & (ag >= 65535.f) & (ab >= 65535.f);
    const auto black = (ar <= 0.f) & (ag <= 0.f) & (ab <= 0.f);
    fr = lanes::select(white, top, lanes::select(black, zero, fr));
    fg = lanes::select(white, top, lanes::select(black, zero, fg));
    fb = lanes::select(white, top, lanes::select(black, zero, fb));

    // Out-of-range inputs are kept (all three when all three are).
    const V inR = load<V>(r);
    const V inG = load<V>(g);
    const V inB = load<V>(b);
    lanes::storeUnaligned(r, lanes::select(outsideRange(inR), inR, fr));
    lanes::storeUnaligned(g, lanes::select(outsideRange(inG), inG, fg));
    lanes::storeUnaligned(b, lanes::select(outsideRange(inB), inB, fb));
}

// The steps over a run of n pixels (a multiple of the lane count).
template<typename V>
KX_LANES_INLINE void applyRun(const LaneConstants<V>& k, const LUTf& curve, float* r, float* g, float* b,
                              std::size_t n, RunValues& run)
{
    constexpr std::size_t lanesPerGroup = lanes::laneCount<V>;
    for (std::size_t i = 0; i < n; i += lanesPerGroup) {
        startGroup(k, curve, r + i, g + i, b + i, run, i);
    }
    for (float* cone : run.cone) {
        for (std::size_t i = 0; i < n; i += lanesPerGroup) {
            lanes::storeUnaligned(cone + i, AppearanceModel::compressResponseLanes(load<V>(cone + i), k.terms.FL));
        }
    }
    for (std::size_t i = 0; i < n; i += lanesPerGroup) {
        rescaleGroup(k, run, i);
    }
    for (float* cone : run.cone) {
        for (std::size_t i = 0; i < n; i += lanesPerGroup) {
            lanes::storeUnaligned(cone + i,
                                  AppearanceModel::transforms::decompress(load<V>(cone + i), k.terms.hundredOverFL));
        }
    }
    for (std::size_t i = 0; i < n; i += lanesPerGroup) {
        finishGroup(k, r + i, g + i, b + i, run, i);
    }
}

template<typename V>
KX_LANES_INLINE std::size_t applyGroups(const ToneCurve& curve, const PerceptualApplyState& state, float* r, float* g,
                                        float* b, std::size_t count)
{
    constexpr std::size_t n = lanes::laneCount<V>;
    static_assert(kRun % n == 0, "a run holds whole groups");
    const LaneConstants<V> k = laneConstants<V>(state);
    RunValues run;
    const std::size_t groups = count - count % n;
    for (std::size_t i = 0; i < groups; i += kRun) {
        const std::size_t length = groups - i < kRun ? groups - i : kRun;
        applyRun(k, curve.lutToneCurve, r + i, g + i, b + i, length, run);
    }
    return groups;
}

#if KX_LANES_AVX2
KX_AVX2 std::size_t applyGroupsAvx2(const ToneCurve& curve, const PerceptualApplyState& state, float* r, float* g,
                                    float* b, std::size_t count)
{
    return applyGroups<vfloat16>(curve, state, r, g, b, count);
}
#endif

} // namespace

std::size_t applyLaneGroups(const ToneCurve& curve, const PerceptualApplyState& state, float* r, float* g, float* b,
                            std::size_t count, LaneWidth width)
{
#if KX_LANES_AVX2
    if (width == LaneWidth::Avx2 && avx2Available()) {
        return applyGroupsAvx2(curve, state, r, g, b, count);
    }
#endif
    (void)width;
    return applyGroups<vfloat>(curve, state, r, g, b, count);
}

} // namespace perceptual_detail
} // namespace kxengine
