// PNG export through libpng: level 0, no filter, one png_write_row per row of
// the RGB888 picture. libpng reports errors by longjmp, so everything it can
// jump over lives outside encodeRows, which holds no object with a destructor.
#include "app/pngfilewriter.h"

#include <png.h>

#if defined(__linux__)
#include <fcntl.h>
#endif

#include <csetjmp>

#include <QFile>
#include <QSaveFile>
#include <QThread>

#include "app/filerefusaltext.h"
#include "kxengine/core/regularfile.h"

namespace {

// Bytes handed to the kernel between two starts of their writeback.
constexpr qint64 writebackStep = qint64(8) << 20;

struct Sink {
    QSaveFile* file;
    QString failure;
    qint64 written = 0;
    qint64 flushedTo = 0;
};

// The file is synced to disk before its rename; starting the writeback of
// each few megabytes as they come lets the disk work while the rest is
// encoded, so the final sync has little left to wait for.
void startWriteback(Sink& sink)
{
#if defined(__linux__)
    if (sink.written - sink.flushedTo >= writebackStep) {
        sync_file_range(sink.file->handle(), sink.flushedTo, sink.written - sink.flushedTo, SYNC_FILE_RANGE_WRITE);
        sink.flushedTo = sink.written;
    }
#else
    (void)sink;
#endif
}

// A disk that fills up takes the first part of a write and says nothing;
// only the write of the rest fails, with the system's reason.
bool writeAll(Sink& sink, const char* data, qint64 length)
{
    while (length > 0) {
        const qint64 n = sink.file->write(data, length);
        if (n <= 0) {
            sink.failure = sink.file->error() != QFileDevice::NoError
                               ? sink.file->errorString()
                               : QStringLiteral("the file took no more bytes");
            return false;
        }
        data += n;
        length -= n;
        sink.written += n;
    }
    return true;
}

// The writer's thread asked to stop (the program is ending without the
// file): the write gives up, and the temporary file goes.
bool stopAsked()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void writeBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (stopAsked()) {
        sink->failure = QStringLiteral("the export was stopped");
        png_error(png, "stopped");
    }
    if (!writeAll(*sink, reinterpret_cast<const char*>(data), static_cast<qint64>(length))) {
        png_error(png, "write failed");
    }
    startWriteback(*sink);
}

void flushBytes(png_structp) {}

// libpng's own message for a failure that is not a write error.
void noteError(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    if (sink && sink->failure.isEmpty()) {
        sink->failure = QString::fromLatin1(message);
    }
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Big IDAT chunks: fewer chunk headers and CRC restarts for the same bytes.
constexpr png_size_t idatBytes = png_size_t(1) << 20;

bool encodeRows(png_structp png, png_infop info, const QImage& picture)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_buffer_size(png, idatBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width()), static_cast<png_uint_32>(picture.height()),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < picture.height(); ++y) {
        png_write_row(png, picture.constScanLine(y));
    }
    png_write_end(png, info);
    return true;
}

} // namespace

WriteTargetCheck checkExportTarget(const QString& path)
{
    const kxengine::WriteTarget target = kxengine::resolveWriteTarget(QFile::encodeName(path).toStdString());
    WriteTargetCheck check;
    if (target.refusal != kxengine::FileRefusal::None) {
        check.refusal = refusalReason(target.refusal, target.systemError);
    } else {
        check.path = QFile::decodeName(QByteArray::fromStdString(target.localName));
    }
    return check;
}

bool writePngFile(const QImage& picture, const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (picture.isNull()) {
        return fail(QStringLiteral("there is no picture to write"));
    }
    const QImage rows =
        picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    if (rows.isNull()) {
        return fail(QStringLiteral("not enough memory"));
    }

    // What the name leads to is replaced, and only when it is a file.
    const WriteTargetCheck target = checkExportTarget(path);
    if (target.path.isEmpty()) {
        return fail(target.refusal);
    }
    // The temporary file sits beside the target; it is removed unless committed.
    QSaveFile file(target.path);
    file.setDirectWriteFallback(false);
    // libpng hands over whole chunks: no second buffer in between.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return fail(file.errorString());
    }
    Sink sink{&file, QString(), 0, 0};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, noteError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(png ? &png : nullptr, nullptr);
        file.cancelWriting();
        return fail(QStringLiteral("not enough memory"));
    }
    png_set_write_fn(png, &sink, writeBytes, flushBytes);
    const bool encoded = encodeRows(png, info, rows);
    png_destroy_write_struct(&png, &info);
    if (!encoded) {
        file.cancelWriting();
        return fail(sink.failure.isEmpty() ? QStringLiteral("the PNG encoder failed") : sink.failure);
    }
    if (stopAsked()) {
        file.cancelWriting();
        return fail(QStringLiteral("the export was stopped"));
    }
    // Something else may have taken the name while the rows were written.
    const WriteTargetCheck atCommit = checkExportTarget(target.path);
    if (atCommit.path != target.path) {
        file.cancelWriting();
        return fail(atCommit.path.isEmpty() ? atCommit.refusal
                                            : QStringLiteral("the file was replaced by a link while it was written"));
    }
    if (!file.commit()) {
        return fail(file.errorString());
    }
    return true;
}
