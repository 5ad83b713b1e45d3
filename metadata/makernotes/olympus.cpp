// The Olympus maker note: an IFD behind an 8-byte header (offsets from the
// file's TIFF base) or a 12-byte one (offsets from the note's start, byte
// order in the header). Its sub-IFD tags follow their first offset only.
#include "metadata/makernotes/makerlensinterpreter.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/tagentry.h"

namespace kxexif {

namespace {

// The equipment's lens type: maker, model and sub-model bytes (bytes 0, 2
// and 3). Olympus lens ids are not named here: every lens reads "Unknown",
// and readers name it from the Exif directory's lens model.
class OLLensTypeInterpreter : public MakerLensInterpreter {
protected:
    int lensId(const TagEntry* tag) const override
    {
        return tag->intValue(0, TAG_BYTE) << 16 | tag->intValue(2, TAG_BYTE) << 8 | tag->intValue(3, TAG_BYTE);
    }
};

const OLLensTypeInterpreter olLensTypeInterpreter;

const TagDescriptor olympusEquipmentDescriptors[] = {
    tagRow(0x0201, "LensType", 1, &olLensTypeInterpreter),
    endRow(),
};
const TagDescriptor olympusCameraSettingsDescriptors[] = {endRow()};
const TagDescriptor olympusRawDevelopmentDescriptors[] = {endRow()};
const TagDescriptor olympusRawDev2Descriptors[] = {endRow()};
const TagDescriptor olympusImageProcessingDescriptors[] = {endRow()};
const TagDescriptor olympusFocusInfoDescriptors[] = {endRow()};

} // namespace

const TagDescriptor olympusDescriptors[] = {
    tagRow(0x2010, "Equipment", 1, &defaultInterpreter, olympusEquipmentDescriptors),
    tagRow(0x2020, "CameraSettings", 1, &defaultInterpreter, olympusCameraSettingsDescriptors),
    tagRow(0x2030, "RawDevelopment", 1, &defaultInterpreter, olympusRawDevelopmentDescriptors),
    tagRow(0x2031, "RawDev2", 1, &defaultInterpreter, olympusRawDev2Descriptors),
    tagRow(0x2040, "ImageProcessing", 1, &defaultInterpreter, olympusImageProcessingDescriptors),
    tagRow(0x2050, "FocusInfo", 1, &defaultInterpreter, olympusFocusInfoDescriptors),
    endRow(),
};

} // namespace kxexif
