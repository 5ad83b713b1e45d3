// PNG export through libpng: level 0, no filter, one png_write_row per row of
// the RGB888 picture. libpng reports errors by longjmp, so everything it can
// jump over lives outside encodeRows, which holds no object with a destructor.
#include "app/pngfilewriter.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>

#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include "app/filerefusaltext.h"
#include "kxengine/core/regularfile.h"

namespace {

// Bytes handed to the kernel between two starts of their writeback.
constexpr qint64 writebackStep = qint64(8) << 20;

struct Sink {
    QFile* file;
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

std::atomic<PngWriteHook> writeHook{nullptr};

void reachStep(PngWriteStep step, const QString& temporaryPath)
{
    if (const PngWriteHook hook = writeHook.load()) {
        hook(step, temporaryPath);
    }
}

// The process's umask, read without changing it (umask(2) can only be read
// by setting it, which races with other threads making files).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) {
                    return static_cast<mode_t>(mask & 0777);
                }
            }
        }
    }
    return 022;
}

// A file that is there keeps its permissions; a new one gets what creating
// it would have given.
mode_t modeFor(const QByteArray& target)
{
    struct stat status {};
    if (::lstat(target.constData(), &status) == 0 && S_ISREG(status.st_mode)) {
        return status.st_mode & 0777;
    }
    return 0666 & ~currentUmask();
}

// The bytes' file until it is renamed to the target: made exclusively under
// a fresh name beside the target (so nothing already there, a link least of
// all, is opened), and removed unless renamed.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        closeFile();
        if (!name.isEmpty()) {
            ::unlink(name.constData());
        }
    }

    // False with error set when no file could be made.
    bool create(const QByteArray& target, mode_t mode, QString* error)
    {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray candidate = target + '.';
            for (int i = 0; i < 6; ++i) {
                candidate += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
            }
            // Private while it is written: the final bits come once it is ours.
            descriptor = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (descriptor >= 0) {
                name = candidate;
                if (::fchmod(descriptor, mode) != 0) {
                    *error = qt_error_string(errno);
                    return false;
                }
                return true;
            }
            if (errno != EEXIST) {
                *error = qt_error_string(errno);
                return false;
            }
        }
        *error = qt_error_string(EEXIST);
        return false;
    }

    int handle() const { return descriptor; }
    QString path() const { return QFile::decodeName(name); }

    // Everything written reaches the disk before the name may point at it.
    bool syncAndClose(QString* error)
    {
        int result = 0;
        do {
#if defined(__linux__)
            result = ::fdatasync(descriptor);
#else
            result = ::fsync(descriptor);
#endif
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            *error = qt_error_string(errno);
            return false;
        }
        if (!closeFile()) {
            *error = qt_error_string(errno);
            return false;
        }
        return true;
    }

    // rename(2) replaces whatever is at target now, a link included, and
    // never follows it.
    bool renameTo(const QByteArray& target, QString* error)
    {
        if (::rename(name.constData(), target.constData()) != 0) {
            *error = qt_error_string(errno);
            return false;
        }
        name.clear();
        return true;
    }

private:
    bool closeFile()
    {
        if (descriptor < 0) {
            return true;
        }
        const int result = ::close(descriptor);
        descriptor = -1;
        return result == 0 || errno == EINTR;
    }

    QByteArray name;
    int descriptor = -1;
};

// The target's name judged again just before the rename: it must still be
// the file (or the nothing) that was judged, not a link put there since.
QString commitRefusal(const QString& targetPath)
{
    const QString replacedByLink = QStringLiteral("the file was replaced by a link while it was written");
    struct stat status {};
    if (::lstat(QFile::encodeName(targetPath).constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        return replacedByLink;
    }
    const WriteTargetCheck atCommit = checkExportTarget(targetPath);
    if (atCommit.path != targetPath) {
        return atCommit.path.isEmpty() ? atCommit.refusal : replacedByLink;
    }
    return QString();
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

void setPngWriteHook(PngWriteHook hook)
{
    writeHook.store(hook);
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
    const QByteArray targetName = QFile::encodeName(target.path);
    reachStep(PngWriteStep::TargetChecked, QString());
    // The temporary file sits beside the target; it is removed unless renamed.
    TemporaryFile temporary;
    QString why;
    if (!temporary.create(targetName, modeFor(targetName), &why)) {
        return fail(why);
    }
    reachStep(PngWriteStep::TemporaryOpened, temporary.path());
    // libpng hands over whole chunks: no second buffer in between.
    QFile file;
    if (!file.open(temporary.handle(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        return fail(file.errorString());
    }
    Sink sink{&file, QString(), 0, 0};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, noteError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(png ? &png : nullptr, nullptr);
        return fail(QStringLiteral("not enough memory"));
    }
    png_set_write_fn(png, &sink, writeBytes, flushBytes);
    const bool encoded = encodeRows(png, info, rows);
    png_destroy_write_struct(&png, &info);
    file.close();
    if (!encoded) {
        return fail(sink.failure.isEmpty() ? QStringLiteral("the PNG encoder failed") : sink.failure);
    }
    if (stopAsked()) {
        return fail(QStringLiteral("the export was stopped"));
    }
    if (!temporary.syncAndClose(&why)) {
        return fail(why);
    }
    // Something else may have taken the name while the rows were written.
    why = commitRefusal(target.path);
    if (!why.isEmpty()) {
        return fail(why);
    }
    reachStep(PngWriteStep::CommitNameChecked, temporary.path());
    if (!temporary.renameTo(targetName, &why)) {
        return fail(why);
    }
    return true;
}
