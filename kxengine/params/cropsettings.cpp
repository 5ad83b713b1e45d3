#include "kxengine/params/cropsettings.h"

#include <algorithm>
#include <cstdint>

namespace kxengine {

namespace {

// Sums of an edge and a size may pass the int range for extreme values.
int clampedQuotient(std::int64_t value, int divisor, int low, int high)
{
    const std::int64_t q = value / divisor;
    return static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(q, low), high));
}

} // namespace

void CropSettings::computeCropWindow(int W, int H, int skip, int& x1, int& x2, int& y1, int& y2) const
{
    x1 = 0;
    x2 = W;
    y1 = 0;
    y2 = H;
    if (!Enabled) {
        return;
    }
    const int s = std::max(skip, 1);
    x1 = std::min(clampedQuotient(X, s, 0, W), W - 1);
    y1 = std::min(clampedQuotient(Y, s, 0, H), H - 1);
    x2 = clampedQuotient(std::int64_t(X) + Width, s, 0, W);
    y2 = clampedQuotient(std::int64_t(Y) + Height, s, 0, H);
}

void CropSettings::clampToPicture(int fullWidth, int fullHeight)
{
    // An edge at the picture's far border would leave an empty rectangle,
    // so it resets like one beyond it.
    if (X >= fullWidth || Y >= fullHeight) {
        Enabled = false;
        X = 0;
        Y = 0;
        Width = std::max(fullWidth, 1);
        Height = std::max(fullHeight, 1);
        return;
    }
    X = std::max(X, 0);
    Y = std::max(Y, 0);
    if (std::int64_t(X) + Width > fullWidth) {
        Width = fullWidth - X;
    }
    if (std::int64_t(Y) + Height > fullHeight) {
        Height = fullHeight - Y;
    }
    Width = std::max(Width, 1);
    Height = std::max(Height, 1);
}

} // namespace kxengine
