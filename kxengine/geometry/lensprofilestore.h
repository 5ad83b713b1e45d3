// The process-wide store the transform asks for a lens profile by its file
// name. Nothing fills it: every name answers no profile (null), so the
// transform builds no profile correction. Safe to use from any thread.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "kxengine/geometry/lensprofile.h"

namespace kxengine {

class LensProfileStore {
public:
    // Told about every entry still held when the store is torn down.
    using DiscardHook = std::function<void(const std::string& fileName, const LensProfile& profile)>;

    explicit LensProfileStore(unsigned capacity, DiscardHook onDiscard = {})
        : capacity(capacity), onDiscard(std::move(onDiscard))
    {
    }
    ~LensProfileStore();
    LensProfileStore(const LensProfileStore&) = delete;
    LensProfileStore& operator=(const LensProfileStore&) = delete;

    // Built on first use with capacity 32, released at exit.
    static LensProfileStore& instance();

    // The profile stored for fileName; null for every name.
    std::shared_ptr<const LensProfile> findProfile(const std::string& fileName) const;

    const unsigned capacity;

private:
    struct Entry {
        std::string fileName;
        std::shared_ptr<const LensProfile> profile;
    };

    DiscardHook onDiscard;
    // Entries in the order they came, and the map into that list. No
    // operation adds one, so both stay empty.
    std::list<Entry> entries;
    std::unordered_map<std::string, std::list<Entry>::iterator> byFileName;
};

} // namespace kxengine
