// Planar 16-bit RGB image, samples 0 … 65535, with the same services as the
// other image classes.
#pragma once

#include "kxengine/core/imageclass.h"

namespace kxengine {

class Image16 : public ImageClass<Image16, IImage16> {
public:
    Image16() = default;
    // Allocates; on failure the image stays empty (width and height −1).
    Image16(int width, int height);
    ~Image16() override;

    // Every row through a transform of interleaved 16-bit RGB, in place. A null
    // transform, an empty image or a row buffer that cannot be allocated
    // changes nothing.
    void applyColorTransform(cmsHTRANSFORM transform);


    void extractRegion(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* target,
                       const PreviewRegion& region) const override;
    const char* getTypeName() const override;
    int getBitsPerSample() const override { return 16; }
    // 16: the samples; 8: each rounded to u ÷ 257; other sizes write nothing.
    // asFloat is not read.
    void getScanline(int row, void* buffer, int bitsPerSample, bool asFloat = false) const override;
    // By sample format: SAMPLEFORMAT_8 reads bytes × 257 (one grey byte per
    // pixel when samplesPerPixel is 1), SAMPLEFORMAT_16 reads 16-bit samples;
    // other formats read nothing. bitsPerSample is not read.
    void setScanline(int row, const void* buffer, int bitsPerSample, int samplesPerPixel = 3) override;

protected:
    void setRowFromRgb32(int row, const void* pixels) override;
    std::size_t scanlineInputBytes(int rowWidth, int samplesPerPixel) const override;
};

} // namespace kxengine
