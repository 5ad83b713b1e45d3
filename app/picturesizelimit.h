// The largest picture the window opens, decided from the size its file
// declares before anything is decoded: at most largestPicturePixels, and no
// more than the memory the machine has available can hold while the photo
// is opened and previewed. What an export adds is judged by each export,
// for its own record, when it starts (exportmemory.h).
#pragma once

#include <cstddef>
#include <optional>

#include <QSize>

constexpr long long largestPicturePixels = 250'000'000;

// What opening a photo takes per pixel at its peak: the photo as decoded,
// the upright copy the views show and the full-size source's samples, with
// the load's passing copies. Measured with bench_openmemory open (the load,
// the thumbnail chain) on generated JPEGs: 7.0 B/px at 8660 x 5774, 6.3 at
// 6000 x 4000 once the export blocks' warm-up is taken off (24 B/px there;
// the warm-up only takes what is to spare, a quarter of what is available).
constexpr std::size_t openPhotoBytesPerPixel = 8;
// Previewing: two preview renders at once (MainWindow::previewJobLimit) of
// the heaviest record on a preview of at most 1000 x 1000 pixels, 59 MB each
// by the export estimate (exportmemory.h) for that size with no pooled block.
constexpr std::size_t previewingBytes = std::size_t(120) << 20;

enum class PictureFit { Fits, TooManyPixels, TooLittleMemory };

// The memory opening and previewing a photo of size take, its file's
// fileBytes held while it is read.
std::size_t memoryForPicture(QSize size, std::size_t fileBytes = 0);

// An empty available figure (the system does not say) checks the pixel
// count only. A size that is not valid fits: the decode decides.
PictureFit pictureFit(QSize size, std::optional<std::size_t> availableBytes, std::size_t fileBytes = 0);
