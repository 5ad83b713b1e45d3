// Re-encoding of a working-space picture into a named RGB space with a gamma
// and a linear toe, through an in-memory Little CMS profile. Input and output
// 0 … 65535 when scaled, else 0 … 1; XYZ in between is D50 with Y of white 1.
#include "kxengine/pipeline/workingprofileconversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kxengine/colour/gammacurves.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// The last row answers every other name.
const EncodingSpace encodingSpaces[] = {
    {"WideGamut", 5003.0, 0.0, 0.0, {0.735, 0.265}, {0.115, 0.826}, {0.157, 0.018}},
    {"Adobe RGB", 6504.0, 0.0, 0.0, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}},
    {"sRGB", 6504.0, 0.0, 0.0, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}},
    {"BruceRGB", 6504.0, 0.0, 0.0, {0.64, 0.33}, {0.28, 0.65}, {0.15, 0.06}},
    {"Beta RGB", 5003.0, 0.0, 0.0, {0.6888, 0.3112}, {0.1986, 0.7551}, {0.1265, 0.0352}},
    {"BestRGB", 5003.0, 0.0, 0.0, {0.7347, 0.2653}, {0.215, 0.775}, {0.130, 0.035}},
    {"Rec2020", 6504.0, 0.0, 0.0, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}},
    {"ACESp1", 6005.0, 0.0, 0.0, {0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}},
    {"ACESp0", 0.0, 0.32168, 0.33767, {0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.077}},
    {"ProPhoto", 5003.0, 0.0, 0.0, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}},
};

// The target space's profile with the same curve on all three channels; null
// when Little CMS refuses the curve or the profile.
cmsHPROFILE encodingProfile(const EncodingSpace& space, const ParametricCurve& curve)
{
    // In Little CMS a negative type means the inverse of the parametric curve, which
    // encodingToneCurve uses for gammas below 1.
    cmsToneCurve* tone = cmsBuildParametricToneCurve(nullptr, curve.type, curve.parameters);
    if (!tone) {
        return nullptr;
    }
    cmsCIExyY white{space.whiteX, space.whiteY, 1.0};
    // A temperature of 0 marks a row that gives its white point as x and y, as ACESp0 does; for
    // the others the placeholder zeros are replaced by the daylight white of that temperature.
    if (space.whiteTemperature > 0.0) {
        cmsWhitePointFromTemp(&white, space.whiteTemperature);
    }
    const cmsCIExyYTRIPLE primaries{{space.red[0], space.red[1], 1.0},
                                    {space.green[0], space.green[1], 1.0},
                                    {space.blue[0], space.blue[1], 1.0}};
    cmsToneCurve* curves[3] = {tone, tone, tone};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile holds its own copies of the curve, so the one curve listed three times is freed
    // once, whether or not the profile was made.
    cmsFreeToneCurve(tone);
    return profile;
}

} // namespace

// The match is exact, including case and spaces. The returned reference points into the static
// table and stays valid.
const EncodingSpace& encodingSpace(const std::string& name)
{
    constexpr int count = sizeof encodingSpaces / sizeof encodingSpaces[0];
    // The last row is not compared because it is returned anyway. A new space therefore goes
    // before it, or the fallback changes.
    for (int i = 0; i < count - 1; ++i) {
        if (name == encodingSpaces[i].name) {
            return encodingSpaces[i];
        }
    }
    return encodingSpaces[count - 1];
}

ParametricCurve encodingToneCurve(int curveType, double gamma, double slope)
{
    // A gamma of 0, below it or not a number has no power curve: such a record gets a linear one.
    double g = std::isfinite(gamma) && gamma > 0.0 ? gamma : 1.0;
    int type = curveType;
    // Gammas below 1 are expressed as the inverse of a curve with the reciprocal gamma: 0.5
    // becomes 2 with the type negated. From here on g is at least 1.
    if (g < 1.0) {
        g = 1.0 / g;
        type = -curveType;
    }
    GammaCurveParams solved;
    // The solver takes the reciprocal exponent, about 0.4167 for a gamma of 2.4, and the slope as
    // given, even when that is 0.
    ColorMath::solveGammaCurve(1.0 / g, slope, solved);
    // The slope is a divisor below, so 0 is replaced by a tiny value.
    const double s = slope == 0.0 ? 1e-9 : slope;
    ParametricCurve curve{type, {}};
    curve.parameters[0] = g;
    // Parameters 1 and 2 are the scale and offset inside the power. They add up to 1, so that
    // input 1 maps to 1: an offset of 0.055 gives about 0.9479 and 0.0521.
    curve.parameters[1] = 1.0 / (1.0 + solved.offset);
    curve.parameters[2] = solved.offset / (1.0 + solved.offset);
    // Parameter 3 is the factor of the linear toe and parameter 4 the input at which the power
    // part takes over. A slope of 12.92 gives a toe factor of about 0.0774.
    curve.parameters[3] = 1.0 / s;
    curve.parameters[4] = solved.breakOverSlope * s;
    curve.parameters[5] = 0.0;
    curve.parameters[6] = 0.0;
    return curve;
}

// Works row by row: source RGB to XYZ through the working matrix, then to the target space by
// Little CMS. A transform found in the slot is used as it is, and targetName, curveType, gamma and
// slope are then ignored, so a caller that keeps one must pass it only for the same target and
// intent.
void ImageOps::convertWorkingProfile(const Imagefloat* source, Imagefloat* destination, int width, int height,
                                     int curveType, const std::string& targetName, double gamma, double slope,
                                     cmsHTRANSFORM* transformSlot, bool inputScaled, bool outputScaled,
                                     bool keepTransform) const
{
    // The slot is emptied while its transform is in use, so after a failed creation, or when the
    // transform is not kept, it holds null and no dangling handle.
    cmsHTRANSFORM transform = transformSlot ? *transformSlot : nullptr;
    if (transformSlot) {
        *transformSlot = nullptr;
    }
    if (!transform) {
        cmsHPROFILE target = encodingProfile(encodingSpace(targetName), encodingToneCurve(curveType, gamma, slope));
        if (!target) {
            return;
        }
        // XYZ triples travel as three packed floats, which is why the input side also uses the RGB
        // float layout.
        transform = cmsCreateTransform(ICCStore::instance()->xyzProfile(), TYPE_RGB_FLT, target, TYPE_RGB_FLT,
                                       static_cast<cmsUInt32Number>(settings->colorManagement.OutputIntent),
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        // The transform no longer needs the profile once it exists; closing before the null test
        // releases it on failure too.
        cmsCloseProfile(target);
        if (!transform) {
            return;
        }
    }
    // Given back to the slot, or deleted, on every way out.
    struct TransformKeeper {
        cmsHTRANSFORM transform;
        cmsHTRANSFORM* slot;
        bool keep;
        ~TransformKeeper()
        {
            // Keeping needs a slot to keep it in; without one the transform is deleted even if
            // keep is set, since nobody could free it later.
            if (keep && slot) {
                *slot = transform;
            } else {
                cmsDeleteTransform(transform);
            }
        }
    } keeper{transform, transformSlot, keepTransform};

    // Never past either picture.
    const int w = std::min({width, source->getWidth(), destination->getWidth()});
    const int h = std::min({height, source->getHeight(), destination->getHeight()});
    // The keeper already exists here, so even an empty area leaves a newly made transform in the
    // slot when it is to be kept.
    if (w <= 0 || h <= 0) {
        return;
    }
    const Matrix3x3& working = ICCStore::instance()->rgbToXyzMatrix(settings->colorManagement.WorkingProfile);
    float m[3][3];
    // The input scale is folded into the matrix, so scaled white at 65535 arrives at a Y of 1
    // without a division for each pixel.
    ColorMath::toSinglePrecision(working, m, inputScaled ? 1.0 / 65535.0 : 1.0);
    const float outputScale = outputScaled ? 65535.f : 1.f;
    // One interleaved row serves the whole picture; the cast comes before the multiplication so
    // that the size is not computed in int.
    std::vector<float> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        const float* r = source->r(y);
        const float* g = source->g(y);
        const float* b = source->b(y);
        for (int x = 0; x < w; ++x) {
            ColorMath::xyzFromRgbF(r[x], g[x], b[x], row[3 * x], row[3 * x + 1], row[3 * x + 2], m);
        }
        // The conversion can run in place because input and output use the same layout. The count
        // is in pixels, not floats.
        cmsDoTransform(transform, row.data(), row.data(), static_cast<cmsUInt32Number>(w));
        // The source row has been read completely by now, so source and destination may be the
        // same picture.
        float* outR = destination->r(y);
        float* outG = destination->g(y);
        float* outB = destination->b(y);
        for (int x = 0; x < w; ++x) {
            // The values are scaled but not limited, so results outside the nominal range are
            // passed on.
            outR[x] = row[3 * x] * outputScale;
            outG[x] = row[3 * x + 1] * outputScale;
            outB[x] = row[3 * x + 2] * outputScale;
        }
    }
}

} // namespace kxengine
