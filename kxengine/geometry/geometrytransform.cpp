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
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

// True rules out the shading-only pass, which has no position mapping. Both lens modes count by
// their setting alone, before it is known whether a correction exists.
bool ImageOps::movesPixels() const
{
    return hasChromaticAberrationCorrection() || hasDistortionCorrection() || hasRotation() ||
           hasPerspectiveCorrection() || usesLensProfileFile() || usesLensDatabase();
}

bool ImageOps::hasShadingCorrection() const
{
    return hasVignettingCorrection() || hasPostCropVignette() || hasGraduatedFilter();
}

// Picks one of two paths. With neither moved pixels nor shading set, control still reaches
// transformGeometry, which fills the destination. That path asserts that source and destination
// differ, so only a shading-only call can work in place.
void ImageOps::applyGeometryTransform(Imagefloat* source, Imagefloat* destination, int cx, int cy, int sx, int sy,
                                      int fullWidth, int fullHeight, int frameWidth, int frameHeight,
                                      const FramesMetaData* metadata, int rawRotationDegrees,
                                      bool sourceMayBeOverwritten)
{
    // Owns the correction until the function returns, because the mapping and the aberration pass
    // receive only raw pointers. It stays null when neither lens mode is on; the database takes
    // precedence over a profile file.
    std::unique_ptr<LensCorrection> correction;
    if (usesLensDatabase()) {
        correction = lookupLensModifier(LensDatabase::instance(), settings->lensProf, metadata, fullWidth,
                                        fullHeight, settings->coarseTransform, rawRotationDegrees);
    } else if (usesLensProfileFile()) {
        correction = shotProfileCorrection(LensProfileStore::instance().findProfile(settings->lensProf.LcpFile),
                                           metadata, fullWidth, fullHeight, settings->coarseTransform,
                                           rawRotationDegrees);
    }

    // A lens-database mode resamples even when no lens was found.
    if (!movesPixels() && hasShadingCorrection()) {
        applyShadingCorrections(source, destination, cx, cy, fullWidth, fullHeight, frameWidth, frameHeight);
        return;
    }

    // Record chromatic aberration forces high quality at any scale, since transformGeometry drops
    // the red and blue offsets without it. At scale 0.5 with no such correction, sampling is
    // bilinear and never logarithmic.
    const bool highQuality = hasChromaticAberrationCorrection() || scale == 1.0;
    std::unique_ptr<Imagefloat> intermediate;
    if (highQuality && correction && settings->lensProf.useCA && correction->isCACorrectionAvailable()) {
        intermediate = std::make_unique<Imagefloat>(destination->getWidth(), destination->getHeight());
        // Must come before transformGeometry writes through the new picture's row pointers.
        checkAllocated(*intermediate, destination->getWidth(), destination->getHeight(), "transform picture");
    }
    Imagefloat* target = intermediate ? intermediate.get() : destination;
    transformGeometry(highQuality, source, target, cx, cy, sx, sy, fullWidth, fullHeight, frameWidth, frameHeight,
                      correction.get(), sourceMayBeOverwritten);
    if (intermediate) {
        // The intermediate has the destination's size, so the same cx and cy locate its pixels in
        // the full picture. The destination is first written here on this path.
        correctLensChromaticAberration(intermediate.get(), destination, cx, cy, correction.get(),
                                       sourceMayBeOverwritten);
    }
}

} // namespace kxengine
