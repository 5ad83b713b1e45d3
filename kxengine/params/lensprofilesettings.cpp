/*
 * Translates the lens correction mode between its index and its text. Both directions go through
 * one table in which the position of a name is its index, so they cannot drift apart.
 */
#include "kxengine/params/lensprofilesettings.h"

namespace kxengine {

const std::vector<std::string>& LensProfileSettings::modeNames()
{
    // The order is fixed by the header's tests on LcMode: 1 and 2 must stay the two database
    // matches and 3 the profile file. Add new names at the end.
    static const std::vector<std::string> names{"none", "lfauto", "lfmanual", "lcp"};
    return names;
}

std::string LensProfileSettings::modeName(int index)
{
    const std::vector<std::string>& names = modeNames();
    // The range test comes before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(names.size())) {
        return std::string();
    }
    return names[static_cast<std::size_t>(index)];
}

int LensProfileSettings::modeFromName(const std::string& name)
{
    const std::vector<std::string>& names = modeNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<int>(i);
        }
    }
    // An unknown text gives the same 0 as "none", so a caller cannot tell the two apart from the
    // result.
    return 0;
}

} // namespace kxengine
