// The pyramid stage of the gradient-domain operator: 1-2-1 smoothing, the
// Gaussian pyramid, per-level gradient magnitudes and the attenuation field
// built from them, plus the bilinear resampling between sizes. Planes of at
// most 1920 pixels a side in the tone mapping.
#include <algorithm>
#include <cmath>

#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/tools/gradientdomainoperator.h"

namespace kxengine {

namespace {

// One 1-2-1 pass along a row of width > 2.
void smoothRow(const float* s, float* t, int width)
{
    // The missing outside neighbour's weight goes to the edge sample, so the weights still sum to
    // 4 and a constant row stays unchanged. s and t must be different rows, since s[x - 1] is read
    // after t[x - 1] has been written.
    t[0] = (3.f * s[0] + s[1]) * 0.25f;
    for (int x = 1; x < width - 1; ++x) {
        t[x] = (2.f * s[x] + s[x - 1] + s[x + 1]) * 0.25f;
    }
    t[width - 1] = (3.f * s[width - 1] + s[width - 2]) * 0.25f;
}

// Rows that are already the same memory are skipped, because std::copy may not be given a
// destination that starts inside its own source range. This is the path smoothPlane121 takes when
// it works in place on a tiny plane.
void copyPlane(const float* const* source, float** destination, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        if (source[y] != destination[y]) {
            std::copy(source[y], source[y] + width, destination[y]);
        }
    }
}

// Multiplies the level's own factor into the field.
void applyLevelFactor(float** field, const array2D<float>& gradient, float mean, float alpha, float beta,
                      float noise)
{
    const int width = static_cast<int>(gradient.getWidth());
    const int height = static_cast<int>(gradient.getHeight());
    // The caller skips levels whose mean is 0, so only alpha can make this zero; it has to be
    // non-zero.
    const float divisor = mean * alpha;
    const float exponent = beta - 1.f;
    for (int y = 0; y < height; ++y) {
        const float* g = gradient[y];
        float* f = field[y];
        for (int x = 0; x < width; ++x) {
            // With mean 0.5, alpha 0.2, beta 0.9 and no noise the divisor is 0.1: a gradient of
            // 0.4 gives ratio 4 and factor 4^-0.1, about 0.87, while 0.025 gives 0.25 and about
            // 1.15. The 1e-4 floor keeps the logarithm away from 0 where the gradient vanishes.
            const float ratio = (std::max(g[x], 1e-4f) + noise) / divisor;
            f[x] *= fastExpf(exponent * fastLogf(ratio));
        }
    }
}

} // namespace

void smoothPlane121(const float* const* source, float** destination, int width, int height)
{
    if (width <= 2 || height <= 2) {
        copyPlane(source, destination, width, height);
        return;
    }
    // The whole row pass is finished in t before destination is touched, which is what lets
    // destination be source.
    array2D<float> t(width, height);
    for (int y = 0; y < height; ++y) {
        smoothRow(source[y], t[y], width);
    }
    // Row by row down the columns: the same sums as a column pass, read in
    // memory order.
    for (int y = 0; y < height; ++y) {
        // The clamp only keeps the index inside the plane; the first row's branch never reads up,
        // and the last row's never reads down.
        const float* up = t[y > 0 ? y - 1 : y];
        const float* centre = t[y];
        const float* down = t[y + 1 < height ? y + 1 : y];
        float* d = destination[y];
        if (y == 0) {
            for (int x = 0; x < width; ++x) {
                d[x] = (3.f * centre[x] + down[x]) * 0.25f;
            }
        } else if (y == height - 1) {
            for (int x = 0; x < width; ++x) {
                d[x] = (3.f * centre[x] + up[x]) * 0.25f;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                d[x] = (2.f * centre[x] + up[x] + down[x]) * 0.25f;
            }
        }
    }
}

std::vector<array2D<float>> buildGaussianPyramid(const float* const* level0, int width, int height, int count)
{
    std::vector<array2D<float>> levels;
    if (count < 2) {
        return levels;
    }
    levels.reserve(static_cast<std::size_t>(count - 1));
    // At the top of each pass smoothed holds the smoothed form of the level before i, starting
    // with level 0.
    array2D<float> smoothed(width, height);
    smoothPlane121(level0, smoothed.rows.data(), width, height);
    for (int i = 1; i < count; ++i) {
        const int w = static_cast<int>(smoothed.getWidth());
        const int h = static_cast<int>(smoothed.getHeight());
        // Halving stops here, so no side ever reaches 0: 5 x 9 becomes 2 x 4, and every later
        // level stays 2 x 4.
        if (w <= 2 || h <= 2) {
            levels.push_back(smoothed);
        } else {
            // Integer division drops an odd last row or column: 135 rows give 67, read from rows 0
            // to 133.
            array2D<float> level(w / 2, h / 2);
            for (int y = 0; y < h / 2; ++y) {
                const float* a = smoothed[2 * y];
                const float* b = smoothed[2 * y + 1];
                float* p = level[y];
                for (int x = 0; x < w / 2; ++x) {
                    p[x] = (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) * 0.25f;
                }
            }
            levels.push_back(std::move(level));
        }
        // The last level has no successor, so smoothing it would be wasted work.
        if (i < count - 1) {
            const array2D<float>& last = levels.back();
            smoothed = array2D<float>(last.getWidth(), last.getHeight());
            smoothPlane121(last.rows.data(), smoothed.rows.data(), static_cast<int>(last.getWidth()),
                           static_cast<int>(last.getHeight()));
        }
    }
    return levels;
}

float levelGradientMagnitudes(const float* const* level, float** gradient, int width, int height, int k)
{
    // While levels halve, neighbours on level k lie 2^k full-size pixels apart and a central
    // difference spans two of them. Dividing by 2^(k + 1) puts all levels on a per-pixel scale: 2
    // at level 0, 16 at level 3.
    const float divisor = static_cast<float>(std::pow(2.0, k + 1));
    const auto magnitude = [divisor](float gx, float gy) { return std::sqrt(gx * gx + gy * gy) / divisor; };
    // Summed in double, as millions of small floats would lose precision in a float total.
    double sum = 0.0;
    for (int y = 0; y < height; ++y) {
        const float* up = level[y > 0 ? y - 1 : y];
        const float* centre = level[y];
        const float* down = level[y + 1 < height ? y + 1 : y];
        float* g = gradient[y];
        // The border columns look at themselves; the interior loop has no
        // tests, so it runs four samples at a time.
        if (width == 1) {
            // A single column has no horizontal neighbour; the general branch would read index -1
            // here.
            g[0] = magnitude(0.f, down[0] - up[0]);
        } else {
            g[0] = magnitude(centre[0] - centre[1], down[0] - up[0]);
            int x = 1;
            // The bound is width - 1 because the fourth lane reads centre[x + 4]. At width 10 the
            // blocks start at 1 and 5, the second reading up to column 9, and only the last column
            // remains.
            for (; x + 4 <= width - 1; x += 4) {
                const vfloat gx = LVFU(centre + x - 1) - LVFU(centre + x + 1);
                const vfloat gy = LVFU(down + x) - LVFU(up + x);
                STVFU(g + x, vsqrtf(gx * gx + gy * gy) / F2V(divisor));
            }
            for (; x < width - 1; ++x) {
                g[x] = magnitude(centre[x - 1] - centre[x + 1], down[x] - up[x]);
            }
            const int last = width - 1;
            g[last] = magnitude(centre[last - 1] - centre[last], down[last] - up[last]);
        }
        for (int x = 0; x < width; ++x) {
            sum += g[x];
        }
    }
    return static_cast<float>(sum / (static_cast<double>(width) * static_cast<double>(height)));
}

PyramidGradients pyramidGradients(const float* const* level0, int width, int height, int levels)
{
    // At least level 0 is always measured, so the result is never empty.
    levels = std::max(levels, 1);
    std::vector<array2D<float>> pyramid = buildGaussianPyramid(level0, width, height, levels);
    PyramidGradients result;
    result.planes.reserve(static_cast<std::size_t>(levels));
    for (int k = 0; k < levels; ++k) {
        const float* const* rows = level0;
        int w = width;
        int h = height;
        if (k > 0) {
            // The pyramid starts at level 1, hence the index k - 1; level 0 is the caller's own
            // plane and is not freed.
            const array2D<float>& level = pyramid[static_cast<std::size_t>(k - 1)];
            rows = level.rows.data();
            w = static_cast<int>(level.getWidth());
            h = static_cast<int>(level.getHeight());
        }
        result.planes.emplace_back(w, h);
        result.means.push_back(levelGradientMagnitudes(rows, result.planes.back().rows.data(), w, h, k));
        if (k > 0) {
            // A level's samples serve only its own gradients, so its memory is released before the
            // next level's plane is allocated.
            pyramid[static_cast<std::size_t>(k - 1)].free();
        }
    }
    return result;
}

void buildAttenuationField(float** out, int width, int height, const PyramidGradients& gradients, int detailLevel,
                           float alpha, float beta, float noise)
{
    const int n = static_cast<int>(gradients.planes.size());
    if (n == 0) {
        return;
    }
    // The field at the level being worked on; the finest level is out.
    array2D<float> coarse;
    // coarse owns the plane that field points into, and fine the next one being filled, except
    // where either is out itself.
    array2D<float> fine;
    const array2D<float>& last = gradients.planes.back();
    float** field = out;
    int w = width;
    int h = height;
    // With a single level the field is built directly in out.
    if (n > 1) {
        coarse = array2D<float>(last.getWidth(), last.getHeight());
        field = coarse.rows.data();
        w = static_cast<int>(last.getWidth());
        h = static_cast<int>(last.getHeight());
    }
    for (int y = 0; y < h; ++y) {
        std::fill(field[y], field[y] + w, 1.f);
    }

    for (int k = n - 1; k >= 0; --k) {
        // With 7 levels and detailLevel 2, levels 6 to 2 multiply in their factors, while 1 and 0
        // only enlarge and smooth the field. A beta of 1 would make every factor 1, so it is
        // skipped.
        const float mean = gradients.means[static_cast<std::size_t>(k)];
        // A flat level has no gradient to measure against: factor 1.
        if ((k == n - 1 || k >= detailLevel) && beta != 1.f && mean != 0.f) {
            applyLevelFactor(field, gradients.planes[static_cast<std::size_t>(k)], mean, alpha, beta, noise);
        }
        if (k == 0) {
            break;
        }
        // The size comes from the gradient plane rather than from doubling, since halving may have
        // dropped an odd row or column.
        const array2D<float>& next = gradients.planes[static_cast<std::size_t>(k - 1)];
        const int nw = static_cast<int>(next.getWidth());
        const int nh = static_cast<int>(next.getHeight());
        float** target = out;
        if (k - 1 > 0) {
            fine = array2D<float>(nw, nh);
            target = fine.rows.data();
        }
        for (int y = 0; y < nh; ++y) {
            // The clamp covers odd sizes: going from 67 to 135 rows, row 134 would ask for row 67
            // and gets 66.
            const float* source = field[std::min(static_cast<int>(0.5f * static_cast<float>(y)), h - 1)];
            float* t = target[y];
            for (int x = 0; x < nw; ++x) {
                t[x] = source[std::min(static_cast<int>(0.5f * static_cast<float>(x)), w - 1)];
            }
        }
        // Softens the 2 x 2 steps left by nearest sampling before the next factor is multiplied
        // in.
        smoothPlane121(target, target, nw, nh);
        // The swap gives coarse the plane target points into, so reassigning fine on the next pass
        // does not release the field still being read. This relies on array2D handing over its
        // storage rather than copying it.
        std::swap(coarse, fine);
        field = target;
        w = nw;
        h = nh;
    }
}

void resampleBilinear(const float* const* source, int sourceWidth, int sourceHeight, float** destination,
                      int destinationWidth, int destinationHeight)
{
    // Positions scale from the top left corner. From 4 to 8 columns the ratio is 0.5: column 5
    // lands at 2.5, halfway between samples 2 and 3, and column 7 at 3.5 repeats sample 3. At a
    // ratio of 2 it takes every second sample without averaging.
    const float ratioY = static_cast<float>(sourceHeight) / static_cast<float>(destinationHeight);
    const float ratioX = static_cast<float>(sourceWidth) / static_cast<float>(destinationWidth);
    // Column positions and weights are the same on every row.
    std::vector<int> left(static_cast<std::size_t>(destinationWidth));
    std::vector<int> right(static_cast<std::size_t>(destinationWidth));
    std::vector<float> weight(static_cast<std::size_t>(destinationWidth));
    for (int x = 0; x < destinationWidth; ++x) {
        const float sx = static_cast<float>(x) * ratioX;
        // Guards against the float product rounding up to sourceWidth.
        const int ix = std::min(static_cast<int>(sx), sourceWidth - 1);
        left[static_cast<std::size_t>(x)] = ix;
        right[static_cast<std::size_t>(x)] = std::min(ix + 1, sourceWidth - 1);
        weight[static_cast<std::size_t>(x)] = sx - static_cast<float>(ix);
    }
    for (int y = 0; y < destinationHeight; ++y) {
        const float sy = static_cast<float>(y) * ratioY;
        const int iy = std::min(static_cast<int>(sy), sourceHeight - 1);
        const float fy = sy - static_cast<float>(iy);
        const int iy1 = std::min(iy + 1, sourceHeight - 1);
        const float* s0 = source[iy];
        const float* s1 = source[iy1];
        // destination must not share rows with source, which is still read for later rows.
        float* d = destination[y];
        for (int x = 0; x < destinationWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(x);
            const float fx = weight[i];
            const int ix = left[i];
            const int ix1 = right[i];
            d[x] = (fx * s0[ix1] + (1.f - fx) * s0[ix]) * (1.f - fy) + (s1[ix] * (1.f - fx) + s1[ix1] * fx) * fy;
        }
    }
}

} // namespace kxengine
