// Fixed-sigma bilateral filter: 21 window instances with built-in integer
// weights, four or eight pixels per step. Samples in engine units; the range
// table covers differences -65536 .. 65535 in steps of 1.
#include "kxengine/filters/bilateralfilter.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "kxengine/LUT.h"
#include "kxengine/core/vfloat.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kxengine {

namespace {

constexpr int kTableSize = 0x20000;
constexpr int kZeroDifference = 65536;
// The last index with a right neighbour, so that reading e[i + 1] goes no farther than entry
// 131071, the end of the table.
constexpr float kLastSegment = 131070.f; // highest index that starts a segment

// One nonzero spatial weight; zero weights are left out of the sums, which
// cannot change a finite result.
struct Tap {
    int dy;
    int dx;
    float k;
};

template<int R>
struct TapSet {
    Tap taps[(2 * R + 1) * (2 * R + 1)];
    int count;
};

// Expands the weights listed for (horizontal a, vertical b), a >= b, in the
// order (0,0), (1,0), (1,1), (2,0) ... to the whole window by symmetry.
// noFiveThreeTransposed drops the weight at horizontal 3, vertical 5, the one
// window whose weights are not symmetric in the two axes.
template<int R, std::size_t N>
constexpr TapSet<R> makeTaps(const int (&weights)[N], bool noFiveThreeTransposed)
{
    static_assert(N == (R + 1) * (R + 2) / 2, "one weight per (a, b) with a >= b");
    TapSet<R> set{};
    set.count = 0;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            const int a = dx < 0 ? -dx : dx;
            const int b = dy < 0 ? -dy : dy;
            // The list is a triangle packed row by row: distance (3, 1) lies at 3 * 4 / 2 + 1 = 7,
            // and (1, 3) is swapped to the same entry.
            int k = a >= b ? weights[a * (a + 1) / 2 + b] : weights[b * (b + 1) / 2 + a];
            // Takes out the four taps at dx = +-3, dy = +-5, while those at dx = +-5, dy = +-3
            // keep the listed weight.
            if (noFiveThreeTransposed && a == 3 && b == 5) {
                k = 0;
            }
            if (k != 0) {
                // Weights 59, 21, 8, 1, 0, 0 with R = 2 leave 1 + 4 + 4 + 4 = 13 taps of the 25
                // places. Only the first count entries of the array are meaningful.
                set.taps[set.count] = Tap{dy, dx, static_cast<float>(k)};
                ++set.count;
            }
        }
    }
    return set;
}

// Entry k holds exp(-x^2 / (2 s^2)) * M for x = k - 65536. The difference 0
// is M whatever s, which also settles s = 0 (0 / 0 there).
void buildRangeTable(float* e, double s, double multiplier)
{
    // For s = 0 the division gives -inf and the exponential 0 from x = 1 on, so the table is a
    // single spike of M at difference 0.
    const double denominator = (s + s) * s;
    e[kZeroDifference] = static_cast<float>(multiplier);
    int x = 1;
    for (; x <= kZeroDifference; ++x) {
        const double xd = static_cast<double>(x);
        const double v = std::exp(-(xd * xd) / denominator) * multiplier;
        const float f = static_cast<float>(v);
        e[kZeroDifference - x] = f;
        // The table is one entry shorter on the positive side: difference 65536 would be index
        // 131072, just past the end.
        if (x < kZeroDifference) {
            e[kZeroDifference + x] = f;
        }
        // Far below the smallest float: every farther entry rounds to 0 too.
        if (v < 1e-50) {
            // The entries for x were already written in this pass, so the zero fill starts at the
            // next one. The curve only falls with distance, so nothing after this point can become
            // nonzero again.
            ++x;
            break;
        }
    }
    for (; x <= kZeroDifference; ++x) {
        e[kZeroDifference - x] = 0.f;
        if (x < kZeroDifference) {
            e[kZeroDifference + x] = 0.f;
        }
    }
}

// Interpolating lookup with both ends clipped: t < 0 gives entry 0, t above
// 131070 the last entry. Unclipped callers guarantee 0 <= t <= 131070. A NaN
// t reads entry 0; the NaN sample behind it makes the result NaN anyway.
template<bool Clipped>
inline float rangeWeight(const float* e, float t)
{
    float tc = t;
    if (Clipped) {
        const float low = t > 0.f ? t : 0.f;
        tc = low < kLastSegment ? low : kLastSegment;
    }
    // The index is not negative here, so truncation rounds down. Interpolation widens even a
    // single spike: with s = 0, a difference of 0.5 has f = 0.5 and weight M / 2, and from a
    // difference of 1 on the weight is 0.
    const int i = static_cast<int>(tc);
    const float f = tc - static_cast<float>(i);
    const float w = e[i] + f * (e[i + 1] - e[i]);
    return (Clipped && t > kLastSegment) ? e[kTableSize - 1] : w;
}

template<bool Clipped>
inline vfloat rangeWeight(const float* e, vfloat t)
{
    vfloat tc = t;
    if (Clipped) {
#if defined(__SSE2__)
        // maxps/minps return their second operand for NaN, as the scalar form.
        tc = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(kLastSegment));
#else
        tc = vminf(vmaxf(t, F2V(0.f)), F2V(kLastSegment));
#endif
    }
    const vint i = vtruncatef(tc);
    const vfloat f = tc - vconvertf(i);
#if defined(__SSE2__)
    // Each lane's two neighbouring entries in one 8-byte load.
    __m128 p01 = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(e + i[0]));
    p01 = _mm_loadh_pi(p01, reinterpret_cast<const __m64*>(e + i[1]));
    __m128 p23 = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(e + i[2]));
    p23 = _mm_loadh_pi(p23, reinterpret_cast<const __m64*>(e + i[3]));
    // p01 and p23 hold pairs of an entry and its right neighbour; the even places are gathered as
    // the lower ends of the segments and the odd places as the upper ends.
    const vfloat lo = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    const vfloat hi = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
#else
    const vfloat lo = {e[i[0]], e[i[1]], e[i[2]], e[i[3]]};
    const vfloat hi = {e[i[0] + 1], e[i[1] + 1], e[i[2] + 1], e[i[3] + 1]};
#endif
    const vfloat w = lo + f * (hi - lo);
    if (Clipped) {
        return vself(t > F2V(kLastSegment), F2V(e[kTableSize - 1]), w);
    }
    return w;
}

// Differences within +-65534 never leave the table, so the lookups need no
// clipping; any other plane (or one holding NaN or infinity) takes the
// clipped path, which gives the same values where both apply.
bool differencesStayInside(const float* const* src, int width, int height)
{
    // Both sets of extremes start from a real sample, so no artificial limit enters the range when
    // a row has no full group of four or no remainder.
    vfloat lo4 = F2V(src[0][0]);
    vfloat hi4 = lo4;
    vmask nan4 = I2V(0);
    float lo = src[0][0];
    float hi = lo;
    bool nan = false;
    for (int y = 0; y < height; ++y) {
        const float* row = src[y];
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const vfloat v = LVFU(row + x);
            lo4 = vminf(v, lo4);
            hi4 = vmaxf(v, hi4);
            // NaN is the one value unequal to itself. It is collected apart, since ordered
            // comparisons with it are false and the extremes could miss it.
            nan4 |= v != v;
        }
        for (; x < width; ++x) {
            const float v = row[x];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
            nan |= v != v;
        }
    }
    for (int k = 0; k < 4; ++k) {
        lo = lo4[k] < lo ? lo4[k] : lo;
        hi = hi4[k] > hi ? hi4[k] : hi;
    }
    if (nan || vanyTrue(nan4)) {
        return false;
    }
    // With a spread of 65534 the index runs from 65536 - 65534 = 2 to 65536 + 65534 = 131070,
    // still the start of a segment. An infinite sample fails the finite tests.
    return std::isfinite(lo) && std::isfinite(hi) && hi - lo <= 65534.f;
}

template<int R, bool Clipped>
void filterInterior(const TapSet<R>& set, const float* e, const float* const* src, float** scratch, int width,
                    int height)
{
    const float* tapRows[(2 * R + 1) * (2 * R + 1)];
    const int n = set.count;
    const int xEnd = width - R;
    const vfloat offset4 = F2V(static_cast<float>(kZeroDifference));
    const float offset1 = static_cast<float>(kZeroDifference);
    for (int y = R; y < height - R; ++y) {
        for (int t = 0; t < n; ++t) {
            // The tap's offset is worked in once per row, so the inner loops only add x. Since y
            // and x stay at least R away from the borders, no tap reads outside the image.
            tapRows[t] = src[y + set.taps[t].dy] + set.taps[t].dx;
        }
        const float* centre = src[y];
        float* out = scratch[y];
        int x = R;
        // Eight pixels are done as two independent groups of four; the scalar loop finishes the up
        // to seven left over with the same weights and order of taps.
        for (; x + 8 <= xEnd; x += 8) {
            const vfloat c0 = LVFU(centre + x);
            const vfloat c1 = LVFU(centre + x + 4);
            vfloat num0 = F2V(0.f);
            vfloat num1 = F2V(0.f);
            vfloat den0 = F2V(0.f);
            vfloat den1 = F2V(0.f);
            for (int t = 0; t < n; ++t) {
                const vfloat k = F2V(set.taps[t].k);
                const vfloat v0 = LVFU(tapRows[t] + x);
                const vfloat v1 = LVFU(tapRows[t] + x + 4);
                const vfloat kw0 = k * rangeWeight<Clipped>(e, (v0 - c0) + offset4);
                const vfloat kw1 = k * rangeWeight<Clipped>(e, (v1 - c1) + offset4);
                num0 += kw0 * v0;
                num1 += kw1 * v1;
                den0 += kw0;
                den1 += kw1;
            }
            // The divisor is positive for finite samples: the centre tap has difference 0 and adds
            // its weight times M. M is a factor of both sums and cancels apart from rounding.
            // Results go to scratch because later rows still need the unfiltered samples of this
            // one.
            STVFU(out + x, num0 / den0);
            STVFU(out + x + 4, num1 / den1);
        }
        for (; x < xEnd; ++x) {
            const float c = centre[x];
            float num = 0.f;
            float den = 0.f;
            for (int t = 0; t < n; ++t) {
                const float v = tapRows[t][x];
                const float kw = set.taps[t].k * rangeWeight<Clipped>(e, (v - c) + offset1);
                num += kw * v;
                den += kw;
            }
            out[x] = num / den;
        }
    }
}

inline void copyRun(const float* from, float* to, int count)
{
    // When dst uses the same rows as src the copy is skipped; memmove also allows partly
    // overlapping rows.
    if (from != to && count > 0) {
        std::memmove(to, from, sizeof(float) * static_cast<std::size_t>(count));
    }
}

template<int R>
void runInstance(const TapSet<R>& set, double multiplier, const float* const* src, float** dst, float** scratch,
                 int width, int height, double rangeSensitivity)
{
    if (!src || !dst || !scratch || width <= 0 || height <= 0) {
        return;
    }
    constexpr int side = 2 * R + 1;
    // No pixel has a full window in so small an image, so it is copied unfiltered. For R = 3
    // filtering starts at 7 x 7, which has one interior pixel.
    if (width < side || height < side) {
        for (int y = 0; y < height; ++y) {
            copyRun(src[y], dst[y], width);
        }
        return;
    }

    // Filled anew in each call, because it depends on both the sensitivity and the instance's
    // multiplier. rangeWeight reads the raw data, so the clip flags given here do not act on its
    // lookups; its template argument decides.
    LUT<float> table(kTableSize, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    buildRangeTable(table.data, rangeSensitivity, multiplier);
    if (differencesStayInside(src, width, height)) {
        filterInterior<R, false>(set, table.data, src, scratch, width, height);
    } else {
        filterInterior<R, true>(set, table.data, src, scratch, width, height);
    }

    for (int y = 0; y < height; ++y) {
        // dst is written only after the filter has finished, so it may share storage with src.
        // Scratch receives results for interior pixels only; the border of R rows and columns
        // comes from src.
        if (y < R || y >= height - R) {
            copyRun(src[y], dst[y], width);
            continue;
        }
        copyRun(src[y], dst[y], R);
        copyRun(scratch[y] + R, dst[y] + R, width - 2 * R);
        copyRun(src[y] + width - R, dst[y] + width - R, R);
    }
}

} // namespace

// Spatial weights of each instance at (horizontal, vertical) distance
// (0,0), (1,0), (1,1), (2,0), (2,1), (2,2), ... and its range-table multiplier.
#define KX_FIXED_SIGMA_INSTANCE(suffix, radius, multiplier, noFiveThreeTransposed, ...)                          \
    namespace {                                                                                                 \
    constexpr int kWeights##suffix[] = {__VA_ARGS__};                                                           \
    constexpr TapSet<radius> kTaps##suffix = makeTaps<radius>(kWeights##suffix, noFiveThreeTransposed);          \
    }                                                                                                           \
    void fixedSigmaBilateral##suffix(const float* const* src, float** dst, float** scratch, int width, int height, \
                                     double rangeSensitivity)                                                   \
    {                                                                                                           \
        runInstance<radius>(kTaps##suffix, multiplier, src, dst, scratch, width, height, rangeSensitivity);      \
    }

// With radius 1 the centre counts 55, the four side neighbours 7 and the four corners 1, a total
// of 55 + 28 + 4 = 87 on equal samples. At such a place the quotient is the sample itself, apart
// from rounding.
KX_FIXED_SIGMA_INSTANCE(05, 1, 318, false, 55, 7, 1)
KX_FIXED_SIGMA_INSTANCE(06, 1, 768, false, 16, 4, 1)
KX_FIXED_SIGMA_INSTANCE(07, 2, 366, false, 59, 21, 8, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(08, 2, 753, false, 23, 10, 5, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(09, 2, 595, false, 22, 12, 6, 2, 1, 0)
KX_FIXED_SIGMA_INSTANCE(10, 2, 910, false, 12, 7, 4, 2, 1, 0)
KX_FIXED_SIGMA_INSTANCE(11, 3, 209, false, 41, 27, 18, 8, 5, 2, 1, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(12, 3, 322, false, 23, 16, 11, 6, 4, 1, 1, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(13, 3, 336, false, 19, 14, 11, 6, 4, 2, 1, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(14, 3, 195, false, 28, 21, 17, 10, 8, 4, 3, 2, 1, 0)
KX_FIXED_SIGMA_INSTANCE(15, 4, 132, false, 35, 28, 22, 14, 12, 6, 5, 4, 2, 1, 1, 1, 0, 0, 0)
KX_FIXED_SIGMA_INSTANCE(16, 4, 180, false, 23, 19, 15, 10, 9, 5, 4, 3, 2, 1, 1, 1, 0, 0, 0)
KX_FIXED_SIGMA_INSTANCE(17, 4, 195, false, 19, 16, 13, 9, 8, 5, 4, 3, 2, 1, 1, 1, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(18, 4, 151, false, 22, 19, 16, 12, 10, 6, 5, 5, 3, 1, 2, 2, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(19, 4, 151, false, 16, 14, 12, 9, 8, 5, 5, 4, 3, 1, 2, 2, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(20, 5, 116, false, 23, 20, 18, 14, 12, 8, 7, 7, 4, 2, 3, 3, 2, 1, 0, 1, 1, 1, 0, 0, 0)
KX_FIXED_SIGMA_INSTANCE(21, 5, 127, false, 19, 17, 15, 12, 11, 8, 7, 6, 4, 2, 3, 3, 2, 1, 0, 1, 1, 1, 0, 0, 0)
KX_FIXED_SIGMA_INSTANCE(22, 5, 109, true, 20, 18, 16, 13, 12, 9, 8, 7, 5, 3, 4, 3, 3, 2, 1, 2, 1, 1, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(23, 5, 132, false, 16, 14, 13, 11, 10, 7, 7, 6, 5, 3, 3, 3, 2, 1, 1, 1, 1, 1, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(24, 5, 156, false, 12, 11, 10, 9, 8, 6, 6, 5, 4, 3, 3, 3, 2, 1, 1, 1, 1, 1, 1, 0, 0)
KX_FIXED_SIGMA_INSTANCE(25, 5, 173, false, 10, 9, 9, 7, 7, 5, 5, 5, 4, 2, 3, 3, 2, 1, 1, 1, 1, 1, 1, 0, 0)

#undef KX_FIXED_SIGMA_INSTANCE

void fixedSigmaBilateral(const float* const* src, float** dst, float** scratch, int width, int height, double sigma,
                         double rangeSensitivity)
{
    using Instance = void (*)(const float* const*, float**, float**, int, int, double);
    struct Step {
        double below;
        Instance instance;
    };
    // The search takes the first limit above sigma, so the limits must rise. Sigma 0.7 passes 0.55
    // and 0.65 and stops at 0.75, while exactly 0.55 goes on to the next instance.
    static constexpr Step steps[] = {
        {0.55, fixedSigmaBilateral05}, {0.65, fixedSigmaBilateral06}, {0.75, fixedSigmaBilateral07},
        {0.85, fixedSigmaBilateral08}, {0.95, fixedSigmaBilateral09}, {1.05, fixedSigmaBilateral10},
        {1.15, fixedSigmaBilateral11}, {1.25, fixedSigmaBilateral12}, {1.35, fixedSigmaBilateral13},
        {1.45, fixedSigmaBilateral14}, {1.55, fixedSigmaBilateral15}, {1.65, fixedSigmaBilateral16},
        {1.75, fixedSigmaBilateral17}, {1.85, fixedSigmaBilateral18}, {1.95, fixedSigmaBilateral19},
        {2.05, fixedSigmaBilateral20}, {2.15, fixedSigmaBilateral21}, {2.25, fixedSigmaBilateral22},
        {2.35, fixedSigmaBilateral23}, {2.45, fixedSigmaBilateral24},
    };

    // Below this width the image is passed on unfiltered. It goes through scratch, which then
    // holds full rows, border included, unlike after a filter run.
    if (sigma < 0.45) {
        if (!src || !dst || !scratch) {
            return;
        }
        for (int y = 0; y < height; ++y) {
            copyRun(src[y], scratch[y], width);
            copyRun(scratch[y], dst[y], width);
        }
        return;
    }
    for (const Step& step : steps) {
        if (sigma < step.below) {
            step.instance(src, dst, scratch, width, height, rangeSensitivity);
            return;
        }
    }
    // Reached for sigma from 2.45 up, without an upper limit, and for NaN, which fails the
    // comparisons above.
    fixedSigmaBilateral25(src, dst, scratch, width, height, rangeSensitivity);
}

} // namespace kxengine
