// A directory of fixed cells over one byte array, for maker-note values that
// are arrays rather than IFDs. Each row of the table gives one cell at
// zeroOffset + id × (element size of the default type); a cell exists only
// where its element, in the cell's own type, lies wholly inside the array.
#pragma once

#include <memory>

#include "metadata/tagdirectory.h"

namespace kxexif {

class TagDirectoryTable : public TagDirectory {
public:
    // No values, table ifd0Descriptors, little-endian.
    TagDirectoryTable();
    // Copies length bytes, then builds the cells.
    TagDirectoryTable(TagDirectory* parent, const unsigned char* bytes, int length, int zeroOffset,
                      int defaultType, const TagDescriptor* table, int byteOrder);
    // Reads length bytes at the stream position; a short read (or bytes
    // outside the readable data) leaves the table without cells.
    TagDirectoryTable(TagDirectory* parent, ParseContext& context, int length, int zeroOffset, int defaultType,
                      const TagDescriptor* table, int byteOrder);
    ~TagDirectoryTable() override;

    // valuesLength: the array is written back unchanged.
    int encodedSize() const override;
    // Copies the array to buffer + offset; returns offset + valuesLength.
    int writeTo(int offset, unsigned char* buffer) const override;
    TagDirectory* duplicate(TagDirectory* parent) const override;

    const unsigned char* values() const { return values_.get(); }
    int valuesLength() const { return valuesLength_; }
    int zeroOffset() const { return zeroOffset_; }
    int defaultType() const { return defaultType_; }

private:
    void buildCells();

    std::unique_ptr<unsigned char[]> values_;
    int zeroOffset_ = 0;
    int valuesLength_ = 0;
    int defaultType_ = TAG_INVALID;
};

} // namespace kxexif
