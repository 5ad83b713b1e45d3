// The store of 3D colour-lookup tables.
#include "kxengine/colour/colorlut3dstore.h"

namespace kxengine {

ColorLut3DStore& ColorLut3DStore::instance()
{
    static ColorLut3DStore store;
    return store;
}

void ColorLut3DStore::purgeCache()
{
    // Waits for its tool (the 3D colour-lookup tables and their cache).
}

} // namespace kxengine
