// The process-wide store of 3D colour-lookup tables (film simulation), by
// file name. The output step purges its cache after the RGB stage when film
// simulation names a file.
#pragma once

namespace kxengine {

class ColorLut3DStore {
public:
    // Created on first use (thread-safe), destroyed at program exit.
    static ColorLut3DStore& instance();

    // Empties the cache.
    void purgeCache();

private:
    ColorLut3DStore() = default;
    ColorLut3DStore(const ColorLut3DStore&) = delete;
    ColorLut3DStore& operator=(const ColorLut3DStore&) = delete;
};

} // namespace kxengine
