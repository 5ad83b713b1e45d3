// The process-wide lens database and the lens-database correction it builds
// for a picture's camera and lens. The lens library's wrapper waits for its
// tool: until then the database holds no data and no lookup finds a lens,
// which is also what every render of this program sees (the database is
// never loaded).
#pragma once

#include <memory>

namespace kxengine {

class FramesMetaData;
struct CoarseTransformSettings;
struct LensProfileSettings;

class LensDatabase {
public:
    static const LensDatabase& instance();

private:
    LensDatabase() = default;
};

// One lens-database correction, owned by the transform call that asked for it.
class LFModifier {
public:
    virtual ~LFModifier() = default;
};

// The correction for the picture's camera and lens, automatic or by the
// names of lensProf; none when nothing matches. width x height is the full
// picture; rawRotation is negative when not given.
std::unique_ptr<LFModifier> lookupLensModifier(const LensDatabase& database, const LensProfileSettings& lensProf,
                                               const FramesMetaData* metadata, int width, int height,
                                               const CoarseTransformSettings& coarseTransform, int rawRotation);

} // namespace kxengine
