// Interleaved RGB storage: R, G, B per pixel, rows packed with no gap, in one
// 16-byte aligned block. 8-bit samples enter every statistic as value × 257.
#pragma once

#include "kxengine/core/alignedblock.h"
#include "kxengine/core/channelview.h"
#include "kxengine/core/imagedatas.h"

namespace kxengine {

template <typename T>
class ChunkyRGBData : virtual public ImageDatas {
public:
    AlignedBlock samples{16};
    T* data = nullptr;
    ChannelView<T> r;
    ChannelView<T> g;
    ChannelView<T> b;

    ChunkyRGBData() = default;
    ~ChunkyRGBData() override;
    ChunkyRGBData(const ChunkyRGBData&) = delete;
    ChunkyRGBData& operator=(const ChunkyRGBData&) = delete;

    // Same size: nothing changes. A block of the same byte count is kept,
    // bytes included, when only the shape changes. Zero or negative size, or
    // a failed allocation: empty, width and height −1.
    void allocate(int width, int height) override;
    void rotate(int degrees) override;
    void hflip() override;
    void vflip() override;

    void computeHistogram(double& sumR, double& sumG, double& sumB, int& count, LUT<unsigned>& histogram,
                          int compression) const override;
    void sumSpotWhiteBalance(double& reds, double& greens, double& blues, int& redCount, int& greenCount,
                             int& blueCount, const PixelCoordinateList& redPoints,
                             const PixelCoordinateList& greenPoints, const PixelCoordinateList& bluePoints,
                             int transform) const override;
    void averageUnclipped(double& avgR, double& avgG, double& avgB) const override;

    void copyData(ChunkyRGBData<T>* dest) const;

private:
    void releaseBuffers();
    void pointViews();
};

extern template class ChunkyRGBData<unsigned char>;

} // namespace kxengine
