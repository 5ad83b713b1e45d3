// The Panasonic maker note: a 12-byte header and an IFD whose offsets count
// from the file's TIFF base. Its directory keeps the embedded-preview
// setting of the directory that holds it.
#include "metadata/makernotes/makernotetables.h"

namespace kxexif {

const TagDescriptor panasonicDescriptors[] = {
    // The lens name as the camera writes it.
    tagRow(0x0051, "LensType"),
    endRow(),
};

} // namespace kxexif
