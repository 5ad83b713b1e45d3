// Row transforms of the colour-appearance stage.
#include "kxengine/tools/appearancerows.h"

#include <cmath>

#include "kxengine/colour/appearancemodel.h"
#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/rowconversions.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/tools/appearancerowlanes.h"

namespace kxengine {

namespace {

// XYZ 0 … 65535 of the engine against the model's 0 … 100.
constexpr float kModelScale = 655.35f;
// Engine units per unit of L* or chroma, so L* 100 is stored as 32768.
constexpr float kLab = 327.68f;

// Infinities become 0 as well as NaN; finite values pass through unchanged, however large.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.f; }

// The last pixels of a row go through the 4-lane forms too, padded with
// black, so that every pixel of a row gets the same arithmetic.
vfloat loadLanes(const float* p, int n)
{
    vfloat v = F2V(0.f);
    for (int i = 0; i < n; ++i) {
        v[i] = p[i];
    }
    return v;
}

// Writes only the first n lanes, so results computed from the padding do not land past the end of
// the row.
void storeLanes(float* p, vfloat v, int n)
{
    for (int i = 0; i < n; ++i) {
        p[i] = v[i];
    }
}

} // namespace

namespace appearance_detail {

// The colour fitted into the working gamut at its hue.
void fitIntoGamut(const AppearanceGamut& gamut, float& L, float& a, float& b)
{
    float lStar = L / kLab;
    float chroma = sqrtf1(a * a + b * b) / kLab;
    // A neutral colour has no hue, and dividing by its zero chroma would give NaN. It keeps sine 0
    // and cosine 1, a valid unit direction that still yields a = b = 0 while chroma stays 0.
    float sinH = 0.f;
    float cosH = 1.f;
    if (chroma != 0.f) {
        // For a = 983.04 and b = 1310.72 the chroma is 1638.4 / 327.68 = 5, which gives sine 0.8
        // and cosine 0.6.
        sinH = b / (chroma * kLab);
        cosH = a / (chroma * kLab);
    }
    // Lightness and chroma go in by address and are adjusted in place; a and b are then rebuilt
    // from the new chroma with the sine and cosine taken before.
    ColorMath::fitLchIntoGamutF(sinH, cosH, &lStar, &chroma, gamut.xyzToWorking, gamut.highlight, 0.15f, 0.96f);
    L = kLab * lStar;
    a = kLab * chroma * cosH;
    b = kLab * chroma * sinH;
}

} // namespace appearance_detail

// The white must be on the model's 0 … 100 scale, because the row code passes it on unscaled
// beside XYZ already divided by kModelScale. Returns the degree of adaptation D held in the scene.
float setSceneConditions(AppearanceScene& s, float yb, float degree, float c, float F, float La, const float white[3])
{
    float n = 1.f;
    s.c = c;
    s.F = F;
    AppearanceModel::initViewConditions(yb, degree, F, La, white[0], white[1], white[2], n, s.D, s.Nbb, s.Ncb, s.z,
                                        s.Aw, s.Wh, s.FLpow025, s.FL, c);
    // Has to follow the call above, which sets n; n itself is not kept, only this term derived
    // from it.
    s.chromaTerm = AppearanceModel::chromaExponentTermFor(n);
    s.Xw = white[0];
    s.Yw = white[1];
    s.Zw = white[2];
    return s.D;
}

float setViewingConditions(AppearanceViewing& v, float yb, float degree, float c, float F, float La,
                           const float white[3])
{
    float n = 1.f, z = 1.f;
    v.Xw = white[0];
    v.Yw = white[1];
    v.Zw = white[2];
    v.F = F;
    AppearanceModel::initViewConditionsBasic(yb, degree, F, La, v.Xw, v.Yw, v.Zw, n, v.D, v.Nbb, v.Ncb, z, v.Aw, v.FL);
    v.chromaTerm = AppearanceModel::chromaExponentTermFor(n);
    // c and z are not stored, only this reciprocal, so a change to either needs a new call. With c
    // = 0.69 and z = 2 it is 1 / 1.38, about 0.725.
    v.inverseCz = 1.f / (c * z);
    return v.D;
}

void correlatesFromLabRowPlain(const AppearanceScene& s, const float* L, const float* a, const float* b, int count,
                               float* J, float* C, float* h, float* Q, float* M, float* sat)
{
    const vfloat scale = F2V(kModelScale);
    for (int x = 0; x < count; x += 4) {
        // A count of 10 gives groups of 4, 4 and 2; a count of 0 skips the loop.
        const int n = count - x < 4 ? count - x : 4;
        vfloat X, Y, Z;
        ColorMath::xyzFromLabVec(loadLanes(L + x, n), loadLanes(a + x, n), loadLanes(b + x, n), X, Y, Z);
        vfloat j, c, hue, q, m, sv;
        AppearanceModel::jchFromXyzFullVec(j, c, hue, q, m, sv, F2V(s.Aw), F2V(s.FL), F2V(s.Wh), X / scale,
                                           Y / scale, Z / scale, F2V(s.Xw), F2V(s.Yw), F2V(s.Zw), F2V(s.c),
                                           F2V(s.F), F2V(s.chromaTerm), F2V(s.Nbb), F2V(s.Ncb), F2V(s.FLpow025),
                                           F2V(s.z), F2V(s.D));
        storeLanes(J + x, j, n);
        storeLanes(C + x, c, n);
        storeLanes(h + x, hue, n);
        storeLanes(Q + x, q, n);
        storeLanes(M + x, m, n);
        storeLanes(sat + x, sv, n);
    }
}

void labFromCorrelatesRowPlain(const AppearanceViewing& v, const AppearanceGamut& gamut, const float* J,
                               const float* C, const float* h, int count, float* L, float* a, float* b, float* scratch)
{
    // The scratch buffer holds three planes end to end and needs room for 3 * count floats.
    float* X = scratch;
    float* Y = X + count;
    float* Z = Y + count;
    const vfloat scale = F2V(kModelScale);
    for (int x = 0; x < count; x += 4) {
        const int n = count - x < 4 ? count - x : 4;
        vfloat xv, yv, zv;
        AppearanceModel::xyzFromJchVec(xv, yv, zv, loadLanes(J + x, n), loadLanes(C + x, n), loadLanes(h + x, n),
                                       F2V(v.Xw), F2V(v.Yw), F2V(v.Zw), F2V(v.F), F2V(v.chromaTerm), F2V(v.Nbb),
                                       F2V(v.Ncb), F2V(v.FL), F2V(v.D), F2V(v.Aw), F2V(v.inverseCz));
        storeLanes(X + x, xv * scale, n);
        storeLanes(Y + x, yv * scale, n);
        storeLanes(Z + x, zv * scale, n);
    }
    // XYZ to (X / Xn, Y, Z / Zn), then the Lab rows four at a time.
    const float toWhite[3][3] = {{1.f / ColorMath::d50WhiteX, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f / ColorMath::d50WhiteZ}};
    // Works on whole rows, so the loop above must have filled all three planes first.
    ColorMath::labRowFromRgbRow(X, Y, Z, L, a, b, toWhite, count);
    for (int x = 0; x < count; ++x) {
        if (gamut.fit) {
            appearance_detail::fitIntoGamut(gamut, L[x], a[x], b[x]);
        }
        // Comes after the fit so that non-finite values are caught whether they arise in the
        // model, the Lab conversion or the fit.
        L[x] = finiteOrZero(L[x]);
        a[x] = finiteOrZero(a[x]);
        b[x] = finiteOrZero(b[x]);
    }
}

void correlatesFromLabRow(const AppearanceScene& s, const float* L, const float* a, const float* b, int count,
                          float* J, float* C, float* h, float* Q, float* M, float* sat, LaneWidth width)
{
    float* const out[6] = {J, C, h, Q, M, sat};
    const int done = appearance_detail::correlatesLaneGroups(s, L, a, b, count, out, width);
    // With 23 pixels and groups of 16, done is 16 and the plain form takes the last 7 as 4 and 3.
    // If done equals count it gets 0 pixels and does nothing.
    correlatesFromLabRowPlain(s, L + done, a + done, b + done, count - done, J + done, C + done, h + done, Q + done,
                              M + done, sat + done);
}

void labFromCorrelatesRow(const AppearanceViewing& v, const AppearanceGamut& gamut, const float* J, const float* C,
                          const float* h, int count, float* L, float* a, float* b, float* scratch, LaneWidth width)
{
    const int done = appearance_detail::labLaneGroups(v, gamut, J, C, h, count, L, a, b, width);
    // Scratch is not advanced by done: the plain form lays out its planes for the remaining pixels
    // only. When no whole group fits, done is 0 and the full 3 * count floats are used.
    labFromCorrelatesRowPlain(v, gamut, J + done, C + done, h + done, count - done, L + done, a + done, b + done,
                              scratch);
}

} // namespace kxengine
