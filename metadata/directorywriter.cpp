// Encoding a tree as TIFF IFD bytes. A tag is written when it is kept and
// has a valid type; its count always matches the bytes written, so the
// output never points past its own data. encodedSize and writeTo agree byte
// for byte: writers size their buffers from encodedSize.
#include <algorithm>
#include <cstring>

#include "metadata/byteorder.h"
#include "metadata/tagdirectory.h"

namespace kxexif {

namespace {

// A Nikon-style header holds a TIFF header of its own at byte 10.
constexpr int kOwnTiffHeaderOffset = 10;
// Byte 10 plus an 8-byte TIFF header, so 18 is the least size at which the embedded header is
// complete before its first directory begins.
constexpr int kOwnTiffHeaderSize = 18;

// TagDirectory::encodedSize and both loops of TagDirectory::writeTo must apply this same test; a
// tag counted in one and skipped in another would shift the data against the offsets.
bool isWritable(const TagEntry& tag)
{
    return tag.isKept() && tag.type() != TAG_INVALID;
}

// The range test depends on the numeric order of the maker-note constants: a kind inserted between
// these two bounds is taken to have a header.
bool hasHeader(int kind)
{
    return kind >= MAKER_NOTE_HEADER_FILE_BASE && kind <= MAKER_NOTE_NOTE_BASE_INTEL;
}

} // namespace

int TagEntry::headerSize() const
{
    if (makerNoteKind_ == MAKER_NOTE_OWN_TIFF_HEADER) {
        // A shorter stored header is padded: 12 bytes give 18, while 20 stay 20.
        return std::max(valueSize_, kOwnTiffHeaderSize);
    }
    return hasHeader(makerNoteKind_) ? valueSize_ : 0;
}

// dataBytes is used for maker notes only, whose count covers header and directory together. A
// plain value is limited by its stored bytes: a count of 5 SHORTs over 6 bytes is written as 3.
int TagEntry::writtenCount(int dataBytes) const
{
    const int size = elementSize(type_);
    if (directories_.empty()) {
        return std::min(count_, valueSize_ / size);
    }
    if (makerNoteKind_ != MAKER_NOTE_NONE) {
        return dataBytes / size;
    }
    return static_cast<int>(directories_.size());
}

int TagEntry::encodedSize() const
{
    if (directories_.empty()) {
        // Values of up to 4 bytes sit inside the entry and need no data area. Longer ones are
        // padded to an even length, so 7 bytes take 8.
        return valueSize_ > 4 ? valueSize_ + (valueSize_ & 1) : 0;
    }
    // Maker notes and tables are one directory; plain pointers may hold several.
    if (makerNoteKind_ != MAKER_NOTE_NONE) {
        return headerSize() + directories_.front()->encodedSize();
    }
    int size = 0;
    for (const auto& dir : directories_) {
        size += dir->encodedSize();
    }
    // Three directories add 12 bytes for their offset slots. A single one needs no slot, since the
    // entry's own offset leads straight to it.
    return directories_.size() > 1 ? size + 4 * static_cast<int>(directories_.size()) : size;
}

// Both offsets count from buffer, and dataOffset is stored in the entry as it is, so buffer must
// be the point from which the reader counts. Returns the first offset behind the written data.
int TagEntry::writeTo(int entryOffset, int dataOffset, unsigned char* buffer) const
{
    const int order = byteOrder();
    unsigned char* entry = buffer + entryOffset;
    writeU16(id_, entry, order);
    writeU16(type_, entry + 2, order);
    if (directories_.empty()) {
        writeU32(static_cast<std::uint32_t>(writtenCount(0)), entry + 4, order);
        if (valueSize_ > 4) {
            writeU32(static_cast<std::uint32_t>(dataOffset), entry + 8, order);
            std::memcpy(buffer + dataOffset, value_, static_cast<std::size_t>(valueSize_));
            if (valueSize_ & 1) {
                buffer[dataOffset + valueSize_] = 0;
            }
            return dataOffset + valueSize_ + (valueSize_ & 1);
        }
        // Short values are stored from the left; clearing first leaves the unused bytes of a
        // 2-byte SHORT at zero.
        std::memset(entry + 8, 0, 4);
        if (value_ && valueSize_ > 0) {
            std::memcpy(entry + 8, value_, static_cast<std::size_t>(valueSize_));
        }
        return dataOffset;
    }
    writeU32(static_cast<std::uint32_t>(dataOffset), entry + 8, order);
    const TagDirectory& first = *directories_.front();
    const int header = headerSize();
    if (header > 0) {
        std::memset(buffer + dataOffset, 0, static_cast<std::size_t>(header));
        if (value_) {
            std::memcpy(buffer + dataOffset, value_, static_cast<std::size_t>(std::min(valueSize_, header)));
        }
    }
    int end;
    switch (makerNoteKind_) {
    case MAKER_NOTE_OWN_TIFF_HEADER: {
        unsigned char* tiff = buffer + dataOffset + kOwnTiffHeaderOffset;
        // Offsets inside this note count from its own TIFF header, so the base moves to byte 10.
        // With an 18-byte header the directory is written at offset 8 of that base.
        end = dataOffset + kOwnTiffHeaderOffset +
              first.writeTo(header - kOwnTiffHeaderOffset, tiff);
        break;
    }
    case MAKER_NOTE_NOTE_BASE:
    case MAKER_NOTE_NOTE_BASE_INTEL:
        end = dataOffset + first.writeTo(header, buffer + dataOffset);
        break;
    case MAKER_NOTE_HEADER_FILE_BASE:
        end = first.writeTo(dataOffset + header, buffer);
        break;
    default:
        if (makerNoteKind_ != MAKER_NOTE_NONE || directories_.size() == 1) {
            end = first.writeTo(dataOffset, buffer);
            break;
        }
        // One u32 slot per directory, then the directories one after another.
        end = dataOffset + 4 * static_cast<int>(directories_.size());
        // Two directories at dataOffset 200 get slots at 200 and 204, and the first directory
        // starts at 208.
        for (std::size_t i = 0; i < directories_.size(); ++i) {
            writeU32(static_cast<std::uint32_t>(end), buffer + dataOffset + 4 * i, order);
            end = directories_[i]->writeTo(end, buffer);
        }
        break;
    }
    // The count comes last because a maker note's length is known only once its directory is
    // written.
    writeU32(static_cast<std::uint32_t>(writtenCount(end - dataOffset)), entry + 4, order);
    return end;
}

int TagDirectory::encodedSize() const
{
    // Two bytes for the entry count and four for the next-directory offset, so an empty directory
    // takes 6.
    int size = 2 + 4;
    for (const auto& tag : tags_) {
        if (isWritable(*tag)) {
            size += 12 + tag->encodedSize();
        }
    }
    return size;
}

int TagDirectory::writeTo(int offset, unsigned char* buffer) const
{
    int count = 0;
    int plain = 0;
    for (const auto& tag : tags_) {
        if (isWritable(*tag)) {
            ++count;
            if (tag->subDirectoryCount() == 0) {
                plain += tag->encodedSize();
            }
        }
    }
    writeU16(count, buffer + offset, order_);
    // Plain values come first, then all subdirectories. With offset 8, three tags and 10 bytes of
    // plain data, the entries start at 10, the values at 50 and the subdirectories at 60.
    int entry = offset + 2;
    int data = offset + 6 + 12 * count;
    int subData = data + plain;
    for (const auto& tag : tags_) {
        if (!isWritable(*tag)) {
            continue;
        }
        if (tag->subDirectoryCount() == 0) {
            data = tag->writeTo(entry, data, buffer);
        } else {
            subData = tag->writeTo(entry, subData, buffer);
        }
        entry += 12;
    }
    // A zero offset ends the chain of directories.
    writeU32(0, buffer + entry, order_);
    return offset + encodedSize();
}

} // namespace kxexif
