// Reading files: the fixtures made by exiftool (JPEG and TIFF in both byte
// orders), the choice of frames, the added Rating, filtering, and hand-made
// hostile files: bad types and counts, values outside the file or the
// JPEG segment, IFD loops, deep and wide trees, and the JPEG segment walk.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>

#include "metadata/parsecontext.h"
#include "metadata/standardtables.h"
#include "tests/metadata/metadatatestsupport.h"

using namespace kxexif;
using namespace metadatatest;

namespace {

// Tests the metadata parser on fixture files and on TIFF and JPEG bytes built in memory. A
// hand-made test adds IFDs with placeholder offsets, patches in the real ones once later IFDs have
// an address, then parses the bytes and inspects the roots, their sub-directories and the chosen
// frames. The patch sums follow the IFD layout: a 2-byte entry count, 12 bytes for each entry with
// its value field 8 bytes in, then the 4-byte offset of the next IFD. The recursive helpers
// measure the resulting tree, so that limits on depth and size can be checked from outside the
// parser.
int treeDepth(const TagDirectory& dir)
{
    int deepest = 0;
    for (int i = 0; i < dir.entryCount(); ++i) {
        for (int k = 0; k < dir.entryAt(i)->subDirectoryCount(); ++k) {
            deepest = std::max(deepest, 1 + treeDepth(*dir.entryAt(i)->subDirectory(k)));
        }
    }
    return deepest;
}

// Counts the directory itself too, so a tree without sub-directories gives 1, where treeDepth
// gives 0 for the same tree.
int directoryCount(const TagDirectory& dir)
{
    int n = 1;
    for (int i = 0; i < dir.entryCount(); ++i) {
        for (int k = 0; k < dir.entryAt(i)->subDirectoryCount(); ++k) {
            n += directoryCount(*dir.entryAt(i)->subDirectory(k));
        }
    }
    return n;
}

// A missing tag, or a null root, gives a text that names the path. A table row then fails with a
// readable message instead of a null dereference, and an existing empty value stays distinct from
// no tag.
std::string text(const TagDirectory* root, const char* path)
{
    const TagEntry* tag = root ? root->tagByPath(path) : nullptr;
    return tag ? tag->valueText() : "<missing " + std::string(path) + ">";
}

} // namespace

// ---- the fixtures ----

TEST(MetadataFileParser, BigEndianCameraJpeg)
{
    const Parsed p = parseFixture("camera_mm.jpg", Read::Jpeg);
    ASSERT_EQ(p.roots.size(), 2u); // IFD0 and the thumbnail's IFD1
    const TagDirectory* ifd0 = p.root(0);
    EXPECT_EQ(ifd0->byteOrder(), BYTE_ORDER_MOTOROLA);
    ASSERT_EQ(p.frames.size(), 1u);
    EXPECT_EQ(p.frames[0], ifd0); // no frame rule matches: the first root
    // Shutter speed and aperture are stored as APEX exponents and shown converted. 1/256 is 2 to
    // the power -8, which is why it differs from the exposure time of 1/250, and 5.6 is the square
    // root of 2 to the power 5. The empty UserComment means that the tag is there without text.
    const struct {
        const char* path;
        const char* expected;
    } values[] = {
        {"Make", "Canon"},
        {"Model", "Canon EOS 5D Mark II"},
        {"Orientation", "Rotate 90 CW"},
        {"Software", "Firmware 1.0.7"},
        {"DateTime", "2021:07:15 10:00:00"},
        {"Artist", "Ada Lovelace"},
        {"Rating", "0"},
        {"Exif/ExposureTime", "1/250"},
        {"Exif/FNumber", "2.8"},
        {"Exif/ISOSpeedRatings", "400"},
        {"Exif/ExposureProgram", "Aperture priority"},
        {"Exif/DateTimeOriginal", "2021:07:14 09:26:53"},
        {"Exif/ShutterSpeedValue", "1/256"},
        {"Exif/ApertureValue", "5.6"},
        {"Exif/MaxApertureValue", "2.8"},
        {"Exif/ExposureBiasValue", "-0.33"},
        {"Exif/MeteringMode", "Pattern"},
        {"Exif/LightSource", "D65"},
        {"Exif/Flash", "Flash did not fire, compulsory flash mode"},
        {"Exif/FocalLength", "35.0"},
        {"Exif/FocalLengthIn35mmFilm", "35"},
        {"Exif/UserComment", ""},
        {"Exif/ColorSpace", "sRGB"},
        {"Exif/WhiteBalance", "Manual white balance"},
        {"Exif/Contrast", "Hard"},
        {"Exif/Saturation", "Low saturation"},
        {"Exif/Sharpness", "Normal"},
        {"Exif/SceneCaptureType", "Landscape"},
        {"Exif/ExposureMode", "Auto exposure"},
        {"Exif/GainControl", "None"},
        {"Exif/LensModel", "EF 24-70mm f/2.8L USM"},
        {"Exif/Interoperability/InteroperabilityIndex", "R98"},
        {"GPSInfo/GPSLatitudeRef", "N"},
        {"GPSInfo/GPSLongitudeRef", "E"},
        {"GPSInfo/GPSSatelites", "7"},
        {"GPSInfo/GPSAltitude", "35/1"},
    };
    // EXPECT lets the loop go on, so one run reports every row that differs.
    for (const auto& v : values) {
        EXPECT_EQ(text(ifd0, v.path), v.expected) << v.path;
    }
    const std::vector<double> latitude = ifd0->tagByPath("GPSInfo/GPSLatitude")->doubleArray(0);
    ASSERT_EQ(latitude.size(), 3u);
    // Degrees, minutes and seconds are joined into decimal degrees, and the tolerance allows for
    // the rounding of the stored rationals.
    EXPECT_NEAR(latitude[0] + latitude[1] / 60 + latitude[2] / 3600, 48.8583, 1e-6);
    // The Rating the reader adds is a LONG 0.
    EXPECT_EQ(ifd0->tagByName("Rating")->type(), TAG_LONG);
    // The thumbnail IFD: compressed, with a Rating of its own.
    EXPECT_EQ(text(p.root(1), "Compression"), "JPEG Compression");
    EXPECT_NE(p.root(1)->tagByName("Rating"), nullptr);
    // IFD1 is a root of its own and takes over nothing from IFD0.
    EXPECT_EQ(p.root(1)->tagByName("Make"), nullptr);
}

TEST(MetadataFileParser, LittleEndianCameraJpegAndTheFirstIfdOnly)
{
    const Parsed p = parseFixture("camera_ii.jpg", Read::Jpeg);
    ASSERT_EQ(p.roots.size(), 1u);
    const TagDirectory* ifd0 = p.root(0);
    EXPECT_EQ(ifd0->byteOrder(), BYTE_ORDER_INTEL);
    // Flash 95 and LightSource 7 come out as plain numbers and MeteringMode as "Other", so these
    // rows cover values without a text of their own. 1/2 and 8.0 are again converted exponents: 2
    // to the power -1 and the square root of 2 to the power 6.
    const struct {
        const char* path;
        const char* expected;
    } values[] = {
        {"Make", "NIKON CORPORATION"},     {"Orientation", "Rotate 270 CW"},
        {"Exif/ExposureTime", "2.0"},      {"Exif/FNumber", "16.0"},
        {"Exif/ShutterSpeedValue", "1/2"}, {"Exif/ApertureValue", "8.0"},
        {"Exif/ExposureBiasValue", "+0.00"}, {"Exif/Flash", "95"},
        {"Exif/MeteringMode", "Other"},    {"Exif/LightSource", "7"},
        {"Exif/ColorSpace", "Uncalibrated"}, {"Exif/Saturation", "High saturation"},
        {"GPSInfo/GPSLatitudeRef", "S"},   {"GPSInfo/GPSAltitudeRef", "1"},
    };
    for (const auto& v : values) {
        EXPECT_EQ(text(ifd0, v.path), v.expected) << v.path;
    }
    // The third argument stops the reader after the first IFD: the same file gives two roots
    // without it.
    EXPECT_EQ(parseFixture("camera_mm.jpg", Read::Jpeg, true).roots.size(), 1u);
}

TEST(MetadataFileParser, TheSecondApp1IsReadWhenTheFirstHoldsXmp)
{
    const Parsed p = parseFixture("xmp_first.jpg", Read::Jpeg);
    // The XMP segment adds no root of its own and does not end the search for the Exif block.
    ASSERT_EQ(p.roots.size(), 1u);
    EXPECT_EQ(text(p.root(0), "Make"), "Pentax");
    EXPECT_EQ(text(p.root(0), "Orientation"), "Rotate 180");
}

TEST(MetadataFileParser, TiffInBothOrdersWithASubIfdAndAThumbnail)
{
    for (const char* name : {"tiff_ii.tif", "tiff_mm.tif"}) {
        SCOPED_TRACE(name);
        const Parsed p = parseFixture(name, Read::Tiff);
        ASSERT_EQ(p.roots.size(), 2u);
        const TagDirectory* ifd0 = p.root(0);
        // Character 5 of the name is the first letter after "tiff_", 'i' or 'm', and tells the
        // byte order.
        EXPECT_EQ(ifd0->byteOrder(), name[5] == 'i' ? BYTE_ORDER_INTEL : BYTE_ORDER_MOTOROLA);
        // IFD0 (RGB, no NewSubFileType) is the frame; the reduced images are not.
        ASSERT_EQ(p.frames.size(), 1u);
        EXPECT_EQ(p.frames[0], ifd0);
        EXPECT_EQ(text(ifd0, "Make"), "Hasselblad");
        EXPECT_EQ(text(ifd0, "Orientation"), "Rotate 180");
        EXPECT_EQ(text(ifd0, "DateTime"), "2019:05:06 07:08:09");
        EXPECT_EQ(text(ifd0, "PhotometricInterpretation"), "RGB");
        EXPECT_EQ(text(ifd0, "BitsPerSample"), "8, 8, 8");
        EXPECT_EQ(text(ifd0, "Exif/ExposureTime"), "1/60");
        EXPECT_EQ(text(ifd0, "Exif/ISOSpeedRatings"), "100");
        EXPECT_EQ(text(ifd0, "SubIFD/PhotometricInterpretation"), "YCbCr");
        EXPECT_EQ(text(ifd0, "SubIFD/NewSubFileType"), "1");
        EXPECT_EQ(text(p.root(1), "NewSubFileType"), "1");
        std::string xmp;
        EXPECT_TRUE(ifd0->xmpValue("tiff:DateTime", xmp));
        // XMP writes dates with dashes and a T, unlike the TIFF tag's "2019:05:06 07:08:09", so
        // this text must come from the XMP packet.
        EXPECT_EQ(xmp, "2019-05-06T07:08:09");
        // Filtering drops the strip tags and the sound file; kept tags follow the rows.
        EXPECT_EQ(ifd0->tagByName("StripOffsets"), nullptr);
        EXPECT_EQ(ifd0->tagByName("RowsPerStrip"), nullptr);
        EXPECT_EQ(ifd0->tagByName("StripByteCounts"), nullptr);
        EXPECT_EQ(ifd0->tagByPath("Exif/RelatedSoundFile"), nullptr);
        EXPECT_TRUE(ifd0->tagByName("Make")->isKept());
        // Filtering and the kept flag are separate: ImageWidth passes the filter and can be read,
        // but it is not marked for writing.
        EXPECT_FALSE(ifd0->tagByName("ImageWidth")->isKept());

        // The same file without filtering shows that the strip tags are in it and that the filter
        // removed them above.
        const Parsed all = parseFixture(name, Read::TiffUnfiltered);
        EXPECT_NE(all.root(0)->tagByName("StripOffsets"), nullptr);
        EXPECT_NE(all.root(0)->tagByName("RowsPerStrip"), nullptr);
        EXPECT_NE(all.root(0)->tagByName("StripByteCounts"), nullptr);
        // Sub-IFDs are always read with filtering.
        EXPECT_EQ(all.root(0)->tagByPath("Exif/RelatedSoundFile"), nullptr);
        EXPECT_EQ(parseFixture(name, Read::Tiff, true).roots.size(), 1u);
    }
}

TEST(MetadataFileParser, ReadingChangesNoLocale)
{
    // Copied into a string because a later setlocale call may overwrite the buffer it returned. A
    // null locale argument only asks for the current setting.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    parseFixture("camera_mm.jpg", Read::Jpeg);
    parseFixture("tiff_ii.tif", Read::Tiff);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST(MetadataFileParser, NoFileWritesTheErrorLineAndReadsNothing)
{
    // Each reader gets a fresh parser with a null file, so that none depends on what another left
    // behind.
    for (const std::function<void(MetadataFileParser&)>& read :
         std::vector<std::function<void(MetadataFileParser&)>>{[](MetadataFileParser& p) { p.readJpegAt(0); },
                                                                [](MetadataFileParser& p) { p.readTiffFile(true); },
                                                                [](MetadataFileParser& p) { p.readCiffFile(); }}) {
        MetadataFileParser parser(nullptr, new RawMetadataOffsets{0, 0, 100}, false);
        // Capturing has to start before the reader runs, and fetching the text ends it, so each
        // pass captures its own output. The exact comparison also rules out a second error line.
        testing::internal::CaptureStderr();
        read(parser);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR : no file opened !\n");
        EXPECT_EQ(parser.rootCount(), 0);
        EXPECT_TRUE(parser.frames().empty());
    }
}

// ---- hand-made files ----

TEST(MetadataFileParser, BadEntriesAreDroppedAndTheNextIsReadInPlace)
{
    for (const bool big : {false, true}) {
        TiffBuilder t(big);
        // Entries are id, type, count and value bytes; rawTag takes the 4-byte field as a number
        // instead. A SHORT sits in the first two bytes of that field, so 6 is 0x00060000 in a
        // big-endian file and plain 6 in a little-endian one.
        t.addIfd({t.asciiTag(271, "Make"),
                  {272, 15, 4, {'b', 'a', 'd', 0}},  // no such type
                  t.rawTag(274, 3, 0, big ? 0x00060000u : 6u), // count 0 reads as 1
                  {305, 2, 3, {'a', 'b', 'c'}},         // inline text without its NUL
                  t.rawTag(306, 2, 0xA00001, 8),        // count too large
                  t.rawTag(315, 2, 100000, 8),          // runs past the end of the file
                  t.rawTag(33432, 2, 20, 0xFFFFFFF0u),  // offset far outside
                  t.asciiTag(36867, "kept")});
        const Parsed p = parseBytes(t.bytes(), Read::Tiff);
        ASSERT_EQ(p.roots.size(), 1u);
        const TagDirectory* ifd0 = p.root(0);
        EXPECT_EQ(text(ifd0, "Make"), "Make");
        EXPECT_EQ(ifd0->tagById(272), nullptr);
        ASSERT_NE(ifd0->tagByName("Orientation"), nullptr);
        EXPECT_EQ(ifd0->tagByName("Orientation")->count(), 1);
        EXPECT_EQ(text(ifd0, "Orientation"), "Rotate 90 CW");
        const TagEntry* software = ifd0->tagByName("Software");
        ASSERT_NE(software, nullptr);
        // The size stays at the 3 bytes of the file. The NUL checked at index 3 is extra room
        // behind the value and is not counted.
        EXPECT_EQ(software->valueSize(), 3);
        EXPECT_EQ(software->value()[3], 0); // terminated after the bytes read
        EXPECT_EQ(software->valueText(), "abc");
        EXPECT_EQ(ifd0->tagByName("DateTime"), nullptr);
        EXPECT_EQ(ifd0->tagByName("Artist"), nullptr);
        EXPECT_EQ(ifd0->tagByName("Copyright"), nullptr);
        // This entry comes after all the bad ones. It is found only if the reader steps on by 12
        // bytes from each entry's start, whatever became of its value.
        EXPECT_EQ(text(ifd0, "DateTimeOriginal"), "kept");
    }
}

TEST(MetadataFileParser, DuplicateIdsUnknownTagsAndEntryCounts)
{
    TiffBuilder t;
    t.addIfd({t.asciiTag(271, "first"), t.asciiTag(271, "second"), t.shortTag(4242, 7)});
    const Parsed filtered = parseBytes(t.bytes(), Read::Tiff);
    // Of two entries with one id the first wins, and the later one does not replace it.
    EXPECT_EQ(text(filtered.root(0), "Make"), "first");
    EXPECT_EQ(filtered.root(0)->tagById(4242), nullptr);
    const Parsed all = parseBytes(t.bytes(), Read::TiffUnfiltered);
    ASSERT_NE(all.root(0)->tagById(4242), nullptr);
    // An unknown id has no descriptor, so code that walks an unfiltered tree must expect null
    // here.
    EXPECT_EQ(all.root(0)->tagById(4242)->descriptor(), nullptr);
    EXPECT_EQ(all.root(0)->tagById(4242)->intValue(), 7);

    // An entry count above 1,000 gives an empty directory: only the Rating.
    TiffBuilder many;
    many.addIfd({many.shortTag(274, 1)});
    Bytes bytes = many.bytes();
    // The first IFD starts at offset 8 with its entry count, low byte first. 0x03E9 is 1,001, one
    // above the limit.
    bytes[8] = 0xE9;
    bytes[9] = 0x03;
    const Parsed p = parseBytes(bytes, Read::Tiff);
    ASSERT_EQ(p.roots.size(), 1u);
    EXPECT_EQ(p.root(0)->entryCount(), 1);
    EXPECT_NE(p.root(0)->tagByName("Rating"), nullptr);
}

TEST(MetadataFileParser, IfdChainsThatPointBackEnd)
{
    TiffBuilder t;
    const std::uint32_t first = t.addIfd({t.asciiTag(271, "A")});
    // The second argument is the offset of the next IFD, here the first one, which closes the
    // loop.
    const std::uint32_t second = t.addIfd({t.asciiTag(271, "B")}, first); // back to IFD0
    // Skips the count and the single entry to reach the first IFD's next offset. It can be set
    // only now that the second IFD has an address.
    t.patch32(first + 2 + 12, second);
    const Parsed p = parseBytes(t.bytes(), Read::Tiff);
    // Each IFD is read once: the chain goes first, second, and ends where it would return to the
    // first.
    ASSERT_EQ(p.roots.size(), 2u);
    EXPECT_EQ(text(p.root(1), "Make"), "B");

    TiffBuilder self;
    const std::uint32_t only = self.addIfd({self.asciiTag(271, "A")});
    self.patch32(only + 2 + 12, only);
    EXPECT_EQ(parseBytes(self.bytes(), Read::Tiff).roots.size(), 1u);
}

TEST(MetadataFileParser, SubIfdsThatPointBackEnd)
{
    // IFD0's SubIFD is IFD0 itself; its Exif IFD holds an Interoperability
    // pointer back to the Exif IFD, which is read once more as interop.
    TiffBuilder t;
    const std::uint32_t ifd0 = t.addIfd({t.longTag(330, 0), t.longTag(34665, 0)});
    const std::uint32_t exif = t.addIfd({t.longTag(33434, 1), t.longTag(40965, 0)});
    // The value field of the first entry. The next line reaches the second entry's field by adding
    // another 12.
    t.patch32(ifd0 + 2 + 8, ifd0);
    t.patch32(ifd0 + 2 + 12 + 8, exif);
    t.patch32(exif + 2 + 12 + 8, exif);
    const Parsed p = parseBytes(t.bytes(), Read::TiffUnfiltered);
    ASSERT_EQ(p.roots.size(), 1u);
    // The tag itself stays. Only the directory it points to is refused, because it is the one
    // being read.
    EXPECT_EQ(p.root(0)->tagByName("SubIFD")->subDirectoryCount(), 0);
    const TagEntry* interop = p.root(0)->tagByPath("Exif/Interoperability");
    ASSERT_NE(interop, nullptr);
    ASSERT_EQ(interop->subDirectoryCount(), 1);
    // The table belongs to the pointer that led here, not to the offset, so the same bytes are now
    // read as interop tags.
    EXPECT_EQ(interop->subDirectory(0)->descriptorTable(), interopDescriptors);
    // Read with its own table and filtering: nothing of the Exif IFD stays.
    EXPECT_EQ(interop->subDirectory(0)->entryCount(), 0);

    // Two sub-IFDs pointing at each other.
    TiffBuilder pair;
    const std::uint32_t root = pair.addIfd({pair.longTag(330, 0)});
    const std::uint32_t a = pair.addIfd({pair.longTag(330, 0)});
    const std::uint32_t b = pair.addIfd({pair.longTag(330, 0)});
    // Each IFD has one entry, so its value field lies at 2 + 8 = 10. The pointers run root, a, b
    // and back to a.
    pair.patch32(root + 10, a);
    pair.patch32(a + 10, b);
    pair.patch32(b + 10, a);
    const Parsed q = parseBytes(pair.bytes(), Read::Tiff);
    // a lies at depth 1 and b at depth 2. Reading a again below b would give 3.
    EXPECT_EQ(treeDepth(*q.root(0)), 2);
}

TEST(MetadataFileParser, DeepAndWideTreesAreCapped)
{
    // 40 sub-IFDs nested one in the next.
    TiffBuilder deep;
    std::vector<std::uint32_t> at;
    for (int i = 0; i < 40; ++i) {
        at.push_back(deep.addIfd({deep.longTag(330, 0)}));
    }
    // Links each IFD to the next. The last one keeps its offset of 0 and ends the nesting at depth
    // 39.
    for (int i = 0; i + 1 < 40; ++i) {
        deep.patch32(at[i] + 10, at[i + 1]);
    }
    deep.setFirstIfd(at[0]);
    const Parsed d = parseBytes(deep.bytes(), Read::Tiff);
    ASSERT_EQ(d.roots.size(), 1u);
    // The pair of bounds matters: the first shows that the cap cuts the 39 levels short, the
    // second that a tree of ordinary depth is still read whole.
    EXPECT_LT(treeDepth(*d.root(0)), ParseContext::kMaxDepth);
    EXPECT_GT(treeDepth(*d.root(0)), 10);

    // One SubIFD tag with 1,000 offsets to 1,000 directories.
    TiffBuilder wide;
    // 1,000 LONG offsets take 4,000 bytes, too many for the 4-byte field, so they are stored
    // outside the entry.
    const std::uint32_t first = wide.addIfd({{330, 4, 1000, Bytes(4000, 0)}});
    std::vector<std::uint32_t> subs;
    for (int i = 0; i < 1000; ++i) {
        subs.push_back(wide.addIfd({wide.shortTag(274, 1)}));
    }
    // The offset table lies directly behind its IFD: past the count, the one entry and the next
    // offset.
    const std::uint32_t table = first + 2 + 12 + 4;
    for (int i = 0; i < 1000; ++i) {
        wide.patch32(table + 4 * static_cast<std::uint32_t>(i), subs[static_cast<std::size_t>(i)]);
    }
    // A steady clock is not moved by changes of the system time. The limit of two seconds is meant
    // to catch runaway work, not to measure speed.
    const auto start = std::chrono::steady_clock::now();
    const Parsed w = parseBytes(wide.bytes(), Read::Tiff);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(w.roots.size(), 1u);
    EXPECT_LE(directoryCount(*w.root(0)), ParseContext::kMaxDirectories);
    // Without a cap there would be 1,001 directories with the root. The lower bound keeps the cap
    // from passing by reading next to nothing.
    EXPECT_GT(directoryCount(*w.root(0)), 100);
}

TEST(MetadataFileParser, ValueBytesAreBudgeted)
{
    // 900 tags whose 64 KiB values all lie on the same bytes.
    TiffBuilder t;
    std::vector<TiffBuilder::Entry> entries;
    // 900 entries stay below the limit of 1,000 for one IFD, so it is not the entry count that
    // drops them. Copied in full, the values would take 900 * 64 KiB, about 56 MiB, out of a file
    // of some 75 KiB.
    for (int i = 0; i < 900; ++i) {
        entries.push_back(t.rawTag(static_cast<std::uint16_t>(1000 + i), 7, 65536, 0));
    }
    const std::uint32_t ifd = t.addIfd(entries);
    // Taken before the append, so it is the offset at which the shared 64 KiB will start.
    const std::uint32_t block = t.size();
    t.append(Bytes(65536, 'x'));
    for (int i = 0; i < 900; ++i) {
        t.patch32(ifd + 2 + 12 * static_cast<std::uint32_t>(i) + 8, block);
    }
    // Read unfiltered, because the filter would drop ids without a table row and hide the effect
    // of the budget.
    const Parsed p = parseBytes(t.bytes(), Read::TiffUnfiltered);
    ASSERT_EQ(p.roots.size(), 1u);
    const int kept = p.root(0)->entryCount() - 1; // less the Rating
    // Between 5 and 29 values pass, so the budget admits more than 256 KiB and less than 30 * 64
    // KiB. The tags beyond it are dropped, and the file is still read.
    EXPECT_GT(kept, 4);
    EXPECT_LT(kept, 30);
}

TEST(MetadataFileParser, SubIfdPointersHoldOnlyTheOffsetsTheirValueHolds)
{
    TiffBuilder t;
    // The first two values are shorter than the 4 bytes of an offset. Reading a full offset from
    // them would take in bytes that are not part of the value.
    const std::uint32_t ifd0 = t.addIfd({{330, 1, 1, {0}},                    // a BYTE: no offset
                                         {34665, 3, 1, {0, 0}},               // a SHORT: no offset
                                         {34853, 4, 3, Bytes(12, 0)}});       // 3 offsets, one bogus
    const std::uint32_t gpsA = t.addIfd({t.shortTag(0, 2)});
    const std::uint32_t gpsB = t.addIfd({t.shortTag(0, 3)});
    // Behind the count, three entries and the next offset. Only the 12 bytes of GPSInfo are stored
    // there, since the other two values fit into their entries.
    const std::uint32_t offsets = ifd0 + 2 + 36 + 4;
    t.patch32(offsets, gpsA);
    // Far outside the file, and placed in the middle to show that a bad offset does not end the
    // list.
    t.patch32(offsets + 4, 0x7FFFFF00u);
    t.patch32(offsets + 8, gpsB);
    const Parsed p = parseBytes(t.bytes(), Read::Tiff);
    const TagDirectory* root = p.root(0);
    // Both tags are still in the tree, without directories, so a pointer tag does not guarantee
    // that subDirectory(0) exists.
    EXPECT_EQ(root->tagByName("SubIFD")->subDirectoryCount(), 0);
    EXPECT_EQ(root->tagByName("Exif")->subDirectoryCount(), 0);
    const TagEntry* gps = root->tagByName("GPSInfo");
    // The skipped offset leaves no gap: the directory of the third offset gets index 1, so an
    // index here is not the position in the tag's value.
    ASSERT_EQ(gps->subDirectoryCount(), 2);
    EXPECT_EQ(gps->subDirectory(0)->tagById(0)->intValue(), 2);
    EXPECT_EQ(gps->subDirectory(1)->tagById(0)->intValue(), 3);
    // The parent is the directory that holds the pointer tag, also for the later directories of
    // one tag.
    EXPECT_EQ(gps->subDirectory(1)->parent(), root);
}

TEST(MetadataFileParser, MakerNotesOfUnknownMakersAreDropped)
{
    TiffBuilder t;
    const std::uint32_t ifd0 = t.addIfd({t.asciiTag(271, "Leica"), t.longTag(34665, 0)});
    // The note stands before ExposureTime, out of id order, so that finding ExposureTime below
    // shows that reading went on after the note was dropped.
    const std::uint32_t exif = t.addIfd({{37500, 7, 8, Bytes{'L', 'E', 'I', 'C', 'A', 0, 0, 0}}, t.longTag(33434, 1)});
    t.patch32(ifd0 + 2 + 12 + 8, exif);
    const Parsed p = parseBytes(t.bytes(), Read::Tiff);
    EXPECT_EQ(p.root(0)->tagByPath("Exif/MakerNote"), nullptr);
    EXPECT_NE(p.root(0)->tagByPath("Exif/ExposureTime"), nullptr);
}

TEST(MetadataFileParser, FrameRules)
{
    // One picture layout: a root with a single sub-IFD, and which of the two must come out as
    // frames. The entries are made by functions that take the builder, because they can only be
    // encoded once its byte order is known.
    struct Case {
        const char* what;
        Read how;
        std::vector<TiffBuilder::Entry> (*root)(const TiffBuilder&);
        std::vector<TiffBuilder::Entry> (*sub)(const TiffBuilder&);
        bool rootIsFrame, subIsFrame;
    };
    using E = std::vector<TiffBuilder::Entry>;
    // Some rows also fix the order of the rules. In the first, the root's NewSubFileType of 0
    // would make it a frame, but the segmentation in the sub-IFD wins. In "SubFileType 1" the
    // sub-IFD is RGB, which is enough in the last row, yet it is passed over because the root
    // already matched by SubFileType.
    const Case cases[] = {
        {"segmentation in a sub-IFD", Read::Raw, [](const TiffBuilder& t) { return E{t.shortTag(254, 0)}; },
         [](const TiffBuilder&) { return E{{50752, 3, 3, Bytes{1, 0, 2, 0, 3, 0}}}; }, false, true},
        {"NewSubFileType 0", Read::Tiff, [](const TiffBuilder& t) { return E{t.longTag(254, 0)}; },
         [](const TiffBuilder& t) { return E{t.longTag(254, 1)}; }, true, false},
        {"NewSubFileType 2 counts unless raw", Read::Tiff, [](const TiffBuilder& t) { return E{t.longTag(254, 1)}; },
         [](const TiffBuilder& t) { return E{t.longTag(254, 2)}; }, false, true},
        {"NewSubFileType 2 in a raw file", Read::Raw, [](const TiffBuilder& t) { return E{t.longTag(254, 2)}; },
         [](const TiffBuilder& t) { return E{t.shortTag(262, 32803)}; }, false, true},
        // No table names SubFileType: only an unfiltered root keeps it.
        {"SubFileType 1", Read::TiffUnfiltered,
         [](const TiffBuilder& t) { return E{t.shortTag(255, 1), t.shortTag(262, 6)}; },
         [](const TiffBuilder& t) { return E{t.shortTag(262, 2)}; }, true, false},
        {"RGB in both", Read::Tiff, [](const TiffBuilder& t) { return E{t.shortTag(262, 2)}; },
         [](const TiffBuilder& t) { return E{t.shortTag(262, 2)}; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder t;
        E rootEntries = c.root(t);
        // Added last, so the patch below can find the pointer from the number of entries, however
        // many the case has.
        rootEntries.push_back(t.longTag(330, 0));
        const std::uint32_t root = t.addIfd(rootEntries);
        const std::uint32_t sub = t.addIfd(c.sub(t));
        // The value field of the last entry, at 12 * (size - 1) + 8 behind the count. With two
        // entries that is 2 + 12 + 8 = 22 bytes into the IFD.
        t.patch32(root + 2 + 12 * static_cast<std::uint32_t>(rootEntries.size() - 1) + 8, sub);
        // Only the raw cases pass offsets, with the TIFF at 0; the others pass null.
        const Parsed p = parseBytes(t.bytes(), c.how, false,
                                    c.how == Read::Raw ? new RawMetadataOffsets{0, -1, -1} : nullptr);
        ASSERT_EQ(p.roots.size(), 1u);
        const TagDirectory* subDir = p.root(0)->tagByName("SubIFD")->subDirectory(0);
        std::vector<const TagDirectory*> expected;
        if (c.rootIsFrame) {
            expected.push_back(p.root(0));
        }
        if (c.subIsFrame) {
            expected.push_back(subDir);
        }
        // Compares pointers and their order, so a root that is a frame must come before its
        // sub-IFD.
        EXPECT_EQ(std::vector<const TagDirectory*>(p.frames.begin(), p.frames.end()), expected);
    }
}

TEST(MetadataFileParser, JpegSegmentsBoundTheExifBlock)
{
    // The Make value points past the EXIF segment, at bytes of the next one.
    TiffBuilder t(true);
    // Count 12 is the length of "Secret text" with its NUL, so the value would be a complete
    // string if it were read. The offset of 0 is replaced below.
    const std::uint32_t ifd0 = t.addIfd({t.asciiTag(272, "Body"), t.rawTag(271, 2, 12, 0)});
    const Bytes app1 = exifPayload(t.bytes());
    Bytes secret = {'S', 'e', 'c', 'r', 'e', 't', ' ', 't', 'e', 'x', 't', 0};
    const Bytes jpeg = jpegWith({{0xE0, Bytes{'J', 'F', 'I', 'F', 0}}, {0xE1, app1}, {0xE2, secret}});
    // Point Make at the APP2 payload: past its own segment's end.
    Bytes patched = jpeg;
    // Start-of-image 2, APP0 marker and length 4, "JFIF" with its NUL 5, APP1 marker and length 4,
    // "Exif" with two NULs 6: the TIFF header is at 21.
    const std::size_t tiffStart = 2 + 4 + 5 + 4 + 6;
    // The APP2 payload follows the TIFF bytes and its own 4 bytes of marker and length.
    const std::size_t secretAt = tiffStart + t.size() + 4;
    const std::size_t field = tiffStart + ifd0 + 2 + 12 + 8;
    // TIFF offsets count from the TIFF header, not from the start of the file. The four bytes
    // below are written high byte first, as this builder is big-endian.
    const std::uint32_t offset = static_cast<std::uint32_t>(secretAt - tiffStart);
    patched[field] = static_cast<unsigned char>(offset >> 24);
    patched[field + 1] = static_cast<unsigned char>(offset >> 16);
    patched[field + 2] = static_cast<unsigned char>(offset >> 8);
    patched[field + 3] = static_cast<unsigned char>(offset);
    // Checks the sums above: with a wrong position the Make tag might be missing for another
    // reason, and the test would prove nothing.
    ASSERT_EQ(std::memcmp(patched.data() + secretAt, "Secret", 6), 0);
    const Parsed p = parseBytes(patched, Read::Jpeg);
    ASSERT_EQ(p.roots.size(), 1u);
    // "Body" with its NUL is 5 bytes and so is also read through an offset. Offsets inside the
    // segment still work.
    EXPECT_EQ(text(p.root(0), "Model"), "Body");
    // The offset lies within the file, so a check against the file size alone would have let the
    // neighbouring segment's text through.
    EXPECT_EQ(p.root(0)->tagByName("Make"), nullptr);
}

TEST(MetadataFileParser, JpegScanStopsAtTheImageData)
{
    TiffBuilder t;
    t.addIfd({t.asciiTag(271, "Hidden")});
    // The start of an APP1 segment, marker and length, followed by a real Exif payload. A plain
    // search for these bytes would find it.
    Bytes fake = {0xFF, 0xE1, 0x00, 0x40};
    const Bytes payload = exifPayload(t.bytes());
    fake.insert(fake.end(), payload.begin(), payload.end());
    // An APP1 "Exif" only inside the scan data, or after a broken marker, is not read.
    EXPECT_TRUE(parseBytes(jpegWith({{0xE0, Bytes(10, 0)}}, fake), Read::Jpeg).roots.empty());
    Bytes broken = jpegWith({{0xE0, Bytes(10, 0)}});
    broken.insert(broken.begin() + 2, {0x12, 0x34});
    EXPECT_TRUE(parseBytes(broken, Read::Jpeg).roots.empty());
    // Without a start-of-image marker nothing is read.
    Bytes noSoi = jpegWith({{0xE1, payload}});
    // Turns the start-of-image marker FF D8 into FF D9. The segment behind it is intact, so only
    // the missing marker can stop the reader.
    noSoi[1] = 0xD9;
    EXPECT_TRUE(parseBytes(noSoi, Read::Jpeg).roots.empty());
    // Fill bytes and standalone markers before the segment are walked over.
    Bytes padded = jpegWith({{0xE1, payload}});
    // FF D0 is a marker without a length, and the last FF is a fill byte before the FF of the real
    // APP1 marker. Taking a length after FF D0 would skip into the segment.
    padded.insert(padded.begin() + 2, {0xFF, 0xD0, 0xFF});
    const Parsed p = parseBytes(padded, Read::Jpeg);
    ASSERT_EQ(p.roots.size(), 1u);
    EXPECT_EQ(text(p.root(0), "Make"), "Hidden");
    // A segment that claims more bytes than the file has.
    Bytes truncated = jpegWith({{0xE1, payload}});
    truncated.resize(truncated.size() - 30);
    // The segment is read as far as the file goes instead of being refused. Only the root is
    // checked, since the text at the end of the block may be cut off.
    EXPECT_EQ(parseBytes(truncated, Read::Jpeg).roots.size(), 1u);
}
