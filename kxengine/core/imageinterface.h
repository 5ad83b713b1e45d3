// The image interface shared by the three image classes, and its pairing with
// each storage template. Writing image files is not this engine's job (the
// application writes through the widget toolkit), so the savers only answer
// with result codes.
#pragma once

#include <string>

#include <lcms2.h>

#include "kxengine/core/chunkyrgbdata.h"
#include "kxengine/core/imagedimensions.h"
#include "kxengine/core/planarrgbdata.h"

namespace kxengine {

class IImage : virtual public ImageDimensions {
public:
    virtual ~IImage() = default;

    // The picture's own colour profile, owned by the image; null when none.
    virtual cmsHPROFILE getEmbeddedProfile() const = 0;
    // 5 for a .png, .jpg/.jpeg or .tif/.tiff name, 6 for any other; writes nothing.
    virtual int saveToFile(const std::string& fileName) const = 0;
    // Each returns 5 and writes nothing; the options are not read.
    virtual int saveAsPng(const std::string& fileName, int compression = -1, bool sixteenBit = false) const = 0;
    virtual int saveAsJpeg(const std::string& fileName, int quality = 100, int subsampling = 3) const = 0;
    virtual int saveAsTiff(const std::string& fileName, int bitsPerSample = -1, bool asFloat = false,
                           bool uncompressed = false) const = 0;
};

class IImagefloat : public IImage, public PlanarRGBData<float> {
};

class IImage16 : public IImage, public PlanarRGBData<unsigned short> {
};

class IImage8 : public IImage, public ChunkyRGBData<unsigned char> {
};

} // namespace kxengine
