// Photos whose EXIF orientation says they were taken turned (6 and 8), under
// names with spaces and non-ASCII characters: the thumbnails, the preview
// and the export come out upright. The reference is the toolkit's own
// upright reading of the same file, rendered from a PNG-named source, which
// no orientation can turn.
#include "mainwindowtestsupport.h"

#include <QImageReader>
#include <QListWidget>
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
    return reader.read();
}

QImage sourcePicture(const kxengine::StdImageSource* source)
{
    int w = 0;
    int h = 0;
    source->fullDimensions(w, h, 0);
    QImage picture(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        source->getImage()->getScanline(y, picture.scanLine(y), 8);
    }
    return picture;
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

} // namespace

TEST_F(MainWindowTest, TurnedJpegsShowUprightThumbnailsPreviewAndExport)
{
    const struct {
        const char* fixture;
        int clockwise;
        const char* name;
    } cases[] = {
        {"orientation_6.jpg", 90, "Ferien am Meer – Ærø 夜景 (6).jpg"},
        {"orientation_8.jpg", 270, "  two  blanks, 'quotes' & ünïcödé 8.jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = folder.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(exifjpeg::writeFile(path, exifjpeg::jpegWithExifOf(makePhoto(300, 200), c.fixture)));
        const QImage stored = readFile(path, false);
        const QImage upright = readFile(path, true);
        ASSERT_EQ(upright.size(), QSize(200, 300));

        window->loadImage(QImage(), path);
        ASSERT_NE(fullSizeSource, nullptr);
        EXPECT_TRUE(boxes->boxes.empty());
        EXPECT_EQ(fullSizeSource->frameMetadata()->getOrientation(0),
                  c.clockwise == 90 ? "Rotate 90 CW" : "Rotate 270 CW");

        // The three pictures: the photo and its preview upright, the
        // thumbnail cut from the photo as stored and then turned with it.
        const QImage thumbnail =
            photosources::thumbnailPicture(stored).transformed(QTransform().rotate(c.clockwise));
        EXPECT_EQ(sourcePicture(fullSizeSource), upright.convertToFormat(QImage::Format_RGB888));
        EXPECT_EQ(sourcePicture(previewSource), upright.convertToFormat(QImage::Format_RGB888));
        EXPECT_EQ(sourcePicture(thumbnailSource), thumbnail.convertToFormat(QImage::Format_RGB888));

        ASSERT_TRUE(waitForThumbnails());
        const UprightSource uprightThumbnail(thumbnail);
        ASSERT_NE(uprightThumbnail.source, nullptr);
        for (int k : {0, 12, 24}) {
            SCOPED_TRACE(k);
            const QImage received = window->receivedThumbnails().at(k);
            EXPECT_EQ(received.size(), QSize(100, 184));
            EXPECT_EQ(received, renderLikeAJob(uprightThumbnail.source, buildPreset(k)));
        }

        dragSlider("exposure_compensationSlider", 650);
        ASSERT_TRUE(settle());
        const UprightSource uprightPhoto(upright);
        ASSERT_NE(uprightPhoto.source, nullptr);
        const QImage expected = renderLikeAJob(uprightPhoto.source, currentSettings);
        ASSERT_EQ(expected.size(), QSize(200, 300));
        EXPECT_EQ(window->lastPreviewResult(), expected);

        const QString exported = folder.filePath(QStringLiteral("export.png"));
        window->exportTo(exported);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes->count("Export Successfully"), 1);
        EXPECT_EQ(QImage(exported).convertToFormat(QImage::Format_RGB888), expected);

        boxes->boxes.clear();
    }
}
