// The store of 3D colour-lookup tables and its guarded cache.
#include "kxengine/colour/colorlut3dstore.h"

namespace kxengine {

// Hands out the one process-wide store and keeps its cache, a map from file name to table beside a
// list of names in order of use. Lookups leave both untouched. Destruction, purging, counting and
// changing the observer share one non-recursive lock, and observer calls run while it is held, so
// an observer must not call back into those methods.
ColorLut3DStore& ColorLut3DStore::instance()
{
    static ColorLut3DStore store;
    return store;
}

ColorLut3DStore::ColorLut3DStore() : tables(1)
{
    tables.max_load_factor(1.0f);
}

ColorLut3DStore::~ColorLut3DStore()
{
    std::lock_guard<std::mutex> guard(lock);
    if (observer) {
        // Goes from the least recently used name to the newest; a name without a map entry is
        // dropped without a call.
        while (!useOrder.empty()) {
            const std::string name = useOrder.back();
            const auto found = tables.find(name);
            if (found != tables.end()) {
                observer->entryDiscarded(name, found->second.table);
                tables.erase(found);
            }
            useOrder.pop_back();
        }
        observer->cacheDestroyed();
    }
}

ColorLut3DHandle ColorLut3DStore::tableFor(const std::string& fileName)
{
    // No reader for any table file: nothing to load and nothing to cache.
    (void)fileName;
    return ColorLut3DHandle();
}

void ColorLut3DStore::purgeCache()
{
    std::lock_guard<std::mutex> guard(lock);
    if (observer) {
        for (const auto& entry : tables) {
            observer->entryRemoved(entry.first, entry.second.table);
        }
    }
    useOrder.clear();
    tables.clear();
}

void ColorLut3DStore::setObserver(CacheObserver* newObserver)
{
    std::lock_guard<std::mutex> guard(lock);
    observer = newObserver;
}

std::size_t ColorLut3DStore::cachedCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return tables.size();
}

} // namespace kxengine
