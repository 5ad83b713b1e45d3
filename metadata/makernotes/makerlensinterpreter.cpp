/*
 * Turns a maker-note lens id into a name by gathering what the picture says of its lens and
 * handing it to matchLensName. The subclass supplies the id through lensId; the picture's values
 * come from the Exif directory, reached through the top of the tag's tree.
 */
#include "metadata/makernotes/makerlensinterpreter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "metadata/tagdirectory.h"

namespace kxexif {

PictureLensData pictureLensData(const TagEntry* tag)
{
    PictureLensData data;
    const TagDirectory* top = tag && tag->parent() ? tag->parent()->topDirectory() : nullptr;
    const TagEntry* exifTag = top ? top->tagByName("Exif") : nullptr;
    const TagDirectory* exif = exifTag ? exifTag->subDirectory(0) : nullptr;
    if (!exif) {
        return data;
    }
    if (const TagEntry* focal = exif->tagByName("FocalLength")) {
        data.focalLength = focal->doubleValue(0);
    }
    // An APEX value: the f-number is 2^(v/2).
    if (const TagEntry* aperture = exif->tagByName("MaxApertureValue")) {
        data.maxAperture = std::pow(2.0, aperture->doubleValue(0) / 2.0);
    }
    if (const TagEntry* info = exif->tagByName("LensInfo")) {
        const std::vector<double> values = info->doubleArray(0);
        // Fewer than four values cannot fill both ranges and are ignored, leaving hasLensInfo
        // false.
        if (values.size() >= 4) {
            data.hasLensInfo = true;
            std::copy(values.begin(), values.begin() + 4, data.lensInfo);
        }
    }
    return data;
}

std::string MakerLensInterpreter::formatValue(const TagEntry* tag) const
{
    const int id = lensId(tag);
    // Tested here because matchLensName would answer an unnamed id with its digits.
    if (lenses.count(id) == 0) {
        return "Unknown";
    }
    const PictureLensData picture = pictureLensData(tag);
    return matchLensName(id, picture.focalLength, picture.maxAperture,
                         picture.hasLensInfo ? picture.lensInfo : nullptr);
}

} // namespace kxexif
