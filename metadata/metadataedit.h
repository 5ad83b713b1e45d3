// Textual edits of a tag tree, and the metadata blocks of an output picture
// built from a source tree, edits and the output size: the payload of a
// JPEG APP1 "Exif" segment, or the header and IFD of a TIFF file.
//
// An edit key is a path of tag names joined by "." (a name may carry "[k]"
// to pick the k-th sub-directory, as TagEntry::displayName (k) shows it);
// its value is "#keep", "#delete" or the tag's new text. Edits apply in
// ascending key order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "metadata/tagdirectory.h"

namespace kxexif {

using MetadataEdits = std::map<std::string, std::string>;

// "#keep" and "#delete" set and clear a tag's keep flag (and change nothing
// where no tag bears the name); any other value is parsed into the tag by
// its interpreter, or becomes a new text tag where the table knows the name.
// UserComment values are released. A missing sub-directory on the path is
// created when its row has a sub-table.
void applyMetadataEdit(TagDirectory& directory, const std::string& key, const std::string& value);

// The twelve tags every output picture gets, in order: ImageWidth,
// ImageHeight (both LONG 0), XResolution, YResolution (300/1),
// ResolutionUnit 2, Software "Kexmara KXVERSION", Orientation 1,
// SamplesPerPixel 3, BitsPerSample 8, PlanarConfiguration 1,
// PhotometricInterpretation 2, Compression 1. Their parent is directory.
std::vector<std::unique_ptr<TagEntry>> defaultTiffTags(TagDirectory* directory);

// "Exif", two 0 bytes, a TIFF header in the tree's byte order and IFD0: a
// copy of source (or an empty IFD0), the edits applied, the default tags
// substituted with width and height, tags in id order. Empty when the TIFF
// data would reach 65,501 bytes or more: it must fit one APP1 segment.
std::vector<unsigned char> buildExifBlock(const TagDirectory* source, const MetadataEdits& edits, int width,
                                          int height);

// A TIFF header and IFD0 as buildExifBlock builds them, without the source's
// DateTimeOriginal and ImageNumber, with the IPTC bytes as "IPTCData" and
// BitsPerSample as three SHORTs of bitsPerSample.
std::vector<unsigned char> buildTiffHeaderBlock(const TagDirectory* source, const MetadataEdits& edits, int width,
                                                int height, int bitsPerSample, const void* iptc, int iptcLength);

} // namespace kxexif
