// Photos whose EXIF orientation says they were taken turned (6, 8 and 3),
// under names with spaces and non-ASCII characters, show upright in every
// view (the main view right after loading, the before/after pair, hold-to-compare)
// and render upright: 184 x 100 thumbnails cut from the upright photo, the
// preview and the export. PNG names are never turned, even over a JPEG that
// says it should be. The reference is the photo turned as the image source
// turns it (checked against the toolkit's own upright reading), rendered
// from a PNG-named source, which no orientation can turn.
#include "mainwindowtestsupport.h"

#include <QImageReader>
#include <QToolButton>
#include <QTransform>

#include "app/presetcatalogue.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/pictureloader.h"
#include "support/exifjpeg.h"
#include "support/photosources.h"

using kxengine::currentSettings;
using namespace mainwindowtest;

namespace {

QImage readFile(const QString& path, bool upright)
{
    QImageReader reader(path);
    reader.setAutoTransform(upright);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// A source over an upright picture whose name carries no metadata.
struct UprightSource {
    explicit UprightSource(const QImage& picture)
    {
        QImage copy = picture.convertToFormat(QImage::Format_RGB32);
        source = kxengine::openImageSource(&copy, "upright.png", false, nullptr);
    }
    ~UprightSource()
    {
        if (source) {
            source->releaseReference();
        }
    }
    UprightSource(const UprightSource&) = delete;
    UprightSource& operator=(const UprightSource&) = delete;

    kxengine::StdImageSource* source = nullptr;
};

struct PhotoCase {
    // The EXIF block's fixture, or null for a plain PNG.
    const char* fixture;
    const char* name;
    // The turn the window must show, clockwise.
    int clockwise;
    const char* orientation;
};

const PhotoCase photoCases[] = {
    {"orientation_6.jpg", "Ferien am Meer – Ærø 夜景 (6).jpg", 90, "Rotate 90 CW"},
    {"orientation_8.jpg", "  two  blanks, 'quotes' & ünïcödé 8.jpeg", 270, "Rotate 270 CW"},
    {"xmp_first.jpg", "upside down.jpg", 180, "Rotate 180"},
    {nullptr, "plain photo.png", 0, ""},
    {"orientation_6.jpg", "a jpeg named as png.png", 0, ""},
};

// Writes the case's 300 x 200 photo and returns its path.
QString writeCase(const QTemporaryDir& folder, const PhotoCase& c)
{
    const QString path = folder.filePath(QString::fromUtf8(c.name));
    const QImage photo = makePhoto(300, 200);
    EXPECT_TRUE(c.fixture ? exifjpeg::writeFile(path, exifjpeg::jpegWithExifOf(photo, c.fixture))
                          : photo.save(path, "PNG"));
    return path;
}

// The photo as the window must show it: as stored, turned by the case.
QImage expectedUpright(const QString& path, const PhotoCase& c)
{
    const QImage upright = readFile(path, false).transformed(QTransform().rotate(c.clockwise));
    if (c.clockwise != 0) {
        // The same turn the toolkit reads from the file, as an independent check.
        EXPECT_EQ(upright, readFile(path, true));
    }
    return upright;
}

} // namespace

TEST_F(MainWindowTest, TurnedPhotosShowUprightInEveryView)
{
    auto* single = widget<PixLabel>(*window, "image_label");
    auto* before = widget<PixLabel>(*window, "original_image");
    auto* after = widget<PixLabel>(*window, "filter_image");
    auto* hold = widget<QToolButton>(*window, "btn_Original");
    for (const PhotoCase& c : photoCases) {
        SCOPED_TRACE(c.name);
        const QString path = writeCase(folder, c);
        const QImage upright = expectedUpright(path, c);

        window->loadImage(QImage(), path);
        ASSERT_NE(fullSizeSource, nullptr);
        EXPECT_TRUE(boxes->boxes.empty());
        EXPECT_EQ(fullSizeSource->frameMetadata()->getOrientation(0), c.orientation);
        // The window and the full-size source see one picture.
        EXPECT_EQ(sourcePicture(fullSizeSource), upright.convertToFormat(QImage::Format_RGB888));

        // Right after loading, before any render.
        EXPECT_EQ(shown(single), upright);
        EXPECT_EQ(shown(before), upright);
        EXPECT_EQ(window->loadedImage().convertToFormat(QImage::Format_RGB32), upright);

        dragSlider("exposure_compensationSlider", 650);
        ASSERT_TRUE(settle());
        const QImage result = window->lastPreviewResult().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(result.size(), upright.size());
        ASSERT_EQ(shown(single), result);
        EXPECT_EQ(shown(after), result);
        pressAndRelease(hold, QEvent::MouseButtonPress);
        EXPECT_EQ(shown(single), upright) << "hold to compare";
        pressAndRelease(hold, QEvent::MouseButtonRelease);
        EXPECT_EQ(shown(single), result);
        EXPECT_EQ(shown(before), upright);
        boxes->boxes.clear();
    }
}

TEST_F(MainWindowTest, TurnedPhotosRenderUprightThumbnailsPreviewAndExport)
{
    for (const PhotoCase& c : photoCases) {
        SCOPED_TRACE(c.name);
        const QString path = writeCase(folder, c);
        const QImage upright = expectedUpright(path, c);

        window->loadImage(QImage(), path);
        ASSERT_NE(thumbnailSource, nullptr);
        ASSERT_NE(previewSource, nullptr);
        EXPECT_TRUE(boxes->boxes.empty());

        // The thumbnail is cut from the upright photo, like that of any
        // photo of its shape: 184 x 100, never a turned landscape cut.
        const QImage thumbnail = photosources::thumbnailPicture(upright);
        ASSERT_EQ(thumbnail.size(), QSize(184, 100));
        EXPECT_EQ(sourcePicture(previewSource), upright.convertToFormat(QImage::Format_RGB888));
        EXPECT_EQ(sourcePicture(thumbnailSource), thumbnail.convertToFormat(QImage::Format_RGB888));

        ASSERT_TRUE(waitForThumbnails());
        const UprightSource uprightThumbnail(thumbnail);
        ASSERT_NE(uprightThumbnail.source, nullptr);
        for (int k : {0, 12, 24}) {
            SCOPED_TRACE(k);
            const QImage received = window->receivedThumbnails().at(k);
            EXPECT_EQ(received.size(), QSize(184, 100));
            EXPECT_EQ(received,
                      renderLikeAJob(uprightThumbnail.source, buildPreset(k), photosources::thumbnailScale(upright)));
        }

        dragSlider("exposure_compensationSlider", 650);
        ASSERT_TRUE(settle());
        const UprightSource uprightPhoto(upright);
        ASSERT_NE(uprightPhoto.source, nullptr);
        const QImage expected = renderLikeAJob(uprightPhoto.source, currentSettings);
        ASSERT_EQ(expected.size(), upright.size());
        EXPECT_EQ(window->lastPreviewResult(), expected);

        const QString exported = folder.filePath(QStringLiteral("export.png"));
        window->exportTo(exported);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes->count("Export Successfully"), 1);
        EXPECT_EQ(QImage(exported).convertToFormat(QImage::Format_RGB888), expected);

        boxes->boxes.clear();
    }
}
