// Interleaved 8-bit RGB image: the decoded picture of the standard image
// source. Samples 0 … 255; every conversion and statistic reads them × 257.
#pragma once

#include "kxengine/core/imageinterface.h"
#include "kxengine/core/imageio.h"

namespace kxengine {

class Image8 : public IImage8, public ImageIO {
public:
    Image8() = default;
    // Allocates; on failure the image stays empty (width and height −1).
    Image8(int width, int height);
    ~Image8() override;

    // A new image of this size holding a copy of the samples (empty, with the
    // storage's message printed, when it cannot be allocated).
    Image8* copy() const;

    cmsHPROFILE getEmbeddedProfile() const override { return embeddedProfile; }
    int saveToFile(const std::string& fileName) const override { return saveToFileResult(fileName); }
    int saveAsPng(const std::string& fileName, int compression = -1, bool sixteenBit = false) const override;
    int saveAsJpeg(const std::string& fileName, int quality = 100, int subsampling = 3) const override;
    int saveAsTiff(const std::string& fileName, int bitsPerSample = -1, bool asFloat = false,
                   bool uncompressed = false) const override;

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

private:
    bool holdsRow(int row) const { return data && row >= 0 && row < height; }
};

} // namespace kxengine
