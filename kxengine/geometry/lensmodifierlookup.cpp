// Lookup of the lens-database correction of a picture.
#include "kxengine/geometry/lensdatabase.h"

namespace kxengine {

const LensDatabase& LensDatabase::instance()
{
    static const LensDatabase database;
    return database;
}

std::unique_ptr<LFModifier> lookupLensModifier(const LensDatabase& database, const LensProfileSettings& lensProf,
                                               const FramesMetaData* metadata, int width, int height,
                                               const CoarseTransformSettings& coarseTransform, int rawRotation)
{
    // Waits for its tool (the lens-database wrapper): no lens is found.
    (void)database, (void)lensProf, (void)metadata, (void)width, (void)height, (void)coarseTransform,
        (void)rawRotation;
    return nullptr;
}

} // namespace kxengine
