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

// How many times larger the photo is than the thumbnail's pixels: the scale
// of the thumbnail's renders (1 for a photo no larger than the thumbnail).
inline double thumbnailScale(const QImage& photo)
{
    const double ratio = static_cast<double>(photo.width()) / photo.height();
    const double scale = ratio > static_cast<double>(thumbnailWidth) / thumbnailHeight
                             ? static_cast<double>(photo.height()) / thumbnailHeight
                             : static_cast<double>(photo.width()) / thumbnailWidth;
    return scale > 1.0 ? scale : 1.0;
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

// The same for the preview: the ratio of the longer sides.
inline double previewScale(const QImage& photo)
{
    const QImage preview = previewPicture(photo);
    const int photoSide = photo.width() > photo.height() ? photo.width() : photo.height();
    const int previewSide = preview.width() > preview.height() ? preview.width() : preview.height();
    return photoSide > previewSide ? static_cast<double>(photoSide) / previewSide : 1.0;
}

} // namespace photosources
