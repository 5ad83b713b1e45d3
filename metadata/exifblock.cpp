// The metadata blocks of an output picture: the JPEG APP1 "Exif" payload and
// the TIFF header block, both sized from encodedSize before writing.
#include <cstring>

#include "metadata/byteorder.h"
#include "metadata/metadataedit.h"
#include "metadata/standardtables.h"

namespace kxexif {

namespace {

constexpr int kTiffHeaderSize = 8;
// Entries of the EXIF block must lie below this offset of its TIFF data to
// fit one APP1 segment; the whole TIFF data is kept below it.
constexpr int kExifTiffLimit = 65501;
constexpr std::uint16_t kMakeId = 271;
constexpr std::uint16_t kExifId = 34665;
constexpr std::uint16_t kMakerNoteId = 37500;
constexpr std::uint16_t kNikonLockedId = 145;
constexpr std::uint16_t kDateTimeOriginalId = 36867;
constexpr std::uint16_t kImageNumberId = 37393;
// These are positions in the vector from defaultTiffTags, not tag ids. Reordering the push_back
// calls there without changing them would make finishTree set the wrong tags.
enum DefaultTag { kWidth = 0, kHeight = 1, kBitsPerSample = 8 };

// A TAG_RATIONAL value is stored over a denominator of 1, so 300 becomes 300/1.
std::unique_ptr<TagEntry> defaultTag(TagDirectory* dir, const char* name, int type, int value)
{
    auto tag = std::make_unique<TagEntry>(dir, lookupDescriptor(ifd0Descriptors, name));
    if (type == TAG_RATIONAL) {
        tag->initRational(value, 1);
    } else {
        tag->initInt(value, type, 1);
    }
    return tag;
}

std::unique_ptr<TagDirectory> copyOf(const TagDirectory* source)
{
    // The later steps change keep flags and substitute tags, so they work on a duplicate and never
    // on the const source. A null source starts from an empty directory.
    return std::unique_ptr<TagDirectory>(source ? source->duplicate(nullptr) : new TagDirectory());
}

void writeTiffHeader(int byteOrder, unsigned char* out)
{
    // The last four bytes are the offset of the first directory, 8 in either byte order. That is
    // why the builders pass kTiffHeaderSize as the start offset of writeTo.
    static const unsigned char intel[kTiffHeaderSize] = {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0};
    static const unsigned char motorola[kTiffHeaderSize] = {0x4D, 0x4D, 0, 0x2A, 0, 0, 0, 8};
    std::memcpy(out, byteOrder == BYTE_ORDER_MOTOROLA ? motorola : intel, kTiffHeaderSize);
}

// Nikon cameras lock their files by maker-note tag 145; a copy must not carry it.
void dropNikonLock(TagDirectory& tree)
{
    // Walks from the make to the Exif directory, its maker note and the lock tag; a missing link
    // ends the walk with nothing changed. The make is compared as a prefix, so text after the name
    // does not matter.
    const TagEntry* make = tree.tagById(kMakeId);
    if (!make || make->formatRaw(0).rfind("NIKON CORPORATION", 0) != 0) {
        return;
    }
    const TagEntry* exif = tree.tagById(kExifId);
    const TagDirectory* exifDir = exif ? exif->subDirectory(0) : nullptr;
    const TagEntry* note = exifDir ? exifDir->tagById(kMakerNoteId) : nullptr;
    const TagDirectory* maker = note ? note->subDirectory(0) : nullptr;
    if (TagEntry* lock = maker ? maker->tagById(kNikonLockedId) : nullptr) {
        // The tag stays in the tree; clearing its keep flag is enough, because the size
        // calculation and the writer both skip it.
        lock->setKept(false);
    }
}

// Edits, then the default tags over the tree's own, then id order.
void finishTree(TagDirectory& tree, const MetadataEdits& edits, int width, int height, int bitsPerSample)
{
    // The edits run before the defaults are substituted, so the picture's real width and height
    // win over an edit of the same tags.
    for (const auto& [key, value] : edits) {
        applyMetadataEdit(tree, key, value);
    }
    std::vector<std::unique_ptr<TagEntry>> defaults = defaultTiffTags(&tree);
    defaults[kWidth]->storeInt(width);
    defaults[kHeight]->storeInt(height);
    // Zero, as buildExifBlock passes, leaves the default single value of 8. Otherwise three SHORTs
    // are stored at byte offsets 0, 2 and 4: a depth of 16 gives 16, 16, 16, matching
    // SamplesPerPixel 3.
    if (bitsPerSample > 0) {
        TagEntry& bits = *defaults[kBitsPerSample];
        bits.initInt(bitsPerSample, TAG_SHORT, 3);
        bits.storeIntAt(bitsPerSample, 2, TAG_SHORT);
        bits.storeIntAt(bitsPerSample, 4, TAG_SHORT);
    }
    // The loop moves every pointer out of the vector, so the values must be set before it.
    for (auto it = defaults.rbegin(); it != defaults.rend(); ++it) {
        tree.substituteTag(std::move(*it));
    }
    // TIFF wants the entries of a directory in ascending id order. Sorting comes last because
    // edits and substitutions can add tags.
    tree.orderTagsById();
}

} // namespace

// The directory passed should be the one that receives the tags, since a tag's multi-byte values
// follow the byte order of its directory.
std::vector<std::unique_ptr<TagEntry>> defaultTiffTags(TagDirectory* directory)
{
    std::vector<std::unique_ptr<TagEntry>> tags;
    // Width and height are placeholders until finishTree stores the real ones.
    tags.push_back(defaultTag(directory, "ImageWidth", TAG_LONG, 0));
    tags.push_back(defaultTag(directory, "ImageHeight", TAG_LONG, 0));
    tags.push_back(defaultTag(directory, "XResolution", TAG_RATIONAL, 300));
    tags.push_back(defaultTag(directory, "YResolution", TAG_RATIONAL, 300));
    tags.push_back(defaultTag(directory, "ResolutionUnit", TAG_SHORT, 2));
    auto software = std::make_unique<TagEntry>(directory, lookupDescriptor(ifd0Descriptors, "Software"));
    software->initString("Kexmara KXVERSION");
    tags.push_back(std::move(software));
    tags.push_back(defaultTag(directory, "Orientation", TAG_SHORT, 1));
    tags.push_back(defaultTag(directory, "SamplesPerPixel", TAG_SHORT, 3));
    tags.push_back(defaultTag(directory, "BitsPerSample", TAG_SHORT, 8));
    tags.push_back(defaultTag(directory, "PlanarConfiguration", TAG_SHORT, 1));
    tags.push_back(defaultTag(directory, "PhotometricInterpretation", TAG_SHORT, 2));
    tags.push_back(defaultTag(directory, "Compression", TAG_SHORT, 1));
    return tags;
}

// An empty vector means the metadata is too large for the segment, and the caller has to check for
// it. The lock is dropped before finishTree, so the make is judged as the source gave it, before
// any edit.
std::vector<unsigned char> buildExifBlock(const TagDirectory* source, const MetadataEdits& edits, int width,
                                          int height)
{
    std::unique_ptr<TagDirectory> tree = copyOf(source);
    dropNikonLock(*tree);
    finishTree(*tree, edits, width, height, 0);
    const int tiffSize = kTiffHeaderSize + tree->encodedSize();
    // The limit covers the TIFF data without the 6-byte prefix: a size of 65501 is accepted, 65502
    // is refused.
    if (tiffSize > kExifTiffLimit) {
        return {};
    }
    std::vector<unsigned char> out(6 + static_cast<std::size_t>(tiffSize));
    std::memcpy(out.data(), "Exif\0\0", 6);
    writeTiffHeader(tree->byteOrder(), out.data() + 6);
    // The base skips the "Exif" prefix because the stored offsets count from the TIFF header.
    const int end = tree->writeTo(kTiffHeaderSize, out.data() + 6);
    out.resize(6 + static_cast<std::size_t>(end));
    return out;
}

std::vector<unsigned char> buildTiffHeaderBlock(const TagDirectory* source, const MetadataEdits& edits, int width,
                                                int height, int bitsPerSample, const void* iptc, int iptcLength)
{
    std::unique_ptr<TagDirectory> tree = copyOf(source);
    if (source) {
        // These tags are only marked as not kept, before the edits are applied; the source tree
        // keeps its own flags.
        for (const std::uint16_t id : {kDateTimeOriginalId, kImageNumberId}) {
            if (TagEntry* tag = tree->tagById(id)) {
                tag->setKept(false);
            }
        }
    }
    // Substituted before finishTree so that the final sort also puts this tag in its place.
    if (iptc && iptcLength > 0) {
        auto tag = std::make_unique<TagEntry>(tree.get(), lookupDescriptor(ifd0Descriptors, "IPTCData"));
        tag->initLongArray(iptc, iptcLength);
        tree->substituteTag(std::move(tag));
    }
    finishTree(*tree, edits, width, height, bitsPerSample);
    // Unlike buildExifBlock, this block has no upper size limit.
    std::vector<unsigned char> out(kTiffHeaderSize + static_cast<std::size_t>(tree->encodedSize()));
    writeTiffHeader(tree->byteOrder(), out.data());
    const int end = tree->writeTo(kTiffHeaderSize, out.data());
    out.resize(static_cast<std::size_t>(end));
    return out;
}

} // namespace kxexif
