// CIECAM02 colour appearance: XYZ to lightness J, chroma C, hue h (and
// brightness Q, colourfulness M, saturation s) under given viewing conditions,
// and back. Stateless: a caller computes the view-condition values once, keeps
// them, and passes each back as its own argument.
//
// Units: X, Y, Z on the scale of the white passed in (callers use Yw = 100);
// J, Q, C, M, s on the usual CIECAM02 scales (the white has J = 100); h in
// degrees, 0..360. The cone space is CAT02 with the third row (0, 0, 1).
// Powers, sines, cosines and the hue angle use the fast functions of
// fastmath.h. Every 4-lane twin gives the scalar form's values lane by lane
// (the view-condition values repeated in all lanes), except where noted.
// Functions that "write" take their outputs first.
#pragma once

#include "kxengine/LUT.h"
#include "kxengine/colour/appearancesteps.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace AppearanceModel {

// View conditions -------------------------------------------------------------

// F * (1 - 0.2777778 e^((-La - 42) / 92)).
float degreeOfAdaptation(float F, float La);
// Luminance-level adaptation factor FL of the adapting luminance La.
float luminanceAdaptationFactor(float La);
// Achromatic response of the white, not clamped.
float whiteAchromaticResponse(float Xw, float Yw, float Zw, float D, float FL, float Nbb);

// n = Yb / Yw; D computed from F and La when the request is exactly 2, else the
// request itself; Nbb = Ncb = 0.725 (1 / n)^0.2; z = 1.48 + sqrt(n); Aw; and
// Wh = FL^0.25 (4 / c) (Aw + 4) with FL^0.25 itself.
void initViewConditions(float Yb, float dRequest, float F, float La, float Xw, float Yw, float Zw, float& n,
                        float& D, float& Nbb, float& Ncb, float& z, float& Aw, float& Wh, float& FLpow025,
                        float& FL, float c);
// The same without c, Wh and FL^0.25.
void initViewConditionsBasic(float Yb, float dRequest, float F, float La, float Xw, float Yw, float Zw, float& n,
                             float& D, float& Nbb, float& Ncb, float& z, float& Aw, float& FL);

// (1.64 - 0.29^n)^0.73, the chroma factor every caller derives from n.
float chromaExponentTermFor(float n);

// Transforms ------------------------------------------------------------------

// Forward with all six correlates. Q = 0 becomes 0.0001 (and is returned so);
// black gives J = 0, C = 0, s = 0.
void jchFromXyzFull(float& J, float& C, float& h, float& Q, float& M, float& s, float Aw, float FL, float Wh,
                    float X, float Y, float Z, float Xw, float Yw, float Zw, float c, float Nc,
                    float chromaExponentTerm, float Nbb, float Ncb, float FLpow025, float z, float D);
// Q is raised to at least 0.0001 here, not only when 0.
void jchFromXyzFullVec(vfloat& J, vfloat& C, vfloat& h, vfloat& Q, vfloat& M, vfloat& s, vfloat Aw, vfloat FL,
                       vfloat Wh, vfloat X, vfloat Y, vfloat Z, vfloat Xw, vfloat Yw, vfloat Zw, vfloat c,
                       vfloat Nc, vfloat chromaExponentTerm, vfloat Nbb, vfloat Ncb, vfloat FLpow025, vfloat z,
                       vfloat D);

// Forward, J, C and h only.
void jchFromXyz(float& J, float& C, float& h, float Aw, float FL, float X, float Y, float Z, float Xw, float Yw,
                float Zw, float c, float Nc, float chromaExponentTerm, float Nbb, float Ncb, float z, float D);
void jchFromXyzVec(vfloat& J, vfloat& C, vfloat& h, vfloat Aw, vfloat FL, vfloat X, vfloat Y, vfloat Z, vfloat Xw,
                   vfloat Yw, vfloat Zw, vfloat c, vfloat Nc, vfloat chromaExponentTerm, vfloat Nbb, vfloat Ncb,
                   vfloat z, vfloat D);

// Inverse. J below 0 counts as 0, and C = 0 is achromatic even at J = 0, so
// black comes back as X = Y = Z = 0 (to float rounding), never as NaN.
void xyzFromJch(float& X, float& Y, float& Z, float J, float C, float h, float Xw, float Yw, float Zw, float c,
                float Nc, float chromaExponentTerm, float Nbb, float Ncb, float FL, float z, float D, float Aw);
// Takes 1 / (c z) in place of c and z.
void xyzFromJchVec(vfloat& X, vfloat& Y, vfloat& Z, vfloat J, vfloat C, vfloat h, vfloat Xw, vfloat Yw, vfloat Zw,
                   vfloat Nc, vfloat chromaExponentTerm, vfloat Nbb, vfloat Ncb, vfloat FL, vfloat D, vfloat Aw,
                   vfloat inverseCz);

// Slider functions of the appearance stage ------------------------------------

// Strength a (-100..100) applied to the value b; positive amounts ease b < 1
// towards 1 but never past the ceiling (unless b already is), negative amounts
// scale b down.
void applyStrengthCurve(float a, float b, float& result, float ceiling);

// Lightness table of 32768 entries (0..32767 in, 0..32767 out) from a
// brightness and a contrast slider; the contrast pivots on the histogram's
// mean. An empty output table is allocated; with no histogram counts the
// contrast step is skipped, as there is no mean to pivot on.
void buildLightnessCurve(float brightness, float contrast, const LUTu& histogram, LUTf& outCurve);

} // namespace AppearanceModel
} // namespace kxengine
