// No maker is recognised yet: every step answers "not handled".
#include "metadata/makerreading.h"

namespace kxexif {

bool readMakerNote(TagEntry&, ParseContext&, long, int)
{
    return false;
}

bool readMakerArray(TagEntry&, ParseContext&, long)
{
    return false;
}

bool readDngPrivateData(TagEntry&, ParseContext&, long)
{
    return false;
}

bool readEmbeddedPreview(TagEntry&, ParseContext&, long)
{
    return false;
}

bool followsFirstOffsetOnly(const TagDescriptor*)
{
    return false;
}

void applyBrandFixes(TagDirectory&, ParseContext&) {}

} // namespace kxexif
