// JPEG files of a test's own picture that carry the EXIF block of one of the
// metadata fixtures (tests/metadata/fixtures, written by exiftool): the
// toolkit encodes the pixels, the fixture's APP1 "Exif" segment goes right
// after the start-of-image marker. Shared by the image-source and window tests.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

namespace exifjpeg {

inline QString fixturePath(const char* name)
{
    return QStringLiteral("tests/metadata/fixtures/") + QString::fromLatin1(name);
}

// The whole APP1 segment (marker and length included) holding "Exif\0\0",
// or empty when the file has none before its scan.
inline QByteArray exifSegment(const QByteArray& jpeg)
{
    int at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        if (marker == 0xDA || at + 2 + length > jpeg.size()) {
            break;
        }
        if (marker == 0xE1 && jpeg.mid(at + 4, 6) == QByteArray("Exif\0\0", 6)) {
            return jpeg.mid(at, 2 + length);
        }
        at += 2 + length;
    }
    return QByteArray();
}

// picture as a JPEG carrying the APP1 segment exif; empty on failure.
inline QByteArray jpegWithExif(const QImage& picture, const QByteArray& exif, int quality = 95)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (exif.isEmpty() || !picture.save(&buffer, "JPEG", quality) || encoded.size() < 2) {
        return QByteArray();
    }
    return encoded.left(2) + exif + encoded.mid(2);
}

// picture as a JPEG carrying the EXIF block of the JPEG file at path.
inline QByteArray jpegWithExifOfFile(const QImage& picture, const QString& path, int quality = 95)
{
    QFile source(path);
    return source.open(QIODevice::ReadOnly) ? jpegWithExif(picture, exifSegment(source.readAll()), quality)
                                            : QByteArray();
}

// picture as a JPEG carrying the EXIF block of the named fixture.
inline QByteArray jpegWithExifOf(const QImage& picture, const char* fixture, int quality = 95)
{
    return jpegWithExifOfFile(picture, fixturePath(fixture), quality);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace exifjpeg
