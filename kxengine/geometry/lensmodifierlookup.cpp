// Lookup of the lens-database correction of a picture: the camera and lens
// names from the metadata (automatic) or the record (manual), the picture's
// orientation against the sensor, and the memory of names that matched
// nothing.
#include <cstdio>

#include "kxengine/core/engineoptions.h"
#include "kxengine/geometry/lcpmapper.h"
#include "kxengine/geometry/lensdatabase.h"
#include "kxengine/params/coarsetransformsettings.h"
#include "kxengine/params/lensprofilesettings.h"
#include "kxengine/sources/framesdata.h"

namespace kxengine {

// Null covers two cases: something the lookup needs is absent, or the database gave no modifier.
// Only the second is passed to rememberUnmatched.
std::unique_ptr<LFModifier> lookupLensModifier(const LensDatabase& database, const LensProfileSettings& lensProf,
                                               const FramesMetaData* metadata, int width, int height,
                                               const CoarseTransformSettings& coarseTransform, int rawRotation)
{
    const double focalLength = metadata ? metadata->getFocalLen(0) : 0.0;
    std::string make;
    std::string model;
    std::string lens;
    if (lensProf.isAutoMatch()) {
        // The automatic match needs a focal length that is still above 0 after rounding to float.
        // The manual branch has no such test and goes on with 0 when there is no metadata.
        if (!metadata || static_cast<float>(focalLength) <= 0.f) {
            return nullptr;
        }
        make = metadata->getMake(0);
        model = metadata->getModel(0);
        lens = metadata->getLens(0);
    } else {
        make = lensProf.CameraMake;
        model = lensProf.CameraModel;
        lens = lensProf.Lens;
    }
    if (make.empty() || model.empty() || lens.empty()) {
        return nullptr;
    }
    // Focal length, aperture, distance and picture size are not in the key, so they play no part
    // in recognising an earlier miss. The mode is, because it decides whether the lens search is
    // tied to the camera.
    const LensDatabase::LookupKey key{lensProf.LcMode, make, model, lens};
    if (database.isUnmatched(key)) {
        return nullptr;
    }

    const LensDatabaseCamera camera = database.findCamera(make, model);
    // Only the automatic match searches among the camera's own lenses.
    const LensDatabaseLens found =
        database.findLens(lensProf.isAutoMatch() ? camera : LensDatabaseCamera(), lens);

    const SensorOrientation orientation = sensorOrientation(coarseTransform.Rotate, rawRotation);
    // The database gets the size as the sensor lies: a 4000 x 6000 upright picture is passed as
    // 6000 x 4000, together with swapXY. Only the local copies change.
    if (orientation.swapXY) {
        std::swap(width, height);
    }
    const float aperture = metadata ? static_cast<float>(metadata->getFNumber(0)) : 0.f;
    const float focusDistance = metadata ? metadata->getFocusDist(0) : 0.f;
    std::unique_ptr<LFModifier> modifier =
        database.createModifier(camera, found, static_cast<float>(focalLength), aperture, focusDistance, width,
                                height, orientation.swapXY);

    if (engineOptions && engineOptions->verbose) {
        std::printf("LENSFUN:\n  camera: %s\n  lens: %s\n  correction: %s\n", camera.displayName().c_str(),
                    found.displayName().c_str(), modifier ? modifier->correctionSummary().c_str() : "NONE");
        std::fflush(stdout);
    }
    if (!modifier) {
        database.rememberUnmatched(key);
    }
    return modifier;
}

} // namespace kxengine
