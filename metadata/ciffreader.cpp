// The Canon CIFF heap reader of MetadataFileParser: camera texts, exposure
// values and time stamps become standard tags, and the Canon blocks become
// tags of a Canon maker note under the Exif directory. Heaps nest; each
// level reads only inside its parent heap, each heap once.
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "metadata/byteorder.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/metadatafileparser.h"
#include "metadata/metadatastream.h"
#include "metadata/numbertext.h"
#include "metadata/parsecontext.h"
#include "metadata/standardtables.h"

namespace kxexif {

namespace {

// A heap whose table claims more records than this is refused as a whole.
constexpr int kMaxRecords = 100;
// Two bytes of type, four of size and four of offset, all little-endian.
constexpr int kRecordSize = 10;
constexpr int kTextLimit = 64;
// Bias, tv and av can properly be 0 or negative, so neither can mark a missing value. The number
// is exact in a double, so comparing with == and != works.
constexpr double kUnset = -1000.0;
// Marks heaps among the directories a context has read.
constexpr TagDescriptor kCiffHeap = endRow();

// Named Canon blocks that are kept whole as maker-note tags.
struct CanonBlock {
    int type;
    const char* name;
};
constexpr CanonBlock kCanonBlocks[] = {
    {0x102D, "CanonCameraSettings"}, {0x102A, "CanonShotInfo"}, {0x1029, "CanonFocalLength"},
    {0x1031, "SensorInfo"},          {0x1033, "CustomFunctions"}, {0x1038, "CanonAFInfo"},
    {0x1093, "CanonFileInfo"},       {0x10A9, "ColorBalance"},
};

// What one heap level found; −1000 (−1 for ISO and focal length) is unset.
struct ExposureRecord {
    double bias = kUnset;
    double tv = kUnset;
    double exposureTime = kUnset;
    double av = kUnset;
    double fNumber = kUnset;
    double iso = -1;
    double focalLength = -1;
    // A separate flag is needed because 0 is itself a valid time.
    bool hasTime = false;
    std::time_t time = 0;
};

// One table entry with its data. For types with bit 0x4000 the size and offset fields hold the
// value itself, which is why 0x5029 and 0x580E are decoded from size.
struct Record {
    int type;
    std::uint32_t size;
    std::uint32_t offset;
    // The data: the record's own 8 bytes for types with bit 0x4000.
    std::vector<unsigned char> data;
    // Absolute position in the stream, heap start plus offset; it has a meaning only for data
    // stored outside the record.
    long dataPosition;
};

TagDirectory* exifDirectory(TagDirectory& root)
{
    const TagEntry* exif = root.tagByName("Exif");
    return exif ? exif->subDirectory(0) : nullptr;
}

std::string textOf(const std::vector<unsigned char>& data, std::size_t from, std::size_t limit)
{
    std::size_t n = 0;
    while (from + n < data.size() && n < limit && data[from + n] != 0) {
        ++n;
    }
    return std::string(reinterpret_cast<const char*>(data.data() + from), n);
}

// Element i of the little-endian u16 array, or −1 when the data is shorter.
int element(const std::vector<unsigned char>& data, std::size_t i)
{
    // The test counts bytes: element 17 needs 36 of them. No 16-bit value is negative, so −1
    // cannot be mistaken for data.
    return 2 * i + 2 <= data.size() ? readU16(data.data() + 2 * i, BYTE_ORDER_INTEL) : -1;
}

// A tag is added only if its id is not present yet, so the first record or heap to supply a value
// keeps it. The same holds for the two helpers below.
void appendText(TagDirectory& dir, const char* name, const std::string& text)
{
    auto tag = std::make_unique<TagEntry>(&dir, dir.descriptorByName(name));
    tag->initString(text.c_str());
    dir.appendTag(std::move(tag));
}

void appendInt(TagDirectory& dir, const char* name, int value, int type)
{
    auto tag = std::make_unique<TagEntry>(&dir, dir.descriptorByName(name));
    tag->initInt(value, type, 1);
    dir.appendTag(std::move(tag));
}

// The scaled value is cut to a whole numerator: 1/64 s is 0.015625, times 10000 is 156.25, stored
// as 156/10000. The denominator therefore sets the precision that survives.
void appendRational(TagDirectory& dir, const char* name, double value, int denominator, int type)
{
    auto tag = std::make_unique<TagEntry>(&dir, dir.descriptorByName(name));
    tag->initRational(truncateToInt(value * denominator), denominator, type);
    dir.appendTag(std::move(tag));
}

// Metering-mode and exposure-program codes of the Canon camera settings.
int meteringMode(int canon)
{
    // The Canon code is the index and the entry is the Exif code: Canon 1 gives 3, spot metering.
    // Codes outside the table give −1.
    constexpr int codes[] = {5, 3, 1, 5, 6, 2};
    return canon >= 0 && canon < 6 ? codes[canon] : -1;
}

int exposureProgram(int canon)
{
    // An unknown code gives 0, which is "not defined" in Exif, so here the tag still gets a value.
    constexpr int codes[] = {2, 2, 4, 3, 1};
    return canon >= 0 && canon < 5 ? codes[canon] : 0;
}

// Each field is tested on its own, so a short block still gives the tags whose elements it
// reaches.
void readCameraSettings(TagDirectory& exif, const std::vector<unsigned char>& data)
{
    const int metering = element(data, 17);
    if (metering >= 0) {
        auto tag = std::make_unique<TagEntry>(&exif, exif.descriptorByName("MeteringMode"));
        // An unknown code leaves the tag without value.
        if (meteringMode(metering) >= 0) {
            tag->initInt(meteringMode(metering), TAG_SHORT, 1);
        }
        exif.appendTag(std::move(tag));
    }
    if (element(data, 26) >= 0) {
        auto tag = std::make_unique<TagEntry>(&exif, exif.descriptorByName("MaxApertureValue"));
        // The element counts 1/32 steps of aperture value: 96 gives 96/32, an APEX value of 3.
        tag->initRational(element(data, 26), 32);
        exif.appendTag(std::move(tag));
    }
    if (element(data, 20) >= 0) {
        appendInt(exif, "ExposureProgram", exposureProgram(element(data, 20)), TAG_SHORT);
    }
    if (element(data, 4) >= 0) {
        // Exif bit 0 says whether the flash fired; any nonzero Canon mode is reduced to that.
        appendInt(exif, "Flash", element(data, 4) != 0 ? 1 : 0, TAG_SHORT);
    }
}

void readShotInfo(ExposureRecord& r, const std::vector<unsigned char>& data)
{
    if (element(data, 2) >= 0) {
        // 32 steps double the ISO: 128 gives 50, and 160 gives 50 · 2^(5 − 4) = 100.
        r.iso = std::floor(50.0 * std::pow(2.0, element(data, 2) / 32.0 - 4.0));
    }
    if (element(data, 4) >= 0) {
        // The steps are 1/32 and signed. An element of 128 is an aperture value of 4, and 2^(4/2)
        // gives f/4.
        r.av = asSigned16(static_cast<unsigned>(element(data, 4))) / 32.0;
        r.fNumber = std::pow(2.0, r.av / 2.0);
    }
    if (element(data, 5) >= 0) {
        // An element of 192 is a shutter value of 6, and 2^−6 gives 1/64 s.
        r.tv = asSigned16(static_cast<unsigned>(element(data, 5))) / 32.0;
        r.exposureTime = std::pow(2.0, -r.tv);
    }
    if (element(data, 6) >= 0) {
        r.bias = asSigned16(static_cast<unsigned>(element(data, 6))) / 32.0;
    }
}

// The three floats are bias, tv and av in that order, taken together or not at all. They overwrite
// what an earlier shot-info record of the same heap has set, and a later one overwrites them.
void readExposureFloats(ExposureRecord& r, const std::vector<unsigned char>& data)
{
    if (data.size() < 12) {
        return;
    }
    r.bias = bitsToFloat(readU32(data.data(), BYTE_ORDER_INTEL));
    r.tv = bitsToFloat(readU32(data.data() + 4, BYTE_ORDER_INTEL));
    r.av = bitsToFloat(readU32(data.data() + 8, BYTE_ORDER_INTEL));
    r.exposureTime = std::pow(2.0, -r.tv);
    r.fNumber = std::pow(2.0, r.av / 2.0);
}

// The derived values join the Exif directory unless tags are already there.
void appendExposure(TagDirectory& exif, const ExposureRecord& r)
{
    if (r.tv != kUnset) {
        appendRational(exif, "ShutterSpeedValue", r.tv, 10000, TAG_SRATIONAL);
    }
    if (r.exposureTime != kUnset) {
        appendRational(exif, "ExposureTime", r.exposureTime, 10000, TAG_RATIONAL);
    }
    if (r.av != kUnset) {
        appendRational(exif, "ApertureValue", r.av, 10, TAG_RATIONAL);
    }
    if (r.fNumber != kUnset) {
        appendRational(exif, "FNumber", r.fNumber, 10, TAG_RATIONAL);
    }
    if (r.bias != kUnset) {
        appendRational(exif, "ExposureBiasValue", r.bias, 1000, TAG_SRATIONAL);
    }
    if (r.iso > 0) {
        appendInt(exif, "ISOSpeedRatings", truncateToInt(r.iso), TAG_LONG);
    }
    if (r.focalLength > 0) {
        // The denominator matches the 1/32 units that a 0x5029 record may use, so such a length
        // comes back exactly: 1120/32 is read as 35 and written as 1120/32.
        appendRational(exif, "FocalLength", r.focalLength, 32, TAG_RATIONAL);
    }
}

// The stored time shows its UTC fields: the camera wrote local time as if UTC.
std::string timeText(std::time_t t)
{
    // A time that cannot be split into fields, or a text that does not fit, gives an empty string.
    std::tm fields{};
    if (!gmtime_r(&t, &fields)) {
        return std::string();
    }
    char text[64];
    return std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &fields) ? std::string(text) : std::string();
}

const char* canonBlockName(int type)
{
    for (const CanonBlock& block : kCanonBlocks) {
        if (block.type == type) {
            return block.name;
        }
    }
    return nullptr;
}

// The block as an UNDEFINED tag of the Canon maker note under the Exif
// directory; null when the note is missing or already holds such a tag.
TagEntry* addBlockAsMakerNoteTag(TagDirectory& root, const std::vector<unsigned char>& block, const char* name)
{
    // readCiffFile creates the note before any heap is read, because the blocks have no other
    // place to go.
    TagDirectory* exif = exifDirectory(root);
    const TagEntry* note = exif ? exif->tagByName("MakerNote") : nullptr;
    TagDirectory* maker = note ? note->subDirectory(0) : nullptr;
    if (!maker) {
        return nullptr;
    }
    auto tag = std::make_unique<TagEntry>(maker, lookupDescriptor(canonDescriptors, name));
    tag->initUndefined(block.data(), static_cast<int>(block.size()));
    return maker->appendTag(std::move(tag));
}

void readCiffRecord(const Record& r, TagDirectory& root, TagDirectory& exif, ExposureRecord& exposure)
{
    // Keeping a block whole does not end its handling: 0x102D and 0x102A are also decoded in the
    // switch below.
    if (const char* block = canonBlockName(r.type)) {
        addBlockAsMakerNoteTag(root, r.data, block);
    }
    switch (r.type) {
    case 0x0810:
        appendText(root, "Artist", textOf(r.data, 0, kTextLimit));
        break;
    case 0x080A: {
        // Both texts share one record, separated by a 0 byte. With "Canon" as the make, the model
        // starts at byte 5 + 1 = 6.
        const std::string make = textOf(r.data, 0, kTextLimit);
        appendText(root, "Make", make);
        appendText(root, "Model", textOf(r.data, make.size() + 1, kTextLimit));
        break;
    }
    case 0x1818:
        readExposureFloats(exposure, r.data);
        break;
    case 0x102D:
        readCameraSettings(exif, r.data);
        break;
    case 0x102A:
        readShotInfo(exposure, r.data);
        break;
    case 0x5029:
        // The focal length is the high half of the size field, and a low half of 2 means 1/32
        // units. A size of 0x04600002 has 1120 above and 2 below, so it gives 35; 0x00230001 gives
        // 35 directly.
        exposure.focalLength = asSigned16(r.size >> 16);
        if ((r.size & 0xFFFF) == 2) {
            exposure.focalLength /= 32.0;
        }
        break;
    case 0x180E:
        // This type keeps the time in the heap, so its length must be checked; 0x580E carries the
        // same kind of number in its size field.
        if (r.data.size() >= 4) {
            exposure.time = static_cast<std::time_t>(readU32(r.data.data(), BYTE_ORDER_INTEL));
            exposure.hasTime = true;
        }
        break;
    case 0x580E:
        exposure.time = static_cast<std::time_t>(r.size);
        exposure.hasTime = true;
        break;
    default:
        break;
    }
}

} // namespace

// Builds the root, its Exif directory and an empty Canon note first, since readCiffDirectory
// refuses a root without Exif. The root is kept only if the outermost heap could be read; the
// ordinary IFD chain is read in either case.
void MetadataFileParser::readCiffFile()
{
    if (!stream_->isOpen()) {
        reportNoFile();
        return;
    }
    if (!offsets_) {
        return;
    }
    auto root = std::make_unique<TagDirectory>(nullptr, ifd0Descriptors, BYTE_ORDER_INTEL);
    auto exifTag = std::make_unique<TagEntry>(root.get(), root->descriptorByName("Exif"));
    // The pointer stays usable after the move below, because the move hands over ownership and
    // leaves the tag where it is.
    TagDirectory* exif = exifTag->initNewSubDirectory();
    root->appendTag(std::move(exifTag));
    auto makerNote = std::make_unique<TagEntry>(exif, exif->descriptorByName("MakerNote"));
    makerNote->initMakerNote(MAKER_NOTE_PLAIN_IFD, canonDescriptors);
    exif->appendTag(std::move(makerNote));

    // One context serves all nested heaps, so its limits hold for the file and not for each heap
    // anew.
    ParseContext context(*stream_, offsets_->exifBase, BYTE_ORDER_INTEL);
    if (readCiffDirectory(context, offsets_->ciffBase, offsets_->ciffLength, *root)) {
        // Tags were added in the order of the heap records, whereas a TIFF directory is ordered by
        // id.
        root->orderTagsById();
        roots_.push_back(std::move(root));
    }
    readIfdChain(true, true, true);
}

bool MetadataFileParser::readCiffDirectory(ParseContext& context, long heapBase, long length, TagDirectory& root)
{
    MetadataStream& s = *stream_;
    TagDirectory* exif = exifDirectory(root);
    std::uint32_t tablePosition = 0;
    int count = 0;
    // The last 4 bytes of a heap give the table's position relative to the heap start, and the
    // table begins with a 2-byte count. Both need 6 bytes, so length is tested first; otherwise
    // length − 6 could turn negative and become a huge unsigned limit. With length 100 the table
    // may start at 94 at the latest.
    if (!exif || length < 6 || !s.contains(heapBase, length) || !s.seek(heapBase + length - 4) ||
        !s.readU32(BYTE_ORDER_INTEL, tablePosition) || tablePosition > static_cast<std::uint32_t>(length - 6) ||
        !s.seek(heapBase + tablePosition) || !s.readU16(BYTE_ORDER_INTEL, count) || count > kMaxRecords) {
        return false;
    }
    // Each heap once, and no deeper or more of them than the context allows.
    // A heap is known by its end: a sub-heap may start where its parent does,
    // but it always ends before the parent's record table.
    if (!context.enterDirectory(heapBase + length, &kCiffHeap)) {
        return false;
    }
    // Records and their data must end before the closing table pointer.
    const long heapEnd = heapBase + length - 4;
    ExposureRecord exposure;
    for (int i = 0; i < count; ++i) {
        const long at = heapBase + tablePosition + 2 + static_cast<long>(kRecordSize) * i;
        unsigned char raw[kRecordSize];
        // Later records lie further on, so the loop ends here, but what was already read is kept.
        if (at + kRecordSize > heapEnd || !s.seek(at) || !s.read(raw, kRecordSize)) {
            break;
        }
        Record r{readU16(raw, BYTE_ORDER_INTEL), readU32(raw + 2, BYTE_ORDER_INTEL),
                 readU32(raw + 6, BYTE_ORDER_INTEL), {}, heapBase + readU32(raw + 6, BYTE_ORDER_INTEL)};
        const bool inRecord = (r.type & 0x4000) != 0;
        if (inRecord) {
            r.data.assign(raw + 2, raw + kRecordSize);
        } else if (r.offset > static_cast<std::uint32_t>(heapEnd - heapBase) ||
                   r.size > static_cast<std::uint32_t>(heapEnd - r.dataPosition)) {
            // Only this record is dropped. The offset is tested before the size, so the data
            // starts no later than heapEnd and the remaining length is not negative when it is
            // made unsigned.
            continue;
        }
        // These two groups of types are heaps of their own. A heap that cannot be read is passed
        // over, and the parent's other records still count.
        if (!inRecord && ((r.type >> 8) == 0x28 || (r.type >> 8) == 0x30)) {
            readCiffDirectory(context, r.dataPosition, static_cast<long>(r.size), root);
            continue;
        }
        if (!inRecord) {
            // The allowance is asked before the buffer is sized, so a refused record takes no
            // memory for its data.
            if (!context.takeValueBytes(r.size)) {
                continue;
            }
            r.data.resize(r.size);
            if (!s.seek(r.dataPosition) || !s.read(r.data.data(), static_cast<long>(r.size))) {
                continue;
            }
        }
        readCiffRecord(r, root, *exif, exposure);
    }
    // Pairs with enterDirectory above; no path between the two may return without it.
    context.leaveDirectory();
    // This comes after the loop, so nested heaps have already added their values, and those win
    // over the values of this level.
    appendExposure(*exif, exposure);
    if (exposure.hasTime) {
        const std::string text = timeText(exposure.time);
        appendText(*exif, "DateTimeOriginal", text);
        appendText(*exif, "DateTimeDigitized", text);
        appendText(root, "DateTime", text);
    }
    return true;
}

} // namespace kxexif
