// Export's file: the .png name it is written under, the PNG itself (every
// pixel as rendered, no compression), the temporary file that never stays
// behind, and the writer thread that keeps the window responsive and that
// closing the window waits for.
#include "mainwindowtestsupport.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <random>
#include <semaphore.h>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "app/exportfilename.h"
#include "app/pngfilewriter.h"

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
    EXPECT_FALSE(error.isEmpty());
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
    EXPECT_TRUE(boxes->boxes.back().text.contains(QDir::toNativeSeparators(target)));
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
