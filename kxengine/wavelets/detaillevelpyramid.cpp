// Detail-level pyramid kernels: smoothing step, gain table, recompositions
// and the skin classes that weigh them. Engine lightness units throughout.
#include "kxengine/wavelets/detaillevelpyramid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kxengine/core/fastmath.h"

namespace kxengine {

namespace {

// 5 x 5 spatial weights of the levels 2 and up: outer ring 1000, inner 2000.
constexpr float kKernel5[5][5] = {
    {1000.f, 1000.f, 1000.f, 1000.f, 1000.f}, {1000.f, 2000.f, 2000.f, 2000.f, 1000.f},
    {1000.f, 2000.f, 2000.f, 2000.f, 1000.f}, {1000.f, 2000.f, 2000.f, 2000.f, 1000.f},
    {1000.f, 1000.f, 1000.f, 1000.f, 1000.f},
};

// Similar samples count more, which limits smoothing across edges: a difference of 1000 halves the
// weight of an equal value. The added 1000 also keeps the divisor above zero when v equals the
// centre.
inline float sampleWeight(float spatial, float v, float centre) { return spatial / (std::fabs(v - centre) + 1000.f); }

// The plain form: the window is cut at the edges and steps by s from its
// first row and column, so near the top and left it is not aligned with the
// centre; the kernel index truncates toward zero.
float smoothOnePixel(const float* const* src, int width, int height, int x, int y, bool wide, int s)
{
    const int reach = wide ? 2 * s : s;
    const float c = src[y][x];
    float sum = 0.f;
    float weights = 0.f;
    const int rowEnd = std::min(height - 1, y + reach);
    const int colEnd = std::min(width - 1, x + reach);
    // The first row is at or above y and the last at or below it, so at least one sample is taken
    // and the weight sum is not zero.
    for (int row = std::max(0, y - reach); row <= rowEnd; row += s) {
        const int ky = (row - y) / s + 2;
        // Near an edge the steps can miss the centre: with x = 1, s = 2 and the wide kernel the
        // columns are 0, 2 and 4, whose kernel indices come out as 2, 2 and 3.
        for (int col = std::max(0, x - reach); col <= colEnd; col += s) {
            // Offsets stay within two spacings either way, so the index remains within 0 to 4.
            const float spatial = wide ? kKernel5[ky][(col - x) / s + 2] : 1.f;
            const float v = src[row][col];
            const float w = sampleWeight(spatial, v, c);
            sum += w * v;
            weights += w;
        }
    }
    return sum / weights;
}

// The same for a row whose window lies inside the picture: fixed offsets,
// same order of operations, so the results are identical; the column loop
// has no branch and the compiler vectorises it.
void smoothInteriorRow(const float* const* src, float* out, int y, int x0, int x1, bool wide, int s)
{
    const int taps = wide ? 5 : 3;
    const int half = taps / 2;
    const float* rows[5];
    for (int i = 0; i < taps; ++i) {
        // Needs y - half * s and y + half * s to be valid rows; the caller only passes rows for
        // which this holds.
        rows[i] = src[y + (i - half) * s];
    }
    const float* centreRow = src[y];
    for (int x = x0; x < x1; ++x) {
        const float c = centreRow[x];
        float sum = 0.f;
        float weights = 0.f;
        for (int i = 0; i < taps; ++i) {
            // Rows outside, columns inside, as in the plain form: floating-point sums depend on
            // order, and another order could leave a visible seam where the two forms meet.
            for (int j = 0; j < taps; ++j) {
                const float spatial = wide ? kKernel5[i][j] : 1.f;
                const float v = rows[i][x + (j - half) * s];
                const float w = sampleWeight(spatial, v, c);
                sum += w * v;
                weights += w;
            }
        }
        out[x] = sum / weights;
    }
}

// Amplifies the detail of one level by a gain that depends on the skin class. The table holds gain
// minus 1, the class weight scales that change, and adding 1 restores the detail itself.
template <bool Appearance>
void recomposeSkin(const float* const* coarser, const float* const* finer, float* const* accumulator, int width,
                   int height, int level, float multiplier, double threshold, const float* const* hue,
                   const float* const* chroma, float p, float a, float t, float r)
{
    // Passing 0 on gives a table with full gains instead of gain minus 1, and hue and chroma are
    // not touched, so callers may supply empty planes here.
    if (p == 0.f) {
        recomposePyramidLevel(coarser, finer, accumulator, width, height, level, multiplier, threshold, 0.f);
        return;
    }
    LUTf table;
    buildLevelGainTable(table, level, threshold, multiplier, p);
    const float q = -p;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float fine = finer[y][x];
            const float d = fine - coarser[y][x];
            // The table is centred on 65536, so negative differences find their entries below it.
            const float g = table[d + 65536.f];
            const float h = Appearance ? appearanceHueToSkinAngle(hue[y][x]) : hue[y][x];
            const float c = chroma[y][x];
            // The class is judged from the finer level's lightness brought to 0..100, so it is
            // decided anew at each level.
            const int skin = detailSkinClass(fine / 327.68f, h, c, a, t, r);
            float gain;
            if (p > 0.f) {
                // With m = 2, a large detail has g = 1; for class 1 and p = 50 the gain is 1 *
                // 0.4995 + 1 = 1.4995 instead of 2.
                gain = g * detailSkinWeight(skin, p, c) + 1.f;
            } else {
                // Negative protection works the other way round: p = -40 leaves class 0 with 60 %
                // of the change, while classes 1 to 3 get all of it.
                gain = skin == 0 ? g * (1.f - q / 100.f) + 1.f : g + 1.f;
            }
            accumulator[y][x] += d * gain;
        }
    }
}

} // namespace

// Intended for positive p. At p = 50 classes 1, 2 and 3 keep 0.4995, 0.699 and 0.799 of the
// change, so the protection weakens from the core outwards.
float detailSkinWeight(int skinClass, float p, float chroma)
{
    float w = 1.f;
    if (skinClass == 1) {
        w = (100.f - p) / 100.1f;
    } else if (skinClass == 2) {
        w = (100.f - 0.6f * p) / 100.1f;
    } else if (skinClass == 3) {
        w = (100.f - 0.4f * p) / 100.1f;
    }
    // Strong protection also covers nearly grey pixels of whatever class, class 0 included. The
    // factor starts close to 1 just above p = 85, so there is no visible jump, and falls to 0.333
    // at 95 and 0 at 100.
    if (p > 85.f && chroma < 20.f) {
        w *= 6.66f - 0.0666f * p;
    }
    return w;
}

// Returns 1 for core skin, 2 and 3 for wider surroundings and 0 for the rest, testing the
// narrowest first. With a = 0, t = 0.4, r = 1.4, L = 60 and H = 0.9, a chroma of 30 gives 1, 50
// gives 2, 60 gives 3 and 70 gives 0.
int detailSkinClass(float L, float H, float C, float a, float t, float r)
{
    // Core skin: hue and chroma intervals by lightness zone.
    float hueLow, hueHigh, chromaLow, chromaHigh;
    // The zones are tested from light to dark, so each branch only needs its lower limit.
    if (L >= 85.f) {
        hueLow = (t + 0.53f) - 0.05f, hueHigh = r + 0.05f, chromaLow = 8.f, chromaHigh = 22.f;
    } else if (L >= 70.f) {
        hueLow = t + 0.15f, hueHigh = (r - 0.2f) + 0.25f, chromaLow = 8.f, chromaHigh = 50.f;
    } else if (L >= 52.f) {
        hueLow = t, hueHigh = r + 0.1f, chromaLow = 11.f, chromaHigh = 47.f;
    } else if (L >= 35.f) {
        hueLow = t, hueHigh = r + 0.02f, chromaLow = 13.f, chromaHigh = 44.f;
    } else if (L >= 20.f) {
        hueLow = t, hueHigh = r + 0.02f, chromaLow = 7.f, chromaHigh = 40.f;
    } else if (L >= 10.f) {
        hueLow = (t - 0.25f) - 0.2f, hueHigh = (r - 0.3f) + 0.1f, chromaLow = 8.f, chromaHigh = 28.f;
    } else {
        hueLow = (t - 0.2f) - 0.2f, hueHigh = (r - 0.3f) + 0.1f, chromaLow = 8.f, chromaHigh = 28.f;
    }
    if (H > hueLow && H < hueHigh && C > chromaLow && C < chromaHigh) {
        return 1;
    }
    // In the light zones class 3 starts at a lower hue than class 2 and reaches a higher chroma;
    // it is tested second so that class 2 wins where both fit.
    if (L >= 85.f && L < 92.f) {
        if (t + 0.4f < H && H < r - 0.3f && C > 7.f && C < 34.f) {
            return 2;
        }
        return (a + 0.05f < H && H < r && C > 7.f && C < 43.f) ? 3 : 0;
    }
    if (L >= 92.f) {
        if (t + 0.4f < H && H < r && C > 7.f && C < 15.f) {
            return 2;
        }
        return (a < H && H < r && C > 7.f && C < 18.f) ? 3 : 0;
    }
    // Sets the lower hue limit, a - 0.13, for the remaining zones, which is why the tests below
    // only check the upper one. The negated comparison also sends an L that is not a number to
    // class 0.
    if (!(L < 85.f) || H <= (a + 0.07f) - 0.2f) {
        return 0;
    }
    if (L >= 20.f) {
        if (H < r - 0.2f && C > 7.f && C < 56.f) {
            return 2;
        }
        return (H < r && C > 7.f && C < 63.f) ? 3 : 0;
    }
    // Below a lightness of 20 the chroma limits drop from 56 and 63 to 40 and 50, so dark
    // saturated colours fall out of the classes sooner.
    if (H < r - 0.2f && C > 7.f && C < 40.f) {
        return 2;
    }
    return (H < r - 0.1f && C > 7.f && C < 50.f) ? 3 : 0;
}

// Maps hue in degrees to the radian-like angles of the skin test by straight pieces that nearly
// meet at their joints: both sides give 0.15 at 8.6, 1.3 at 74 and about 1.6 at 95. At 360 the
// last piece gives -0.04, where the first one starts.
float appearanceHueToSkinAngle(float h)
{
    if (h > 0.f && h <= 8.6f) {
        return 0.022093022f * h - 0.04f;
    }
    if (h > 8.6f && h <= 74.f) {
        return 0.017584097f * h - 0.0012f;
    }
    if (h > 74.f && h < 95.f) {
        return 0.014285715f * h + 0.24285f;
    }
    if (h >= 95.f && h < 137.5f) {
        return 0.01882f * h - 0.18823f;
    }
    if (h > 285.f && h <= 355.f) {
        return 0.01642f * h - 5.982f;
    }
    if (h > 355.f && h <= 360.f) {
        return 0.022f * h - 7.96f;
    }
    return 0.f;
}

// x0 and y0 offset only the a and b planes; hue and chroma are written from their own origin, so
// they can be tile-sized buffers.
void computeHueChromaPlanes(const float* const* a, const float* const* b, int x0, int y0, int width, int height,
                            float* const* hue, float* const* chroma)
{
    for (int y = 0; y < height; ++y) {
        const float* ar = a[y0 + y] + x0;
        const float* br = b[y0 + y] + x0;
        float* h = hue[y];
        float* c = chroma[y];
        int x = 0;
        // Four pixels at a time while a full group fits, the rest singly: a width of 10 takes 0 to
        // 7 here and 8 and 9 below.
        for (; x + 3 < width; x += 4) {
            STVFU(&h[x], fastAtan2f(LVFU(&br[x]), LVFU(&ar[x])));
        }
        for (; x < width; ++x) {
            h[x] = fastAtan2f(br[x], ar[x]);
        }
        // Starts again from column 0, as the loops above only filled the hue. The division brings
        // chroma to the scale the skin limits use: a = 3276.8 with b = 0 gives 10.
        for (x = 0; x < width; ++x) {
            c[x] = std::sqrt(ar[x] * ar[x] + br[x] * br[x]) / 327.68f;
        }
    }
}

// Splits each row into edge parts for the plain form and an interior for the fast one. src and dst
// must be different planes, since neighbours are read after earlier pixels have been written.
void smoothPyramidLevel(const float* const* src, float* const* dst, int width, int height, int level, int spacing)
{
    const int s = std::max(1, spacing);
    const bool wide = level >= 2;
    const int reach = wide ? 2 * s : s;
    for (int y = 0; y < height; ++y) {
        const bool innerRow = y - reach >= 0 && y + reach <= height - 1;
        // A row too near the top or bottom gets x0 = x1 = width, so the first loop covers it
        // whole. Otherwise, width 100 and reach 8 give the fast form columns 8 to 91.
        const int x0 = innerRow ? std::min(reach, width) : width;
        // In a narrow plane x1 is raised to x0, which empties the interior: with width 6 and reach
        // 4 the plain form does columns 0 to 3, then 4 and 5.
        const int x1 = innerRow ? std::max(x0, width - reach) : width;
        for (int x = 0; x < x0; ++x) {
            dst[y][x] = smoothOnePixel(src, width, height, x, y, wide, s);
        }
        if (x1 > x0) {
            smoothInteriorRow(src, dst[y], y, x0, x1, wide, s);
        }
        for (int x = std::max(x0, x1); x < width; ++x) {
            dst[y][x] = smoothOnePixel(src, width, height, x, y, wide, s);
        }
    }
}

void buildLevelGainTable(LUTf& table, int level, double threshold, float multiplier, float skinProtection)
{
    float m = multiplier;
    // Only amplification is tempered at the two coarsest levels: a multiplier of 2 becomes 1.65 at
    // level 4 and 1.45 at level 5, while values below 1 pass unchanged.
    if (level == 4 && m > 1.f) {
        m = (m - 1.f) * 0.65f + 1.f;
    } else if (level == 5 && m > 1.f) {
        m = (m - 1.f) * 0.45f + 1.f;
    }
    const float offset = skinProtection != 0.f ? -1.f : 0.f; // NaN differs from 0 too
    // This is 3 to the power of level, so the thresholds fall by a factor of three per level: with
    // threshold 1, hi is 2660 at level 0 and about 296 at level 2.
    const double levelScale = std::exp(level * std::log(3.0));
    const float hi = static_cast<float>(2660.0 * threshold / levelScale);
    const float lo = static_cast<float>(1320.0 * threshold / levelScale);
    table.allocate(kDetailGainEntries, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < kDetailGainEntries; ++i) {
        const float D = static_cast<float>(std::abs(i - 65536));
        float gain;
        // A reduction ignores the thresholds and applies to differences of any size; only
        // amplification spares the small ones.
        if (D > hi || m < 1.f) {
            gain = m + offset;
        } else if (D < lo) {
            gain = 1.f + offset;
        } else {
            // Blends from no change at lo to the full multiplier at hi.
            gain = 1.f + offset + (m - 1.f) * (hi - D) / (hi - lo + 0.01f);
        }
        table[i] = gain;
    }
}

void recomposePyramidLevel(const float* const* coarser, const float* const* finer, float* const* accumulator,
                           int width, int height, int level, float multiplier, double threshold,
                           float skinProtection)
{
    LUTf table;
    buildLevelGainTable(table, level, threshold, multiplier, skinProtection);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With multiplier 1 and skinProtection 0 the detail goes back unscaled, so successive
            // levels add up to the finer plane again, apart from rounding.
            const float d = finer[y][x] - coarser[y][x];
            accumulator[y][x] += table[d + 65536.f] * d;
        }
    }
}

void recomposePyramidLevelSkinProtect(const float* const* coarser, const float* const* finer,
                                      float* const* accumulator, int width, int height, int level, float multiplier,
                                      double threshold, const float* const* hue, const float* const* chroma,
                                      float skinProtection, float boundA, float boundT, float boundR)
{
    // Hue is used as it comes, so it must already be an angle in radians, as
    // computeHueChromaPlanes delivers it.
    recomposeSkin<false>(coarser, finer, accumulator, width, height, level, multiplier, threshold, hue, chroma,
                         skinProtection, boundA, boundT, boundR);
}

void recomposePyramidLevelSkinProtectAppearance(const float* const* coarser, const float* const* finer,
                                                float* const* accumulator, int width, int height, int level,
                                                float multiplier, double threshold, const float* const* hue,
                                                const float* const* chroma, float skinProtection, float boundA,
                                                float boundT, float boundR)
{
    // Here hue is expected in degrees, and each value is converted before the class is looked up.
    recomposeSkin<true>(coarser, finer, accumulator, width, height, level, multiplier, threshold, hue, chroma,
                        skinProtection, boundA, boundT, boundR);
}

} // namespace kxengine
