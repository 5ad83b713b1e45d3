// The process-wide store the transform asks for a lens profile by its file
// name. Nothing fills it: every name answers no profile (null), so the
// transform builds no profile correction. Safe to use from any thread.
#pragma once

#include <memory>
#include <string>

#include "kxengine/geometry/lensprofile.h"

namespace kxengine {

class LensProfileStore {
public:
    explicit LensProfileStore(unsigned capacity) : capacity(capacity) {}
    LensProfileStore(const LensProfileStore&) = delete;
    LensProfileStore& operator=(const LensProfileStore&) = delete;

    // Built on first use with capacity 32, released at exit.
    static LensProfileStore& instance();

    // The profile stored for fileName; null for every name.
    std::shared_ptr<const LensProfile> findProfile(const std::string& fileName) const;

    const unsigned capacity;
};

} // namespace kxengine
