// Edge sharpening of a Lab picture in place: each pixel moves towards an
// edge-directed estimate from its neighbours in four directions, mixed back
// by the strength. Works on L (0 .. 32768) alone or on L, a and b; the
// two-pixel frame is left as it is, and so is L from L* 92 up.
#include <algorithm>
#include <cmath>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

constexpr float kLabUnit = 327.68f;
// Lighter L* is never sharpened, so highlights cannot clip.
constexpr float kLightnessCeiling = 92.f;

// One direction through c: near pixels x and y on either side, far pixels
// xx and yy beyond them, and the perpendicular pairs (p, q) at distance 1 and
// (pp, qq) at distance 2 around c.
struct Direction {
    float x, y, xx, yy, p, q, pp, qq;
};

// How strongly the side of near pixel n (far pixel nn) vouches for an edge.
inline float sideWeight(float n, float nn, float c, const Direction& d)
{
    const float bend = (n - c) * (n - d.p) * (n - d.q);
    return std::fabs(nn - n) * (bend * bend) * std::sqrt(std::fabs((n - d.pp) * (n - d.qq)));
}

// c itself unless c lies strictly between the near pixels and both sides
// have weight.
inline float directionEstimate(float c, float v, const Direction& d)
{
    if (!((d.x < c && c < d.y) || (d.y < c && c < d.x))) {
        return c;
    }
    const float wx = sideWeight(d.x, d.xx, c, d);
    const float wy = sideWeight(d.y, d.yy, c, d);
    if (!(wx > 0.f && wy > 0.f)) {
        return c;
    }
    return c + v * ((d.x * wy + d.y * wx) / (wx + wy) - c);
}

struct EdgePass {
    float gradientFactor; // 0.125 for L, 1/3 for a and b
    float strong;         // strength / 100
    float gentle;         // strength / 300

    // The new value of pixel (y, x) from the pass's copy P (L* units),
    // in engine units.
    float sharpened(const float* const* P, int y, int x) const
    {
        const float* r0 = P[y];
        const float* rm = P[y - 1];
        const float* rp = P[y + 1];
        const float* rmm = P[y - 2];
        const float* rpp = P[y + 2];
        const float c = r0[x];
        const float l = r0[x - 1], r = r0[x + 1], u = rm[x], d = rp[x];
        const float ul = rm[x - 1], ur = rm[x + 1], dl = rp[x - 1], dr = rp[x + 1];
        const float ll = r0[x - 2], rr = r0[x + 2], uu = rmm[x], dd = rpp[x];
        const float uull = rmm[x - 2], uurr = rmm[x + 2], ddll = rpp[x - 2], ddrr = rpp[x + 2];

        const float wH = std::fabs(r - l) + 0.001f;
        const float wV = std::fabs(d - u) + 0.001f;
        const float b0 = 2.f / (std::fabs(wH - wV) + 2.f);
        const float dA = std::fabs(dr - ul) * b0 + 0.001f;
        const float dB = std::fabs(dl - ur) * b0 + 0.001f;
        const float v = std::min(1.f, std::sqrt((r - l) * (r - l) + (d - u) * (d - u)) * gradientFactor);

        const float eh = directionEstimate(c, v, {l, r, ll, rr, u, d, uu, dd});
        const float ev = directionEstimate(c, v, {u, d, uu, dd, l, r, ll, rr});
        const float ed = directionEstimate(c, v, {ul, dr, uull, ddrr, ur, dl, uurr, ddll});
        const float ea = directionEstimate(c, v, {dl, ur, ddll, uurr, ul, dr, uull, ddrr});

        const float hi = std::max(wH, wV);
        const float lo = std::min(wH, wV);
        const float s = (0.05f * hi < lo && lo < 0.45f * hi) ? gentle : strong;
        const float diagonal = dA / dB;
        const float antiDiagonal = dB / dA;
        const float mixed = (eh * wH + ev * wV + ed * diagonal + ea * antiDiagonal) /
                            (wH + wV + diagonal + antiDiagonal);
        return (c + s * (mixed - c)) * kLabUnit;
    }
};

void sharpenPlane(float** plane, float** copy, int W, int H, int passes, const EdgePass& pass, bool lightness)
{
    for (int n = 0; n < passes; ++n) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                copy[y][x] = plane[y][x] / kLabUnit;
            }
        }
        for (int y = 2; y < H - 2; ++y) {
            float* out = plane[y];
            const float* c = copy[y];
            for (int x = 2; x < W - 2; ++x) {
                if (!lightness) {
                    out[x] = pass.sharpened(copy, y, x);
                } else if (c[x] < kLightnessCeiling) {
                    out[x] = std::fabs(pass.sharpened(copy, y, x));
                }
            }
        }
    }
}

} // namespace

void ImageOps::sharpenEdges(LabPlanes* lab)
{
    const EdgeSharpeningSettings& group = settings->edgeSharpening;
    if (!group.Enabled || group.Strength == 0.0) {
        return;
    }
    const int W = lab->width;
    const int H = lab->height;
    if (W <= 4 || H <= 4 || group.Passes < 1) {
        return;
    }
    const float strong = static_cast<float>(group.Strength / 100.0);
    const float gentle = static_cast<float>(group.Strength / 300.0);
    ContiguousRows2D copy(W, H);

    sharpenPlane(lab->L, copy.rows, W, H, group.Passes, {0.125f, strong, gentle}, true);
    if (!group.LightnessOnly) {
        const EdgePass chroma{1.f / 3.f, strong, gentle};
        sharpenPlane(lab->a, copy.rows, W, H, group.Passes, chroma, false);
        sharpenPlane(lab->b, copy.rows, W, H, group.Passes, chroma, false);
    }
}

} // namespace kxengine
