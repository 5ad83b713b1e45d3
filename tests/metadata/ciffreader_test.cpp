// Canon CIFF heaps: camera texts, exposure values from both record kinds,
// focal length, time stamps, the Canon blocks, nested heaps, and heaps that
// point outside themselves or into themselves.
#include <gtest/gtest.h>

#include <cstring>

#include "metadata/byteorder.h"
#include "tests/metadata/metadatatestsupport.h"

using namespace kxexif;
using namespace metadatatest;

namespace {

// One heap: record data first, then the record table, then its position.
class CiffHeap {
public:
    // One entry of the record table. With bit 0x4000 in the type, or when the record came from
    // addAt(), size and offset reach the table as given; otherwise build() works both out from
    // data.
    struct Record {
        std::uint16_t type;
        Bytes data;          // for types without bit 0x4000
        std::uint32_t size;  // for types with it: the two words
        std::uint32_t offset;
    };

    void add(std::uint16_t type, Bytes data) { records_.push_back({type, std::move(data), 0, 0}); }
    // The bit is set here, so 0x1029 and 0x5029 give the same record. Its value sits in the two
    // table words themselves, and no data is placed for it.
    void addInRecord(std::uint16_t type, std::uint32_t size, std::uint32_t offset = 0)
    {
        records_.push_back({static_cast<std::uint16_t>(type | 0x4000), {}, size, offset});
    }
    // A record whose data lies at a given offset of the heap, with a given size.
    void addAt(std::uint16_t type, std::uint32_t size, std::uint32_t offset)
    {
        records_.push_back({type, {}, size, offset});
        // The index is remembered because the type alone does not show that the numbers are fixed;
        // without it build() would replace them with the size and place of the empty data.
        raw_.push_back(records_.size() - 1);
    }

    // Lays out the data in the order of adding, then a 2-byte record count, 10 bytes per record
    // and the 4-byte table position. One record with 4 data bytes puts the table at 4 and makes a
    // heap of 4 + 2 + 10 + 4 = 20 bytes. Offsets count from the heap's own start, so a built heap
    // can be the data of a record in another heap.
    Bytes build() const
    {
        Bytes heap;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const Record& r = records_[i];
            if (isRaw(i) || (r.type & 0x4000)) {
                placed.push_back({r.size, r.offset});
                continue;
            }
            // The offset is the heap's length before the data goes in, so this must come before
            // the insert.
            placed.push_back({static_cast<std::uint32_t>(r.data.size()), static_cast<std::uint32_t>(heap.size())});
            heap.insert(heap.end(), r.data.begin(), r.data.end());
        }
        const std::uint32_t table = static_cast<std::uint32_t>(heap.size());
        put16(heap, static_cast<unsigned>(records_.size()));
        for (std::size_t i = 0; i < records_.size(); ++i) {
            put16(heap, records_[i].type);
            put32(heap, placed[i].first);
            put32(heap, placed[i].second);
        }
        put32(heap, table);
        return heap;
    }

    // Low byte first, to agree with the "II" mark that readCiff() puts in the header.
    static void put16(Bytes& b, unsigned v)
    {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    }
    static void put32(Bytes& b, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    }

private:
    bool isRaw(std::size_t i) const { return std::find(raw_.begin(), raw_.end(), i) != raw_.end(); }
    std::vector<Record> records_;
    std::vector<std::size_t> raw_;
};

Bytes floats(float a, float b, float c)
{
    Bytes out(12);
    storeLittleEndian32(floatToBits(a), out.data());
    storeLittleEndian32(floatToBits(b), out.data() + 4);
    storeLittleEndian32(floatToBits(c), out.data() + 8);
    return out;
}

// Indexes count 16-bit words, not bytes, and must be below count; words not named stay 0. A
// negative value is passed masked: -32 & 0xFFFF is 0xFFE0 and is stored as E0 FF.
Bytes shorts(std::initializer_list<std::pair<int, int>> set, int count)
{
    Bytes out(static_cast<std::size_t>(2 * count), 0);
    for (const auto& [index, value] : set) {
        out[static_cast<std::size_t>(2 * index)] = static_cast<unsigned char>(value);
        out[static_cast<std::size_t>(2 * index + 1)] = static_cast<unsigned char>(value >> 8);
    }
    return out;
}

// A CRW-like file: a 26-byte header, then the heap.
struct CiffRead {
    Parsed parsed;
    // Null when there is no root or no Exif tag. text() accepts that null, but a direct
    // tagByName() on it needs a check first.
    const TagDirectory* exif() const
    {
        const TagEntry* e = parsed.root() ? parsed.root()->tagByName("Exif") : nullptr;
        return e ? e->subDirectory(0) : nullptr;
    }
};

// An exifBase of -1 stands for a file without a TIFF part. The file bytes and the parser end with
// this function, so the roots are taken out of the parser and handed to the result.
CiffRead readCiff(const Bytes& heap, int exifBase = -1)
{
    Bytes file(26, 0);
    file[0] = 'I';
    file[1] = 'I';
    std::memcpy(file.data() + 6, "HEAPCCDR", 8);
    file.insert(file.end(), heap.begin(), heap.end());
    MemoryFile memory(file);
    MetadataFileParser parser(memory.get(), new RawMetadataOffsets{exifBase, 26, static_cast<int>(heap.size())},
                              false);
    parser.readCiffFile();
    CiffRead out;
    out.parsed.frames = parser.frames();
    for (TagDirectory* r : parser.takeRoots()) {
        out.parsed.roots.emplace_back(r);
    }
    return out;
}

// A missing directory or tag becomes a readable text, so a failed comparison names the tag instead
// of stopping the run on a null pointer.
std::string text(const TagDirectory* dir, const char* name)
{
    const TagEntry* tag = dir ? dir->tagByName(name) : nullptr;
    return tag ? tag->valueText() : "<missing " + std::string(name) + ">";
}

} // namespace

TEST(CiffReader, CameraTextsExposureFocalLengthAndTime)
{
    CiffHeap heap;
    Bytes makeModel = {'C', 'a', 'n', 'o', 'n', 0};
    const char* model = "Canon EOS D30";
    // Make and model share one record as two NUL-terminated strings; the + 1 copies the second
    // terminator too.
    makeModel.insert(makeModel.end(), model, model + std::strlen(model) + 1);
    heap.add(0x080A, makeModel);
    Bytes artist(64, 0);
    std::memcpy(artist.data(), "Grace", 5);
    heap.add(0x0810, artist);
    // Tv 7 is 2^-7 = 1/128 s. Av 5 is 2^(5/2) = 5.657, which is expected as 5.7 for ApertureValue
    // but as 5.6 for FNumber.
    heap.add(0x1818, floats(-0.5f, 7.0f, 5.0f));                  // bias, Tv, Av
    // Forty words, of which four are set: flash, metering mode, exposure program and largest
    // aperture. The last is an APEX value in steps of 1/32: 96 / 32 = 3, and 2^(3/2) = 2.83 shows
    // as 2.8.
    heap.add(0x102D, shorts({{4, 1}, {17, 5}, {20, 3}, {26, 96}}, 40)); // camera settings
    // The high word is the length and the low word tells its unit: 1 here leaves 35 as it is,
    // while the 2 in the nested test goes with a division by 32.
    heap.addInRecord(0x5029, (35u << 16) | 1u);                    // 35 mm
    heap.addInRecord(0x580E, 1000000000u);                         // 2001-09-09 01:46:40 UTC
    const CiffRead r = readCiff(heap.build());
    ASSERT_EQ(r.parsed.roots.size(), 1u);
    const TagDirectory* root = r.parsed.root();
    EXPECT_EQ(text(root, "Make"), "Canon");
    EXPECT_EQ(text(root, "Model"), "Canon EOS D30");
    EXPECT_EQ(text(root, "Artist"), "Grace");
    EXPECT_EQ(text(root, "DateTime"), "2001:09:09 01:46:40");
    const TagDirectory* exif = r.exif();
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(text(exif, "DateTimeOriginal"), "2001:09:09 01:46:40");
    EXPECT_EQ(text(exif, "DateTimeDigitized"), "2001:09:09 01:46:40");
    EXPECT_EQ(text(exif, "ShutterSpeedValue"), "1/128");
    EXPECT_EQ(text(exif, "ExposureTime"), "1/128");
    EXPECT_EQ(text(exif, "ApertureValue"), "5.7");
    EXPECT_EQ(text(exif, "FNumber"), "5.6");
    EXPECT_EQ(text(exif, "ExposureBiasValue"), "-0.50");
    EXPECT_EQ(text(exif, "FocalLength"), "35.0");
    EXPECT_EQ(text(exif, "MeteringMode"), "Center weighted");
    EXPECT_EQ(text(exif, "ExposureProgram"), "Aperture priority");
    EXPECT_EQ(text(exif, "Flash"), "Flash fired");
    EXPECT_EQ(text(exif, "MaxApertureValue"), "2.8");
    // The ISO value comes from the shot info record 0x102A, which this heap does not have.
    EXPECT_EQ(exif->tagByName("ISOSpeedRatings"), nullptr);
    // The block is kept under the Canon maker note; root tags come in id order.
    const TagDirectory* maker = exif->tagByName("MakerNote")->subDirectory(0);
    ASSERT_EQ(maker->entryCount(), 1);
    // The 40 words of the camera settings record, at 2 bytes a word.
    EXPECT_EQ(maker->entryAt(0)->valueSize(), 80);
    for (int i = 1; i < root->entryCount(); ++i) {
        EXPECT_LE(root->entryAt(i - 1)->id(), root->entryAt(i)->id());
    }
    // A CIFF-only file is not read as TIFF at offset −1.
    EXPECT_EQ(r.parsed.roots.size(), 1u);
}

// The inner heap and the outer one both give exposure values, and the inner ones must remain.
TEST(CiffReader, ShotInfoInANestedHeapAndPresentTagsWin)
{
    CiffHeap inner;
    // Exposure words are in steps of 1/32: 160 / 32 = 5 gives 2^(5/2) = 5.66, 256 / 32 = 8 gives
    // 1/256 s, and -32 / 32 is -1. For the ISO, 224 / 32 = 7 gives 2^7 * 100 / 32 = 400.
    inner.add(0x102A, shorts({{2, 224}, {4, 160}, {5, 256}, {6, -32 & 0xFFFF}}, 8)); // ISO 400, f/5.6, 1/256, −1
    inner.addInRecord(0x5029, (70u << 16) | 2u); // 70 / 32 mm
    CiffHeap outer;
    outer.add(0x300A, inner.build());
    // Had these values won, the test would see f/2, 1/8 s and a bias of +1.
    outer.add(0x1818, floats(1.0f, 3.0f, 2.0f)); // the outer level finishes last
    const CiffRead r = readCiff(outer.build());
    const TagDirectory* exif = r.exif();
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(text(exif, "ISOSpeedRatings"), "400");
    EXPECT_EQ(text(exif, "FNumber"), "5.6");
    EXPECT_EQ(text(exif, "ExposureTime"), "1/256");
    EXPECT_EQ(text(exif, "ExposureBiasValue"), "-1.00");
    EXPECT_EQ(text(exif, "FocalLength"), "2.2");
}

TEST(CiffReader, RecordsOutsideTheirHeapAndHeapsIntoThemselves)
{
    CiffHeap heap;
    heap.add(0x080A, {'M', 'a', 'k', 'e', 0, 'M', 0});
    // Read as a signed 32-bit number this offset is -256, so a check of the upper end alone would
    // let it through.
    heap.addAt(0x0810, 64, 0xFFFFFF00u);   // data far outside
    // The largest signed 32-bit size: adding a positive position to it overflows an int, so it has
    // to be compared without such a sum.
    heap.addAt(0x102D, 0x7FFFFFFFu, 0);    // size far beyond the heap
    // With a size of 0 there is no room even for the 4-byte table position.
    heap.addAt(0x300A, 0, 0);              // an empty sub-heap
    Bytes bytes = heap.build();
    const CiffRead r = readCiff(bytes);
    ASSERT_EQ(r.parsed.roots.size(), 1u);
    // The bad records must not cost the good one that stands before them.
    EXPECT_EQ(text(r.parsed.root(), "Make"), "Make");
    EXPECT_EQ(r.parsed.root()->tagByName("Artist"), nullptr);

    // A sub-heap that is the whole heap again, and a record table that claims too many records.
    CiffHeap self;
    self.add(0x080A, {'S', 0, 'T', 0});
    Bytes looping = self.build();
    const std::uint32_t whole = static_cast<std::uint32_t>(looping.size());
    CiffHeap outer;
    outer.add(0x080A, {'S', 0, 'T', 0});
    // The size is provisional, 20 + 16 = 36, and is replaced below once the outer heap's real
    // length is known. The offset 0 stays, as it already means the heap's start.
    outer.addAt(0x300A, whole + 16, 0);
    Bytes outerBytes = outer.build();
    // Make the sub-heap record describe the outer heap itself.
    const std::size_t tableAt = readU32(outerBytes.data() + outerBytes.size() - 4, BYTE_ORDER_INTEL);
    const std::uint32_t outerSize = static_cast<std::uint32_t>(outerBytes.size());
    // Steps over the count (2), the first record (10) and the second record's type (2) to its size
    // field: 4 + 14 = 18 in this 30-byte heap.
    storeLittleEndian32(outerSize, outerBytes.data() + tableAt + 2 + 10 + 2);
    // That this call returns at all is part of the test, since following the record without a
    // limit would go on forever.
    const CiffRead again = readCiff(outerBytes);
    ASSERT_EQ(again.parsed.roots.size(), 1u);
    EXPECT_EQ(text(again.parsed.root(), "Model"), "T");

    Bytes tooMany = heap.build();
    const std::size_t table = readU32(tooMany.data() + tooMany.size() - 4, BYTE_ORDER_INTEL);
    // Sets the low byte of the count; the high byte is already 0. A table of 101 records needs
    // 1010 bytes and the whole heap has 53, so no root is expected, not even from the four real
    // records.
    tooMany[table] = 101;
    EXPECT_TRUE(readCiff(tooMany).parsed.roots.empty());
    // Two bytes cannot hold the 4-byte table position at the end of a heap.
    EXPECT_TRUE(readCiff(Bytes{1, 2}).parsed.roots.empty());
}

TEST(CiffReader, TheTiffPartIsReadWhenTheFileHasOne)
{
    CiffHeap heap;
    heap.add(0x080A, {'C', 'a', 'n', 'o', 'n', 0, 'X', 0});
    const Bytes heapBytes = heap.build();
    TiffBuilder t;
    t.addIfd({t.shortTag(274, 6)});
    // The TIFF data follows the heap in the same file.
    Bytes file(26, 0);
    file.insert(file.end(), heapBytes.begin(), heapBytes.end());
    // Taken before the TIFF bytes are appended: 26 + 24 = 50. The builder's offsets count from its
    // own start, so the parser needs this position as their base.
    const int tiffAt = static_cast<int>(file.size());
    file.insert(file.end(), t.bytes().begin(), t.bytes().end());
    MemoryFile memory(file);
    MetadataFileParser parser(memory.get(), new RawMetadataOffsets{tiffAt, 26, static_cast<int>(heapBytes.size())},
                              false);
    parser.readCiffFile();
    // The heap's root comes first and the TIFF root second. The header here is all zeros, so the
    // heap is found through the given offsets and not through a signature.
    ASSERT_EQ(parser.rootCount(), 2);
    EXPECT_EQ(parser.root(0)->tagByName("Make")->valueText(), "Canon");
    EXPECT_EQ(parser.root(1)->tagByName("Orientation")->valueText(), "Rotate 90 CW");
}
