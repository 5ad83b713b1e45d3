// Which position-dependent corrections a record switches on, and whether the
// transform stage has anything to do for a picture.
#include <cmath>

#include "kxengine/geometry/geometrymapping.h"
#include "kxengine/geometry/lensdatabase.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// NaN fails the comparison and so counts as zero here, although a NaN keystone amount does switch
// perspective on. The sign is ignored: -0.01 counts, 1e-16 does not.
bool nonZero(double value) { return std::fabs(value) > 1e-15; }

} // namespace

bool ImageOps::hasChromaticAberrationCorrection() const
{
    return nonZero(settings->caCorrection.Red) || nonZero(settings->caCorrection.Blue);
}

bool ImageOps::hasDistortionCorrection() const { return nonZero(settings->distortion.Amount); }

bool ImageOps::hasRotation() const { return nonZero(settings->rotation.Degree); }

bool ImageOps::hasPerspectiveCorrection() const
{
    return perspectiveMode(settings->perspective) != PerspectiveMode::None;
}

// An enabled filter at Strength 0 would multiply by 2^0 = 1 everywhere, so it counts as off; a
// negative Strength still counts.
bool ImageOps::hasGraduatedFilter() const
{
    return settings->graduatedFilter.Enabled && nonZero(settings->graduatedFilter.Strength);
}

bool ImageOps::hasPostCropVignette() const
{
    return settings->pcVignette.Enabled && nonZero(settings->pcVignette.Strength);
}

bool ImageOps::hasVignettingCorrection() const { return settings->vignetting.Amount != 0; }

bool ImageOps::usesLensProfileFile() const { return settings->lensProf.hasProfileFile(); }

bool ImageOps::usesLensDatabase() const { return settings->lensProf.usesLensDatabase(); }

// A lens-database mode counts here only if the lookup finds a lens, whereas movesPixels() counts
// the mode itself. With nothing else set and no lens found, this returns false although
// applyGeometryTransform would resample.
bool ImageOps::hasAnyGeometryChange(int fullWidth, int fullHeight, int rawRotationDegrees,
                                    const FramesMetaData* metadata) const
{
    bool lensFound = false;
    if (usesLensDatabase()) {
        // Only the null test matters; the returned correction is destroyed at once, and
        // applyGeometryTransform looks it up again for itself.
        lensFound = lookupLensModifier(LensDatabase::instance(), settings->lensProf, metadata, fullWidth, fullHeight,
                                       settings->coarseTransform, rawRotationDegrees) != nullptr;
    }
    if (hasChromaticAberrationCorrection() || hasDistortionCorrection() || hasRotation() ||
        hasPerspectiveCorrection() || hasGraduatedFilter() || hasPostCropVignette() || hasVignettingCorrection()) {
        return true;
    }
    return usesLensProfileFile() || lensFound;
}

} // namespace kxengine
