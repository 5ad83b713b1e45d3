// Planar float RGB image: the working image of every render. Samples are
// nominally 0 … 65535 but may lie outside; stretchRange and the unit-range
// scalings move them between 0 … 65535 and 0 … 1.
#pragma once

#include "kxengine/core/imageclass.h"

namespace kxengine {

class LabPlanes;

class Imagefloat : public ImageClass<Imagefloat, IImagefloat> {
public:
    Imagefloat() = default;
    // Allocates; rows are ready for writing, samples not cleared. On failure
    // the image stays empty (width and height −1).
    Imagefloat(int width, int height);
    ~Imagefloat() override;

    // Every sample v becomes (v − min) × 65535 ÷ (max − min). A range that
    // gives no finite scale (min = max) leaves the samples as they are.
    void stretchRange(float min, float max) override;
    // Every sample ÷ 65535 (a division, so that the round trip below is as
    // close as float allows) and × 65535.
    void scaleToUnitRange();
    void scaleToFullRange();

    // Every row through a transform of interleaved float RGB, in place. A null
    // transform, an empty image or a row buffer that cannot be allocated
    // changes nothing.
    void applyColorTransform(cmsHTRANSFORM transform);
    // Fills the image from the Lab image's rows cy … and columns cx … through
    // a transform from interleaved float Lab (L* 0 … 100) to interleaved float
    // RGB, stored as given. Nothing happens when the Lab image does not hold
    // the whole window, for a null transform or when buffers cannot be had.
    void applyColorTransformFromLab(cmsHTRANSFORM transform, const LabPlanes& lab, int cx, int cy);


    void extractRegion(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* target,
                       const PreviewRegion& region) const override;
    const char* getTypeName() const override;
    int getBitsPerSample() const override { return 32; }
    // Integers (asFloat false): 16 or 8 bits, clamped, 0 for negative and NaN.
    // Floats (asFloat true): 32-bit floats or 16-bit halves of v ÷ 65535.
    // Other combinations write nothing.
    void getScanline(int row, void* buffer, int bitsPerSample, bool asFloat = false) const override;
    // By sample format: XYZ triples (4, 8) to linear sRGB, unscaled; halves
    // (16) and floats (64) × 65535. Other formats read nothing; bitsPerSample
    // and samplesPerPixel are not read.
    void setScanline(int row, const void* buffer, int bitsPerSample, int samplesPerPixel = 3) override;

protected:
    void setRowFromRgb32(int row, const void* pixels) override;
    std::size_t scanlineInputBytes(int rowWidth, int samplesPerPixel) const override;
};

} // namespace kxengine
