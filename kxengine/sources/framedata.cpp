// The record of one frame, derived from its directories: identity (make,
// model, orientation, rating), exposure values and capture date, the lens
// (framedatalens.cpp), the frame's IPTC block and its sample layout. Every
// text is the tag's interpreted text; missing tags keep the defaults.

#include "kxengine/sources/framedata.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

#include "kxengine/core/imageio.h"
#include "kxengine/sources/framedatatext.h"
#include "metadata/numbertext.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

namespace kxengine {

using kxexif::TagDirectory;
using kxexif::TagEntry;

namespace {

// Looked up by id in the metadata directory's own tags, unlike the named tags, which are searched
// for more widely.
constexpr int iptcTagId = 33723;

// Maker names that replace a whole Make text containing them, first match wins.
constexpr const char* makerNameTable[] = {
    "Canon",   "NIKON",  "EPSON", "KODAK",     "Kodak",   "OLYMPUS", "PENTAX",
    "RICOH",   "MINOLTA", "Minolta", "Konica", "CASIO",   "Sinar",   "Phase One",
    "SAMSUNG", "Mamiya", "MOTOROLA", "Leaf",   "Panasonic",
};

// The table is tried in its own order against the original text, so the row decides between two
// matches, not the position in the text. "NIKON CORPORATION" becomes "NIKON"; a text that matches
// no row, such as "SONY", is kept as it is apart from trailing blanks. The result is what the
// startsWith(make, ...) tests in the lens and sample-format steps compare with, so a changed
// spelling here changes which branch they take.
std::string normalisedMake(const std::string& text)
{
    std::string make = text;
    for (const char* name : makerNameTable) {
        if (text.find(name) != std::string::npos) {
            make = name;
            break;
        }
    }
    trimTrailingBlanks(make);
    return make;
}

// ASCII-style comparison by tolower. The casts to unsigned char matter because tolower is
// undefined for negative values, which bytes above 127 can be where char is signed.
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Kodak's suffixes and the maker's name go; "Unknown" when nothing is left to read.
std::string cleanedModel(const std::string& make, std::string model)
{
    // This exact word is tested by readIdentity, which then tries UniqueCameraModel.
    if (model.empty()) {
        return "Unknown";
    }
    // With make "KODAK", "KODAK DC290 DIGITAL CAMERA" is cut at the suffix to "KODAK DC290", and
    // the maker step below leaves "DC290". Everything from the suffix on goes, and the first
    // suffix found ends the loop.
    if (make.find("KODAK") != std::string::npos) {
        for (const char* suffix : {" DIGITAL CAMERA", " Digital Camera", "FILE VERSION"}) {
            const std::size_t at = model.find(suffix);
            if (at != std::string::npos) {
                model.erase(at);
                break;
            }
        }
    }
    trimTrailingBlanks(model);
    // The blank after the maker's name is required, so a model that merely begins with the same
    // letters is left whole. The size test comes before the index, which keeps model[make.size()]
    // on a real character.
    if (startsWithIgnoringCase(model, make) && model.size() > make.size() && model[make.size()] == ' ') {
        model.erase(0, make.size() + 1);
    }
    // The phrase itself goes, wherever it stands, not the model's first 15
    // characters (which would cut into a model that merely contains it).
    constexpr std::string_view digitalCamera = "Digital Camera ";
    const std::size_t at = model.find(digitalCamera);
    if (at != std::string::npos) {
        model.erase(at, digitalCamera.size());
    }
    return model;
}

// The first of the three directories whose tree holds a Make tag.
const TagDirectory* metadataDirectory(const TagDirectory* frame, const TagDirectory* frameRoot,
                                      const TagDirectory* firstRoot, const TagEntry*& makeTag)
{
    // The nearest directory wins: the frame's own, then its root, then the file's first root. Null
    // candidates are passed over.
    for (const TagDirectory* dir : {frame, frameRoot, firstRoot}) {
        if (dir) {
            if ((makeTag = dir->searchTag("Make", false))) {
                return dir;
            }
        }
    }
    // Without a Make tag the first root still serves as the metadata directory, so the model,
    // exposure and date can be read although the maker stays empty. It may be null, which the
    // constructor checks.
    makeTag = nullptr;
    return firstRoot;
}

// Accepts a null tag, so the result of a search can be passed straight in. Null means there is no
// tag or it has no sub-directory.
const TagDirectory* firstSubDirectory(const TagEntry* tag)
{
    return tag && tag->subDirectoryCount() > 0 ? tag->subDirectory(0) : nullptr;
}

// The value bytes as text, up to the first zero byte or the value's end.
std::string storedText(const TagEntry& tag)
{
    const char* bytes = reinterpret_cast<const char*>(tag.value());
    if (!bytes || tag.valueSize() <= 0) {
        return std::string();
    }
    // The length is bounded by the value's size, since a stored text need not end in a zero byte.
    return std::string(bytes, strnlen(bytes, static_cast<std::size_t>(tag.valueSize())));
}

// Date fields come from scanIntFields, which saturates at the limits of int, so a plain
// subtraction could overflow. INT_MIN less 1900 stays INT_MIN, while 2021 less 1900 gives 121. The
// amount must not be negative, or the limit test itself could overflow.
int saturatingSubtract(int value, int amount)
{
    return value < INT_MIN + amount ? INT_MIN : value - amount;
}

} // namespace

// The steps depend on their order. Identity comes first because the lens, Pentax and sample-format
// steps branch on make and model; exposure precedes the lens, which may replace the ISO and the
// focal lengths; the Pentax flags precede the sample format, which can add to the HDR and
// pixel-shift flags but never clears them.
FrameData::FrameData(TagDirectory* frameDirectory, TagDirectory* frameRoot, TagDirectory* firstRoot)
    : frameDirectory(frameDirectory)
{
    // Leaves the member initialisers in force, so texts such as make and lens read "Unknown" here,
    // whereas a frame with a directory starts from empty texts.
    if (!frameDirectory) {
        return;
    }
    make.clear();
    model.clear();
    serialNumber.clear();
    orientation.clear();
    lens.clear();

    const TagEntry* makeTag = nullptr;
    const TagDirectory* metadata = metadataDirectory(frameDirectory, frameRoot, firstRoot, makeTag);
    if (makeTag) {
        make = normalisedMake(makeTag->valueText());
    }
    const TagDirectory* makerNote = nullptr;
    if (metadata) {
        readIdentity(metadata);
        // The maker note is looked up independently of the Exif directory, because the Pentax
        // flags and the sample format need it even when there are no exposure tags.
        makerNote = firstSubDirectory(metadata->searchTagUpward("MakerNote"));
        if (const TagDirectory* exif = firstSubDirectory(metadata->searchTagUpward("Exif"))) {
            readExposure(exif, metadata);
            readCaptureDate(exif);
            readLens(exif, makerNote);
        }
        if (const TagEntry* block = metadata->tagById(iptcTagId)) {
            iptc = iptcFromBytes(block->value(), block->valueSize());
        }
    }
    if (makerNote && isPentax()) {
        readPentaxFlags(makerNote);
    }
    readSampleFormat(makerNote);
}

FrameData::~FrameData() = default;

// Needs make to be set already, as cleanedModel strips the maker's name from the model.
void FrameData::readIdentity(const TagDirectory* metadata)
{
    if (const TagEntry* modelTag = metadata->searchTagUpward("Model")) {
        model = modelTag->valueText();
    }
    model = cleanedModel(make, model);
    // UniqueCameraModel is taken as it stands, without the cleaning applied to the Model text.
    if (model == "Unknown") {
        if (const TagEntry* unique = metadata->searchTag("UniqueCameraModel", false)) {
            model = unique->valueText();
        }
    }
    if (const TagEntry* orientationTag = metadata->searchTagUpward("Orientation")) {
        orientation = orientationTag->valueText();
    }
    if (const TagEntry* ratingTag = metadata->searchTagUpward("Rating")) {
        // A zero in the tag leaves the rating at its default.
        if (const int value = ratingTag->intValue()) {
            rating = value;
        }
    }
    std::string xmpRating;
    // An XMP rating overrides the tag whenever it is present, even with 0. It is clamped to 0..5,
    // so "-1" gives 0 and "7" gives 5.
    if (metadata->xmpValue("xmp:Rating", xmpRating)) {
        const int value = kxexif::leadingInt(xmpRating.data(), static_cast<int>(xmpRating.size()));
        rating = value < 0 ? 0 : value > 5 ? 5 : value;
    }
}

void FrameData::readExposure(const TagDirectory* exif, const TagDirectory* metadata)
{
    // A missing tag leaves the field alone. Where two calls below share a field, the later tag
    // therefore wins if it exists, and the earlier one serves as its fallback.
    const auto number = [exif](const char* name, double& field) {
        if (const TagEntry* tag = exif->tagByName(name)) {
            field = tag->doubleValue(0);
        }
    };
    number("ShutterSpeedValue", shutter);
    number("ExposureTime", shutter);
    number("ApertureValue", fNumber);
    number("FNumber", fNumber);
    number("ExposureBiasValue", exposureCompensation);
    number("FocalLength", focalLength);
    number("FocalLengthIn35mmFilm", focalLength35mm);

    // Focus distance: the SubjectDistance rational, else XMP's "num/den".
    int numerator = -3;
    int denominator = -3;
    std::string xmpDistance;
    if (const TagEntry* distance = exif->tagByName("SubjectDistance")) {
        distance->fractionAt(numerator, denominator, 0);
    } else if (metadata->xmpValue("aux:ApproximateFocusDistance", xmpDistance)) {
        int parts[2] = {-3, -3};
        scanIntFields(xmpDistance, "d/d", parts, 2);
        numerator = parts[0];
        denominator = parts[1];
    }
    // -3 marks a numerator that was never read, so the distance keeps its default of 0. "250/100"
    // gives 2.5, while 10000 or more over 1, or a negative part, gives the infinity value. A zero
    // denominator with a non-negative numerator is skipped to avoid the division.
    if (numerator != -3) {
        if ((numerator >= 10000 && denominator == 1) || numerator < 0 || denominator < 0) {
            focusDistance = 10000.f;
        } else if (denominator != 0) {
            focusDistance = static_cast<float>(numerator) / static_cast<float>(denominator);
        }
    }

    if (const TagEntry* speed = exif->tagByName("ISOSpeedRatings")) {
        // Only the first value is taken. readLens may replace it from other tags when it is 0 or
        // 65535.
        iso = kxexif::truncateToInt(speed->doubleValue(0));
    }
    const TagEntry* serial = exif->searchTag("SerialNumber", false);
    if (!serial) {
        serial = exif->searchTag("InternalSerialNumber", false);
    }
    if (serial) {
        serialNumber = serial->valueText();
    }
}

// Sets dateTime and, from a complete date, timestamp. Without the tag both keep their zero
// defaults.
void FrameData::readCaptureDate(const TagDirectory* exif)
{
    const TagEntry* original = exif->searchTag("DateTimeOriginal", true);
    if (!original) {
        return;
    }
    int fields[6] = {0, 0, 0, 0, 0, 0};
    // "2021:03:14 09:26:53" fills the fields with 2021, 3, 14, 9, 26 and 53. The return value is
    // the number of fields read before the first mismatch.
    const int read = scanIntFields(storedText(*original), "d:d:d d:d:d", fields, 6);
    int* const targets[6] = {&dateTime.tm_year, &dateTime.tm_mon, &dateTime.tm_mday,
                             &dateTime.tm_hour, &dateTime.tm_min, &dateTime.tm_sec};
    for (int i = 0; i < read; ++i) {
        *targets[i] = fields[i];
    }
    // The timestamp is computed from six fields or not at all. std::tm counts months from 0 and
    // years from 1900, so March 2021 becomes month 2 and year 121. A tm_isdst of -1 makes mktime
    // work out daylight saving itself.
    if (read == 6) {
        dateTime.tm_mon = saturatingSubtract(dateTime.tm_mon, 1);
        dateTime.tm_year = saturatingSubtract(dateTime.tm_year, 1900);
        dateTime.tm_isdst = -1;
        // Local time; mktime also fills in the weekday, the day of the year
        // and whether daylight saving applies.
        timestamp = std::mktime(&dateTime);
    }
}

bool FrameData::isPentax() const
{
    return startsWith(make, "PENTAX") || (startsWith(make, "RICOH") && startsWith(model, "PENTAX"));
}

// The HDR tag takes precedence, and the drive mode is consulted only when that tag is absent.
// Quality is read only for a frame not found to be HDR, so this step never sets both flags.
void FrameData::readPentaxFlags(const TagDirectory* makerNote)
{
    if (const TagEntry* hdr = makerNote->searchTag("HDR", false)) {
        isHdr = hdr->intValue() > 0;
    } else if (const TagEntry* drive = makerNote->searchTag("DriveMode", false)) {
        isHdr = drive->formatRaw(3).substr(0, 3) == "HDR";
    }
    if (!isHdr) {
        if (const TagEntry* quality = makerNote->searchTag("Quality", false)) {
            const int value = quality->intValue();
            isPixelShift = value == 7 || value == 8;
        }
    }
}

// Reads the layout from the frame's own directory, not from the metadata directory, since the
// frame is what holds the samples. Without bits, samples or photometric interpretation the format
// stays 0.
void FrameData::readSampleFormat(const TagDirectory* makerNote)
{
    const TagEntry* bitsTag = frameDirectory->searchTag("BitsPerSample", false);
    const TagEntry* samplesTag = frameDirectory->searchTag("SamplesPerPixel", false);
    const TagEntry* formatTag = frameDirectory->searchTag("SampleFormat", false);
    const TagEntry* photometricTag = frameDirectory->searchTag("PhotometricInterpretation", false);
    const TagEntry* compressionTag = frameDirectory->searchTag("Compression", false);
    if (!bitsTag || !samplesTag || !photometricTag) {
        return;
    }
    // TIFF defines a missing SampleFormat as unsigned integer, which is 1.
    const int format = formatTag ? formatTag->intValue() : 1;
    const int bits = bitsTag->intValue();
    const int samples = samplesTag->intValue();
    const bool integer = format == 1 || format == 2;
    const bool floating = format == 3;
    // Depths other than 8, up to 16 bits, share the 16-bit code, so 12-bit and 14-bit samples both
    // give SAMPLEFORMAT_16.
    const auto integerCode = [bits] {
        return bits == 8 ? SAMPLEFORMAT_8 : bits <= 16 ? SAMPLEFORMAT_16 : SAMPLEFORMAT_UNKNOWN;
    };
    // Has a side effect: a recognised floating-point depth also marks the frame as HDR. An HDR
    // flag set earlier by the Pentax step is kept.
    const auto floatCode = [this, bits] {
        const int code = bits == 16   ? SAMPLEFORMAT_FLOAT16
                         : bits == 24 ? SAMPLEFORMAT_FLOAT24
                         : bits == 32 ? SAMPLEFORMAT_FLOAT32
                                      : SAMPLEFORMAT_UNKNOWN;
        isHdr = isHdr || code != SAMPLEFORMAT_UNKNOWN;
        return code;
    };
    switch (photometricTag->intValue()) {
    case 1:     // grey
    case 2:     // RGB
    case 32803: // colour filter array
        sampleFormat = integer ? integerCode() : floating ? floatCode() : SAMPLEFORMAT_UNKNOWN;
        break;
    case 32845: { // LogLuv
        const int compression = compressionTag ? compressionTag->intValue() : 0;
        // The compression distinguishes the two LogLuv packings. With another compression neither
        // the format nor the HDR flag changes.
        if (compression == 34677 || compression == 34676) {
            sampleFormat = compression == 34677 ? SAMPLEFORMAT_LOGLUV24 : SAMPLEFORMAT_LOGLUV32;
            isHdr = true;
        }
        break;
    }
    case 32892: // linear raw
    case 34892:
        // Floating-point linear raw gets the 32-bit code whatever its bit depth, unlike the grey,
        // RGB and filter-array cases above.
        if (floating) {
            sampleFormat = SAMPLEFORMAT_FLOAT32;
            isHdr = true;
        } else if (integer) {
            sampleFormat = integerCode();
            // Four samples per pixel of at least 12 bits in a Sony file with a maker note mark a
            // pixel-shift picture. With three samples the same data is ordinary linear raw.
            if (sampleFormat == SAMPLEFORMAT_16 && makerNote && startsWith(make, "SONY") && bits >= 12 &&
                samples == 4) {
                isPixelShift = true;
            }
        }
        break;
    default:
        break;
    }
}

bool FrameData::hasExif() const
{
    return frameDirectory && frameDirectory->entryCount() > 0;
}

std::string FrameData::imageTypeName() const
{
    // Pixel shift is tested first, so a frame with both flags set reads "PS".
    if (isPixelShift) {
        return "PS";
    }
    return isHdr ? "HDR" : "STD";
}

} // namespace kxengine
