// Output-profile decoding to CIE Lab; see outputgamma.h.
#include "kxengine/colour/outputgamma.h"

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/colorfastexp.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/iccstore.h"

namespace kxengine {
namespace ColorMath {

namespace {

enum class TransferCurve { Srgb, Rec, Power18, Power22 };

// The engine options may rename the built-in output profiles; before start-up
// only the default names match, and an empty option name matches nothing.
bool isBuiltInName(const std::string& name, const char* literal, std::string EngineOptions::*member)
{
    if (name == literal) {
        return true;
    }
    return engineOptions && !(engineOptions->*member).empty() && name == engineOptions->*member;
}

// The transfer curve of the profile; matrixName receives the working space
// whose matrix converts to XYZ.
TransferCurve chooseProfile(const std::string& outputProfile, const std::string& workingProfile,
                            bool useWorkingProfile, std::string& matrixName)
{
    if (useWorkingProfile) {
        matrixName = workingProfile;
        if (workingProfile == "sRGB") {
            return TransferCurve::Srgb;
        }
        if (workingProfile == "ProPhoto") {
            return TransferCurve::Power18;
        }
        if (workingProfile == "Rec2020") {
            return TransferCurve::Rec;
        }
        return TransferCurve::Power22;
    }
    if (isBuiltInName(outputProfile, "KXv4_sRGB", &EngineOptions::outputProfileSrgbV4)) {
        matrixName = "sRGB";
        return TransferCurve::Srgb;
    }
    if (isBuiltInName(outputProfile, "KXv2_Medium", &EngineOptions::outputProfileMedium)) {
        matrixName = "Adobe RGB";
        return TransferCurve::Srgb;
    }
    if (isBuiltInName(outputProfile, "KXv2_Large", &EngineOptions::outputProfileLarge)) {
        matrixName = "ProPhoto";
        return TransferCurve::Rec;
    }
    if (isBuiltInName(outputProfile, "KXv2_Wide", &EngineOptions::outputProfileWide)) {
        matrixName = "WideGamut";
        return TransferCurve::Power22;
    }
    // Only the curve: the matrix stays the sRGB one.
    if (isBuiltInName(outputProfile, "KXv2_Rec2020", &EngineOptions::outputProfileRec2020)) {
        matrixName = "sRGB";
        return TransferCurve::Rec;
    }
    if (outputProfile == "ProPhoto") {
        matrixName = "ProPhoto";
        return TransferCurve::Power18;
    }
    if (outputProfile == "AdobeRGB1998") {
        matrixName = "Adobe RGB";
        return TransferCurve::Power22;
    }
    matrixName = "sRGB";
    return TransferCurve::Power22;
}

// e^(p·ln v), 0 once the exponent argument reaches −104 (v = 0 included).
float guardedPower(float v, float p)
{
    const float argument = p * fastLogf(v);
    return argument <= -104.f ? 0.f : fastExpf(argument);
}

float decode(float v, TransferCurve curve)
{
    switch (curve) {
    case TransferCurve::Srgb:
        return v > 0.04045f ? guardedPower((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f;
    case TransferCurve::Rec:
        return v > 0.0795f ? guardedPower((v + 0.0954f) / 1.0954f, 2.2f) : v / 4.5f;
    case TransferCurve::Power18:
    case TransferCurve::Power22:
        break;
    }
    // A power curve has no linear branch; below zero it would take the
    // logarithm of a negative number, so a negative component decodes to 0.
    if (v < 0.f) {
        return 0.f;
    }
    return guardedPower(v, curve == TransferCurve::Power18 ? 1.8f : 2.2f);
}

float cieF(float t)
{
    return t > epsilonF ? fastCbrtf(t) : (kappaF * t + 16.f) / 116.f;
}

} // namespace

void labFromProfileRgb(const std::string& outputProfile, const std::string& workingProfile, float r, float g,
                       float b, float& lStar, float& aStar, float& bStar, bool useWorkingProfile)
{
    std::string matrixName;
    const TransferCurve curve = chooseProfile(outputProfile, workingProfile, useWorkingProfile, matrixName);
    const float lr = decode(r, curve);
    const float lg = decode(g, curve);
    const float lb = decode(b, curve);

    const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix(matrixName);
    float mf[3][3];
    ColorMath::toSinglePrecision(m, mf);
    const float x = (mf[0][0] * lr + mf[0][1] * lg + mf[0][2] * lb) / d50WhiteX;
    const float y = mf[1][0] * lr + mf[1][1] * lg + mf[1][2] * lb;
    const float z = (mf[2][0] * lr + mf[2][1] * lg + mf[2][2] * lb) / d50WhiteZ;

    const float fx = cieF(x);
    const float fy = cieF(y);
    const float fz = cieF(z);
    lStar = y > epsilonF ? 116.f * fastCbrtf(y) - 16.f : kappaF * y;
    aStar = 500.f * (fx - fy);
    bStar = 200.f * (fy - fz);
}

} // namespace ColorMath
} // namespace kxengine
