// Leaf backs: the ISO and rotation kept in the private records of the
// LeafData tag, and the camera, exposure and date values of the XMP text in
// ApplicationNotes. Records and texts are read only inside their values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "metadata/brandfixes.h"
#include "metadata/byteorder.h"
#include "metadata/numbertext.h"

namespace kxexif {

namespace {

// A record: a 4-byte marker, its name at byte 8, the size of its data at
// byte 48, the data from byte 52.
constexpr std::size_t kNameAt = 8;
constexpr std::size_t kSizeAt = 48;
constexpr std::size_t kDataAt = 52;
// A marker is tried at four successive offsets, so up to three stray bytes between records are
// stepped over.
constexpr int kMarkerTries = 4;

struct LeafRecords {
    int iso = 0;
    // Degrees as written in the record; 0 also stands for no rotation record found.
    int rotation = 0;
};

// Passes the length along because a view into the tag's value has no terminating zero.
int integer(std::string_view text)
{
    return leadingInt(text.data(), static_cast<int>(text.size()));
}

// The bounds test comes first, so an offset past the end yields false and memcmp reads only inside
// data.
bool markerAt(std::string_view data, std::size_t at, const char* marker)
{
    return at + 4 <= data.size() && std::memcmp(data.data() + at, marker, 4) == 0;
}

// Compares just the characters of name, so a stored name that merely begins with it matches too.
bool named(std::string_view data, std::size_t record, const char* name)
{
    const std::size_t n = std::strlen(name);
    return record + kNameAt + n <= data.size() && std::memcmp(data.data() + record + kNameAt, name, n) == 0;
}

// Walks from record to record and returns whatever was found when the chain ends: at a position
// without marker, at a record that does not fit in data, or after two hits. Fields without a
// record stay 0.
LeafRecords scanRecords(std::string_view data, int byteOrder)
{
    // The marker is written in the directory's byte order, so its four characters appear reversed
    // in the little-endian case.
    const char* marker = byteOrder == BYTE_ORDER_MOTOROLA ? "PKTS" : "STKP";
    LeafRecords found;
    int records = 0;
    std::size_t at = 0;
    // Counts hits, not kinds: the walk ends after two matching records even if both carry the same
    // name.
    while (at + 7 < data.size() && records < 2) {
        int k = 0;
        while (k < kMarkerTries && !markerAt(data, at + k, marker)) {
            ++k;
        }
        if (k == kMarkerTries) {
            break;
        }
        at += k;
        // The size field itself must lie inside the value.
        if (at + kDataAt > data.size()) {
            break;
        }
        const std::size_t size =
            readU32(reinterpret_cast<const unsigned char*>(data.data()) + at + kSizeAt, byteOrder);
        const std::size_t begin = at + kDataAt;
        // The test above guarantees begin <= data.size(), so this subtraction cannot wrap, whereas
        // begin + size could where std::size_t has 32 bits.
        if (size > data.size() - begin) {
            break;
        }
        const std::string_view body = data.substr(begin, size);
        if (named(data, at, "CameraObj_ISO_speed")) {
            // The text is a step number, each step doubling the ISO from 25: 1 gives 25, 4 gives
            // 25 * 8 = 200. Smaller or unreadable numbers that come out below 1 count as 1.
            const int n = std::max(integer(body), 1);
            found.iso = truncateToInt(25.0 * std::pow(2.0, n - 1.0));
            ++records;
            at = begin + size;
        } else if (named(data, at, "ImgProf_rotation_angle")) {
            found.rotation = integer(body);
            ++records;
            // A body that itself starts with a marker, within its first four bytes, is a
            // container: the walk enters it instead of jumping over it. The size test keeps the
            // last of the four probes inside the body.
            at = begin + size;
        } else if (size > 7 && (markerAt(data, begin, marker) || markerAt(data, begin + 1, marker) ||
                                markerAt(data, begin + 2, marker) || markerAt(data, begin + 3, marker))) {
            at = begin;
        } else {
            // Even a record of size 0 moves the walk on by its 52-byte header, so the loop cannot
            // stall.
            at = begin + size;
        }
    }
    return found;
}

// Turns degrees into the Exif orientation code. Only these exact angles are mapped; anything else,
// including the 0 of a missing record, gives 1, the upright picture.
int orientationOf(int rotation)
{
    switch (rotation) {
    case 180:
        return 3;
    case 270:
        return 8;
    case 90:
        return 6;
    default:
        return 1;
    }
}

// Visits each <prefix:Name>text</prefix:Name> element after from.
template <typename Visit>
void forEachElement(std::string_view xmp, std::size_t from, const std::string& prefix, Visit visit)
{
    const std::string open = "<" + prefix + ":";
    const std::string close = "</" + prefix + ":";
    std::size_t at = xmp.find(open, from);
    while (at != std::string_view::npos) {
        const std::size_t nameBegin = at + open.size();
        // The name is everything up to '>', attributes and a closing slash included. Such a name
        // does not equal the plain names the visitors compare with.
        const std::size_t nameEnd = xmp.find('>', nameBegin);
        if (nameEnd == std::string_view::npos) {
            return;
        }
        const std::string name(xmp.substr(nameBegin, nameEnd - nameBegin));
        const std::size_t end = xmp.find(close + name, nameEnd + 1);
        // Without a closing tag the search resumes right behind the opening one. With it, the
        // search resumes behind the closing name, so elements of the same prefix nested in the
        // text are not visited on their own.
        std::size_t next = nameEnd + 1;
        if (end != std::string_view::npos) {
            visit(name, xmp.substr(nameEnd + 1, end - nameEnd - 1));
            next = end + close.size() + name.size();
        }
        at = xmp.find(open, next);
    }
}

void readTiffElement(TagDirectory& root, const std::string& name, std::string_view text)
{
    // Only names known to the directory's table are taken, and a tag already present keeps its
    // value over the XMP text.
    if (!root.descriptorByName(name.c_str()) || root.tagByName(name.c_str())) {
        return;
    }
    if (name == "Make") {
        placeText(root, "Make", std::string(text), Placement::Prepend);
    } else if (name == "Model") {
        // Cuts the text at the first '(' and then drops a leading "Leaf ", so "Leaf X(Y)" becomes
        // "X". Without a parenthesis find returns npos and substr keeps the whole text.
        std::string model(text.substr(0, text.find('(')));
        if (model.rfind("Leaf ", 0) == 0) {
            model.erase(0, 5);
        }
        placeText(root, "Model", model, Placement::Prepend);
    }
}

// Succeeds only if both integers are read, and leaves a and b unchanged otherwise. The denominator
// may still be 0, so callers that divide must test it.
bool fraction(std::string_view text, int& a, int& b)
{
    int values[2] = {0, 0};
    if (scanInts(text.data(), static_cast<int>(text.size()), "%d/%d", values, 2) != 2) {
        return false;
    }
    a = values[0];
    b = values[1];
    return true;
}

void readExifElement(TagDirectory& exif, const std::string& name, std::string_view text)
{
    if (!exif.descriptorByName(name.c_str()) || exif.tagByName(name.c_str())) {
        return;
    }
    int a = 0;
    int b = 0;
    if (name == "ApertureValue" && fraction(text, a, b) && b != 0) {
        placeRational(exif, "ApertureValue", a, b, TAG_RATIONAL, Placement::Prepend);
        // The APEX aperture gives the f-number as sqrt(2)^(a/b). Above 10 it is cut to a whole
        // number, otherwise to tenths: 7/1 gives 11.31 and is stored as 11/1, 5/1 gives 5.66 and
        // is stored as 56/10.
        const double f = std::pow(std::sqrt(2.0), static_cast<double>(a) / b);
        if (f > 10) {
            placeRational(exif, "FNumber", truncateToInt(std::floor(f)), 1, TAG_RATIONAL, Placement::Prepend);
        } else {
            placeRational(exif, "FNumber", truncateToInt(std::floor(10 * f)), 10, TAG_RATIONAL, Placement::Prepend);
        }
    } else if (name == "ShutterSpeedValue" && fraction(text, a, b) && b != 0) {
        placeRational(exif, "ShutterSpeedValue", a, b, TAG_SRATIONAL, Placement::Prepend);
        int n = 0;
        int d = 1;
        exposureTimeOfShutterSpeed(static_cast<double>(a) / b, n, d);
        placeRational(exif, "ExposureTime", n, d, TAG_RATIONAL, Placement::Prepend);
    } else if (name == "FocalLength" && fraction(text, a, b)) {
        placeRational(exif, "FocalLength", a, b, TAG_RATIONAL, Placement::Prepend);
    } else if (name == "ISOSpeedRatings") {
        // The number may be wrapped in list markup, so reading starts at the first digit; a text
        // without digits adds no tag.
        const std::size_t digit = text.find_first_of("0123456789");
        if (digit != std::string_view::npos) {
            placeInt(exif, "ISOSpeedRatings", integer(text.substr(digit)), TAG_LONG, Placement::Prepend);
        }
    } else if (name == "DateTimeOriginal") {
        int v[6] = {};
        // All six numbers must be read; they are rewritten in the Exif form, with colons in the
        // date and a blank before the time.
        if (scanInts(text.data(), static_cast<int>(text.size()), "%d-%d-%dT%d:%d:%dZ", v, 6) == 6) {
            // Six ints of at most 11 characters, five separators and the final zero take 72 bytes,
            // so even absurd numbers fit.
            char date[96];
            std::snprintf(date, sizeof date, "%04d:%02d:%02d %02d:%02d:%02d", v[0], v[1], v[2], v[3], v[4], v[5]);
            placeText(exif, "DateTimeOriginal", date, Placement::Prepend);
        }
    }
}

void readXmp(TagDirectory& root, TagDirectory& exif)
{
    const TagEntry* notes = root.tagByName("ApplicationNotes");
    if (!notes) {
        return;
    }
    std::string_view xmp = valueTextView(*notes);
    // Only the first description is read; if its end tag is absent, npos keeps the whole text.
    xmp = xmp.substr(0, xmp.find("</rdf:Description>"));
    // Elements are looked for only behind the declaration of their namespace, and a prefix that is
    // not declared is skipped altogether.
    const std::size_t tiff = xmp.find("xmlns:tiff");
    if (tiff != std::string_view::npos) {
        forEachElement(xmp, tiff, "tiff",
                       [&root](const std::string& name, std::string_view text) { readTiffElement(root, name, text); });
    }
    const std::size_t exifAt = xmp.find("xmlns:exif");
    if (exifAt != std::string_view::npos) {
        forEachElement(xmp, exifAt, "exif",
                       [&exif](const std::string& name, std::string_view text) { readExifElement(exif, name, text); });
    }
}

} // namespace

// The exposure time is t = 2^-v seconds. Above 10 s it is cut to whole seconds, between 1 and 10 s
// to tenths (v = -2 gives 40/10), and below 1 s its reciprocal is snapped to a customary shutter
// speed: v = 7 gives 128, nearest to 125, hence 1/125.
void exposureTimeOfShutterSpeed(double v, int& numerator, int& denominator)
{
    // The descending order matters: on a tie the larger entry, the shorter time, is met first and
    // kept. A reciprocal of 7 lies midway between 8 and 6 and becomes 8.
    static constexpr double kShutters[] = {10000, 8000, 6400, 6000, 5000, 4000, 3200, 3000, 2500, 2000, 1600,
                                           1500,  1250, 1000, 800,  750,  640,  500,  400,  350,  320,  250,
                                           200,   180,  160,  125,  100,  90,   80,   60,   50,   45,   40,
                                           30,    25,   22,   20,   15,   13,   11,   10,   8,    6,    5,
                                           4,     3,    2.5,  2,    1.6,  1.5,  1.3,  1};
    const double t = 1.0 / std::pow(2.0, v);
    if (t > 10) {
        numerator = truncateToInt(std::floor(t));
        denominator = 1;
        return;
    }
    if (t > 1) {
        numerator = truncateToInt(std::floor(10 * t));
        denominator = 10;
        return;
    }
    if (t == 1) {
        numerator = denominator = 1;
        return;
    }
    double r = 1.0 / t;
    // Faster times are not snapped: v = 14 gives 1/16384.
    if (r < 10000) {
        // The first entry at the smallest distance wins; 10000 itself is no candidate.
        double best = r;
        double bestDistance = 10000;
        for (std::size_t i = 1; i < sizeof kShutters / sizeof kShutters[0]; ++i) {
            const double distance = std::fabs(kShutters[i] - r);
            if (distance < bestDistance) {
                best = kShutters[i];
                bestDistance = distance;
            }
        }
        r = best;
    }
    // A reciprocal below 2 needs tenths to keep its fraction: v = 0.5 gives 1.41, snapped to 1.5
    // and stored as 10/15.
    if (r >= 2) {
        numerator = 1;
        denominator = truncateToInt(r);
    } else {
        numerator = 10;
        denominator = truncateToInt(10 * r);
    }
}

void applyLeafFix(TagDirectory& root)
{
    const TagEntry* leaf = root.tagByName("LeafData");
    if (!leaf || !leaf->value()) {
        return;
    }
    const std::string_view data(reinterpret_cast<const char*>(leaf->value()),
                                static_cast<std::size_t>(leaf->valueSize()));
    const LeafRecords records = scanRecords(data, root.byteOrder());
    // The values below need an Exif directory to go into, so a root without one gets an empty one
    // first.
    if (!root.tagByName("Exif")) {
        auto exifTag = std::make_unique<TagEntry>(&root, root.descriptorByName("Exif"));
        exifTag->initNewSubDirectory();
        root.prependTag(std::move(exifTag));
    }
    TagDirectory* exif = exifDirectoryOf(root);
    if (!exif) {
        return;
    }
    if (!exif->tagByName("ISOSpeedRatings")) {
        placeInt(*exif, "ISOSpeedRatings", records.iso, TAG_LONG, Placement::Prepend);
    }
    if (!root.tagByName("Orientation")) {
        placeInt(root, "Orientation", orientationOf(records.rotation), TAG_SHORT, Placement::Prepend);
    }
    // Runs last: names already present are skipped there, so tags of the file and values from the
    // records take precedence over the XMP.
    readXmp(root, *exif);
}

} // namespace kxexif
