// Which metadata the output picture carries, read at the end of every
// render. Mode 0 copies the source's EXIF root; mode 1 hands the best EXIF
// directory and both edit maps to the writer's edit call (which writes
// nothing); any other mode writes no metadata. Both maps are ordered by
// byte-wise ascending key, so the order of insertion never matters to
// equality: equal sizes, then keys and values pair by pair.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kxengine/params/settingsfields.h"

namespace kxengine {

using MetadataExifEdits = std::map<std::string, std::string>;
using MetadataIptcEdits = std::map<std::string, std::vector<std::string>>;

} // namespace kxengine

#define KX_METADATA_FIELDS(F)                                          \
    F(int, Mode, 0, kxparams::Compared)                                \
    F(MetadataExifEdits, ExifEdits, MetadataExifEdits(), kxparams::Compared) \
    F(MetadataIptcEdits, IptcEdits, MetadataIptcEdits(), kxparams::Compared)

namespace kxengine {

struct MetadataSettings {
    KX_SETTINGS_FIELDS(MetadataSettings, KX_METADATA_FIELDS)
};

} // namespace kxengine
