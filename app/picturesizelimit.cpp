/*
 * Judges a picture by its declared size alone: the pixel count first, then, when a memory figure
 * is given, the estimated bytes.
 */
#include "app/picturesizelimit.h"

#include <algorithm>

std::size_t memoryForPicture(QSize size, std::size_t fileBytes)
{
    const std::size_t pixels = std::size_t(std::max(size.width(), 0)) * std::size_t(std::max(size.height(), 0));
    return pixels * openPhotoBytesPerPixel + previewingBytes + fileBytes;
}

PictureFit pictureFit(QSize size, std::optional<std::size_t> availableBytes, std::size_t fileBytes)
{
    if (!size.isValid() || size.isEmpty()) {
        return PictureFit::Fits;
    }
    // Widened before multiplying: 50000 x 50000 would overflow int. Exactly 250,000,000 pixels
    // still pass.
    if (static_cast<long long>(size.width()) * size.height() > largestPicturePixels) {
        return PictureFit::TooManyPixels;
    }
    if (availableBytes && memoryForPicture(size, fileBytes) > *availableBytes) {
        return PictureFit::TooLittleMemory;
    }
    return PictureFit::Fits;
}
