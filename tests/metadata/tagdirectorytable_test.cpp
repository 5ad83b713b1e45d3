// Array directories: cells exist only where their element lies wholly
// inside the array, read in the table's byte order, and the array is
// written back unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "metadata/tagdirectorytable.h"

using namespace kxexif;

namespace {

const TagDescriptor kCells[] = {
    tagRow(0, "First"),
    tagRow(2, "Third"),
    tagRow(4, "FifthAsLong", 1, &defaultInterpreter, nullptr, 0, 0, TAG_LONG),
    tagRow(9, "Tenth"),
    tagRow(10, "Eleventh"),
    tagRow(40, "Far"),
    endRow(),
};

std::vector<int> cellIds(const TagDirectory& table)
{
    std::vector<int> ids;
    for (int i = 0; i < table.entryCount(); ++i) {
        ids.push_back(table.entryAt(i)->id());
    }
    return ids;
}

} // namespace

TEST(TagDirectoryTable, TenBytesHoldOnlyTheCellsBelowTen)
{
    const unsigned char bytes[10] = {10, 11, 12, 13, 1, 2, 3, 4, 18, 19};
    const TagDirectoryTable table(nullptr, bytes, 10, 0, TAG_BYTE, kCells, BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(cellIds(table), (std::vector<int>{0, 2, 4, 9}));
    EXPECT_EQ(table.tagByName("Third")->intValue(), 12);
    EXPECT_EQ(table.tagByName("Tenth")->intValue(), 19);
    // A cell of its own type reads four bytes from its place, big-endian.
    EXPECT_EQ(table.tagByName("FifthAsLong")->intValue(), 0x01020304);
    EXPECT_FALSE(table.tagByName("First")->ownsValue());
    EXPECT_EQ(table.encodedSize(), 10);
}

TEST(TagDirectoryTable, ACellThatWouldEndPastTheArrayIsNotCreated)
{
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    // The LONG cell at byte 4 would need bytes 4..7.
    const TagDirectoryTable table(nullptr, bytes, 6, 0, TAG_BYTE, kCells, BYTE_ORDER_INTEL);
    EXPECT_EQ(cellIds(table), (std::vector<int>{0, 2}));
    // A zero offset moves every cell; those past the end go.
    const TagDirectoryTable shifted(nullptr, bytes, 6, 3, TAG_BYTE, kCells, BYTE_ORDER_INTEL);
    EXPECT_EQ(cellIds(shifted), (std::vector<int>{0, 2}));
    EXPECT_EQ(shifted.tagByName("First")->intValue(), 4);
    EXPECT_EQ(shifted.tagByName("Third")->intValue(), 6);
    const TagDirectoryTable none(nullptr, nullptr, 0, 0, TAG_BYTE, kCells, BYTE_ORDER_INTEL);
    EXPECT_EQ(none.entryCount(), 0);
}

TEST(TagDirectoryTable, ShortCellsAndTheCopy)
{
    const unsigned char bytes[12] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6};
    TagDirectoryTable table(nullptr, bytes, 12, 0, TAG_SHORT, kCells, BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(cellIds(table), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(table.tagByName("Third")->intValue(), 3);
    // Edits go into the array, so that the copy and the writer see them.
    table.tagByName("Third")->storeInt(0x0A0B);
    std::unique_ptr<TagDirectory> copy(table.duplicate(nullptr));
    EXPECT_EQ(copy->tagByName("Third")->intValue(), 0x0A0B);
    EXPECT_NE(copy->tagByName("Third")->value(), table.tagByName("Third")->value());
    std::vector<unsigned char> out(16, 0xEE);
    EXPECT_EQ(table.writeTo(2, out.data()), 14);
    EXPECT_EQ(out[6], 0x0A);
    EXPECT_EQ(out[7], 0x0B);
    EXPECT_EQ(out[1], 0xEE);
    EXPECT_EQ(out[14], 0xEE);
}
