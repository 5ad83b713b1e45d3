// The brand-specific fixes of a root IFD: exposure values that some cameras
// keep in maker notes, Kodak text blocks, Leaf records or XMP, and model
// names that differ from the marketing names, become ordinary EXIF tags so
// that every later reader finds them in the standard places.
//
// Common rules: a fix is skipped when a tag it needs is missing; a new tag
// takes the row of its name in the directory it joins (no row: no tag);
// every text is read only up to the end of its value.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "metadata/tagdirectory.h"

namespace kxexif {

// Where a new tag goes: before the others, after them (both only when its id
// is not present yet), or in place of the tag with its id.
enum class Placement { Prepend, Append, Substitute };

// A new tag of the row of that name in dir's table, set by init; null
// without a row.
template <typename Init>
TagEntry* placeTag(TagDirectory& dir, const char* name, Placement placement, Init init)
{
    const TagDescriptor* row = dir.descriptorByName(name);
    if (!row) {
        return nullptr;
    }
    auto tag = std::make_unique<TagEntry>(&dir, row);
    init(*tag);
    switch (placement) {
    case Placement::Prepend:
        return dir.prependTag(std::move(tag));
    case Placement::Append:
        return dir.appendTag(std::move(tag));
    default:
        return dir.substituteTag(std::move(tag));
    }
}

TagEntry* placeInt(TagDirectory& dir, const char* name, int value, int type, Placement placement);
TagEntry* placeRational(TagDirectory& dir, const char* name, int numerator, int denominator, int type,
                        Placement placement);
TagEntry* placeText(TagDirectory& dir, const char* name, const std::string& text, Placement placement);

// The text of a value: its bytes up to the first 0 byte or its end.
std::string_view valueTextView(const TagEntry& tag);

// The first sub-directory of the directory's "Exif" tag, or null.
TagDirectory* exifDirectoryOf(const TagDirectory& root);

// Kodak: the "key: value" lines of the textual info (ASCII only) become
// exposure tags of exifTag's directory.
void parseKodakTextualInfo(const TagEntry* textualInfo, TagEntry* exifTag);

// Leaf: the ISO and rotation records of the root's LeafData, then the
// Exif and Orientation tags they give, then the XMP of ApplicationNotes.
void applyLeafFix(TagDirectory& root);

// The Exif time of a shutter speed value v (APEX): t = 2^−v as a fraction,
// short times snapped to the nearest nominal shutter speed.
void exposureTimeOfShutterSpeed(double v, int& numerator, int& denominator);

} // namespace kxexif
