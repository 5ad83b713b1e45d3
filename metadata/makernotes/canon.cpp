// The Canon maker note: a plain IFD whose arrays (camera settings, shot
// info and the rest) are read as tables of 16-bit cells (32-bit for the
// aspect info and the AF fine tune). The CIFF reader fills the same table
// from the blocks of a CIFF heap.
#include "metadata/makernotes/makerlensinterpreter.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/makernotes/stopcodeiso.h"
#include "metadata/tagentry.h"

namespace kxexif {

namespace {

// The lens id of the camera settings' cell 22. Canon's lens ids are not
// named here: an id reads "Unknown", and the camera's own lens model text
// (row LensID) names the lens.
class CALensTypeInterpreter : public MakerLensInterpreter {
protected:
    int lensId(const TagEntry* tag) const override { return tag->intValue(0, 0); }
};

const CALensTypeInterpreter caLensTypeInterpreter;
// The base ISO of the shot info: a code in 1/32 stops, ISO 100 at 160,
// truncated as the CIFF reader truncates the ISO of the same code.
const StopCodeISOInterpreter caBaseISOInterpreter(32, 5, false);

const TagDescriptor canonCameraSettingsDescriptors[] = {
    tagRow(22, "LensType", 1, &caLensTypeInterpreter),
    endRow(),
};
const TagDescriptor canonFocalLengthDescriptors[] = {endRow()};
const TagDescriptor canonShotInfoDescriptors[] = {
    tagRow(2, "BaseISO", 1, &caBaseISOInterpreter),
    endRow(),
};
const TagDescriptor canonPanoramaDescriptors[] = {endRow()};
const TagDescriptor canonFileInfoDescriptors[] = {endRow()};
const TagDescriptor canonCropInfoDescriptors[] = {endRow()};
const TagDescriptor canonAspectInfoDescriptors[] = {endRow()};
const TagDescriptor canonProcessingInfoDescriptors[] = {endRow()};
const TagDescriptor canonAfMicroAdjDescriptors[] = {endRow()};

} // namespace

const TagDescriptor canonDescriptors[] = {
    tagRow(0x0001, "CanonCameraSettings", 1, &defaultInterpreter, canonCameraSettingsDescriptors),
    tagRow(0x0002, "CanonFocalLength", 1, &defaultInterpreter, canonFocalLengthDescriptors),
    tagRow(0x0004, "CanonShotInfo", 1, &defaultInterpreter, canonShotInfoDescriptors),
    tagRow(0x0005, "CanonPanorama", 1, &defaultInterpreter, canonPanoramaDescriptors),
    tagRow(0x000F, "CustomFunctions"),
    tagRow(0x0012, "CanonAFInfo"),
    tagRow(0x0093, "CanonFileInfo", 1, &defaultInterpreter, canonFileInfoDescriptors),
    // The camera's own text of the lens model.
    tagRow(0x0095, "LensID"),
    tagRow(0x0098, "CropInfo", 1, &defaultInterpreter, canonCropInfoDescriptors),
    tagRow(0x009A, "AspectInfo", 1, &defaultInterpreter, canonAspectInfoDescriptors),
    tagRow(0x00A0, "ProcessingInfo", 1, &defaultInterpreter, canonProcessingInfoDescriptors),
    tagRow(0x00A9, "ColorBalance"),
    tagRow(0x00E0, "SensorInfo"),
    tagRow(0x4013, "AFMicroAdj", 1, &defaultInterpreter, canonAfMicroAdjDescriptors),
    endRow(),
};

} // namespace kxexif
