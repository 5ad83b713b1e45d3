// Frame data derivation over directory trees built here: make and model
// clean-up, exposure values, dates, focus distance, rating, the lens by
// maker from maker-note tags, the Pentax flags, the sample format and the
// IPTC tag. The maker-note table below names its rows as the maker tables
// do; its interpreters are stand-ins with the texts those tables give.

#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libiptcdata/iptc-data.h>

#include "fuzz/framedatafuzzdriver.h"
#include "kxengine/sources/framedata.h"
#include "kxengine/sources/framedatatext.h"
#include "metadata/interpreter.h"
#include "metadata/standardtables.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

using namespace kxengine;
using kxexif::TagDescriptor;
using kxexif::TagDirectory;
using kxexif::TagEntry;
using kxexif::tagRow;

namespace {

// Turns a numeric lens code into its name. Code 7 gives the bare "EF", which names no particular
// lens; the Canon case where LensID wins depends on that.
const kxexif::ChoiceInterpreter<int> lensNames({{1, "EF 50mm f/1.8"}, {137, "Sigma 18-50mm f/2.8-4.5 DC OS HSM"},
                                               {7, "EF"}});

// The rows of the sub-directories. Builder::subDirectory hands them on through the subTable of the
// holder's row, so a name such as "ISO" is looked up in the right small table. The end row closes
// each list.
const TagDescriptor isoInfoRows[] = {tagRow(0, "ISO"), kxexif::endRow()};
const TagDescriptor shotInfoRows[] = {tagRow(1, "BaseISO"), kxexif::endRow()};
const TagDescriptor lensInfoRows[] = {tagRow(3, "FocalLength"), kxexif::endRow()};
// This LensType has its own id, 0x0201, apart from the 0x0083 of the maker table; which one a name
// finds depends on the directory it is looked up in.
const TagDescriptor equipmentRows[] = {tagRow(0x0201, "LensType"), kxexif::endRow()};
// One table with the rows of every maker the lens step reads (by name).
const TagDescriptor makerRows[] = {
    tagRow(0x0004, "CanonShotInfo", 1, &kxexif::defaultInterpreter, shotInfoRows),
    tagRow(0x0005, "HDR"),
    tagRow(0x0008, "Quality"),
    tagRow(0x0014, "ISO"),
    tagRow(0x001D, "FocalLength"),
    tagRow(0x0025, "ISOInfo", 1, &kxexif::defaultInterpreter, isoInfoRows),
    tagRow(0x0034, "DriveMode"),
    tagRow(0x0083, "LensType", 1, &lensNames),
    tagRow(0x0084, "Lens"),
    tagRow(0x0098, "LensData"),
    tagRow(0x0207, "LensInfo", 1, &kxexif::defaultInterpreter, lensInfoRows),
    tagRow(0x2010, "Equipment", 1, &kxexif::defaultInterpreter, equipmentRows),
    tagRow(0xB026, "LensID"),
    // Named like the row above, as in Sony's table: found when the first is absent.
    tagRow(0xB027, "LensID"),
    tagRow(0xB028, "FocalLengthIn35mmFilm"),
    kxexif::endRow(),
};

// Gives the characters of a text value, by default with the closing zero byte. Passing false
// leaves that byte out, for the test of a date that ends without one.
std::vector<unsigned char> bytesOf(const std::string& text, bool terminated = true)
{
    std::vector<unsigned char> b(text.begin(), text.end());
    if (terminated) {
        b.push_back(0);
    }
    return b;
}

// Low byte first, to match the 0x4949 byte order of the directories built below: 800, which is
// 0x0320, becomes 20 03.
std::vector<unsigned char> u16(unsigned v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
}

std::vector<unsigned char> u32(std::uint32_t v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// Little-endian tags named by the rows of their directory's table.
class Builder {
public:
    // Finds the row by name in the directory's own table and takes the id from it. A name the
    // table lacks is reported as a test failure, but the entry is still made, with id 0xFFFF and
    // no row, because a function that returns a value cannot use ASSERT. The directory takes over
    // the entry; the returned pointer is for further building.
    static TagEntry* add(TagDirectory* dir, const char* name, kxexif::TagType type, int count,
                         std::vector<unsigned char> value)
    {
        const TagDescriptor* row = dir->descriptorByName(name);
        EXPECT_NE(row, nullptr) << name;
        return dir->addEntry(std::make_unique<TagEntry>(dir, row ? row->id : 0xFFFF, type, count, std::move(value), row));
    }
    static TagEntry* text(TagDirectory* dir, const char* name, const std::string& value)
    {
        // The count includes the closing zero, so "Canon" is stored with a count of 6.
        const std::vector<unsigned char> b = bytesOf(value);
        return add(dir, name, kxexif::TAG_ASCII, static_cast<int>(b.size()), b);
    }
    static TagEntry* shortValue(TagDirectory* dir, const char* name, unsigned value)
    {
        return add(dir, name, kxexif::TAG_SHORT, 1, u16(value));
    }
    static TagEntry* longValue(TagDirectory* dir, const char* name, std::uint32_t value)
    {
        return add(dir, name, kxexif::TAG_LONG, 1, u32(value));
    }
    // Stores the numerator and then the denominator, eight bytes in all, as one value with a count
    // of 1. A denominator of zero is written as it is, which the focus distance test uses.
    static TagEntry* rational(TagDirectory* dir, const char* name, std::uint32_t n, std::uint32_t d)
    {
        std::vector<unsigned char> b = u32(n);
        const std::vector<unsigned char> lower = u32(d);
        b.insert(b.end(), lower.begin(), lower.end());
        return add(dir, name, kxexif::TAG_RATIONAL, 1, b);
    }
    static TagDirectory* subDirectory(TagDirectory* dir, const char* name)
    {
        // The holder is an ordinary long entry whose value, 0, serves as no offset here: the
        // directory is attached to it directly. The new directory takes its table from the
        // holder's row, so later lookups by name work inside it.
        TagEntry* holder = longValue(dir, name, 0);
        const TagDescriptor* row = holder->descriptor();
        holder->addSubDirectory(std::make_unique<TagDirectory>(dir, row ? row->subTable : nullptr, 0x4949));
        return holder->subDirectory(0);
    }
};

// IFD0 with Make and Model, its Exif directory and, on request, a maker note.
struct Photo {
    // The root owns the whole tree. The two pointers below point into it and must not be deleted;
    // makerNote stays null unless a maker note was asked for.
    std::unique_ptr<TagDirectory> root = std::make_unique<TagDirectory>();
    TagDirectory* exif = nullptr;
    TagDirectory* makerNote = nullptr;

    Photo(const std::string& make, const std::string& model, bool withMakerNote = false)
    {
        // An empty make or model leaves the tag out altogether instead of storing an empty text,
        // so the tests can tell a photo without the tag from one with it.
        if (!make.empty()) {
            Builder::text(root.get(), "Make", make);
        }
        if (!model.empty()) {
            Builder::text(root.get(), "Model", model);
        }
        exif = Builder::subDirectory(root.get(), "Exif");
        if (withMakerNote) {
            // The note's single byte is a filler; its content is the directory attached next.
            // Every maker gets the same makerRows table, so what differs between the cases is the
            // make, the model and the tags a case adds.
            TagEntry* note = Builder::add(exif, "MakerNote", kxexif::TAG_UNDEFINED, 1, {0});
            note->addSubDirectory(std::make_unique<TagDirectory>(exif, makerRows, 0x4949));
            makerNote = note->subDirectory(0);
        }
    }
    // Passes the root for all three directories. The test with a frame in a sub-IFD calls the
    // constructor itself, because there the first one differs.
    FrameData frame() const { return FrameData(root.get(), root.get(), root.get()); }
};

// Wraps the attributes in the smallest XMP packet the tests need: one rdf:Description element that
// carries them, stored later as the text of the ApplicationNotes tag.
std::string applicationNotes(const std::string& attributes)
{
    return "<x:xmpmeta><rdf:RDF><rdf:Description " + attributes + "/></rdf:RDF></x:xmpmeta>";
}

} // namespace

TEST(FrameData, NullDirectoryKeepsEveryDefault)
{
    const FrameData frame(nullptr, nullptr, nullptr);
    EXPECT_EQ(frame.getMake(), "Unknown");
    EXPECT_EQ(frame.getModel(), "Unknown");
    EXPECT_EQ(frame.getLens(), "Unknown");
    EXPECT_EQ(frame.getOrientation(), "Unknown");
    // The serial number defaults to an empty text, unlike the make, model, lens and orientation,
    // which default to "Unknown".
    EXPECT_EQ(frame.getSerialNumber(), "");
    EXPECT_EQ(frame.getISOSpeed(), 0);
    EXPECT_FALSE(frame.hasExif());
    EXPECT_FALSE(frame.hasIPTC());
    EXPECT_TRUE(frame.iptcFields().empty());
    EXPECT_EQ(frame.imageTypeName(), "STD");
}

TEST(FrameData, MakeAndModelAreCleanedUp)
{
    struct Case {
        const char* make;
        const char* model;
        const char* expectedMake;
        const char* expectedModel;
    };
    // The rows pin the limits of the clean-up. The make is dropped from the front of a model
    // whatever its case, but only before a space, so "CanonEOS" stays whole. "PENTAX K-3 II" keeps
    // its first word because the make there is RICOH. "KODAK DC290 DIGITAL CAMERA" loses both the
    // make and the phrase, and trailing spaces go from both fields.
    const Case cases[] = {
        {"NIKON CORPORATION", "NIKON D750", "NIKON", "D750"},
        {"Canon", "Canon EOS 5D", "Canon", "EOS 5D"},
        {"Canon", "canon EOS", "Canon", "EOS"},
        {"Canon", "CanonEOS", "Canon", "CanonEOS"},
        {"KONICA MINOLTA", "DiMAGE A2", "MINOLTA", "DiMAGE A2"},
        {"Eastman Kodak Company", "DCS Pro 14N", "Kodak", "DCS Pro 14N"},
        {"KODAK", "KODAK DC290 DIGITAL CAMERA", "KODAK", "DC290"},
        {"KODAK", "EASYSHARE Z1015 IS Digital Camera", "KODAK", "EASYSHARE Z1015 IS"},
        {"KODAK", "DCS720X FILE VERSION 3", "KODAK", "DCS720X"},
        {"FUJIFILM", "X-T3", "FUJIFILM", "X-T3"},
        {"SONY   ", "ILCE-7M3  ", "SONY", "ILCE-7M3"},
        {"RICOH IMAGING COMPANY, LTD.", "PENTAX K-3 II", "RICOH", "PENTAX K-3 II"},
        {"SAMSUNG", "Digital Camera NX10", "SAMSUNG", "NX10"},
        // The phrase goes where it stands; the rest of the model stays whole.
        {"SANYO", "VPC Digital Camera S1", "SANYO", "VPC S1"},
        {"Canon", "", "Canon", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.make) + " / " + c.model);
        const Photo photo(c.make, c.model);
        const FrameData frame = photo.frame();
        EXPECT_EQ(frame.getMake(), c.expectedMake);
        EXPECT_EQ(frame.getModel(), c.expectedModel);
    }
}

TEST(FrameData, UnknownModelTakesTheUniqueCameraModel)
{
    // The empty model leaves the Model tag out, so the name has to come from UniqueCameraModel.
    Photo photo("Leaf", "");
    Builder::text(photo.root.get(), "UniqueCameraModel", "Aptus 75");
    EXPECT_EQ(photo.frame().getModel(), "Aptus 75");
}

TEST(FrameData, IdentityComesFromTheDirectoryThatHoldsMake)
{
    // A frame in a sub-IFD without Make: the root above it holds the tags.
    Photo photo("PENTAX Corporation", "PENTAX K-5");
    // Stored in the root and not in the sub-IFD, so the orientation text checked below proves
    // where the identity was read from.
    Builder::shortValue(photo.root.get(), "Orientation", 8);
    TagDirectory* sub = Builder::subDirectory(photo.root.get(), "SubIFD");
    Builder::shortValue(sub, "NewSubFileType", 0);
    // The sub-IFD is the frame's own directory and holds no Make; the root is passed for the other
    // two.
    const FrameData frame(sub, photo.root.get(), photo.root.get());
    EXPECT_EQ(frame.getMake(), "PENTAX");
    EXPECT_EQ(frame.getModel(), "K-5");
    EXPECT_EQ(frame.getOrientation(), "Rotate 270 CW");
    EXPECT_TRUE(frame.hasExif());

    // No Make anywhere: empty make, the first root's model and no orientation.
    TagDirectory bare;
    Builder::text(&bare, "Model", "X");
    const FrameData anonymous(&bare, &bare, &bare);
    // A directory without Make gives empty texts here, not the "Unknown" that a null directory
    // leaves in place.
    EXPECT_EQ(anonymous.getMake(), "");
    EXPECT_EQ(anonymous.getModel(), "X");
    EXPECT_EQ(anonymous.getOrientation(), "");
    EXPECT_EQ(anonymous.getLens(), "");
}

TEST(FrameData, ExposureValuesPreferTheDirectTags)
{
    Photo apex("Canon", "EOS R");
    Builder::add(apex.exif, "ShutterSpeedValue", kxexif::TAG_SRATIONAL, 1, {8, 0, 0, 0, 1, 0, 0, 0});
    Builder::rational(apex.exif, "ApertureValue", 4, 1);
    // The bytes are two signed little-endian numbers: FD FF FF FF is -3 and the second is 3, so
    // the bias is -3/3 = -1.
    Builder::add(apex.exif, "ExposureBiasValue", kxexif::TAG_SRATIONAL, 1,
                 {0xFD, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0});
    Builder::rational(apex.exif, "FocalLength", 1000, 10);
    Builder::shortValue(apex.exif, "FocalLengthIn35mmFilm", 160);
    Builder::shortValue(apex.exif, "ISOSpeedRatings", 800);
    // Kept as text: the leading zero must survive.
    Builder::text(apex.exif, "SerialNumber", "0123456789");
    const FrameData a = apex.frame();
    EXPECT_DOUBLE_EQ(a.getShutterSpeed(), 8.0);
    EXPECT_DOUBLE_EQ(a.getFNumber(), 4.0);
    EXPECT_DOUBLE_EQ(a.getExpComp(), -1.0);
    EXPECT_DOUBLE_EQ(a.getFocalLen(), 100.0);
    EXPECT_DOUBLE_EQ(a.getFocalLen35mm(), 160.0);
    EXPECT_EQ(a.getISOSpeed(), 800);
    EXPECT_EQ(a.getSerialNumber(), "0123456789");

    // Adds the direct tags beside the ones already there, then derives a second frame from the
    // same tree. The results must now be 1/250 = 0.004 and 28/10 = 2.8, although the earlier tags
    // are still present.
    Builder::rational(apex.exif, "ExposureTime", 1, 250);
    Builder::rational(apex.exif, "FNumber", 28, 10);
    const FrameData direct = apex.frame();
    EXPECT_DOUBLE_EQ(direct.getShutterSpeed(), 0.004);
    EXPECT_DOUBLE_EQ(direct.getFNumber(), 2.8);
}

TEST(FrameData, CaptureDate)
{
    struct Case {
        const char* text;
        int year, month, day, hour, minute, second;
        bool stamped;
    };
    // The fields take the std::tm form only when all six numbers were read: 2019 becomes 119 and
    // July becomes 6. A date without a time keeps the plain 2019, 7, 4 and gets no time stamp.
    // With dashes the reading stops after the year, because the pattern wants colons, and a blank
    // date leaves zeros throughout.
    const Case cases[] = {
        {"2019:07:04 15:30:00", 119, 6, 4, 15, 30, 0, true},
        {"2019:07:04", 2019, 7, 4, 0, 0, 0, false},
        {"2019:07:04  8:05:09", 119, 6, 4, 8, 5, 9, true},
        {"    :  :     :  :  ", 0, 0, 0, 0, 0, 0, false},
        {"2019-07-04 15:30:00", 2019, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Photo photo("NIKON", "D5");
        Builder::text(photo.exif, "DateTimeOriginal", c.text);
        const FrameData frame = photo.frame();
        const std::tm& t = frame.getDateTime();
        EXPECT_EQ(t.tm_year, c.year);
        EXPECT_EQ(t.tm_mon, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
        EXPECT_EQ(t.tm_sec, c.second);
        if (c.stamped) {
            // The expected stamp is worked out with mktime in the time zone of the machine, so the
            // test holds in any zone.
            std::tm local{};
            local.tm_year = c.year;
            local.tm_mon = c.month;
            local.tm_mday = c.day;
            local.tm_hour = c.hour;
            local.tm_min = c.minute;
            local.tm_sec = c.second;
            // A negative value lets mktime find out whether daylight saving time applies on that
            // date.
            local.tm_isdst = -1;
            EXPECT_EQ(frame.getDateTimeAsTS(), std::mktime(&local));
            EXPECT_NE(frame.getDateTimeAsTS(), 0);
            // The weekday is not in the text: it must have been worked out from the date, counting
            // from Sunday as 0.
            EXPECT_EQ(t.tm_wday, 4) << "4 July 2019 was a Thursday";
        } else {
            EXPECT_EQ(frame.getDateTimeAsTS(), 0);
        }
    }
}

// Numbers beyond int saturate: the year's offset cannot overflow.
TEST(FrameData, HugeDateNumbersDoNotOverflow)
{
    Photo photo("NIKON", "D5");
    // All six numbers can be read here, so the year's offset is applied to the saturated year. The
    // day of 1 shows that reading went on past the two huge numbers.
    Builder::text(photo.exif, "DateTimeOriginal", "-99999999999:99999999999:1 0:0:0");
    const FrameData frame = photo.frame();
    EXPECT_EQ(frame.getDateTime().tm_mday, 1);
}

TEST(FrameData, DateWithoutTerminatorStopsAtTheValue)
{
    Photo photo("NIKON", "D5");
    // Nineteen bytes with no closing zero. The seconds are the last two of them, so the check also
    // shows that the text is read right up to its end and not cut short.
    const std::vector<unsigned char> bytes = bytesOf("2020:01:02 03:04:05", false);
    Builder::add(photo.exif, "DateTimeOriginal", kxexif::TAG_ASCII, static_cast<int>(bytes.size()), bytes);
    EXPECT_EQ(photo.frame().getDateTime().tm_sec, 5);
}

TEST(FrameData, FocusDistance)
{
    struct Case {
        const char* name;
        std::function<void(Photo&)> build;
        float expected;
    };
    // A result of 10000 stands for infinity. A distance of 10000/1 gives it, and so does a value
    // that reads as -1, while 30000/4 is divided as usual to 7500. The 0/0 case must give 0
    // without dividing, the same result as having no tag at all.
    const Case cases[] = {
        {"all ones reads as -1: infinity",
         [](Photo& p) { Builder::rational(p.exif, "SubjectDistance", 0xFFFFFFFFu, 1); }, 10000.f},
        {"0/0 stays 0", [](Photo& p) { Builder::rational(p.exif, "SubjectDistance", 0, 0); }, 0.f},
        {"5/2", [](Photo& p) { Builder::rational(p.exif, "SubjectDistance", 5, 2); }, 2.5f},
        {"10000/1 is infinity", [](Photo& p) { Builder::rational(p.exif, "SubjectDistance", 10000, 1); }, 10000.f},
        {"30000/4 is a distance", [](Photo& p) { Builder::rational(p.exif, "SubjectDistance", 30000, 4); },
         7500.f},
        {"XMP fraction",
         [](Photo& p) {
             Builder::text(p.root.get(), "ApplicationNotes", applicationNotes("aux:ApproximateFocusDistance=\"7/2\""));
         },
         3.5f},
        {"XMP number without a divisor: the divisor stays -3, read as infinity",
         [](Photo& p) {
             Builder::text(p.root.get(), "ApplicationNotes", applicationNotes("aux:ApproximateFocusDistance=\"4\""));
         },
         10000.f},
        {"neither", [](Photo&) {}, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Photo photo("Canon", "EOS R");
        // Adds the tags of the case before the frame is derived, as FrameData is built from the
        // tree as it stands at that moment.
        c.build(photo);
        EXPECT_FLOAT_EQ(photo.frame().getFocusDist(), c.expected);
    }
}

TEST(FrameData, RatingFromTheTagAndXmpCappedAtFive)
{
    struct Case {
        int tag;
        const char* xmp;
        int expected;
    };
    // The XMP rating replaces the tag's: 7 is cut to 5 although the tag says 2, and -2 becomes 0
    // although the tag says 4. In the last row the attribute is named xmp:Ratings, which must not
    // be taken for xmp:Rating, so the tag's 1 stands.
    const Case cases[] = {{3, nullptr, 3}, {0, nullptr, 0}, {2, "xmp:Rating=\"7\"", 5}, {4, "xmp:Rating=\"-2\"", 0},
                          {0, "xmp:Rating=\"4\"", 4}, {1, "xmp:Ratings=\"4\"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xmp ? c.xmp : "no XMP");
        Photo photo("SONY", "ILCE-1");
        // The tag is written in every case, even as 0, so a 0 in the tag must not keep the XMP
        // rating of 4 from being used.
        Builder::longValue(photo.root.get(), "Rating", static_cast<std::uint32_t>(c.tag));
        if (c.xmp) {
            Builder::text(photo.root.get(), "ApplicationNotes", applicationNotes(c.xmp));
        }
        EXPECT_EQ(photo.frame().getRating(), c.expected);
    }
}

TEST(FrameData, LensByMaker)
{
    // A case with makerNote false must put its tags into exif or the root: the makerNote pointer
    // of its photo is null.
    struct Case {
        const char* name;
        const char* make;
        const char* model;
        bool makerNote;
        std::function<void(Photo&)> build;
        const char* lens;
        int iso;
    };
    // A null maker leaves LensMake out. The cases then expect the bare LensModel; with a maker,
    // most of them expect both texts joined by a space.
    const auto exifLens = [](Photo& p, const char* maker, const char* model) {
        if (maker) {
            Builder::text(p.exif, "LensMake", maker);
        }
        Builder::text(p.exif, "LensModel", model);
    };
    // The words are pairs of numerator and denominator, and the fixed count of 4 needs eight of
    // them: shortest and longest focal length, then the aperture at each. 18, 1, 55, 1, 35, 10,
    // 56, 10 means 18 to 55 mm at 3.5 to 5.6.
    const auto nikonLensRationals = [](Photo& p, std::initializer_list<std::uint32_t> words) {
        std::vector<unsigned char> b;
        for (const std::uint32_t w : words) {
            const std::vector<unsigned char> v = u32(w);
            b.insert(b.end(), v.begin(), v.end());
        }
        Builder::add(p.makerNote, "Lens", kxexif::TAG_RATIONAL, 4, b);
    };
    // The expected ISO is 0 in the cases where no tag gives a speed.
    const Case cases[] = {
        {"no maker note: LensMake and LensModel", "SONY", "ILCE-7", false,
         [&](Photo& p) { exifLens(p, "Sony", "FE 24-70mm F2.8 GM"); }, "Sony FE 24-70mm F2.8 GM", 0},
        {"no maker note: DNGLensInfo first", "Leica", "M11", false,
         [&](Photo& p) {
             exifLens(p, nullptr, "Summilux");
             Builder::text(p.exif, "DNGLensInfo", "35mm f/1.4");
         },
         "35mm f/1.4", 0},
        {"no maker note: LensInfo last", "Apple", "iPhone", false,
         [](Photo& p) { Builder::text(p.exif, "LensInfo", "4.2mm"); }, "4.2mm", 0},
        {"no maker note, no lens tags", "Apple", "iPhone", false, [](Photo&) {}, "Unknown", 0},
        {"Fujifilm names its lens in EXIF", "FUJIFILM", "X-T3", true,
         [&](Photo& p) { exifLens(p, "Fujifilm", "XF16-55mmF2.8 R LM WR"); }, "XF16-55mmF2.8 R LM WR", 0},
        {"Nikon rationals, manual focus", "NIKON CORPORATION", "NIKON D750", true,
         [&](Photo& p) {
             // "MF = Yes" becomes the prefix MF in front of the range. Both the focal lengths and
             // the apertures differ, so both are written as ranges.
             nikonLensRationals(p, {18, 1, 55, 1, 35, 10, 56, 10});
             Builder::text(p.makerNote, "LensType", "MF = Yes, D = No, G = No, VR = No");
         },
         "MF 18-55mm F/3.5-5.6", 0},
        {"Nikon rationals, autofocus prime", "NIKON CORPORATION", "NIKON D750", true,
         [&](Photo& p) {
             // The prefix is AF because the text says "MF = No". Equal ends collapse: 50 and 50
             // give 50mm, 1.8 and 1.8 give F/1.8.
             nikonLensRationals(p, {50, 1, 50, 1, 18, 10, 18, 10});
             Builder::text(p.makerNote, "LensType", "MF = No, D = Yes, G = Yes, VR = No");
         },
         "AF 50mm F/1.8", 0},
        {"Nikon rationals, constant aperture zoom, no lens type", "NIKON", "D3", true,
         [&](Photo& p) { nikonLensRationals(p, {17, 1, 55, 1, 28, 10, 28, 10}); }, "Unknown 17-55mm F/2.8", 0},
        {"Nikon LensData names the lens", "NIKON CORPORATION", "NIKON Z 6", true,
         [&](Photo& p) {
             // The name after "Lens = " is used as it stands. The rationals are present too and
             // would have given "Unknown 50mm F/1.4", so the case shows which source comes first.
             Builder::text(p.makerNote, "LensData", "Version = 0204, Lens = AF-S Nikkor 50mm f/1.4G");
             nikonLensRationals(p, {50, 1, 50, 1, 14, 10, 14, 10});
         },
         "AF-S Nikkor 50mm f/1.4G", 0},
        {"Nikon LensData with the focal length to fill in", "NIKON CORPORATION", "NIKON D70", true,
         [&](Photo& p) {
             // Two parts of the text are filled in: "Unknown" gives way to the MF of the lens
             // type, and $FL$ to the EXIF focal length with one decimal, 35.0.
             Builder::text(p.makerNote, "LensData", "Lens = Unknown $FL$mm lens");
             Builder::text(p.makerNote, "LensType", "MF = Yes");
             Builder::rational(p.exif, "FocalLength", 35, 1);
         },
         "MF 35.0mm lens", 0},
        {"Nikon LensData without lens type goes on to the rationals", "NIKON CORPORATION", "NIKON D70", true,
         [&](Photo& p) {
             // The same kind of text without a LensType to complete it: it is dropped, and the
             // name comes from the rationals with "Unknown" as its prefix.
             Builder::text(p.makerNote, "LensData", "Lens = Unknown $FL$ lens");
             nikonLensRationals(p, {24, 1, 24, 1, 28, 10, 28, 10});
         },
         "Unknown 24mm F/2.8", 0},
        {"Nikon manual lens without CPU takes the EXIF name", "NIKON CORPORATION", "NIKON Zf", true,
         [&](Photo& p) {
             Builder::text(p.makerNote, "LensData", "Lens = Manual Lens No CPU");
             exifLens(p, "Voigtlander", "Nokton 40mm");
         },
         "Voigtlander Nokton 40mm", 0},
        {"Nikon ISO from ISOInfo when EXIF has none", "NIKON CORPORATION", "NIKON D850", true,
         [&](Photo& p) {
             TagDirectory* info = Builder::subDirectory(p.makerNote, "ISOInfo");
             // The photo has no ISOSpeedRatings, so the speed is taken from this sub-directory of
             // the note, while the lens still comes from the rationals.
             Builder::shortValue(info, "ISO", 6400);
             nikonLensRationals(p, {70, 1, 200, 1, 28, 10, 28, 10});
         },
         "Unknown 70-200mm F/2.8", 6400},
        {"Canon lens type code", "Canon", "Canon EOS 80D", true,
         [](Photo& p) { Builder::shortValue(p.makerNote, "LensType", 137); }, "Canon Sigma 18-50mm f/2.8-4.5 DC OS HSM",
         0},
        {"Canon lens type 0 takes the EXIF name", "Canon", "Canon EOS R5", true,
         [&](Photo& p) {
             Builder::shortValue(p.makerNote, "LensType", 0);
             // No LensMake is given, so the name is the bare LensModel, without the "Canon" prefix
             // that a name found through the lens code gets.
             exifLens(p, nullptr, "RF24-105mm F4 L IS USM");
         },
         "RF24-105mm F4 L IS USM", 0},
        {"Canon short lens name: LensID wins", "Canon", "Canon EOS 7D", true,
         [](Photo& p) {
             // Code 7 gives only "EF", too little to name a lens, so the LensID text is used, and
             // it gets no "Canon" prefix.
             Builder::shortValue(p.makerNote, "LensType", 7);
             Builder::text(p.makerNote, "LensID", "EF 100mm f/2.8 Macro USM");
         },
         "EF 100mm f/2.8 Macro USM", 0},
        {"Canon base ISO", "Canon", "Canon EOS 7D", true,
         [](Photo& p) {
             TagDirectory* shot = Builder::subDirectory(p.makerNote, "CanonShotInfo");
             // The speed lies in the shot info sub-directory; EXIF has none in this case. The lens
             // code 1 beside it shows that the lens is still found.
             Builder::shortValue(shot, "BaseISO", 200);
             Builder::shortValue(p.makerNote, "LensType", 1);
         },
         "Canon EF 50mm f/1.8", 200},
        {"Pentax lens type", "PENTAX Corporation", "PENTAX K-5", true,
         [](Photo& p) {
             Builder::text(p.makerNote, "LensType", "smc PENTAX-DA 18-55mm F3.5-5.6 AL");
             // The speed is stored as text here and has to be read as a number, unlike the short
             // values in the cases above.
             Builder::text(p.makerNote, "ISO", "3200");
         },
         "smc PENTAX-DA 18-55mm F3.5-5.6 AL", 3200},
        {"Pentax K-mount lens takes the EXIF name; ISO text without a number", "RICOH IMAGING COMPANY, LTD.",
         "PENTAX K-1", true,
         [&](Photo& p) {
             // This text names a mount type rather than a lens, so the EXIF name is used. "Auto"
             // holds no number and leaves the speed at 0.
             Builder::text(p.makerNote, "LensType", "K or M Lens");
             Builder::text(p.makerNote, "ISO", "Auto");
             exifLens(p, nullptr, "SMC Takumar 50mm");
         },
         "SMC Takumar 50mm", 0},
        {"Ricoh without Pentax model is no Pentax", "RICOH", "GR III", true,
         [](Photo& p) { Builder::text(p.makerNote, "LensType", "GR Lens"); }, "Unknown", 0},
        {"Sony lens ID", "SONY", "ILCE-7M3", true,
         [](Photo& p) { Builder::text(p.makerNote, "LensID", "Sony FE 85mm F1.8"); }, "Sony FE 85mm F1.8", 0},
        {"Sony ISO beyond 65535 from the exposure index", "SONY", "ILCE-7SM3", true,
         [](Photo& p) {
             // 65535 is the largest number a 16-bit tag can hold, so here it means "this or more";
             // the 32-bit exposure index carries the real speed, 102400.
             Builder::shortValue(p.exif, "ISOSpeedRatings", 65535);
             Builder::longValue(p.exif, "RecommendedExposureIndex", 102400);
             Builder::text(p.makerNote, "LensID", "Sony FE 24mm F1.4 GM");
         },
         "Sony FE 24mm F1.4 GM", 102400},
        {"Sony lens ID under the second row of that name", "SONY", "SLT-A77V", true,
         [](Photo& p) {
             // Builder::add looks rows up by name and would find 0xB026, the first LensID. The
             // entry is therefore built by hand with the id and row of the second. Its count of 6
             // covers the letters without the closing zero.
             p.makerNote->addEntry(std::make_unique<TagEntry>(p.makerNote, 0xB027, kxexif::TAG_ASCII, 6,
                                                              bytesOf("Tamron"),
                                                              kxexif::lookupDescriptorById(makerRows, 0xB027)));
         },
         "Tamron", 0},
        {"Sony unknown lens ID under the second row takes the EXIF name", "SONY", "ILCE-7M4", true,
         [&](Photo& p) {
             // The count is 8 here, so it includes the closing zero. The text must still be
             // recognised as "Unknown" and give way to the EXIF name.
             p.makerNote->addEntry(std::make_unique<TagEntry>(p.makerNote, 0xB027, kxexif::TAG_ASCII, 8,
                                                              bytesOf("Unknown"),
                                                              kxexif::lookupDescriptorById(makerRows, 0xB027)));
             exifLens(p, nullptr, "FE 20-70mm F4 G");
         },
         "FE 20-70mm F4 G", 0},
        {"Sony unknown lens ID takes the EXIF name", "SONY", "ILCE-7M3", true,
         [&](Photo& p) {
             // A maker note that says "Unknown" counts as no answer, so LensMake and LensModel are
             // joined instead.
             Builder::text(p.makerNote, "LensID", "Unknown");
             exifLens(p, "Samyang", "AF 35mm F1.4");
         },
         "Samyang AF 35mm F1.4", 0},
        {"Olympus equipment lens type", "OLYMPUS IMAGING CORP.", "E-M1", true,
         [](Photo& p) {
             TagDirectory* equipment = Builder::subDirectory(p.makerNote, "Equipment");
             // Stored in the Equipment sub-directory, whose table has its own LensType row; the
             // LensType of the note itself is not set in this case.
             Builder::text(equipment, "LensType", "Olympus M.Zuiko Digital ED 12-40mm F2.8 Pro");
         },
         "Olympus M.Zuiko Digital ED 12-40mm F2.8 Pro", 0},
        {"Olympus without equipment takes the EXIF name", "OLYMPUS IMAGING CORP.", "E-M5", true,
         [&](Photo& p) { exifLens(p, nullptr, "OLYMPUS M.45mm F1.8"); }, "OLYMPUS M.45mm F1.8", 0},
        {"Panasonic Lumix lens", "Panasonic", "DC-G9", true,
         [](Photo& p) { Builder::text(p.makerNote, "LensType", "LUMIX G VARIO 12-60/F3.5-5.6"); },
         "Panasonic LUMIX G VARIO 12-60/F3.5-5.6", 0},
        {"Panasonic other lens", "Panasonic", "DC-G9", true,
         [](Photo& p) { Builder::text(p.makerNote, "LensType", "LEICA DG 25/F1.4"); }, "LEICA DG 25/F1.4", 0},
        {"other maker with a maker note", "CASIO COMPUTER CO.,LTD.", "EX-F1", true,
         [&](Photo& p) { exifLens(p, nullptr, "Casio lens"); }, "Unknown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new photo for each case keeps the tags of one case out of the next.
        Photo photo(c.make, c.model, c.makerNote);
        c.build(photo);
        const FrameData frame = photo.frame();
        EXPECT_EQ(frame.getLens(), c.lens);
        EXPECT_EQ(frame.getISOSpeed(), c.iso);
    }
}

TEST(FrameData, PentaxFocalLengthsFromTheMakerNote)
{
    Photo photo("PENTAX", "PENTAX K-3", true);
    Builder::rational(photo.exif, "FocalLength", 50, 1);
    TagDirectory* info = Builder::subDirectory(photo.makerNote, "LensInfo");
    // Three focal lengths compete: 70 in the lens info, 90 in the note itself and 50 in EXIF. The
    // lens info wins. The 35 mm value comes from the note, as EXIF has none here.
    Builder::shortValue(info, "FocalLength", 70);
    Builder::shortValue(photo.makerNote, "FocalLength", 90);
    Builder::shortValue(photo.makerNote, "FocalLengthIn35mmFilm", 105);
    const FrameData frame = photo.frame();
    EXPECT_DOUBLE_EQ(frame.getFocalLen(), 70.0);
    EXPECT_DOUBLE_EQ(frame.getFocalLen35mm(), 105.0);

    // A lens-info focal length of 0 keeps EXIF's; the note's own FocalLength is then not read.
    Photo zero("PENTAX", "PENTAX K-3", true);
    Builder::rational(zero.exif, "FocalLength", 50, 1);
    Builder::shortValue(Builder::subDirectory(zero.makerNote, "LensInfo"), "FocalLength", 0);
    Builder::shortValue(zero.makerNote, "FocalLength", 90);
    EXPECT_DOUBLE_EQ(zero.frame().getFocalLen(), 50.0);

    Photo plain("PENTAX", "PENTAX K-3", true);
    // With neither a LensInfo directory nor an EXIF focal length, the note's own value of 90 is
    // used.
    Builder::shortValue(plain.makerNote, "FocalLength", 90);
    EXPECT_DOUBLE_EQ(plain.frame().getFocalLen(), 90.0);
}

TEST(FrameData, PentaxHdrAndPixelShift)
{
    struct Case {
        const char* name;
        std::function<void(Photo&)> build;
        bool hdr;
        bool pixelShift;
        const char* type;
    };
    // A non-zero HDR tag or a drive mode text with HDR in it sets the HDR flag, and quality 7 sets
    // pixel shift. The type name follows from the two flags: HDR, PS, or STD when neither is set.
    const Case cases[] = {
        {"HDR tag", [](Photo& p) { Builder::shortValue(p.makerNote, "HDR", 2); }, true, false, "HDR"},
        {"HDR tag off, pixel-shift quality",
         [](Photo& p) {
             Builder::shortValue(p.makerNote, "HDR", 0);
             Builder::shortValue(p.makerNote, "Quality", 7);
         },
         false, true, "PS"},
        {"drive mode text", [](Photo& p) { Builder::text(p.makerNote, "DriveMode", "---HDR"); }, true, false, "HDR"},
        {"plain quality", [](Photo& p) { Builder::shortValue(p.makerNote, "Quality", 2); }, false, false, "STD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Photo photo("PENTAX", "PENTAX K-1", true);
        c.build(photo);
        const FrameData frame = photo.frame();
        EXPECT_EQ(frame.getHdr(), c.hdr);
        EXPECT_EQ(frame.getPixelShift(), c.pixelShift);
        EXPECT_EQ(frame.imageTypeName(), c.type);
    }
    // Another maker's note is not read for these flags.
    Photo nikon("NIKON", "D5", true);
    // The note uses the same table and holds the same HDR value as the first Pentax case, so the
    // make alone accounts for the different result.
    Builder::shortValue(nikon.makerNote, "HDR", 2);
    EXPECT_FALSE(nikon.frame().getHdr());
}

TEST(FrameData, SampleFormatFromTheLayoutTags)
{
    struct Case {
        const char* name;
        unsigned photometric;
        int bits;
        int samples;
        int format; // 0: no SampleFormat tag
        unsigned compression;
        const char* make;
        int expected;
        bool hdr;
        bool pixelShift;
    };
    // The expected results are separate bits from 1 to 64, with 0 for layouts that are not
    // supported. The floating-point and LogLuv formats that are recognised also set the HDR flag.
    // For linear raw floats the result is 64 even though the row says 8 bits, so the sample size
    // does not decide there.
    const Case cases[] = {
        {"8-bit RGB", 2, 8, 3, 0, 1, "Canon", 1, false, false},
        {"16-bit grey", 1, 16, 1, 1, 1, "Canon", 2, false, false},
        {"12-bit CFA", 32803, 12, 1, 0, 1, "Canon", 2, false, false},
        {"32-bit RGB integer", 2, 32, 3, 1, 1, "Canon", 0, false, false},
        {"16-bit float RGB", 2, 16, 3, 3, 1, "Canon", 16, true, false},
        {"24-bit float RGB", 2, 24, 3, 3, 1, "Canon", 32, true, false},
        {"32-bit float RGB", 2, 32, 3, 3, 1, "Canon", 64, true, false},
        {"64-bit float RGB", 2, 64, 3, 3, 1, "Canon", 0, false, false},
        {"complex samples", 2, 8, 3, 6, 1, "Canon", 0, false, false},
        {"LogLuv 24", 32845, 8, 3, 0, 34677, "Canon", 4, true, false},
        {"LogLuv 32", 32845, 16, 3, 0, 34676, "Canon", 8, true, false},
        {"LogLuv other compression", 32845, 16, 3, 0, 5, "Canon", 0, false, false},
        {"linear raw float", 34892, 8, 3, 3, 1, "Canon", 64, true, false},
        {"linear raw 16-bit", 34892, 16, 3, 0, 1, "Canon", 2, false, false},
        {"Sony 4-sample linear raw", 32892, 14, 4, 0, 1, "SONY", 2, false, true},
        {"YCbCr", 6, 8, 3, 0, 7, "Canon", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The maker note is there for the sake of the Sony row; its four samples with a linear raw
        // layout must also set the pixel-shift flag.
        Photo photo(c.make, "M", true);
        Builder::shortValue(photo.root.get(), "PhotometricInterpretation", c.photometric);
        Builder::shortValue(photo.root.get(), "BitsPerSample", static_cast<unsigned>(c.bits));
        Builder::shortValue(photo.root.get(), "SamplesPerPixel", static_cast<unsigned>(c.samples));
        Builder::shortValue(photo.root.get(), "Compression", c.compression);
        // A format of 0 leaves the tag out; RGB, CFA and linear raw samples without it are
        // expected to count as integers.
        if (c.format) {
            Builder::shortValue(photo.root.get(), "SampleFormat", static_cast<unsigned>(c.format));
        }
        const FrameData frame = photo.frame();
        EXPECT_EQ(frame.getSampleFormat(), c.expected);
        EXPECT_EQ(frame.getHdr(), c.hdr);
        EXPECT_EQ(frame.getPixelShift(), c.pixelShift);
    }
    // Without SamplesPerPixel nothing is known.
    Photo partial("Canon", "M");
    // The first 8-bit RGB case without its SamplesPerPixel: the result falls from 1 to 0, so the
    // count is not assumed.
    Builder::shortValue(partial.root.get(), "PhotometricInterpretation", 2);
    Builder::shortValue(partial.root.get(), "BitsPerSample", 8);
    EXPECT_EQ(partial.frame().getSampleFormat(), 0);
}

TEST(FrameData, IptcTagOfTheMetadataDirectory)
{
    IptcData* block = iptc_data_new();
    const char caption[] = "Pier";
    // Record 2, dataset 120 is the caption in the IPTC standard. The length of 4 leaves out the
    // closing zero of the C string.
    ASSERT_GE(iptc_data_add_dataset_with_contents(block, IPTC_RECORD_APP_2, static_cast<IptcTag>(120),
                                                  reinterpret_cast<const unsigned char*>(caption), 4,
                                                  IPTC_DONT_VALIDATE),
              0);
    unsigned char* bytes = nullptr;
    unsigned size = 0;
    ASSERT_EQ(iptc_data_save(block, &bytes, &size), 0);
    Photo photo("Canon", "M");
    // Copies the saved block into the entry, so the library's buffer can be released right after.
    Builder::add(photo.root.get(), "IPTCData", kxexif::TAG_UNDEFINED, static_cast<int>(size),
                 std::vector<unsigned char>(bytes, bytes + size));
    // The buffer was allocated by the block, so it is given back through the block before the last
    // reference to that is dropped.
    iptc_data_free_buf(block, bytes);
    iptc_data_unref(block);

    const FrameData frame = photo.frame();
    ASSERT_TRUE(frame.hasIPTC());
    const IptcFieldMap fields = frame.iptcFields();
    // The record and dataset numbers have become a readable field name, and the value is a list,
    // so a field can hold more than one text.
    ASSERT_EQ(fields.count("Caption"), 1u);
    EXPECT_EQ(fields.at("Caption"), std::vector<std::string>{"Pier"});
}

// The text the parser reads lies in a buffer of exactly its own length, so a
// read past its end is caught by the address sanitizer.
TEST(FrameDataText, NikonLensRationalsStopAtTheEndOfTheirText)
{
    struct Case {
        const char* text;
        std::array<double, 4> values;
    };
    // Fields that are absent or hold no number stay 0. A divisor that is absent, zero or negative
    // is left out and the numerator stands, so "18/0, 7/-3" gives 18 and 7. A fifth fraction is
    // ignored.
    const Case cases[] = {
        {"18/1, 55/1, 35/10, 56/10", {18, 55, 3.5, 5.6}},
        {"18/1, 55/1,", {18, 55, 0, 0}},
        {"18/1, 55/1, ", {18, 55, 0, 0}},
        {"18/1,", {18, 0, 0, 0}},
        {"18/", {18, 0, 0, 0}},
        {"18", {18, 0, 0, 0}},
        {"18/0, 7/-3", {18, 7, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"a/b, c/d, e/f, g/h, 1/1", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t length = std::strlen(c.text);
        // One byte is allocated for the empty text, which keeps the pointer valid for memcpy; the
        // view passed to the parser still has length 0.
        std::unique_ptr<char[]> exact(new char[length > 0 ? length : 1]);
        std::memcpy(exact.get(), c.text, length);
        const std::array<double, 4> values = parseNikonLensRationals(std::string_view(exact.get(), length));
        for (int k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(values[k], c.values[k]) << k;
        }
    }
    // A range is written only where its ends differ. For a single focal length the first aperture
    // is used alone, so 1.8 and 2.8 at 50 mm give just F/1.8.
    EXPECT_EQ(nikonLensRangeName({18, 55, 3.5, 5.6}), "Unknown 18-55mm F/3.5-5.6");
    EXPECT_EQ(nikonLensRangeName({50, 50, 1.8, 2.8}), "Unknown 50mm F/1.8");
    EXPECT_EQ(nikonLensRangeName({24, 70, 2.8, 2.8}), "Unknown 24-70mm F/2.8");
}

TEST(FrameDataText, IntegerFieldsReadLikeScanf)
{
    struct Case {
        const char* text;
        const char* pattern;
        int read;
        int first;
        int second;
    };
    // Spaces before a number are skipped, but a slash must follow the number at once: "7/ 2" gives
    // both numbers, while " -7 / 2" stops after the first. A space in the pattern matches spaces
    // in the text, and numbers too large for int are cut to its limits.
    const Case cases[] = {
        {"7/2", "d/d", 2, 7, 2},    {" -7 / 2", "d/d", 1, -7, -3}, {"7/ 2", "d/d", 2, 7, 2},
        {"x", "d/d", 0, -3, -3},    {"12", "d/d", 1, 12, -3},      {"1:2", "d:d", 2, 1, 2},
        {"1 2", "d d", 2, 1, 2},    {"12", "d d", 1, 12, -3},      {"+5x", "d", 1, 5, -3},
        {"99999999999/-99999999999", "d/d", 2, INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.pattern);
        // The start value of -3 shows which fields were left alone: a number that is not read must
        // not overwrite its place.
        int out[2] = {-3, -3};
        EXPECT_EQ(scanIntFields(c.text, c.pattern, out, 2), c.read);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[1], c.second);
    }
}

// Every metadata fixture and every crash input the fuzz target has kept,
// through the frame derivation of the fuzz driver.
TEST(FrameData, FixturesAndFoundCrashInputsDeriveSafely)
{
    int replayed = 0;
    // The paths are relative, so the test has to run from the top of the source tree. A folder
    // that is not found is skipped here and shows up in the count at the end.
    for (const char* folder : {"tests/metadata/fixtures", "tests/metadata/regressions"}) {
        if (!std::filesystem::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Sub-directories and .pl files in these folders are not inputs and are passed over.
            if (!entry.is_regular_file() || entry.path().extension() == ".pl") {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses keep this from being read as the declaration of a function.
            const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                                   std::istreambuf_iterator<char>());
            // No result is compared: an input passes when the call returns without a crash or a
            // sanitizer report, and the trace above names the file if a check fails.
            framedatafuzz::exercise(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    // Without this lower limit the test would pass with nothing replayed, for instance when
    // started in the wrong directory.
    EXPECT_GE(replayed, 10);
}
