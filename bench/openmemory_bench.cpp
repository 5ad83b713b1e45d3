// Memory and time of opening one photo in the window, as a user opens it:
// loadImage, then the thumbnail chain and the export warm-up to their end,
// optionally followed by a full-size export. Prints the time of the load
// call, the boxes the window showed, and the peak resident memory above
// what the process held before the load (VmHWM, reset before the load).
//
//   bench_openmemory_bench make KIND WIDTH HEIGHT FILE   (writes a test file)
//     KIND: declared-jpeg, declared-png (tiny files declaring the size),
//           zero-png (all-black pixels), photo-jpeg (photo-like pixels)
//   bench_openmemory_bench open FILE [--export]
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QThread>

#include <sys/resource.h>

#include "app/mainwindow.h"
#include "bench/renderbenchsupport.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/engine/enginestartup.h"
#include "support/declaredsizefiles.h"

namespace {

bool writeBytes(const char* path, const QByteArray& bytes)
{
    QFile file(QString::fromLocal8Bit(path));
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int make(const std::string& kind, int width, int height, const char* path)
{
    bool written = false;
    if (kind == "declared-jpeg") {
        written = writeBytes(path, declaredsize::jpegDeclaring(width, height));
    } else if (kind == "declared-png") {
        written = writeBytes(path, declaredsize::pngDeclaring(width, height));
    } else if (kind == "zero-png") {
        QImage black(width, height, QImage::Format_RGB32);
        black.fill(Qt::black);
        written = black.save(QString::fromLocal8Bit(path), "PNG");
    } else if (kind == "photo-jpeg") {
        written = renderbench::generatedPhoto(width, height).save(QString::fromLocal8Bit(path), "JPEG", 90);
    }
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", path);
    }
    return written ? 0 : 1;
}

void serveFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
}

// Until the thumbnails are in (or the load was refused) and the pool has
// stopped filling (the warm-up thread is done).
void waitForTheLoadToSettle(MainWindow& window)
{
    for (int waited = 0; waited < 120000 && !window.loadedImagePath().isEmpty() && window.thumbnailCount() < 25;
         waited += 50) {
        serveFor(50);
    }
    std::size_t kept = ~std::size_t(0);
    while (kept != kxengine::blockpool::statistics().keptBytes) {
        kept = kxengine::blockpool::statistics().keptBytes;
        serveFor(500);
    }
}

int open(const char* path, bool exportToo)
{
    MainWindow window;
    window.runMessageBox = [](QMessageBox& box) {
        std::printf("box: %s: %s\n", qPrintable(box.windowTitle()), qPrintable(box.text()));
        return int(QMessageBox::Ok);
    };
    serveFor(200);
    const long before = processstatus::statusValue("VmRSS");
    if (!processstatus::resetPeakResident()) {
        std::fprintf(stderr, "the kernel keeps no resettable peak\n");
    }
    QElapsedTimer timer;
    timer.start();
    window.loadImage(QImage(), QString::fromLocal8Bit(path));
    const qint64 loadMs = timer.elapsed();
    waitForTheLoadToSettle(window);
    const long openPeak = processstatus::statusValue("VmHWM");
    std::printf("load call %lld ms; opened: %s; peak %ld MB above %ld MB before; resident after %ld MB\n",
                static_cast<long long>(loadMs), window.loadedImagePath().isEmpty() ? "no" : "yes",
                (openPeak - before) / 1024, before / 1024, processstatus::statusValue("VmRSS") / 1024);
    if (exportToo && !window.loadedImagePath().isEmpty()) {
        timer.restart();
        window.exportTo(QDir::temp().filePath(QStringLiteral("lumivex_openmemory_export.png")));
        while (window.runningJobCount() > 0 || window.runningWriteCount() > 0) {
            serveFor(50);
        }
        serveFor(200);
        std::printf("export %lld ms; peak with the export %ld MB above the same start\n",
                    static_cast<long long>(timer.elapsed()), (processstatus::statusValue("VmHWM") - before) / 1024);
        QFile::remove(QDir::temp().filePath(QStringLiteral("lumivex_openmemory_export.png")));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("process peak %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kxengine::initialiseEngine();
    if (argc == 6 && std::strcmp(argv[1], "make") == 0) {
        return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "open") == 0) {
        return open(argv[2], argc == 4 && std::strcmp(argv[3], "--export") == 0);
    }
    std::fprintf(stderr, "usage: %s make KIND WIDTH HEIGHT FILE | open FILE [--export]\n", argv[0]);
    return 2;
}
