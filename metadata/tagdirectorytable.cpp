/*
 * Keeps its own copy of a byte array and lays tag entries over it, so a value stored through an
 * entry changes the array itself. Both constructors that take a length fill values_ and
 * valuesLength_ first and only then call buildCells, which needs both. As the cells own no bytes,
 * writing out is one copy of the whole array, gaps between cells included.
 */
#include "metadata/tagdirectorytable.h"

#include <cstring>

#include "metadata/metadatastream.h"
#include "metadata/parsecontext.h"
#include "metadata/standardtables.h"

namespace kxexif {

TagDirectoryTable::TagDirectoryTable() : TagDirectory(nullptr, ifd0Descriptors, BYTE_ORDER_INTEL) {}

TagDirectoryTable::TagDirectoryTable(TagDirectory* parent, const unsigned char* bytes, int length,
                                     int zeroOffset, int defaultType, const TagDescriptor* table, int byteOrder)
    : TagDirectory(parent, table, byteOrder), zeroOffset_(zeroOffset), defaultType_(defaultType)
{
    if (bytes && length > 0) {
        values_.reset(new unsigned char[static_cast<std::size_t>(length)]);
        std::memcpy(values_.get(), bytes, static_cast<std::size_t>(length));
        valuesLength_ = length;
    }
    buildCells();
}

TagDirectoryTable::TagDirectoryTable(TagDirectory* parent, ParseContext& context, int length, int zeroOffset,
                                     int defaultType, const TagDescriptor* table, int byteOrder)
    : TagDirectory(parent, table, byteOrder), zeroOffset_(zeroOffset), defaultType_(defaultType)
{
    MetadataStream& stream = context.stream();
    // The order matters: the context is asked for the bytes only when the range lies in the
    // stream, and nothing is allocated before the length has passed all three tests.
    if (length <= 0 || !stream.contains(stream.tell(), length) || !context.takeValueBytes(length)) {
        return;
    }
    values_.reset(new unsigned char[static_cast<std::size_t>(length)]);
    if (!stream.read(values_.get(), length)) {
        values_.reset();
        return;
    }
    valuesLength_ = length;
    buildCells();
}

TagDirectoryTable::~TagDirectoryTable() = default;

void TagDirectoryTable::buildCells()
{
    const TagDescriptor* row = descriptorTable();
    if (!values_ || !row || zeroOffset_ < 0) {
        return;
    }
    const long stride = elementSize(defaultType_);
    const long cells = valuesLength_ / stride;
    // Rows must be sorted by id, because the first id beyond the array ends the loop. With 10
    // bytes of SHORT there are 5 cells; at zeroOffset 2, id 4 would start at byte 10 and is
    // skipped below, while id 5 stops the loop.
    for (; !isEndRow(*row) && row->id < cells; ++row) {
        const int type = row->typeOverride == TYPE_FROM_FILE ? defaultType_ : row->typeOverride;
        const long at = zeroOffset_ + row->id * stride;
        if (at + elementSize(type) > valuesLength_) {
            continue;
        }
        addEntry(TagEntry::overBytes(this, values_.get() + at, row, type));
    }
}

int TagDirectoryTable::encodedSize() const
{
    return valuesLength_;
}

int TagDirectoryTable::writeTo(int offset, unsigned char* buffer) const
{
    if (values_) {
        std::memcpy(buffer + offset, values_.get(), static_cast<std::size_t>(valuesLength_));
    }
    return offset + valuesLength_;
}

TagDirectory* TagDirectoryTable::duplicate(TagDirectory* parent) const
{
    // The copy gets its own array and builds new cells over it, so no cell points into this table.
    return new TagDirectoryTable(parent, values_.get(), valuesLength_, zeroOffset_, defaultType_, descriptorTable(),
                                 byteOrder());
}

} // namespace kxexif
