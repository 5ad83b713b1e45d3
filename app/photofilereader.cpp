/*
 * Turns a path into a decoded picture or a sentence saying why there is none. The whole file goes
 * into memory first, framed by two stamps, and format, size and pixels are then all taken from
 * those bytes, not from the path. The checks run from cheap to costly: file type and length,
 * content format, declared size, decoding, decoded size. A refusal at any step returns a fresh
 * result holding just the reason. The stamp kept in a successful result lets photoFileUnchanged
 * compare the path with it later.
 */
#include "app/photofilereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QLocale>

#include <unistd.h>

#include "app/decoderwarnings.h"
#include "app/picturesizelimit.h"

namespace {

// What QImageReader calls the formats of the open dialog's list, TIFF and
// WebP; nothing else is decoded (a vector drawing, whatever its name, would
// be drawn at the size it declares, in seconds and gigabytes).
const QByteArray photoFormats[] = {"png", "jpeg", "jpg", "bmp", "webp", "pbm",
                                   "pgm", "ppm",  "xbm", "xpm", "tiff", "tif"};

// A 250 MP picture at 8 bytes a pixel, with room for its headers.
constexpr qint64 largestPhotoFileBytes = qint64(2000) << 20;

// A free function has no class context of its own, so the lookup names MainWindow's, and
// translations of these texts must be filed under it.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

QString sizeReason(QSize size, PictureFit fit, std::optional<std::size_t> availableBytes, std::size_t fileBytes)
{
    // Widened to double before multiplying, so a huge declared size cannot overflow int. 6000 x
    // 4000 gives 24.0.
    const double megapixels = double(size.width()) * double(size.height()) / 1e6;
    const QString picture = tr("the picture is %1 x %2 pixels (%3 megapixels)")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(megapixels, 0, 'f', 1);
    if (fit == PictureFit::TooManyPixels) {
        return tr("%1, more than the %2 megapixels Lumivex opens.").arg(picture).arg(largestPicturePixels / 1000000);
    }
    const QLocale locale;
    return tr("%1; opening it would take about %2 of memory, and this computer has %3 available.")
        .arg(picture, locale.formattedDataSize(qint64(memoryForPicture(size, fileBytes))),
             locale.formattedDataSize(qint64(availableBytes.value_or(0))));
}

// Starts from an empty PhotoRead, so bytes and a stamp already read are dropped with the failed
// attempt.
PhotoRead failed(const QString& reason)
{
    PhotoRead read;
    read.failure = reason;
    return read;
}

// The whole file at path into read.bytes, with the stamp it had; false, with
// read.failure, when it is no regular file, is empty, is too large to hold,
// or changed while it was read.
bool readWholeFile(const QString& path, std::optional<std::size_t> availableBytes, PhotoRead& read)
{
    const kxengine::RegularFile opened = kxengine::openRegularFile(QFile::encodeName(path).toStdString());
    if (opened.descriptor < 0) {
        read = failed(refusalReason(opened.refusal, opened.systemError));
        return false;
    }
    // Each return after a successful open goes through here, or the descriptor would leak.
    const auto done = [&opened](bool ok) {
        ::close(opened.descriptor);
        return ok;
    };
    if (opened.size == 0) {
        read = failed(tr("the file is empty."));
        return done(false);
    }
    const QLocale locale;
    // Checked before the buffer is allocated. The fixed limit, 2097152000, also stays below the
    // int maximum of 2147483647, which the cast in the resize relies on.
    if (opened.size > largestPhotoFileBytes
        || (availableBytes && std::size_t(opened.size) > *availableBytes)) {
        read = failed(tr("the file is %1, more than Lumivex can hold to read it.")
                          .arg(locale.formattedDataSize(opened.size)));
        return done(false);
    }
    // Taken before the first byte, so that a change of stamp during the reading shows in the
    // comparison at the end.
    read.stamp = kxengine::fileStampOf(opened.descriptor);
    read.bytes.resize(int(opened.size));
    qint64 got = 0;
    while (got < opened.size) {
        const ssize_t n = ::read(opened.descriptor, read.bytes.data() + got, std::size_t(opened.size - got));
        // A signal interrupted the call before it gave anything: the same offset is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            read = failed(QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char('.'));
            return done(false);
        }
        // The file ended short of its size at opening; got stays below it and the check after the
        // loop refuses the file.
        if (n == 0) {
            break;
        }
        got += n;
    }
    // One byte is asked for past the expected end: for a file of 100 bytes, getting a 101st means
    // it grew.
    char more = 0;
    const bool grew = got == opened.size && ::read(opened.descriptor, &more, 1) > 0;
    if (got != opened.size || grew || read.stamp != kxengine::fileStampOf(opened.descriptor)) {
        read = failed(changedWhileOpened());
        return done(false);
    }
    return done(true);
}

} // namespace

PhotoRead readPhotoFile(const QString& path, QImage seed, std::optional<std::size_t> availableBytes)
{
    PhotoRead read;
    if (!readWholeFile(path, availableBytes, read)) {
        return read;
    }
    // The buffer points at read.bytes without copying, so the bytes must stay unaltered while the
    // reader is in use.
    QBuffer buffer(&read.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // By what the bytes are, whatever the name says.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    if (!isPhotoFormat(format)) {
        const QString name = QString::fromLatin1(format.toUpper());
        return failed(format.isEmpty() ? tr("it is not a photo format Lumivex reads.")
                                       : tr("it is %1, not a photo format.").arg(name));
    }
    const std::size_t fileBytes = std::size_t(read.bytes.size());
    const QSize declared = reader.size();
    if (const PictureFit fit = pictureFit(declared, availableBytes, fileBytes); fit != PictureFit::Fits) {
        return failed(sizeReason(declared, fit, availableBytes, fileBytes));
    }

    // Moved, since a copy would share its pixels with seed and the first write would then allocate
    // a second buffer.
    read.picture = std::move(seed);
    {
        const DecoderWarnings warnings;
        if (!reader.read(&read.picture)) {
            return failed(reader.errorString() + QLatin1Char('.'));
        }
        // Asked while warnings still exists. Damage alone is no failure: the picture is returned
        // with the flag set.
        read.damaged = warnings.sawDamage();
    }
    // A reader that could not tell the size beforehand: the decoded one.
    if (const PictureFit fit = pictureFit(read.picture.size(), availableBytes, fileBytes); fit != PictureFit::Fits) {
        return failed(sizeReason(read.picture.size(), fit, availableBytes, fileBytes));
    }
    return read;
}

bool isPhotoFormat(const QByteArray& format)
{
    return std::find(std::begin(photoFormats), std::end(photoFormats), format.toLower()) != std::end(photoFormats);
}

bool photoFileUnchanged(const QString& path, const PhotoRead& read)
{
    const std::optional<kxengine::FileStamp> now = kxengine::fileStampAt(QFile::encodeName(path).toStdString());
    // Both stamps must exist, because two empty optionals would compare equal and pass a missing
    // file as unchanged.
    return now && read.stamp && *now == *read.stamp;
}

QString changedWhileOpened()
{
    return tr("the file changed while it was being opened; open it again once it is complete.");
}
