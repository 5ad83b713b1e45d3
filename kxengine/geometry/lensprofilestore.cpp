// The lens-profile store: one instance for the process, holding no profile.
#include "kxengine/geometry/lensprofilestore.h"

namespace kxengine {

LensProfileStore& LensProfileStore::instance()
{
    static LensProfileStore store(32);
    return store;
}

LensProfileStore::~LensProfileStore()
{
    if (onDiscard) {
        for (const Entry& entry : entries) {
            onDiscard(entry.fileName, *entry.profile);
        }
    }
}

std::shared_ptr<const LensProfile> LensProfileStore::findProfile(const std::string& fileName) const
{
    (void)fileName;
    return nullptr;
}

} // namespace kxengine
