// The record of one frame. The values come from the frame's directories;
// a frame without a directory keeps every default.

#include "kxengine/sources/framedata.h"

#include "metadata/tagdirectory.h"

namespace kxengine {

FrameData::FrameData(kxexif::TagDirectory* frameDirectory, kxexif::TagDirectory* frameRoot,
                     kxexif::TagDirectory* firstRoot)
    : frameDirectory(frameDirectory)
{
    // Deriving the values from the tags needs the tag names and their
    // interpreters, which come with the metadata reader.
    (void)frameRoot;
    (void)firstRoot;
}

FrameData::~FrameData() = default;

bool FrameData::hasExif() const
{
    return frameDirectory && frameDirectory->entryCount() > 0;
}

std::string FrameData::imageTypeName() const
{
    if (isPixelShift) {
        return "PS";
    }
    return isHdr ? "HDR" : "STD";
}

} // namespace kxengine
