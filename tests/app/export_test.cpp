// Export's file: the .png name it is written under, the PNG itself (every
// pixel as rendered, no compression), the temporary file that never stays
// behind, the system's reason when the disk refuses the file, the writer
// thread that keeps the window responsive and that closing the window waits
// for, and ending the program while an export renders or is written.
#include "mainwindowtestsupport.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <random>
#include <semaphore.h>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QAction>
#include <QImageReader>
#include <QPointer>
#include <QLineEdit>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "app/exportfilename.h"
#include "app/pngfilewriter.h"
#include "app/presetcatalogue.h"

using kxengine::currentSettings;
using namespace mainwindowtest;

namespace {

QStringList filesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QImage noisePicture(int width, int height, unsigned seed)
{
    QImage picture(width, height, QImage::Format_RGB888);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < 3 * width; ++x) {
            row[x] = static_cast<uchar>(rng() & 255);
        }
    }
    return picture;
}

// A big-endian 32-bit value of the file.
quint32 be32(const QByteArray& bytes, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// The process may write files of at most limit bytes while it lives; a
// bigger write fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        struct rlimit lowered = previous;
        lowered.rlim_cur = limit;
        applied = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
    }
    bool applied = false;

private:
    struct rlimit previous {};
    void (*previousSignal)(int) = nullptr;
};

} // namespace

TEST(ExportFileNameTest, AlwaysAPngName)
{
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/home/u/photo.png", "/home/u/photo.png"},   {"/home/u/photo.PNG", "/home/u/photo.PNG"},
        {"/home/u/photo", "/home/u/photo.png"},       {"/home/u/photo.jpg", "/home/u/photo.png"},
        {"/home/u/photo.JPEG", "/home/u/photo.png"},  {"/home/u/photo.tiff", "/home/u/photo.png"},
        {"/home/u/photo.webp", "/home/u/photo.png"},  {"/home/u/scan.v2", "/home/u/scan.v2.png"},
        {"/home/u/photo.", "/home/u/photo.png"},      {"/home/u/my.dir/photo", "/home/u/my.dir/photo.png"},
        {"relative.bmp", "relative.png"},             {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pngExportPath(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.written)) << c.chosen;
    }
}

TEST(PngFileWriterTest, TheFileDecodesToEveryPixelOfThePicture)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Odd widths: the picture's rows are padded, the file's are not.
    for (const QSize size : {QSize(333, 217), QSize(1, 1), QSize(2, 500), QSize(1201, 3)}) {
        SCOPED_TRACE(size.width());
        const QImage picture = noisePicture(size.width(), size.height(), size.width());
        const QString path = folder.filePath(QStringLiteral("out.png"));
        QString error;
        ASSERT_TRUE(writePngFile(picture, path, &error)) << error.toStdString();
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), "png");
        const QImage decoded = reader.read().convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(decoded.size(), picture.size());
        for (int y = 0; y < size.height(); ++y) {
            ASSERT_EQ(std::memcmp(decoded.constScanLine(y), picture.constScanLine(y), 3 * size_t(size.width())), 0)
                << "row " << y;
        }

        // 8-bit RGB, and stored rather than compressed: the file is the raw
        // rows (a filter byte each) plus a few hundred bytes of framing,
        // even for noise that no compressor could shrink anyway.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_GT(bytes.size(), 33);
        EXPECT_EQ(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(bytes.mid(12, 4), "IHDR");
        EXPECT_EQ(be32(bytes, 16), quint32(size.width()));
        EXPECT_EQ(bytes[24], 8) << "bit depth";
        EXPECT_EQ(bytes[25], 2) << "RGB";
        const qint64 raw = qint64(size.height()) * (1 + 3 * size.width());
        EXPECT_GE(bytes.size(), raw);
        EXPECT_LT(bytes.size(), raw + 200 + raw / 1000);
        EXPECT_EQ(filesIn(folder), QStringList{"out.png"});
    }
}

TEST(PngFileWriterTest, OtherFormatsAreWrittenAsRgb)
{
    QTemporaryDir folder;
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 255));
    const QString path = folder.filePath("rgb.png");
    ASSERT_TRUE(writePngFile(picture, path));
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB888), picture.convertToFormat(QImage::Format_RGB888));
    EXPECT_FALSE(writePngFile(QImage(), folder.filePath("none.png")));
    EXPECT_EQ(filesIn(folder), QStringList{"rgb.png"});
}

TEST(PngFileWriterTest, AWriteThatFailsHalfwayLeavesNothingBehind)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("big.png");
    const QImage picture = noisePicture(600, 400, 7);

    // A file already there keeps its contents when the new one fails.
    const QString kept = folder.filePath("kept.png");
    ASSERT_TRUE(writePngFile(noisePicture(20, 20, 1), kept));
    const QImage keptPicture(kept);
    QString error;
    bool written = true;
    bool overwritten = true;
    {
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.applied);
        written = writePngFile(picture, path, &error);
        QString second;
        overwritten = writePngFile(picture, kept, &second);
    }
    EXPECT_FALSE(written);
    // The disk took the first bytes and refused the rest, as a full one
    // does: the reason is the system's, not a short count's "Unknown error".
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG))) << error.toStdString();
    EXPECT_FALSE(overwritten);
    EXPECT_EQ(filesIn(folder), QStringList{"kept.png"}) << "no temporary file and no partial file";
    EXPECT_EQ(QImage(kept), keptPicture);

    EXPECT_FALSE(writePngFile(picture, folder.filePath("no-such-folder/x.png"), &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// Holds each export write until released, so a test can look at the window
// while a file is being written. A test that stops early lets the writes
// still held go before the semaphore does.
struct HeldWrites {
    HeldWrites() { sem_init(&release, 0, 0); }
    ~HeldWrites()
    {
        if (window) {
            for (int i = started.load(); i > 0; --i) {
                letOneGo();
            }
            window->waitForRunningWrites();
        }
        sem_destroy(&release);
    }

    void install(MainWindow& target)
    {
        window = &target;
        target.writeExportFile = [this](const QImage& picture, const QString& path, QString* error) {
            started.fetch_add(1);
            sem_wait(&release);
            return writePngFile(picture, path, error);
        };
    }
    void letOneGo() { sem_post(&release); }

    std::atomic<int> started{0};
    sem_t release;
    QPointer<MainWindow> window;
};

} // namespace

TEST_F(MainWindowTest, TheWindowStaysResponsiveWhileTheFileIsWritten)
{
    HeldWrites held;
    held.install(*window);
    loadPhoto(300, 200);
    ASSERT_TRUE(settle());
    const QString target = folder.filePath("held.png");
    window->exportTo(target);
    ASSERT_TRUE(waitUntil([&held] { return held.started.load() == 1; }));

    // The write runs; the event loop goes on: a timer fires, and a slider
    // moved now renders and shows its preview.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1);
    dragSlider("exposure_contrastSlider", 50);
    const quint64 request = window->newestPreviewRequest();
    ASSERT_TRUE(waitUntil([this, request, &ticks] {
        return ticks >= 5 && window->runningJobCount() == 0 && !window->lastPreviewResult().isNull() &&
               window->newestPreviewRequest() == request;
    }));
    EXPECT_EQ(window->lastPreviewResult(), renderLikeAJob(previewSource, currentSettings));
    EXPECT_EQ(window->runningWriteCount(), 1);
    EXPECT_TRUE(busy()) << "the file is not complete yet";
    EXPECT_EQ(boxes->count("Export Successfully"), 0) << "no box before the file is complete";
    EXPECT_FALSE(QFileInfo::exists(target));

    held.letOneGo();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(busy());
    EXPECT_EQ(boxes->count("Export Successfully"), 1);
    EXPECT_EQ(QImage(target).size(), QSize(300, 200));
    EXPECT_EQ(filesIn(folder), (QStringList{"held.png", "photo.png"})) << "no temporary file remains";
}

TEST_F(MainWindowTest, ClosingTheWindowWaitsForTheFileBeingWritten)
{
    HeldWrites held;
    held.install(*window);
    loadPhoto(300, 200);
    const QString target = folder.filePath("at-close.png");
    window->exportTo(target);
    ASSERT_TRUE(waitUntil([&held] { return held.started.load() == 1; }));
    // Let the write go only once the window is already going.
    std::thread releaser([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.letOneGo();
    });
    window.reset();
    releaser.join();
    EXPECT_EQ(QImage(target).size(), QSize(300, 200)) << "the file was complete when the window had gone";
    EXPECT_EQ(filesIn(folder), (QStringList{"at-close.png", "photo.png"}));
}

namespace {

// The two ways to end the program: closing the window, and File > Exit
// answered with "Yes".
enum class Ending { closeWindow, exitYes };

const char* endingName(Ending ending)
{
    return ending == Ending::closeWindow ? "close" : "Exit, Yes";
}

} // namespace

class EndingDuringAnExport : public MainWindowTest {
protected:
    // A window of its own for each case, whose loop ends into exits and
    // whose boxes note whether the window was still on screen.
    void freshWindow()
    {
        window.reset();
        window = std::make_unique<MainWindow>();
        exits.clear();
        shownBoxes.clear();
        window->exitEventLoop = [this](int code) { exits.push_back(code); };
        window->runMessageBox = [this](QMessageBox& box) {
            shownBoxes.push_back({box.windowTitle(), window->isVisible()});
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == QStringLiteral("Yes")) {
                    button->click();
                }
            }
            return int(QMessageBox::Yes);
        };
        window->show();
        serveEvents();
    }

    void end(Ending ending)
    {
        if (ending == Ending::closeWindow) {
            EXPECT_FALSE(window->close()) << "the window stays while its file is unfinished";
        } else {
            widget<QAction>(*window, "actionExit")->trigger();
        }
    }

    // The window is on screen, busy, and says why it has not gone.
    void expectFinishing()
    {
        serveEvents();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(busy());
        auto* notice = window->findChild<QLabel*>(QStringLiteral("exportFinishingNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().contains(QStringLiteral("being finished"))) << notice->text().toStdString();
        EXPECT_TRUE(exits.empty()) << "the program has not ended yet";
        // Nothing new starts now.
        for (const char* command : {"Export_Photo", "btn_Add", "btn_Clear"}) {
            EXPECT_FALSE(widget<QWidget>(*window, command)->isEnabled()) << command;
        }
        EXPECT_FALSE(widget<QAction>(*window, "actionAdd_Photo")->isEnabled());
        dragSlider("exposure_contrastSlider", 40);
        EXPECT_FALSE(window->previewRenderScheduled());
    }

    // The program ended once the file was complete, and no box came.
    void expectEndedWithTheFile(const QString& target, QSize size)
    {
        ASSERT_TRUE(waitUntil([this] { return !exits.empty(); }));
        EXPECT_EQ(exits, std::vector<int>{0});
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(QImage(target).size(), size) << "the file is complete";
        ASSERT_TRUE(settle());
        EXPECT_EQ(exits.size(), 1u);
    }

    int boxesTitled(const QString& title) const
    {
        return int(std::count_if(shownBoxes.begin(), shownBoxes.end(),
                                 [&title](const std::pair<QString, bool>& box) { return box.first == title; }));
    }

    std::vector<int> exits;
    // Title, and whether the window was on screen.
    std::vector<std::pair<QString, bool>> shownBoxes;
};

TEST_F(EndingDuringAnExport, WhileTheFileIsWrittenTheWindowWaitsForIt)
{
    for (const Ending ending : {Ending::closeWindow, Ending::exitYes}) {
        SCOPED_TRACE(endingName(ending));
        freshWindow();
        HeldWrites held;
        held.install(*window);
        loadPhoto(300, 200);
        ASSERT_TRUE(settle());
        const QString target = folder.filePath(QStringLiteral("while-writing.png"));
        QFile::remove(target);
        window->exportTo(target);
        ASSERT_TRUE(waitUntil([&held] { return held.started.load() == 1; }));
        end(ending);
        expectFinishing();
        EXPECT_FALSE(QFileInfo::exists(target));
        held.letOneGo();
        expectEndedWithTheFile(target, QSize(300, 200));
        EXPECT_EQ(boxesTitled("Export Successfully"), 0);
        EXPECT_EQ(int(shownBoxes.size()), ending == Ending::exitYes ? 1 : 0) << "the exit question only";
        window.reset();
        EXPECT_EQ(filesIn(folder), (QStringList{"photo.png", "while-writing.png"}));
    }
}

TEST_F(EndingDuringAnExport, WhileThePhotoRendersTheWindowWaitsForItsFile)
{
    for (const Ending ending : {Ending::closeWindow, Ending::exitYes}) {
        SCOPED_TRACE(endingName(ending));
        freshWindow();
        loadPhoto(900, 600);
        ASSERT_TRUE(settle());
        // Tone mapping and local contrast make the render take a while.
        widget<QPushButton>(*window, "tmButton")->click();
        widget<QPushButton>(*window, "lcButton")->click();
        ASSERT_TRUE(settle());
        const QString target = folder.filePath(QStringLiteral("while-rendering.png"));
        QFile::remove(target);
        window->exportTo(target);
        ASSERT_GT(window->runningJobCount(), 0);
        // No event has been served: the render's result cannot be here yet.
        end(ending);
        expectFinishing();
        expectEndedWithTheFile(target, QSize(900, 600));
        EXPECT_EQ(boxesTitled("Export Successfully"), 0);
        window.reset();
    }
}

TEST_F(EndingDuringAnExport, AFileThatFailsIsToldWhileTheWindowIsStillThere)
{
    freshWindow();
    HeldWrites held;
    window->writeExportFile = [&held](const QImage&, const QString&, QString* error) {
        held.started.fetch_add(1);
        sem_wait(&held.release);
        *error = QStringLiteral("No space left on device");
        return false;
    };
    loadPhoto(300, 200);
    ASSERT_TRUE(settle());
    window->exportTo(folder.filePath(QStringLiteral("refused.png")));
    ASSERT_TRUE(waitUntil([&held] { return held.started.load() == 1; }));
    end(Ending::closeWindow);
    expectFinishing();
    held.letOneGo();
    ASSERT_TRUE(waitUntil([this] { return !exits.empty(); }));
    ASSERT_EQ(boxesTitled("Export Failed"), 1);
    EXPECT_TRUE(shownBoxes.back().second) << "the box stood on the window";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(exits, std::vector<int>{0});
}

namespace {

// Holds each export write until released, or until its thread is asked to
// stop; then the real writer runs, and sees that request itself. Going, it
// lets the writes still held go.
struct StoppableWrites {
    struct State {
        std::atomic<int> started{0};
        std::atomic<bool> released{false};
    };

    ~StoppableWrites() { state->released = true; }

    void install(MainWindow& target)
    {
        target.writeExportFile = [state = state](const QImage& picture, const QString& path, QString* error) {
            state->started.fetch_add(1);
            while (!state->released.load() && !QThread::currentThread()->isInterruptionRequested()) {
                QThread::msleep(1);
            }
            return writePngFile(picture, path, error);
        };
    }

    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace

// Ending again while the window waits for its file asks whether to stop the
// export: "No" goes on waiting, "Yes" ends at once, and the file that was
// there before is left as it was, with no part of the new one beside it.
TEST_F(EndingDuringAnExport, ASecondEndingAsksWhetherToStopTheExport)
{
    struct Case {
        const char* what;
        Ending second;
        bool stop;
        bool duringTheRender;
    };
    const Case cases[] = {
        {"close again, No", Ending::closeWindow, false, false},
        {"Exit, No", Ending::exitYes, false, false},
        {"close again, Yes, while written", Ending::closeWindow, true, false},
        {"Exit, Yes, while written", Ending::exitYes, true, false},
        {"close again, Yes, while rendered", Ending::closeWindow, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWindow();
        std::vector<QString> questions;
        window->runMessageBox = [this, &questions, &c](QMessageBox& box) {
            shownBoxes.push_back({box.windowTitle(), window->isVisible()});
            // The exit question is answered Yes, the stop question as the case says.
            const bool exitQuestion = box.windowTitle() == QStringLiteral("Exit Tip");
            if (!exitQuestion) {
                questions.push_back(box.text());
            }
            const QString answer = exitQuestion || c.stop ? QStringLiteral("Yes") : QStringLiteral("No");
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == answer) {
                    button->click();
                }
            }
            return int(answer == QStringLiteral("Yes") ? QMessageBox::Yes : QMessageBox::No);
        };
        StoppableWrites writes;
        writes.install(*window);
        loadPhoto(900, 600);
        ASSERT_TRUE(settle());
        if (c.duringTheRender) {
            widget<QPushButton>(*window, "tmButton")->click();
            widget<QPushButton>(*window, "lcButton")->click();
            ASSERT_TRUE(settle());
        }
        const QString target = folder.filePath(QStringLiteral("kept.png"));
        const QImage kept = makePhoto(30, 20, 77);
        ASSERT_TRUE(writePngFile(kept, target));
        window->exportTo(target);
        if (!c.duringTheRender) {
            ASSERT_TRUE(waitUntil([&writes] { return writes.state->started.load() == 1; }));
        }
        end(Ending::closeWindow);
        expectFinishing();
        ASSERT_TRUE(questions.empty()) << "the first ending asks nothing";
        end(c.second);
        ASSERT_EQ(questions.size(), 1u) << "the second ending asks";
        EXPECT_TRUE(questions[0].contains(QStringLiteral("Stop"))) << questions[0].toStdString();
        if (!c.stop) {
            expectFinishing();
            writes.state->released = true;
            expectEndedWithTheFile(target, QSize(900, 600));
            window.reset();
            continue;
        }
        EXPECT_EQ(exits, std::vector<int>{0}) << "ended at once";
        if (c.duringTheRender) {
            EXPECT_GT(window->runningJobCount(), 0) << "without waiting for the render";
            // The loop's end does not wait for it either.
            QMetaObject::invokeMethod(window.get(), "prepareForExit", Qt::DirectConnection);
            EXPECT_GT(window->runningJobCount(), 0);
        }
        EXPECT_EQ(QImage(target), kept);
        EXPECT_EQ(filesIn(folder), (QStringList{"kept.png", "photo.png"}));
        window.reset();
        EXPECT_EQ(QImage(target), kept) << "nor written later";
        EXPECT_EQ(filesIn(folder), (QStringList{"kept.png", "photo.png"}));
        EXPECT_EQ(exits, std::vector<int>{0});
    }
}

// While the window waits, what it no longer takes looks so, and the line
// says how many files it waits for.
TEST_F(EndingDuringAnExport, WhatTheWaitingWindowDoesNotTakeLooksDisabled)
{
    freshWindow();
    window->resize(1150, 900);
    HeldWrites held;
    held.install(*window);
    loadPhoto(300, 200);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    // A line is in the status bar from the start, so that the waiting line
    // moves nothing.
    window->statusBar()->showMessage(QStringLiteral(" "));
    serveEvents();

    // Every widget that shows something, in the parts the waiting window no
    // longer takes.
    auto* ui = window->findChild<QWidget*>(QStringLiteral("centralwidget"));
    ASSERT_NE(ui, nullptr);
    QList<QWidget*> shown;
    for (const char* part : {"menuWidget", "listView_widget", "rightWidget", "widget1"}) {
        for (QWidget* w : widget<QWidget>(*window, part)->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(w);
            const bool drawsSomething = qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w) ||
                                        qobject_cast<QLineEdit*>(w) ||
                                        (label && (!label->text().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull()));
            if (drawsSomething && w->isVisibleTo(window.get()) && !w->visibleRegion().isEmpty()) {
                shown.append(w);
            }
        }
    }
    ASSERT_GT(shown.size(), 20);
    const auto looks = [this](QWidget* w) {
        const QRect area(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    };
    std::vector<QImage> enabled;
    for (QWidget* w : shown) {
        enabled.push_back(looks(w));
    }

    window->exportTo(folder.filePath(QStringLiteral("first.png")));
    window->exportTo(folder.filePath(QStringLiteral("second.png")));
    ASSERT_TRUE(waitUntil([&held] { return held.started.load() == 1; }));
    end(Ending::closeWindow);
    serveEvents();
    for (int i = 0; i < shown.size(); ++i) {
        EXPECT_NE(looks(shown[i]), enabled[i]) << shown[i]->objectName().toStdString() << " looks as it did";
    }
    auto* notice = window->findChild<QLabel*>(QStringLiteral("exportFinishingNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(),
              QStringLiteral("The exported files are being finished. Lumivex closes as soon as they are complete."));
    held.letOneGo();
    const QString one = QStringLiteral("The exported file is being finished. Lumivex closes as soon as it is complete.");
    EXPECT_TRUE(waitUntil([notice, &one] { return notice->text() == one; })) << notice->text().toStdString();
    EXPECT_TRUE(exits.empty());
    ASSERT_TRUE(waitUntil([&held] { return held.started.load() == 2; }));
    held.letOneGo();
    ASSERT_TRUE(waitUntil([this] { return !exits.empty(); }));
}

TEST_F(MainWindowTest, AFailedWriteIsReportedAndLeavesNoTemporaryFile)
{
    loadPhoto(300, 200);
    ASSERT_TRUE(settle());
    const QString target = folder.filePath("too-big.png");
    {
        // The limit holds until the write has failed and been reported.
        const FileSizeLimit limit(32 * 1024);
        ASSERT_TRUE(limit.applied);
        window->exportTo(target);
        ASSERT_TRUE(settle());
    }
    ASSERT_EQ(boxes->count("Export Failed"), 1);
    const QString text = boxes->boxes.back().text;
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(target)));
    EXPECT_TRUE(text.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << text.toStdString();
    EXPECT_EQ(boxes->count("Export Successfully"), 0);
    EXPECT_FALSE(busy());
    EXPECT_EQ(filesIn(folder), QStringList{"photo.png"});
}

namespace {

// Answers the next save dialog with name (typed into it) and accepts it.
void acceptNextSaveDialog(const QString& name)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        dialog->selectFile(name);
        // accept() is protected; the dialog's own way of accepting.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        poll->stop();
        poll->deleteLater();
    });
    poll->start(5);
}

} // namespace

TEST_F(MainWindowTest, TheSaveDialogAsksBeforeAReplacedExtensionOverwritesAFile)
{
    loadPhoto(200, 150);
    ASSERT_TRUE(settle());
    const QString existing = folder.filePath("shot.png");
    ASSERT_TRUE(writePngFile(makePhoto(20, 10), existing));
    const QImage before(existing);

    // "shot.jpg" would be written as shot.png, which is there: asked, and No
    // keeps it.
    boxes->answer = QMessageBox::No;
    acceptNextSaveDialog(folder.filePath("shot.jpg"));
    widget<QToolButton>(*window, "Export_Photo")->click();
    ASSERT_EQ(boxes->count("Replace File"), 1);
    EXPECT_TRUE(boxes->boxes.back().text.contains(QDir::toNativeSeparators(existing)));
    EXPECT_TRUE(exportPath.isEmpty());
    ASSERT_TRUE(settle());
    EXPECT_EQ(QImage(existing), before);

    boxes->answer = QMessageBox::Yes;
    acceptNextSaveDialog(folder.filePath("shot.jpg"));
    widget<QToolButton>(*window, "Export_Photo")->click();
    EXPECT_EQ(exportPath, existing);
    ASSERT_TRUE(settle());
    EXPECT_EQ(boxes->count("Export Successfully"), 1);
    EXPECT_EQ(QImage(existing).size(), QSize(200, 150));

    // A name without an extension gets .png from the dialog itself.
    acceptNextSaveDialog(folder.filePath("plain"));
    widget<QToolButton>(*window, "Export_Photo")->click();
    EXPECT_EQ(exportPath, folder.filePath("plain.png"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(QImage(folder.filePath("plain.png")).size(), QSize(200, 150));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("shot.jpg")));
}

namespace {

// What stands at a name without following it: the kind of file, and the
// text of a link.
struct NodeState {
    mode_t kind = 0;
    dev_t device = 0;
    QString linkText;
    bool operator==(const NodeState& other) const
    {
        return kind == other.kind && device == other.device && linkText == other.linkText;
    }
};

NodeState nodeAt(const QString& path)
{
    struct stat status {};
    NodeState state;
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0) {
        state.kind = status.st_mode & S_IFMT;
        state.device = status.st_rdev;
        state.linkText = QFileInfo(path).symLinkTarget();
    }
    return state;
}

bool makeLink(const QString& target, const QString& name)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0;
}

// A socket bound to path while it lives.
struct BoundSocket {
    explicit BoundSocket(const QString& path)
    {
        descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        bound = descriptor >= 0 && std::size_t(name.size()) < sizeof address.sun_path
                && (std::memcpy(address.sun_path, name.constData(), std::size_t(name.size())), true)
                && ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    int descriptor = -1;
    bool bound = false;
};

// Standard output turned to another file while it lives, then back.
class StandardOutputAs {
public:
    explicit StandardOutputAs(int descriptor)
    {
        std::fflush(stdout);
        saved = ::dup(1);
        redirected = saved >= 0 && ::dup2(descriptor, 1) == 1;
    }
    ~StandardOutputAs()
    {
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, 1);
            ::close(saved);
        }
    }
    bool redirected = false;

private:
    int saved = -1;
};

} // namespace

// An export whose name leads to something that is not a regular file:
// one box names it with the words the open side uses, nothing renders, and
// the pipe, the socket, the folder or the link is left as it was (no
// temporary file stays either).
TEST_F(MainWindowTest, AnExportOverSomethingThatIsNotAFileIsRefusedAndLeavesItAlone)
{
    loadPhoto(300, 200);
    ASSERT_TRUE(settle());
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe.png")).constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("elsewhere-pipe")).constData(), 0644), 0);
    ASSERT_TRUE(makeLink(folder.filePath("elsewhere-pipe"), folder.filePath("link-to-pipe.png")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.png"));
    ASSERT_TRUE(makeLink(folder.filePath("folder.png"), folder.filePath("link-to-folder.png")));
    const BoundSocket socket(folder.filePath("socket.png"));
    ASSERT_TRUE(socket.bound);
    ASSERT_TRUE(makeLink(folder.filePath("loop-b.png"), folder.filePath("loop-a.png")));
    ASSERT_TRUE(makeLink(folder.filePath("loop-a.png"), folder.filePath("loop-b.png")));

    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"pipe.png", "it is a named pipe (FIFO), not a regular file."},
        {"link-to-pipe.png", "it is a named pipe (FIFO), not a regular file."},
        {"folder.png", "it is a folder, not a picture file."},
        {"link-to-folder.png", "it is a folder, not a picture file."},
        {"socket.png", "it is a socket, not a regular file."},
        {"loop-a.png", "its path leads into a loop of symbolic links."},
    };
    for (const auto& c : cases) {
        const QString target = folder.filePath(QString::fromLatin1(c.name));
        const QStringList before = filesIn(folder);
        const NodeState node = nodeAt(target);
        const std::size_t shown = boxes->boxes.size();
        window->exportTo(target);
        ASSERT_TRUE(settle());
        ASSERT_EQ(boxes->boxes.size(), shown + 1) << c.name;
        EXPECT_EQ(boxes->boxes.back().title, "Export Failed") << c.name;
        EXPECT_EQ(boxes->boxes.back().text,
                  QStringLiteral("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(target), c.why))
            << c.name;
        EXPECT_TRUE(nodeAt(target) == node) << c.name << " was changed";
        EXPECT_EQ(filesIn(folder), before) << c.name;
        EXPECT_FALSE(busy());
    }
    EXPECT_EQ(boxes->count("Export Successfully"), 0);
}

// Device nodes of the test's own (the null device's numbers), bare and
// behind a link: refused, and the node is still the node.
TEST_F(MainWindowTest, AnExportOverADeviceIsRefusedAndLeavesTheDeviceAlone)
{
    const QString device = folder.filePath("dev.png");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "this process may not make a device node: " << std::strerror(errno);
    }
    loadPhoto(300, 200);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(makeLink(device, folder.filePath("link-to-dev.png")));
    for (const char* name : {"dev.png", "link-to-dev.png"}) {
        const QString target = folder.filePath(QString::fromLatin1(name));
        const std::size_t shown = boxes->boxes.size();
        window->exportTo(target);
        ASSERT_TRUE(settle());
        ASSERT_EQ(boxes->boxes.size(), shown + 1) << name;
        EXPECT_EQ(boxes->boxes.back().text, QStringLiteral("\"%1\" could not be written: it is a device, not a regular "
                                                           "file.")
                                                .arg(QDir::toNativeSeparators(target)))
            << name;
        const NodeState node = nodeAt(device);
        EXPECT_EQ(node.kind, mode_t(S_IFCHR)) << name;
        EXPECT_EQ(node.device, makedev(1, 3)) << name;
    }
    EXPECT_EQ(boxes->count("Export Successfully"), 0);
}

// A link to /proc/self/fd/1 stands for whatever the program's standard
// output is: a pipe, or a file it writes its log to. Neither is replaced.
TEST_F(MainWindowTest, AnExportThroughALinkToStandardOutputIsRefused)
{
    loadPhoto(300, 200);
    ASSERT_TRUE(settle());
    const QString link = folder.filePath("stdout.png");
    ASSERT_TRUE(makeLink(QStringLiteral("/proc/self/fd/1"), link));

    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const QString logPath = folder.filePath("log.txt");
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    ASSERT_EQ(log.write("the program's log\n"), 18);
    log.flush();
    const struct {
        const char* name;
        int descriptor;
    } cases[] = {{"standard output a pipe", pipeEnds[1]}, {"standard output a file", log.handle()}};
    for (const auto& c : cases) {
        const std::size_t shown = boxes->boxes.size();
        {
            const StandardOutputAs output(c.descriptor);
            ASSERT_TRUE(output.redirected) << c.name;
            window->exportTo(link);
            ASSERT_TRUE(settle());
        }
        ASSERT_EQ(boxes->boxes.size(), shown + 1) << c.name;
        EXPECT_EQ(boxes->boxes.back().title, "Export Failed") << c.name;
        EXPECT_TRUE(boxes->boxes.back().text.startsWith(
            QStringLiteral("\"%1\" could not be written: ").arg(QDir::toNativeSeparators(link))))
            << c.name;
    }
    log.close();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    QFile written(logPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("the program's log\n"));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QStringLiteral("/proc/self/fd/1"));
    EXPECT_EQ(boxes->count("Export Successfully"), 0);
}

// The writer itself judges the name again (it may have changed since the
// export started); a regular file behind a link is still replaced, whole.
TEST(PngFileWriterTest, OnlyARegularFileIsReplaced)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage picture = noisePicture(40, 30, 7);
    const QString pipe = folder.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    QString error;
    EXPECT_FALSE(writePngFile(picture, pipe, &error));
    EXPECT_EQ(error, "it is a named pipe (FIFO), not a regular file.");
    EXPECT_EQ(nodeAt(pipe).kind, mode_t(S_IFIFO));

    const QString file = folder.filePath("real.png");
    ASSERT_TRUE(noisePicture(4, 4, 1).save(file, "PNG"));
    const QString link = folder.filePath("link.png");
    ASSERT_TRUE(makeLink(file, link));
    ASSERT_TRUE(writePngFile(picture, link, &error)) << error.toStdString();
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB888), picture);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), file);
    EXPECT_EQ(filesIn(folder), (QStringList{"link.png", "real.png"}));
}

namespace {

// Someone who may write in the export's folder swaps a link to another file
// (the victim) in at the export's name while the writer works: put in at one
// step, taken out again at a later one or left.
struct LinkRace {
    QString target;
    QString victim;
    PngWriteStep placeAt;
    bool takenOut;
    PngWriteStep takeOutAt;
    QString temporarySeen;
};

LinkRace* race = nullptr;

void raceTheWriter(PngWriteStep step, const QString& temporaryPath)
{
    if (step == PngWriteStep::TemporaryOpened) {
        race->temporarySeen = temporaryPath;
    }
    const QByteArray target = QFile::encodeName(race->target);
    if (step == race->placeAt) {
        ::unlink(target.constData());
        makeLink(race->victim, race->target);
    } else if (race->takenOut && step == race->takeOutAt) {
        ::unlink(target.constData());
    }
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Whatever a link swapped in at the name points to is never written: the
// name given is the one replaced, by a rename that does not follow a link.
// A link still there when the file is complete is refused; one that comes
// after that last look is replaced itself.
TEST(PngFileWriterTest, ALinkSwappedInWhileWritingNeverLeadsTheFileElsewhere)
{
    const QImage picture = noisePicture(64, 48, 3);
    const QString replacedByLink = QStringLiteral("the file was replaced by a link while it was written");
    struct Case {
        const char* what;
        PngWriteStep placeAt;
        bool takenOut;
        PngWriteStep takeOutAt;
        bool written;
    };
    const Case cases[] = {
        {"in before the temporary file, out once it is there", PngWriteStep::TargetChecked, true,
         PngWriteStep::TemporaryOpened, true},
        {"in once the temporary file is there, left", PngWriteStep::TemporaryOpened, false,
         PngWriteStep::TemporaryOpened, false},
        {"in after the last look at the name", PngWriteStep::CommitNameChecked, false,
         PngWriteStep::CommitNameChecked, true},
    };
    for (const Case& c : cases) {
        for (const bool fileThere : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fileThere ? ", over a file" : ", no file yet"));
            QTemporaryDir folder;
            ASSERT_TRUE(folder.isValid());
            const QString target = folder.filePath("out.png");
            const QString victim = folder.filePath("victim.txt");
            {
                QFile file(victim);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("not to be touched\n");
            }
            if (fileThere) {
                ASSERT_TRUE(writePngFile(noisePicture(4, 4, 1), target));
            }
            const QByteArray victimBefore = contentsOf(victim);
            LinkRace racing{target, victim, c.placeAt, c.takenOut, c.takeOutAt, QString()};
            race = &racing;
            setPngWriteHook(raceTheWriter);
            QString error;
            const bool written = writePngFile(picture, target, &error);
            setPngWriteHook(nullptr);
            race = nullptr;

            EXPECT_EQ(contentsOf(victim), victimBefore);
            EXPECT_EQ(nodeAt(victim).kind, mode_t(S_IFREG));
            EXPECT_EQ(written, c.written) << error.toStdString();
            if (c.written) {
                EXPECT_EQ(nodeAt(target).kind, mode_t(S_IFREG)) << "the name itself holds the file";
                EXPECT_EQ(QImage(target).convertToFormat(QImage::Format_RGB888), picture);
            } else {
                EXPECT_EQ(error, replacedByLink);
                EXPECT_EQ(nodeAt(target).kind, mode_t(S_IFLNK)) << "the link is left as it is";
                EXPECT_EQ(QFileInfo(target).symLinkTarget(), victim);
            }
            EXPECT_FALSE(racing.temporarySeen.isEmpty());
            EXPECT_EQ(filesIn(folder), (QStringList{"out.png", "victim.txt"})) << "no temporary file left";
        }
    }
}

// The file written keeps the permissions of the one it replaces; a new one
// gets what the umask gives any new file.
TEST(PngFileWriterTest, TheFileKeepsThePermissionsItWouldHave)
{
    struct Case {
        bool fileThere;
        mode_t before;
        mode_t mask;
        mode_t after;
    };
    const Case cases[] = {
        {true, 0640, 022, 0640},
        {true, 0604, 077, 0604},
        {false, 0, 027, 0640},
        {false, 0, 022, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "before " << c.before << " umask " << c.mask);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString target = folder.filePath("out.png");
        const QByteArray name = QFile::encodeName(target);
        if (c.fileThere) {
            ASSERT_TRUE(writePngFile(noisePicture(4, 4, 1), target));
            ASSERT_EQ(::chmod(name.constData(), c.before), 0);
        }
        const mode_t previous = ::umask(c.mask);
        QString error;
        const bool written = writePngFile(noisePicture(16, 8, 2), target, &error);
        ::umask(previous);
        ASSERT_TRUE(written) << error.toStdString();
        struct stat status {};
        ASSERT_EQ(::lstat(name.constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after) << std::oct << (status.st_mode & 07777);
        EXPECT_EQ(filesIn(folder), QStringList{"out.png"});
    }
}

// A heavy preset's export on a machine that has too little memory left for
// it: refused before anything renders, with one box naming the file and the
// memory available; the photo and the panel stay as they were, and a
// lighter preset still exports with that same memory. (A 24 MP photo with
// Piazza and 300 MB available, scaled to a 3.8 MP photo and 110 MiB: Piazza's
// edge-preserving tone mapping takes about 32 bytes a pixel, 131 MiB here; a
// preset without it a few MB beyond the render's two pictures, 91 MiB even
// when the block pool does not hold them.)
TEST_F(MainWindowTest, AnExportThatWouldNotFitInMemoryIsRefusedBeforeItRenders)
{
    const QString photo = loadPhoto(2400, 1600);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    auto* list = widget<QListWidget>(*window, "listWidget");
    emit list->clicked(list->model()->index(5, 0));
    ASSERT_TRUE(settle());
    ASSERT_EQ(presetName(5), std::string("Piazza"));
    const kxengine::ProcessingSettings piazza = currentSettings;
    const QImage shownBefore = window->lastPreviewResult();

    const std::size_t available = std::size_t(110) << 20;
    window->measureAvailableMemory = [available] { return std::optional<std::size_t>(available); };
    const QString target = folder.filePath("piazza.png");
    boxes->boxes.clear();
    window->exportTo(target);
    EXPECT_EQ(window->runningJobCount(), 0) << "a render started";
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0].title, "Export Failed");
    const QString text = boxes->boxes[0].text;
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(target))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLocale().formattedDataSize(qint64(available)))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(busy());
    EXPECT_EQ(window->loadedImagePath(), QFileInfo(photo).filePath());
    EXPECT_TRUE(window->isFromPreset());
    EXPECT_TRUE(currentSettings == piazza);
    EXPECT_EQ(window->lastPreviewResult(), shownBefore);

    // Aozora runs no stage that takes memory of its own.
    emit list->clicked(list->model()->index(6, 0));
    ASSERT_TRUE(settle());
    boxes->boxes.clear();
    const QString lighter = folder.filePath("aozora.png");
    window->exportTo(lighter);
    ASSERT_TRUE(settle());
    EXPECT_EQ(boxes->count("Export Failed"), 0);
    EXPECT_EQ(boxes->count("Export Successfully"), 1);
    EXPECT_EQ(QImage(lighter).size(), QSize(2400, 1600));
}

// Exports render one at a time: one asked for while another renders is
// judged when its own render would start, with the memory the first has given
// back by then, not while the first still holds its share.
TEST_F(MainWindowTest, AQueuedExportIsJudgedByTheMemoryThereIsWhenItsTurnComes)
{
    loadPhoto(1200, 800);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());

    // While a render runs, too little is left for any second render beside it.
    window->measureAvailableMemory = [this] {
        const std::size_t mib = window->runningJobCount() > 0 ? 1 : 8192;
        return std::optional<std::size_t>(mib << 20);
    };
    boxes->boxes.clear();
    const QString first = folder.filePath("first.png");
    const QString second = folder.filePath("second.png");
    window->exportTo(first);
    ASSERT_EQ(window->runningJobCount(), 1);
    window->exportTo(second);
    ASSERT_TRUE(settle());
    EXPECT_EQ(boxes->count("Export Failed"), 0);
    EXPECT_EQ(boxes->count("Export Successfully"), 2);
    EXPECT_EQ(QImage(first).size(), QSize(1200, 800));
    EXPECT_EQ(QImage(second).size(), QSize(1200, 800));
    EXPECT_FALSE(busy());
}
