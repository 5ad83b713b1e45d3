// What the three image classes share around their storage: copying, the
// profile accessor, the savers (this engine writes no files, so they only
// answer) and the row guard of the scanline access.
#pragma once

#include <string>

#include "kxengine/core/imageinterface.h"
#include "kxengine/core/imageio.h"

namespace kxengine {

template <typename Derived, typename Interface>
class ImageClass : public Interface, public ImageIO {
public:
    // A new image of this size holding a copy of the samples (empty, with the
    // storage's message printed, when it cannot be allocated).
    Derived* copy() const
    {
        Derived* result = new Derived(this->width, this->height);
        // An empty image copies to an empty one; only a real failure prints.
        if (this->data) {
            this->copyData(result);
        }
        return result;
    }

    cmsHPROFILE getEmbeddedProfile() const override { return embeddedProfile; }
    int saveToFile(const std::string& fileName) const override { return saveToFileResult(fileName); }
    int saveAsPng(const std::string&, int = -1, bool = false) const override { return IMAGEIO_VARIANT_NOT_SUPPORTED; }
    int saveAsJpeg(const std::string&, int = 100, int = 3) const override { return IMAGEIO_VARIANT_NOT_SUPPORTED; }
    int saveAsTiff(const std::string&, int = -1, bool = false, bool = false) const override
    {
        return IMAGEIO_VARIANT_NOT_SUPPORTED;
    }

protected:
    bool holdsRow(int row) const { return this->data && row >= 0 && row < this->height; }
};

} // namespace kxengine
