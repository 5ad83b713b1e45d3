// The base of the maker-note lens interpreters: a lens id read from the tag
// becomes a lens name, chosen among the names of that id by the picture's
// focal length (mm), maximum aperture (f-number) and lens ranges, all read
// from the Exif directory of the tag's tree.
#pragma once

#include "metadata/lensinterpreter.h"

namespace kxexif {

// What the Exif directory above a tag tells of the lens; 0 (and no lens
// ranges) where it says nothing.
struct PictureLensData {
    double focalLength = 0.0;
    double maxAperture = 0.0;
    bool hasLensInfo = false;
    double lensInfo[4] = {0.0, 0.0, 0.0, 0.0};
};
PictureLensData pictureLensData(const TagEntry* tag);

class MakerLensInterpreter : public IntLensInterpreter {
public:
    using IntLensInterpreter::IntLensInterpreter;

    // The matched name; "Unknown" for an id without names, so that readers
    // fall back on the lens name of the Exif directory.
    std::string formatValue(const TagEntry* tag) const override;

protected:
    // The lens id held by the tag.
    virtual int lensId(const TagEntry* tag) const = 0;
};

} // namespace kxexif
