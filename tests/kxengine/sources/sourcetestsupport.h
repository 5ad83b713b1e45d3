// Shared helpers of the image-source tests: generated pictures and sources
// whose stored image a test can replace.
#pragma once

#include <cstdint>
#include <random>

#include <QImage>

#include "kxengine/core/image8.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/sources/stdimagesource.h"

namespace sourcetest {

// Deterministic pixels; byte values cover the whole 0 … 255 range.
inline QImage randomPicture(int width, int height, unsigned seed, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(width, height, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(byte(rng), byte(rng), byte(rng));
        }
    }
    return format == QImage::Format_RGB32 ? picture : picture.convertToFormat(format);
}

// A source whose image a test swaps for one of its own kind.
class InjectableSource : public kxengine::StdImageSource {
public:
    void replaceImage(kxengine::ImageIO* replacement)
    {
        delete image;
        image = replacement;
    }
};

// The engine tables (histogram curve among them) are built once.
inline void ensureEngine()
{
    kxengine::initialiseEngine();
}

} // namespace sourcetest
