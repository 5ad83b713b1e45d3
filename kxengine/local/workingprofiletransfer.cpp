// Working-space RGB through a gamma/slope transfer curve by Little CMS.
#include "kxengine/local/workingprofiletransfer.h"

#include <cmath>

#include "kxengine/colour/gammacurves.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"

namespace kxengine {

namespace {

// The primaries of a working space's RGB-to-XYZ matrix: its columns.
cmsCIExyYTRIPLE primariesOf(const Matrix3x3& m)
{
    cmsCIExyY xyY[3];
    for (int j = 0; j < 3; ++j) {
        const cmsCIEXYZ XYZ{m[0][j], m[1][j], m[2][j]};
        cmsXYZ2xyY(&xyY[j], &XYZ);
    }
    return cmsCIExyYTRIPLE{xyY[0], xyY[1], xyY[2]};
}

cmsHPROFILE profileWithCurve(const std::string& workingProfile, cmsToneCurve* curve)
{
    if (!curve) {
        return nullptr;
    }
    const cmsCIExyYTRIPLE primaries = primariesOf(ICCStore::instance()->rgbToXyzMatrix(workingProfile));
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// The decoding curve (encoded to linear) of gamma g with a toe of slope s,
// as the library's parametric type 5: Y = (a X + b)^g for X >= d, else c X.
cmsToneCurve* transferCurve(double gamma, double slope)
{
    GammaCurveParams p;
    ColorMath::solveGammaCurve(1.0 / gamma, slope, p);
    const double parameters[7] = {gamma,
                                  1.0 / (1.0 + p.offset),
                                  p.offset / (1.0 + p.offset),
                                  slope != 0.0 ? 1.0 / slope : 0.0,
                                  p.breakPoint,
                                  0.0,
                                  0.0};
    return cmsBuildParametricToneCurve(nullptr, 5, parameters);
}

} // namespace

cmsHPROFILE WorkingTransferCache::linearProfile(const std::string& workingProfile)
{
    if (profile && name == workingProfile) {
        return profile;
    }
    release();
    profile = profileWithCurve(workingProfile, cmsBuildGamma(nullptr, 1.0));
    name = workingProfile;
    return profile;
}

void WorkingTransferCache::release()
{
    if (profile) {
        cmsCloseProfile(profile);
        profile = nullptr;
    }
}

bool convertWorkingProfile(Imagefloat& image, int curveType, const std::string& workingProfile, double gamma,
                           double slope, WorkingTransferCache& cache, bool normaliseInput, bool normaliseOutput,
                           bool releaseCache)
{
    const bool usable = (curveType == 5 || curveType == -5) && gamma > 0.0 && std::isfinite(gamma) &&
                        std::isfinite(slope);
    cmsHPROFILE linear = usable ? cache.linearProfile(workingProfile) : nullptr;
    cmsHPROFILE curved = linear ? profileWithCurve(workingProfile, transferCurve(gamma, slope)) : nullptr;
    cmsHTRANSFORM transform = nullptr;
    if (curved) {
        // -5 writes the curve's encoding of linear values, 5 reads it.
        transform = curveType < 0 ? cmsCreateTransform(linear, TYPE_RGB_FLT, curved, TYPE_RGB_FLT,
                                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE)
                                  : cmsCreateTransform(curved, TYPE_RGB_FLT, linear, TYPE_RGB_FLT,
                                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        cmsCloseProfile(curved);
    }
    // The scalings happen whatever becomes of the curve, so a pair of calls
    // always gives back the range it was given.
    if (normaliseInput) {
        image.scaleToUnitRange();
    }
    if (transform) {
        image.applyColorTransform(transform);
        cmsDeleteTransform(transform);
    }
    if (normaliseOutput) {
        image.scaleToFullRange();
    }
    if (releaseCache) {
        cache.release();
    }
    return transform != nullptr;
}

} // namespace kxengine
