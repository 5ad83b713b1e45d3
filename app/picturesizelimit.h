// The largest picture the window opens, decided from the size its file
// declares before anything is decoded: at most largestPicturePixels, and no
// more than the memory the machine has available can hold while the photo
// is open and rendered at full size for an export.
#pragma once

#include <cstddef>
#include <optional>

#include <QSize>

constexpr long long largestPicturePixels = 250'000'000;

// What an open photo holds per pixel (the photo as decoded, the upright copy
// the views show, the full-size source's samples, with the load's passing
// copies) and what its full-size render adds at its peak (the float working
// picture, the Lab planes, the result and its 8-bit rows). Measured: open
// and export together take about 30 bytes per pixel with the default
// record (24 and 64 MP), about 42 with the heaviest presets; the sum here
// leaves room above that.
constexpr std::size_t openPhotoBytesPerPixel = 16;
constexpr std::size_t fullRenderBytesPerPixel = 32;

enum class PictureFit { Fits, TooManyPixels, TooLittleMemory };

// The memory a photo of size needs open and at its export's peak.
std::size_t memoryForPicture(QSize size);

// An empty available figure (the system does not say) checks the pixel
// count only. A size that is not valid fits: the decode decides.
PictureFit pictureFit(QSize size, std::optional<std::size_t> availableBytes);
