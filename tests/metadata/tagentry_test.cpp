// Tag values: typed reads in both byte orders with and without descriptor,
// the bounds of every read, the raw text, the initialisers and stores, and
// the deep copy.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "metadata/byteorder.h"
#include "metadata/interpreter.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

using namespace kxexif;

namespace {

using Bytes = std::vector<unsigned char>;

// Rows for tags that go through the default interpreter, one with a type override.
const TagDescriptor kPlainRow = tagRow(1, "Plain");
// The last argument is the type that default reads use in place of the entry's own, so over a LONG
// they take only the first two bytes.
const TagDescriptor kShortOverLong = tagRow(2, "ShortOverLong", 1, &defaultInterpreter, nullptr, 0, 0, TAG_SHORT);
// The opposite case: the row asks for four bytes where the value has one, so a default read has to
// fail its bounds check.
const TagDescriptor kLongOverByte = tagRow(3, "LongOverByte", 1, &defaultInterpreter, nullptr, 0, 0, TAG_LONG);

// Puts the number into file bytes in the given order, so that a case states it once: 0x01020304
// becomes 01 02 03 04 in Motorola order and 04 03 02 01 in Intel order.
Bytes u32(std::uint32_t v, int order)
{
    Bytes b(4);
    writeU32(v, b.data(), order);
    return b;
}

// Numerator first, then denominator, each swapped on its own as a four-byte word. Signed parts are
// passed as their two's complement bits.
Bytes rational(std::uint32_t n, std::uint32_t d, int order)
{
    Bytes b = u32(n, order);
    const Bytes low = u32(d, order);
    b.insert(b.end(), low.begin(), low.end());
    return b;
}

// A tag in its own directory of the given byte order.
struct Held {
    // Owns the entry that tag points to, so a Held must stay alive for as long as its tag is used.
    std::unique_ptr<TagDirectory> dir;
    TagEntry* tag;
};

// The entry is built without a parent and without an order; adding it to the directory is what
// lets its reads follow the given order. The count is not matched against the bytes, so tests can
// pass one that disagrees with them.
Held held(TagType type, int count, Bytes bytes, int order = BYTE_ORDER_INTEL, const TagDescriptor* row = nullptr)
{
    Held h{std::make_unique<TagDirectory>(nullptr, nullptr, order), nullptr};
    h.tag = h.dir->addEntry(std::make_unique<TagEntry>(nullptr, 1, type, count, std::move(bytes), row));
    return h;
}

} // namespace

TEST(TagEntryValues, NumbersByTypeInBothOrdersWithAndWithoutDescriptor)
{
    struct Case {
        const char* what;
        TagType type;
        // Raw bits: a is the value or the numerator, b the denominator, which the one-word types
        // ignore.
        std::uint32_t a, b;
        int expectedInt;
        double expectedDouble;
    };
    // Integer results drop the fraction towards zero (-7/2 gives -3), and a zero denominator gives
    // 0 in both forms. A LONG with all bits set reads as -1 even as a double, since the number
    // goes through a signed int.
    const Case cases[] = {
        {"rational 1/0", TAG_RATIONAL, 1, 0, 0, 0.0},
        {"rational 3/2", TAG_RATIONAL, 3, 2, 1, 1.5},
        {"srational -7/2", TAG_SRATIONAL, static_cast<std::uint32_t>(-7), 2, -3, -3.5},
        {"srational 5/0", TAG_SRATIONAL, 5, 0, 0, 0.0},
        {"long all bits", TAG_LONG, 0xFFFFFFFFu, 0, -1, -1.0},
        {"slong all bits", TAG_SLONG, 0xFFFFFFFFu, 0, -1, -1.0},
        {"float 1.5", TAG_FLOAT, 0x3FC00000u, 0, 1, 1.5},
        {"float -2.75", TAG_FLOAT, 0xC0300000u, 0, -2, -2.75},
    };
    for (const int order : {BYTE_ORDER_INTEL, BYTE_ORDER_MOTOROLA}) {
        // The cast gives both list elements the same type; without it the list's element type
        // could not be deduced from a bare nullptr and a pointer.
        for (const TagDescriptor* row : {static_cast<const TagDescriptor*>(nullptr), &kPlainRow}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (order == BYTE_ORDER_INTEL ? " II" : " MM") +
                             (row ? " described" : " bare"));
                const bool twoWords = c.type == TAG_RATIONAL || c.type == TAG_SRATIONAL;
                Held h = held(c.type, 1, twoWords ? rational(c.a, c.b, order) : u32(c.a, order), order, row);
                // Type 0 means the effective type: the row's override if it has one, otherwise the
                // entry's own.
                EXPECT_EQ(h.tag->intValue(0, 0), c.expectedInt);
                EXPECT_DOUBLE_EQ(h.tag->doubleValue(0), c.expectedDouble);
            }
        }
    }
}

TEST(TagEntryValues, SmallTypesAndUnreadTypes)
{
    Held s = held(TAG_SSHORT, 1, {0xFF, 0xFE}, BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(s.tag->intValue(), -2);
    Held u = held(TAG_SHORT, 1, {0xFF, 0xFE}, BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(u.tag->intValue(), 0xFFFE);
    // An explicit type 1 reads the first byte, not the SHORT.
    EXPECT_EQ(u.tag->intValue(0, TAG_BYTE), 0xFF);
    Held sb = held(TAG_SBYTE, 1, {0x80});
    EXPECT_EQ(sb.tag->intValue(), -128);
    EXPECT_EQ(sb.tag->doubleValue(), -128.0);
    // Eight bytes of 0x40 would be about 32.5 as a double, so the 0 shows that this type is not
    // read at all, not that the value happens to be zero.
    Held d = held(TAG_DOUBLE, 1, Bytes(8, 0x40));
    EXPECT_EQ(d.tag->intValue(), 0);
    EXPECT_EQ(d.tag->doubleValue(), 0.0);
    // Digits in a text value are not parsed; only the typed number reads count.
    Held text = held(TAG_ASCII, 3, {'4', '2', 0});
    EXPECT_EQ(text.tag->intValue(), 0);
}

TEST(TagEntryValues, TypeOverrideReadsByTheRowsType)
{
    // The row's SHORT takes bytes 01 02, giving 258, while a type named in the call wins over the
    // row and reads all four bytes.
    Held h = held(TAG_LONG, 1, {0x01, 0x02, 0x03, 0x04}, BYTE_ORDER_MOTOROLA, &kShortOverLong);
    EXPECT_EQ(h.tag->effectiveType(), TAG_SHORT);
    EXPECT_EQ(h.tag->intValue(0, 0), 0x0102);
    EXPECT_EQ(h.tag->intValue(0, TAG_LONG), 0x01020304);
    EXPECT_EQ(h.tag->doubleValue(0), 0x0102);
}

// Every read stays inside the value: a wider override, a far offset, a
// negative one or a missing value read 0.
TEST(TagEntryValues, ReadsNeverLeaveTheValue)
{
    // The LONG read would need four bytes and finds one. Asking for BYTE still gives 7, so the
    // value itself is present and only the read was refused.
    Held wide = held(TAG_BYTE, 1, {7}, BYTE_ORDER_INTEL, &kLongOverByte);
    EXPECT_EQ(wide.tag->intValue(0, 0), 0);
    EXPECT_EQ(wide.tag->doubleValue(0), 0.0);
    EXPECT_EQ(wide.tag->intValue(0, TAG_BYTE), 7);

    Held shortTag = held(TAG_SHORT, 1, {1, 2});
    // Offset 1 starts inside the value but would need bytes 1 and 2 of a two-byte value. At
    // INT_MAX, adding the element size would overflow an int, so a bounds check must not rely on
    // that sum.
    for (const int offset : {-1, 1, 2, 1000, INT_MAX}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(shortTag.tag->intValue(offset, 0), 0);
        EXPECT_EQ(shortTag.tag->doubleValue(offset), 0.0);
        // Starting from 9 shows that a refused read still writes both results instead of leaving
        // the caller's old numbers.
        int n = 9, d = 9;
        shortTag.tag->fractionAt(n, d, offset);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(d, 0);
    }
    // Only the numerator is there; a rational needs all eight bytes before either half is used.
    Held rationalTag = held(TAG_RATIONAL, 1, {1, 0, 0, 0});
    EXPECT_EQ(rationalTag.tag->doubleValue(0), 0.0);

    // Built from a row alone, this entry has no value yet, so number, text and array reads all
    // have to cope with that.
    TagEntry empty(nullptr, &kPlainRow);
    EXPECT_EQ(empty.intValue(0, TAG_LONG), 0);
    EXPECT_EQ(empty.formatRaw(0), "");
    EXPECT_TRUE(empty.doubleArray(0).empty());
}

TEST(TagEntryValues, ExtremeNumbersStayDefined)
{
    // Converting an out-of-range float or a NaN to int is undefined in C++, so the read clamps the
    // first to INT_MAX and turns the second into 0.
    Held huge = held(TAG_FLOAT, 1, u32(floatToBits(1e30f), BYTE_ORDER_INTEL));
    EXPECT_EQ(huge.tag->intValue(), INT_MAX);
    Held nan = held(TAG_FLOAT, 1, u32(0x7FC00000u, BYTE_ORDER_INTEL));
    EXPECT_EQ(nan.tag->intValue(), 0);
    // INT_MIN / -1 does not fit an int and would be undefined as an integer division. The integer
    // read stays at INT_MIN, while the double read gives the true quotient.
    Held minOverMinusOne = held(TAG_SRATIONAL, 1, rational(0x80000000u, 0xFFFFFFFFu, BYTE_ORDER_INTEL));
    EXPECT_EQ(minOverMinusOne.tag->intValue(), INT_MIN);
    EXPECT_DOUBLE_EQ(minOverMinusOne.tag->doubleValue(), 2147483648.0);
}

TEST(TagEntryValues, FractionsAndArrays)
{
    // Two rationals end to end, 3/4 in bytes 0 to 7 and 5/8 in bytes 8 to 15.
    Held r = held(TAG_RATIONAL, 2, [] {
        Bytes b = rational(3, 4, BYTE_ORDER_MOTOROLA);
        const Bytes c = rational(5, 8, BYTE_ORDER_MOTOROLA);
        b.insert(b.end(), c.begin(), c.end());
        return b;
    }(), BYTE_ORDER_MOTOROLA);
    int n = 0, d = 0;
    // The offset counts bytes, not elements, so the second rational is at 8, not 1.
    r.tag->fractionAt(n, d, 8);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(d, 8);
    EXPECT_EQ(r.tag->doubleArray(0), (std::vector<double>{0.75, 0.625}));
    // A count larger than the value gives only the elements that are there.
    Held lying = held(TAG_SHORT, 50, {1, 0, 2, 0});
    EXPECT_EQ(lying.tag->doubleArray(0), (std::vector<double>{1, 2}));
    Held s = held(TAG_SSHORT, 1, {0xFF, 0xFF});
    // A type that is not a rational comes back over a denominator of 1. The old 5 and 8 are still
    // in n and d here, so both must be overwritten.
    s.tag->fractionAt(n, d, 0);
    EXPECT_EQ(n, 0xFFFF); // not sign-extended
    EXPECT_EQ(d, 1);
}

TEST(TagEntryText, RawTextOfEachKind)
{
    struct Case {
        const char* what;
        TagType type;
        int count;
        Bytes bytes;
        std::string expected;
    };
    // Little-endian SHORTs, matching the Intel order that held() uses by default; twelve of them
    // are more than the text lists.
    Bytes twelveShorts;
    for (int i = 1; i <= 12; ++i) {
        twelveShorts.push_back(static_cast<unsigned char>(i));
        twelveShorts.push_back(0);
    }
    // Number lists stop after ten elements, and the dots also appear when the count promises more
    // than the bytes hold. UNDEFINED prints as text if its bytes are printable, as numbers if not,
    // and as nothing when it starts with a 0 byte. LONG is unsigned here, unlike in intValue,
    // where the same bytes give -2.
    const Case cases[] = {
        {"twelve shorts", TAG_SHORT, 12, twelveShorts, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10..."},
        {"escaped angle brackets", TAG_UNDEFINED, 6, {'A', 'B', 'C', '<', '1', '>'}, "ABC\\<1\\>"},
        {"undefined from a 0 byte", TAG_UNDEFINED, 3, {0, 'A', 'B'}, ""},
        {"undefined binary", TAG_UNDEFINED, 3, {'A', 1, 200}, "65, 1, 200"},
        {"ascii", TAG_ASCII, 6, {'C', 'a', 'n', 'o', 'n', 0}, "Canon"},
        {"ascii without its NUL", TAG_ASCII, 3, {'a', 'b', 'c'}, "abc"},
        {"rationals", TAG_RATIONAL, 2, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, "1/2, 3/4"},
        {"srational", TAG_SRATIONAL, 1, {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}, "-1/2"},
        {"slong", TAG_SLONG, 1, {0xFE, 0xFF, 0xFF, 0xFF}, "-2"},
        {"long", TAG_LONG, 1, {0xFE, 0xFF, 0xFF, 0xFF}, "4294967294"},
        {"float", TAG_FLOAT, 1, {0, 0, 0xC0, 0x3F}, "1.5"},
        {"count beyond the value", TAG_BYTE, 40, {1, 2, 3}, "1, 2, 3..."},
        {"no value", TAG_SHORT, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held h = held(c.type, c.count, c.bytes);
        EXPECT_EQ(h.tag->formatRaw(0), c.expected);
        EXPECT_EQ(h.tag->valueText(), c.expected); // no descriptor: untrimmed raw text
    }
    Bytes longText(100, 'x');
    longText.push_back(0);
    Held h = held(TAG_ASCII, 101, longText);
    // Text is cut at 64 characters counted from the offset: from 98 only two are left, and 101 is
    // already the end of the value.
    EXPECT_EQ(h.tag->formatRaw(0), std::string(64, 'x'));
    EXPECT_EQ(h.tag->formatRaw(98), "xx");
    EXPECT_EQ(h.tag->formatRaw(101), "");
}

TEST(TagEntryText, DisplayTextAndName)
{
    Held padded = held(TAG_ASCII, 10, {' ', ' ', 'C', 'a', 'n', 'o', 'n', ' ', ' ', 0}, BYTE_ORDER_INTEL, &kPlainRow);
    EXPECT_EQ(padded.tag->valueText(), "Canon");
    EXPECT_EQ(padded.tag->formatRaw(), "  Canon  ");
    // Trimming applies only if something else remains; a value made up of blanks is shown as it is
    // rather than as an empty text.
    Held blanks = held(TAG_ASCII, 3, {' ', ' ', 0}, BYTE_ORDER_INTEL, &kPlainRow);
    EXPECT_EQ(blanks.tag->valueText(), "  ");

    EXPECT_EQ(padded.tag->displayName(0), "Plain");
    // An index of 0 adds no suffix. Without a row, the name is the id in lower-case hex.
    EXPECT_EQ(padded.tag->displayName(2), "Plain[2]");
    TagEntry bare(nullptr, 0x10F, TAG_ASCII, 1, {0});
    EXPECT_EQ(bare.displayName(0), "0x10f");
    EXPECT_EQ(bare.displayName(1), "0x10f[1]");
}

TEST(TagEntryInit, InitialisersStoreByTheValuesType)
{
    for (const int order : {BYTE_ORDER_INTEL, BYTE_ORDER_MOTOROLA}) {
        // The entries below get this directory as their parent in the constructor, without being
        // added to it, and take their byte order from it.
        TagDirectory dir(nullptr, nullptr, order);
        struct Case {
            TagType type;
            int count;
            int value;
            int size;
            int readBack;
        };
        // A BYTE keeps one byte (300 wraps to 44), never four.
        for (const Case c : {Case{TAG_BYTE, 1, 300, 1, 44}, Case{TAG_SHORT, 3, 513, 6, 513},
                             Case{TAG_LONG, 1, -5, 4, -5}, Case{TAG_RATIONAL, 1, 9, 8, 9},
                             Case{TAG_SSHORT, 1, -3, 2, -3}, Case{TAG_FLOAT, 1, 7, 4, 7}}) {
            SCOPED_TRACE(c.type);
            TagEntry tag(&dir, nullptr);
            tag.initInt(c.value, c.type, c.count);
            EXPECT_EQ(tag.type(), c.type);
            EXPECT_EQ(tag.count(), c.count);
            EXPECT_EQ(tag.valueSize(), c.size);
            EXPECT_EQ(tag.intValue(0, 0), c.readBack);
            // Only the first element is written and the remaining ones must be zero: for three
            // SHORTs, bytes 2 to 5.
            for (int i = elementSize(c.type); i < c.size; ++i) {
                if (c.type != TAG_RATIONAL) {
                    EXPECT_EQ(tag.value()[i], 0) << i;
                }
            }
        }
        TagEntry r(&dir, nullptr);
        r.initRational(-1, 3, TAG_SRATIONAL);
        EXPECT_NEAR(r.doubleValue(), -1.0 / 3, 1e-12);
        TagEntry longs(&dir, nullptr);
        // The length is in bytes and is rounded up to whole LONGs: 5 bytes take 2 LONGs, the last
        // 3 bytes being zero. The bytes are copied without swapping, so the result is the same in
        // both orders.
        longs.initLongArray("abcde", 5);
        EXPECT_EQ(longs.count(), 2);
        EXPECT_EQ(longs.valueSize(), 8);
        EXPECT_EQ(std::memcmp(longs.value(), "abcde\0\0\0", 8), 0);
    }
    TagEntry text(nullptr, &kPlainRow);
    text.initString("Hi");
    EXPECT_EQ(text.type(), TAG_ASCII);
    // The count includes the closing NUL.
    EXPECT_EQ(text.count(), 3);
    EXPECT_EQ(text.valueSize(), 3);
    EXPECT_EQ(text.id(), 1);
    EXPECT_TRUE(text.isKept());
    // With neither a row nor an id given, the id is 0xFFFF.
    EXPECT_EQ(TagEntry(nullptr, nullptr).id(), 0xFFFF);
}

TEST(TagEntryInit, StoresStayInsideTheValue)
{
    TagEntry owned(nullptr, 5, TAG_ASCII, 3, {'a', 'b', 0});
    // An entry that owns its value replaces it with one of the new size, here 11 characters and a
    // NUL.
    owned.storeText("longer text");
    EXPECT_EQ(owned.valueSize(), 12);
    EXPECT_EQ(owned.formatRaw(), "longer text");
    // With an explicit length exactly that many bytes are stored, without a NUL, so text readers
    // must stop at the value's size.
    owned.storeText("abc", 2);
    EXPECT_EQ(owned.valueSize(), 2);
    EXPECT_EQ(owned.formatRaw(), "ab");

    // A cell over outside bytes keeps its size: what does not fit is cut.
    unsigned char cell[4] = {'w', 'x', 'y', 'z'};
    unsigned char guard = 0x5A;
    // The entry writes straight into cell and does not own it, so cell has to outlive the entry.
    std::unique_ptr<TagEntry> over = TagEntry::overBytes(nullptr, cell, &kPlainRow, TAG_LONG);
    over->storeText("too long for a cell");
    EXPECT_EQ(std::memcmp(cell, "too ", 4), 0);
    EXPECT_EQ(over->valueSize(), 4);
    EXPECT_EQ(guard, 0x5A);
    EXPECT_FALSE(over->ownsValue());

    TagEntry shortTag(nullptr, 6, TAG_SHORT, 1, {0, 0});
    shortTag.storeIntAt(7, 1, TAG_SHORT); // would end past the value
    // Four bytes cannot fit a two-byte value even at offset 0. The store is dropped whole, not cut
    // as text is, so the value stays 0.
    shortTag.storeInt32At(7, 0, TAG_LONG);
    EXPECT_EQ(shortTag.intValue(), 0);
    shortTag.storeInt(0x1234);
    EXPECT_EQ(shortTag.intValue(), 0x1234);

    // Pointer, size and count are cleared together, so later reads see a missing value instead of
    // stale bounds.
    shortTag.releaseValue();
    EXPECT_EQ(shortTag.value(), nullptr);
    EXPECT_EQ(shortTag.valueSize(), 0);
    EXPECT_EQ(shortTag.count(), 0);
    EXPECT_EQ(shortTag.intValue(), 0);
}

TEST(TagEntryInit, ParseValueWritesNumbersOrText)
{
    TagDirectory dir(nullptr, nullptr, BYTE_ORDER_MOTOROLA);
    TagEntry* number = dir.addEntry(std::make_unique<TagEntry>(nullptr, 1, TAG_SHORT, 1, Bytes{0, 0}, &kPlainRow));
    // Leading blanks are skipped and parsing stops at the first non-digit. The SHORT then holds
    // 0xFFF4, which reads back as 65524, hence the cast to short.
    number->setFromText("  -12abc");
    EXPECT_EQ(static_cast<short>(number->intValue()), -12);
    // Text without a number stores 0 instead of keeping the previous -12.
    number->setFromText("none");
    EXPECT_EQ(number->intValue(), 0);
    TagEntry* text = dir.addEntry(std::make_unique<TagEntry>(nullptr, 1, TAG_ASCII, 1, Bytes{0}, &kPlainRow));
    text->setFromText("Ada");
    EXPECT_EQ(text->count(), 4);
    EXPECT_EQ(text->valueText(), "Ada");
    TagEntry bare(nullptr, 1, TAG_ASCII, 2, {'x', 0});
    // Without a row there is nothing to parse the text by, and the value stays as it was.
    bare.setFromText("changed");
    EXPECT_EQ(bare.valueText(), "x");
}

TEST(TagEntryCopy, DuplicateIsDeepAndKeepsEveryField)
{
    TagDirectory source(nullptr, nullptr, BYTE_ORDER_MOTOROLA);
    TagEntry* tag = source.addEntry(std::make_unique<TagEntry>(nullptr, 37500, TAG_UNDEFINED, 4, Bytes{1, 2, 3, 4}));
    tag->setKept(true);
    tag->setMakerNoteKind(MAKER_NOTE_OWN_TIFF_HEADER);
    // Its byte order differs from the outer directory's on purpose: a copy that took over the
    // target's order would fail below.
    auto sub = std::make_unique<TagDirectory>(nullptr, nullptr, BYTE_ORDER_INTEL);
    sub->addEntry(std::make_unique<TagEntry>(nullptr, 9, TAG_BYTE, 1, Bytes{9}));
    tag->addSubDirectory(std::move(sub));

    TagDirectory target(nullptr, nullptr, BYTE_ORDER_MOTOROLA);
    // The target becomes the copy's parent, but the copy is not added to it; the caller owns the
    // result.
    std::unique_ptr<TagEntry> copy = tag->duplicate(&target);
    EXPECT_EQ(copy->parent(), &target);
    EXPECT_EQ(copy->id(), 37500);
    EXPECT_EQ(copy->type(), TAG_UNDEFINED);
    EXPECT_EQ(copy->count(), 4);
    EXPECT_TRUE(copy->isKept());
    EXPECT_EQ(copy->makerNoteKind(), MAKER_NOTE_OWN_TIFF_HEADER);
    ASSERT_EQ(copy->valueSize(), 4);
    EXPECT_NE(copy->value(), tag->value());
    EXPECT_EQ(std::memcmp(copy->value(), tag->value(), 4), 0);
    // Fatal on failure, because the lines below dereference the subdirectory.
    ASSERT_EQ(copy->subDirectoryCount(), 1);
    EXPECT_NE(copy->subDirectory(0), tag->subDirectory(0));
    // A subdirectory's parent is the directory that holds the entry, not the entry itself, so
    // copying has to point it at the new one.
    EXPECT_EQ(copy->subDirectory(0)->parent(), &target);
    EXPECT_EQ(copy->subDirectory(0)->byteOrder(), BYTE_ORDER_INTEL);
    EXPECT_EQ(copy->subDirectory(0)->entryAt(0)->intValue(), 9);
    EXPECT_EQ(copy->subDirectory(1), nullptr);
    // Counts the directories between the entry and the given one: 0 when it sits directly there, 1
    // inside a subdirectory, and -1 when that directory is not above it.
    EXPECT_EQ(copy->subDirectory(0)->entryAt(0)->depthBelow(&target), 1);
    EXPECT_EQ(copy->depthBelow(&target), 0);
    EXPECT_EQ(copy->depthBelow(&source), -1);
}
