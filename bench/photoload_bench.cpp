// Loading a 24 MP camera JPEG (6000 x 4000) the way the window does: the
// decode, then the metadata each of the three image sources reads
// (thumbnail, preview, full size), for the EXIF block of the camera fixture
// (orientation 6, GPS, thumbnail IFD; argument 0) and of the Nikon
// maker-note fixture (argument 1). The metadata read is reported against the
// decode of the same file measured in the same run; the full-size source
// (copy, metadata, quarter turn) is timed too.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "tests/support/exifjpeg.h"

namespace {

// A photo-like picture: smooth gradients with a little texture.
QImage photoLikePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int texture = ((x * 7 + y * 13) ^ (x >> 3)) & 15;
            row[x] = qRgb((x * 200 / width + texture) & 255, (y * 220 / height + texture) & 255,
                          (90 + (x + y) * 60 / (width + height)) & 255);
        }
    }
    return picture;
}

// Written once per run into the temporary folder: the picture with the EXIF
// block of the fixture.
QString writePhoto(const char* fixture)
{
    static const QImage picture = photoLikePicture(6000, 4000);
    const QString target = QDir::temp().filePath(QStringLiteral("lumivex_photoload_bench_") + fixture);
    const QString source = QStringLiteral(LUMIVEX_SOURCE_DIR) + "/tests/metadata/fixtures/" + fixture;
    return exifjpeg::writeFile(target, exifjpeg::jpegWithExifOfFile(picture, source, 90)) ? target : QString();
}

const QString& photoPath(int which = 0)
{
    static const QString camera = writePhoto("camera_mm.jpg");
    static const QString nikon = writePhoto("note_nikon.jpg");
    return which == 0 ? camera : nikon;
}

QImage decode()
{
    QImageReader reader(photoPath());
    return reader.read();
}

void BM_DecodeJpeg(benchmark::State& state)
{
    if (photoPath().isEmpty()) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    for (auto _ : state) {
        QImage picture = decode();
        benchmark::DoNotOptimize(picture.constBits());
    }
}

// The three reads of one load (one per image source).
void BM_ReadMetadataOfOneLoad(benchmark::State& state)
{
    const std::string path = photoPath(static_cast<int>(state.range(0))).toUtf8().toStdString();
    std::size_t seen = 0;
    for (auto _ : state) {
        for (int source = 0; source < 3; ++source) {
            const kxengine::FramesData data(path);
            seen += data.frameCount() + data.getMake(0).size();
        }
    }
    benchmark::DoNotOptimize(seen);
    if (seen == 0) {
        state.SkipWithError("the photo gave no metadata");
    }
}

// The full-size source from the decoded picture: the pixel copy, its
// metadata and the quarter turn of orientation 6 (argument 1), or the copy
// alone under a name that carries no metadata (argument 0).
void BM_OpenFullSizeSource(benchmark::State& state)
{
    kxengine::initialiseEngine();
    const QImage picture = decode().convertToFormat(QImage::Format_RGB32);
    const std::string path = state.range(0) ? photoPath().toUtf8().toStdString() : std::string("unturned.png");
    for (auto _ : state) {
        QImage copy = picture;
        int error = 0;
        kxengine::StdImageSource* source = kxengine::openImageSource(&copy, path, false, &error);
        if (!source) {
            state.SkipWithError("the loader refused the picture");
            return;
        }
        source->releaseReference();
    }
}

} // namespace

BENCHMARK(BM_DecodeJpeg)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMetadataOfOneLoad)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFullSizeSource)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
