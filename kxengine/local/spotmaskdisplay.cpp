// Applying and showing a tool mask inside a spot, and the colour-distance ramp.
#include "kxengine/local/spotmaskdisplay.h"

#include <algorithm>
#include <cmath>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/spotshape.h"

namespace kxengine {

namespace {

// Merges a finished mask into a spot, draws it as a preview, and computes a colour-distance weight
// map. applySpotMask and showSpotMask both walk the area pixel by pixel, ask spotTransitionWeight
// for the zone at the pixel's place in the whole picture, and skip what the inverse setting
// excludes. Area planes are indexed from the area's corner, while the picture is indexed by its
// own rows and columns. colorDistanceRampMap stands apart from the two: it needs no spot shape and
// fills a plain buffer in two passes.
inline float clampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

void SpotWorkingParameters::applySpotMask(int areaLeft, int areaTop, int imageOffsetX, int imageOffsetY, int width,
                                          int height, LabPlanes& source, LabPlanes& baseImage, const LabPlanes& mask,
                                          LabPlanes& appliedMask, float blendLightness, float blendChroma,
                                          int inverse) const
{
    if (inverse != 0 && inverse != 1) {
        return;
    }
    // The transition is stored as a percentage; the shape test takes a fraction.
    const float t = transitionValue / 100.f;
    // The area's rows and columns that lie in the picture.
    const int rowEnd = std::min(areaTop + height, baseImage.height);
    const int colEnd = std::min(areaLeft + width, baseImage.width);
    // Clipping moves the start, not the mapping: with areaTop = -3 the loop begins at picture row
    // 0, which is area row 3.
    for (int row = std::max(areaTop, 0); row < rowEnd; ++row) {
        const int i = row - areaTop;
        for (int col = std::max(areaLeft, 0); col < colEnd; ++col) {
            const int j = col - areaLeft;
            int zone = kSpotOutside;
            float w = 1.f;
            spotTransitionWeight(static_cast<float>(col + imageOffsetX), static_cast<float>(row + imageOffsetY), t,
                                 *this, zone, w);
            if (inverse == 0 && zone == kSpotOutside) {
                continue;
            }
            if (inverse == 1) {
                if (zone == kSpotCore) {
                    continue;
                }
                // An inverse spot works from the outside in: the core is skipped, and a transition
                // weight of 0.8 becomes 0.2, so the effect fades toward the core.
                w = 1.f - w;
            }
            const float mL = mask.L[i][j];
            const float mA = mask.a[i][j];
            const float mB = mask.b[i][j];
            // The area's copy takes the blend at full strength, without the transition weight.
            // With L = 20000, mask 8000 and blendLightness 0.5 it becomes 24000.
            const float sL = clampTo(source.L[i][j] + blendLightness * mL, 0.f, 65535.f);
            const float sA = clampTo(source.a[i][j] * (1.f + blendChroma * mA), -42000.f, 42000.f);
            const float sB = clampTo(source.b[i][j] * (1.f + blendChroma * mB), -42000.f, 42000.f);
            source.L[i][j] = sL;
            source.a[i][j] = sA;
            source.b[i][j] = sB;
            // Derived from the blended source just computed, not from its old value: 24000 - 8000
            // = 16000. For colour, the mask value is the fraction removed, so 0.4 leaves 0.6 of
            // the blended a.
            appliedMask.L[i][j] = clampTo(sL - mL, 0.f, 65535.f);
            appliedMask.a[i][j] = clampTo((1.f - mA) * sA, -42000.f, 42000.f);
            appliedMask.b[i][j] = clampTo((1.f - mB) * sB, -42000.f, 42000.f);
            // Outside an inverse spot the mask counts in full, whatever weight the shape test
            // reported.
            const float f = (inverse == 1 && zone == kSpotOutside) ? 1.f : w;
            // Only the picture gets the weighted blend: with f = 0.25 the same mask adds 0.25 x
            // 0.5 x 8000 = 1000.
            baseImage.L[row][col] = clampTo(baseImage.L[row][col] + f * blendLightness * mL, 0.f, 65535.f);
            baseImage.a[row][col] = clampTo(baseImage.a[row][col] * (1.f + f * blendChroma * mA), -42000.f, 42000.f);
            baseImage.b[row][col] = clampTo(baseImage.b[row][col] * (1.f + f * blendChroma * mB), -42000.f, 42000.f);
        }
    }
}

void showSpotMask(int previewColor, const SpotWorkingParameters& lp, int areaLeft, int areaTop, int imageOffsetX,
                  int imageOffsetY, int width, int height, const float* const* aFactor, const float* const* bFactor,
                  LabPlanes& output, const LabPlanes& mask, int inverse)
{
    const float t = lp.transitionValue / 100.f;
    const float h = std::fabs(400.f * static_cast<float>(previewColor));
    // The sign picks the tint: 10 lifts lightness by 4000 with no blue, while -10 lifts it by 5600
    // and adds 5600 x 12 + 30000 = 97200 to b.
    const float lightnessBoost = previewColor < 0 ? h * 1.4f : h;
    const float blueBoost = previewColor < 0 ? h * 1.4f * 12.f + 30000.f : 0.f;
    for (int i = 0; i < height; ++i) {
        const int row = areaTop + i;
        if (row < 0 || row >= output.height) {
            continue;
        }
        for (int j = 0; j < width; ++j) {
            const int col = areaLeft + j;
            if (col < 0 || col >= output.width) {
                continue;
            }
            int zone = kSpotOutside;
            float w = 1.f;
            spotTransitionWeight(static_cast<float>(col + imageOffsetX), static_cast<float>(row + imageOffsetY), t,
                                 lp, zone, w);
            // The zone alone decides; the weight w is not used, so the transition is drawn at full
            // strength.
            const bool shown = inverse == 0 ? zone > kSpotOutside : zone == kSpotOutside;
            if (!shown) {
                continue;
            }
            // The boost is added after the clamp, so the lightness written can exceed 32767.
            output.L[row][col] = clampTo(mask.L[i][j], 0.f, 32767.f) + lightnessBoost;
            // The mask colour scales the a and b handed in, so a mask value of 0 shows as neutral,
            // apart from the blue boost.
            output.a[row][col] = aFactor[i][j] * mask.a[i][j];
            output.b[row][col] = bFactor[i][j] * mask.b[i][j] + blueBoost;
        }
    }
}

void colorDistanceRampMap(float* out, float scope, int width, int height, const LabPlanes& image, float hue,
                          float chroma, float lightness)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    const float refA = chroma * std::cos(hue);
    const float refB = chroma * std::sin(hue);
    float largest = 0.f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float dL = lightness - image.L[y][x];
            const float da = refA - image.a[y][x];
            const float db = refB - image.b[y][x];
            // Dividing by 327.68 turns engine units into L* units, the unit in which the scope is
            // given.
            const float dE = std::sqrt(dL * dL + da * da + db * db) / 327.68f;
            // The buffer holds raw distances until the second pass, because the ramp needs the
            // largest one first.
            out[static_cast<std::size_t>(y) * width + x] = dE;
            largest = (y == 0 && x == 0) || dE > largest ? dE : largest;
        }
    }
    const float reach = scope * 1.25f + 5.f;
    // Scope 20 reaches 30: with a largest distance of 80, a pixel at 55 gets (80 - 55) / 50 = 0.5.
    // If the largest is only 25, the ramp starts at 24 and a pixel at 24.25 gets 0.75. The
    // farthest pixel ends at 0 in both cases, even when it is close to the reference.
    const float start = reach > largest ? largest - 1.f : reach;
    const float span = largest - start;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t k = 0; k < count; ++k) {
        const float v = out[k];
        // A ramp of no length (reach exactly at the largest distance) ends at 0.
        out[k] = v >= start ? (span > 0.f ? (largest - v) / span : 0.f) : 1.f;
    }
}

} // namespace kxengine
