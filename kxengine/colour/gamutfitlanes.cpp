// The queue form of the LCh gamut fit; see gamutfitlanes.h. Each lane runs
// the pass loop of gamutfitting.cpp with its rules (gamutfitrules.h); colours
// whose arguments the scalar form would first change, or that reach the
// pass cap, are fitted by the scalar form itself.
// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector; the note on passing one stays off for the whole file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "kxengine/colour/gamutfitlanes.h"

#include <cmath>
#include <cstdint>

#include "kxengine/colour/gamutfitrules.h"
#include "kxengine/core/fastmath.h"

namespace kxengine {
namespace ColorMath {

namespace {

using namespace gamutfit;

struct QueueFit {
    const float* h;
    const float* sinH;
    const float* cosH;
    const float* L;
    const float* C;
    int count;
    float* fittedL;
    float* fittedC;
    const double (*xyzToRgb)[3];
    bool allowAbove;
    float lStep;
    float chromaFactor;

    // What the lanes may run: the scalar form would take the arguments as
    // they are, and the hue angle the blue floors read is known.
    bool plain(int i) const
    {
        return std::isfinite(sinH[i]) && std::isfinite(cosH[i]) && L[i] >= -kFitLightnessLimit &&
               L[i] <= kFitLightnessLimit && std::isfinite(C[i]) && h[i] == h[i];
    }

    void fitScalar(int i) const
    {
        float l = L[i], c = C[i], r, g, b;
        fitLchIntoGamut(h[i], sinH[i], cosH[i], &l, &c, &r, &g, &b, xyzToRgb, allowAbove, lStep, chromaFactor);
        fittedL[i] = l;
        fittedC[i] = c;
    }
};

template <typename V>
KX_LANES_INLINE V blueFloorLanes(V C)
{
    // The steps from the smallest chroma up, so the largest one matched wins.
    V floor = lanes::splat<V>(0.f);
    for (int k = static_cast<int>(sizeof kBlueFloorSteps / sizeof kBlueFloorSteps[0]) - 1; k >= 0; --k) {
        floor = lanes::select(C > kBlueFloorSteps[k].chromaAbove, lanes::splat<V>(kBlueFloorSteps[k].floor), floor);
    }
    return floor;
}

template <typename V>
KX_LANES_INLINE void fitQueue(const QueueFit& q)
{
    typedef lanes::MaskOf<V> M;
    constexpr int n = lanes::laneCount<V>;
    V L = lanes::splat<V>(0.f), C = L, sinH = L, cosH = L;
    M blue = lanes::splatInt<M>(0), pass = blue, live = blue;
    int slot[n];
    int next = 0;
    int active = 0;
    // Puts the next colour the lanes may run into lane k (fitting the
    // others on the way); false when the queue is empty.
    const auto take = [&](int k) {
        while (next < q.count) {
            const int i = next++;
            if (!q.plain(i)) {
                q.fitScalar(i);
                continue;
            }
            L[k] = q.L[i];
            C[k] = q.C[i];
            sinH[k] = q.sinH[i];
            cosH[k] = q.cosH[i];
            blue[k] = isBlueHue(q.h[i]) ? -1 : 0;
            pass[k] = 1;
            live[k] = -1;
            slot[k] = i;
            return true;
        }
        live[k] = 0;
        return false;
    };
    for (int k = 0; k < n; ++k) {
        active += take(k) ? 1 : 0;
    }
    while (active > 0) {
        V r, g, b;
        fitPassColourLanes(L, C, sinH, cosH, q.xyzToRgb, r, g, b);
        const M low = ~((r >= 0.f) & (g >= 0.f) & (b >= 0.f));
        const M done = fitPassEndsLanes(r, g, b, q.allowAbove);
        const M capped = ~done & (pass >= kMaxFitPasses);

        // The next L and C of every lane, as the pass loop moves them.
        V c = lanes::select(lanes::absolute(C) > kFitChromaCeiling,
                            fastmath_detail::copySignBit(lanes::splat<V>(kFitChromaCeiling), C), C);
        V raised = lanes::select(L < kLightnessFloor, lanes::splat<V>(kLightnessFloor), L);
        if (!allLanesSet(~blue)) {
            const V floor = blueFloorLanes(c);
            raised = lanes::select(blue & (raised < floor), floor, raised);
        }
        const V lowered = lanes::select(L > kLightnessCeiling, lanes::splat<V>(kLightnessReset), L);
        c = c * q.chromaFactor;
        const M grey = c <= kChromaThreshold;
        V l = lanes::select(low, lanes::select(grey, raised + q.lStep, raised),
                            lanes::select(grey, lowered - q.lStep, lowered));

        unsigned ended = laneBits((done | capped) & live);
        while (ended != 0) {
            const int k = __builtin_ctz(ended);
            ended &= ended - 1;
            if (done[k]) {
                q.fittedL[slot[k]] = L[k];
                q.fittedC[slot[k]] = C[k];
            } else {
                q.fitScalar(slot[k]);
            }
            if (take(k)) {
                l[k] = L[k];
                c[k] = C[k];
                pass[k] = 0;
            } else {
                --active;
            }
        }
        L = l;
        C = c;
        pass += 1;
    }
}

#if KX_LANES_AVX2
KX_AVX2 void fitQueueAvx2(const QueueFit& q)
{
    fitQueue<vfloat8>(q);
}
#endif

} // namespace

void fitLchIntoGamutQueue(const float* h, const float* sinH, const float* cosH, const float* L, const float* C,
                          int count, float* fittedL, float* fittedC, const double xyzToRgb[3][3], bool allowAbove,
                          float lStep, float chromaFactor, LaneWidth laneWidth)
{
    // The scalar form's own replacements of a bad step or factor.
    const float step = std::isfinite(lStep) ? lStep : kDefaultLStep;
    const float factor = chromaFactor >= 0.f && chromaFactor < 1.f ? chromaFactor : kDefaultChromaFactor;
    const QueueFit q{h, sinH, cosH, L, C, count, fittedL, fittedC, xyzToRgb, allowAbove, step, factor};
#if KX_LANES_AVX2
    if (laneWidth == LaneWidth::Avx2 && avx2Available()) {
        fitQueueAvx2(q);
        return;
    }
#endif
    (void)laneWidth;
    fitQueue<vfloat>(q);
}

} // namespace ColorMath
} // namespace kxengine
