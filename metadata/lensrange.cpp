/*
 * Reads a lens name outwards from its first "f/": the apertures behind it, then the focal lengths
 * in the word that ends in "mm" before it. The apertures are set first, so they may be filled even
 * when the result is false.
 */
#include "metadata/lensrange.h"

#include "metadata/numbertext.h"

namespace kxexif {

namespace {

constexpr std::size_t kLensTextLimit = 1024;

} // namespace

bool parseLensRange(const std::string& lens, double& focalMin, double& focalMax, double& apertureMin,
                    double& apertureMax)
{
    focalMin = focalMax = apertureMin = apertureMax = 0.0;
    const std::string text = lens.substr(0, kLensTextLimit);
    const std::size_t f = text.find("f/");
    if (f == std::string::npos) {
        return false;
    }
    const std::size_t after = f + 2;
    scanDoublePair(text.data() + after, static_cast<int>(text.size() - after), apertureMin, apertureMax);
    if (apertureMin > 0 && apertureMax == 0) {
        apertureMax = apertureMin;
    }
    // The length test must come first, since both indexes count back from f.
    if (f < 3 || text[f - 3] != 'm' || text[f - 2] != 'm') {
        return false;
    }
    const std::size_t mm = f - 3;
    // In "EF 24-70mm f/2.8" mm is 8, the blank is at 2 and reading starts at 3.
    const std::size_t blank = mm > 0 ? text.rfind(' ', mm - 1) : std::string::npos;
    const std::size_t start = blank == std::string::npos ? 0 : blank + 1;
    scanDoublePair(text.data() + start, static_cast<int>(text.size() - start), focalMin, focalMax);
    if (focalMax == 0) {
        focalMax = focalMin;
    }
    return true;
}

} // namespace kxexif
