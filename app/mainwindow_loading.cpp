// Main window: construction and teardown, opening a photo (dialog, drop,
// loadImage), the three image sources, the chain of preset thumbnails, the
// preset list and clearing the photo. The window keeps the photo upright by
// its EXIF orientation, turned as the image sources turn it.
#include "app/mainwindow.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QMimeData>
#include <QTimer>
#include <QTransform>
#include <QUrl>

#include "app/photofilereader.h"
#include "app/forms/mainwindowform.h"
#include "app/presetcatalogue.h"
#include "app/windowshortcuts.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/core/renderblockwarmup.h"
#include "kxengine/pipeline/processimaging.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"

kxengine::StdImageSource* thumbnailSource = nullptr;
kxengine::StdImageSource* previewSource = nullptr;
kxengine::StdImageSource* fullSizeSource = nullptr;

namespace {

const char* const dropZoneStyle = "border:2px dashed #47484a;margin:40px;";
const char* const dropZoneText =
    "<html><head/><body><p align=\"center\"><span style=\" font-size:20pt; "
    "color:#ffffff;\">Drag and Drop Your Photo Here</span></p></body></html>";

void releaseSource(kxengine::StdImageSource*& source)
{
    if (source) {
        source->releaseReference();
        source = nullptr;
    }
}

// picture turned clockwise by a multiple of 90 degrees, pixel for pixel
// (the toolkit moves whole pixels for quarter turns).
QImage turnedClockwise(const QImage& picture, int degrees)
{
    degrees = ((degrees % 360) + 360) % 360;
    return degrees == 0 ? picture : picture.transformed(QTransform().rotate(degrees));
}

// How many times larger photo is than picture, on their longer sides; 1 when
// it is not larger.
double scaleBetween(QSize photo, QSize picture)
{
    const int photoSide = std::max(photo.width(), photo.height());
    const int pictureSide = std::max(picture.width(), picture.height());
    return pictureSide > 0 && photoSide > pictureSide ? double(photoSide) / double(pictureSide) : 1.0;
}

// The photo scaled smoothly so that its longer side is at most the preview
// limit; a smaller one as it is.
QPixmap previewOf(const QPixmap& photo)
{
    const int limit = MainWindow::previewLimit;
    if (photo.width() > limit) {
        return photo.height() >= photo.width() ? photo.scaledToHeight(limit, Qt::SmoothTransformation)
                                               : photo.scaledToWidth(limit, Qt::SmoothTransformation);
    }
    return photo.height() > limit ? photo.scaledToHeight(limit, Qt::SmoothTransformation) : photo;
}

// The 184 x 100 thumbnail picture of photo: scaled to the thumbnail's
// height (a wider photo) or width, the middle cut out. scale receives how
// many times larger the photo is than the thumbnail's pixels (1 when it is
// not larger).
QImage thumbnailPictureOf(const QImage& photo, double& scale)
{
    scale = 1.0;
    const int thumbnailWidth = MainWindow::thumbnailWidth;
    const int thumbnailHeight = MainWindow::thumbnailHeight;
    const double thumbnailAspect = MainWindow::thumbnailAspect;
    QPixmap pixmap = QPixmap::fromImage(photo);
    QPixmap thumbnail;
    if (!pixmap.isNull()) {
        const double r = double(pixmap.width()) / double(pixmap.height());
        // A very long strip scaled whole would make a huge intermediate for
        // the 184 pixels kept: keep the centre, four thumbnails wide (or
        // tall), which the cut below never reaches past.
        if (r > 4.0 * thumbnailAspect) {
            const int keep = int(std::ceil(4.0 * thumbnailAspect * pixmap.height()));
            pixmap = pixmap.copy((pixmap.width() - keep) / 2, 0, keep, pixmap.height());
        } else if (r < thumbnailAspect / 4.0) {
            const int keep = int(std::ceil(4.0 * pixmap.width() / thumbnailAspect));
            pixmap = pixmap.copy(0, (pixmap.height() - keep) / 2, pixmap.width(), keep);
        }
        if (r > thumbnailAspect) {
            const QPixmap scaled = pixmap.scaledToHeight(thumbnailHeight, Qt::SmoothTransformation);
            const int x = (scaled.width() - thumbnailWidth) / 2;
            thumbnail = scaled.copy(x, 0, thumbnailWidth, thumbnailHeight);
            scale = scaleBetween(QSize(1, pixmap.height()), QSize(1, thumbnailHeight));
        } else {
            const QPixmap scaled = pixmap.scaledToWidth(thumbnailWidth, Qt::SmoothTransformation);
            const int y = (scaled.height() - thumbnailHeight) / 2;
            thumbnail = scaled.copy(0, y, thumbnailWidth, thumbnailHeight);
            scale = scaleBetween(QSize(pixmap.width(), 1), QSize(thumbnailWidth, 1));
        }
    }
    return thumbnail.toImage();
}

// A new source over picture as the file stores it, or null when the loader
// refuses it; error receives the loader's code. Its metadata comes from
// fileBytes, the file's bytes the picture was decoded from.
kxengine::StdImageSource* openSource(const QImage& picture, const QString& path, const QByteArray& fileBytes,
                                     int& error)
{
    QImage copy = picture;
    return kxengine::openImageSource(&copy, path.toUtf8().toStdString(),
                                     std::string_view(fileBytes.constData(), std::size_t(fileBytes.size())), &error);
}

// The same over an upright picture: it goes in turned back, since the
// source turns what it is given by the file's orientation.
kxengine::StdImageSource* openUprightSource(const QImage& upright, const QString& path, const QByteArray& fileBytes,
                                            int turn, int& error)
{
    return openSource(turnedClockwise(upright, -turn), path, fileBytes, error);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui_MainWindow)
{
    runMessageBox = [](QMessageBox& box) { return box.exec(); };
    previewRenderTimer = new QTimer(this);
    previewRenderTimer->setSingleShot(true);
    connect(previewRenderTimer, &QTimer::timeout, this, &MainWindow::renderScheduledPreview);
    ui->setupUi(this);
    ui->progressBar->hide();
    initView();
    ui->image_label->installEventFilter(this);
    ui->btn_Original->installEventFilter(this);
    WindowShortcuts::keepFor(*this);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &MainWindow::prepareForExit);
    }
}

MainWindow::~MainWindow()
{
    // No thread may be destroyed while it runs, and no render may outlive the
    // engine's globals, which go after the window.
    acceptingJobs = false;
    for (const QPointer<kxengine::ProcessImaging>& thread : jobThreads) {
        if (thread) {
            disconnect(thread.data(), nullptr, this, nullptr);
        }
    }
    waitForRunningJobs();
    for (const QPointer<kxengine::ProcessImaging>& thread : jobThreads) {
        // Ended, but its deleteLater may never be served now.
        delete thread.data();
    }
    jobThreads.clear();
    // A file being written is finished (or removed) before the program goes.
    for (const QPointer<QThread>& writer : writerThreads) {
        if (writer) {
            disconnect(writer.data(), nullptr, this, nullptr);
        }
    }
    waitForRunningWrites();
    for (const QPointer<QThread>& writer : writerThreads) {
        delete writer.data();
    }
    writerThreads.clear();
    for (const QPointer<QThread>& thread : backgroundThreads) {
        if (thread) {
            thread->wait();
            delete thread.data();
        }
    }
    backgroundThreads.clear();
    releaseSource(thumbnailSource);
    releaseSource(previewSource);
    releaseSource(fullSizeSource);
    kxengine::blockpool::setLimit(0);
    delete ui;
}

void MainWindow::prepareForExit()
{
    acceptingJobs = false;
    // Given up: the process ends under the renders still running.
    if (exportsStopped) {
        return;
    }
    // The results of those jobs are queued here, and the loop that would
    // serve them has ended: an export still on its way is written now
    // rather than dropped with the window. Serving an export's end starts
    // the next one waiting; once serving starts none, every end there was
    // has been served, and a count left over has no thread to lower it.
    quint64 launched = 0;
    do {
        launched = launchedRenders;
        waitForRunningJobs();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    } while (runningJobCount() > 0 && launchedRenders != launched);
    waitForRunningWrites();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void MainWindow::on_btn_Add_clicked()
{
    addPhoto();
}

void MainWindow::on_actionAdd_Photo_triggered()
{
    addPhoto();
}

void MainWindow::on_btn_Clear_clicked()
{
    clearPhoto();
}

void MainWindow::on_actionRemove_Photo_triggered()
{
    clearPhoto();
}

void MainWindow::addPhoto()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Choose Pictures"), QString(),
        tr("Image files(*.png *.jpg *.bmp *.jpeg *.webp *.pbm *.pgm *.ppm *.xbm *.xpm)"));
    if (!path.isEmpty()) {
        // loadImage reads the file itself and reports a failure.
        loadImage(QImage(), path);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->image_label) {
        if (event->type() == QEvent::DragEnter) {
            static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            return dropPhoto(event);
        }
    } else if (watched == ui->btn_Original && !lastResult.isNull()) {
        // Hold to compare: the photo while the button is down. The second
        // press of a double-click arrives as its own event type; passed on,
        // it would leave the button drawn down with the result showing.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            showFilteredImage(originalImage);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            showFilteredImage(lastResult);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::dropPhoto(QEvent* event)
{
    const QMimeData* data = static_cast<QDropEvent*>(event)->mimeData();
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (!urls.isEmpty()) {
        const QString path = urls.first().toLocalFile();
        if (!path.isEmpty()) {
            loadImage(QImage(), path);
        }
    }
    return true;
}

void MainWindow::reportLoadFailure(const QString& path, const QString& reason)
{
    showMessageBox(QMessageBox::Warning, tr("Open Photo Failed"),
                   tr("The photo \"%1\" could not be opened: %2").arg(QDir::toNativeSeparators(path), reason),
                   QMessageBox::Ok, this, QMessageBox::Ok);
}

void MainWindow::loadImage(QImage image, QString imagePath)
{
    // The blocks the open photo's renders kept are room for the new one, so
    // they go before the memory is measured (the pool fills again from the
    // open photo's next render should this load fail).
    kxengine::blockpool::releaseAll();
    PhotoRead read = readPhotoFile(imagePath, std::move(image), measureAvailableMemory());
    if (read.picture.isNull()) {
        reportLoadFailure(imagePath, read.failure);
        return;
    }
    if (afterPhotoFileRead) {
        afterPhotoFileRead(imagePath);
    }
    const int w = read.picture.width();
    const int h = read.picture.height();
    QImage stored = QPixmap::fromImage(read.picture).toImage();
    // The engine reads colour only: the views show the photo as it renders,
    // not blended by its alpha over the window.
    if (stored.hasAlphaChannel()) {
        stored = stored.convertToFormat(QImage::Format_RGB32);
    }
    // Gone before the turned copy is made: a large photo is held twice at most.
    read.picture = QImage();

    // The full-size and preview sources are built before the open photo
    // goes: a photo the loader refuses leaves the open one as it was.
    const QString path = QFileInfo(imagePath).filePath();
    int error = 0;
    // The full-size source reads the orientation; every view and the two
    // smaller pictures are made from the photo turned as that source turns it.
    kxengine::StdImageSource* full = openSource(stored, path, read.bytes, error);
    const int turn = full && full->frameMetadata() ? kxengine::uprightTurnDegrees(*full->frameMetadata()) : 0;
    const QImage upright = turnedClockwise(stored, turn);
    stored = QImage();
    const QPixmap pixmap = QPixmap::fromImage(upright);
    const QPixmap preview = previewOf(pixmap);
    kxengine::StdImageSource* smaller =
        full ? openUprightSource(preview.toImage(), path, read.bytes, turn, error) : nullptr;
    if (!full || !smaller) {
        releaseSource(full);
        releaseSource(smaller);
        reportLoadFailure(imagePath, error != 0 ? tr("the picture loader refused it (error %1).").arg(error)
                                                : tr("the picture loader refused it."));
        return;
    }
    // What was read is one file; a path that leads elsewhere now (or to the
    // file written since) would make the next export or reload another photo.
    if (!photoFileUnchanged(imagePath, read)) {
        releaseSource(full);
        releaseSource(smaller);
        reportLoadFailure(imagePath, changedWhileOpened());
        return;
    }

    clearPhoto();
    // Full-size renders of this photo keep the blocks of two pictures for the
    // next one; what the last photo left was freed by the clear.
    kxengine::blockpool::setLimit(kxengine::blockpool::limitForPictures(w, h, 2));
    this->imagePath = path;
    photoTurn = turn;
    originalImage = upright;
    releaseSource(fullSizeSource);
    fullSizeSource = full;
    releaseSource(previewSource);
    previewSource = smaller;
    // The thumbnail of a picture the two larger sources took; should it fail
    // all the same, the photo is open without its preset thumbnails.
    photoFileBytes = read.bytes;
    getFilterScaledImage();
    photoFileBytes.clear();
    read.bytes.clear();

    ui->image_label->setPicture(pixmap);
    previewPixmap = preview;
    previewScale = scaleBetween(upright.size(), preview.size());
    ui->image_label->setStyleSheet(QString());
    ui->image_label->setText(QString());
    setOriginalImage();

    warmExportBlocks();
    startNextPresetThumbnail();

    presetNames.clear();
    for (int k = 0; k < presetCount; ++k) {
        presetNames.append(QString::fromLatin1(presetName(k)));
    }
    if (read.damaged) {
        // It opens all the same (what could be read is the user's to keep),
        // but the part the decoder filled in is no part of the photo.
        showMessageBox(QMessageBox::Warning, tr("Damaged Photo"),
                       tr("The photo \"%1\" is damaged: part of it could not be read.")
                           .arg(QDir::toNativeSeparators(imagePath)),
                       QMessageBox::Ok, this, QMessageBox::Ok);
    }
}

void MainWindow::warmExportBlocks()
{
    int width = 0;
    int height = 0;
    if (!fullSizeSource || !acceptingJobs) {
        return;
    }
    fullSizeSource->fullDimensions(width, height, 0);
    // Faulting in a few hundred megabytes takes a while: on a thread of its
    // own, while the thumbnails render.
    QThread* warmer = QThread::create([width, height] { kxengine::warmRenderBlocks(width, height); });
    connect(warmer, &QThread::finished, warmer, &QObject::deleteLater);
    keepTrackOf(backgroundThreads, warmer);
    warmer->start(QThread::LowPriority);
}

void MainWindow::getFilterScaledImage()
{
    int error = 0;
    releaseSource(thumbnailSource);
    const QImage picture = thumbnailPictureOf(originalImage, thumbnailScale);
    thumbnailSource = openUprightSource(picture, imagePath, photoFileBytes, photoTurn, error);
}

void MainWindow::startNextPresetThumbnail()
{
    if (imagePath.isEmpty() || !thumbnailSource) {
        return;
    }
    const int k = thumbnails.size();
    if (k >= presetCount) {
        return;
    }
    const kxengine::ProcessingSettings preset = buildPreset(k);
    if (k < int(presetSettings.size())) {
        presetSettings[k] = preset;
    } else {
        presetSettings.resize(k + 1);
        presetSettings[k] = preset;
    }
    const quint64 generation = loadGeneration;
    startRender(thumbnailSource, preset, thumbnailScale,
                [this, generation](const QImage& image) { onThumbnailResult(generation, image); });
}

void MainWindow::onThumbnailResult(quint64 generation, QImage image)
{
    // A thumbnail of a photo that was cleared or replaced since its chain
    // started; dropping it also ends that chain.
    if (generation != loadGeneration || imagePath.isEmpty()) {
        return;
    }
    thumbnails.append(image);
    if (thumbnails.size() < presetCount) {
        startNextPresetThumbnail();
    } else if (thumbnails.size() == presetCount) {
        ui->listView_widget->setStyleSheet(QStringLiteral("background-color: rgb(29, 37, 48)"));
        showListView();
    }
}

void MainWindow::showListView()
{
    ui->listWidget->clear();
    ui->listWidget->setMovement(QListView::Static);
    ui->listWidget->setSpacing(8);
    for (int i = 0; i < thumbnails.size(); ++i) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumbnails[i])),
                                         i < presetNames.size() ? presetNames[i] : QString());
        item->setForeground(QBrush(Qt::white));
        ui->listWidget->addItem(item);
    }
}

void MainWindow::clearPhoto()
{
    ++loadGeneration;
    // The kept render blocks belong to the photo that goes.
    kxengine::blockpool::setLimit(0);
    // A preview of the photo that goes would land in the empty drop zone,
    // and its last result would come back with hold-to-compare or a discard.
    previewRequests.invalidate();
    lastResult = QImage();
    thumbnails.clear();
    ui->listWidget->clear();
    // The next photo's list starts with no preset applied.
    clearPresetHighlight();
    for (PixLabel* label : {ui->image_label, ui->original_image, ui->filter_image}) {
        label->setPicture(QPixmap());
        label->clear();
    }
    ui->stackedWidget->setCurrentIndex(0);
    imagePath.clear();
    ui->image_label->setStyleSheet(QString::fromLatin1(dropZoneStyle));
    ui->image_label->setText(QString::fromLatin1(dropZoneText));
    fromPreset = false;
    setSliderDefaultValue();
    // Clearing is no edit: the reset it does renders nothing.
    previewRenderTimer->stop();
    updateBusyIndicator();
}
