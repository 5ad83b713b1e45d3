// One tag of a parsed EXIF/TIFF directory: id, TIFF type, element count,
// the value bytes in its directory's byte order, and the sub-directories
// (Exif, GPS, Interoperability IFDs, sub-IFDs, maker notes) that it owns.
//
// Common rules: every read is bounded by the value (an element outside it
// reads 0, a text stops at its end); values are read and written in the
// parent directory's byte order, little-endian without a parent; a tag with
// a descriptor hands reads and texts to the descriptor's interpreter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metadata/tagdescriptor.h"
#include "metadata/tagtypes.h"

namespace kxexif {

class ParseContext;
class TagDirectory;

class TagEntry {
public:
    // Empty: type 0, count 0, no value, kept; id from the descriptor or 0xFFFF.
    TagEntry(TagDirectory* parent, const TagDescriptor* descriptor);
    // Built field by field (not kept): the value bytes are copied.
    TagEntry(TagDirectory* parent, std::uint16_t id, TagType type, int count,
             std::vector<unsigned char> value = {}, const TagDescriptor* descriptor = nullptr);
    // Read from the 12-byte IFD entry at the stream position; the stream is
    // left at the next entry. Offsets count from base. An entry that cannot
    // be read, or whose value lies outside the readable data, is empty (type 0).
    TagEntry(TagDirectory* parent, ParseContext& context, long base);
    TagEntry(const TagEntry&) = delete;
    TagEntry& operator=(const TagEntry&) = delete;
    // Frees an owned value and deletes the sub-directories.
    virtual ~TagEntry();

    // Count 1, one element of the type over outside bytes that the tag does
    // not own (the bytes must outlive the tag).
    static std::unique_ptr<TagEntry> overBytes(TagDirectory* parent, unsigned char* bytes,
                                               const TagDescriptor* descriptor, int type);
    // Count 1, initInt (value, type, 1).
    static std::unique_ptr<TagEntry> number(TagDirectory* parent, const TagDescriptor* descriptor, int value,
                                            int type);
    // ASCII, initString (text).
    static std::unique_ptr<TagEntry> text(TagDirectory* parent, const TagDescriptor* descriptor,
                                          const char* text);

    // ---- fields ----
    std::uint16_t id() const { return id_; }
    int type() const { return type_; }
    int count() const { return count_; }
    const unsigned char* value() const { return value_; }
    unsigned char* mutableValue() { return value_; }
    int valueSize() const { return valueSize_; }
    bool ownsValue() const { return ownsValue_; }
    const TagDescriptor* descriptor() const { return descriptor_; }
    int makerNoteKind() const { return makerNoteKind_; }
    void setMakerNoteKind(int kind) { makerNoteKind_ = kind; }
    // The directory writers include only kept tags.
    bool isKept() const { return keep_; }
    void setKept(bool keep) { keep_ = keep; }

    TagDirectory* parent() const { return parent_; }
    // Also re-parents the sub-directories, whose parent is this tag's directory.
    void setParent(TagDirectory* parent);
    // The parent directory's byte order, 0x4949 without parent.
    int byteOrder() const;
    // The descriptor's type override when it lies in 1..97, else the own type.
    int effectiveType() const;

    // Takes ownership; the sub-directory's parent becomes this tag's directory.
    // A null directory is ignored.
    void addSubDirectory(std::unique_ptr<TagDirectory> directory);
    int subDirectoryCount() const { return static_cast<int>(directories_.size()); }
    // Null outside 0 … subDirectoryCount() − 1.
    TagDirectory* subDirectory(int index) const;
    // Hands sub-directory index to the caller (null outside the range); it
    // keeps its parent until the caller links it elsewhere.
    std::unique_ptr<TagDirectory> releaseSubDirectory(int index);

    // The length bytes at offset, or null when they do not lie wholly inside the value.
    const unsigned char* bytesAt(int offset, int length) const;

    // ---- initialisers of a tag built empty ----
    // type and count, count elements of the type (zeroed), the first one set.
    void initInt(int value, int type, int count = 1);
    // ASCII with its NUL: count = valueSize = length + 1.
    void initString(const char* text);
    // RATIONAL (or SRATIONAL) numerator / denominator.
    void initRational(int numerator, int denominator, int type = TAG_RATIONAL);
    void initUndefined(const void* bytes, int size);
    // LONG, (size + 3) / 4 elements; the bytes after size are 0.
    void initLongArray(const void* bytes, int size);
    // LONG 0 holding a new empty directory (the descriptor's sub-table, the
    // parent's byte order); the tag must have a parent. Returns the directory.
    TagDirectory* initNewSubDirectory();
    // LONG 0 holding directory (its own parent is not changed).
    void initSubDirectory(std::unique_ptr<TagDirectory> directory);
    // UNDEFINED holding a new empty directory of the table; sets the kind.
    TagDirectory* initMakerNote(int kind, const TagDescriptor* table);
    // One element of the type: copied when owned, else the tag points at bytes.
    void assignValue(const void* bytes, int type);
    // Replaces the value by an owned copy of size bytes (and a NUL after
    // them); type and count stay as they are.
    void setValueBytes(const unsigned char* bytes, int size);
    void setTypeAndCount(int type, int count);
    // Type 0, count 0, no value, no sub-directories.
    void makeEmpty();

    // ---- value reads ----
    // Type 0 means the effective type.
    int intValue(int offset = 0, int type = 0) const;
    double doubleValue(int offset = 0) const;
    // Element i: doubleValue (offset + i × element size of the own type), count elements.
    std::vector<double> doubleArray(int offset = 0) const;
    // By the own type: BYTE, SHORT, SSHORT, LONG, SLONG over 1; the two
    // rational words as stored; any other type 0 and 0.
    void fractionAt(int& numerator, int& denominator, int offset = 0) const;
    // The raw text of the value from offset.
    std::string formatRaw(int offset = 0) const;
    // The display text: the interpreter's, or formatRaw (0) without descriptor.
    std::string valueText() const;
    // The row's name, or "0x%x" of the id without a row; "[index]" appended for index > 0.
    std::string displayName(int index = 0) const;
    // Parent steps from this tag's directory up to ancestor; −1 when it is not an ancestor.
    int depthBelow(const TagDirectory* ancestor) const;

    // ---- value writes (bounded by the value; nothing is written outside it) ----
    // The first element by the tag's own type.
    void storeInt(int value);
    // One element of the type at offset: 1 byte for BYTE, SBYTE, UNDEFINED;
    // u16 for SHORT, SSHORT; u32 for LONG, SLONG, IFD; u32 and denominator 1
    // for the rationals; the IEEE single or double for FLOAT and DOUBLE.
    void storeIntAt(int value, int offset, int type);
    // u32 at offset; for RATIONAL and SRATIONAL also the denominator 1 at offset + 4.
    void storeInt32At(int value, int offset, int type);
    // size < 0 means strlen + 1. An owning tag takes a copy (count = valueSize
    // = size); a tag over outside bytes copies what fits into its cell.
    void storeText(const char* text, int size = -1);
    // The interpreter's parseValue; a tag without descriptor is left unchanged.
    void setFromText(const std::string& text);
    // Frees an owned value: no value, count and valueSize 0.
    void releaseValue();

    // A deep copy owned by the caller, attached to newParent: the value bytes
    // (owned by the copy), id, type, count, keep flag, descriptor, maker-note
    // kind, and every sub-directory duplicated with newParent as its parent.
    std::unique_ptr<TagEntry> duplicate(TagDirectory* newParent) const;

    // ---- writing ----
    // Bytes the tag needs outside its 12-byte entry.
    int encodedSize() const;
    // Writes the entry at entryOffset and its data from dataOffset; returns
    // the data offset after the data. The buffer holds at least encodedSize
    // bytes from dataOffset.
    int writeTo(int entryOffset, int dataOffset, unsigned char* buffer) const;

private:
    void readValue(ParseContext& context, long base, long position, long size);
    void readSubDirectories(ParseContext& context, long base);
    void adoptOwnedValue(std::unique_ptr<unsigned char[]> bytes, int size);
    int headerSize() const;
    int writtenCount(int dataBytes) const;

    TagDirectory* parent_;
    const TagDescriptor* descriptor_;
    std::uint16_t id_;
    int type_ = 0;
    int count_ = 0;
    // value_ points into owned_ when ownsValue_, else at outside bytes.
    std::unique_ptr<unsigned char[]> owned_;
    unsigned char* value_ = nullptr;
    int valueSize_ = 0;
    bool ownsValue_ = true;
    bool keep_ = true;
    int makerNoteKind_ = MAKER_NOTE_NONE;
    std::vector<std::unique_ptr<TagDirectory>> directories_;
};

} // namespace kxexif
