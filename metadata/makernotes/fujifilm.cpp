// The Fujifilm maker note: a 12-byte header and a little-endian IFD whose
// offsets count from the note's start. No row of it is looked up, so its
// tags read without descriptor (and are dropped when read with filtering).
#include "metadata/makernotes/makernotetables.h"

namespace kxexif {

const TagDescriptor fujifilmDescriptors[] = {endRow()};

} // namespace kxexif
