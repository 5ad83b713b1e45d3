/*
 * Borrows the settings record, but deletes a held colour transform on destruction.
 */
#include "kxengine/ops/imageops.h"

namespace kxengine {

ImageOps::ImageOps(const ProcessingSettings* settings) : settings(settings) {}

ImageOps::~ImageOps()
{
    if (workingTransform) {
        cmsDeleteTransform(workingTransform);
    }
}

} // namespace kxengine
