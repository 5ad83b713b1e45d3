// Perceptual apply mode: the per-render state, the plain row kernel (a pixel
// at a time, the scalar appearance transforms) and the row entry, which runs
// the lane form (perceptuallanes.cpp) on whole groups of lanes and the plain
// form on the rest of the row.
#include "kxengine/curves/perceptualtonecurve.h"

#include <cmath>

#include "kxengine/colour/appearancemodel.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/curves/perceptualrows.h"

namespace kxengine {

namespace {

constexpr double kXyzToProPhoto[3][3] = {
    {1.3459433, -0.2556075, -0.0511118},
    {-0.5445989, 1.5081673, 0.0205351},
    {0.0, 0.0, 1.2118128},
};
constexpr double kProPhotoToXyz[3][3] = {
    {0.7976749, 0.1351917, 0.0313534},
    {0.2880402, 0.7118741, 0.0000857},
    {0.0, 0.0, 0.82521},
};

using namespace perceptual_detail;

// Product a x b, each product in double and the running sum in float.
void multiplyInto(const double (&a)[3][3], const double (&b)[3][3], float (&out)[3][3])
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float sum = 0.f;
            for (int k = 0; k < 3; ++k) {
                sum = static_cast<float>(sum + a[i][k] * b[k][j]);
            }
            out[i][j] = sum;
        }
    }
}

float clampUnit16(float v) { return v > 0.f ? (v < 65535.f ? v : 65535.f) : 0.f; }

bool outsideRange(float v) { return v < 0.f || v > 65535.f; }

float smoothStep(float x) { return x < 0.5f ? 2.f * x * x : 1.f - 2.f * (1.f - x) * (1.f - x); }

// One pixel between the steps of the kernel.
struct PixelWork {
    std::size_t index;
    float r, g, b;    // ProPhoto, with the curve's luminance
    float ar, ag, ab; // the keep-hue result
    float newY;
    bool outR, outG, outB;
};

class PerceptualKernel {
public:
    PerceptualKernel(const ToneCurve& curve, const PerceptualApplyState& state, float* r, float* g, float* b)
        : curve(curve), state(state), k(perceptualCurveConstants()), r(r), g(g), b(b)
    {
    }

    // Steps up to the luminance transfer; false when the pixel is done.
    bool begin(std::size_t i, PixelWork& w) const
    {
        w.index = i;
        w.outR = outsideRange(r[i]);
        w.outG = outsideRange(g[i]);
        w.outB = outsideRange(b[i]);
        if (w.outR && w.outG && w.outB) {
            return false;
        }
        float pr = clampUnit16(r[i]);
        float pg = clampUnit16(g[i]);
        float pb = clampUnit16(b[i]);
        if (!state.isProPhoto) {
            const float wr = pr, wg = pg, wb = pb;
            ColorMath::rgbFromXyzF(wr, wg, wb, pr, pg, pb, state.workingToProPhoto);
        }
        float ar = pr, ag = pg, ab = pb;
        curve.applyKeepingHue(ar, ag, ab);

        // White and black need no appearance step, and stay in ProPhoto.
        if (ar >= 65535.f && ag >= 65535.f && ab >= 65535.f) {
            writeInRange(w, 65535.f, 65535.f, 65535.f);
            return false;
        }
        if (ar <= 0.f && ag <= 0.f && ab <= 0.f) {
            writeInRange(w, 0.f, 0.f, 0.f);
            return false;
        }

        const float newY = kLumR * ar + kLumG * ag + kLumB * ab;
        const float oldY = kLumR * pr + kLumG * pg + kLumB * pb;
        const float s = newY / oldY;
        w.r = clampUnit16(pr * s);
        w.g = clampUnit16(pg * s);
        w.b = clampUnit16(pb * s);
        w.ar = ar;
        w.ag = ag;
        w.ab = ab;
        w.newY = newY;
        return true;
    }

    // The chroma multiplier for a colour of lightness J and chroma C.
    float chromaMultiplier(float J, float C, float newY) const
    {
        float cmul = state.contrastChromaScale;
        // Very saturated colours are raised less.
        if (C >= 60.f) {
            cmul *= 0.95f;
        } else if (C >= 35.f) {
            const float sx = smoothStep((C - 35.f) / 25.f);
            cmul *= 0.95f * sx + (1.f - sx);
        }
        // Shadows get more chroma: a contrast curve darkens them and dulls them.
        const float l = ColorMath::srgbEncodeClipTable[newY] / 65535.f;
        if (l < 0.15f) {
            cmul *= 1.2f;
        } else if (l < 0.5f) {
            const float sx = smoothStep((l - 0.15f) / 0.35f);
            cmul *= sx + 1.2f * (1.f - sx);
        }
        // Near black the chroma is noise; leave it alone.
        if (J < 4.f) {
            cmul = 1.f;
        } else if (J < 7.f) {
            const float sx = smoothStep((J - 4.f) / 3.f);
            cmul *= sx + (1.f - sx) / cmul;
        }
        return cmul;
    }

    // From the inverse transform's XYZ to the written pixel.
    void finish(PixelWork& w, float X, float Y, float Z) const
    {
        if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z)) {
            end(w);
            return;
        }
        float nr, ng, nb;
        ColorMath::proPhotoFromXyz(X, Y, Z, nr, ng, nb);
        nr = clampUnit16(nr * kFromModel);
        ng = clampUnit16(ng * kFromModel);
        nb = clampUnit16(nb * kFromModel);

        // Do not let the chroma scaling saturate far beyond the curve's result.
        const float sc = saturationOf(w.ar, w.ag, w.ab);
        const float sn = saturationOf(nr, ng, nb);
        if (sc > 0.f) {
            const float ratio = sn / sc;
            if (ratio >= 1.f) {
                float weight = 0.2f;
                bool blend = true;
                if (ratio < 1.2f) {
                    const float sx = smoothStep((ratio - 1.f) / 0.20000005f);
                    weight = (1.f - sx) + 0.2f * sx;
                    blend = weight < 1.f;
                }
                if (blend) {
                    nr = w.ar + (nr - w.ar) * weight;
                    ng = w.ag + (ng - w.ag) * weight;
                    nb = w.ab + (nb - w.ab) * weight;
                }
            }
        }
        w.r = nr;
        w.g = ng;
        w.b = nb;
        end(w);
    }

    // Back to the working space and written where the input was in range.
    void end(const PixelWork& w) const
    {
        float outR = w.r, outG = w.g, outB = w.b;
        if (!state.isProPhoto) {
            ColorMath::rgbFromXyzF(w.r, w.g, w.b, outR, outG, outB, state.proPhotoToWorking);
        }
        writeInRange(w, outR, outG, outB);
    }

    void appearanceScalar(PixelWork& w) const
    {
        float X, Y, Z;
        ColorMath::xyzFromProPhoto(w.r, w.g, w.b, X, Y, Z);
        float J, C, h;
        AppearanceModel::jchFromXyz(J, C, h, k.aw, k.fl, X * kToModel, Y * kToModel, Z * kToModel, k.whiteX,
                                    k.whiteY, k.whiteZ, k.c, k.nc, k.chromaExponentTerm, k.nbb, k.ncb, k.z, k.d);
        if (!std::isfinite(J) || !std::isfinite(C) || !std::isfinite(h)) {
            end(w);
            return;
        }
        const float cmul = chromaMultiplier(J, C, w.newY);
        AppearanceModel::xyzFromJch(X, Y, Z, J, C * cmul, h, k.whiteX, k.whiteY, k.whiteZ, k.c, k.nc,
                                    k.chromaExponentTerm, k.nbb, k.ncb, k.fl, k.z, k.d, k.aw);
        finish(w, X, Y, Z);
    }

private:
    static float saturationOf(float p, float q, float s)
    {
        const float hi = p > q ? (p > s ? p : s) : (q > s ? q : s);
        const float lo = p < q ? (p < s ? p : s) : (q < s ? q : s);
        return hi == 0.f ? 0.f : (hi - lo) / hi;
    }

    void writeInRange(const PixelWork& w, float outR, float outG, float outB) const
    {
        if (!w.outR) {
            r[w.index] = outR;
        }
        if (!w.outG) {
            g[w.index] = outG;
        }
        if (!w.outB) {
            b[w.index] = outB;
        }
    }

    const ToneCurve& curve;
    const PerceptualApplyState& state;
    const PerceptualCurveConstants& k;
    float* r;
    float* g;
    float* b;
};

} // namespace

void ToneCurve::preparePerceptualState(PerceptualApplyState& state, const std::string& workingSpace) const
{
    const PerceptualCurveConstants& k = perceptualCurveConstants();
    state.contrastChromaScale = lookupChromaScale(measureCurveContrast(*this), k.contrastChromaRange,
                                                  k.contrastChromaTable, PerceptualCurveConstants::contrastChromaEntries);
    if (workingSpace == "ProPhoto") {
        state.isProPhoto = true;
        return;
    }
    state.isProPhoto = false;
    const ICCStore* store = ICCStore::instance();
    multiplyInto(kXyzToProPhoto, store->rgbToXyzMatrix(workingSpace), state.workingToProPhoto);
    multiplyInto(store->xyzToRgbMatrix(workingSpace), kProPhotoToXyz, state.proPhotoToWorking);
}

void ToneCurve::applyPerceptualRows(std::size_t start, std::size_t end, float* r, float* g, float* b,
                                    const PerceptualApplyState& state) const
{
    if (start >= end) {
        return;
    }
    KX_ASSERT(lutToneCurve);
    const std::size_t count = end - start;
    const std::size_t done = applyLaneGroups(*this, state, r + start, g + start, b + start, count, bestLaneWidth());
    applyPixelByPixel(*this, state, r + start + done, g + start + done, b + start + done, count - done);
}

namespace perceptual_detail {

void applyPixelByPixel(const ToneCurve& curve, const PerceptualApplyState& state, float* r, float* g, float* b,
                       std::size_t count)
{
    const PerceptualKernel kernel(curve, state, r, g, b);
    PixelWork w;
    for (std::size_t i = 0; i < count; ++i) {
        if (kernel.begin(i, w)) {
            kernel.appearanceScalar(w);
        }
    }
}

} // namespace perceptual_detail

} // namespace kxengine
