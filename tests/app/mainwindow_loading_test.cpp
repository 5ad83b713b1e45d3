// Photo loading: the three sources and their sizes, the thumbnail crop,
// the thumbnail chain and its load generation, clearing, drops and photos
// the program cannot load.
#include "mainwindowtestsupport.h"

#include <QAction>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QStackedWidget>
#include <QUrl>

#include "app/presetcatalogue.h"
#include "support/photosources.h"
#include "kxengine/core/imageio.h"
#include "kxengine/sources/stdimagesource.h"

#include <algorithm>
#include <vector>

using kxengine::currentSettings;
using namespace mainwindowtest;

namespace {

struct SizeCase {
    const char* name;
    QSize photo;
    QSize preview;
};

} // namespace

TEST_F(MainWindowTest, PreviewLimitsTheLongerSideTo1000)
{
    const SizeCase cases[] = {
        {"wide, scaled to width 1000", {1200, 800}, {1000, 667}},
        {"square above the limit, scaled to height", {1100, 1100}, {1000, 1000}},
        {"square at the limit, unchanged", {1000, 1000}, {1000, 1000}},
        {"tall, scaled to height 1000", {800, 1200}, {667, 1000}},
        {"small, unchanged", {400, 300}, {400, 300}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writePhoto(folder, QStringLiteral("size.bmp"), makePhoto(c.photo.width(), c.photo.height()));
        window->loadImage(QImage(), path);
        EXPECT_EQ(window->loadedImage().size(), c.photo);
        EXPECT_EQ(window->previewPicture().size(), c.preview);
        EXPECT_EQ(sourceSize(previewSource), c.preview);
        EXPECT_EQ(sourceSize(fullSizeSource), c.photo);
        EXPECT_EQ(sourceSize(thumbnailSource), QSize(184, 100));
    }
    EXPECT_TRUE(boxes->boxes.empty());
}

TEST_F(MainWindowTest, SourcesHoldTheThumbnailCutThePreviewAndThePhoto)
{
    const struct {
        const char* name;
        QSize photo;
    } cases[] = {
        {"ratio 2.0: height 100, middle 184 columns", {400, 200}},
        {"ratio 1.9: height 100, middle 184 columns", {380, 200}},
        {"ratio exactly 1.84: 184 x 100, nothing cut", {368, 200}},
        {"ratio 1.5: width 184, middle 100 rows", {300, 200}},
        {"tall: width 184, middle 100 rows", {200, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage photo = makePhoto(c.photo.width(), c.photo.height());
        window->loadImage(QImage(), writePhoto(folder, QStringLiteral("cut.png"), photo));
        const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(sourcePicture(thumbnailSource),
                  photosources::thumbnailPicture(photo).convertToFormat(QImage::Format_RGB888));
        EXPECT_EQ(sourcePicture(previewSource), rgb);
        EXPECT_EQ(sourcePicture(fullSizeSource), rgb);
    }
    // The photos are such that a cut from the corner would not pass.
    const QImage wide = makePhoto(400, 200);
    EXPECT_NE(photosources::thumbnailPicture(wide),
              wide.scaledToHeight(100, Qt::SmoothTransformation).copy(0, 0, 184, 100));
}

TEST_F(MainWindowTest, LongStripsGiveTheCentreOfTheirThumbnail)
{
    // Scaled whole, these would be 40000 pixels long; only the centre is
    // scaled, which may sit one pixel apart from the whole-scaled cut.
    const QSize strips[] = {{12000, 30}, {30, 12000}};
    for (const QSize& strip : strips) {
        SCOPED_TRACE(strip.width());
        const QImage photo = makePhoto(strip.width(), strip.height());
        window->loadImage(QImage(), writePhoto(folder, QStringLiteral("strip.png"), photo));
        const QImage got = sourcePicture(thumbnailSource);
        const QImage want = photosources::thumbnailPicture(photo).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(got.size(), QSize(184, 100));
        int worst = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 184 * 3; ++x) {
                worst = std::max(worst, std::abs(int(got.constScanLine(y)[x]) - int(want.constScanLine(y)[x])));
            }
        }
        EXPECT_LE(worst, 3);
    }
    EXPECT_TRUE(boxes->boxes.empty());
}

TEST_F(MainWindowTest, ThumbnailsAreRenderedPerPresetInCatalogueOrder)
{
    loadPhoto(300, 200);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    ASSERT_EQ(window->thumbnailCount(), presetCount);
    for (int k : {0, 6, 24}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(window->receivedThumbnails()[k], renderLikeAJob(thumbnailSource, buildPreset(k)));
    }
    auto* list = widget<QListWidget>(*window, "listWidget");
    ASSERT_EQ(list->count(), presetCount);
    for (int k = 0; k < presetCount; ++k) {
        EXPECT_EQ(list->item(k)->text(), QString::fromLatin1(presetName(k)));
        EXPECT_EQ(list->item(k)->foreground().color(), QColor(Qt::white));
    }
    EXPECT_EQ(list->spacing(), 8);
    EXPECT_EQ(list->movement(), QListView::Static);
}

TEST_F(MainWindowTest, ReplacingThePhotoMidChainKeepsOneChainForTheNewPhoto)
{
    loadPhoto(300, 200, 0, "first.png");
    // The first photo's chain has its first job running.
    ASSERT_GT(window->runningJobCount(), 0);
    loadPhoto(300, 200, 120, "second.png");
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    EXPECT_EQ(window->thumbnailCount(), presetCount) << "no result of the first photo was appended";
    for (int k : {0, 1, 2, 24}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(window->receivedThumbnails()[k], renderLikeAJob(thumbnailSource, buildPreset(k)));
    }
}

TEST_F(MainWindowTest, ClearingMidChainStopsTheChain)
{
    loadPhoto(300, 200);
    ASSERT_GT(window->runningJobCount(), 0);
    window->findChild<QAbstractButton*>("btn_Clear")->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(window->thumbnailCount(), 0);
    EXPECT_EQ(widget<QListWidget>(*window, "listWidget")->count(), 0);
    EXPECT_EQ(window->runningJobCount(), 0);
}

TEST_F(MainWindowTest, ClearingReturnsToTheDropZone)
{
    loadPhoto(300, 200);
    ASSERT_TRUE(waitForThumbnails());
    dragSlider("sh_sTonalWSlider", 90);
    widget<QStackedWidget>(*window, "stackedWidget")->setCurrentIndex(1);
    ASSERT_TRUE(settle());
    ASSERT_NE(currentSettings, kxengine::ProcessingSettings());

    window->findChild<QAction*>("actionRemove_Photo")->trigger();
    auto* drop = widget<PixLabel>(*window, "image_label");
    EXPECT_TRUE(window->loadedImagePath().isEmpty());
    EXPECT_EQ(window->thumbnailCount(), 0);
    EXPECT_EQ(widget<QListWidget>(*window, "listWidget")->count(), 0);
    EXPECT_EQ(widget<QStackedWidget>(*window, "stackedWidget")->currentIndex(), 0);
    EXPECT_TRUE(drop->currentPicture().isNull());
    EXPECT_TRUE(widget<PixLabel>(*window, "original_image")->currentPicture().isNull());
    EXPECT_TRUE(widget<PixLabel>(*window, "filter_image")->currentPicture().isNull());
    EXPECT_EQ(drop->styleSheet(), "border:2px dashed #47484a;margin:40px;");
    EXPECT_TRUE(drop->text().contains("Drag and Drop Your Photo Here"));
    EXPECT_EQ(slider("sh_sTonalWSlider")->value(), 40) << "the panel is reset";
    EXPECT_FALSE(window->isFromPreset());
    EXPECT_EQ(currentSettings, kxengine::ProcessingSettings()) << "the record goes with the panel";

    // With no photo a release renders nothing.
    dragSlider("exposure_contrastSlider", 50);
    EXPECT_EQ(window->runningJobCount(), 0);
    EXPECT_FALSE(busy());
}

TEST_F(MainWindowTest, PhotosThatCannotBeLoadedAreReported)
{
    QFile garbage(folder.filePath("garbage.png"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a picture");
    garbage.close();
    QFile unsupported(folder.filePath("notes.txt"));
    ASSERT_TRUE(unsupported.open(QIODevice::WriteOnly));
    unsupported.write("plain text");
    unsupported.close();

    const QString loaded = loadPhoto(200, 100);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(boxes->boxes.empty());

    const QString cases[] = {folder.filePath("missing.png"), garbage.fileName(), unsupported.fileName()};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        boxes->boxes.clear();
        window->loadImage(QImage(), path);
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].title, "Open Photo Failed");
        EXPECT_EQ(boxes->boxes[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(boxes->boxes[0].text.contains(QFileInfo(path).fileName()));
        EXPECT_TRUE(boxes->boxes[0].hasParent);
        // The photo that was there stays.
        EXPECT_EQ(window->loadedImagePath(), QFileInfo(loaded).filePath());
        EXPECT_EQ(window->thumbnailCount(), presetCount);
        EXPECT_NE(previewSource, nullptr);
    }
}

TEST_F(MainWindowTest, DropLoadsTheFirstFileOnly)
{
    const QString first = writePhoto(folder, "first.png", makePhoto(200, 100));
    const QString second = writePhoto(folder, "second.png", makePhoto(300, 300));
    auto* drop = widget<PixLabel>(*window, "image_label");

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(drop, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(drop, &dropped);
    EXPECT_EQ(window->loadedImagePath(), QFileInfo(first).filePath());
    EXPECT_EQ(window->loadedImage().size(), QSize(200, 100));
    EXPECT_EQ(drop->currentPicture().size(), QSize(200, 100));
    EXPECT_TRUE(drop->styleSheet().isEmpty());

    // A drop that names no local file does nothing.
    QMimeData remote;
    remote.setUrls({QUrl("https://example.invalid/photo.png")});
    QDropEvent elsewhere(QPointF(10, 10), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(drop, &elsewhere);
    EXPECT_EQ(window->loadedImagePath(), QFileInfo(first).filePath());
    EXPECT_TRUE(boxes->boxes.empty());
}

TEST_F(MainWindowTest, ATruncatedJpegOpensWithAMessageThatItIsDamaged)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(makePhoto(400, 300).save(&buffer, "JPEG", 90));
    }
    const auto writeFile = [this](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString whole = writeFile("whole.jpg", jpeg);
    // The upper half survives; the decoder fills the rest in.
    const QString cut = writeFile("cut.jpg", jpeg.left(jpeg.size() / 2));

    window->loadImage(QImage(), whole);
    EXPECT_TRUE(boxes->boxes.empty()) << "a whole file is not damaged";

    window->loadImage(QImage(), cut);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    const ShownBox& box = boxes->boxes[0];
    EXPECT_EQ(box.title, "Damaged Photo");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_TRUE(box.text.contains("cut.jpg"));
    EXPECT_TRUE(box.text.contains("damaged"));
    EXPECT_TRUE(box.text.contains("part of it could not be read"));
    // Nothing else changes: it is the loaded photo, with its sources.
    EXPECT_EQ(window->loadedImagePath(), QFileInfo(cut).filePath());
    EXPECT_EQ(window->loadedImage().size(), QSize(400, 300));
    EXPECT_NE(previewSource, nullptr);
    EXPECT_NE(fullSizeSource, nullptr);
    ASSERT_TRUE(waitForThumbnails());

    // The catch ends with the load: warnings afterwards are no damage.
    boxes->boxes.clear();
    qWarning("Corrupt JPEG data: said by someone else");
    window->loadImage(QImage(), whole);
    EXPECT_TRUE(boxes->boxes.empty());
}
