// One entry of a parsed EXIF/TIFF directory: tag id, TIFF type, value count,
// the raw value bytes in the directory's byte order, and the sub-directories
// (EXIF, GPS, maker notes) it points to, which it owns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kxexif {

class TagDirectory;
// A row of a directory's descriptor table; the tables come with the reader.
struct TagDescriptor;

// TIFF 6.0 field types, plus the 8-byte IFD offset of BigTIFF-like writers.
enum TagType : int {
    TAG_INVALID = 0,
    TAG_BYTE = 1,
    TAG_ASCII = 2,
    TAG_SHORT = 3,
    TAG_LONG = 4,
    TAG_RATIONAL = 5,
    TAG_SBYTE = 6,
    TAG_UNDEFINED = 7,
    TAG_SSHORT = 8,
    TAG_SLONG = 9,
    TAG_SRATIONAL = 10,
    TAG_FLOAT = 11,
    TAG_DOUBLE = 12,
    TAG_IFD = 13,
};

class TagEntry {
public:
    TagEntry(TagDirectory* parent, std::uint16_t id, TagType type, int count,
             std::vector<unsigned char> value = {}, const TagDescriptor* descriptor = nullptr);
    TagEntry(const TagEntry&) = delete;
    TagEntry& operator=(const TagEntry&) = delete;
    // Deletes the sub-directories.
    virtual ~TagEntry();

    // A deep copy owned by the caller, attached to `parent`: value bytes, id,
    // type, count, keep flag and descriptor, and every sub-directory
    // duplicated with `parent` as its parent.
    virtual TagEntry* duplicate(TagDirectory* parent) const;

    std::uint16_t id() const { return id_; }
    TagType type() const { return type_; }
    // Number of values of the tag's type.
    int count() const { return count_; }
    const std::vector<unsigned char>& value() const { return value_; }
    const TagDescriptor* descriptor() const { return descriptor_; }

    TagDirectory* parent() const { return parent_; }
    // Also re-parents the sub-directories, whose parent is this entry's directory.
    void setParent(TagDirectory* parent);

    // The directory writers include only entries marked kept.
    bool isKept() const { return keep_; }
    void setKept(bool keep) { keep_ = keep; }

    // Takes ownership; the sub-directory's parent becomes this entry's directory.
    // A null directory is ignored.
    void addSubDirectory(std::unique_ptr<TagDirectory> directory);
    int subDirectoryCount() const { return static_cast<int>(subDirectories_.size()); }
    // Null outside 0 … subDirectoryCount() − 1.
    TagDirectory* subDirectory(int index) const;

private:
    TagDirectory* parent_;
    std::uint16_t id_;
    TagType type_;
    int count_;
    std::vector<unsigned char> value_;
    const TagDescriptor* descriptor_;
    bool keep_ = false;
    std::vector<std::unique_ptr<TagDirectory>> subDirectories_;
};

} // namespace kxexif
