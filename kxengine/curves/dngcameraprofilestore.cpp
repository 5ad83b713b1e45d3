// The camera-profile store and its guarded cache.
#include "kxengine/curves/dngcameraprofilestore.h"

#include <cstdio>

#include "kxengine/core/engineoptions.h"

namespace kxengine {

// The singleton hands out borrowed pointers: profileFor looks the name up, loads on a miss and
// stores the result, and no entry is erased here.
DngCameraProfileStore& DngCameraProfileStore::instance()
{
    static DngCameraProfileStore store;
    return store;
}

const DngCameraProfile* DngCameraProfileStore::profileFor(const std::string& fileName)
{
    // Held during the file read too, so overlapping requests for one name load it once while other
    // lookups wait.
    std::lock_guard<std::mutex> guard(lock);
    const auto cached = profileCache.find(fileName);
    if (cached != profileCache.end()) {
        return cached->second.get();
    }
    auto profile = std::make_unique<DngCameraProfile>(fileName);
    if (!profile->isValid()) {
        profile.reset();
    } else if (engineOptions && engineOptions->verbose) {
        std::printf("DCP profile '%s' loaded from disk\n", fileName.c_str());
    }
    return profileCache.emplace(fileName, std::move(profile)).first->second.get();
}

} // namespace kxengine
