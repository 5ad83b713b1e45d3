// Entry of the transform stage: the lens correction of the picture, then the
// shading-only pass (in place when the caller allows) or the resampling
// transform into a new picture, with the correction's own chromatic-
// aberration pass after it when the correction offers one.
#include <memory>

#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/geometry/lcpmapper.h"
#include "kxengine/geometry/lensdatabase.h"
#include "kxengine/geometry/lensprofilestore.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/sources/framesdata.h"

namespace kxengine {

namespace {

// The profile-file correction, or none: no profile in the store, or a shot
// without a focal length (the profile's frames are chosen by it).
std::unique_ptr<LensCorrection> profileCorrection(const ProcessingSettings& settings,
                                                  const FramesMetaData* metadata, int W, int H,
                                                  int rawRotationDegrees)
{
    const std::shared_ptr<const LensProfile> profile =
        LensProfileStore::instance().findProfile(settings.lensProf.LcpFile);
    const float focalLength = metadata ? static_cast<float>(metadata->getFocalLen(0)) : 0.f;
    if (!profile || !(focalLength > 0.f)) {
        return nullptr;
    }
    return std::make_unique<LCPMapper>(profile, focalLength, static_cast<float>(metadata->getFocalLen35mm(0)),
                                       metadata->getFocusDist(0), static_cast<float>(metadata->getFNumber(0)),
                                       false, false, W, H, settings.coarseTransform, rawRotationDegrees);
}

} // namespace

bool ImageOps::movesPixels() const
{
    return hasChromaticAberrationCorrection() || hasDistortionCorrection() || hasRotation() ||
           hasPerspectiveCorrection() || usesLensProfileFile() || usesLensDatabase();
}

bool ImageOps::hasShadingCorrection() const
{
    return hasVignettingCorrection() || hasPostCropVignette() || hasGraduatedFilter();
}

void ImageOps::applyGeometryTransform(Imagefloat* source, Imagefloat* destination, int cx, int cy, int sx, int sy,
                                      int fullWidth, int fullHeight, int frameWidth, int frameHeight,
                                      const FramesMetaData* metadata, int rawRotationDegrees,
                                      bool sourceMayBeOverwritten)
{
    std::unique_ptr<LensCorrection> correction;
    if (usesLensDatabase()) {
        correction = lookupLensModifier(LensDatabase::instance(), settings->lensProf, metadata, fullWidth,
                                        fullHeight, settings->coarseTransform, rawRotationDegrees);
    } else if (usesLensProfileFile()) {
        correction = profileCorrection(*settings, metadata, fullWidth, fullHeight, rawRotationDegrees);
    }

    // A lens-database mode resamples even when no lens was found.
    if (!movesPixels() && hasShadingCorrection()) {
        applyShadingCorrections(source, destination, cx, cy, fullWidth, fullHeight, frameWidth, frameHeight);
        return;
    }

    const bool highQuality = hasChromaticAberrationCorrection() || scale == 1.0;
    std::unique_ptr<Imagefloat> intermediate;
    if (highQuality && correction && settings->lensProf.useCA && correction->isCACorrectionAvailable()) {
        intermediate = std::make_unique<Imagefloat>(destination->getWidth(), destination->getHeight());
        checkAllocated(*intermediate, destination->getWidth(), destination->getHeight(), "transform picture");
    }
    Imagefloat* target = intermediate ? intermediate.get() : destination;
    transformGeometry(highQuality, source, target, cx, cy, sx, sy, fullWidth, fullHeight, frameWidth, frameHeight,
                      correction.get(), sourceMayBeOverwritten);
    if (intermediate) {
        correctLensChromaticAberration(intermediate.get(), destination, cx, cy, correction.get(),
                                       sourceMayBeOverwritten);
    }
}

} // namespace kxengine
