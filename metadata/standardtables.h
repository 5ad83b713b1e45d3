// The standard descriptor tables: IFD0 (also every sub-IFD), the Exif IFD
// with the DNG tags, the GPS IFD and the Interoperability IFD.
#pragma once

#include "metadata/tagdescriptor.h"

namespace kxexif {

extern const TagDescriptor ifd0Descriptors[];
extern const TagDescriptor exifDescriptors[];
extern const TagDescriptor gpsDescriptors[];
extern const TagDescriptor interopDescriptors[];

} // namespace kxexif
