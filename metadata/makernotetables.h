// The maker-note descriptor tables that the standard reader names itself:
// the Kodak IFD of IFD0 and the Canon maker note that CIFF heaps fill. Their rows come
// with the maker-note interpreters; until then each holds its end row only,
// so their tags read without descriptor.
#pragma once

#include "metadata/tagdescriptor.h"

namespace kxexif {

extern const TagDescriptor kodakDescriptors[];
extern const TagDescriptor canonDescriptors[];

} // namespace kxexif
