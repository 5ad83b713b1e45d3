// The Pentax maker note (also of the Ricoh-made Pentax cameras and of the
// Pentax DNG private data): an IFD whose arrays are tables of byte cells
// (32-bit cells for the camera info); the shake-reduction and AE info
// tables are chosen by the array's count, the lens info's first cell by model.
#include <cmath>
#include <string>

#include "metadata/makernotes/makerlensinterpreter.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/numbertext.h"
#include "metadata/tagentry.h"

namespace kxexif {

namespace {

// The ISO code: codes 3 to 45 step the nominal ISO scale by thirds of a
// stop from 50; codes 50, 100 and 200 are the ISO itself. Other codes
// show as stored.
class PAISOInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override
    {
        static constexpr int kThirds[] = {50,     64,     80,     100,    125,    160,    200,    250,    320,
                                          400,    500,    640,    800,    1000,   1250,   1600,   2000,   2500,
                                          3200,   4000,   5000,   6400,   8000,   10000,  12800,  16000,  20000,
                                          25600,  32000,  40000,  51200,  64000,  80000,  102400, 128000, 160000,
                                          204800, 256000, 320000, 409600, 512000, 640000, 819200};
        constexpr int kFirstCode = 3;
        constexpr int kCodes = static_cast<int>(sizeof kThirds / sizeof kThirds[0]);
        const int code = tag->intValue(0, 0);
        if (code >= kFirstCode && code < kFirstCode + kCodes) {
            return std::to_string(kThirds[code - kFirstCode]);
        }
        if (code == 50 || code == 100 || code == 200) {
            return std::to_string(code);
        }
        return tag->formatRaw(0);
    }
};

// The focal length in hundredths of a millimetre.
class PAFocalLengthInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override
    {
        return formatFixed(tag->doubleValue(0), 1) + " mm";
    }
    double readDouble(const TagEntry* tag, int offset) const override
    {
        return Interpreter::readDouble(tag, offset) / 100.0;
    }
};

// The lens info's focal length: a byte v, 10 × (v >> 2) × 4^((v & 3) − 2) mm.
class PALensFocalLengthInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override
    {
        return formatFixed(tag->doubleValue(0), 1) + " mm";
    }
    double readDouble(const TagEntry* tag, int offset) const override
    {
        const int v = Interpreter::readInt(tag, offset, TAG_BYTE);
        return 10.0 * (v >> 2) * std::pow(4.0, (v & 3) - 2);
    }
};

// The lens type: a series byte and a model byte. Only the series without a
// lens chip are named; other lenses read "Unknown".
class PALensTypeInterpreter : public MakerLensInterpreter {
public:
    PALensTypeInterpreter()
        : MakerLensInterpreter({{0 << 8, "M-42 or No Lens"},
                                {1 << 8, "K or M Lens"},
                                {2 << 8, "A Series Lens"},
                                {3 << 8, "Sigma"}})
    {
    }

protected:
    int lensId(const TagEntry* tag) const override
    {
        return tag->intValue(0, TAG_BYTE) << 8 | tag->intValue(1, TAG_BYTE);
    }
};

const PAISOInterpreter paISOInterpreter;
const PAFocalLengthInterpreter paFocalLengthInterpreter;
const PALensFocalLengthInterpreter paLensFocalLengthInterpreter;
const PALensTypeInterpreter paLensTypeInterpreter;

const TagDescriptor pentaxLensCorrDescriptors[] = {endRow()};
const TagDescriptor pentaxCameraSettingsDescriptors[] = {endRow()};
// Cells count from the lens data, behind the lens type.
const TagDescriptor pentaxLensInfoDescriptors[] = {
    tagRow(9, "FocalLength", 1, &paLensFocalLengthInterpreter),
    endRow(),
};
const TagDescriptor pentaxFlashInfoDescriptors[] = {endRow()};
const TagDescriptor pentaxCameraInfoDescriptors[] = {endRow()};
const TagDescriptor pentaxBatteryInfoDescriptors[] = {endRow()};
const TagDescriptor pentaxLensInfoQDescriptors[] = {endRow()};

} // namespace

const TagDescriptor pentaxShakeReductionDescriptors[] = {endRow()};
const TagDescriptor pentaxShakeReduction2Descriptors[] = {endRow()};
const TagDescriptor pentaxAeInfoDescriptors[] = {endRow()};
const TagDescriptor pentaxAeInfo2Descriptors[] = {endRow()};
const TagDescriptor pentaxAeInfo3Descriptors[] = {endRow()};

const TagDescriptor pentaxDescriptors[] = {
    tagRow(0x0008, "Quality"),
    tagRow(0x0014, "ISO", 1, &paISOInterpreter),
    tagRow(0x001D, "FocalLength", 1, &paFocalLengthInterpreter),
    tagRow(0x0034, "DriveMode"),
    tagRow(0x003F, "LensType", 1, &paLensTypeInterpreter),
    tagRow(0x005C, "ShakeReductionInfo", 1, &defaultInterpreter, pentaxShakeReductionDescriptors),
    tagRow(0x007D, "LensCorr", 1, &defaultInterpreter, pentaxLensCorrDescriptors),
    tagRow(0x0085, "HDR"),
    tagRow(0x0205, "CameraSettings", 1, &defaultInterpreter, pentaxCameraSettingsDescriptors),
    tagRow(0x0206, "AEInfo", 1, &defaultInterpreter, pentaxAeInfoDescriptors),
    tagRow(0x0207, "LensInfo", 1, &defaultInterpreter, pentaxLensInfoDescriptors),
    tagRow(0x0208, "FlashInfo", 1, &defaultInterpreter, pentaxFlashInfoDescriptors),
    tagRow(0x0215, "CameraInfo", 1, &defaultInterpreter, pentaxCameraInfoDescriptors),
    tagRow(0x0216, "BatteryInfo", 1, &defaultInterpreter, pentaxBatteryInfoDescriptors),
    tagRow(0x0239, "LensInfoQ", 1, &defaultInterpreter, pentaxLensInfoQDescriptors),
    endRow(),
};

} // namespace kxexif
