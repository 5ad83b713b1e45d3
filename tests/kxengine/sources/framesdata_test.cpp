// Per-frame metadata: files that carry none, files exiftool wrote (JPEG and
// TIFF, their frames, values and IPTC blocks), frame selection, the best EXIF
// directory, and the locale-free text forms.

#include <clocale>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kxengine/params/bayersettings.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/stdimagesource.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"
#include "tests/support/unwrittenfifo.h"

using namespace kxengine;
using kxexif::TagDirectory;
using kxexif::TagEntry;

namespace {

// Builds a frame in memory, with no file to parse: one directory fills all three base arguments,
// and make, HDR flag and sample format are set directly. Null serves as the directory where a test
// needs no tags.
class NamedFrame : public FrameData {
public:
    NamedFrame(TagDirectory* dir, const std::string& makeText, bool hdr, int format) : FrameData(dir, dir, dir)
    {
        make = makeText;
        isHdr = hdr;
        sampleFormat = format;
    }
};

// Starts empty because a .png name gives no frames. The using lines make the two filling methods
// callable here, so a test can compose frames and directories by hand while the selection code
// under test stays unchanged.
class FilledFrames : public FramesData {
public:
    FilledFrames() : FramesData("none.png") {}
    using FramesData::adoptDirectories;
    using FramesData::appendFrame;
};

// A source whose only trait is a fixed sensor layout. bestExifDirectory() is tried with layout 0
// and layout 1, which treat the frame index of the Bayer settings differently.
class LayoutSource : public StdImageSource {
public:
    explicit LayoutSource(int layout) : layout(layout) {}
    int sensorLayout() const override { return layout; }

private:
    int layout;
};

std::string fixture(const char* name)
{
    // The path is relative, so the tests must run from the directory that contains tests/.
    return std::string("tests/metadata/fixtures/") + name;
}

// The fixture's metadata when it holds one frame of that make and model
// (each mismatch is reported), else null.
std::unique_ptr<FramesData> oneFrameOf(const char* file, const char* make, const char* model)
{
    auto data = std::make_unique<FramesData>(fixture(file));
    // ASSERT_ macros return void and cannot be used in a function with a result. This check
    // therefore reports the mismatch and the null return ends the work; callers must assert on the
    // pointer before using it.
    EXPECT_EQ(data->frameCount(), 1u);
    if (data->frameCount() != 1u) {
        return nullptr;
    }
    EXPECT_EQ(data->getMake(0), make);
    EXPECT_EQ(data->getModel(0), model);
    return data;
}

// A minimal text entry: the count of 2 covers the letter and its terminating zero. Only the tag id
// matters to the tests. It must fit in 16 bits, as the largest used here, 34665, does.
std::unique_ptr<TagEntry> asciiTag(TagDirectory* dir, int id)
{
    return std::make_unique<TagEntry>(dir, static_cast<std::uint16_t>(id), kxexif::TAG_ASCII, 2,
                                      std::vector<unsigned char>{'X', 0});
}

} // namespace

TEST(FramesData, NamesWithoutMetadataGiveNoFrames)
{
    // The names cover three cases: an ending that is not read, no ending at all, and a readable
    // ending whose file does not exist. "photo.jpg.png" shows that only the last ending counts.
    for (const char* name : {"photo.png", "photo.bmp", "photo", "photo.jpg.png", "missing-file.jpg",
                             "missing-file.TIFF", ""}) {
        SCOPED_TRACE(name);
        const FramesData data(name);
        EXPECT_EQ(data.rootCount(), 0u);
        EXPECT_EQ(data.frameCount(), 0u);
        EXPECT_EQ(data.rootDirectory(0), nullptr);
        EXPECT_EQ(data.frameDirectory(0), nullptr);
        EXPECT_FALSE(data.hasExif(0));
        EXPECT_FALSE(data.hasIPTC(0));
        // Frame numbers above 0 are used on purpose here and for the ISO speed: with no frames at
        // all, a getter must return its empty value for whatever index it is given.
        EXPECT_TRUE(data.iptcFields(3).empty());
        EXPECT_EQ(data.getMake(0), "");
        EXPECT_EQ(data.getOrientation(0), "");
        EXPECT_EQ(data.getISOSpeed(2), 0);
        EXPECT_EQ(data.getFNumber(0), 0.0);
        EXPECT_EQ(data.getDateTimeAsTS(0), 0);
        // A tm_year of 0 means the structure stays zeroed; it does not stand for a date that was
        // read.
        EXPECT_EQ(data.getDateTime(0).tm_year, 0);
        EXPECT_FALSE(data.isPixelShift());
        EXPECT_FALSE(data.isHdr(0));
        EXPECT_EQ(data.imageTypeName(0), "STD");
        EXPECT_EQ(data.sampleFormat(0), 0);
        const LayoutSource source(0);
        const BayerSettings bayer;
        EXPECT_EQ(data.bestExifDirectory(&source, &bayer), nullptr);
    }
}

TEST(FramesData, TakesTheLocationOver)
{
    // The constructor takes the pointer by reference and sets it to null, which marks the change
    // of owner. The caller must not delete the location afterwards, and the test does not.
    auto* location = new RawMetadataOffsets{-1, -1, -1};
    FramesData data("picture.png", location, false);
    EXPECT_EQ(location, nullptr);
    RawMetadataOffsets* none = nullptr;
    // createFramesData() returns a raw pointer that the caller owns, hence the unique_ptr. A null
    // location is accepted.
    std::unique_ptr<FramesData> made(createFramesData("picture.bmp", none, true));
    EXPECT_EQ(made->frameCount(), 0u);
}

TEST(FramesData, ReadsTheValuesExiftoolWrote)
{
    // The values make_fixtures.pl has exiftool write. A JPEG is read from its
    // first IFD only; the TIFFs hold IFD0 (RGB, the one frame) and a thumbnail IFD1.
    struct Case {
        const char* file;
        unsigned roots;
        const char* make;
        const char* model;
        const char* orientation;
        int iso;
        double fNumber;
        double shutter;
        double focalLength;
        const char* lens;
        // Counted from 1900 as in std::tm, so 121 stands for 2021.
        int year;
        int sampleFormat;
    };
    const Case cases[] = {
        {"camera_mm.jpg", 1, "Canon", "EOS 5D Mark II", "Rotate 90 CW", 400, 2.8, 1.0 / 250.0, 35.0,
         "EF 24-70mm f/2.8L USM", 121, 0},
        {"camera_ii.jpg", 1, "NIKON", "D100", "Rotate 270 CW", 200, 16.0, 2.0, 18.0, "Unknown", 103, 0},
        {"tiff_ii.tif", 2, "Hasselblad", "X1D", "Rotate 180", 100, 4.0, 1.0 / 60.0, 45.0, "Unknown", 119, 1},
        {"tiff_mm.tif", 2, "Hasselblad", "X1D", "Rotate 180", 100, 4.0, 1.0 / 60.0, 45.0, "Unknown", 119, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const FramesData data(fixture(c.file));
        EXPECT_EQ(data.rootCount(), c.roots);
        // Fatal, unlike the checks around it: without a frame, each value below would fail too and
        // bury the cause.
        ASSERT_EQ(data.frameCount(), 1u);
        EXPECT_TRUE(data.hasExif(0));
        // The frame is not a copy: it points to the very directory that is the first root, even
        // when a second root holds the thumbnail.
        EXPECT_EQ(data.frameDirectory(0), data.rootDirectory(0));
        EXPECT_EQ(data.getMake(0), c.make);
        EXPECT_EQ(data.getModel(0), c.model);
        // Frame 5 of a one-frame file reads frame 0.
        EXPECT_EQ(data.getModel(5), c.model);
        EXPECT_EQ(data.getOrientation(0), c.orientation);
        EXPECT_EQ(data.getISOSpeed(0), c.iso);
        EXPECT_DOUBLE_EQ(data.getFNumber(0), c.fNumber);
        EXPECT_DOUBLE_EQ(data.getShutterSpeed(0), c.shutter);
        EXPECT_DOUBLE_EQ(data.getFocalLen(0), c.focalLength);
        EXPECT_EQ(data.getLens(0), c.lens);
        EXPECT_EQ(data.getDateTime(0).tm_year, c.year);
        EXPECT_NE(data.getDateTimeAsTS(0), 0);
        EXPECT_EQ(data.getRating(0), 0);
        EXPECT_EQ(data.sampleFormat(0), c.sampleFormat);
        EXPECT_EQ(data.imageTypeName(0), "STD");
        EXPECT_FALSE(data.hasIPTC(0));
        EXPECT_TRUE(data.iptcFields(0).empty());
    }

    const FramesData canon(fixture("camera_mm.jpg"));
    // The bias is compared within 1e-6, a far wider margin than the few units in the last place
    // that EXPECT_DOUBLE_EQ allows.
    EXPECT_NEAR(canon.getExpComp(0), -1.0 / 3.0, 1e-6);
    EXPECT_DOUBLE_EQ(canon.getFocalLen35mm(0), 35.0);
    const std::tm t = canon.getDateTime(0);
    // Months count from 0 in std::tm, so 6 is July, while the day of the month counts from 1.
    EXPECT_EQ(t.tm_mon, 6);
    EXPECT_EQ(t.tm_mday, 14);
    EXPECT_EQ(t.tm_hour, 9);
    EXPECT_EQ(t.tm_min, 26);
    EXPECT_EQ(t.tm_sec, 53);
}

// The maker-note fixtures: each maker's note read by its own table and
// interpreters, the lens by the maker's rule. (The Sony table names no lens
// ids: its lens reads "Unknown", and this note has no EXIF lens model.)
TEST(FramesData, LensAndIsoFromTheMakerNotes)
{
    struct Case {
        const char* file;
        const char* make;
        const char* model;
        const char* lens;
        // 0 is also what getISOSpeed() returns when there is no metadata, so those rows expect
        // that no ISO value is found.
        int iso;
        bool hdr;
    };
    const Case cases[] = {
        {"note_nikon.jpg", "NIKON", "D750", "AF 18-55mm F/3.5-5.6", 400, false},
        {"note_nikon_d1x.jpg", "NIKON", "D1X", "Unknown", 125, false},
        {"note_canon.jpg", "Canon", "EOS 5D", "EF24-70mm f/2.8L USM", 200, false},
        {"note_pentax.jpg", "PENTAX", "K-5", "Sigma", 200, true},
        {"note_sony.jpg", "SONY", "SLT-A77V", "Unknown", 0, false},
        {"note_panasonic.jpg", "Panasonic", "DMC-GH4", "Panasonic LUMIX G VARIO 14-42/F3.5-5.6", 0, false},
        {"note_olympus.jpg", "OLYMPUS", "E-M5", "Unknown", 0, false},
        {"note_fujifilm.jpg", "FUJIFILM", "X-T2", "Unknown", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::unique_ptr<FramesData> read = oneFrameOf(c.file, c.make, c.model);
        // oneFrameOf() has already reported what differed; this stops the test before the null
        // pointer is dereferenced.
        ASSERT_NE(read, nullptr);
        const FramesData& data = *read;
        EXPECT_EQ(data.getLens(0), c.lens);
        EXPECT_EQ(data.getISOSpeed(0), c.iso);
        EXPECT_EQ(data.isHdr(0), c.hdr);
        EXPECT_DOUBLE_EQ(data.getFocalLen(0), 35.0);
    }
}

// The brand-fix fixtures: each value below comes from the place only its
// fix reads (Kodak's textual info, Leaf's records and XMP, Phase One's
// width, Hasselblad's sub-IFD width and names).
TEST(FramesData, ValuesOnlyTheBrandFixesFind)
{
    struct Case {
        const char* file;
        const char* make;
        const char* model;
        // Null skips the check instead of expecting an empty text. Kodak and Hasselblad use it.
        const char* orientation;  // null: not checked
        int iso;
        double fNumber;
        double shutter;
        double focalLength;
        double bias;
    };
    // In the last two rows the zeros are expected results: these files yield make and model, and
    // for Phase One the orientation, but no exposure values.
    const Case cases[] = {
        {"brand_kodak.tif", "Kodak", "DCS Pro 14N", nullptr, 200, 5.6, 1.0 / 125.0, 50.0, -0.3},
        {"brand_leaf.tif", "Leaf", "Aptus 75", "Rotate 90 CW", 100, 5.6, 1.0 / 125.0, 80.0, 0.0},
        {"brand_phaseone.tif", "Phase One", "IQ180", "Rotate 90 CW", 0, 0.0, 0.0, 0.0, 0.0},
        {"brand_hasselblad.tif", "Hasselblad", "H4D-60", nullptr, 0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::unique_ptr<FramesData> read = oneFrameOf(c.file, c.make, c.model);
        ASSERT_NE(read, nullptr);
        const FramesData& data = *read;
        if (c.orientation) {
            EXPECT_EQ(data.getOrientation(0), c.orientation);
        }
        EXPECT_EQ(data.getISOSpeed(0), c.iso);
        EXPECT_NEAR(data.getFNumber(0), c.fNumber, 1e-9);
        EXPECT_NEAR(data.getShutterSpeed(0), c.shutter, 1e-9);
        EXPECT_NEAR(data.getFocalLen(0), c.focalLength, 1e-9);
        EXPECT_NEAR(data.getExpComp(0), c.bias, 1e-9);
    }
}

TEST(FramesData, LocationsAndTheFirstIfd)
{
    // A location without EXIF or CIFF base counts as none: still read as TIFF.
    RawMetadataOffsets* none = new RawMetadataOffsets{-1, -1, -1};
    const FramesData withNone(fixture("tiff_ii.tif"), none, false);
    EXPECT_EQ(withNone.frameCount(), 1u);
    EXPECT_EQ(withNone.getModel(0), "X1D");
    // Reading only the first IFD.
    const FramesData first(fixture("tiff_ii.tif"), true);
    EXPECT_EQ(first.rootCount(), 1u);

    // A raw file: the TIFF block lies at its location's EXIF base, whatever the name.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile tiff(QString::fromStdString(fixture("tiff_mm.tif")));
    ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
    const QString rawPath = folder.filePath(QStringLiteral("shot.raw"));
    QFile raw(rawPath);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // The offsets inside a TIFF count from its own header. With 100 filler bytes in front, the
    // reader finds the directories only if it adds the base of 100 to each offset.
    raw.write(QByteArray(100, '\x55') + tiff.readAll());
    // Closing flushes the buffered bytes. Without it the reader below could find a file that is
    // still empty or cut short.
    raw.close();
    RawMetadataOffsets* at100 = new RawMetadataOffsets{100, -1, -1};
    const FramesData rawData(rawPath.toStdString(), at100, false);
    EXPECT_EQ(at100, nullptr);
    EXPECT_EQ(rawData.rootCount(), 2u);
    ASSERT_EQ(rawData.frameCount(), 1u);
    EXPECT_EQ(rawData.getMake(0), "Hasselblad");
    // The same file without a location: the name alone decides, and this ending selects no reader.
    EXPECT_EQ(FramesData(rawPath.toStdString()).frameCount(), 0u) << "without a location a .raw name reads nothing";
}

TEST(FramesData, IptcOfTheFile)
{
    using Texts = std::vector<std::string>;
    const FramesData jpeg(fixture("iptc_caption.jpg"));
    ASSERT_EQ(jpeg.frameCount(), 1u);
    EXPECT_TRUE(jpeg.hasIPTC(0));
    // Frame 3 of a one-frame JPEG: the file's block.
    for (unsigned frame : {0u, 3u}) {
        const IptcFieldMap fields = jpeg.iptcFields(frame);
        // Four entries although only three carry text: SupplementalCategories is present with an
        // empty list. The assertion comes first because at() throws on a key that is absent.
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields.at("Caption"), Texts{"Harbour at dusk"});
        EXPECT_EQ(fields.at("City"), Texts{"Bergen"});
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(fields.at("Keywords"), (Texts{"sky", "sea"}));
        EXPECT_EQ(fields.at("SupplementalCategories"), Texts{});
    }
    // A JPEG with IPTC but no EXIF block has no frame; its block still reads.
    const FramesData iptcOnly(fixture("iptc_long_caption.jpg"));
    EXPECT_EQ(iptcOnly.frameCount(), 0u);
    const IptcFieldMap cut = iptcOnly.iptcFields(0);
    // Guards the at() below, which would throw if the caption were missing.
    ASSERT_EQ(cut.count("Caption"), 1u);
    EXPECT_EQ(cut.at("Caption")[0].size(), 2099u);

    // A TIFF's IPTC-NAA tag is the file's block and the frame's own.
    const FramesData tiff(fixture("iptc_tiff_ii.tif"));
    ASSERT_EQ(tiff.frameCount(), 1u);
    EXPECT_TRUE(tiff.hasIPTC(0));
    const IptcFieldMap fields = tiff.iptcFields(0);
    EXPECT_EQ(fields.at("Caption"), Texts{"Studio test"});
    EXPECT_EQ(fields.at("Keywords"), Texts{"grey"});
}

TEST(FramesData, OpensNamesWithAnyCharacters)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Covers accented letters, a dash, Japanese characters and a double space, along with the
    // .jpeg and upper-case .JPG endings, which must select the JPEG reader as .jpg does.
    for (const char* utf8 : {"Ferien am Meer – Ærø.jpg", "夜景 東京.jpeg", "a b  c.JPG"}) {
        SCOPED_TRACE(utf8);
        const QString path = folder.filePath(QString::fromUtf8(utf8));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture("camera_mm.jpg")), path));
        // The name is handed over as UTF-8 bytes, so FramesData must open it as UTF-8 whatever the
        // locale is.
        const FramesData data(path.toUtf8().toStdString());
        ASSERT_EQ(data.frameCount(), 1u);
        EXPECT_EQ(data.getMake(0), "Canon");
    }
}

TEST(FramesData, APathThatIsNoRegularFileIsNotOpened)
{
    // A named pipe with nothing writing would block the opening thread (the
    // window's) for ever; a folder gives nothing to read.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The folder gets a .jpg name so that the ending does not rule it out; the refusal has to come
    // from the kind of path.
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.jpg"));
    // Both endings are tried because JPEG and TIFF names select different readers, and each must
    // leave the pipe unopened.
    for (const char* name : {"pipe.jpg", "pipe.tif"}) {
        SCOPED_TRACE(name);
        UnwrittenFifo fifo(folder.filePath(name).toStdString());
        ASSERT_TRUE(fifo.exists());
        // Declared outside the lambda so that the object built during the watched call can still
        // be examined after it.
        std::unique_ptr<FramesData> data;
        EXPECT_FALSE(fifo.blockedDuring([&] { data = std::make_unique<FramesData>(folder.filePath(name).toStdString()); }));
        EXPECT_EQ(data->frameCount(), 0u);
        EXPECT_EQ(data->rootCount(), 0u);
    }
    const FramesData inFolder(folder.filePath("folder.jpg").toStdString());
    EXPECT_EQ(inFolder.frameCount(), 0u);
}

TEST(FramesData, FrameSelectionFallsBackToFrameZero)
{
    FilledFrames data;
    data.appendFrame(new NamedFrame(nullptr, "First", true, 64));
    data.appendFrame(new NamedFrame(nullptr, "Second", false, 1));
    // A null frame is dropped, not stored, so the count below is 2.
    data.appendFrame(nullptr);
    ASSERT_EQ(data.frameCount(), 2u);
    EXPECT_EQ(data.getMake(1), "Second");
    // Index 5 is past the end and falls back to frame 0 for the make. The HDR flag, type name and
    // sample format do not fall back: past the end they give false, "STD" and 0.
    EXPECT_EQ(data.getMake(5), "First");
    EXPECT_EQ(data.frameDirectory(5), nullptr);
    EXPECT_FALSE(data.isHdr(5));
    // Frame 1 was built with its own flag false, yet the answer is true: for a valid index, the
    // result does not come from that frame's flag alone. Frame 0 is the one marked HDR.
    EXPECT_TRUE(data.isHdr(1));
    EXPECT_EQ(data.imageTypeName(1), "HDR");
    EXPECT_EQ(data.imageTypeName(2), "STD");
    EXPECT_EQ(data.sampleFormat(1), 1);
    EXPECT_EQ(data.sampleFormat(2), 0);
    // Overrides the reported count without adding frames: frameCount() says 7 while two were
    // appended, so it is no proof that an index has a frame behind it.
    data.setFrameCount(7);
    EXPECT_EQ(data.frameCount(), 7u);
}

TEST(FramesData, BestExifDirectoryHoldsTheMakeTag)
{
    // root (no Make) → entry with EXIF sub-directory; IFD1 holds Make.
    auto* root = new TagDirectory();
    auto* frame1 = new TagDirectory();
    // addEntry() takes the entry over and returns a plain pointer to it, which is kept to hang the
    // EXIF sub-directory below this entry.
    TagEntry* link = root->addEntry(asciiTag(root, 34665));
    auto exif = std::make_unique<TagDirectory>();
    // The address is taken before the move below, which leaves exif null; the expectations need it
    // for comparison.
    TagDirectory* exifDir = exif.get();
    // Tag 271 is Make, and this is the only directory that gets it.
    exifDir->addEntry(asciiTag(exifDir, 271));
    link->addSubDirectory(std::move(exif));
    // Gives frame1 an entry other than Make (306, not 271), so the search fails there for lack of
    // the tag and not because the directory is empty.
    frame1->addEntry(asciiTag(frame1, 306));

    FilledFrames data;
    // The same two directories serve as roots and as frames. The test does not delete them after
    // this call.
    data.adoptDirectories({root, frame1}, {root, frame1});
    ASSERT_EQ(data.rootCount(), 2u);
    ASSERT_EQ(data.frameCount(), 2u);
    EXPECT_TRUE(data.hasExif(0));
    EXPECT_EQ(data.frameDirectory(1), frame1);

    const BayerSettings first;
    BayerSettings second;
    second.FrameIndex = 1;
    BayerSettings beyond;
    beyond.FrameIndex = 40;
    const LayoutSource standard(0);
    const LayoutSource layered(1);
    // Layout 0 ignores the frame index: the settings ask for frame 1, but the search starts at
    // frame 0 and descends from root into the sub-directory that holds Make.
    EXPECT_EQ(data.bestExifDirectory(&standard, &second), exifDir);
    EXPECT_EQ(data.bestExifDirectory(&layered, &first), exifDir);
    // Frame 1 has no Make anywhere above or below: the first root.
    EXPECT_EQ(data.bestExifDirectory(&layered, &second), root);
    // An index past the end gives the first root itself. Falling back to frame 0 would have led to
    // exifDir instead.
    EXPECT_EQ(data.bestExifDirectory(&layered, &beyond), root);
    EXPECT_EQ(data.bestExifDirectory(nullptr, &first), nullptr);
    EXPECT_EQ(data.bestExifDirectory(&standard, nullptr), nullptr);
}

TEST(FramesData, ExposureTexts)
{
    // Holds the finished text, so each formatter runs once while the table is built and one loop
    // can compare them all.
    struct Case {
        std::string got;
        const char* expected;
    };
    // Shutter times between 0 and 1 become a fraction: 0.004 gives "1/250". From 1 upwards, and at
    // 0 or below, they stay decimal. The flag of formatExposureBias() blanks a zero bias only; a
    // third still prints as "0.33".
    const Case cases[] = {
        {formatAperture(2.8), "2.8"},           {formatAperture(11.0), "11.0"},
        {formatShutter(1.0 / 250.0), "1/250"},  {formatShutter(0.5), "1/2"},
        {formatShutter(1.0), "1.0"},            {formatShutter(0.0), "0.0"},
        {formatShutter(-2.0), "-2.0"},          {formatExposureBias(0.0, true), ""},
        {formatExposureBias(0.0, false), "0.00"}, {formatExposureBias(-0.333, false), "-0.33"},
        {formatExposureBias(1.0 / 3.0, true), "0.33"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_DOUBLE_EQ(parseShutterText("1/250"), 0.004);
    EXPECT_DOUBLE_EQ(parseShutterText("2.5"), 2.5);
    // A leading blank and a trailing unit are skipped, while text without a number gives 0.
    EXPECT_DOUBLE_EQ(parseShutterText(" 0.8s"), 0.8);
    EXPECT_DOUBLE_EQ(parseShutterText("-1/4"), -0.25);
    EXPECT_DOUBLE_EQ(parseShutterText("abc"), 0.0);
    // The fraction is divided as floating point with no check for a zero denominator, so callers
    // must be ready for infinity and NaN.
    EXPECT_TRUE(std::isinf(parseShutterText("1/0")));
    EXPECT_TRUE(std::isnan(parseShutterText("0/0")));
}

// Workers read metadata and format numbers; none may switch the process
// locale under the GUI thread, and a comma locale must not leak into texts.
TEST(FramesData, NoThreadChangesTheLocale)
{
    // Called with null, setlocale() only queries. The name is copied at once because a later call
    // may overwrite the returned text.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        // Returns null and changes nothing when the locale is not installed, so the loop goes on
        // to the next name.
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    const char* chosen = comma ? comma : "C.UTF-8";
    ASSERT_NE(std::setlocale(LC_NUMERIC, chosen), nullptr);
    // The name is read back after the change, since this is the exact text the query after the
    // threads must return.
    const std::string set = std::setlocale(LC_NUMERIC, nullptr);

    std::vector<std::thread> threads;
    // Sized before the threads start: each one writes only its own element, so no lock is needed
    // and no reallocation can move the texts.
    std::vector<std::string> texts(4);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value; by reference, a thread could see the counter after the
        // loop has moved on.
        threads.emplace_back([&texts, t] {
            const FramesData jpeg("missing.jpg");
            const FramesData png("photo.png");
            texts[t] = formatAperture(5.6) + formatExposureBias(-1.5, false) + formatShutter(2.5) +
                       std::to_string(parseShutterText("0.5") == 0.5);
        });
    }
    // Joining first makes the texts complete and ensures that no thread is still running when the
    // locale is queried.
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), set);
    for (const std::string& text : texts) {
        // The four pieces run together: "5.6", "-1.50", "2.5" and "1" for the parse that came out
        // as 0.5. A decimal comma in any of them would change the text.
        EXPECT_EQ(text, "5.6-1.502.51");
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, before.c_str());
    // Under the fallback locale the decimal sign is a point anyway, so the text comparison could
    // not reveal a formatter that follows the locale. The log says so.
    if (!comma) {
        GTEST_LOG_(INFO) << "no comma-decimal locale installed; only the locale name was checked";
    }
}

// The metadata of a file's bytes, read once for its picture too, is the
// metadata of the file, JPEG and TIFF alike; the name still chooses the
// reader, and no bytes read nothing.
TEST(FramesDataTest, TheFilesBytesGiveTheFilesMetadata)
{
    for (const char* file : {"orientation_6.jpg", "orientation_8.jpg", "note_nikon.jpg", "iptc_caption.jpg",
                             "tiff_mm.tif", "iptc_tiff_ii.tif"}) {
        SCOPED_TRACE(file);
        QFile in(QString::fromStdString(fixture(file)));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const FramesData read(fixture(file));
        // The view owns nothing, so the byte array must outlive it. The size is passed explicitly
        // because image data contains zero bytes, at which a C string would end.
        const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
        const FramesData fromBytes(fixture(file), view, false);
        EXPECT_EQ(fromBytes.frameCount(), read.frameCount());
        EXPECT_EQ(fromBytes.rootCount(), read.rootCount());
        EXPECT_EQ(fromBytes.getOrientation(), read.getOrientation());
        EXPECT_EQ(fromBytes.getMake(), read.getMake());
        EXPECT_EQ(fromBytes.getModel(), read.getModel());
        EXPECT_EQ(fromBytes.hasIPTC(), read.hasIPTC());
        EXPECT_EQ(fromBytes.iptcFields(), read.iptcFields());
    }
    QFile in(QString::fromStdString(fixture("orientation_6.jpg")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    // JPEG bytes under a .png name give no frame: the ending picks the reader, not the content.
    EXPECT_EQ(FramesData("photo.png", view, false).frameCount(), 0u);
    EXPECT_EQ(FramesData("photo.jpg", std::string_view(), false).frameCount(), 0u);
    // Nothing here creates photo.jpg, so the orientation can only come from the bytes passed in;
    // the name just selects the JPEG reader.
    EXPECT_EQ(FramesData("photo.jpg", view, false).getOrientation(), "Rotate 90 CW");
}
