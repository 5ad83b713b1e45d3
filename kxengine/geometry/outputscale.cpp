// Output scale of the resize group: one scale and the target size in pixels,
// from the full picture size and, with an enabled crop, the crop size.
// Double precision throughout; the scale is handed out as a float.
#include <climits>
#include <cmath>

#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

float ImageOps::computeOutputScale(const ProcessingSettings* settings, int fullWidth, int fullHeight,
                                   int& targetWidth, int& targetHeight)
{
    targetWidth = fullWidth;
    targetHeight = fullHeight;
    if (!settings || !settings->resize.enabled) {
        return 1.f;
    }
    const ResizeSettings& resize = settings->resize;
    const CropSettings& crop = settings->crop;

    double a = fullWidth;
    double b = fullHeight;
    if (crop.Enabled && resize.AppliesTo == "Cropped area") {
        a = crop.Width;
        b = crop.Height;
    }

    // The modes that divide by the size find no scale in a size of nothing.
    const bool dividesBySize = resize.DataSpec >= 1 && resize.DataSpec <= 3;
    if (dividesBySize && (!(a > 0.0) || !(b > 0.0))) {
        return 1.f;
    }

    double r;
    switch (resize.DataSpec) {
    case 1:
        r = resize.Width / a;
        break;
    case 2:
        r = resize.Height / b;
        break;
    case 3:
        // Equal aspect ratios take the height.
        if (a / b > static_cast<double>(resize.Width) / resize.Height) {
            r = resize.Width / a;
        } else {
            r = resize.Height / b;
        }
        // Only the bounding box refuses to enlarge; the other modes leave
        // that to the callers.
        if (r > 1.0 && !resize.AllowUpscaling) {
            return 1.f;
        }
        break;
    default:
        r = resize.Scale;
        break;
    }

    // A record's scale of nothing, below it or not a number resizes nothing.
    if (!(r > 0.0) || !std::isfinite(r) || std::fabs(r - 1.0) <= 1e-5) {
        return 1.f;
    }

    // With an enabled crop the target is always the crop scaled: AppliesTo
    // only chose which size the scale came from.
    double sizeWidth = a;
    double sizeHeight = b;
    if (crop.Enabled && resize.AppliesTo == "Full image") {
        sizeWidth = crop.Width;
        sizeHeight = crop.Height;
    }
    // A huge scale asks for more than an int holds: the largest size, which
    // no picture can have, instead of an undefined conversion.
    const auto targetSide = [](double side) {
        return side >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(side);
    };
    targetWidth = targetSide(sizeWidth * r + 0.5);
    targetHeight = targetSide(sizeHeight * r + 0.5);
    return static_cast<float>(r);
}

} // namespace kxengine
