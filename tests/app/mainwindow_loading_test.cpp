// Photo loading: the three sources and their sizes, the thumbnail crop,
// the thumbnail chain and its load generation, clearing, drops, photos the
// program cannot load and why (paths that are no picture file, pictures
// beyond the size limit), and the WebP and TIFF readers.
#include "mainwindowtestsupport.h"

#include <QAction>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QTransform>
#include <QStackedWidget>
#include <QUrl>

#include "app/photofilereader.h"
#include "app/presetcatalogue.h"
#include "support/photosources.h"
#include "support/addressspacelimit.h"
#include "support/declaredsizefiles.h"
#include "support/exifjpeg.h"
#include "support/processstatus.h"
#include "support/unwrittenfifo.h"
#include "kxengine/core/imageio.h"
#include "kxengine/sources/stdimagesource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

using kxengine::currentSettings;
using namespace mainwindowtest;

namespace {

struct SizeCase {
    const char* name;
    QSize photo;
    QSize preview;
};

QString writeBytes(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// Caps the address space at what is in use plus headroom while it lives, so
// that a regression which decodes a huge picture fails at its allocation
// instead of taking the machine's memory; no cap under the address sanitizer.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(std::size_t headroom)
    {
        saved = getrlimit(RLIMIT_AS, &before) == 0;
        if (saved && addressspace::addressSpaceLimitWorks) {
            addressspace::limitToCurrentPlus(headroom);
        }
    }
    ~AddressSpaceCap()
    {
        if (saved) {
            setrlimit(RLIMIT_AS, &before);
        }
    }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    rlimit before{};
    bool saved = false;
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
        EXPECT_EQ(window->receivedThumbnails()[k],
                  renderLikeAJob(thumbnailSource, buildPreset(k), photosources::thumbnailScale(window->loadedImage())));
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
        EXPECT_EQ(window->receivedThumbnails()[k],
                  renderLikeAJob(thumbnailSource, buildPreset(k), photosources::thumbnailScale(window->loadedImage())));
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

TEST_F(MainWindowTest, PathsThatAreNoPictureFileAreRefusedWithTheirCause)
{
    const QString loaded = loadPhoto(200, 100);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    kxengine::StdImageSource* const keptPreview = previewSource;

    UnwrittenFifo fifo(folder.filePath("photo.jpg").toStdString());
    ASSERT_TRUE(fifo.exists());
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.jpg"));
    ASSERT_EQ(::symlink("loop-b.jpg", QFile::encodeName(folder.filePath("loop-a.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("loop-a.jpg", QFile::encodeName(folder.filePath("loop-b.jpg")).constData()), 0);
    const QString empty = writeBytes(folder, "empty.jpg", QByteArray());

    const struct {
        const char* name;
        QString path;
        const char* reason;
    } cases[] = {
        {"a named pipe nothing writes", folder.filePath("photo.jpg"), "it is a named pipe (FIFO), not a regular file."},
        {"a folder", folder.filePath("folder.jpg"), "it is a folder, not a picture file."},
        {"a loop of symbolic links", folder.filePath("loop-a.jpg"), "its path leads into a loop of symbolic links."},
        {"a file of no bytes", empty, "the file is empty."},
        {"a missing file", folder.filePath("missing.jpg"), "the file does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->boxes.clear();
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(fifo.blockedDuring([&] { window->loadImage(QImage(), c.path); })) << "the window hung";
        EXPECT_LT(timer.elapsed(), 1000);
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].title, "Open Photo Failed");
        EXPECT_TRUE(boxes->boxes[0].text.contains(QFileInfo(c.path).fileName()));
        EXPECT_TRUE(boxes->boxes[0].text.endsWith(QString::fromUtf8(c.reason))) << boxes->boxes[0].text.toStdString();
        EXPECT_EQ(window->loadedImagePath(), QFileInfo(loaded).filePath());
        EXPECT_EQ(previewSource, keptPreview);
        EXPECT_EQ(window->thumbnailCount(), presetCount);
    }
}

TEST(PhotoFileReaderTest, EachRefusalIsToldInWords)
{
    // Root reads files whatever their mode, so the window cannot be shown a
    // file it may not read here: the errno of such a read is told this way.
    using kxengine::FileRefusal;
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        {EACCES, "you do not have permission to read it."},
        {EPERM, "you do not have permission to read it."},
        {ENOENT, "the file does not exist."},
        {ENOTDIR, "the file does not exist."},
        {EISDIR, "it is a folder, not a picture file."},
        {ELOOP, "its path leads into a loop of symbolic links."},
        {ENXIO, "it is a device, not a regular file."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalReason(kxengine::refusalForError(c.error), c.error), QString::fromUtf8(c.reason)) << c.error;
    }
    EXPECT_EQ(refusalReason(FileRefusal::Socket, 0), "it is a socket, not a regular file.");
    // Any other error in the system's own words.
    EXPECT_EQ(refusalReason(kxengine::refusalForError(EIO), EIO), QString::fromLocal8Bit(std::strerror(EIO)) + ".");
}

TEST_F(MainWindowTest, PicturesBeyondTheSizeLimitAreRefusedFromTheirHeader)
{
    const QString loaded = loadPhoto(400, 300);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    kxengine::StdImageSource* const keptFull = fullSizeSource;

    const struct {
        const char* name;
        QString path;
        const char* size;
    } cases[] = {
        {"a JPEG of 65000 x 65000", writeBytes(folder, "huge.jpg", declaredsize::jpegDeclaring(65000, 65000)),
         "the picture is 65000 x 65000 pixels (4225.0 megapixels)"},
        {"a PNG of 30000 x 30000", writeBytes(folder, "huge.png", declaredsize::pngDeclaring(30000, 30000)),
         "the picture is 30000 x 30000 pixels (900.0 megapixels)"},
        {"a PNG past 250 megapixels", writeBytes(folder, "over.png", declaredsize::pngDeclaring(25100, 10000)),
         "the picture is 25100 x 10000 pixels (251.0 megapixels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->boxes.clear();
        const long residentBefore = processstatus::statusValue("VmRSS");
        const bool peakReset = processstatus::resetPeakResident();
        QElapsedTimer timer;
        timer.start();
        {
            const AddressSpaceCap cap(std::size_t(2) << 30);
            window->loadImage(QImage(), c.path);
        }
        EXPECT_LT(timer.elapsed(), 500);
        if (peakReset) {
            EXPECT_LT(processstatus::statusValue("VmHWM") - residentBefore, 300 * 1024) << "kB above the resident size before";
        }
        ASSERT_EQ(boxes->boxes.size(), 1u) << "one failure, one box";
        EXPECT_EQ(boxes->boxes[0].title, "Open Photo Failed");
        EXPECT_TRUE(boxes->boxes[0].text.contains(QString::fromUtf8(c.size))) << boxes->boxes[0].text.toStdString();
        EXPECT_TRUE(boxes->boxes[0].text.contains("more than the 250 megapixels Lumivex opens"));
        EXPECT_EQ(window->loadedImagePath(), QFileInfo(loaded).filePath());
        EXPECT_EQ(fullSizeSource, keptFull);
        EXPECT_EQ(window->loadedImage().size(), QSize(400, 300));
    }
    // The photo that stayed is still edited: a panel change renders it.
    dragSlider("exposure_contrastSlider", 70);
    ASSERT_TRUE(settle());
    EXPECT_EQ(window->lastPreviewResult().size(), QSize(400, 300));
}

TEST_F(MainWindowTest, WebPAndTiffPhotosOpenAndTheTiffStandsUpright)
{
    // Both files hold the same 48 x 32 picture, losslessly; the TIFF says
    // it is to be turned 90 degrees clockwise, which the image sources do
    // once (and the toolkit's reader must not do again).
    const QImage stored = QImage("tests/app/data/gradient.webp").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(stored.size(), QSize(48, 32)) << "the toolkit reads no WebP";
    // The light block the files were made with sits near the top left.
    ASSERT_EQ(stored.pixel(5, 5), qRgb(240, 230, 200));
    ASSERT_NE(stored.pixel(42, 26), qRgb(240, 230, 200));
    const struct {
        const char* path;
        QImage upright;
    } cases[] = {
        {"tests/app/data/gradient.webp", stored},
        {"tests/app/data/orientation6.tif", stored.transformed(QTransform().rotate(90))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        boxes->boxes.clear();
        window->loadImage(QImage(), QString::fromLatin1(c.path));
        EXPECT_TRUE(boxes->boxes.empty());
        EXPECT_EQ(window->loadedImagePath(), QString::fromLatin1(c.path));
        EXPECT_EQ(window->loadedImage().convertToFormat(QImage::Format_RGB32), c.upright);
        EXPECT_EQ(sourcePicture(fullSizeSource), c.upright.convertToFormat(QImage::Format_RGB888));
        ASSERT_TRUE(waitForThumbnails());
    }
}

TEST_F(MainWindowTest, ATranslucentPhotoIsShownAsItRenders)
{
    // The engine reads colour only; a view that blended the photo's alpha
    // over the window would show a picture the export never gives.
    QImage translucent(60, 40, QImage::Format_ARGB32);
    translucent.fill(qRgba(200, 150, 100, 77));
    const QString path = writePhoto(folder, QStringLiteral("translucent.png"), translucent);
    window->loadImage(QImage(), path);
    ASSERT_TRUE(boxes->boxes.empty());
    EXPECT_FALSE(window->loadedImage().hasAlphaChannel());
    EXPECT_FALSE(window->previewPicture().hasAlphaChannel());
    EXPECT_EQ(window->loadedImage().convertToFormat(QImage::Format_RGB888), sourcePicture(fullSizeSource));
    EXPECT_EQ(window->previewPicture().toImage().convertToFormat(QImage::Format_RGB888),
              sourcePicture(previewSource));
    ASSERT_TRUE(waitForThumbnails());
}

// A raw file built like a TIFF is read by the toolkit's TIFF reader, but
// its name says nothing of TIFF, and its EXIF orientation is not read: it
// opens as stored, as the README says.
TEST_F(MainWindowTest, ATiffBuiltRawFileOpensAsStored)
{
    const QString raw = folder.filePath(QStringLiteral("camera.nef"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("tests/app/data/orientation6.tif"), raw));
    window->loadImage(QImage(), raw);
    ASSERT_TRUE(boxes->boxes.empty());
    const QImage stored = QImage("tests/app/data/gradient.webp").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(window->loadedImage().convertToFormat(QImage::Format_RGB32), stored);
    ASSERT_TRUE(waitForThumbnails());
}

namespace {

// A small SVG drawing that declares a huge canvas and covers it with
// translucent fills: drawn, it takes seconds and gigabytes.
QByteArray hugeDrawing(int fills)
{
    QByteArray svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"15800\" "
                     "height=\"15800\" viewBox=\"0 0 15800 15800\">\n";
    for (int i = 0; i < fills; ++i) {
        svg += "<rect x=\"" + QByteArray::number(i) + "\" y=\"" + QByteArray::number(i)
               + "\" width=\"15800\" height=\"15800\" fill=\"#" + QByteArray::number(0x102030 + i * 97, 16)
               + "\" fill-opacity=\"0.37\"/>\n";
    }
    return svg + "</svg>\n";
}

} // namespace

// Only photos are decoded, chosen by what the bytes are: a drawing is
// refused at once with one box, under a photo's name or its own, and the
// open photo stays.
TEST_F(MainWindowTest, ADrawingIsNotAPhotoWhateverItsName)
{
    const QString loaded = loadPhoto(200, 100);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    kxengine::StdImageSource* const keptFull = fullSizeSource;
    const QByteArray drawing = hugeDrawing(40);
    for (const char* name : {"x.png", "x.svg"}) {
        SCOPED_TRACE(name);
        const QString path = writeBytes(folder, QString::fromLatin1(name), drawing);
        boxes->boxes.clear();
        const AddressSpaceCap cap(std::size_t(512) << 20);
        QElapsedTimer timer;
        timer.start();
        window->loadImage(QImage(), path);
        EXPECT_LT(timer.elapsed(), 1000);
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].title, "Open Photo Failed");
        EXPECT_TRUE(boxes->boxes[0].text.contains(QString::fromLatin1(name)));
        EXPECT_TRUE(boxes->boxes[0].text.endsWith("it is SVG, not a photo format."))
            << boxes->boxes[0].text.toStdString();
        EXPECT_EQ(window->loadedImagePath(), QFileInfo(loaded).filePath());
        EXPECT_EQ(fullSizeSource, keptFull);
    }
}

TEST(PhotoFileReaderTest, ThePhotoFormatsAreThoseTheWindowOpens)
{
    for (const char* format :
         {"png", "jpeg", "jpg", "bmp", "webp", "pbm", "pgm", "ppm", "xbm", "xpm", "tiff", "tif", "PNG"}) {
        EXPECT_TRUE(isPhotoFormat(format)) << format;
    }
    for (const char* format : {"svg", "svgz", "gif", "ico", "cur", "icns", "tga", "wbmp", "mng", "pdf", ""}) {
        EXPECT_FALSE(isPhotoFormat(format)) << format;
    }
}

namespace {

// Two photos that differ in size and in their EXIF turn: 1200 x 800 stored,
// taken turned (upright 800 x 1200), and 900 x 600 without a turn.
struct TwoPhotos {
    explicit TwoPhotos(const QTemporaryDir& folder)
        : turned(folder.filePath("turned.jpg")), plain(folder.filePath("plain.jpg")), path(folder.filePath("photo.jpg"))
    {
        written = exifjpeg::writeFile(turned, exifjpeg::jpegWithExifOf(makePhoto(1200, 800, 1), "orientation_6.jpg"))
                  && makePhoto(900, 600, 2).save(plain, "JPEG", 90);
    }
    // Puts one of the two at path, in one step.
    bool place(const QString& which) const
    {
        const QByteArray spare = QFile::encodeName(path + ".next");
        ::unlink(spare.constData());
        return ::link(QFile::encodeName(which).constData(), spare.constData()) == 0
               && ::rename(spare.constData(), QFile::encodeName(path).constData()) == 0;
    }
    // The full-size and preview sizes the window may have of either.
    static bool consistent(QSize full, QSize preview)
    {
        return (full == QSize(800, 1200) && preview == QSize(667, 1000))
               || (full == QSize(900, 600) && preview == QSize(900, 600));
    }

    QString turned;
    QString plain;
    QString path;
    bool written = false;
};

} // namespace

// The photo is given another file under its name again and again while it
// is opened: each load opens one of the two whole (its pixels and the
// turn of its metadata agree in every source) or says the file changed and
// keeps what was open.
TEST_F(MainWindowTest, APhotoReplacedWhileItOpensIsOneFileOrNone)
{
    TwoPhotos photos(folder);
    ASSERT_TRUE(photos.written);
    ASSERT_TRUE(photos.place(photos.plain));
    window->loadImage(QImage(), photos.path);
    ASSERT_TRUE(boxes->boxes.empty());

    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        for (int k = 0; swapping; ++k) {
            photos.place(k % 2 ? photos.plain : photos.turned);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    int mixed = 0;
    int opened = 0;
    int refused = 0;
    for (int load = 0; load < 150; ++load) {
        const QSize fullBefore = sourceSize(fullSizeSource);
        boxes->boxes.clear();
        window->loadImage(QImage(), photos.path);
        const QSize full = sourceSize(fullSizeSource);
        const QSize preview = sourceSize(previewSource);
        if (!boxes->boxes.empty()) {
            ++refused;
            EXPECT_EQ(boxes->boxes.size(), 1u);
            EXPECT_TRUE(boxes->boxes[0].text.endsWith(changedWhileOpened())) << boxes->boxes[0].text.toStdString();
            EXPECT_EQ(full, fullBefore);
        } else {
            ++opened;
        }
        mixed += TwoPhotos::consistent(full, preview) ? 0 : 1;
        mainwindowtest::serveEvents();
    }
    swapping = false;
    swapper.join();
    EXPECT_EQ(mixed, 0) << "loads whose sources are of two files; " << opened << " opened, " << refused << " refused";
    EXPECT_GT(opened, 0);
}

// The file is replaced right after it was read: nothing of the other file
// is used, one box says the file changed, and the open photo stays.
TEST_F(MainWindowTest, AFileReplacedAfterItWasReadIsNotOpened)
{
    TwoPhotos photos(folder);
    ASSERT_TRUE(photos.written);
    const QString loaded = loadPhoto(200, 100);
    ASSERT_TRUE(settle());
    kxengine::StdImageSource* const keptFull = fullSizeSource;
    ASSERT_TRUE(photos.place(photos.turned));
    int calls = 0;
    window->afterPhotoFileRead = [&](const QString& path) {
        ++calls;
        EXPECT_EQ(path, photos.path);
        EXPECT_TRUE(photos.place(photos.plain));
    };
    window->loadImage(QImage(), photos.path);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0].title, "Open Photo Failed");
    EXPECT_TRUE(boxes->boxes[0].text.endsWith(changedWhileOpened())) << boxes->boxes[0].text.toStdString();
    EXPECT_EQ(window->loadedImagePath(), QFileInfo(loaded).filePath());
    EXPECT_EQ(fullSizeSource, keptFull);

    // Left alone, the same file opens whole.
    window->afterPhotoFileRead = nullptr;
    boxes->boxes.clear();
    window->loadImage(QImage(), photos.path);
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_TRUE(TwoPhotos::consistent(sourceSize(fullSizeSource), sourceSize(previewSource)));
    EXPECT_EQ(sourceSize(fullSizeSource), QSize(900, 600));
}
