// Where maker-specific reading joins the standard reader. Each step below is
// called by the reader at its place; a step that does not know the file's
// maker answers false and the reader goes on with its standard step.
//
// Common rules: the maker comes from the "Make" and "Model" texts of the
// top directory; every maker-note header, IFD and array is read only
// inside the note's own bytes (and so inside the file), so a note that
// points outside itself, or back into a directory still being read, is
// dropped rather than followed.
#pragma once

namespace kxexif {

class ParseContext;
class TagDirectory;
class TagEntry;
struct TagDescriptor;

// Tag 37500 "MakerNote", with the stream at the note's first byte: reads the
// note as the tag's one sub-directory. base is the enclosing IFD's base,
// byteOrder its byte order. False when no maker is recognised.
bool readMakerNote(TagEntry& tag, ParseContext& context, long base, int byteOrder);

// A tag whose row has a sub-table, with the stream at its value: reads a
// maker-specific array or IFD value. False leaves it to the general sub-IFD path.
bool readMakerArray(TagEntry& tag, ParseContext& context, long base);

// Tag 50740 (DNG private data) at its value. False: read as a plain value.
bool readDngPrivateData(TagEntry& tag, ParseContext& context, long base);

// Tag 46 in a directory that parses embedded previews. False: read as a plain value.
bool readEmbeddedPreview(TagEntry& tag, ParseContext& context, long base);

// Sub-IFD tags in directories of this table follow their first offset only.
bool followsFirstOffsetOnly(const TagDescriptor* table);

// The brand fixes of one root IFD, right after it is read from position
// (brandfixes.cpp).
void applyBrandFixes(TagDirectory& root, ParseContext& context, long position);

} // namespace kxexif
