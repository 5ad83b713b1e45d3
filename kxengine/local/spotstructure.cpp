// Sobel gradient magnitude and the structure map of a spot's area.
#include "kxengine/local/spotrecordconversions.h"
#include "kxengine/local/spotstructure.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/labconversions.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/guidedfilter.h"

namespace kxengine {

// Measures edge strength on a lightness plane and turns it into a smooth map guided by the
// picture's luminance. buildStructureMap has sobelGradientMagnitude write straight into out, blurs
// that in place, divides it and the luminance guide by 32768 for the guided filter, then
// multiplies the filtered map back to engine units. Both functions return with out untouched when
// a side is zero or negative.
void sobelGradientMagnitude(float** out, const float* const* in, int width, int height, float sigma)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    array2D<float> smooth(width, height);
    for (int y = 0; y < height; ++y) {
        std::copy(in[y], in[y] + width, smooth[y]);
    }
    if (sigma > 0.f) {
        gaussianFilterPlane(smooth.rows.data(), smooth.rows.data(), width, height, std::max(0.5f, sigma / 2.f));
    }
    // The 3 x 3 kernels need a neighbour on every side, so the border is set here and the loop
    // below skips it. A picture under 3 pixels in either direction comes out all zero.
    for (int y = 0; y < height; ++y) {
        out[y][0] = 0.f;
        out[y][width - 1] = 0.f;
    }
    std::fill(out[0], out[0] + width, 0.f);
    std::fill(out[height - 1], out[height - 1] + width, 0.f);
    for (int y = 1; y < height - 1; ++y) {
        const float* up = smooth[y - 1];
        const float* mid = smooth[y];
        const float* down = smooth[y + 1];
        for (int x = 1; x < width - 1; ++x) {
            const float gx = (up[x - 1] + 2.f * mid[x - 1] + down[x - 1]) - (up[x + 1] + 2.f * mid[x + 1] + down[x + 1]);
            const float gy = (up[x - 1] + 2.f * up[x] + up[x + 1]) - (down[x - 1] + 2.f * down[x] + down[x + 1]);
            // A vertical step from 1000 to 1100 gives gx = 4000 - 4400 = -400 and gy = 0, so the
            // magnitude is 400.
            out[y][x] = std::min(std::sqrt(gx * gx + gy * gy), 32767.f);
        }
    }
}

void buildStructureMap(int width, int height, const LabPlanes& source, float sigma, float strength,
                       array2D<float>& out, int scale)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    scale = std::max(scale, 1);
    out.resize(width, height);
    sobelGradientMagnitude(out.rows.data(), source.L, width, height, sigma);
    const float blur = 20.f / static_cast<float>(scale);
    if (blur > 0.f) {
        gaussianFilterPlane(out.rows.data(), out.rows.data(), width, height, blur);
    }
    array2D<float> guide(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float X;
            float Y;
            float Z;
            ColorMath::xyzFromLab(source.L[y][x], source.a[y][x], source.b[y][x], X, Y, Z);
            guide[y][x] = Y / 32768.f;
            out[y][x] /= 32768.f;
        }
    }
    // 25 / scale is an integer division: at strength 0, scale 1 gives radius 250 and scale 2 gives
    // 12 * 10 = 120. Above scale 25 the radius is 0.
    const int radius = spotconvert::truncatedInt(static_cast<float>(25 / scale) * (1.2f * strength + 10.f));
    array2D<float> result(width, height);
    guidedFilterPlane(guide, out, result, radius, 0.001f, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out[y][x] = result[y][x] * 32768.f;
        }
    }
}

} // namespace kxengine
