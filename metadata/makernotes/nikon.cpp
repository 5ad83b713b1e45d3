// The Nikon maker notes: the note of the newer cameras (an IFD behind a
// TIFF header of its own, or a plain IFD for the D1 family and the E990),
// whose ISO info is an array of byte cells, and the note of the E700 to E950.
#include <string>

#include "metadata/interpreter.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/makernotes/stopcodeiso.h"
#include "metadata/tagentry.h"

namespace kxexif {

namespace {

// The ISO of the shot: the second of the two 16-bit values (the first is 0).
class NAISOSpeedInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override { return std::to_string(tag->intValue(2, 0)); }
};

// The lens kind as four flags of the first byte: manual focus, D, G and VR.
class NALensTypeInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override
    {
        const int bits = tag->intValue(0, TAG_BYTE);
        const auto flag = [bits](const char* name, int bit) {
            return std::string(name) + " = " + ((bits >> bit) & 1 ? "Yes" : "No");
        };
        return flag("MF", 0) + ", " + flag("D", 1) + ", " + flag("G", 2) + ", " + flag("VR", 3);
    }
};

// The lens data block: its version (four digits) and the lens. The lens ids
// of the block are not named here, so the lens reads "Unknown" and readers
// name it from the lens ranges of the Lens row.
class NALensDataInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override
    {
        std::string version;
        if (const unsigned char* v = tag->bytesAt(0, 4)) {
            for (int i = 0; i < 4 && v[i] >= '0' && v[i] <= '9'; ++i) {
                version += static_cast<char>(v[i]);
            }
        }
        return "Version = " + (version.size() == 4 ? version : std::string("Unknown")) + ", Lens = Unknown";
    }
};

const NAISOSpeedInterpreter naISOSpeedInterpreter;
// The ISO info's ISO: a code in 1/12 stops, ISO 100 at 60, rounded.
const StopCodeISOInterpreter naISOInfoISOInterpreter(12, 5, true);
const NALensTypeInterpreter naLensTypeInterpreter;
const NALensDataInterpreter naLensDataInterpreter;

const TagDescriptor nikonISOInfoDescriptors[] = {
    tagRow(0, "ISO", 1, &naISOInfoISOInterpreter),
    endRow(),
};

} // namespace

const TagDescriptor nikonDescriptors[] = {
    tagRow(0x0002, "ISOSpeed", 1, &naISOSpeedInterpreter),
    tagRow(0x0025, "ISOInfo", 1, &defaultInterpreter, nikonISOInfoDescriptors),
    tagRow(0x0083, "LensType", 1, &naLensTypeInterpreter),
    // Four rationals: shortest and longest focal length, widest aperture at each.
    tagRow(0x0084, "Lens"),
    // Written into copies only without its keep flag (the EXIF block drops it).
    tagRow(0x0091, "ShotInfo"),
    tagRow(0x0098, "LensData", 1, &naLensDataInterpreter),
    endRow(),
};

const TagDescriptor nikonOldDescriptors[] = {endRow()};

} // namespace kxexif
