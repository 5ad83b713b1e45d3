// Times an export as the window does it: the block pool set up and warmed
// for the loaded photo, the full-size render through ProcessImaging, then
// the PNG written by the window's writer (libpng, level 0, no filter, into a
// temporary file renamed at the end). For scale, in the same run: a plain
// copy of the three float planes, a plain copy of the 8-bit picture, and the
// toolkit's own PNG writer at quality 100 (what the window used before).
//
//   bench_export_bench [photo|-] [--repeat N] [--folder DIR]
//
// Without a photo a generated 6000 x 4000 one is used. The files go to DIR
// (default: the system's temporary folder) and are removed afterwards.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include "app/pngfilewriter.h"
#include "bench/renderbenchsupport.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/core/renderblockwarmup.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;
using namespace renderbench;

namespace {

// Reads and writes the picture's bytes once; best of a few passes.
double pictureCopyMilliseconds(const QImage& picture)
{
    const std::size_t bytes = static_cast<std::size_t>(picture.sizeInBytes());
    std::vector<uchar> target(bytes, 0);
    double best = 1e300;
    for (int pass = 0; pass < 3; ++pass) {
        const Clock::time_point start = Clock::now();
        std::memcpy(target.data(), picture.constBits(), bytes);
        best = std::min(best, millisecondsSince(start));
    }
    if (target[bytes / 2] == 1 && target[bytes / 3] == 2) {
        std::puts("");
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::string photoPath;
    int repeat = 3;
    QString folder = QDir::tempPath();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--folder" && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
        } else if (arg != "-") {
            photoPath = arg;
        }
    }
    initialiseEngine();
    QImage photo;
    if (!loadPhoto(photoPath, photo)) {
        return 1;
    }
    StdImageSource* full = openSource(photo, photoPath);
    if (!full) {
        return 1;
    }
    int width = 0;
    int height = 0;
    full->fullDimensions(width, height, 0);
    std::printf("photo %d x %d (%s), default record, %d export(s), files in %s\n", width, height,
                photoPath.c_str(), repeat, qPrintable(folder));

    blockpool::setLimit(blockpool::limitForPictures(width, height, 2));
    const Clock::time_point warmStart = Clock::now();
    warmRenderBlocks(width, height);
    std::printf("warm-up of the blocks after the load (its own thread in the window): %.1f ms\n",
                millisecondsSince(warmStart));

    const ProcessingSettings record;
    const QString target = QDir(folder).filePath(QStringLiteral("lumivex-export-bench.png"));
    std::vector<double> renders;
    std::vector<double> writes;
    QImage picture;
    for (int i = 0; i < repeat; ++i) {
        std::vector<RunTraceEntry> steps;
        renders.push_back(renderOnce(full, record, picture, steps));
        if (picture.isNull()) {
            std::fprintf(stderr, "the render failed\n");
            return 1;
        }
        const Clock::time_point start = Clock::now();
        QString error;
        if (!writePngFile(picture, target, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(target), qPrintable(error));
            return 1;
        }
        writes.push_back(millisecondsSince(start));
        std::printf("export %d: render %8.2f ms, PNG write %7.2f ms\n", i + 1, renders.back(), writes.back());
    }
    const qint64 fileBytes = QFileInfo(target).size();

    // The toolkit's writer on the same picture, as before.
    const QString viaQt = QDir(folder).filePath(QStringLiteral("lumivex-export-bench-qt.png"));
    const Clock::time_point qtStart = Clock::now();
    QImageWriter writer(viaQt, "PNG");
    writer.setQuality(100);
    const bool qtWritten = writer.write(picture);
    const double qtWrite = millisecondsSince(qtStart);
    const qint64 qtBytes = QFileInfo(viaQt).size();
    QFile::remove(viaQt);
    QFile::remove(target);
    full->releaseReference();

    const double planes = planeCopyMilliseconds(width, height);
    const double bytesCopy = pictureCopyMilliseconds(picture);
    const double bestRender = *std::min_element(renders.begin(), renders.end());
    const double bestWrite = *std::min_element(writes.begin(), writes.end());
    std::printf("plane copy (3 float planes): %.2f ms; 8-bit picture copy (%.1f MB): %.2f ms\n", planes,
                picture.sizeInBytes() / 1e6, bytesCopy);
    std::printf("full render: first %.2f ms, best %.2f ms = %.1f x the plane copy\n", renders.front(), bestRender,
                bestRender / planes);
    std::printf("PNG write (libpng, %.1f MB file): best %.2f ms = %.1f x the plane copy, %.1f x the 8-bit copy\n",
                fileBytes / 1e6, bestWrite, bestWrite / planes, bestWrite / bytesCopy);
    std::printf("toolkit PNG writer at quality 100 (%s, %.1f MB file): %.2f ms = %.1f x the libpng write\n",
                qtWritten ? "written" : "failed", qtBytes / 1e6, qtWrite, qtWrite / bestWrite);
    std::printf("render + write: best %.2f ms = %.1f x the plane copy\n", bestRender + bestWrite,
                (bestRender + bestWrite) / planes);
    return 0;
}
