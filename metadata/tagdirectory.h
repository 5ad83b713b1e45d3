// A parsed EXIF/TIFF directory (one IFD): the tags it owns in file order,
// the byte order of their values and the descriptor table that names them.
// Deleting a directory deletes the whole tree below it.
//
// Common rules of the look-ups: "first" means in tag order (tables: row
// order); a missing table, row or tag gives null or an empty vector; a name
// is looked up in this directory's table, with the names as stored.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "metadata/tagentry.h"

namespace kxexif {

class ParseContext;

class TagDirectory {
public:
    // No parent, table ifd0Descriptors, little-endian.
    TagDirectory();
    TagDirectory(TagDirectory* parent, const TagDescriptor* table, int byteOrder);
    // Reads one IFD at the stream position: a u16 entry count (0 or above
    // 1,000 gives an empty directory) and that many 12-byte entries; offsets
    // count from base. Tags without a valid type are dropped; with filtering
    // so are tags the table does not know or marks ignored.
    TagDirectory(TagDirectory* parent, ParseContext& context, long base, const TagDescriptor* table,
                 int byteOrder, bool filterByTable, bool parseEmbeddedPreview);
    TagDirectory(const TagDirectory&) = delete;
    TagDirectory& operator=(const TagDirectory&) = delete;
    // Deletes every tag, and through them every sub-directory.
    virtual ~TagDirectory();

    // Bytes the directory takes when written (kept tags with a value only).
    virtual int encodedSize() const;
    // Writes the directory at offset of buffer (which holds encodedSize bytes
    // from there); offsets inside count from buffer. Returns offset + encodedSize.
    virtual int writeTo(int offset, unsigned char* buffer) const;
    // A deep copy owned by the caller: same table and byte order, the given
    // parent, every tag duplicated into the copy.
    virtual TagDirectory* duplicate(TagDirectory* parent) const;

    TagDirectory* parent() const { return parent_; }
    void setParent(TagDirectory* parent) { parent_ = parent; }
    // The outermost directory, following parents.
    TagDirectory* topDirectory();
    const TagDirectory* topDirectory() const;
    const TagDescriptor* descriptorTable() const { return table_; }
    int byteOrder() const { return order_; }
    // When set, tag 46 of this directory is read as an embedded JPEG.
    bool parseEmbeddedPreview() const { return parseEmbeddedPreview_; }
    void setParseEmbeddedPreview(bool parse) { parseEmbeddedPreview_ = parse; }

    int entryCount() const { return static_cast<int>(tags_.size()); }
    // Null outside 0 … entryCount() − 1.
    TagEntry* entryAt(int index) const;

    // ---- descriptors ----
    const TagDescriptor* descriptorById(int id) const;
    const TagDescriptor* descriptorByName(const char* name) const;
    // Tag names joined by "/": each inner segment goes into the first
    // sub-directory of the first tag of that row; the last gives the row.
    const TagDescriptor* descriptorByPath(const char* path) const;

    // ---- tags ----
    TagEntry* tagById(int id) const;
    // The first tag with the id of the first row of that name.
    TagEntry* tagByName(const char* name) const;
    // The walk of descriptorByPath; the last segment gives the tag.
    TagEntry* tagByPath(const char* path) const;
    // tagByName here, else the hit fewest levels below (first found on equal
    // depth), else, when upward, searchTagUpward from the parent.
    TagEntry* searchTag(const char* name, bool upward) const;
    // searchTag (name, false) here, then in each parent in turn.
    TagEntry* searchTagUpward(const char* name) const;
    // The first tag with the id here, then for every tag and each of its
    // sub-directories in order, collectById there.
    std::vector<TagEntry*> collectById(int id) const;
    std::vector<TagEntry*> collectByName(const char* name) const;
    // The value of key in the XMP text of "ApplicationNotes": after "key="
    // (a quoted value), "key>" (an element's text) or "key " (either, by
    // what comes first). Stops at the end of the value; false when absent.
    bool xmpValue(const char* key, std::string& out) const;

    // ---- editing ----
    // Sets the keep flag of every tag of this directory (not below) with the id.
    void markKept(int id);
    // Appends (prepends) unless a tag with the same id is already here; the
    // tag is then deleted and null returned, else the tag.
    TagEntry* appendTag(std::unique_ptr<TagEntry> tag);
    TagEntry* prependTag(std::unique_ptr<TagEntry> tag);
    // Replaces the first tag with the same id, else appends. Returns the tag.
    TagEntry* substituteTag(std::unique_ptr<TagEntry> tag);
    // Appends whatever its id; the tag's parent becomes this directory.
    // Returns the tag, or null for a null tag.
    TagEntry* addEntry(std::unique_ptr<TagEntry> tag);
    // Sorts by ascending id (stable), here and in every sub-directory.
    void orderTagsById();

    // The tree as indented lines, "- name" per tag and "+-- DIRECTORY name[j]:"
    // per sub-directory.
    void dumpTree(std::FILE* out = stdout, int depth = 0) const;

protected:
    std::vector<std::unique_ptr<TagEntry>>& tags() { return tags_; }
    const std::vector<std::unique_ptr<TagEntry>>& tags() const { return tags_; }

private:
    TagDirectory* parent_ = nullptr;
    const TagDescriptor* table_;
    int order_;
    bool parseEmbeddedPreview_ = true;
    std::vector<std::unique_ptr<TagEntry>> tags_;
};

} // namespace kxexif
