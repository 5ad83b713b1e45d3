// The process-wide store of 3D colour-lookup tables (film simulation), by
// file name, with a cache of at most `capacity` tables. No table file format
// is known, so every request answers with an empty handle and the cache stays
// empty. The output step purges the cache after the RGB stage when film
// simulation names a file. Overlapping jobs reach the store from their own
// threads: the cache is guarded by one lock.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "kxengine/colour/colorlut3d.h"

namespace kxengine {

// What the cache tells of its entries. Nothing in the program implements it.
class CacheObserver {
public:
    virtual ~CacheObserver() = default;
    // Dropped when the store goes away.
    virtual void entryDiscarded(const std::string& fileName, const ColorLut3DHandle& table) = 0;
    // Pushed out by a newer entry.
    virtual void entryDisplaced(const std::string& fileName, const ColorLut3DHandle& table) = 0;
    // Removed by a purge.
    virtual void entryRemoved(const std::string& fileName, const ColorLut3DHandle& table) = 0;
    virtual void cacheDestroyed() = 0;
};

class ColorLut3DStore {
public:
    // Created on first use (thread-safe), destroyed at program exit.
    static ColorLut3DStore& instance();

    // Capacity 1, no observer, an empty cache.
    ColorLut3DStore();
    // Tells the observer of each entry still cached, then that the cache is gone.
    ~ColorLut3DStore();
    ColorLut3DStore(const ColorLut3DStore&) = delete;
    ColorLut3DStore& operator=(const ColorLut3DStore&) = delete;

    // The table of a file: always an empty handle, for any name.
    ColorLut3DHandle tableFor(const std::string& fileName);

    // Empties the cache, telling the observer of each entry.
    void purgeCache();

    void setObserver(CacheObserver* newObserver);
    std::size_t cachedCount() const;

private:
    using UseOrder = std::list<std::string>;
    struct Entry {
        ColorLut3DHandle table;
        UseOrder::iterator place;
    };

    mutable std::mutex lock;
    std::uint32_t capacity = 1;
    CacheObserver* observer = nullptr;
    std::unordered_map<std::string, Entry> tables;
    // File names, most recently used first.
    UseOrder useOrder;
};

} // namespace kxengine
