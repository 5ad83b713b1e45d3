// Reading IFDs out of a file: one directory at a position, when the parse
// context allows it (not read before with this table, within the caps).
#pragma once

#include <memory>

#include "metadata/tagdirectory.h"

namespace kxexif {

class ParseContext;

// The IFD at position (its offsets counting from base), or null when the
// context refuses it or its entry count cannot be read. The stream's
// position afterwards is unspecified.
std::unique_ptr<TagDirectory> readDirectoryAt(ParseContext& context, TagDirectory* parent, long position, long base,
                                              const TagDescriptor* table, int byteOrder, bool filterByTable,
                                              bool parseEmbeddedPreview);

} // namespace kxexif
