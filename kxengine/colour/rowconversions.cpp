// Row conversions RGB ↔ Lab; see rowconversions.h.
#include "kxengine/colour/rowconversions.h"

#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

namespace {

// Both comparisons are false for NaN, so a NaN lane counts as out of range and the group goes to
// the scalar path.
inline vmask inTableRange(vfloat v)
{
    return (v >= F2V(0.f)) & (v <= F2V(65535.f));
}

// Joins the four lane masks bitwise; one failing lane is enough to refuse the whole group.
inline bool allLanes(vmask m)
{
    return (m[0] & m[1] & m[2] & m[3]) != 0;
}

} // namespace

void labRowFromRgbRow(const float* R, const float* G, const float* B, float* L, float* a, float* b,
                      const float m[3][3], int count)
{
    vfloat mv[3][3];
    splatMatrix(m, mv);
    int i = 0;
    // For count = 10 the groups start at 0 and 4 and the tail takes pixels 8 and 9; a count below
    // 4 goes straight to the tail.
    for (; i + 4 <= count; i += 4) {
        vfloat x, y, z;
        xyzFromRgbVec(LVFU(R + i), LVFU(G + i), LVFU(B + i), x, y, z, mv);
        vfloat lv, fx, fy, fz;
        // A lookup serves four lanes at once, so one value outside the range, such as a negative X
        // from a saturated colour, makes all four pixels use the per-lane functions.
        if (allLanes(inTableRange(x) & inTableRange(y) & inTableRange(z))) {
            fx = cubeRootTable[x];
            fy = cubeRootTable[y];
            fz = cubeRootTable[z];
            lv = lightnessTable[y];
        } else {
            for (int k = 0; k < 4; ++k) {
                fx[k] = cieFScaled(x[k]);
                fy[k] = cieFScaled(y[k]);
                fz[k] = cieFScaled(z[k]);
                lv[k] = lightnessFromY(y[k]);
            }
        }
        STVFU(L + i, lv);
        // Only differences of the f values enter a and b, so a pixel with fx = fy = fz gets
        // exactly 0 for both.
        STVFU(a + i, F2V(500.f) * (fx - fy));
        STVFU(b + i, F2V(200.f) * (fy - fz));
    }
    for (; i < count; ++i) {
        float x, y, z;
        xyzFromRgbF(R[i], G[i], B[i], x, y, z, m);
        labFromWhiteNormalisedXyz(x, y, z, L[i], a[i], b[i]);
    }
}

void lightnessRowFromRgbRow(const float* R, const float* G, const float* B, float* L, const float m[3][3],
                            int count)
{
    // Lightness depends on Y alone, so only the second matrix row is spread into vectors, once
    // before the loop.
    const vfloat m0 = F2V(m[1][0]);
    const vfloat m1 = F2V(m[1][1]);
    const vfloat m2 = F2V(m[1][2]);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const vfloat y = m0 * LVFU(R + i) + m1 * LVFU(G + i) + m2 * LVFU(B + i);
        vfloat lv;
        if (allLanes(inTableRange(y))) {
            lv = lightnessTable[y];
        } else {
            for (int k = 0; k < 4; ++k) {
                lv[k] = lightnessFromY(y[k]);
            }
        }
        STVFU(L + i, lv);
    }
    for (; i < count; ++i) {
        L[i] = lightnessFromY(m[1][0] * R[i] + m[1][1] * G[i] + m[1][2] * B[i]);
    }
}

void rgbRowFromLabRowScaledChroma(const float* L, const float* a, const float* b, float* R, float* G, float* B,
                                  const float m[3][3], float threshold, float factorA, float factorB, int count)
{
    vfloat mv[3][3];
    splatMatrix(m, mv);
    const vfloat vThreshold = F2V(threshold);
    const vfloat vFactorA = F2V(factorA);
    const vfloat vFactorB = F2V(factorB);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        vfloat av = LVFU(a + i);
        vfloat bv = LVFU(b + i);
        // The mask is taken before av or bv changes, so both are scaled or both kept. With
        // threshold 100, a = 6 and b = 8 give exactly 100 and stay unscaled. A NaN sum also
        // compares false.
        const vmask scale = vThreshold < av * av + bv * bv;
        av = vself(scale, av * vFactorA, av);
        bv = vself(scale, bv * vFactorB, bv);
        vfloat x, y, z, r, g, bl;
        xyzFromLabVec(LVFU(L + i), av, bv, x, y, z);
        rgbFromXyzVec(x, y, z, r, g, bl, mv);
        STVFU(R + i, r);
        STVFU(G + i, g);
        STVFU(B + i, bl);
    }
    for (; i < count; ++i) {
        float av = a[i];
        float bv = b[i];
        // Must stay the same strict test as the vector loop, or a pixel's result would depend on
        // its position in the row.
        if (threshold < av * av + bv * bv) {
            av *= factorA;
            bv *= factorB;
        }
        float x, y, z;
        xyzFromLab(L[i], av, bv, x, y, z);
        rgbFromXyzF(x, y, z, R[i], G[i], B[i], m);
    }
}

} // namespace ColorMath
} // namespace kxengine
