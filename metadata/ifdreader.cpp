// Reading IFDs and their entries from a file. Every value must lie inside
// the stream's window (the file, or the JPEG segment of the EXIF block);
// an entry whose value does not is read as an empty tag and dropped.
#include "metadata/ifdreader.h"

#include <cstring>

#include "metadata/byteorder.h"
#include "metadata/makerreading.h"
#include "metadata/metadatastream.h"
#include "metadata/parsecontext.h"
#include "metadata/standardtables.h"

namespace kxexif {

namespace {

constexpr int kMaxEntries = 1000;
// 10,485,760 elements. Even at 8 bytes each that is 83,886,080 bytes, so both the count and the
// byte size fit an int.
constexpr std::uint32_t kMaxCount = 0xA00000;
constexpr int kEntrySize = 12;
constexpr std::uint16_t kMakerNoteId = 37500;
constexpr std::uint16_t kDngPrivateDataId = 50740;
constexpr std::uint16_t kEmbeddedPreviewId = 46;
constexpr std::uint16_t kNewSubFileTypeId = 254;

// A null row has no override, nor has one whose override is outside 1 to 97.
bool hasTypeOverride(const TagDescriptor* row)
{
    return row && row->typeOverride >= 1 && row->typeOverride <= 97;
}

} // namespace

std::unique_ptr<TagDirectory> readDirectoryAt(ParseContext& context, TagDirectory* parent, long position, long base,
                                              const TagDescriptor* table, int byteOrder, bool filterByTable,
                                              bool parseEmbeddedPreview)
{
    MetadataStream& stream = context.stream();
    // The range test comes first, so a position outside the window is never entered in the
    // context. Both refusals return before a successful enterDirectory, so no leaveDirectory is
    // due for them.
    if (!stream.contains(position, 2) || !context.enterDirectory(position, table)) {
        return nullptr;
    }
    stream.seek(position);
    auto dir = std::make_unique<TagDirectory>(parent, context, base, table, byteOrder, filterByTable,
                                              parseEmbeddedPreview);
    // Subdirectories are read inside the constructor above, so their enter and leave calls nest
    // within this pair.
    context.leaveDirectory();
    return dir;
}

TagDirectory::TagDirectory(TagDirectory* parent, ParseContext& context, long base, const TagDescriptor* table,
                           int byteOrder, bool filterByTable, bool parseEmbeddedPreview)
    : parent_(parent), table_(table), order_(byteOrder), parseEmbeddedPreview_(parseEmbeddedPreview)
{
    MetadataStream& stream = context.stream();
    // The directory is read from the stream's current position; the caller has to seek there
    // first.
    const long position = stream.tell();
    int count = 0;
    // A count of 0 or above 1000 leaves a directory without tags, not a null one.
    if (!stream.readU16(order_, count) || count == 0 || count > kMaxEntries) {
        return;
    }
    // The extent covers the count and the entries: 3 entries at position 8 reach from 8 to 46.
    context.setEntryExtent(position, position + 2 + static_cast<long>(kEntrySize) * count);
    bool reducedResolution = false;
    // Each TagEntry leaves the stream on the following entry, which this loop relies on. A
    // directory cut off by the window's end keeps the entries that fit.
    for (int i = 0; i < count && stream.contains(stream.tell(), kEntrySize); ++i) {
        auto tag = std::make_unique<TagEntry>(this, context, base);
        // A tag of invalid type survives only if its row supplies a type of its own.
        if (tag->type() == TAG_INVALID && !hasTypeOverride(tag->descriptor())) {
            continue;
        }
        if (filterByTable) {
            // The flag acts on later entries only: a row with ignore 2 is dropped once a nonzero
            // subfile type has been seen, whereas ignore 1 is dropped regardless. Tags without a
            // row are dropped too.
            if (tag->id() == kNewSubFileTypeId && table_ == ifd0Descriptors && tag->intValue(0, 0) != 0) {
                reducedResolution = true;
            }
            const TagDescriptor* row = tag->descriptor();
            if (!row || row->ignore == 1 || (row->ignore == 2 && reducedResolution)) {
                continue;
            }
        }
        appendTag(std::move(tag));
    }
}

TagEntry::TagEntry(TagDirectory* parent, ParseContext& context, long base)
    : parent_(parent), descriptor_(nullptr), id_(0xFFFF), keep_(false)
{
    MetadataStream& stream = context.stream();
    const long entry = stream.tell();
    unsigned char raw[kEntrySize];
    if (!stream.read(raw, kEntrySize)) {
        // Even a failed read moves on by one entry, so the directory loop stays in step.
        stream.seek(entry + kEntrySize);
        return;
    }
    const int order = byteOrder();
    id_ = static_cast<std::uint16_t>(readU16(raw, order));
    descriptor_ = parent_ ? parent_->descriptorById(id_) : nullptr;
    // A tag without a descriptor is not kept, so it is not written unless its flag is set later.
    keep_ = descriptor_ && (descriptor_->writePolicy == 1 || descriptor_->writePolicy == 3);
    const int type = readU16(raw + 2, order);
    std::uint32_t count = readU32(raw + 4, order);
    if (count == 0) {
        count = 1;
    }
    if (type >= 1 && type <= 14 && count <= kMaxCount) {
        type_ = type;
        count_ = static_cast<int>(count);
        const long size = static_cast<long>(count) * elementSize(type);
        // Two SHORTs take 4 bytes and are read from the entry itself at byte 8. Three take 6, so
        // those entry bytes hold an offset counted from base.
        const long position = size > 4 ? base + static_cast<long>(readU32(raw + 8, order)) : entry + 8;
        readValue(context, base, position, size);
    }
    // Reading the value may have moved the stream anywhere, including into subdirectories.
    stream.seek(entry + kEntrySize);
}

// Tries the special readers in turn and falls back to a plain copy of the bytes. A reader that
// declines may have moved the stream, hence the repeated seek to the value.
void TagEntry::readValue(ParseContext& context, long base, long position, long size)
{
    MetadataStream& stream = context.stream();
    // Offset and size come from the file: a value outside the readable data is none.
    if (!stream.contains(position, size)) {
        makeEmpty();
        return;
    }
    stream.seek(position);
    if (id_ == kDngPrivateDataId && readDngPrivateData(*this, context, base)) {
        return;
    }
    stream.seek(position);
    if (id_ == kEmbeddedPreviewId && parent_ && parent_->parseEmbeddedPreview() &&
        readEmbeddedPreview(*this, context, base)) {
        return;
    }
    stream.seek(position);
    // Id and row name must both match, because another table can use the same number for a
    // different tag. A note that cannot be read becomes empty; it is not kept as raw bytes.
    if (id_ == kMakerNoteId && descriptor_ && std::strcmp(descriptor_->name, "MakerNote") == 0) {
        if (!readMakerNote(*this, context, base, byteOrder())) {
            makeEmpty();
        }
        return;
    }
    if (descriptor_ && descriptor_->subTable && readMakerArray(*this, context, base)) {
        return;
    }
    stream.seek(position);
    // The context is asked before the allocation, so a refused size costs no memory.
    if (!context.takeValueBytes(size)) {
        makeEmpty();
        return;
    }
    // The extra zeroed byte puts a NUL behind the value; the size handed on does not include it.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<std::size_t>(size) + 1]());
    if (!stream.read(bytes.get(), size)) {
        makeEmpty();
        return;
    }
    adoptOwnedValue(std::move(bytes), static_cast<int>(size));
    if (descriptor_ && descriptor_->subTable) {
        readSubDirectories(context, base);
    }
}

void TagEntry::readSubDirectories(ParseContext& context, long base)
{
    // Only as many offsets as the value holds: a BYTE or SHORT pointer holds none.
    int offsets = std::min(count_, valueSize_ / 4);
    // Directories read with such a table get at most one subdirectory per tag, however many
    // offsets the value holds.
    if (parent_ && followsFirstOffsetOnly(parent_->descriptorTable())) {
        offsets = std::min(offsets, 1);
    }
    const int order = byteOrder();
    const bool preview = parent_ ? parent_->parseEmbeddedPreview() : true;
    for (int i = 0; i < offsets; ++i) {
        const long position = base + static_cast<long>(readU32(value_ + 4 * i, order));
        // The new directory's parent is the directory holding this tag. A refused position makes
        // readDirectoryAt return null, which is passed on to addSubDirectory.
        addSubDirectory(readDirectoryAt(context, parent_, position, base, descriptor_->subTable, order, true,
                                        preview));
    }
}

} // namespace kxexif
