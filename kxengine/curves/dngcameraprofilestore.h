// The process-wide store of DNG camera profiles, by file name. Each file is
// read once: a profile that loads is kept until program exit, and a file
// that fails is remembered as failed, so it is neither read nor reported
// again. Overlapping jobs reach the store from their own threads: the cache
// is guarded by one lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kxengine/curves/dngcameraprofile.h"

namespace kxengine {

class DngCameraProfileStore {
public:
    // Created on first use (thread-safe), destroyed at program exit.
    static DngCameraProfileStore& instance();

    DngCameraProfileStore() = default;
    DngCameraProfileStore(const DngCameraProfileStore&) = delete;
    DngCameraProfileStore& operator=(const DngCameraProfileStore&) = delete;

    // The valid profile read from the file, or null. A profile read now is
    // announced by "DCP profile '<name>' loaded from disk" when the engine
    // is verbose.
    const DngCameraProfile* profileFor(const std::string& fileName);

private:
    std::mutex lock;
    // Null for a file that did not give a valid profile.
    std::map<std::string, std::unique_ptr<DngCameraProfile>> profileCache;
};

} // namespace kxengine
