// Shared helpers of the pipeline tests: small generated pictures wrapped in
// standard image sources, and a source that reports its own deletion.
#pragma once

#include <atomic>
#include <cstdint>

#include <QImage>

#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"

namespace pipelinetest {

// Pixel (x, y) is (x * 7 + y, x + y * 5, x * y) modulo 256: every sample differs.
inline QImage patternPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb((x * 7 + y) & 255, (x + y * 5) & 255, (x * y) & 255);
        }
    }
    return picture;
}

inline QImage flatPicture(int width, int height, QRgb colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

class TrackedSource : public kxengine::StdImageSource {
public:
    explicit TrackedSource(std::atomic<int>& destroyed) : destroyed(destroyed) {}
    ~TrackedSource() override { ++destroyed; }

private:
    std::atomic<int>& destroyed;
};

// A loaded source of the pattern; the caller owns its one reference.
inline kxengine::StdImageSource* patternSource(int width, int height)
{
    QImage picture = patternPicture(width, height);
    int error = -1;
    return kxengine::openImageSource(&picture, "pattern.png", false, &error);
}

} // namespace pipelinetest
