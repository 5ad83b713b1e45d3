// Resize of an RGB picture by the record's method: nearest neighbour for
// "Nearest", Lanczos for every other text. Positions map through the scale.
#include <vector>

#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// trunc(i / scale), kept inside 0 … last; a quotient that is not a number
// takes 0.
int nearestIndex(int i, float scale, int last)
{
    const float q = static_cast<float>(i) / scale;
    if (q >= static_cast<float>(last)) {
        return last;
    }
    return q > 0.f ? static_cast<int>(q) : 0;
}

} // namespace

void ImageOps::resizeImage(const Imagefloat* source, Imagefloat* destination, float scale) const
{
    if (!settings || settings->resize.Method != "Nearest") {
        lanczosResample(source, destination, scale);
        return;
    }
    const int outWidth = destination->getWidth();
    const int outHeight = destination->getHeight();
    const int inWidth = source->getWidth();
    const int inHeight = source->getHeight();
    if (outWidth <= 0 || outHeight <= 0 || inWidth <= 0 || inHeight <= 0) {
        return;
    }
    std::vector<int> column(outWidth);
    for (int x = 0; x < outWidth; ++x) {
        column[x] = nearestIndex(x, scale, inWidth - 1);
    }
    for (int y = 0; y < outHeight; ++y) {
        const int sy = nearestIndex(y, scale, inHeight - 1);
        const float* sr = source->r(sy);
        const float* sg = source->g(sy);
        const float* sb = source->b(sy);
        float* dr = destination->r(y);
        float* dg = destination->g(y);
        float* db = destination->b(y);
        for (int x = 0; x < outWidth; ++x) {
            const int sx = column[x];
            dr[x] = sr[sx];
            dg[x] = sg[sx];
            db[x] = sb[sx];
        }
    }
}

} // namespace kxengine
