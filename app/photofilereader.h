// Reading the file of a photo the user opens into a picture. Only a regular
// file is opened (a named pipe would block the window, a device or a folder
// holds no picture), an empty one is refused as empty, and a picture larger
// than the size limit is refused from its header, before it is decoded. The
// picture comes as the file stores it: the toolkit's own turn by the EXIF
// orientation is off, since the image sources turn every photo by it once.
#pragma once

#include <cstddef>
#include <optional>

#include <QImage>
#include <QString>

#include "kxengine/core/regularfile.h"

struct PhotoRead {
    // Null when the file gave no picture; failure then says why, in words
    // that end a sentence ("the file is empty.").
    QImage picture;
    QString failure;
    // The decoder filled in part of the picture it could not read.
    bool damaged = false;
};

// seed is the picture to decode into (its buffer is reused when it fits).
// availableBytes is the memory the machine can give (empty: unknown).
PhotoRead readPhotoFile(const QString& path, QImage seed, std::optional<std::size_t> availableBytes);

// The words for a path that gives no regular file; systemError is the errno
// of the failing call (used for a SystemError).
QString refusalReason(kxengine::FileRefusal refusal, int systemError);
