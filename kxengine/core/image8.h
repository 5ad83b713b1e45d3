// Interleaved 8-bit RGB image: the decoded picture of the standard image
// source. Samples 0 … 255; every conversion and statistic reads them × 257.
#pragma once

#include "kxengine/core/imageclass.h"

namespace kxengine {

class Image8 : public ImageClass<Image8, IImage8> {
public:
    Image8() = default;
    // Allocates; on failure the image stays empty (width and height −1).
    Image8(int width, int height);
    ~Image8() override;

    void extractRegion(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* target,
                       const PreviewRegion& region) const override;
    const char* getTypeName() const override;
    int getBitsPerSample() const override { return 8; }
    // 8: the row's bytes; 16: each byte × 257; other sizes write nothing.
    // asFloat is not read.
    void getScanline(int row, void* buffer, int bitsPerSample, bool asFloat = false) const override;
    // The buffer is width 32-bit pixels 0x??RRGGBB, the toolkit's RGB row;
    // the other arguments and the sample format are not read.
    void setScanline(int row, const void* buffer, int bitsPerSample, int samplesPerPixel = 3) override;

protected:
    void setRowFromRgb32(int row, const void* pixels) override;
    std::size_t scanlineInputBytes(int rowWidth, int samplesPerPixel) const override;
};

} // namespace kxengine
