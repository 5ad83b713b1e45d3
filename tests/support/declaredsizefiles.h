// Tiny picture files that declare a huge size in their headers, for tests
// and measurements of the size limit: a JPEG whose frame header says
// width x height, and a PNG whose image data holds only its first rows.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace declaredsize {

// A small JPEG whose frame header declares width x height: the toolkit's
// JPEG of a few pixels with the size in its SOF0 segment rewritten.
inline QByteArray jpegDeclaring(int width, int height)
{
    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "JPEG", 50);
    const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) {
        return QByteArray();
    }
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline QByteArray bigEndian32(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return bigEndian32(quint32(data.size())) + body + bigEndian32(pngCrc(body));
}

// An 8-bit RGB PNG declaring width x height whose image data holds only its
// first rows, all zero.
inline QByteArray pngDeclaring(int width, int height)
{
    const QByteArray header = bigEndian32(quint32(width)) + bigEndian32(quint32(height)) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray rows(4 * (1 + 3 * width), '\0');
    // qCompress puts the length in front of the zlib stream.
    const QByteArray data = qCompress(rows, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
           pngChunk("IEND", QByteArray());
}

} // namespace declaredsize
