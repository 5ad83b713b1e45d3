// Edits of a tag tree and the metadata blocks of an output picture: the
// EXIF block's exact bytes without a source, a fixture's tree written and
// read back (by this reader and by exiftool), the size limit of one APP1
// segment, the Nikon rule, and the TIFF header block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "metadata/byteorder.h"
#include "metadata/metadataedit.h"
#include "metadata/standardtables.h"
#include "tests/metadata/metadatatestsupport.h"

using namespace kxexif;
using namespace metadatatest;

namespace {

// Tests text edits of a tag tree and the two builders that turn a tree into bytes. The fixture and
// size tests follow one path: a tree goes into buildExifBlock with the edits and the picture size,
// the block is wrapped as an APP1 segment, and the parser reads it back, so writer and reader
// check each other. The block built without a source is compared byte for byte instead, and the
// TIFF header block is parsed without a JPEG around it. The builders take the source tree by raw
// pointer, so each test keeps its tree alive for the call.
Bytes jpegOf(const std::vector<unsigned char>& block)
{
    return jpegWith({{0xE1, Bytes(block.begin(), block.end())}});
}

// The raw pointer to the Exif directory stays usable after its tag is moved into the root, because
// moving a unique_ptr does not move the object it owns. Each new tag takes its descriptor from the
// directory it will be appended to, so the same name can resolve differently in root and Exif.
std::unique_ptr<TagDirectory> treeWithExif()
{
    auto root = std::make_unique<TagDirectory>();
    auto exifTag = std::make_unique<TagEntry>(root.get(), root->descriptorByName("Exif"));
    TagDirectory* exif = exifTag->initNewSubDirectory();
    root->appendTag(std::move(exifTag));
    auto comment = std::make_unique<TagEntry>(exif, exif->descriptorByName("UserComment"));
    // The size is given because the value holds NUL bytes: an 8-byte character code, "ASCII" and
    // three NULs, then the 5 letters of "hello", 13 in all.
    comment->initUndefined("ASCII\0\0\0hello", 13);
    exif->appendTag(std::move(comment));
    auto make = std::make_unique<TagEntry>(root.get(), root->descriptorByName("Make"));
    make->initString("Canon");
    root->appendTag(std::move(make));
    return root;
}

} // namespace

TEST(MetadataEdit, KeysValuesAndMarkers)
{
    std::unique_ptr<TagDirectory> root = treeWithExif();
    // Edit keys separate the levels with a dot, while tagByPath takes a slash. For UserComment the
    // new text is not stored: the tag stays in the tree and its value is released.
    applyMetadataEdit(*root, "Exif.UserComment", "anything");
    const TagEntry* comment = root->tagByPath("Exif/UserComment");
    EXPECT_EQ(comment->value(), nullptr);
    EXPECT_EQ(comment->valueSize(), 0);

    applyMetadataEdit(*root, "Artist", "Jo");
    const TagEntry* artist = root->tagByName("Artist");
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(artist->type(), TAG_ASCII);
    // The count of a text tag includes its terminating NUL: 'J', 'o' and 0 make 3.
    EXPECT_EQ(artist->count(), 3);
    EXPECT_EQ(artist->valueText(), "Jo");
    applyMetadataEdit(*root, "Artist", "Joanna");
    EXPECT_EQ(root->tagByName("Artist")->valueText(), "Joanna");

    // Taken before the edits that must do nothing, so a tag appended under any name would show as
    // a changed count.
    const int before = root->tagByName("Exif")->subDirectory(0)->entryCount();
    applyMetadataEdit(*root, "Exif.Make", "#keep"); // the Exif table has no row "Make"
    applyMetadataEdit(*root, "Exif.Make", "text");
    applyMetadataEdit(*root, "Copyright", "#keep"); // a marker where no tag is changes nothing
    EXPECT_EQ(root->tagByName("Exif")->subDirectory(0)->entryCount(), before);
    EXPECT_EQ(root->tagByName("Copyright"), nullptr);

    // Deleting clears the kept flag and leaves the tag in the tree, which is why "#keep" can bring
    // it back afterwards.
    applyMetadataEdit(*root, "Make", "#delete");
    EXPECT_FALSE(root->tagByName("Make")->isKept());
    applyMetadataEdit(*root, "Make", "#keep");
    EXPECT_TRUE(root->tagByName("Make")->isKept());

    // A missing sub-directory is created when its row has a sub-table.
    applyMetadataEdit(*root, "GPSInfo.GPSMapDatum", "WGS-84");
    EXPECT_EQ(root->tagByPath("GPSInfo/GPSMapDatum")->valueText(), "WGS-84");
    applyMetadataEdit(*root, "Orientation.Make", "x"); // no sub-table: nothing
    // The edit must not leave the parent tag behind either: Orientation itself is not created on
    // the way to a sub-directory it cannot have.
    EXPECT_EQ(root->tagByName("Orientation"), nullptr);
    // A tag with sub-directories is not overwritten by text.
    applyMetadataEdit(*root, "Exif", "text");
    EXPECT_EQ(root->tagByName("Exif")->subDirectoryCount(), 1);
}

TEST(MetadataEdit, NumbersAndIndexedSubDirectories)
{
    TagDirectory root;
    auto orientation = std::make_unique<TagEntry>(&root, root.descriptorByName("Orientation"));
    // The arguments are value, type and count. An existing SHORT makes the edit below parse its
    // text as a number: "8" is stored as 8, which reads as "Rotate 270 CW".
    orientation->initInt(1, TAG_SHORT, 1);
    root.appendTag(std::move(orientation));
    applyMetadataEdit(root, "Orientation", "8");
    EXPECT_EQ(root.tagByName("Orientation")->valueText(), "Rotate 270 CW");

    auto sub = std::make_unique<TagEntry>(&root, root.descriptorByName("SubIFD"));
    // Count 2 matches the two directories added next, one LONG offset for each.
    sub->initInt(0, TAG_LONG, 2);
    sub->addSubDirectory(std::make_unique<TagDirectory>());
    sub->addSubDirectory(std::make_unique<TagDirectory>());
    root.appendTag(std::move(sub));
    // The index in brackets counts from 0, and a key without one means the first directory.
    // Editing the second before the first shows that the order of edits does not matter.
    applyMetadataEdit(root, "SubIFD[1].Artist", "second");
    applyMetadataEdit(root, "SubIFD.Artist", "first");
    applyMetadataEdit(root, "SubIFD[2].Artist", "none"); // no third directory: nothing
    const TagEntry* holder = root.tagByName("SubIFD");
    ASSERT_EQ(holder->subDirectoryCount(), 2);
    EXPECT_EQ(holder->subDirectory(0)->tagByName("Artist")->valueText(), "first");
    EXPECT_EQ(holder->subDirectory(1)->tagByName("Artist")->valueText(), "second");
    // Orientation and SubIFD: none of the three Artist edits fell through to the root.
    EXPECT_EQ(root.entryCount(), 2);
}

TEST(ExifBlock, WithoutSourceItHoldsTheTwelveDefaultTagsInIdOrder)
{
    const std::vector<unsigned char> block = buildExifBlock(nullptr, {}, 640, 480);
    // Hand-written: "Exif", the header, 12 entries, no next IFD, then the
    // two resolutions and the software text.
    Bytes expected = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 12, 0};
    // Appends one 12-byte little-endian IFD entry: id, type, count, then the value or its offset.
    // A SHORT can be passed as a plain number because its two bytes come first in the field and
    // the rest are zero.
    const auto entry = [&expected](unsigned id, unsigned type, std::uint32_t count, std::uint32_t field) {
        const unsigned char e[12] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                     static_cast<unsigned char>(type), 0,
                                     static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                     static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24),
                                     static_cast<unsigned char>(field), static_cast<unsigned char>(field >> 8),
                                     static_cast<unsigned char>(field >> 16), static_cast<unsigned char>(field >> 24)};
        expected.insert(expected.end(), e, e + 12);
    };
    entry(256, 4, 1, 640);
    entry(257, 4, 1, 480);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(274, 3, 1, 1);
    entry(277, 3, 1, 3);
    // Offsets count from the TIFF header, after the 6 bytes of "Exif". The values start at 8 + 2 +
    // 12 * 12 + 4 = 158, each RATIONAL takes 8 bytes, so the second lies at 166 and the software
    // text at 174.
    entry(282, 5, 1, 158);
    entry(283, 5, 1, 166);
    entry(284, 3, 1, 1);
    entry(296, 3, 1, 2);
    entry(305, 2, 18, 174);
    expected.insert(expected.end(), {0, 0, 0, 0});
    // Two RATIONALs of 300/1, low byte first: 44 + 1 * 256 = 300.
    expected.insert(expected.end(), {44, 1, 0, 0, 1, 0, 0, 0, 44, 1, 0, 0, 1, 0, 0, 0});
    const char* software = "Kexmara KXVERSION";
    // 17 characters and the NUL, the same 18 as the count in entry 305.
    expected.insert(expected.end(), software, software + 18);
    EXPECT_EQ(Bytes(block.begin(), block.end()), expected);
}

TEST(ExifBlock, AFixturesTreeWrittenAndReadBack)
{
    for (const char* name : {"camera_mm.jpg", "camera_ii.jpg"}) {
        SCOPED_TRACE(name);
        const Parsed source = parseFixture(name, Read::Jpeg);
        ASSERT_FALSE(source.roots.empty());
        const std::vector<unsigned char> block =
            buildExifBlock(source.root(0), {{"Artist", "Editor"}, {"Exif.UserComment", "x"}}, 320, 200);
        ASSERT_FALSE(block.empty());
        // The byte order mark follows the 6 bytes of "Exif" and two NULs. The block keeps the
        // order of its source.
        EXPECT_EQ(block[6], source.root(0)->byteOrder() == BYTE_ORDER_MOTOROLA ? 'M' : 'I');
        const Bytes jpeg = jpegOf(block);
        const Parsed back = parseBytes(jpeg, Read::Jpeg);
        // One root even for camera_mm.jpg, which has a thumbnail IFD as well: only the tree passed
        // in is written.
        ASSERT_EQ(back.roots.size(), 1u);
        const TagDirectory* r = back.root(0);
        for (const char* path : {"Make", "Model", "Exif/ExposureTime", "Exif/FNumber", "Exif/ExposureBiasValue",
                                 "Exif/Flash", "Exif/DateTimeOriginal", "GPSInfo/GPSLatitudeRef",
                                 "GPSInfo/GPSLatitude"}) {
            const TagEntry* was = source.root(0)->tagByPath(path);
            const TagEntry* now = r->tagByPath(path);
            ASSERT_NE(now, nullptr) << path;
            // The displayed text can hide a changed value through rounding or a lookup of names,
            // so the raw form is compared too.
            EXPECT_EQ(now->valueText(), was->valueText()) << path;
            EXPECT_EQ(now->formatRaw(), was->formatRaw()) << path;
        }
        EXPECT_EQ(r->tagByName("Artist")->valueText(), "Editor");
        // Width and height come from the arguments of the call, not from the source picture.
        EXPECT_EQ(r->tagByName("ImageWidth")->intValue(), 320);
        EXPECT_EQ(r->tagByName("ImageHeight")->intValue(), 200);
        EXPECT_EQ(r->tagByName("Software")->valueText(), "Kexmara KXVERSION");
        // A released comment is written without data (read back as one 0 byte);
        // where there was none, the edit's new tag has no value and is not written.
        const TagEntry* comment = r->tagByPath("Exif/UserComment");
        if (source.root(0)->tagByPath("Exif/UserComment")) {
            ASSERT_NE(comment, nullptr);
            EXPECT_EQ(comment->formatRaw(), "");
        } else {
            EXPECT_EQ(comment, nullptr);
        }
        // The output is upright: the default orientation replaces the source's.
        EXPECT_EQ(r->tagByName("Orientation")->valueText(), "Horizontal (normal)");
        // Tags of write policy 0 and 2 are never kept, so never written.
        EXPECT_EQ(r->tagByPath("Exif/ColorSpace"), nullptr);
        EXPECT_EQ(r->tagByPath("Exif/Interoperability"), nullptr);

        // Where exiftool is not installed, this half is skipped and the test can still pass.
        if (haveExiftool()) {
            const std::string path = testing::TempDir() + "kxexif_written.jpg";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(jpeg.data(), 1, jpeg.size(), f);
            std::fclose(f);
            auto values = exiftoolValues(path, "-Make -FNumber -ImageWidth -Artist -GPSLatitudeRef -Warning");
            // Removed before the values are checked, so the file is gone even if std::stod throws
            // on a missing number.
            std::remove(path.c_str());
            EXPECT_EQ(values["Make"], source.root(0)->tagByName("Make")->valueText());
            EXPECT_EQ(values["ImageWidth"], "320");
            EXPECT_EQ(values["Artist"], "Editor");
            // Compared as numbers, since the two programs may print the same aperture with
            // different digits.
            EXPECT_EQ(std::stod(values["FNumber"]), source.root(0)->tagByPath("Exif/FNumber")->doubleValue());
            EXPECT_EQ(values["Warning"], "-"); // exiftool finds nothing wrong with the block
        }
    }
}

TEST(ExifBlock, ABlockThatWouldNotFitOneSegmentIsNotWritten)
{
    // Builds a tree with a text of the given length and a short Artist. Artist has the higher id,
    // so its value is written behind the long text and its offset depends on that length.
    const auto withDescription = [](std::size_t length) {
        auto root = std::make_unique<TagDirectory>();
        auto text = std::make_unique<TagEntry>(root.get(), root->descriptorByName("ImageDescription"));
        text->initString(std::string(length, 'd').c_str());
        root->appendTag(std::move(text));
        auto artist = std::make_unique<TagEntry>(root.get(), root->descriptorByName("Artist"));
        artist->initString("after the long text");
        root->appendTag(std::move(artist));
        return root;
    };
    // The temporary tree lives until the end of the full expression, so the raw pointer holds for
    // the whole call. A block that is too large comes back empty, not shortened.
    EXPECT_TRUE(buildExifBlock(withDescription(66000).get(), {}, 1, 1).empty());
    const std::vector<unsigned char> fits = buildExifBlock(withDescription(65000).get(), {}, 1, 1);
    ASSERT_FALSE(fits.empty());
    // 6 bytes of "Exif" plus at most 65,501 for the TIFF part give 65,507. With the two length
    // bytes that is 65,509, within the 65,535 a JPEG segment length can state.
    EXPECT_LE(fits.size(), 6u + 65501u);
    const Parsed back = parseBytes(jpegOf(fits), Read::Jpeg);
    ASSERT_EQ(back.roots.size(), 1u);
    EXPECT_EQ(back.root(0)->tagByName("Artist")->valueText(), "after the long text");
    // 65,000 letters and the NUL.
    EXPECT_EQ(back.root(0)->tagByName("ImageDescription")->valueSize(), 65001);
}

TEST(ExifBlock, NikonFilesLoseTheirLockTag)
{
    for (const char* make : {"NIKON CORPORATION", "Canon"}) {
        SCOPED_TRACE(make);
        TagDirectory root;
        auto makeTag = std::make_unique<TagEntry>(&root, root.descriptorByName("Make"));
        makeTag->initString(make);
        root.appendTag(std::move(makeTag));
        auto exifTag = std::make_unique<TagEntry>(&root, root.descriptorByName("Exif"));
        TagDirectory* exif = exifTag->initNewSubDirectory();
        root.appendTag(std::move(exifTag));
        auto note = std::make_unique<TagEntry>(exif, exif->descriptorByName("MakerNote"));
        TagDirectory* maker = note->initMakerNote(MAKER_NOTE_PLAIN_IFD, nullptr);
        exif->appendTag(std::move(note));
        for (const std::uint16_t id : {144, 145}) {
            // These tags are made from an id and raw bytes, without a parent or a descriptor, so
            // the kept flag is set by hand. Without it they would not be written for either make,
            // and the Canon run would fail.
            auto t = std::make_unique<TagEntry>(nullptr, id, TAG_LONG, 1, Bytes{1, 2, 3, 4});
            t->setKept(true);
            maker->addEntry(std::move(t));
        }
        const std::vector<unsigned char> block = buildExifBlock(&root, {}, 1, 1);
        // Drops "Exif" and its two NULs, leaving the bytes from the TIFF header on.
        const Bytes tiff(block.begin() + 6, block.end());
        // The note is read back as plain IFD bytes: find its IFD by the note's offset.
        const Parsed back = parseBytes(jpegOf(block), Read::Jpeg);
        ASSERT_EQ(back.roots.size(), 1u);
        // The rule takes effect in the block alone. The caller's tree must keep its flag, as the
        // same tree may be written again.
        EXPECT_TRUE(root.tagByName("Exif")->subDirectory(0)->tagByName("MakerNote")->subDirectory(0)->tagById(145)
                        ->isKept()); // the source itself is not changed
        const unsigned char* end = tiff.data() + tiff.size();
        // Id 145 is 0x91, low byte first, so the search relies on the hand-made tree being written
        // in little-endian order.
        const unsigned char lock[2] = {0x91, 0};
        bool found = false;
        for (const unsigned char* p = tiff.data(); p + 12 <= end; ++p) {
            // Looks at every byte position for an entry with this id and type LONG whose value
            // field, 8 bytes in, starts with 1, 2. Matching the value as well makes a chance hit
            // in other data unlikely.
            if (p[0] == lock[0] && p[1] == lock[1] && p[2] == TAG_LONG && p[8] == 1 && p[9] == 2) {
                found = true;
            }
        }
        // The Canon run shows that the search can find the tag, so a miss for Nikon means the tag
        // was left out.
        EXPECT_EQ(found, std::string(make) != "NIKON CORPORATION");
    }
}

TEST(ExifBlock, TiffHeaderBlock)
{
    const Parsed source = parseFixture("camera_mm.jpg", Read::Jpeg);
    TagDirectory* root = source.root(0);
    // ImageNumber and DateTimeOriginal are put into the root here so that the checks at the end
    // can show they are left out of the written root.
    auto number = std::make_unique<TagEntry>(root, root->descriptorByName("ImageNumber"));
    number->initInt(77, TAG_LONG, 1);
    root->appendTag(std::move(number));
    auto original = std::make_unique<TagEntry>(root, root->descriptorByName("DateTimeOriginal"));
    original->initString("2000:01:01 00:00:00");
    root->appendTag(std::move(original));
    const unsigned char iptc[6] = {0x1C, 2, 5, 0, 1, 'A'};
    const std::vector<unsigned char> block = buildTiffHeaderBlock(root, {{"Model", "Edited"}}, 30, 20, 16, iptc, 6);
    // This block starts at the TIFF header, so it is parsed as it stands. The root is read
    // unfiltered so that a tag missing below was not written, rather than dropped by the reader's
    // filter.
    const Parsed back = parseBytes(Bytes(block.begin(), block.end()), Read::TiffUnfiltered);
    ASSERT_EQ(back.roots.size(), 1u);
    const TagDirectory* r = back.root(0);
    EXPECT_EQ(r->byteOrder(), BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(r->tagByName("Model")->valueText(), "Edited");
    // The single depth of 16 passed in is written once for each of the three samples.
    EXPECT_EQ(r->tagByName("BitsPerSample")->valueText(), "16, 16, 16");
    EXPECT_EQ(r->tagByName("ImageWidth")->intValue(), 30);
    const TagEntry* iptcTag = r->tagByName("IPTCData");
    ASSERT_NE(iptcTag, nullptr);
    EXPECT_EQ(iptcTag->type(), TAG_LONG);
    // The 6 IPTC bytes are stored as LONGs, so they are padded with zeros to 8 bytes, or 2 LONGs.
    EXPECT_EQ(iptcTag->count(), 2);
    // The data keeps its byte order although the block is big-endian. The literal is split before
    // "A" because a hex escape takes in all hex digits that follow, and A is one.
    EXPECT_EQ(std::memcmp(iptcTag->value(), "\x1C\x02\x05\x00\x01" "A\0\0", 8), 0);
    EXPECT_EQ(r->tagByName("ImageNumber"), nullptr);
    EXPECT_EQ(r->tagByName("DateTimeOriginal"), nullptr);
    EXPECT_EQ(r->tagByPath("Exif/FNumber")->valueText(), "2.8");
}
