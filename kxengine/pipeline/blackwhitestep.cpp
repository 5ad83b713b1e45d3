// Black-and-white steps of the RGB stage; see blackwhitestep.h.
#include "kxengine/pipeline/blackwhitestep.h"

#include <cmath>
#include <cstddef>

#include "kxengine/colour/blackandwhitemixer.h"
#include "kxengine/colour/gamutfitting.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/skintoneprotection.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/curves.h"
#include "kxengine/params/blackwhitesettings.h"
#include "kxengine/pipeline/blackwhitegreylanes.h"
#include "kxengine/pipeline/rgbstagelookup.h"

namespace kxengine {

using rgbstage::clampToRange;
using rgbstage::inRange;
using rgbstage::lookupInTable;

namespace {

constexpr int kCurvePoints = 1000;

// A curve with an empty table counts as no curve, so null tells the later steps to skip it. The
// pointer refers to the caller's object, not to a copy.
const ToneCurve* curveInUse(const ToneCurve& curve)
{
    return curve.lutToneCurve.getSize() != 0 ? &curve : nullptr;
}

// One channel in range is enough to make this false; the caller then uses the plain table lookup
// for all three channels.
inline bool allOutOfRange(float r, float g, float b)
{
    return !inRange(r) && !inRange(g) && !inRange(b);
}

// Mode 0 of the before-curve: a pixel wholly out of range is shifted by the
// curve's end values, any other one mapped channel by channel.
inline void beforeCurvePerChannel(const LUTf& table, float& r, float& g, float& b)
{
    // The test reads all three channels before the first one is written, since the branch must not
    // depend on values already mapped.
    if (allOutOfRange(r, g, b)) {
        table.applyExtended(r);
        table.applyExtended(g);
        table.applyExtended(b);
        return;
    }
    r = lookupInTable(table, clampToRange(r));
    g = lookupInTable(table, clampToRange(g));
    b = lookupInTable(table, clampToRange(b));
}

// The weights add up to 1 (0.299 + 0.587 + 0.114), so a pixel with equal channels keeps its level.
inline float desaturatedGrey(float r, float g, float b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// (1 − x)^16 by squaring.
inline float sixteenthPower(float x)
{
    // Takes 1 − Ln, already subtracted by the caller. greyGroup in blackwhitegreylanes.cpp
    // multiplies in the same order; another way to the power could round differently and part the
    // two paths.
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x8 = x4 * x4;
    return x8 * x8;
}

} // namespace

// The match is exact, upper and lower case included. An empty or unknown text falls through to
// desaturation.
BlackWhiteAlgorithm blackWhiteAlgorithmOf(const std::string& text)
{
    if (text == "LumEqualizer") {
        return BlackWhiteAlgorithm::luminanceEqualizer;
    }
    if (text == "ChannelMixer") {
        return BlackWhiteAlgorithm::channelMixer;
    }
    return BlackWhiteAlgorithm::desaturation;
}

// The two sides have different scales: −50 gives 1.5, while 50 gives 0.6. 0 gives exactly 1, which
// the plan's gammasApply test relies on.
float blackWhiteGammaFactor(int gamma)
{
    return gamma < 0 ? 1.f - static_cast<float>(gamma) / 100.f : 1.f - static_cast<float>(gamma) / 125.f;
}

// Gathers what the tile and whole-picture steps read. Both tone curves are held by pointer, so
// they must outlive the plan and keep their tables.
BlackWhitePlan blackWhitePlanFor(const BlackWhiteSettings& settings, const ToneCurve& beforeCurve,
                                 const ToneCurve& afterCurve, const Matrix3x3& rgbToXyz, const Matrix3x3& xyzToRgb,
                                 bool highlightReconstruction)
{
    BlackWhitePlan plan;
    plan.algorithm = blackWhiteAlgorithmOf(settings.Method);
    plan.beforeCurve = curveInUse(beforeCurve);
    plan.beforeCurveMode = settings.BeforeCurveMode;
    plan.afterCurve = curveInUse(afterCurve);
    plan.afterCurveMode = settings.AfterCurveMode;
    plan.luminanceEqualizer = hueCurveFromList(settings.LuminanceCurve, kCurvePoints);
    // Must follow the equalizer's creation: the index keeps pointers into that curve's polyline
    // arrays, so replacing the curve later means building the index again. Without a curve the
    // index stays empty.
    plan.levelIndex = equalizerLevelIndexFor(plan.luminanceEqualizer.get());
    plan.gammaRed = blackWhiteGammaFactor(settings.GammaRed);
    plan.gammaGreen = blackWhiteGammaFactor(settings.GammaGreen);
    plan.gammaBlue = blackWhiteGammaFactor(settings.GammaBlue);
    // The exact compare with 1 works because a gamma setting of 0 yields 1 without rounding.
    plan.gammasApply = plan.gammaRed != 1.f || plan.gammaGreen != 1.f || plan.gammaBlue != 1.f;
    plan.rgbToXyz = rgbToXyz;
    plan.xyzToRgb = xyzToRgb;
    plan.highlightReconstruction = highlightReconstruction;
    return plan;
}

// Without a curve, or with a mode other than 0 to 3, the tile stays as it is.
void applyBeforeCurveTile(const BlackWhitePlan& plan, float* r, float* g, float* b, int width, int height,
                          int stride)
{
    if (!plan.beforeCurve) {
        return;
    }
    const ToneCurve& curve = *plan.beforeCurve;
    switch (plan.beforeCurveMode) {
    case 0: {
        const LUTf& table = curve.lutToneCurve;
        rgbstage::forEachTilePixel(
            r, g, b, width, height, stride,
            [&](float& rr, float& gg, float& bb) { beforeCurvePerChannel(table, rr, gg, bb); },
            [&](vfloat& vr, vfloat& vg, vfloat& vb) {
                // Groups with a pixel wholly out of range go pixel by pixel.
                if (!rgbstage::allLanes(rgbstage::inRange(vr) | rgbstage::inRange(vg) | rgbstage::inRange(vb))) {
                    // Leaves before any lane is changed, so the pixel rule starts from the
                    // original values.
                    return false;
                }
                // Every lane has a channel in range here, so this is the second branch of
                // beforeCurvePerChannel for the whole group.
                vr = lookupInTable(table, clampToRange(vr));
                vg = lookupInTable(table, clampToRange(vg));
                vb = lookupInTable(table, clampToRange(vb));
                return true;
            });
        return;
    }
    case 1:
    case 2:
    case 3:
        // The tile rules of the weighted, hue-keeping and blending modes.
        for (int y = 0; y < height; ++y) {
            // Widened before the multiplication so that a large offset does not overflow int.
            const std::size_t row = static_cast<std::size_t>(y) * stride;
            curve.applyToTile(plan.beforeCurveMode, r + row, g + row, b + row, 0, 1, 0, width, nullptr);
        }
        return;
    default:
        return;
    }
}

// The pixel rule, also used for the row ends that fill no lane group. The equalizer moves only the
// lightness; hue and chroma just steer the move and the gamut fit. greyGroup must yield the same
// bits, so a change to the arithmetic belongs in both.
float luminanceEqualizedGrey(const BlackWhitePlan& plan, float r, float g, float b)
{
    float x, y, z;
    ColorMath::xyzFromRgb(r, g, b, x, y, z, plan.rgbToXyz);
    float L, la, lb;
    ColorMath::labFromXyz(x, y, z, L, la, lb);
    const float radius = std::sqrt(la * la + lb * lb);
    const float C = radius / 327.68f;
    const float h = fastAtan2f(lb, la);
    // Zero chroma would divide 0 by 0; hue angle 0 (sine 0, cosine 1) stands in.
    const float sinH = C == 0.f ? 0.f : lb / radius;
    const float cosH = C == 0.f ? 1.f : la / radius;
    if (plan.luminanceEqualizer) {
        // Ln is 1 at L* 100, as L holds L* times 327.68.
        const float Ln = L / 32768.f;
        // The rounding to float is part of the rule; the lanes repeat it with roundedToFloat.
        const float u = static_cast<float>(ColorMath::labHueToUnitHue(h));
        // A curve level of 0.5 is neutral, and the effect grows with chroma: C 35 at level 0.75
        // gives w = 0.5 · 0.25 · 2 = 0.25.
        const float w = C / 70.f * (static_cast<float>(plan.luminanceEqualizer->valueAt(u)) - 0.5f) * 2.f;
        float moved;
        if (w > 0.f) {
            // The power fades the lift out towards black, so Ln 0 stays 0, and Ln 1 stays 1. With
            // w 0.25, Ln 0.5 becomes about 0.625. Above 1 the power would grow again and cancel
            // the lift (fully at Ln 2), so w is taken whole.
            const float lift = Ln > 1.f ? w : w * (1.f - sixteenthPower(1.f - Ln));
            moved = lift + (1.f - w) * Ln;
        } else {
            // Darkening scales towards black: w −0.25 turns Ln 0.5 into 0.375. A w of 0 also lands
            // here and changes nothing.
            moved = (w + 1.f) * Ln;
        }
        L = moved * 32768.f;
    }
    return fittedGrey(plan, h, sinH, cosH, L / 327.68f, C);
}

// Takes L* on the 0 to 100 scale. The fit updates the local lStar and C; its RGB result is
// dropped, and only the fitted lightness makes the grey.
float fittedGrey(const BlackWhitePlan& plan, float h, float sinH, float cosH, float lStar, float C)
{
    float fitR, fitG, fitB;
    ColorMath::fitLchIntoGamut(h, sinH, cosH, &lStar, &C, &fitR, &fitG, &fitB, plan.xyzToRgb,
                               plan.highlightReconstruction, 0.15f, 0.96f);
    float gx, gy, gz;
    ColorMath::grayXyzFromLightness(lStar * 327.68f, gx, gy, gz);
    return ColorMath::grayRgbFromXyz(gx, gy, gz, plan.xyzToRgb);
}

// The channel mixer is left to mixToGreyWholePicture, because its automatic weights need sums over
// the whole picture.
void convertToGreyTile(const BlackWhitePlan& plan, float* r, float* g, float* b, int width, int height, int stride)
{
    if (plan.algorithm == BlackWhiteAlgorithm::channelMixer) {
        return;
    }
    // Does the whole tile at once; the row loop below then only adds the channel gammas.
    if (plan.algorithm == BlackWhiteAlgorithm::luminanceEqualizer) {
        luminanceEqualizedGreyTile(plan, r, g, b, width, height, stride, bestLaneWidth());
    }
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * stride;
        float* rr = r + row;
        float* gg = g + row;
        float* bb = b + row;
        if (plan.algorithm == BlackWhiteAlgorithm::desaturation) {
            for (int x = 0; x < width; ++x) {
                rr[x] = gg[x] = bb[x] = desaturatedGrey(rr[x], gg[x], bb[x]);
            }
        }
        if (plan.gammasApply) {
            ColorMath::applyChannelGammasToGrayRow(rr, gg, bb, width, plan.gammaRed, plan.gammaGreen, plan.gammaBlue);
        }
    }
}

// Weights are inversely proportional to the channel sums and total 100. Sums 1, 2 and 4 give s =
// 7, q = 7 + 3.5 + 1.75 = 12.25 and weights of about 57.1, 28.6 and 14.3, so each channel
// contributes equally.
void automaticMixerWeights(const Imagefloat& picture, float& red, float& green, float& blue)
{
    double sums[3] = {0.0, 0.0, 0.0};
    const int width = picture.getWidth();
    for (int y = 0; y < picture.getHeight(); ++y) {
        const float* rows[3] = {picture.r(y), picture.g(y), picture.b(y)};
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int x = 0; x < width; ++x) {
                sum += rows[c][x];
            }
            sums[c] += sum;
        }
    }
    // A zero, negative, NaN or infinite sum, or an empty picture, fails this test and gets equal
    // thirds; it also keeps the divisions below from a zero divisor.
    const bool usable = sums[0] > 0.0 && sums[1] > 0.0 && sums[2] > 0.0 && std::isfinite(sums[0] + sums[1] + sums[2]);
    if (!usable) {
        red = green = blue = static_cast<float>(100.0 / 3.0);
        return;
    }
    const double s = sums[0] + sums[1] + sums[2];
    const double q = s / sums[0] + s / sums[1] + s / sums[2];
    red = static_cast<float>(s / sums[0] * 100.0 / q);
    green = static_cast<float>(s / sums[1] * 100.0 / q);
    blue = static_cast<float>(s / sums[2] * 100.0 / q);
}

void mixToGreyWholePicture(const BlackWhitePlan& plan, const BlackWhiteSettings& settings, Imagefloat& picture,
                           float& autoRed, float& autoGreen, float& autoBlue, double& shown1, double& shown2,
                           double& shown3)
{
    if (plan.algorithm != BlackWhiteAlgorithm::channelMixer) {
        return;
    }
    const bool automatic = settings.AutoMixer;
    // A value below −5000 marks weights not yet measured. They are measured before the mix
    // overwrites the picture, then kept in the caller's variables, so later calls reuse them.
    if (automatic && autoRed < -5000.f) {
        automaticMixerWeights(picture, autoRed, autoGreen, autoBlue);
    }
    // Local copies, so that the stored automatic weights stay as measured whatever the weight
    // calculation does with these.
    float red = automatic ? autoRed : static_cast<float>(settings.MixerRed);
    float green = automatic ? autoGreen : static_cast<float>(settings.MixerGreen);
    float blue = automatic ? autoBlue : static_cast<float>(settings.MixerBlue);
    const auto slider = [automatic](int value) { return automatic ? 33.f : static_cast<float>(value); };
    float filterGain = 1.f;
    float k = 1.f;
    ColorMath::blackWhiteChannelWeights(settings.Setting, settings.Filter, settings.Algorithm, filterGain, red, green,
                                        blue, slider(settings.MixerOrange), slider(settings.MixerYellow),
                                        slider(settings.MixerCyan), slider(settings.MixerMagenta),
                                        slider(settings.MixerPurple), automatic, settings.UseAlgorithmGain, k, shown1,
                                        shown2, shown3);
    const int width = picture.getWidth();
    for (int y = 0; y < picture.getHeight(); ++y) {
        float* r = picture.r(y);
        float* g = picture.g(y);
        float* b = picture.b(y);
        for (int x = 0; x < width; ++x) {
            // The sum is complete before the first plane is written, so mixing in place needs no
            // temporary.
            r[x] = g[x] = b[x] = (r[x] * red + g[x] * green + b[x] * blue) * k;
        }
        if (plan.gammasApply) {
            ColorMath::applyChannelGammasToGrayRow(r, g, b, width, plan.gammaRed, plan.gammaGreen, plan.gammaBlue);
        }
    }
}

// Modes other than 0 and 1 count as no after-curve.
bool afterCurveApplies(const BlackWhitePlan& plan)
{
    return plan.afterCurve && (plan.afterCurveMode == 0 || plan.afterCurveMode == 1);
}

void applyAfterCurveWholePicture(const BlackWhitePlan& plan, Imagefloat& picture)
{
    if (!afterCurveApplies(plan)) {
        return;
    }
    const ToneCurve& curve = *plan.afterCurve;
    const LUTf& table = curve.lutToneCurve;
    const bool weighted = plan.afterCurveMode == 1;
    rgbstage::forEachPicturePixel(picture, [&](float& r, float& g, float& b) {
        if (weighted) {
            curve.applyWeighted(r, g, b);
        } else if (allOutOfRange(r, g, b)) {
            table.applyExtended(r);
            table.applyExtended(g);
            table.applyExtended(b);
        } else {
            // Written as compares so that NaN reads T(0).
            r = table[r > 0.f ? r : 0.f];
            // Only the lower end is bounded here; larger values reach the table as they are.
            g = table[g > 0.f ? g : 0.f];
            b = table[b > 0.f ? b : 0.f];
        }
    });
}

} // namespace kxengine
