// Log encoding of a spot: the curve, the encoding of a working-space area
// and the tool block (kind 11 merge).
#include "kxengine/local/spotlogencoding.h"

#include <algorithm>
#include <cmath>

#include "kxengine/array2D.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/local/fftfriendlyarea.h"
#include "kxengine/local/spotgraduatedfilter.h"
#include "kxengine/local/spotgraduatedsteps.h"
#include "kxengine/local/spotmathhelpers.h"
#include "kxengine/local/spotmerge.h"
#include "kxengine/local/spottoolmask.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/local/spottools.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// Maps the luminance of a spot onto a logarithmic curve and scales R, G and B by one common
// factor, so their ratios stay. runSpotLogEncoding copies the area, converts it from Lab to
// working-space RGB, lets logEncodeSpot change it, converts it back, applies the optional gradient
// and merges. logEncodeSpot builds the curve from the settings and picks the plain or the detail
// path. The settings must pass logEncodingSettingsUsable before a curve is built, since the curve
// divides by values derived from them.
constexpr float kNoiseFloor = 1.5258789e-5f; // 2^-16

// The exponential of -104 is about 6.8e-46, less than half the smallest positive float, so 0 is
// the correctly rounded result from there down.
float expOrZero(float x) { return x <= -104.f ? 0.f : fastExpf(x); }

// Y of the working space's RGB, summed in double.
struct Luminance {
    double r;
    double g;
    double b;
    float operator()(float R, float G, float B) const { return static_cast<float>(r * R + g * G + b * B); }
};

Luminance luminanceOf(const ImageOps& ops)
{
    // The second row of the RGB to XYZ matrix holds the weights of Y.
    const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix(ops.settings->colorManagement.WorkingProfile);
    return Luminance{m[1][0], m[1][1], m[1][2]};
}

bool finitePixel(float r, float g, float b) { return std::isfinite(r) && std::isfinite(g) && std::isfinite(b); }

// Every pixel by its own luminance.
void encodePlain(Imagefloat& rgb, const LogEncodingCurve& curve, const Luminance& luminance)
{
    for (int y = 0; y < rgb.getHeight(); ++y) {
        for (int x = 0; x < rgb.getWidth(); ++x) {
            float& r = rgb.r(y, x);
            float& g = rgb.g(y, x);
            float& b = rgb.b(y, x);
            const float Y = luminance(r, g, b);
            // Skips black, negative and NaN luminances, which keeps the division below away from
            // 0; such pixels stay as they are.
            if (Y > kNoiseFloor) {
                const float f = curve.encode(Y, true) / Y;
                if (std::isfinite(f)) {
                    r *= f;
                    g *= f;
                    b *= f;
                }
            }
        }
    }
}

// Each pixel's factor mixed from its own luminance and a smoothed,
// posterised one: detail 1 takes the smoothed curve alone.
void encodeWithDetail(Imagefloat& rgb, const LogEncodingCurve& curve, const Luminance& luminance, float detail,
                      int areaWidth, int areaHeight)
{
    const int w = rgb.getWidth();
    const int h = rgb.getHeight();
    array2D<float> smoothed(w, h);
    {
        // The guide lives in its own block so that its memory is released before the second pass.
        array2D<float> guide(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float Y2 = luminance(rgb.r(y, x), rgb.g(y, x), rgb.b(y, x)) / 65535.f;
                guide[y][x] = Y2;
                // The floor avoids the logarithm of 0. Rounding to twentieths then makes steps of
                // about 5 percent: 0.18 has the logarithm -1.715, which becomes -1.7 and gives
                // 0.183.
                const float l = fastLogf(std::max(Y2, 1e-9f));
                // A NaN pixel gives no step and no NaN into the filter.
                smoothed[y][x] = std::isfinite(l) ? expOrZero(std::round(20.f * l) / 20.f) : 0.f;
            }
        }
        // A thirtieth of the longest side, rounded down: 3000 pixels give 100, and fewer than 30
        // give 0. The area's size counts too, so a smaller rgb image still gets the radius of the
        // whole area.
        const int radius = std::max({areaWidth, w, areaHeight, h}) / 30;
        guidedFilterPlane(guide, smoothed, smoothed, radius, 0.005f, 0);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float& r = rgb.r(y, x);
            float& g = rgb.g(y, x);
            float& b = rgb.b(y, x);
            const float t = smoothed[y][x];
            const float Y = luminance(r, g, b);
            // Written as negated comparisons so that NaN is skipped too, along with values the
            // filter has brought to 0 or below.
            if (!(t > kNoiseFloor) || !(Y > kNoiseFloor)) {
                continue;
            }
            // t lies on the 0 .. 1 scale and Y on 0 .. 65535, hence the different flags; both
            // quotients are plain factors and can be mixed. With f1 = 2, f2 = 3 and a detail of
            // 0.25 the factor is 2.75.
            const float f1 = curve.encode(t, false) / t;
            const float f2 = curve.encode(Y, true) / Y;
            const float f = (f1 - f2) * detail + f2;
            // The products are tested as well, because a finite factor can still overflow a
            // channel.
            if (std::isfinite(f) && finitePixel(r * f, g * f, b * f)) {
                r *= f;
                g *= f;
                b *= f;
            }
        }
    }
}

} // namespace

float LogEncodingCurve::encode(float x, bool scaled) const
{
    if (scaled) {
        x /= 65535.f;
    }
    x = std::max(x, kNoiseFloor);
    x = std::max(x / grey, kNoiseFloor);
    // Gives the position between black and white. With the default fields an input equal to the
    // grey has logarithm 0, so (0 + 5) / 15 = 0.333, or 21845 when scaled.
    x = std::max((fastLogf(x) / logOfBase - black) / range, kNoiseFloor);
    // The bend keeps 0 and 1 in place and moves what lies between: a linearBase of 4 takes 0.5 to
    // (2 - 1) / 3 = 0.333.
    if (linearBase > 0.f) {
        x = (expOrZero(fastLogf(linearBase) * x) - 1.f) / (linearBase - 1.f);
    }
    return scaled ? x * 65535.f : x;
}

bool logEncodingSettingsUsable(const SpotWorkingParameters& lp)
{
    // A base of 1 would make logOfBase 0, and equal exposures would make range 0; encode divides
    // by both, and by the grey.
    const bool finite = std::isfinite(lp.logBase) && std::isfinite(lp.logBlackEv) && std::isfinite(lp.logWhiteEv) &&
                        std::isfinite(lp.logSourceGrey) && std::isfinite(lp.logTargetGrey);
    return finite && lp.logBase > 0.f && lp.logBase != 1.f && lp.logWhiteEv > lp.logBlackEv && lp.logSourceGrey > 0.f;
}

LogEncodingCurve logEncodingCurve(const SpotWorkingParameters& lp)
{
    LogEncodingCurve c;
    c.grey = lp.logSourceGrey / 100.f;
    c.black = lp.logBlackEv;
    c.range = lp.logWhiteEv - lp.logBlackEv;
    c.logOfBase = std::log(lp.logBase);
    c.linearBase = 0.f;
    if (lp.logTargetGrey > 1.f && lp.logTargetGrey < 100.f && c.range > 0.f) {
        // For a black exposure of 0 or below this is where the curve puts the source grey: -5 in a
        // range of 15 gives 1/3. A base of 8 would then move it to (2 - 1) / 7 = 0.143. At s = 0
        // the grey sits on the fixed point 0, which no bend can move.
        const float s = std::fabs(lp.logBlackEv) / c.range;
        if (s > 0.f) {
            c.linearBase = std::max(solveGreyBase(s, lp.logTargetGrey / 100.f), 0.f);
        }
    }
    return c;
}

bool logEncodeSpot(const ImageOps& ops, Imagefloat& rgb, const SpotWorkingParameters& lp, int areaWidth,
                   int areaHeight)
{
    if (!logEncodingSettingsUsable(lp)) {
        return false;
    }
    const LogEncodingCurve curve = logEncodingCurve(lp);
    const Luminance luminance = luminanceOf(ops);
    // At detail 0 the mix comes down to each pixel's own factor, so no smoothed plane is needed.
    if (lp.logDetail == 0.f) {
        encodePlain(rgb, curve, luminance);
    } else {
        encodeWithDetail(rgb, curve, luminance, lp.logDetail, areaWidth, areaHeight);
    }
    return true;
}

SpotBlockResult runSpotLogEncoding(SpotToolContext& ctx)
{
    SpotWorkingParameters& lp = ctx.lp;
    if (!lp.logEncodingActive || !logEncodingSettingsUsable(lp)) {
        return SpotBlockResult::Continue;
    }
    LabPlanes& input = ctx.original;
    SpotArea area;
    if (!ctx.toolArea(area)) {
        return SpotBlockResult::Continue;
    }
    const int w = area.width();
    const int h = area.height();
    LabPlanes base(w, h);
    copySpotArea(input, area, base);
    LabPlanes result(base);
    {
        const std::string& profile = ctx.ops.settings->colorManagement.WorkingProfile;
        Imagefloat rgb(w, h);
        checkAllocated(rgb, w, h, "log encoding area");
        ctx.ops.labToRgb(&result, &rgb, profile);
        // The result can be ignored because the same settings were tested at the top of the
        // function.
        logEncodeSpot(ctx.ops, rgb, lp, w, h);
        ctx.ops.rgbToLab(&rgb, &result, profile);
    }
    if (lp.logGradientStrength != 0.f) {
        // Runs on the Lab result after the conversion back, with the area's origin passed along to
        // place the gradient in the picture.
        gradeSpotLightness(lp, LogEncodingGradient, result, area.xstart, area.ystart);
    }
    ctx.mergeAndRefresh(LogEncodingMerge, base, result, nullptr, input);
    return SpotBlockResult::Continue;
}

} // namespace kxengine
