// The program's main window: photo loading and the preset thumbnails, the
// editing panel and its render jobs, the picture views and export. The GUI
// thread owns everything here; renders run on ProcessImaging threads and come
// back by queued signal. Each request carries a number (previews), a load
// generation (thumbnails) or its file path (exports), so that a result is
// applied only to the request it belongs to.
#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include "app/jobsequence.h"
#include "app/pngfilewriter.h"
#include "app/renderqueue.h"
#include "kxengine/core/availablememory.h"
#include "kxengine/params/processingsettings.h"

class QCloseEvent;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class Ui_MainWindow;
class UpdateWindow;
class about;

namespace kxengine {
class ProcessImaging;
class StdImageSource;
} // namespace kxengine

// The three sources of the loaded photo (184 × 100 thumbnail, preview with
// the longer side at most 1000 pixels, full size); null until a photo is
// loaded. The window holds one reference on each; jobs take their own.
extern kxengine::StdImageSource* thumbnailSource;
extern kxengine::StdImageSource* previewSource;
extern kxengine::StdImageSource* fullSizeSource;

// The path chosen in the last save dialog; empty at start and after a
// cancelled dialog. An export job keeps the path it started with.
extern QString exportPath;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int thumbnailWidth = 184;
    static constexpr int thumbnailHeight = 100;
    static constexpr double thumbnailAspect = 1.84;
    static constexpr int previewLimit = 1000;
    // Quiet time after the last change of a burst before its preview renders.
    static constexpr int previewCoalesceMs = 120;
    // Preview renders that may run at once; a request beyond them waits.
    static constexpr int previewJobLimit = 2;

    explicit MainWindow(QWidget* parent = nullptr);
    // Waits for every render still running before the window (and after it
    // the engine's globals) goes, then gives back the window's references.
    ~MainWindow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Every message box of the window goes through this and it returns the
    // button chosen. The default runs the box in its own loop (exec); tests
    // replace it to see the box and answer without blocking.
    std::function<int(QMessageBox& box)> runMessageBox;
    // Ends the event loop with the code; what Exit's "Yes" leads to. Tests
    // replace it to see the call without ending their own loop.
    std::function<void(int code)> exitEventLoop = [](int code) { QCoreApplication::exit(code); };

    // Writes an export's picture to its file on a writer thread; what it
    // answers decides the box. Tests replace it to hold a write open.
    std::function<bool(const QImage& picture, const QString& path, QString* error)> writeExportFile =
        writePngFile;

    // The memory the machine can give now, which decides whether a photo
    // opens and whether an export starts. Tests replace it to stand for a
    // machine of a given size.
    std::function<std::optional<std::size_t>()> measureAvailableMemory = kxengine::availableMemoryBytes;

    // Called with the path once the photo's file is read, before the image
    // sources are made of what was read; tests replace the file there.
    std::function<void(const QString& path)> afterPhotoFileRead;

    // Starts a render or an export's writer thread. Tests replace it to
    // stand for a system that can make no more threads.
    std::function<void(QThread& thread)> startThread = [](QThread& thread) { thread.start(); };

    // Renders the current panel (or preset) on the full-size photo and saves
    // it as PNG at path (made a .png name first); what the save dialog of
    // exportPhoto leads to.
    void exportTo(const QString& path);

    // Blocks until every render job started so far has ended.
    void waitForRunningJobs();
    // Render threads started and not yet seen to end; the renders waiting
    // in the queue are not among them.
    int runningJobCount() const;
    // Blocks until every export file being written is complete (or failed).
    void waitForRunningWrites();
    // Export files still being written.
    int runningWriteCount() const;
    // A change of the panel is waiting for its coalesced preview render.
    bool previewRenderScheduled() const;

    const QImage& lastPreviewResult() const { return lastResult; }
    const QImage& loadedImage() const { return originalImage; }
    const QPixmap& previewPicture() const { return previewPixmap; }
    // How many times larger the photo is than the preview and the
    // thumbnail pictures (1 for a photo no larger than they are): their
    // renders act over the share of the picture an export acts over.
    double previewRenderScale() const { return previewScale; }
    double thumbnailRenderScale() const { return thumbnailScale; }
    const QString& loadedImagePath() const { return imagePath; }
    bool isFromPreset() const { return fromPreset; }
    int thumbnailCount() const { return thumbnails.size(); }
    const QList<QImage>& receivedThumbnails() const { return thumbnails; }
    // The number the latest preview request carries (its result's ticket).
    quint64 newestPreviewRequest() const { return previewRequests.newestTicket(); }

    // Exports were given up at the user's word while the window waited for
    // them: the program ends without waiting for the renders still running
    // (their results would be dropped), and so without its destructors.
    bool exportsAbandoned() const { return exportsStopped; }

    // The last about box and update window opened; null once closed.
    about* lastAboutDialog() const;
    UpdateWindow* lastUpdateWindow() const;

    // Between a slider's position and the value it stands for.
    double getSliderValue(QSlider* sender, int v) const;

public slots:
    void loadImage(QImage image, QString imagePath);

    // Makes the thumbnail picture of the loaded photo and thumbnailSource
    // over it (null when the loader refuses it: no thumbnail chain).
    void getFilterScaledImage();
    void showListView();
    void setOriginalImage();

    void initView();
    void view_BindingMethod(QSlider* sender, QLineEdit* lineEdit);
    void button_BindingMethod(QPushButton* button);
    void sliderChanged(int value);
    void sliderRelease();
    void lineEditTextEdited();
    void buttonClick();
    void setSliderValue(QSlider* sender, double v);
    void setSliderDefaultValue();

    void showFilteredImage(QImage image);
    void setFilterImage();
    void recvShowPicSignal(QPixmap pixmap);
    QPixmap returnPixmapWithSize(QImage image);

    // Receivers of render results. A thumbnail of an older load generation
    // and a preview that is not the newest request are dropped.
    void onThumbnailResult(quint64 generation, QImage image);
    void onPreviewResult(quint64 sequence, QImage image);
    void onExportResult(QString path, QImage image);

private slots:
    void on_btn_Add_clicked();
    void on_actionAdd_Photo_triggered();
    void on_btn_Clear_clicked();
    void on_actionRemove_Photo_triggered();

    void on_listWidget_clicked(QModelIndex index);
    void on_btn_Recover_clicked();

    void on_btn_ZoomIn_clicked();
    void on_actionZoom_In_triggered();
    void on_btn_ZoomOut_clicked();
    void on_actionZoom_Out_triggered();
    void on_btn_fitscreen_clicked();
    void on_actionFit_Screen_triggered();
    void on_btn_OriginalWid_clicked();
    void on_actionSingle_View_triggered();
    void on_btn_compared_clicked();
    void on_actionBefore_After_View_triggered();

    void on_Export_Photo_clicked();
    void on_actionSave_As_triggered();

    // Exit, the about box, the update window and the maker's web pages.
    void on_actionExit_triggered();
    void on_actionAbout_Lumivex_triggered();
    void on_actionUpdate_triggered();
    void on_btn_Upgrade_clicked();
    void on_btn_Home_clicked();
    void on_actionLumivex_Tutorial_triggered();
    void on_actionCorvella_Blog_triggered();

    // The event loop is about to end: no new render starts, and the running
    // ones are waited for while the engine is still whole.
    void prepareForExit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // While an export is still rendering or being written the window stays,
    // says so, and goes once the file is complete.
    void closeEvent(QCloseEvent* event) override;

private:
    void addPhoto();
    void clearPhoto();
    void startNextPresetThumbnail();
    bool dropPhoto(QEvent* event);

    void runSliderJob(bool forExport);
    void runPresetJob(bool forExport);
    void startJob(bool forExport);
    // Starts a render of source with a copy of settings at once, outside the
    // render queue (the thumbnail chain), at scale (the job's: how many times
    // larger the photo is); deliver runs on the GUI thread with the result.
    // False when no job could start.
    bool startRender(kxengine::StdImageSource* source, const kxengine::ProcessingSettings& settings, double scale,
                     std::function<void(const QImage&)> deliver);
    // Runs request on a thread of its own; queued: it came from renderQueue,
    // which hears when it ends. When no thread can start, the request ends
    // at once and gets the null picture of a failed render.
    void launchRender(RenderQueue::Request request, bool queued);
    // Starts thread through startThread; false when it could not start (the
    // system made no thread), and then its finished signal never comes.
    bool threadStarted(QThread& thread);
    // Starts what the render queue lets start now.
    void startWaitingRenders();
    void onPreviewResultShown(QImage image);
    // Every change of what the next export would render asks for a preview;
    // a burst of them (wheel steps, keys held down) renders once, after the
    // last.
    void schedulePreviewRender();
    void renderScheduledPreview();
    void exportFinished(bool written, const QString& failure);
    // Empty when the full-size render of record on a photo of width x height
    // fits in the memory available now; else the words of the refusal (path
    // names the file).
    QString exportMemoryRefusal(const QString& path, const kxengine::ProcessingSettings& record, int width,
                                int height);
    // The one box of an export refused before it renders.
    void refuseExport(const QString& reason);
    // Fills the block pool for the first export of the photo just loaded.
    void warmExportBlocks();
    // Adds thread to threads, dropping the entries of threads already gone.
    static void keepTrackOf(QList<QPointer<QThread>>& threads, QThread* thread);
    void updateBusyIndicator();

    void exportPhoto();
    void applyZoomToViews(int command);
    void showSingleView();
    void showBeforeAfterView();

    int showMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons, QWidget* parent,
                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    void reportLoadFailure(const QString& path, const QString& reason);

    void openUpdateWindow();

    // Ends the program (Exit's "Yes", closing the window): at once, or once
    // every export under way has its file.
    void endProgram();
    void endAfterExports();
    void exportsDoneWhileEnding();
    // Asked again while waiting: stop the exports and end now, or wait on.
    void askToStopExports();
    void stopExportsAndEnd();
    // Says how many files the window waits for.
    void showFinishingNotice();
    // No row of the preset list stands for the record any more.
    void clearPresetHighlight();

    // The last about box and update window opened; each deletes itself
    // when closed, which clears these.
    QPointer<about> aboutDialog;
    QPointer<UpdateWindow> updateWindow;
    Ui_MainWindow* ui = nullptr;
    QString imagePath;
    // Upright, as the image sources turn it.
    QImage originalImage;
    // While a photo loads: its file's bytes, which every source reads its
    // metadata from. Empty otherwise.
    QByteArray photoFileBytes;
    QPixmap previewPixmap;
    double previewScale = 1.0;
    double thumbnailScale = 1.0;
    // Degrees clockwise from the photo as stored to originalImage.
    int photoTurn = 0;
    bool fromPreset = false;
    QImage lastResult;
    QList<QImage> thumbnails;
    QStringList presetNames;
    std::vector<kxengine::ProcessingSettings> presetSettings;

    // Bumped by every clear (and so by every load): thumbnails rendered for
    // an earlier photo are dropped, and their chain ends with them.
    quint64 loadGeneration = 0;
    JobSequence previewRequests;
    int pendingExports = 0;
    // Off once the program is ending: no new render starts.
    bool acceptingJobs = true;
    // The user asked to end while an export was under way: the window waits
    // for its file, then goes.
    bool endingAfterExports = false;
    // The user gave up the exports being finished: nothing more is written.
    bool exportsStopped = false;
    QList<QPointer<kxengine::ProcessImaging>> jobThreads;
    // Started render threads whose end has not been served yet.
    int activeRenders = 0;
    // Render threads started so far: the exit sees whether serving the ends
    // started more.
    quint64 launchedRenders = 0;
    RenderQueue renderQueue{previewJobLimit};
    QList<QPointer<QThread>> writerThreads;
    // Threads that only prepare (the warm-up of the export's blocks).
    QList<QPointer<QThread>> backgroundThreads;
    QTimer* previewRenderTimer = nullptr;
};
