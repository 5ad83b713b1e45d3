// The three pictures the application renders from one photo, built the way
// its window builds them: the 184 x 100 thumbnail (scaled smoothly to fill,
// then cut around the centre), the preview (longer side at most 1000 pixels)
// and the photo itself. Shared by the render tests and the render benchmark.
#pragma once

#include <QImage>

namespace photosources {

constexpr int thumbnailWidth = 184;
constexpr int thumbnailHeight = 100;
constexpr int previewLimit = 1000;

// Wider than 1.84: height 100 and the middle 184 columns; else width 184 and
// the middle 100 rows.
inline QImage thumbnailPicture(const QImage& photo)
{
    const double ratio = static_cast<double>(photo.width()) / photo.height();
    if (ratio > static_cast<double>(thumbnailWidth) / thumbnailHeight) {
        const QImage scaled = photo.scaledToHeight(thumbnailHeight, Qt::SmoothTransformation);
        return scaled.copy((scaled.width() - thumbnailWidth) / 2, 0, thumbnailWidth, thumbnailHeight);
    }
    const QImage scaled = photo.scaledToWidth(thumbnailWidth, Qt::SmoothTransformation);
    return scaled.copy(0, (scaled.height() - thumbnailHeight) / 2, thumbnailWidth, thumbnailHeight);
}

inline QImage previewPicture(const QImage& photo)
{
    const int w = photo.width();
    const int h = photo.height();
    if (w > previewLimit) {
        return h >= w ? photo.scaledToHeight(previewLimit, Qt::SmoothTransformation)
                      : photo.scaledToWidth(previewLimit, Qt::SmoothTransformation);
    }
    if (h > previewLimit) {
        return photo.scaledToHeight(previewLimit, Qt::SmoothTransformation);
    }
    return photo;
}

} // namespace photosources
