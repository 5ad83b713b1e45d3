// Planar 16-bit RGB image, samples 0 … 65535, with the same services as the
// other image classes.
#pragma once

#include "kxengine/core/imageinterface.h"
#include "kxengine/core/imageio.h"

namespace kxengine {

class Image16 : public IImage16, public ImageIO {
public:
    Image16() = default;
    // Allocates; on failure the image stays empty (width and height −1).
    Image16(int width, int height);
    ~Image16() override;

    // A new image of this size holding a copy of the samples (empty, with the
    // storage's message printed, when it cannot be allocated).
    Image16* copy() const;

    // Every row through a transform of interleaved 16-bit RGB, in place. A null
    // transform, an empty image or a row buffer that cannot be allocated
    // changes nothing.
    void applyColorTransform(cmsHTRANSFORM transform);

    cmsHPROFILE getEmbeddedProfile() const override { return embeddedProfile; }
    int saveToFile(const std::string& fileName) const override { return saveToFileResult(fileName); }
    int saveAsPng(const std::string& fileName, int compression = -1, bool sixteenBit = false) const override;
    int saveAsJpeg(const std::string& fileName, int quality = 100, int subsampling = 3) const override;
    int saveAsTiff(const std::string& fileName, int bitsPerSample = -1, bool asFloat = false,
                   bool uncompressed = false) const override;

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

private:
    bool holdsRow(int row) const { return data && row >= 0 && row < height; }
};

} // namespace kxengine
