// A parsed EXIF/TIFF directory: an ordered list of entries it owns, the byte
// order of their values and the descriptor table its tags are named by.
// Deleting a directory deletes the whole tree below it.
#pragma once

#include <memory>
#include <vector>

#include "metadata/tagentry.h"

namespace kxexif {

enum ByteOrder : int {
    BYTE_ORDER_INTEL = 0x4949,    // "II", little-endian
    BYTE_ORDER_MOTOROLA = 0x4D4D, // "MM", big-endian
};

class TagDirectory {
public:
    explicit TagDirectory(TagDirectory* parent = nullptr, const TagDescriptor* table = nullptr,
                          ByteOrder order = BYTE_ORDER_INTEL);
    TagDirectory(const TagDirectory&) = delete;
    TagDirectory& operator=(const TagDirectory&) = delete;
    // Deletes every entry, and through them every sub-directory.
    virtual ~TagDirectory();

    // A deep copy owned by the caller: same table and byte order, the given
    // parent, every entry duplicated into the copy.
    virtual TagDirectory* duplicate(TagDirectory* parent) const;

    // Sets the keep flag of every entry of this directory (not of its
    // sub-directories) whose id equals `id`.
    void markKept(int id);

    // The first entry of this directory with this id; sub-directories are not
    // searched. Null when there is none.
    TagEntry* tagById(int id) const;

    // Takes ownership and appends; the entry's parent becomes this directory.
    // Returns the entry, or null for a null entry.
    TagEntry* addEntry(std::unique_ptr<TagEntry> entry);
    int entryCount() const { return static_cast<int>(entries_.size()); }
    // Null outside 0 … entryCount() − 1.
    TagEntry* entryAt(int index) const;

    TagDirectory* parent() const { return parent_; }
    void setParent(TagDirectory* parent) { parent_ = parent; }
    const TagDescriptor* descriptorTable() const { return table_; }
    ByteOrder byteOrder() const { return order_; }

private:
    TagDirectory* parent_;
    const TagDescriptor* table_;
    ByteOrder order_;
    std::vector<std::unique_ptr<TagEntry>> entries_;
};

} // namespace kxexif
