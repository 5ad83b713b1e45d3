// Edge sharpening of a Lab picture in place: each pixel moves towards an
// edge-directed estimate from its neighbours in four directions, mixed back
// by the strength. Works on L (0 .. 32768) alone or on L, a and b; the
// two-pixel frame is left as it is, and so is L from L* 92 up.
#include "kxengine/tools/edgesharpeningrow.h"

#include <cmath>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/laneforms.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

constexpr float kLabUnit = 327.68f;
// Lighter L* is never sharpened, so highlights cannot clip.
constexpr float kLightnessCeiling = 92.f;

using namespace lanes;

// One direction through c: near pixels x and y on either side, far pixels
// xx and yy beyond them, and the perpendicular pairs (p, q) at distance 1 and
// (pp, qq) at distance 2 around c.
template <typename V>
struct Direction {
    V x, y, xx, yy, p, q, pp, qq;
};

// How strongly the side of near pixel n (far pixel nn) vouches for an edge.
template <typename V>
inline V sideWeight(V n, V nn, V c, const Direction<V>& d)
{
    const V bend = (n - c) * (n - d.p) * (n - d.q);
    return laneAbs(nn - n) * (bend * bend) * laneSqrt(laneAbs((n - d.pp) * (n - d.qq)));
}

// c itself unless c lies strictly between the near pixels and both sides
// have weight.
template <typename V>
inline V directionEstimate(V c, V v, const Direction<V>& d)
{
    const V zero = splat(0.f, c);
    const auto between = either(both(d.x < c, c < d.y), both(d.y < c, c < d.x));
    const V wx = sideWeight(d.x, d.xx, c, d);
    const V wy = sideWeight(d.y, d.yy, c, d);
    const auto weighted = both(wx > zero, wy > zero);
    const V estimate = c + v * ((d.x * wy + d.y * wx) / (wx + wy) - c);
    return select(both(between, weighted), estimate, c);
}

template <typename V>
inline V sharpened(const float* const* P, int y, int x, const EdgeSharpeningPass& pass)
{
    const V tag{};
    const float* r0 = P[y] + x;
    const float* rm = P[y - 1] + x;
    const float* rp = P[y + 1] + x;
    const float* rmm = P[y - 2] + x;
    const float* rpp = P[y + 2] + x;
    const V c = load(r0, tag);
    const V l = load(r0 - 1, tag), r = load(r0 + 1, tag), u = load(rm, tag), d = load(rp, tag);
    const V ul = load(rm - 1, tag), ur = load(rm + 1, tag), dl = load(rp - 1, tag), dr = load(rp + 1, tag);
    const V ll = load(r0 - 2, tag), rr = load(r0 + 2, tag), uu = load(rmm, tag), dd = load(rpp, tag);
    const V uull = load(rmm - 2, tag), uurr = load(rmm + 2, tag), ddll = load(rpp - 2, tag), ddrr = load(rpp + 2, tag);
    const V milli = splat(0.001f, tag);

    const V wH = laneAbs(r - l) + milli;
    const V wV = laneAbs(d - u) + milli;
    const V b0 = splat(2.f, tag) / (laneAbs(wH - wV) + splat(2.f, tag));
    const V dA = laneAbs(dr - ul) * b0 + milli;
    const V dB = laneAbs(dl - ur) * b0 + milli;
    const V v = smaller(splat(1.f, tag), laneSqrt((r - l) * (r - l) + (d - u) * (d - u)) * splat(pass.gradientFactor, tag));

    const V eh = directionEstimate(c, v, Direction<V>{l, r, ll, rr, u, d, uu, dd});
    const V ev = directionEstimate(c, v, Direction<V>{u, d, uu, dd, l, r, ll, rr});
    const V ed = directionEstimate(c, v, Direction<V>{ul, dr, uull, ddrr, ur, dl, uurr, ddll});
    const V ea = directionEstimate(c, v, Direction<V>{dl, ur, ddll, uurr, ul, dr, uull, ddrr});

    const V hi = larger(wH, wV);
    const V lo = smaller(wH, wV);
    const auto moderate = both(splat(0.05f, tag) * hi < lo, lo < splat(0.45f, tag) * hi);
    const V s = select(moderate, splat(pass.gentle, tag), splat(pass.strong, tag));
    const V diagonal = dA / dB;
    const V antiDiagonal = dB / dA;
    const V mixed =
        (eh * wH + ev * wV + ed * diagonal + ea * antiDiagonal) / (wH + wV + diagonal + antiDiagonal);
    return (c + s * (mixed - c)) * splat(kLabUnit, tag);
}

template <typename V>
inline void sharpenAt(const float* const* P, int y, int x, const EdgeSharpeningPass& pass, float* out)
{
    const V tag{};
    const V result = sharpened<V>(P, y, x, pass);
    if (!pass.lightness) {
        store(out + x, result);
        return;
    }
    const auto dark = load(P[y] + x, tag) < splat(kLightnessCeiling, tag);
    store(out + x, select(dark, laneAbs(result), load(out + x, tag)));
}

void sharpenPlane(float** plane, float** copy, int W, int H, int passes, const EdgeSharpeningPass& pass)
{
    for (int n = 0; n < passes; ++n) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                copy[y][x] = plane[y][x] / kLabUnit;
            }
        }
        for (int y = 2; y < H - 2; ++y) {
            edgeSharpenRow(copy, y, 2, W - 2, pass, plane[y]);
        }
    }
}

} // namespace

void edgeSharpenRow(const float* const* P, int y, int x0, int x1, const EdgeSharpeningPass& pass, float* out)
{
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        sharpenAt<vfloat>(P, y, x, pass, out);
    }
    for (; x < x1; ++x) {
        sharpenAt<float>(P, y, x, pass, out);
    }
}

void edgeSharpenRowScalar(const float* const* P, int y, int x0, int x1, const EdgeSharpeningPass& pass, float* out)
{
    for (int x = x0; x < x1; ++x) {
        sharpenAt<float>(P, y, x, pass, out);
    }
}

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

    sharpenPlane(lab->L, copy.rows, W, H, group.Passes, {0.125f, strong, gentle, true});
    if (!group.LightnessOnly) {
        const EdgeSharpeningPass chroma{1.f / 3.f, strong, gentle, false};
        sharpenPlane(lab->a, copy.rows, W, H, group.Passes, chroma);
        sharpenPlane(lab->b, copy.rows, W, H, group.Passes, chroma);
    }
}

} // namespace kxengine
