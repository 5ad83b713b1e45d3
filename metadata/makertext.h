// The camera texts that maker-specific reading goes by, taken from the top
// directory of the tag being read (empty when the tag has none).
#pragma once

#include <string>

namespace kxexif {

class TagEntry;

// The display text of the first tag of that name in or below the top directory.
std::string cameraText(const TagEntry& tag, const char* name);
// The raw text of the top directory's own tag of that name.
std::string cameraRawText(const TagEntry& tag, const char* name);

} // namespace kxexif
