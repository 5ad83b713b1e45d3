// The order of the brand fixes on each root IFD, and the fixes that need no
// parser of their own: ISO from the Nikon and Panasonic notes, the Kodak
// Exif directory, Hasselblad model names and the Phase One orientation.
#include "metadata/brandfixes.h"

#include <cstring>

#include "metadata/ifdreader.h"
#include "metadata/makerreading.h"
#include "metadata/numbertext.h"
#include "metadata/parsecontext.h"
#include "metadata/standardtables.h"

namespace kxexif {

namespace {

// The TIFF SubIFDs tag. hasselbladFix takes the raw picture's width from its first sub-directory.
constexpr std::uint16_t kSubIfdId = 330;

// Searching backwards from position 0 allows a match at the start alone, so a prefix further
// inside the text does not count.
bool beginsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A missing tag gives an empty text. A caller that must tell a missing tag from an empty one looks
// the tag up itself, as hasselbladFix does with uniqueTag.
std::string rawText(const TagDirectory& dir, const char* name)
{
    const TagEntry* tag = dir.tagByName(name);
    return tag ? tag->formatRaw(0) : std::string();
}

int leadingIntOf(const std::string& text)
{
    return leadingInt(text.data(), static_cast<int>(text.size()));
}

// An ISO already in the Exif directory wins over the maker's value. The brands differ in where
// they keep it: Nikon in the maker note's own directory, Panasonic and Leica in the root IFD.
// Without an Exif directory there is nowhere to put the value, so nothing happens.
void isoFromMakerNote(TagDirectory& root, const std::string& make)
{
    TagDirectory* exif = exifDirectoryOf(root);
    if (!exif || exif->tagByName("ISOSpeedRatings")) {
        return;
    }
    if (beginsWith(make, "NIKON")) {
        // Each step passes null on to the next, so a missing note, a note without a directory or a
        // missing ISOSpeed leaves the Exif directory as it was.
        const TagEntry* note = exif->tagByName("MakerNote");
        const TagDirectory* maker = note ? note->subDirectory(0) : nullptr;
        if (const TagEntry* iso = maker ? maker->tagByName("ISOSpeed") : nullptr) {
            placeInt(*exif, "ISOSpeedRatings", leadingIntOf(iso->valueText()), TAG_SHORT, Placement::Prepend);
        }
    } else if (beginsWith(make, "Panasonic") || beginsWith(make, "LEICA")) {
        if (const TagEntry* iso = root.tagByName("PanaISO")) {
            placeInt(*exif, "ISOSpeedRatings", leadingIntOf(iso->valueText()), TAG_SHORT, Placement::Prepend);
        }
    }
}

// Kodak cameras may keep the Exif tags in IFD0 itself: it is read a second
// time as an Exif directory.
void kodakFix(TagDirectory& root, ParseContext& context, long position)
{
    // The second reading starts at position, which must be where this root IFD begins, and takes
    // the root's byte order; just the descriptor table differs, so the same entries come out under
    // their Exif names.
    if (!root.tagByName("Exif")) {
        std::unique_ptr<TagDirectory> again = readDirectoryAt(context, nullptr, position, context.exifBase(),
                                                              exifDescriptors, root.byteOrder(), true,
                                                              root.parseEmbeddedPreview());
        if (again) {
            auto exifTag = std::make_unique<TagEntry>(&root, root.descriptorByName("Exif"));
            exifTag->initSubDirectory(std::move(again));
            // The pointer is taken before the tag moves into root. It is used only after
            // prependTag has returned a tag, so the directory of a refused tag is not touched.
            TagDirectory* exif = exifTag->subDirectory(0);
            if (root.prependTag(std::move(exifTag)) && !exif->tagByName("ISOSpeedRatings")) {
                if (const TagEntry* index = exif->tagByName("ExposureIndex")) {
                    placeInt(*exif, "ISOSpeedRatings", index->intValue(0, 0), TAG_SHORT, Placement::Prepend);
                }
            }
        }
    }
    // This part runs whether or not the IFD was read again. Exif is looked up afresh in root, so
    // the text values also reach a directory added just above.
    const TagEntry* kodak = root.tagByName("KodakIFD");
    const TagDirectory* kodakDir = kodak ? kodak->subDirectory(0) : nullptr;
    if (const TagEntry* text = kodakDir ? kodakDir->tagByName("TextualInfo") : nullptr) {
        parseKodakTextualInfo(text, root.tagByName("Exif"));
    }
}

std::string withoutPrefix(const std::string& text, const char* prefix)
{
    return beginsWith(text, prefix) ? text.substr(std::strlen(prefix)) : text;
}

struct WidthModel {
    int width;
    const char* model;
};

struct NameModel {
    const char* name;
    const char* model;
};

// Name and width must both match, because one sensor width occurs in several families: 8282 is
// "H4D-50" for "H4D" but "CFV-50" for "CFV". An unknown name, an unlisted width or a width of 0
// gives null.
const char* modelByWidth(const std::string& name, int width)
{
    struct Family {
        const char* name;
        WidthModel models[4];
    };
    static const Family kFamilies[] = {
        {"H3D", {{4096, "H3D-22"}, {6542, "H3D-31"}, {7262, "H3D-39"}, {8282, "H3DII-50"}}},
        {"H4D", {{6542, "H4D-31"}, {7410, "H4D-40"}, {8282, "H4D-50"}, {9044, "H4D-60"}}},
        {"H5D", {{7410, "H5D-40"}, {8282, "H5D-50"}, {8374, "H5D-50c"}, {9044, "H5D-60"}}},
        {"CFV", {{8282, "CFV-50"}, {8374, "CFV-50c"}, {7262, "CFV-39"}, {0, nullptr}}},
    };
    for (const Family& family : kFamilies) {
        if (name != family.name) {
            continue;
        }
        for (const WidthModel& m : family.models) {
            if (m.model && m.width == width) {
                return m.model;
            }
        }
    }
    return nullptr;
}

// The row count is deduced from the table, so rows can be added without changing a length. The
// comparison is exact, and null means that no row has the name.
template <std::size_t N>
const char* modelByName(const std::string& name, const NameModel (&table)[N])
{
    for (const NameModel& row : table) {
        if (name == row.name) {
            return row.model;
        }
    }
    return nullptr;
}

// Hasselblad names its models by sensor: the width of the raw picture and
// the unique and localized model names tell them apart.
void hasselbladFix(TagDirectory& root)
{
    if (!root.tagByName("Model")) {
        return;
    }
    const TagEntry* subIfd = root.tagById(kSubIfdId);
    const TagDirectory* raw = subIfd ? subIfd->subDirectory(0) : nullptr;
    const TagEntry* widthTag = raw ? raw->tagByName("ImageWidth") : nullptr;
    // If any link of the chain is missing the width is 0, which selects no model, and the name
    // tables below decide alone.
    const int width = widthTag ? widthTag->intValue(0, 0) : 0;
    const std::string model = rawText(root, "Model");
    const TagEntry* uniqueTag = root.tagByName("UniqueCameraModel");
    const std::string unique = withoutPrefix(rawText(root, "UniqueCameraModel"), "Hasselblad ");
    // The family name comes from Model if that carries the brand prefix, else from
    // UniqueCameraModel if that does, else from Model unchanged. Model "Hasselblad H4D" gives
    // "H4D"; so does a Model without the prefix beside the unique name "Hasselblad H4D".
    const std::string name = beginsWith(model, "Hasselblad ") ? withoutPrefix(model, "Hasselblad ")
                             : uniqueTag && beginsWith(rawText(root, "UniqueCameraModel"), "Hasselblad ") ? unique
                                                                                                          : model;
    // Null stands for a lookup without result and keeps the current Model. Of several results the
    // last one stays, so the calls below run from the weakest evidence to the strongest: width,
    // unique name, localized name. All names were copied beforehand, so no replacement affects a
    // later lookup.
    const auto replace = [&root](const char* text) {
        if (text) {
            placeText(root, "Model", text, Placement::Substitute);
        }
    };
    replace(modelByWidth(name, width));
    static const NameModel kUnique[] = {
        {"ixpressCF132", "CF-22"}, {"Hasselblad96", "CFV"}, {"Hasselblad234", "CFV-39"}};
    const char* byUnique = uniqueTag ? modelByName(unique, kUnique) : nullptr;
    // The width 4090 counts only when the unique name is not in the table.
    replace(byUnique ? byUnique : width == 4090 ? "V96C" : nullptr);
    if (root.tagByName("LocalizedCameraModel")) {
        const std::string localized = withoutPrefix(rawText(root, "LocalizedCameraModel"), "Hasselblad ");
        static const NameModel kLocalized[] = {{"ixpressCF132-22", "CF-22"},
                                               {"Hasselblad96-16", "CFV"},
                                               {"Hasselblad234-39", "CFV-39"},
                                               {"H3D-50", "H3DII-50"}};
        const char* byLocalized = modelByName(localized, kLocalized);
        // The table comes first, since "H3D-50" must become "H3DII-50" although it also has one of
        // these prefixes. Other names of this form, such as "H4D-40", already carry the size and
        // are used whole. The pointer refers to localized, which must outlive the replace call.
        if (!byLocalized && (beginsWith(localized, "H3D-") || beginsWith(localized, "H4D-") ||
                             beginsWith(localized, "H5D-"))) {
            byLocalized = localized.c_str();
        }
        replace(byLocalized);
    }
}

// Phase One backs leave the orientation out; the width's low bits give it.
void phaseOneFix(TagDirectory& root)
{
    if (root.tagByName("Orientation")) {
        return;
    }
    const TagEntry* width = root.tagByName("ImageWidth");
    const int w = width ? width->intValue(0, 0) : 0;
    // The two low bits pick the digit: 0, 1, 2 and 3 give 0, 6, 5 and 3. A width of 5001 has low
    // bits 1 and gives orientation 6. The mask keeps the index inside the text for negative widths
    // too.
    placeInt(root, "Orientation", "0653"[w & 3] - '0', TAG_SHORT, Placement::Prepend);
}

} // namespace

TagEntry* placeInt(TagDirectory& dir, const char* name, int value, int type, Placement placement)
{
    return placeTag(dir, name, placement, [&](TagEntry& t) { t.initInt(value, type, 1); });
}

TagEntry* placeRational(TagDirectory& dir, const char* name, int numerator, int denominator, int type,
                        Placement placement)
{
    return placeTag(dir, name, placement, [&](TagEntry& t) { t.initRational(numerator, denominator, type); });
}

TagEntry* placeText(TagDirectory& dir, const char* name, const std::string& text, Placement placement)
{
    return placeTag(dir, name, placement, [&](TagEntry& t) { t.initString(text.c_str()); });
}

// The view points into the tag's own bytes, so it must not outlive the tag or a change of its
// value. The length is bounded by the value size because the text need not end in a 0 byte.
std::string_view valueTextView(const TagEntry& tag)
{
    if (!tag.value() || tag.valueSize() <= 0) {
        return std::string_view();
    }
    const char* bytes = reinterpret_cast<const char*>(tag.value());
    return std::string_view(bytes, strnlen(bytes, static_cast<std::size_t>(tag.valueSize())));
}

TagDirectory* exifDirectoryOf(const TagDirectory& root)
{
    const TagEntry* exif = root.tagByName("Exif");
    return exif ? exif->subDirectory(0) : nullptr;
}

// The Leaf fix runs for every root, even one without Make. For Kodak it comes after kodakFix, so
// an Exif directory added there already exists by then. The make is copied into a string first, so
// the brand tests do not depend on tags the fixes may replace.
void applyBrandFixes(TagDirectory& root, ParseContext& context, long position)
{
    const TagEntry* makeTag = root.tagByName("Make");
    if (!makeTag) {
        applyLeafFix(root);
        return;
    }
    const std::string make = makeTag->formatRaw(0);
    isoFromMakerNote(root, make);
    if (beginsWith(make, "Kodak")) {
        kodakFix(root, context, position);
    }
    applyLeafFix(root);
    if (beginsWith(make, "Hasselblad")) {
        hasselbladFix(root);
    }
    if (beginsWith(make, "Phase One")) {
        phaseOneFix(root);
    }
}

} // namespace kxexif
