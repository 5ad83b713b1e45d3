// Appearance chroma to its Cartesian pair and back (see the header).
#include "kxengine/denoise/appearancechroma.h"

#include <cmath>

#include "kxengine/colour/fastsincos.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

// Chroma and hue are taken by value, so the scalar call may write across over the chroma plane
// before along is computed. Chroma 10 at hue 90 gives about (0, 10).
template <typename V>
inline void toCartesian(V chroma, V hue, V& across, V& along)
{
    V sine, cosine;
    ColorMath::fastSinCosf(hue * kRadiansPerDegree, sine, cosine);
    across = chroma * cosine;
    along = chroma * sine;
}

inline float squareRoot(float v) { return std::sqrt(v); }
inline vfloat squareRoot(vfloat v) { return vsqrtf(v); }

template <typename V>
inline void toPolar(V across, V along, V& chroma, V& hue)
{
    // The signs of both parts select the quadrant: across 0 and along -10 give a hue of about -90,
    // so a hue stored as 270 comes back as -90.
    hue = fastAtan2f(along, across) / kRadiansPerDegree;
    chroma = squareRoot(across * across + along * along);
}

} // namespace

void chromaToCartesian(float* const* C, float* const* h, float** across, float** along, int W, int H)
{
    for (int y = 0; y < H; ++y) {
        int x = 0;
        for (; x + 3 < W; x += 4) {
            vfloat a, b;
            // Both results wait in a and b until both planes have been loaded, which keeps
            // in-place use correct.
            toCartesian(LVFU(C[y] + x), LVFU(h[y] + x), a, b);
            STVFU(across[y] + x, a);
            STVFU(along[y] + x, b);
        }
        for (; x < W; ++x) {
            toCartesian(C[y][x], h[y][x], across[y][x], along[y][x]);
        }
    }
}

void cartesianToChroma(const float* const* across, const float* const* along, float** C, float** h, int W, int H)
{
    for (int y = 0; y < H; ++y) {
        int x = 0;
        // With W = 10 the lanes take columns 0 to 7 and the scalar loop takes 8 and 9.
        for (; x + 3 < W; x += 4) {
            vfloat chroma, hue;
            toPolar(LVFU(across[y] + x), LVFU(along[y] + x), chroma, hue);
            STVFU(C[y] + x, chroma);
            STVFU(h[y] + x, hue);
        }
        for (; x < W; ++x) {
            toPolar(across[y][x], along[y][x], C[y][x], h[y][x]);
        }
    }
}


} // namespace kxengine
