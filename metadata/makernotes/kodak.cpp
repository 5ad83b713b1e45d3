// The Kodak IFD of IFD0 (tag KodakIFD): its textual info block holds the
// exposure values of cameras that leave them out of the Exif directory.
#include "metadata/makernotes/makernotetables.h"

namespace kxexif {

const TagDescriptor kodakDescriptors[] = {
    // Lines of "key: value".
    tagRow(0x03F1, "TextualInfo"),
    endRow(),
};

} // namespace kxexif
