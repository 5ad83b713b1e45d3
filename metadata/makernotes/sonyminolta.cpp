// The Sony maker note (an IFD, behind a 12-byte "SONY DSC" header or
// without one) with its camera-settings and camera-info arrays, whose cell
// tables the reader chooses by count, and the Minolta and Konica Minolta
// maker note, also found inside Sony notes.
#include "metadata/makernotes/makerlensinterpreter.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/tagentry.h"

namespace kxexif {

namespace {

// The lens id of Sony and Minolta A-mount cameras, a 32-bit value, shared
// by both notes. The ids are not named here: every lens reads "Unknown",
// and readers name it from the Exif directory's lens model.
class SALensIDInterpreter : public MakerLensInterpreter {
protected:
    int lensId(const TagEntry* tag) const override { return tag->intValue(0, 0); }
};

const SALensIDInterpreter saLensIDInterpreter;

const TagDescriptor sonyTag9405Descriptors[] = {endRow()};

} // namespace

const TagDescriptor minoltaDescriptors[] = {
    tagRow(0x010C, "LensID", 1, &saLensIDInterpreter),
    endRow(),
};

const TagDescriptor sonyCameraSettingsDescriptors[] = {endRow()};
const TagDescriptor sonyCameraSettings2Descriptors[] = {endRow()};
const TagDescriptor sonyCameraSettings3Descriptors[] = {endRow()};
const TagDescriptor sonyCameraInfoDescriptors[] = {endRow()};
const TagDescriptor sonyAfMicroAdjustDescriptors[] = {endRow()};

const TagDescriptor sonyDescriptors[] = {
    tagRow(0x0010, "CameraInfo", 1, &defaultInterpreter, sonyCameraInfoDescriptors),
    tagRow(0x0114, "SonyCameraSettings", 1, &defaultInterpreter, sonyCameraSettingsDescriptors),
    tagRow(0x9405, "Tag9405", 1, &defaultInterpreter, sonyTag9405Descriptors),
    tagRow(0xB027, "LensID", 1, &saLensIDInterpreter),
    tagRow(0xB028, "MinoltaMakerNote", 1, &defaultInterpreter, minoltaDescriptors),
    endRow(),
};

} // namespace kxexif
