// Photos turned upright by their EXIF orientation: JPEG files of a picture
// made here carrying an exiftool-written EXIF block, compared with the
// toolkit's own upright reading of the same file; PNG files are never turned.

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "sourcetestsupport.h"
#include "support/exifjpeg.h"

using namespace kxengine;

namespace {

// The source's picture as the toolkit's RGB image.
QImage sourcePicture(const StdImageSource& source)
{
    int w = 0;
    int h = 0;
    source.fullDimensions(w, h, 0);
    QImage picture(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        // Each row is written at its own `scanLine` address because the toolkit pads rows to
        // multiples of 4 bytes: 30 pixels take 90 bytes, but the next row starts at 92.
        source.getImage()->getScanline(y, picture.scanLine(y), 8);
    }
    return picture;
}

QImage readFile(const QString& path, bool upright)
{
    QImageReader reader(path);
    // Set to true, the reader applies the EXIF orientation itself; set to false, it gives the
    // pixels as stored.
    reader.setAutoTransform(upright);
    // One fixed format for both readings, so that comparing two images compares pixels and not
    // formats.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

struct Loaded {
    std::unique_ptr<StdImageSource> source;
    // A start value other than the 0 expected after success, so a call that never set the error
    // would be noticed.
    int error = -2;
};

Loaded load(const QString& path)
{
    // The picture is handed over as stored. Any turn found later was therefore made by the engine,
    // which gets the path to read the orientation from the file.
    QImage picture = readFile(path, false);
    Loaded out;
    out.source.reset(openImageSource(&picture, path.toUtf8().toStdString(), false, &out.error));
    return out;
}

} // namespace

TEST(Orientation, JpegsAreTurnedUprightByTheirExifOrientation)
{
    sourcetest::ensureEngine();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Distinct pixels everywhere, so that any wrong turn or mirror shows.
    const QImage picture = sourcetest::randomPicture(30, 20, 7);
    const struct {
        const char* fixture;
        const char* orientation;
    } cases[] = {
        {"orientation_6.jpg", "Rotate 90 CW"},
        {"orientation_8.jpg", "Rotate 270 CW"},
        {"camera_mm.jpg", "Rotate 90 CW"},
        {"camera_ii.jpg", "Rotate 270 CW"},
        {"xmp_first.jpg", "Rotate 180"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Each case overwrites the same file, so the trace above is what names the failing
        // fixture.
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(exifjpeg::writeFile(path, exifjpeg::jpegWithExifOf(picture, c.fixture)));
        const QImage stored = readFile(path, false);
        const QImage upright = readFile(path, true);
        // Guards the test itself: if the EXIF block had not reached the file, both readings would
        // be equal and the comparison below would prove nothing.
        ASSERT_NE(stored, upright) << "the toolkit must see the turn too";

        const Loaded loaded = load(path);
        ASSERT_EQ(loaded.error, 0);
        ASSERT_NE(loaded.source, nullptr);
        EXPECT_EQ(loaded.source->frameMetadata()->getOrientation(0), c.orientation);
        // Both sides decode the same JPEG file, so compression losses are equal and an exact
        // comparison is possible. The conversion matches the format that sourcePicture returns.
        EXPECT_EQ(sourcePicture(*loaded.source), upright.convertToFormat(QImage::Format_RGB888));
    }
}

TEST(Orientation, JpegsWithoutExifAreNotTurned)
{
    sourcetest::ensureEngine();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage picture = sourcetest::randomPicture(30, 20, 8);
    const QString plain = folder.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(picture.save(plain, "JPEG", 95));
    const Loaded loaded = load(plain);
    ASSERT_NE(loaded.source, nullptr);
    EXPECT_FALSE(loaded.source->frameMetadata()->hasExif(0));
    // Compared with the decoded file and not with `picture`, because JPEG compression has already
    // changed the pixels.
    EXPECT_EQ(sourcePicture(*loaded.source), readFile(plain, false).convertToFormat(QImage::Format_RGB888));
}

TEST(Orientation, PngsAreNeverTurned)
{
    sourcetest::ensureEngine();
    // A PNG whose EXIF says Orientation 6 (exiftool), as the toolkit reads it.
    const QString png = exifjpeg::fixturePath("orientation_6.png");
    const Loaded loaded = load(png);
    ASSERT_NE(loaded.source, nullptr);
    // No frame is recorded for a PNG, and asking for the directory of frame 0 must then answer
    // null.
    EXPECT_EQ(loaded.source->frameMetadata()->frameCount(), 0u);
    EXPECT_EQ(loaded.source->frameMetadata()->rootDirectory(0), nullptr);
    // A quarter turn would have made this 1 × 2.
    EXPECT_EQ(sourcePicture(*loaded.source).size(), QSize(2, 1));

    // A JPEG with Orientation 6 under a .png name is not read for metadata either.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString disguised = folder.filePath(QStringLiteral("disguised.png"));
    ASSERT_TRUE(exifjpeg::writeFile(disguised,
                                    exifjpeg::jpegWithExifOf(sourcetest::randomPicture(30, 20, 9), "orientation_6.jpg")));
    const Loaded jpeg = load(disguised);
    ASSERT_NE(jpeg.source, nullptr);
    // The 30 × 20 size shows that the name decided: under a .jpg name the same orientation would
    // give 20 × 30.
    EXPECT_EQ(sourcePicture(*jpeg.source).size(), QSize(30, 20));
}

TEST(Orientation, NamesWithAnyCharactersAreRead)
{
    sourcetest::ensureEngine();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage picture = sourcetest::randomPicture(30, 20, 10);
    // Covers non-Latin letters, an upper-case and a long extension, leading blanks, quotes, shell
    // characters and a backslash.
    for (const char* utf8 : {"Ferien am Meer – Ærø 2019.jpg", "夜景 東京 #1.JPG", "  leading blanks.jpeg",
                             "quote's \"double\" 100% ~$x.jpg", "ünïcödé\\back slash.jpg"}) {
        SCOPED_TRACE(utf8);
        const QString path = folder.filePath(QString::fromUtf8(utf8));
        ASSERT_TRUE(exifjpeg::writeFile(path, exifjpeg::jpegWithExifOf(picture, "orientation_8.jpg")));
        const Loaded loaded = load(path);
        ASSERT_NE(loaded.source, nullptr);
        EXPECT_EQ(loaded.source->frameMetadata()->getOrientation(0), "Rotate 270 CW");
        // The pixels were read by the toolkit, so a name the metadata reader could not open would
        // show as a missing turn: 30 × 20 in place of 20 × 30.
        EXPECT_EQ(sourcePicture(*loaded.source).size(), QSize(20, 30));
    }
}
