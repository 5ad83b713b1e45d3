/*
 * Defines two empty tables, const yet externally linked through the header's extern.
 */
#include "metadata/makernotetables.h"

namespace kxexif {

const TagDescriptor kodakDescriptors[] = {endRow()};
const TagDescriptor canonDescriptors[] = {endRow()};

} // namespace kxexif
