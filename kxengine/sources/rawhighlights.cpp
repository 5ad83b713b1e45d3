// Highlight recovery by luminance and by blending.
#include "kxengine/sources/rawhighlights.h"

#include <algorithm>
#include <cmath>

namespace kxengine {

namespace {

// Rebuilds clipped highlights pixel by pixel along a row of separate red, green and blue samples.
// Both methods split a pixel into its sum and two colour differences, shrink the differences by
// comparing the pixel with its clipped copy, and convert back. The dispatcher fixes the maximum at
// 65535 and works in place, while the two methods take the maximum from their caller. No state
// passes from one pixel to the next, so a row may be processed in pieces.
constexpr double sqrt3 = 1.732050808;
constexpr double twoSqrt3 = 3.464101615;

} // namespace

void recoverHighlightsRow(const std::string& method, float* red, float* green, float* blue, int width,
                          float redClip, float greenClip, float blueClip)
{
    constexpr float maximum = 65535.f;
    if (method == "Luminance") {
        luminanceHighlights(red, green, blue, red, green, blue, width, maximum);
    } else if (method == "Blend") {
        const float clip[3] = {redClip, greenClip, blueClip};
        blendHighlights(red, green, blue, width, maximum, clip);
    }
}

void luminanceHighlights(const float* redIn, const float* greenIn, const float* blueIn, float* redOut,
                         float* greenOut, float* blueOut, int width, float maximum)
{
    for (int i = 0; i < width; ++i) {
        const double r = redIn[i];
        const double g = greenIn[i];
        const double b = blueIn[i];
        if (!(r > maximum || g > maximum || b > maximum)) {
            redOut[i] = float(r);
            greenOut[i] = float(g);
            blueOut[i] = float(b);
            continue;
        }
        // For 75535, 65535, 55535 and maximum 65535, the sum is 196605, the clipped chroma 0 and
        // the clipped hue −20000 against −30000 unclipped. The ratio is √(1/3), about 0.577, which
        // gives roughly 71308, 65535, 59762: the same sum with less colour.
        const double rc = std::min<double>(r, maximum);
        const double gc = std::min<double>(g, maximum);
        const double bc = std::min<double>(b, maximum);
        const double sum = r + g + b;
        double chroma = sqrt3 * (r - g);
        double hue = 2.0 * b - r - g;
        // r ≠ g keeps the unclipped chroma from being 0.
        if (g != b && r != g) {
            const double clippedChroma = sqrt3 * (rc - gc);
            const double clippedHue = 2.0 * bc - rc - gc;
            const double ratio = std::sqrt((clippedChroma * clippedChroma + clippedHue * clippedHue)
                                           / (chroma * chroma + hue * hue));
            chroma *= ratio;
            hue *= ratio;
        }
        // Inverse of the opponent split. Without the scaling above, as when g equals b or r equals
        // g, it gives back the input values up to rounding.
        redOut[i] = float(sum / 3.0 - hue / 6.0 + chroma / twoSqrt3);
        greenOut[i] = float(sum / 3.0 - hue / 6.0 - chroma / twoSqrt3);
        blueOut[i] = float(sum / 3.0 + hue / 3.0);
    }
}

void blendHighlights(float* red, float* green, float* blue, int width, float maximum, const float clip[3])
{
    // T takes camera RGB to the opponent space; I·T = 3·identity.
    static constexpr double T[3][3] = {{1.0, 1.0, 1.0}, {1.7320508, -1.7320508, 0.0}, {-1.0, -1.0, 2.0}};
    static constexpr double I[3][3] = {{1.0, 0.8660254, -0.5}, {1.0, -0.8660254, -0.5}, {1.0, 0.0, 1.0}};
    const auto multiply = [](const double m[3][3], const double v[3], double out[3]) {
        for (int i = 0; i < 3; ++i) {
            out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        }
    };

    // Clip levels 60000, 66000, 72000 give maxAve 66000, clipLevel 60000, 66000, 66000 and blendPt
    // 30000. With maximum 65535, blendThresh is 65767.5 and processAbove 62258.25.
    const float maxAve = (clip[0] + clip[1] + clip[2]) / 3.f;
    const float clipLevel[3] = {std::min(clip[0], maxAve), std::min(clip[1], maxAve), std::min(clip[2], maxAve)};
    const float minPt = std::min({clip[0], clip[1], clip[2]});
    const float blendPt = 0.5f * minPt;
    const float blendThresh = 0.5f * maxAve + 0.5f * maximum;
    const float processAbove = 0.95f * maximum;

    for (int col = 0; col < width; ++col) {
        float* channel[3] = {&red[col], &green[col], &blue[col]};
        if (!(*channel[0] > processAbove || *channel[1] > processAbove || *channel[2] > processAbove)) {
            continue;
        }
        double cam[2][3];
        double sumClip = 0.0;
        for (int c = 0; c < 3; ++c) {
            cam[0][c] = *channel[c];
            cam[1][c] = std::min<double>(*channel[c], maximum);
            // Taken from the samples before blending changes them; it later sets how much colour
            // the blended pixel keeps.
            sumClip += std::min<double>(*channel[c], clipLevel[c]);
        }
        double lab[2][3];
        double chroma[2];
        for (int k = 0; k < 2; ++k) {
            multiply(T, cam[k], lab[k]);
            chroma[k] = lab[k][1] * lab[k][1] + lab[k][2] * lab[k][2];
        }
        // A neutral pixel has no chroma to scale.
        const double ratio = chroma[0] > 0.0 ? std::sqrt(chroma[1] / chroma[0]) : 1.0;
        lab[0][1] *= ratio;
        lab[0][2] *= ratio;
        // Because I·T is three times the identity, cam[0] now holds three times the rebuilt
        // colour. The blend below divides by 3 to make up for it.
        multiply(I, lab[0], cam[0]);

        for (int c = 0; c < 3; ++c) {
            const float x = *channel[c];
            // A clip level at or below the blend point leaves nothing to blend.
            if (x > blendPt && clipLevel[c] > blendPt) {
                // The weight is squared so that blending starts gently. With blendPt 30000 and
                // clip level 60000, a sample of 45000 gives frac 0.5 and f 0.25, a quarter of the
                // rebuilt colour; from 60000 up the rebuilt colour replaces the sample, capped at
                // maxAve.
                const float frac = (std::min(x, clipLevel[c]) - blendPt) / (clipLevel[c] - blendPt);
                const float f = frac * frac;
                *channel[c] = std::min(maxAve, float(x * (1.f - f) + cam[0][c] / 3.0 * f));
            }
        }

        double r = *channel[0];
        double g = *channel[1];
        double b = *channel[2];
        const double sum = r + g + b;
        if (sum > 0.0) {
            // Keeps the blended sum and multiplies both colour differences by q, so a pixel well
            // above its clip levels loses colour but not brightness. The test on sum avoids a
            // division by zero.
            const double q = sumClip / sum;
            const double c = q * (r - g);
            const double h = q * (2.0 * b - r - g);
            r = sum / 3.0 - h / 6.0 + c * sqrt3 / twoSqrt3;
            g = sum / 3.0 - h / 6.0 - c * sqrt3 / twoSqrt3;
            b = sum / 3.0 + h / 3.0;
        }

        const double mean = (r + g + b) / 3.0;
        if (mean > blendThresh) {
            // With maxAve 66000 and blendThresh 65767.5, a mean of 65883.75 gives d = 0.5, which
            // halves the colour differences around an unchanged mean. From maxAve up d is 0 and
            // the pixel becomes grey.
            double d = (maxAve - mean) / (maxAve - blendThresh);
            if (!(d > 0.0)) {
                d = 0.0;
            }
            const double hue = 2.0 * b - r - g;
            const double diff = r - g;
            r = mean - d * hue / 6.0 + d * sqrt3 * diff / twoSqrt3;
            g = mean - d * hue / 6.0 - d * sqrt3 * diff / twoSqrt3;
            b = mean + d * hue / 3.0;
        }
        *channel[0] = float(r);
        *channel[1] = float(g);
        *channel[2] = float(b);
    }
}

} // namespace kxengine
