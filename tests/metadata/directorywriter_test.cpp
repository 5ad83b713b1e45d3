// Encoding trees as IFD bytes: sizes, the bytes of plain and inline values,
// which tags are written, sub-directories and the maker-note layouts, and
// reading the written bytes back.
#include <gtest/gtest.h>

#include <cstring>

#include "metadata/byteorder.h"
#include "metadata/standardtables.h"
#include "metadata/tagdirectorytable.h"
#include "tests/metadata/metadatatestsupport.h"

using namespace kxexif;
using namespace metadatatest;

namespace {

// Makes a tag with the directory's descriptor but no value, and does not add it. The caller sets a
// value and then hands it to appendTag(); a tag left without a value is not written.
std::unique_ptr<TagEntry> tagOf(TagDirectory& dir, const char* name)
{
    return std::make_unique<TagEntry>(&dir, dir.descriptorByName(name));
}

// The 0xEE filling makes a byte that the writer skips differ from an expected 0. The returned
// position must be the end of the encoding, so encodedSize() and writeTo() have to agree. The
// first bytes, up to at, are left free for a header.
Bytes written(const TagDirectory& dir, int at = 8)
{
    Bytes out(static_cast<std::size_t>(at + dir.encodedSize()), 0xEE);
    EXPECT_EQ(dir.writeTo(at, out.data()), at + dir.encodedSize());
    return out;
}

// The written IFD behind a TIFF header, read back with the library's reader.
Parsed readBack(const TagDirectory& dir)
{
    // The default start of 8 leaves room for the TIFF header, whose last four bytes then give 8 as
    // the position of the first IFD.
    Bytes out = written(dir);
    const Bytes header = dir.byteOrder() == BYTE_ORDER_MOTOROLA ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}
                                                                : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    std::copy(header.begin(), header.end(), out.begin());
    return parseBytes(out, Read::TiffUnfiltered);
}

} // namespace

// An IFD is a 2-byte count, 12 bytes per entry and a 4-byte link to the next IFD, so one entry
// takes 2 + 12 + 4 = 18 bytes.
TEST(DirectoryWriter, OneShortTagIsEighteenBytesWithItsValueInline)
{
    TagDirectory dir(nullptr, ifd0Descriptors, BYTE_ORDER_MOTOROLA);
    auto orientation = tagOf(dir, "Orientation");
    orientation->initInt(6, TAG_SHORT, 1);
    dir.appendTag(std::move(orientation));
    EXPECT_EQ(dir.encodedSize(), 18);
    const Bytes out = written(dir, 0);
    // The entry is id 0x0112, type 3, count 1. A short fills the first two of the four value
    // bytes, so 6 is stored as 0, 6, 0, 0 in Motorola order.
    EXPECT_EQ(out, (Bytes{0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0}));
}

TEST(DirectoryWriter, OddValuesArePaddedAndUnkeptTagsLeftOut)
{
    TagDirectory dir(nullptr, ifd0Descriptors, BYTE_ORDER_INTEL);
    auto make = tagOf(dir, "Make");
    make->initString("Sony");                // 5 bytes: data, padded to 6
    dir.appendTag(std::move(make));
    // This tag has a value and is left out just because it is not kept; Artist below is the
    // opposite case.
    auto dropped = tagOf(dir, "Model");
    dropped->initString("not written");
    dropped->setKept(false);
    dir.appendTag(std::move(dropped));
    dir.appendTag(tagOf(dir, "Artist"));     // kept, but no valid value: left out
    EXPECT_EQ(dir.tagByName("Make")->encodedSize(), 6);
    // One entry with its count and link, plus the padded text. The two tags left out must not add
    // to the size, or the data offset of 18 checked below would be wrong.
    EXPECT_EQ(dir.encodedSize(), 2 + 12 + 4 + 6);
    const Bytes out = written(dir, 0);
    EXPECT_EQ(readU16(out.data(), BYTE_ORDER_INTEL), 1);
    // The count is the 5 real bytes, terminator included, and not the padded 6.
    EXPECT_EQ(readU32(out.data() + 2 + 4, BYTE_ORDER_INTEL), 5u);  // count
    EXPECT_EQ(readU32(out.data() + 2 + 8, BYTE_ORDER_INTEL), 18u); // data offset
    EXPECT_EQ(std::memcmp(out.data() + 18, "Sony\0\0", 6), 0);
    EXPECT_EQ(readU32(out.data() + 14, BYTE_ORDER_INTEL), 0u);    // no next IFD

    // A released value writes no data and a count of 0.
    TagDirectory exif(nullptr, exifDescriptors, BYTE_ORDER_INTEL);
    auto comment = tagOf(exif, "UserComment");
    comment->initUndefined("ASCII\0\0\0comment", 15);
    // The entry itself stays, so the size is that of an IFD with one tag and no data behind it.
    comment->releaseValue();
    exif.appendTag(std::move(comment));
    EXPECT_EQ(exif.encodedSize(), 18);
    EXPECT_EQ(readU32(written(exif, 0).data() + 6, BYTE_ORDER_INTEL), 0u);
}

// Writes a tree in both byte orders and compares what the reader makes of it, for a single
// sub-directory and for a tag with two.
TEST(DirectoryWriter, SubDirectoriesRoundTrip)
{
    for (const int order : {BYTE_ORDER_INTEL, BYTE_ORDER_MOTOROLA}) {
        TagDirectory root(nullptr, ifd0Descriptors, order);
        auto make = tagOf(root, "Make");
        make->initString("Maker");
        root.appendTag(std::move(make));
        auto exifTag = tagOf(root, "Exif");
        // The pointer stays good after exifTag is moved below, because the move passes on
        // ownership and leaves the entry where it is.
        TagDirectory* exif = exifTag->initNewSubDirectory();
        root.appendTag(std::move(exifTag));
        auto fNumber = tagOf(*exif, "FNumber");
        fNumber->initRational(28, 10);
        exif->appendTag(std::move(fNumber));
        auto sub = tagOf(root, "SubIFD");
        // Two zero longs make room for the offsets of the two sub-directories, whose places are
        // known only when the tree is written.
        sub->initInt(0, TAG_LONG, 2);
        for (int i = 0; i < 2; ++i) {
            auto dir = std::make_unique<TagDirectory>(nullptr, ifd0Descriptors, order);
            auto width = std::make_unique<TagEntry>(dir.get(), dir->descriptorByName("ImageWidth"));
            // The widths 100 and 101 tell the two directories apart, so a swapped order or one
            // offset used twice would show.
            width->initInt(100 + i, TAG_LONG, 1);
            dir->appendTag(std::move(width));
            sub->addSubDirectory(std::move(dir));
        }
        root.appendTag(std::move(sub));
        // TIFF wants entries in ascending id order. Exif (34665) was added before SubIFD (330), so
        // the tags are sorted before writing.
        root.orderTagsById();

        const Parsed back = readBack(root);
        ASSERT_EQ(back.roots.size(), 1u);
        const TagDirectory* r = back.root(0);
        EXPECT_EQ(r->tagByName("Make")->valueText(), "Maker");
        EXPECT_EQ(r->tagByPath("Exif/FNumber")->valueText(), "2.8");
        const TagEntry* subs = r->tagByName("SubIFD");
        ASSERT_EQ(subs->subDirectoryCount(), 2);
        EXPECT_EQ(subs->count(), 2);
        EXPECT_EQ(subs->subDirectory(1)->tagByName("ImageWidth")->intValue(), 101);
    }
}

// A maker note can carry its own header and count its offsets from different places. This checks
// the header, the IFD's place and the offset origin for four kinds, then an array value.
TEST(DirectoryWriter, MakerNoteLayouts)
{
    struct Case {
        int kind;
        Bytes header;
        // Where the note's IFD starts in the note, and where its offsets count from.
        int ifdAt, base;
    };
    // Ten bytes of signature, then an embedded 8-byte TIFF header that points to offset 8. The IFD
    // thus starts at 18, while its offsets count from 10.
    Bytes nikon = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    // A base of -1 means offsets from the file start; other values are positions inside the note.
    const Case cases[] = {
        {MAKER_NOTE_PLAIN_IFD, {}, 0, -1},
        {MAKER_NOTE_HEADER_FILE_BASE, {'A', 'O', 'C', 0, 'M', 'M'}, 6, -1},
        {MAKER_NOTE_OWN_TIFF_HEADER, nikon, 18, 10},
        {MAKER_NOTE_NOTE_BASE, {'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'M', 'M', 3, 0}, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TagDirectory exif(nullptr, exifDescriptors, BYTE_ORDER_MOTOROLA);
        auto note = tagOf(exif, "MakerNote");
        TagDirectory* maker = note->initMakerNote(c.kind, nullptr);
        if (!c.header.empty()) {
            note->setValueBytes(c.header.data(), static_cast<int>(c.header.size()));
        }
        // Eight bytes do not fit into the 4-byte value field, so the writer has to store an
        // offset, which is what the layouts differ in.
        maker->addEntry(std::make_unique<TagEntry>(nullptr, 1, TAG_ASCII, 8, Bytes{'L', 'e', 'n', 's', 'e', 's', '!', 0}));
        // Entries that are not kept are left out by the writer, so this hand-made one is marked
        // explicitly.
        maker->entryAt(0)->setKept(true);
        exif.appendTag(std::move(note));
        const Bytes out = written(exif, 0);
        // The Exif directory holds one tag and is written at 0, so its data, the note, starts
        // right behind its 18 bytes.
        const int d = static_cast<int>(readU32(out.data() + 2 + 8, BYTE_ORDER_MOTOROLA));
        EXPECT_EQ(d, 18);
        // The count covers the header and the note's IFD.
        EXPECT_EQ(readU32(out.data() + 2 + 4, BYTE_ORDER_MOTOROLA),
                  static_cast<std::uint32_t>(c.header.size()) + 18u + 8u);
        if (!c.header.empty()) {
            EXPECT_EQ(std::memcmp(out.data() + d, c.header.data(), c.header.size()), 0);
        }
        const unsigned char* ifd = out.data() + d + c.ifdAt;
        EXPECT_EQ(readU16(ifd, BYTE_ORDER_MOTOROLA), 1);
        EXPECT_EQ(readU16(ifd + 2, BYTE_ORDER_MOTOROLA), 1);
        // The text's offset counts from the file start, the embedded TIFF header or the note.
        const int valueOffset = static_cast<int>(readU32(ifd + 2 + 8, BYTE_ORDER_MOTOROLA));
        // Turns the base into a position in the buffer. For the Nikon case the origin is 18 + 10 =
        // 28 and the text lies at 18 + 18 + 18 = 54, so the stored offset must be 26.
        const int origin = c.base < 0 ? 0 : d + c.base;
        EXPECT_EQ(std::memcmp(out.data() + origin + valueOffset, "Lenses!", 8), 0);
    }

    // An array value writes its bytes back unchanged.
    TagDirectory maker(nullptr, nullptr, BYTE_ORDER_INTEL);
    // The entry's own bytes (1, 2, 3) differ from the table's (9, 8, 7), so the last check proves
    // that the table's bytes are written.
    auto array = std::make_unique<TagEntry>(&maker, 4, TAG_SHORT, 3, Bytes{1, 0, 2, 0, 3, 0});
    array->setKept(true);
    array->setMakerNoteKind(MAKER_NOTE_TABLE);
    const unsigned char values[6] = {9, 0, 8, 0, 7, 0};
    array->addSubDirectory(
        std::make_unique<TagDirectoryTable>(nullptr, values, 6, 0, TAG_SHORT, nullptr, BYTE_ORDER_INTEL));
    maker.appendTag(std::move(array));
    const Bytes out = written(maker, 0);
    EXPECT_EQ(readU32(out.data() + 6, BYTE_ORDER_INTEL), 3u);
    // Six bytes are too many for the value field, so the field at 2 + 8 holds their offset.
    EXPECT_EQ(std::memcmp(out.data() + readU32(out.data() + 10, BYTE_ORDER_INTEL), values, 6), 0);
}
