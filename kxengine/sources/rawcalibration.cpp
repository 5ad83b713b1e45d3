// Calibration helpers of the raw source.
#include "kxengine/sources/rawcalibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kxengine/colour/matrixconversions.h"

namespace kxengine {

bool invert3x3(const double source[3][3], double result[3][3])
{
    double adjugate[3][3];
    const double determinant = ColorMath::adjugate(source, adjugate);
    if (determinant == 0.0 || !std::isfinite(determinant)) {
        return false;
    }
    // The cofactors sit in a local array and the determinant has passed its test, so result may be
    // the same array as source.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            result[i][j] = adjugate[i][j] / determinant;
        }
    }
    return true;
}

float computeChannelScales(float scale[4], const float preMultipliers[4], const float white[4],
                           const float black[4], bool mono, int colours)
{
    std::fill(scale, scale + 4, 1.f);
    float p[4] = {preMultipliers[0], preMultipliers[1], preMultipliers[2], preMultipliers[3]};
    if (p[3] == 0.f) {
        p[3] = p[1];
    }
    const float largest = *std::max_element(p, p + 4);
    const bool weighted = !(colours == 1 || mono);
    bool usable = !weighted || largest > 0.f;
    for (int c = 0; c < 4; ++c) {
        usable = usable && white[c] - black[c] > 0.f;
    }
    if (!usable) {
        return 0.f;
    }
    // With multipliers 2, 1, 1.5, 0, white 13107 and black 0, the fourth becomes 1 and range is 5.
    // The scales are 5, 2.5, 3.75, 2.5, and the returned ratio is 2.
    for (int c = 0; c < 4; ++c) {
        const float range = 65535.f / (white[c] - black[c]);
        scale[c] = weighted ? p[c] / largest * range : range;
    }
    const float smallest = *std::min_element(scale, scale + 4);
    const float biggest = *std::max_element(scale, scale + 4);
    return biggest / smallest;
}

bool cameraProfileToneHints(cmsHPROFILE profile, float& a, float& b, float& c)
{
    a = 0.f;
    b = 1.f;
    c = 0.f;
    if (!profile) {
        return false;
    }
    static constexpr char noCode[3] = {0, 0, 0};
    char copyright[256] = {};
    // The size passed leaves the last byte zero, so strstr finds an end.
    if (cmsGetProfileInfoASCII(profile, cmsInfoCopyright, noCode, noCode, copyright, sizeof copyright - 1) == 0) {
        return false;
    }
    if (std::strstr(copyright, "Phase One")) {
        a = 0.55556f;
        return true;
    }
    if (std::strstr(copyright, "Nikon Corporation")) {
        a = 0.5f;
        b = -0.4f;
        c = 1.35f;
        return true;
    }
    return false;
}

} // namespace kxengine
