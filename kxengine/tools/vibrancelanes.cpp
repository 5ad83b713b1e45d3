// Vibrance, four-lane row: the first pass of the gamut fit for four pixels at
// once, the gain per pixel, then the gamut limit over four lanes that each
// take the next pixel as soon as theirs is done. Every lane does exactly the
// operations of the plain row (vibrancekernel.cpp), so the bits agree.
#include <cfloat>
#include <cmath>
#include <limits>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/munsellcorrection.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/tools/vibrancekernel.h"
#include "kxengine/tools/vibrancesetup.h"

namespace kxengine {
namespace vibrancedetail {

namespace {

// std::max and std::min lane by lane, NaN and signed zeros included.
inline vfloat stdMax(vfloat a, vfloat b)
{
    return vself(a < b, b, a);
}

inline vfloat stdMin(vfloat a, vfloat b)
{
    return vself(b < a, b, a);
}

inline vmask isFinite(vfloat v)
{
    return vabsf(v) < F2V(std::numeric_limits<float>::infinity());
}

struct Matrix {
    vfloat m[3][3];
};

// Unit-scale RGB of (L*, C) in the direction (cosH, sinH), as the fit's
// conversion writes it.
inline void fitRgb(vfloat L, vfloat C, vfloat cosH, vfloat sinH, const Matrix& m, vfloat& r, vfloat& g, vfloat& b)
{
    const vfloat fy = F2V(ColorMath::oneOver116) * L + F2V(ColorMath::sixteenOver116);
    const vfloat fx = C * cosH * F2V(ColorMath::oneOver500) + fy;
    const vfloat fz = fy - C * sinH * F2V(ColorMath::oneOver200);
    const vfloat x = ColorMath::inverseF(fx) * F2V(ColorMath::d50WhiteX);
    const vfloat z = ColorMath::inverseF(fz) * F2V(ColorMath::d50WhiteZ);
    const vfloat y = vself(L > F2V(ColorMath::lightnessBoundary), fy * fy * fy, L / F2V(ColorMath::kappaF));
    r = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z;
    g = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z;
    b = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z;
}

// L*, direction and the fit of four pixels from i on. A pixel that the fit
// keeps after its first pass (the usual case) takes its saturation from
// that pass; any other, and any with input the fit would first sanitise,
// takes the fit itself.
void fitFour(const float* rowL, const float* rowA, const float* rowB, const float* chroma, const float* hue, int i,
             const Setup& c, const Matrix& m, const LaneRows& rows, float* saturation)
{
    const vfloat scale = F2V(ColorMath::labScale);
    const vfloat L = LVFU(rowL + i) / scale;
    const vfloat C = LVFU(chroma + i);
    const vfloat n = C * scale;
    const vmask chromatic = C != F2V(0.f);
    const vfloat cosH = vself(chromatic, LVFU(rowA + i) / n, F2V(1.f));
    const vfloat sinH = vself(chromatic, LVFU(rowB + i) / n, F2V(0.f));

    vfloat r, g, b;
    fitRgb(L, C, cosH, sinH, m, r, g, b);
    const vfloat zero = F2V(0.f);
    const vfloat one = F2V(1.f);
    const vmask inside = (r >= zero) & (g >= zero) & (b >= zero);
    const vfloat largest = stdMax(r, stdMax(g, b));
    const vfloat smallest = stdMin(r, stdMin(g, b));
    const vmask kept = c.highlight ? inside : inside & ~((largest > one) & (smallest <= one));
    const vfloat limit = F2V(ColorMath::kFitLightnessLimit);
    const vmask plain = isFinite(sinH) & isFinite(cosH) & isFinite(C) & (L >= -limit) & (L <= limit);
    const vmask firstPass = kept & plain;
    const vfloat s = vself(largest > zero, one - smallest / largest, zero);

    STVFU(rows.lStar + i, L);
    STVFU(rows.C + i, C);
    STVFU(rows.cosH + i, cosH);
    STVFU(rows.sinH + i, sinH);
    STVFU(saturation, s);
    for (int l = 0; l < 4; ++l) {
        if (!firstPass[l]) {
            ColorMath::fitLchIntoGamutWithHueF(hue[i + l], sinH[l], cosH[l], &rows.lStar[i + l], &rows.C[i + l],
                                               &saturation[l], c.toRgb, c.highlight, kFitLightnessStep,
                                               kFitChromaFactor);
        }
    }
}

// The steps between fit and limit, per pixel as in the plain row.
void boostAndRemap(const float* chroma, const float* hue, int x, float s, const Setup& c, const LaneRows& rows,
                   float lStar0)
{
    float h = hue[x];
    float C = rows.C[x];
    if (C > 6.f) {
        C = boostedChroma(C, s, lStar0, h, chroma[x], c);
    }
    const bool hueChanged = c.remapSkin && remapSkinHue(h, C, c.skinTable);
    if (hueChanged && !c.avoidColorShift) {
        ColorMath::fastSinCosf(h, rows.sinH[x], rows.cosH[x]);
    }
    rows.C[x] = C;
    rows.h[x] = h;
    rows.hueChanged[x] = hueChanged ? 1.f : 0.f;
}

// The row's fit, gain and remapping, four pixels at a time where the row
// has four left.
void fitAndBoostRow(const float* rowL, const float* rowA, const float* rowB, const float* chroma, const float* hue,
                    int width, const Setup& c, const LaneRows& rows)
{
    Matrix m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m.m[i][j] = F2V(c.toRgb[i][j]);
        }
    }
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        float saturation[4];
        fitFour(rowL, rowA, rowB, chroma, hue, x, c, m, rows, saturation);
        for (int l = 0; l < 4; ++l) {
            boostAndRemap(chroma, hue, x + l, saturation[l], c, rows, rowL[x + l] / ColorMath::labScale);
        }
    }
    for (; x < width; ++x) {
        float lStar = rowL[x] / ColorMath::labScale;
        float C = chroma[x];
        float cosH, sinH;
        directionOf(rowA[x], rowB[x], C, cosH, sinH);
        float s = 0.f;
        ColorMath::fitLchIntoGamutWithHueF(hue[x], sinH, cosH, &lStar, &C, &s, c.toRgb, c.highlight, kFitLightnessStep,
                                           kFitChromaFactor);
        rows.lStar[x] = lStar;
        rows.C[x] = C;
        rows.cosH[x] = cosH;
        rows.sinH[x] = sinH;
        boostAndRemap(chroma, hue, x, s, c, rows, rowL[x] / ColorMath::labScale);
    }
}

// The gamut limit (vibranceGamutLimit) of four pixels at a time; a lane whose
// pixel is done takes the next one of the row.
class LimitLanes {
public:
    LimitLanes(const Setup& c, const LaneRows& rows, const float* chroma, int width)
        : c_(c), rows_(rows), chroma_(chroma), width_(width)
    {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                m_.m[i][j] = F2V(c.toRgb[i][j]);
            }
        }
    }

    void run(float* rowL, float* rowA, float* rowB)
    {
        for (int l = 0; l < 4; ++l) {
            take(l);
        }
        while (vmaskBits(busy_) != 0) {
            if (c_.avoidColorShift) {
                turnToMunsellHue();
            }
            unsigned done = step() & vmaskBits(busy_);
            while (done != 0) {
                const int l = __builtin_ctz(done);
                done &= done - 1;
                store(l, rowL, rowA, rowB);
                take(l);
            }
        }
    }

private:
    // Starts lane l on the next pixel, or marks it idle when the row has none
    // left.
    void take(int l)
    {
        if (next_ >= width_) {
            busy_[l] = 0;
            return;
        }
        const int x = next_++;
        const float lStar = rows_.lStar[x];
        const float fy = ColorMath::oneOver116 * lStar + ColorMath::sixteenOver116;
        busy_[l] = -1;
        pixel_[l] = x;
        C_[l] = rows_.C[x];
        previous_[l] = FLT_MIN;
        cosH_[l] = rows_.cosH[x];
        sinH_[l] = rows_.sinH[x];
        h_[l] = rows_.h[x];
        fy_[l] = fy;
        Y_[l] = lStar > ColorMath::lightnessBoundary ? fy * fy * fy : lStar / ColorMath::kappaF;
        pass_[l] = 0;
        lookedUpChroma_[l] = -1;
        turnedBy_[l] = 0.f;
        hueChanged_[l] = rows_.hueChanged[x] != 0.f ? -1 : 0;
        if (c_.avoidColorShift) {
            line_.set(l, ColorMath::matchMunsellLine(lStar, rows_.h[x], chroma_[x]));
        }
    }

    // The Munsell step at the head of a pass: lanes whose chroma key moved
    // look the correction up again and turn when it calls for it.
    void turnToMunsellHue()
    {
        const vint chromaKey = vselfi(C_ > F2V(140.f), I2V(140),
                                      vselfi(C_ > F2V(6.f), vtruncatef(C_), I2V(6)));
        const vmask lookUp = busy_ & (chromaKey != lookedUpChroma_);
        if (vmaskBits(lookUp) == 0) {
            return;
        }
        lookedUpChroma_ = vselfi(lookUp, chromaKey, lookedUpChroma_);
        const vfloat zero = F2V(0.f);
        const vfloat correction = ColorMath::munsellHueShiftOnLines(line_, C_, zero);
        const vmask turn = lookUp & (hueChanged_ | ((correction != zero) & (correction != turnedBy_)));
        hueChanged_ = hueChanged_ & ~lookUp;
        if (vmaskBits(turn) == 0) {
            return;
        }
        turnedBy_ = vself(turn, correction, turnedBy_);
        vfloat sinH, cosH;
        ColorMath::fastSinCosf(h_ + correction, sinH, cosH);
        sinH_ = vself(turn, sinH, sinH_);
        cosH_ = vself(turn, cosH, cosH_);
    }

    // One pass of every lane; the lanes whose pixel is done as bits.
    unsigned step()
    {
        const vfloat C = C_;
        const vmask stop = (C == previous_) | (C < F2V(kVibranceGamutChromaFloor));

        const vfloat fx = fy_ + cosH_ * C * F2V(ColorMath::oneOver500);
        const vfloat fz = fy_ - sinH_ * C * F2V(ColorMath::oneOver200);
        const vfloat X = F2V(ColorMath::d50WhiteX) * ColorMath::inverseF(fx);
        const vfloat Z = F2V(ColorMath::d50WhiteZ) * ColorMath::inverseF(fz);
        const vfloat r = m_.m[0][0] * X + m_.m[0][1] * Y_ + m_.m[0][2] * Z;
        const vfloat g = m_.m[1][0] * X + m_.m[1][1] * Y_ + m_.m[1][2] * Z;
        const vfloat b = m_.m[2][0] * X + m_.m[2][1] * Y_ + m_.m[2][2] * Z;
        const vfloat lo = stdMin(r, stdMin(g, b));
        const vfloat hi = stdMax(r, stdMax(g, b));

        const vfloat factor = F2V(0.98f);
        const vmask below = lo < F2V(0.f);
        vfloat next = vself(below, C * factor, C);
        vmask shrinks = below;
        if (!c_.highlight) {
            const vmask above = (hi > F2V(1.f)) & (lo <= F2V(1.f));
            next = vself(above, next * factor, next);
            shrinks = below | above;
        }
        // A stopped lane keeps its chroma; a shrinking one goes on to the
        // next pass unless that was the last allowed.
        const vmask goesOn = shrinks & ~stop;
        previous_ = vself(goesOn, C, previous_);
        C_ = vself(goesOn, next, C);
        pass_ = pass_ + (goesOn & I2V(1));
        return vmaskBits(~goesOn | (pass_ == I2V(kVibranceGamutPassLimit)));
    }

    void store(int l, float* rowL, float* rowA, float* rowB) const
    {
        const int x = pixel_[l];
        rowL[x] = rows_.lStar[x] * ColorMath::labScale;
        rowA[x] = cosH_[l] * C_[l] * ColorMath::labScale;
        rowB[x] = sinH_[l] * C_[l] * ColorMath::labScale;
    }

    const Setup& c_;
    const LaneRows& rows_;
    const float* chroma_;
    const int width_;
    Matrix m_;
    int next_ = 0;
    int pixel_[4] = {-1, -1, -1, -1};
    vmask busy_ = {};
    vfloat C_ = {};
    vfloat previous_ = {};
    vfloat cosH_ = {};
    vfloat sinH_ = {};
    vfloat h_ = {};
    vfloat fy_ = {};
    vfloat Y_ = {};
    vfloat turnedBy_ = {};
    vint pass_ = {};
    vint lookedUpChroma_ = {};
    vmask hueChanged_ = {};
    ColorMath::MunsellLineLanes line_;
};

} // namespace

void vibranceRowLanes(float* rowL, float* rowA, float* rowB, const float* chroma, const float* hue, int width,
                      const Setup& c, const LaneRows& rows)
{
    fitAndBoostRow(rowL, rowA, rowB, chroma, hue, width, c, rows);
    LimitLanes(c, rows, chroma, width).run(rowL, rowA, rowB);
}

} // namespace vibrancedetail
} // namespace kxengine
