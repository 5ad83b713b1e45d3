// Reading the file of a photo the user opens into a picture. Only a regular
// file is opened (a named pipe would block the window, a device or a folder
// holds no picture), an empty one is refused as empty, and a picture larger
// than the size limit is refused from its header, before it is decoded. The
// picture comes as the file stores it: the toolkit's own turn by the EXIF
// orientation is off, since the image sources turn every photo by it once.
#pragma once

#include <cstddef>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "app/filerefusaltext.h"

struct PhotoRead {
    // The file's bytes, read once: the picture was decoded from them and the
    // image sources read the metadata from them, so that all of it is one
    // file even when the path is given another while the photo opens.
    QByteArray bytes;
    // The file as it was read; empty when it was not.
    std::optional<kxengine::FileStamp> stamp;
    // Null when the file gave no picture; failure then says why, in words
    // that end a sentence ("the file is empty.").
    QImage picture;
    QString failure;
    // The decoder filled in part of the picture it could not read.
    bool damaged = false;
};

// Only a photo is decoded: a file whose content is of a format the window
// does not open (see isPhotoFormat) is refused before anything is decoded.
// A file that changes while it is read is refused (changedWhileOpened).
// seed is the picture to decode into (its buffer is reused when it fits).
// availableBytes is the memory the machine can give (empty: unknown).
PhotoRead readPhotoFile(const QString& path, QImage seed, std::optional<std::size_t> availableBytes);

// Whether QImageReader's name of a format is one of the photo formats the
// window opens: those of the open dialog, TIFF and WebP.
bool isPhotoFormat(const QByteArray& format);

// Whether path still leads to the file read, as it was then.
bool photoFileUnchanged(const QString& path, const PhotoRead& read);

// Why a photo whose file changed while it was opened is not opened.
QString changedWhileOpened();
