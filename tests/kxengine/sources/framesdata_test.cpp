// Per-frame metadata: files that carry none, frame selection, the best EXIF
// directory, and the locale-free text forms.

#include <clocale>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/params/bayersettings.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/stdimagesource.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

using namespace kxengine;
using kxexif::TagDirectory;
using kxexif::TagEntry;

namespace {

class NamedFrame : public FrameData {
public:
    NamedFrame(TagDirectory* dir, const std::string& makeText, bool hdr, int format) : FrameData(dir, dir, dir)
    {
        make = makeText;
        isHdr = hdr;
        sampleFormat = format;
    }
};

class FilledFrames : public FramesData {
public:
    FilledFrames() : FramesData("none.png") {}
    using FramesData::adoptDirectories;
    using FramesData::appendFrame;
};

class LayoutSource : public StdImageSource {
public:
    explicit LayoutSource(int layout) : layout(layout) {}
    int sensorLayout() const override { return layout; }

private:
    int layout;
};

std::unique_ptr<TagEntry> asciiTag(TagDirectory* dir, int id)
{
    return std::make_unique<TagEntry>(dir, static_cast<std::uint16_t>(id), kxexif::TAG_ASCII, 2,
                                      std::vector<unsigned char>{'X', 0});
}

} // namespace

TEST(FramesData, NamesWithoutMetadataGiveNoFrames)
{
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
        EXPECT_TRUE(data.iptcFields(3).empty());
        EXPECT_EQ(data.getMake(0), "");
        EXPECT_EQ(data.getOrientation(0), "");
        EXPECT_EQ(data.getISOSpeed(2), 0);
        EXPECT_EQ(data.getFNumber(0), 0.0);
        EXPECT_EQ(data.getDateTimeAsTS(0), 0);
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
    auto* location = new RawMetadataOffsets{-1, -1, -1};
    FramesData data("picture.png", location, false);
    EXPECT_EQ(location, nullptr);
    RawMetadataOffsets* none = nullptr;
    std::unique_ptr<FramesData> made(createFramesData("picture.bmp", none, true));
    EXPECT_EQ(made->frameCount(), 0u);
}

TEST(FramesData, FrameSelectionFallsBackToFrameZero)
{
    FilledFrames data;
    data.appendFrame(new NamedFrame(nullptr, "First", true, 64));
    data.appendFrame(new NamedFrame(nullptr, "Second", false, 1));
    data.appendFrame(nullptr);
    ASSERT_EQ(data.frameCount(), 2u);
    EXPECT_EQ(data.getMake(1), "Second");
    EXPECT_EQ(data.getMake(5), "First");
    EXPECT_EQ(data.frameDirectory(5), nullptr);
    EXPECT_FALSE(data.isHdr(5));
    EXPECT_TRUE(data.isHdr(1));
    EXPECT_EQ(data.imageTypeName(1), "HDR");
    EXPECT_EQ(data.imageTypeName(2), "STD");
    EXPECT_EQ(data.sampleFormat(1), 1);
    EXPECT_EQ(data.sampleFormat(2), 0);
    data.setFrameCount(7);
    EXPECT_EQ(data.frameCount(), 7u);
}

TEST(FramesData, BestExifDirectoryHoldsTheMakeTag)
{
    // root (no Make) → entry with EXIF sub-directory; IFD1 holds Make.
    auto* root = new TagDirectory();
    auto* frame1 = new TagDirectory();
    TagEntry* link = root->addEntry(asciiTag(root, 34665));
    auto exif = std::make_unique<TagDirectory>();
    TagDirectory* exifDir = exif.get();
    exifDir->addEntry(asciiTag(exifDir, 271));
    link->addSubDirectory(std::move(exif));
    frame1->addEntry(asciiTag(frame1, 306));

    FilledFrames data;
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
    EXPECT_EQ(data.bestExifDirectory(&standard, &second), exifDir);
    EXPECT_EQ(data.bestExifDirectory(&layered, &first), exifDir);
    // Frame 1 has no Make anywhere above or below: the first root.
    EXPECT_EQ(data.bestExifDirectory(&layered, &second), root);
    EXPECT_EQ(data.bestExifDirectory(&layered, &beyond), root);
    EXPECT_EQ(data.bestExifDirectory(nullptr, &first), nullptr);
    EXPECT_EQ(data.bestExifDirectory(&standard, nullptr), nullptr);
}

TEST(FramesData, ExposureTexts)
{
    struct Case {
        std::string got;
        const char* expected;
    };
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
    EXPECT_DOUBLE_EQ(parseShutterText(" 0.8s"), 0.8);
    EXPECT_DOUBLE_EQ(parseShutterText("-1/4"), -0.25);
    EXPECT_DOUBLE_EQ(parseShutterText("abc"), 0.0);
    EXPECT_TRUE(std::isinf(parseShutterText("1/0")));
    EXPECT_TRUE(std::isnan(parseShutterText("0/0")));
}

// Workers read metadata and format numbers; none may switch the process
// locale under the GUI thread, and a comma locale must not leak into texts.
TEST(FramesData, NoThreadChangesTheLocale)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    const char* chosen = comma ? comma : "C.UTF-8";
    ASSERT_NE(std::setlocale(LC_NUMERIC, chosen), nullptr);
    const std::string set = std::setlocale(LC_NUMERIC, nullptr);

    std::vector<std::thread> threads;
    std::vector<std::string> texts(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&texts, t] {
            const FramesData jpeg("missing.jpg");
            const FramesData png("photo.png");
            texts[t] = formatAperture(5.6) + formatExposureBias(-1.5, false) + formatShutter(2.5) +
                       std::to_string(parseShutterText("0.5") == 0.5);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), set);
    for (const std::string& text : texts) {
        EXPECT_EQ(text, "5.6-1.502.51");
    }
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!comma) {
        GTEST_LOG_(INFO) << "no comma-decimal locale installed; only the locale name was checked";
    }
}
