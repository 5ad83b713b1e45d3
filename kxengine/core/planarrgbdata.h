// Planar RGB storage: three planes of T (float or unsigned short) in one
// 16-byte aligned block, one row table per plane. Samples nominally
// 0 … 65535 (float samples may lie outside).
#pragma once

#include "kxengine/core/alignedblock.h"
#include "kxengine/core/imagedatas.h"
#include "kxengine/core/rowtable.h"

#include <cstddef>

namespace kxengine {

template <typename T>
class PlanarRGBData : virtual public ImageDatas {
public:
    AlignedBlock samples{16};
    // Bytes per row: width × sizeof(T) rounded up to a multiple of 16.
    std::size_t rowStride = 0;
    std::size_t planeStride = 0;
    T* data = nullptr;
    RowTable<T> r;
    RowTable<T> g;
    RowTable<T> b;

    PlanarRGBData() = default;
    ~PlanarRGBData() override;
    PlanarRGBData(const PlanarRGBData&) = delete;
    PlanarRGBData& operator=(const PlanarRGBData&) = delete;

    // Same size: nothing changes. Zero or negative size, or a failed
    // allocation: empty, width and height −1. New samples are not cleared.
    void allocate(int width, int height) override;
    // 90 and 270 (clockwise) into fresh buffers, 180 in place; other values
    // do nothing. A quarter turn that cannot allocate leaves the image empty.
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

    // dest becomes an exact copy of the samples; prints an error and leaves
    // dest empty when it cannot be allocated. dest must not be null.
    void copyData(PlanarRGBData<T>* dest) const;

private:
    void releaseBuffers();
    void swapBuffers(PlanarRGBData& other) noexcept;
};

extern template class PlanarRGBData<float>;
extern template class PlanarRGBData<unsigned short>;

} // namespace kxengine
