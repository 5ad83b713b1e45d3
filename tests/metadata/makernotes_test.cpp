// Maker-note recognition: the fixture of each maker (made by the fixture
// script), the note layouts chosen by make, model and header, the array
// tables chosen by tag and count, the DNG private data, and notes that point
// outside themselves or back into themselves.
#include <gtest/gtest.h>

#include <string>

#include "metadata/makernotes/makernotetables.h"
#include "metadata/tagdirectorytable.h"
#include "tests/metadata/makernotetestsupport.h"

using namespace kxexif;
using namespace metadatatest;

namespace {

struct Expected {
    const char* path;
    const char* text;
};

struct FixtureCase {
    const char* file;
    int kind;
    const TagDescriptor* table;
    int byteOrder;
    std::vector<Expected> texts;
};

TEST(MakerNotes, EachMakersFixtureReadsItsNote)
{
    const FixtureCase cases[] = {
        {"note_nikon.jpg", MAKER_NOTE_OWN_TIFF_HEADER, nikonDescriptors, BYTE_ORDER_MOTOROLA,
         {{"ISOSpeed", "400"},
          {"ISOInfo/ISO", "400"},
          {"LensType", "MF = No, D = Yes, G = Yes, VR = No"},
          {"Lens", "18/1, 55/1, 35/10, 56/10"},
          {"LensData", "Version = 0100, Lens = Unknown"}}},
        {"note_nikon_d1x.jpg", MAKER_NOTE_PLAIN_IFD, nikonDescriptors, BYTE_ORDER_INTEL,
         {{"ISOSpeed", "125"}, {"LensType", "MF = Yes, D = No, G = No, VR = No"}}},
        {"note_canon.jpg", MAKER_NOTE_PLAIN_IFD, canonDescriptors, BYTE_ORDER_INTEL,
         {{"CanonShotInfo/BaseISO", "200"},
          {"CanonCameraSettings/LensType", "Unknown"},
          {"LensID", "EF24-70mm f/2.8L USM"}}},
        {"note_pentax.jpg", MAKER_NOTE_HEADER_FILE_BASE, pentaxDescriptors, BYTE_ORDER_MOTOROLA,
         {{"ISO", "200"},
          {"FocalLength", "35.0 mm"},
          {"LensType", "Sigma"},
          {"LensInfo/FocalLength", "35.0 mm"},
          {"HDR", "1, 0, 0, 0"},
          {"Quality", "2"}}},
        {"note_olympus.jpg", MAKER_NOTE_NOTE_BASE, olympusDescriptors, BYTE_ORDER_INTEL,
         {{"Equipment/LensType", "Unknown"}}},
        {"note_sony.jpg", MAKER_NOTE_HEADER_FILE_BASE, sonyDescriptors, BYTE_ORDER_INTEL, {{"LensID", "Unknown"}}},
        {"note_fujifilm.jpg", MAKER_NOTE_NOTE_BASE_INTEL, fujifilmDescriptors, BYTE_ORDER_INTEL, {}},
        {"note_panasonic.jpg", MAKER_NOTE_HEADER_FILE_BASE, panasonicDescriptors, BYTE_ORDER_INTEL,
         {{"LensType", "LUMIX G VARIO 14-42/F3.5-5.6"}}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const Parsed p = parseFixture(c.file, Read::Jpeg);
        const TagEntry* note = makerNoteTag(p);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->makerNoteKind(), c.kind);
        ASSERT_EQ(note->subDirectoryCount(), 1);
        const TagDirectory* maker = note->subDirectory(0);
        EXPECT_EQ(maker->descriptorTable(), c.table);
        EXPECT_EQ(maker->byteOrder(), c.byteOrder);
        EXPECT_EQ(maker->parent(), note->parent());
        for (const Expected& e : c.texts) {
            const TagEntry* tag = maker->tagByPath(e.path);
            ASSERT_NE(tag, nullptr) << e.path;
            EXPECT_EQ(tag->valueText(), e.text) << e.path;
        }
    }
}

TEST(MakerNotes, NumbersReadThroughTheMakersInterpreters)
{
    const Parsed nikon = parseFixture("note_nikon.jpg", Read::Jpeg);
    EXPECT_EQ(makerNoteOf(nikon)->tagByPath("ISOInfo/ISO")->intValue(), 400);
    const Parsed canon = parseFixture("note_canon.jpg", Read::Jpeg);
    EXPECT_EQ(makerNoteOf(canon)->tagByPath("CanonShotInfo/BaseISO")->intValue(), 200);
    EXPECT_EQ(makerNoteOf(canon)->tagByPath("CanonCameraSettings/LensType")->intValue(), 61);
    const Parsed pentax = parseFixture("note_pentax.jpg", Read::Jpeg);
    EXPECT_DOUBLE_EQ(makerNoteOf(pentax)->tagByPath("FocalLength")->doubleValue(), 35.0);
    EXPECT_DOUBLE_EQ(makerNoteOf(pentax)->tagByPath("LensInfo/FocalLength")->doubleValue(), 35.0);
    // The stored byte, when asked for by its type.
    EXPECT_EQ(makerNoteOf(pentax)->tagByPath("LensInfo/FocalLength")->intValue(0, TAG_BYTE), 57);
}

TEST(MakerNotes, ArraysBecomeCellTables)
{
    const Parsed canon = parseFixture("note_canon.jpg", Read::Jpeg);
    const TagEntry* settings = makerNoteOf(canon)->tagByName("CanonCameraSettings");
    EXPECT_EQ(settings->makerNoteKind(), MAKER_NOTE_TABLE);
    const auto* cells = dynamic_cast<const TagDirectoryTable*>(settings->subDirectory(0));
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->defaultType(), TAG_SSHORT);
    EXPECT_EQ(cells->valuesLength(), 80);

    const Parsed sony = parseFixture("note_sony.jpg", Read::Jpeg);
    const auto* sonySettings =
        dynamic_cast<const TagDirectoryTable*>(makerNoteOf(sony)->tagByName("SonyCameraSettings")->subDirectory(0));
    ASSERT_NE(sonySettings, nullptr);
    // Big-endian cells in a little-endian note.
    EXPECT_EQ(sonySettings->byteOrder(), BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(sonySettings->descriptorTable(), sonyCameraSettingsDescriptors);

    const Parsed pentax = parseFixture("note_pentax.jpg", Read::Jpeg);
    const auto* lens =
        dynamic_cast<const TagDirectoryTable*>(makerNoteOf(pentax)->tagByName("LensInfo")->subDirectory(0));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->zeroOffset(), 12);
}

// A Nikon note of each kind: header with its own TIFF header (in either
// byte order), the old 8-byte header, or a plain IFD.
TEST(MakerNotes, NikonNoteKindsByModel)
{
    struct Case {
        const char* model;
        int kind;
        bool bigHeader;
        const TagDescriptor* table;
    };
    const Case cases[] = {
        {"NIKON D1X", MAKER_NOTE_PLAIN_IFD, false, nikonDescriptors},
        {"NIKON E990", MAKER_NOTE_PLAIN_IFD, false, nikonDescriptors},
        {"NIKON D100", MAKER_NOTE_OWN_TIFF_HEADER, true, nikonDescriptors},
        {"NIKON D100", MAKER_NOTE_OWN_TIFF_HEADER, false, nikonDescriptors},
        {"NIKON D1", MAKER_NOTE_OWN_TIFF_HEADER, true, nikonDescriptors},
        {"NIKON D750", MAKER_NOTE_OWN_TIFF_HEADER, false, nikonDescriptors},
        {"NIKON E950", MAKER_NOTE_HEADER_FILE_BASE, false, nikonOldDescriptors},
        {"NIKON E900S", MAKER_NOTE_HEADER_FILE_BASE, false, nikonOldDescriptors},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.bigHeader ? " MM" : " II"));
        const TiffBuilder order(c.bigHeader);
        const NoteFile f = noteFile(false, "NIKON CORPORATION", c.model, [&](std::uint32_t at) {
            switch (c.kind) {
            case MAKER_NOTE_PLAIN_IFD:
                return ifdAt(false, at, 0, {TiffBuilder(false).shortTag(0x0083, 4)});
            case MAKER_NOTE_HEADER_FILE_BASE:
                return concat({textBytes(std::string("Nikon\0\1\0", 8)),
                               ifdAt(false, at + 8, 0, {TiffBuilder(false).shortTag(0x0083, 4)})});
            default: {
                const Bytes tiff = concat({textBytes(c.bigHeader ? "MM" : "II"), order.u16(42), order.u32(8)});
                // The lens rationals lie after the IFD, counted from the TIFF header at byte 10.
                const Bytes lens = concat({order.u32(50), order.u32(1), order.u32(50), order.u32(1), order.u32(18),
                                           order.u32(10), order.u32(18), order.u32(10)});
                return concat({textBytes(std::string("Nikon\0\2\0\0\0", 10)), tiff,
                               ifdAt(c.bigHeader, 8, 0, {{0x0084, 5, 4, lens}})});
            }
            }
        });
        const Parsed p = parseBytes(f.bytes, Read::Tiff);
        const TagEntry* note = makerNoteTag(p);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->makerNoteKind(), c.kind);
        EXPECT_EQ(note->subDirectory(0)->descriptorTable(), c.table);
        if (c.kind == MAKER_NOTE_OWN_TIFF_HEADER) {
            // The whole 18-byte header is kept, its TIFF header included.
            ASSERT_EQ(note->valueSize(), 18);
            EXPECT_EQ(Bytes(note->value(), note->value() + 18),
                      concat({textBytes(std::string("Nikon\0\2\0\0\0", 10)), textBytes(c.bigHeader ? "MM" : "II"),
                              order.u16(42), order.u32(8)}));
            EXPECT_EQ(note->subDirectory(0)->byteOrder(), c.bigHeader ? BYTE_ORDER_MOTOROLA : BYTE_ORDER_INTEL);
            EXPECT_EQ(note->subDirectory(0)->tagByName("Lens")->valueText(), "50/1, 50/1, 18/10, 18/10");
        } else if (c.table == nikonDescriptors) {
            EXPECT_EQ(note->subDirectory(0)->tagByName("LensType")->valueText(), "MF = No, D = No, G = Yes, VR = No");
        } else {
            // The old notes' table names nothing: with filtering, nothing stays.
            EXPECT_EQ(note->subDirectory(0)->entryCount(), 0);
        }
    }
}

Bytes sonyNote(std::uint32_t at, bool header)
{
    const TiffBuilder t(false);
    const Bytes ifd = ifdAt(false, at + (header ? 12 : 0), 0, {t.longTag(0xB027, 2)});
    return header ? concat({textBytes(std::string("SONY DSC \0\0\0", 12)), ifd}) : ifd;
}

TEST(MakerNotes, OlympusAndSonyHeaders)
{
    // Olympus with "OLYMPUS", a 0 byte and "II": little-endian, offsets from
    // the note's start, even in a big-endian file.
    const NoteFile olympus = noteFile(true, "OLYMPUS IMAGING CORP.", "E-M1", [](std::uint32_t) {
        const TiffBuilder le(false);
        return concat({textBytes(std::string("OLYMPUS\0II\3\0", 12)),
                       ifdAt(false, 12, 0, {le.asciiTag(0x0001, "ignored"), {0x2010, 13, 1, le.u32(12 + 2 + 24 + 4 + 8)}}),
                       ifdAt(false, 12 + 2 + 24 + 4 + 8, 0, {{0x0201, 1, 6, Bytes{1, 0, 2, 0, 0, 0}}})});
    });
    const Parsed po = parseBytes(olympus.bytes, Read::Tiff);
    ASSERT_NE(makerNoteTag(po), nullptr);
    EXPECT_EQ(makerNoteTag(po)->makerNoteKind(), MAKER_NOTE_NOTE_BASE);
    EXPECT_EQ(makerNoteTag(po)->valueSize(), 12);
    EXPECT_EQ(makerNoteOf(po)->byteOrder(), BYTE_ORDER_INTEL);
    EXPECT_EQ(makerNoteOf(po)->tagByPath("Equipment/LensType")->valueText(), "Unknown");

    // Olympus without that header: 8 bytes, offsets from the TIFF base, the file's order.
    const NoteFile olympus8 = noteFile(true, "OLYMPUS OPTICAL CO.,LTD", "C5050Z", [](std::uint32_t at) {
        const TiffBuilder be(true);
        return concat({textBytes(std::string("OLYMP\0\1\0", 8)),
                       ifdAt(true, at + 8, 0, {{0x2010, 7, 18, ifdAt(true, 0, 0, {be.shortTag(0x0201, 0)})}})});
    });
    const Parsed p8 = parseBytes(olympus8.bytes, Read::Tiff);
    ASSERT_NE(makerNoteTag(p8), nullptr);
    EXPECT_EQ(makerNoteTag(p8)->makerNoteKind(), MAKER_NOTE_HEADER_FILE_BASE);
    EXPECT_EQ(makerNoteOf(p8)->byteOrder(), BYTE_ORDER_MOTOROLA);
    // An UNDEFINED sub-IFD of a maker without arrays holds its IFD in its value.
    const TagEntry* equipment = makerNoteOf(p8)->tagByName("Equipment");
    ASSERT_EQ(equipment->subDirectoryCount(), 1);
    EXPECT_EQ(equipment->type(), TAG_LONG);
    EXPECT_NE(equipment->subDirectory(0)->tagByName("LensType"), nullptr);

    for (const bool header : {true, false}) {
        SCOPED_TRACE(header ? "SONY DSC" : "plain");
        const NoteFile sony = noteFile(false, "SONY", "DSC-RX100", [header](std::uint32_t at) {
            return sonyNote(at, header);
        });
        const Parsed ps = parseBytes(sony.bytes, Read::Tiff);
        ASSERT_NE(makerNoteTag(ps), nullptr);
        EXPECT_EQ(makerNoteTag(ps)->makerNoteKind(), header ? MAKER_NOTE_HEADER_FILE_BASE : MAKER_NOTE_PLAIN_IFD);
        EXPECT_EQ(makerNoteTag(ps)->valueSize(), 12);
        EXPECT_NE(makerNoteOf(ps)->tagByName("LensID"), nullptr);
    }
}

TEST(MakerNotes, PentaxLensInfoOffsetsByModel)
{
    struct Case {
        const char* make;
        const char* model;
        int zeroOffset;
    };
    const Case cases[] = {
        {"PENTAX Corporation", "PENTAX *ist D", 3},  {"PENTAX", "PENTAX K100D", 3},
        {"PENTAX", "PENTAX K100D Super", 4},         {"PENTAX", "PENTAX 645D", 13},
        {"PENTAX", "PENTAX K-30", 15},               {"PENTAX", "PENTAX K-5 II", 12},
        {"PENTAX", "PENTAX K-r", 12},                {"PENTAX", "PENTAX K-3", 4},
        {"RICOH IMAGING COMPANY, LTD.", "PENTAX K-1", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const bool ricoh = std::string(c.make).rfind("RICOH", 0) == 0;
        const NoteFile f = noteFile(false, c.make, c.model, [ricoh](std::uint32_t at) {
            Bytes lens(40, 0);
            // Ricoh notes count offsets from the note's start, behind a 10-byte header.
            const Bytes ifd = ricoh ? ifdAt(false, 10, 0, {{0x0207, 7, 40, lens}})
                                    : ifdAt(false, at + 6, 0, {{0x0207, 7, 40, lens}});
            return concat({textBytes(ricoh ? std::string("RICOH\0II\0\0", 10) : std::string("AOC\0II", 6)), ifd});
        });
        const Parsed p = parseBytes(f.bytes, Read::Tiff);
        ASSERT_NE(makerNoteOf(p), nullptr);
        EXPECT_EQ(makerNoteTag(p)->valueSize(), ricoh ? 10 : 6);
        const auto* lens =
            dynamic_cast<const TagDirectoryTable*>(makerNoteOf(p)->tagByName("LensInfo")->subDirectory(0));
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->zeroOffset(), c.zeroOffset);
    }
}

// Sony camera settings, Pentax AE and shake-reduction info: the count
// chooses the cell table, and counts no camera writes drop the tag.
TEST(MakerNotes, ArrayTablesChosenByCount)
{
    struct Case {
        const char* make;
        std::uint16_t id;
        std::uint16_t type;
        std::uint32_t count;
        const TagDescriptor* table;  // null: the tag is dropped
        int cellType;
        int byteOrder;
    };
    const Case cases[] = {
        {"SONY", 0x0114, 3, 280, sonyCameraSettingsDescriptors, TAG_SHORT, BYTE_ORDER_MOTOROLA},
        {"SONY", 0x0114, 3, 364, sonyCameraSettingsDescriptors, TAG_SHORT, BYTE_ORDER_MOTOROLA},
        {"SONY", 0x0114, 3, 332, sonyCameraSettings2Descriptors, TAG_SHORT, BYTE_ORDER_MOTOROLA},
        {"SONY", 0x0114, 7, 1536, sonyCameraSettings3Descriptors, TAG_BYTE, BYTE_ORDER_INTEL},
        {"SONY", 0x0114, 3, 100, nullptr, 0, 0},
        {"SONY", 0x0010, 7, 15360, sonyCameraInfoDescriptors, TAG_BYTE, BYTE_ORDER_INTEL},
        {"SONY", 0x0010, 7, 368, sonyAfMicroAdjustDescriptors, TAG_BYTE, BYTE_ORDER_INTEL},
        {"PENTAX", 0x0206, 7, 21, pentaxAeInfo2Descriptors, TAG_BYTE, BYTE_ORDER_INTEL},
        {"PENTAX", 0x0206, 7, 48, pentaxAeInfo3Descriptors, TAG_BYTE, BYTE_ORDER_INTEL},
        {"PENTAX", 0x0206, 7, 25, pentaxAeInfoDescriptors, TAG_BYTE, BYTE_ORDER_INTEL},
        {"PENTAX", 0x0206, 7, 26, nullptr, 0, 0},
        {"PENTAX", 0x005C, 7, 4, pentaxShakeReductionDescriptors, TAG_BYTE, BYTE_ORDER_INTEL},
        {"PENTAX", 0x005C, 7, 2, pentaxShakeReduction2Descriptors, TAG_BYTE, BYTE_ORDER_INTEL},
        {"PENTAX", 0x005C, 7, 3, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.make) + " " + std::to_string(c.id) + " count " + std::to_string(c.count));
        const bool sony = std::string(c.make) == "SONY";
        const NoteFile f = noteFile(false, c.make, sony ? "ILCE-7" : "PENTAX K-3", [&](std::uint32_t at) {
            const Bytes value(c.count * static_cast<std::uint32_t>(elementSize(c.type)), 1);
            const Bytes ifd = ifdAt(false, at + (sony ? 0 : 6), 0, {{c.id, c.type, c.count, value}});
            return sony ? ifd : concat({textBytes(std::string("AOC\0II", 6)), ifd});
        });
        const Parsed p = parseBytes(f.bytes, Read::Tiff);
        ASSERT_NE(makerNoteOf(p), nullptr);
        const TagEntry* tag = makerNoteOf(p)->tagById(c.id);
        if (!c.table) {
            EXPECT_EQ(tag, nullptr);
            continue;
        }
        ASSERT_NE(tag, nullptr);
        const auto* cells = dynamic_cast<const TagDirectoryTable*>(tag->subDirectory(0));
        ASSERT_NE(cells, nullptr);
        EXPECT_EQ(cells->descriptorTable(), c.table);
        EXPECT_EQ(cells->defaultType(), c.cellType);
        EXPECT_EQ(cells->byteOrder(), c.byteOrder);
    }
}

TEST(MakerNotes, UnknownMakersAndShortNotesAreDropped)
{
    // Make "Leica" is no maker here; a Fujifilm note shorter than its header;
    // a Nikon note whose header leaves no room for its IFD.
    struct Case {
        const char* make;
        const char* model;
        Bytes note;
    };
    const Case cases[] = {
        {"Leica", "M9", Bytes(20, 0)},
        {"FUJIFILM", "X100", textBytes("FUJIFILM")},
        {"NIKON CORPORATION", "NIKON D750", textBytes(std::string("Nikon\0\2\0\0\0MM\0*\0\0\0\10", 18))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        const NoteFile f = noteFile(false, c.make, c.model, [&](std::uint32_t) { return c.note; });
        const Parsed p = parseBytes(f.bytes, Read::Tiff);
        EXPECT_EQ(makerNoteTag(p), nullptr);
        EXPECT_NE(p.root(0)->tagByPath("Exif/FocalLength"), nullptr);
    }
}

// Every offset inside a note is read only inside the note's own bytes.
TEST(MakerNotes, NotesThatPointOutsideThemselvesAreDropped)
{
    const TiffBuilder t(false);
    // A Canon note (offsets from the TIFF base) whose lens text lies in IFD0,
    // outside the note: the tag is dropped, the rest of the note stays.
    const NoteFile canon = noteFile(false, "Canon", "Canon EOS 5D", [&](std::uint32_t at) {
        return ifdAt(false, at, 0, {t.rawTag(0x0095, 2, 20, 8), t.shortTag(0x00E0, 1)});
    });
    const Parsed pc = parseBytes(canon.bytes, Read::Tiff);
    ASSERT_NE(makerNoteOf(pc), nullptr);
    EXPECT_EQ(makerNoteOf(pc)->tagByName("LensID"), nullptr);
    EXPECT_NE(makerNoteOf(pc)->tagByName("SensorInfo"), nullptr);

    // A Pentax note whose IFD starts behind its header at a Ricoh-style
    // base: a camera settings array whose offset leaves the note.
    const NoteFile pentax = noteFile(false, "PENTAX", "PENTAX K-3", [&](std::uint32_t at) {
        return concat({textBytes(std::string("AOC\0II", 6)),
                       ifdAt(false, at + 6, 0, {t.rawTag(0x0205, 7, 16, at - 16), t.shortTag(0x0014, 9)})});
    });
    const Parsed pp = parseBytes(pentax.bytes, Read::Tiff);
    ASSERT_NE(makerNoteOf(pp), nullptr);
    EXPECT_EQ(makerNoteOf(pp)->tagByName("CameraSettings"), nullptr);
    EXPECT_EQ(makerNoteOf(pp)->tagByName("ISO")->valueText(), "200");

    // A Fujifilm note whose count reaches past the file: no note at all.
    TiffBuilder f(false);
    const std::uint32_t ifd0 = f.addIfd({f.asciiTag(271, "FUJIFILM"), f.longTag(34665, 0)});
    const std::uint32_t exif = f.addIfd({f.rawTag(37500, 7, 4000, 8)});
    f.patch32(ifd0 + 2 + 12 + 8, exif);
    EXPECT_EQ(makerNoteTag(parseBytes(f.bytes(), Read::Tiff)), nullptr);
}

TEST(MakerNotes, NotesThatPointBackIntoThemselvesAreNotFollowed)
{
    // An Olympus note (offsets from its start) whose Equipment IFD is the
    // note's own IFD, and whose CameraSettings IFD starts inside its entries.
    const NoteFile f = noteFile(false, "OLYMPUS CORPORATION", "E-M1", [](std::uint32_t) {
        const TiffBuilder le(false);
        return concat({textBytes(std::string("OLYMPUS\0II\3\0", 12)),
                       ifdAt(false, 12, 0, {{0x2010, 13, 1, le.u32(12)}, {0x2020, 13, 1, le.u32(12 + 2 + 12)}})});
    });
    const Parsed p = parseBytes(f.bytes, Read::Tiff);
    ASSERT_NE(makerNoteOf(p), nullptr);
    for (const char* name : {"Equipment", "CameraSettings"}) {
        const TagEntry* tag = makerNoteOf(p)->tagByName(name);
        ASSERT_NE(tag, nullptr) << name;
        EXPECT_EQ(tag->subDirectoryCount(), 0) << name;
    }
}

TEST(MakerNotes, DngPrivateDataCarriesAMovedNote)
{
    // A Canon note copied into DNG private data: "Adobe", "MakN", a count,
    // the byte order and the note's offset in its first file (big-endian
    // for Canon). Its own offsets still count from that file's base.
    const std::uint32_t earlier = 1000;
    TiffBuilder t(false);
    const std::uint32_t ifd0At = t.size();
    // Behind IFD0's entries and the texts "Canon" and "Canon EOS".
    const std::uint32_t privateAt = ifd0At + 2 + 3 * 12 + 4 + 6 + 10;
    const std::uint32_t noteAt = privateAt + 6 + 14;
    const Bytes note = ifdAt(false, earlier, 0, {t.asciiTag(0x0095, "EF50mm f/1.8 II")});
    const TiffBuilder be(true);
    const Bytes privateData =
        concat({textBytes(std::string("Adobe\0MakN", 10)), be.u32(static_cast<std::uint32_t>(note.size() + 6)),
                textBytes("II"), be.u32(earlier), note});
    t.addIfd({t.asciiTag(271, "Canon"), t.asciiTag(272, "Canon EOS"),
              {50740, 1, static_cast<std::uint32_t>(privateData.size()), privateData}});
    ASSERT_EQ(t.bytes().size(), noteAt + note.size() + note.size() % 2);
    const Parsed p = parseBytes(t.bytes(), Read::Tiff);
    const TagEntry* tag = p.root(0)->tagById(50740);
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(tag->subDirectoryCount(), 1);
    EXPECT_EQ(tag->subDirectory(0)->descriptorTable(), canonDescriptors);
    EXPECT_EQ(tag->subDirectory(0)->tagByName("LensID")->valueText(), "EF50mm f/1.8 II");

    // "PENTAX" private data: a Pentax IFD whose offsets count from the data.
    TiffBuilder q(false);
    const Bytes pentax = concat({textBytes(std::string("PENTAX \0MM", 10)),
                                 ifdAt(true, 10, 0, {TiffBuilder(true).shortTag(0x0014, 12)})});
    q.addIfd({q.asciiTag(271, "PENTAX"), {50740, 1, static_cast<std::uint32_t>(pentax.size()), pentax}});
    const Parsed pq = parseBytes(q.bytes(), Read::Tiff);
    const TagEntry* pentaxTag = pq.root(0)->tagById(50740);
    ASSERT_NE(pentaxTag, nullptr);
    ASSERT_EQ(pentaxTag->subDirectoryCount(), 1);
    EXPECT_EQ(pentaxTag->makerNoteKind(), MAKER_NOTE_HEADER_FILE_BASE);
    EXPECT_EQ(pentaxTag->subDirectory(0)->tagByName("ISO")->valueText(), "400");

    // Any other text, or none within its first 32 bytes: the tag is dropped.
    for (const std::string& text : {std::string("Other\0", 6), std::string(40, 'A')}) {
        TiffBuilder r(false);
        r.addIfd({r.asciiTag(271, "Canon"), {50740, 1, static_cast<std::uint32_t>(text.size()), textBytes(text)}});
        EXPECT_EQ(parseBytes(r.bytes(), Read::Tiff).root(0)->tagById(50740), nullptr);
    }
}

} // namespace
