/*
 * Keeps four fixed lists of names and looks names up by position. A list is a function-local
 * static, so every call returns a reference to the same vector instead of building a new one. The
 * four lookups pass their list to one shared range check, so the order of the entries is what
 * gives an index its meaning: inserting or moving a name changes what existing indices return.
 */
#include "kxengine/params/rawsettings.h"

#include <cstddef>

namespace kxengine {

namespace {

std::string nameAt(const std::vector<std::string>& names, int index)
{
    // Valid indices run from 0 to size - 1: in the secondary Bayer list 3 gives "lmmse", while 4
    // and -1 give an empty text.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) {
        return std::string();
    }
    return names[static_cast<std::size_t>(index)];
}

} // namespace

const std::vector<std::string>& bayerDemosaicMethods()
{
    static const std::vector<std::string> names{
        "amaze", "amazebilinear", "amazevng4", "rcd", "rcdbilinear", "rcdvng4", "dcb",
        "dcbbilinear", "dcbvng4", "lmmse", "igv", "ahd", "eahd", "hphd", "vng4", "fast",
        "mono", "pixelshift", "none"};
    return names;
}

const std::vector<std::string>& secondaryBayerMethods()
{
    static const std::vector<std::string> names{"amaze", "amazevng4", "rcdvng4", "lmmse"};
    return names;
}

const std::vector<std::string>& xtransDemosaicMethods()
{
    static const std::vector<std::string> names{"4-pass", "3-pass (best)", "2-pass", "1-pass (medium)",
                                                "fast", "mono", "none"};
    return names;
}

const std::vector<std::string>& flatFieldBlurTypes()
{
    static const std::vector<std::string> names{"Area Flatfield", "Vertical Flatfield", "Horizontal Flatfield",
                                                "V+H Flatfield"};
    return names;
}

std::string bayerDemosaicMethodName(int index)
{
    return nameAt(bayerDemosaicMethods(), index);
}

std::string secondaryBayerMethodName(int index)
{
    return nameAt(secondaryBayerMethods(), index);
}

std::string xtransDemosaicMethodName(int index)
{
    return nameAt(xtransDemosaicMethods(), index);
}

std::string flatFieldBlurTypeName(int index)
{
    return nameAt(flatFieldBlurTypes(), index);
}

} // namespace kxengine
