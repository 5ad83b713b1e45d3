#include "app/photofilereader.h"

#include <cstring>

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QLocale>

#include <unistd.h>

#include "app/decoderwarnings.h"
#include "app/picturesizelimit.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

QString sizeReason(QSize size, PictureFit fit, std::optional<std::size_t> availableBytes)
{
    const double megapixels = double(size.width()) * double(size.height()) / 1e6;
    const QString picture = tr("the picture is %1 x %2 pixels (%3 megapixels)")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(megapixels, 0, 'f', 1);
    if (fit == PictureFit::TooManyPixels) {
        return tr("%1, more than the %2 megapixels Lumivex opens.").arg(picture).arg(largestPicturePixels / 1000000);
    }
    const QLocale locale;
    return tr("%1; editing it would take about %2 of memory, and this computer has %3 available.")
        .arg(picture, locale.formattedDataSize(qint64(memoryForPicture(size))),
             locale.formattedDataSize(qint64(availableBytes.value_or(0))));
}

PhotoRead failed(const QString& reason)
{
    PhotoRead read;
    read.failure = reason;
    return read;
}

} // namespace

QString refusalReason(kxengine::FileRefusal refusal, int systemError)
{
    using kxengine::FileRefusal;
    switch (refusal) {
    case FileRefusal::None:
        return QString();
    case FileRefusal::Missing:
        return tr("the file does not exist.");
    case FileRefusal::Folder:
        return tr("it is a folder, not a picture file.");
    case FileRefusal::NamedPipe:
        return tr("it is a named pipe (FIFO), not a regular file.");
    case FileRefusal::Device:
        return tr("it is a device, not a regular file.");
    case FileRefusal::Socket:
        return tr("it is a socket, not a regular file.");
    case FileRefusal::LinkLoop:
        return tr("its path leads into a loop of symbolic links.");
    case FileRefusal::NoPermission:
        return tr("you do not have permission to read it.");
    case FileRefusal::SystemError:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(systemError)) + QLatin1Char('.');
}

PhotoRead readPhotoFile(const QString& path, QImage seed, std::optional<std::size_t> availableBytes)
{
    const kxengine::RegularFile opened = kxengine::openRegularFile(QFile::encodeName(path).toStdString());
    if (opened.descriptor < 0) {
        return failed(refusalReason(opened.refusal, opened.systemError));
    }
    QFile file(path);
    if (!file.open(opened.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.descriptor);
        return failed(file.errorString() + QLatin1Char('.'));
    }
    if (opened.size == 0) {
        return failed(tr("the file is empty."));
    }

    QImageReader reader(&file);
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    if (const PictureFit fit = pictureFit(declared, availableBytes); fit != PictureFit::Fits) {
        return failed(sizeReason(declared, fit, availableBytes));
    }

    PhotoRead read;
    read.picture = std::move(seed);
    {
        const DecoderWarnings warnings;
        if (!reader.read(&read.picture)) {
            return failed(reader.errorString() + QLatin1Char('.'));
        }
        read.damaged = warnings.sawDamage();
    }
    // A reader that could not tell the size beforehand: the decoded one.
    if (const PictureFit fit = pictureFit(read.picture.size(), availableBytes); fit != PictureFit::Fits) {
        return failed(sizeReason(read.picture.size(), fit, availableBytes));
    }
    return read;
}
