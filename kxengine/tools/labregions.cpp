// Lab-region colour correction of a Lab picture in place (L 0 .. 32768, a and
// b x 327.68): each region selects pixels by curves over hue, chroma and
// lightness, smooths that mask along the picture's lightness, and inside it
// tints a and b with lightness and applies slope, offset, power and
// saturation to the working-space RGB channels. Regions apply in list order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "kxengine/array2D.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/lchconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/flatcurve.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

constexpr float kLightnessFull = 32768.f;
constexpr float kAbLimit = 42000.f;
constexpr int kCurvePolyline = 1000;

// Hue in radians to the mask curves' hue coordinate: piecewise-linear
// pieces m = slope h + intercept over [from, to) (bounds compared in
// float), wrapped into 0 .. 1 and shifted by a sixth.
struct HuePiece {
    float from, to;
    double slope, intercept;
};

constexpr HuePiece kHuePieces[] = {
    {0.f, 0.6f, 0.11666, 0.93},          {0.6f, 1.4f, 0.1125, -0.0675},     {1.4f, 2.f, 0.2666, -0.2833},
    {2.f, 3.14159f, 0.1489, -0.04785},   {-3.14159f, -2.8f, 0.23419, 1.1557}, {-2.8f, -2.3f, 0.16, 0.948},
    {-2.3f, -0.9f, 0.12143, 0.85928},    {-0.9f, -0.1f, 0.2125, 0.94125},   {-0.1f, 0.f, 0.1, 0.93},
};

float hueCoordinate(float h)
{
    double m = 0.0;
    for (const HuePiece& piece : kHuePieces) {
        if (h >= piece.from && h < piece.to) {
            m = piece.slope * h + piece.intercept;
            break;
        }
    }
    if (m < 0.0) {
        m += 1.0;
    } else if (m > 1.0) {
        m -= 1.0;
    }
    float y = static_cast<float>(m + 1.0 / 6.0);
    if (y > 1.f) {
        y -= 1.f;
    }
    return static_cast<float>(std::log(1.0 + 2.0 * y) / std::log(3.0));
}

// No curve for an empty list or one of kind 0: the factor is then 1.
std::unique_ptr<FlatCurve> maskCurve(const std::vector<double>& points, bool periodic)
{
    if (points.empty() || curveKindOf(points[0]) == 0) {
        return nullptr;
    }
    return std::make_unique<FlatCurve>(points, periodic, kCurvePolyline);
}

inline double factorOf(const FlatCurve* curve, double x) { return curve ? curve->valueAt(x) : 1.0; }

// The curves and the two smoothed masks of one region.
struct RegionMask {
    std::unique_ptr<FlatCurve> hue, chroma, lightness;
    array2D<float> ab, L;
};

// The guided filter's radius for a base radius: at least 1, kept in int
// range whatever the softness.
int smoothingRadius(double base, double scale, double softness)
{
    const double r = base / scale * softness + 0.5;
    return r >= 1.0 ? static_cast<int>(std::min(r, 1e6)) : 1;
}

// Raw masks of the regions in [first, last) row by row, with the lightness
// guide, then each smoothed along it.
std::vector<RegionMask> buildMasks(const LabPlanes& lab, const std::vector<LabRegion>& regions, std::size_t first,
                                   std::size_t last, double scale)
{
    const int W = lab.width;
    const int H = lab.height;
    std::vector<RegionMask> masks(last - first);
    for (std::size_t r = first; r < last; ++r) {
        RegionMask& mask = masks[r - first];
        mask.hue = maskCurve(regions[r].HueMask, true);
        mask.chroma = maskCurve(regions[r].ChromaMask, false);
        mask.lightness = maskCurve(regions[r].LightnessMask, false);
        mask.ab.resize(W, H);
        mask.L.resize(W, H);
    }
    array2D<float> guide(W, H);
    std::vector<float> chroma(static_cast<std::size_t>(W)), hue(static_cast<std::size_t>(W));
    for (int y = 0; y < H; ++y) {
        ColorMath::chromaHueRowFromAbRow(lab.a[y], lab.b[y], chroma.data(), hue.data(), W);
        for (int x = 0; x < W; ++x) {
            const float c = std::log10(1.f + 0.06144f * chroma[static_cast<std::size_t>(x)]);
            const float l = lab.L[y][x] / kLightnessFull;
            guide[y][x] = std::clamp(l, 0.f, 1.f);
            const float h = hueCoordinate(hue[static_cast<std::size_t>(x)]);
            for (RegionMask& mask : masks) {
                const double m = factorOf(mask.hue.get(), h) * factorOf(mask.chroma.get(), c) *
                                 factorOf(mask.lightness.get(), l);
                mask.ab[y][x] = mask.L[y][x] = static_cast<float>(std::clamp(m, 0.0, 1.0));
            }
        }
    }
    for (std::size_t r = first; r < last; ++r) {
        RegionMask& mask = masks[r - first];
        const double blur = regions[r].MaskBlur;
        const double softness = blur >= 0.0 ? 1.0 + blur : -1.0 / blur;
        guidedFilterPlane(guide, mask.ab, mask.ab, smoothingRadius(4.0, scale, softness), 0.001f, 0);
        guidedFilterPlane(guide, mask.L, mask.L, smoothingRadius(25.0, scale, softness), 1e-4f, 0);
    }
    return masks;
}

// One region's correction, precomputed.
struct RegionCorrection {
    float tintA, tintB;
    float saturation;
    float slope, offset, power;
    int channel; // 0, 1, 2, or -1 for all
    bool throughRgb;
};

float tintFactor(double tint)
{
    const float t = static_cast<float>(tint);
    const float magnitude = (std::pow(4.f, std::fabs(t)) - 1.f) / 3.f;
    return t < 0.f ? -magnitude : t > 0.f ? magnitude : 0.f;
}

RegionCorrection correctionOf(const LabRegion& region)
{
    RegionCorrection c;
    c.tintA = tintFactor(region.A);
    c.tintB = tintFactor(region.B);
    c.saturation = static_cast<float>(region.Saturation > 0.0 ? 1.0 + region.Saturation / 50.0
                                                               : 1.0 + region.Saturation / 100.0);
    c.slope = static_cast<float>(region.Slope);
    c.offset = static_cast<float>(region.Offset);
    c.power = static_cast<float>(region.Power);
    // A channel outside 0 .. 2 names none: the region corrects all three.
    c.channel = region.Channel >= 0 && region.Channel <= 2 ? region.Channel : -1;
    c.throughRgb = region.Slope != 1.0 || region.Offset != 0.0 || region.Power != 1.0 || c.saturation != 1.f;
    return c;
}

struct RegionSpace {
    const Matrix3x3& toXyz;
    const Matrix3x3& fromXyz;

    void rgbOf(float L, float a, float b, float rgb[3]) const
    {
        float X, Y, Z;
        ColorMath::xyzFromLab(L, a, b, X, Y, Z);
        ColorMath::rgbFromXyz(X, Y, Z, rgb[0], rgb[1], rgb[2], fromXyz);
    }

    void labOf(const float rgb[3], float& L, float& a, float& b) const
    {
        float X, Y, Z;
        ColorMath::xyzFromRgb(rgb[0], rgb[1], rgb[2], X, Y, Z, toXyz);
        ColorMath::labFromXyz(X, Y, Z, L, a, b);
    }
};

// Slope, offset and power per channel, then saturation around Y.
void correctRgb(float rgb[3], const RegionCorrection& c, const Matrix3x3& toXyz)
{
    for (int i = 0; i < 3; ++i) {
        float v = rgb[i] / 65535.f * c.slope + c.offset;
        if (v < 0.f) {
            v = 0.f;
        }
        // A power of 1 is common (slope or offset alone) and pow(v, 1) is v.
        rgb[i] = v == 0.f ? 0.f : 65535.f * (c.power == 1.f ? v : std::pow(v, c.power));
    }
    if (c.saturation != 1.f) {
        const float Y = static_cast<float>(toXyz[1][0] * rgb[0] + toXyz[1][1] * rgb[1] + toXyz[1][2] * rgb[2]);
        for (int i = 0; i < 3; ++i) {
            rgb[i] = std::max(0.f, (rgb[i] - Y) * c.saturation + Y);
        }
    }
}

void showMask(LabPlanes& lab, const array2D<float>& mask)
{
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            const float M = mask[y][x];
            lab.a[y][x] = 0.f;
            lab.b[y][x] = M * kAbLimit;
            lab.L[y][x] = std::clamp(lab.L[y][x] + M * kLightnessFull, 0.f, kLightnessFull);
        }
    }
}

void correctPixels(LabPlanes& lab, const std::vector<RegionCorrection>& corrections,
                   const std::vector<RegionMask>& masks, const RegionSpace& space)
{
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            float l = lab.L[y][x];
            float a = lab.a[y][x];
            float b = lab.b[y][x];
            for (std::size_t r = 0; r < corrections.size(); ++r) {
                const RegionCorrection& c = corrections[r];
                float l2 = l;
                float a2 = std::clamp(a + c.tintA * l, -kAbLimit, kAbLimit);
                float b2 = std::clamp(b + c.tintB * l, -kAbLimit, kAbLimit);
                if (c.throughRgb) {
                    float rgb[3];
                    space.rgbOf(l, a2, b2, rgb);
                    correctRgb(rgb, c, space.toXyz);
                    space.labOf(rgb, l2, a2, b2);
                }
                l2 = std::max(l2, 0.f);
                if (c.channel >= 0) {
                    float corrected[3], before[3];
                    space.rgbOf(l2, a2, b2, corrected);
                    space.rgbOf(l, a, b, before);
                    before[c.channel] = corrected[c.channel];
                    space.labOf(before, l2, a2, b2);
                }
                const float lightnessWeight = masks[r].L[y][x];
                const float colourWeight = masks[r].ab[y][x];
                l += (l2 - l) * lightnessWeight;
                a += (a2 - a) * colourWeight;
                b += (b2 - b) * colourWeight;
            }
            lab.L[y][x] = l;
            lab.a[y][x] = a;
            lab.b[y][x] = b;
        }
    }
}

} // namespace

void ImageOps::correctColorRegions(LabPlanes* lab)
{
    const ColorToningSettings& toning = settings->colorToning;
    if (!toning.Enabled || toning.Method != "LabRegions") {
        return;
    }
    const std::vector<LabRegion>& regions = toning.LabRegions;
    if (regions.empty() || lab->width < 1 || lab->height < 1) {
        return;
    }
    const int shown = toning.shownMaskRegion();
    const std::size_t first = shown < 0 ? 0 : static_cast<std::size_t>(shown);
    const std::size_t last = shown < 0 ? regions.size() : first + 1;
    const std::vector<RegionMask> masks = buildMasks(*lab, regions, first, last, scale);

    if (shown >= 0) {
        showMask(*lab, masks.front().ab);
        return;
    }
    std::vector<RegionCorrection> corrections;
    corrections.reserve(regions.size());
    for (const LabRegion& region : regions) {
        corrections.push_back(correctionOf(region));
    }
    const ICCStore* store = ICCStore::instance();
    const std::string& profile = settings->colorManagement.WorkingProfile;
    const RegionSpace space{store->rgbToXyzMatrix(profile), store->xyzToRgbMatrix(profile)};
    correctPixels(*lab, corrections, masks, space);
}

} // namespace kxengine
