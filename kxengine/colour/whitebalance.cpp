// Temperature/green/equaliser ↔ channel multipliers, and illuminant white points.
#include "kxengine/colour/whitebalance.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kxengine/colour/colourrendering.h"
#include "kxengine/colour/illuminantspectra.h"
#include "kxengine/colour/spectralcolour.h"
#include "kxengine/core/engineoptions.h"

namespace kxengine {

namespace {

// Limits v to lo … hi; a NaN becomes the fallback.
double limit(double v, double lo, double hi, double fallback)
{
    // NaN has to be caught first: comparisons with it are false, so the range test below would
    // return it unchanged.
    if (std::isnan(v)) {
        return fallback;
    }
    return v < lo ? lo : (v > hi ? hi : v);
}

bool usableMultiplier(double m)
{
    return m > 0.0 && std::isfinite(m);
}

} // namespace

void clampTemperatureGreen(double& temperature, double& green)
{
    temperature = limit(temperature, minTemperature, maxTemperature, minTemperature);
    green = limit(green, minGreen, maxGreen, 1.0);
}

WhiteBalanceModel::WhiteBalanceModel()
    : temperature(unsetTemperature), green(-1.0), equal(1.0), method("Custom")
{
}

WhiteBalanceModel::WhiteBalanceModel(double temperature, double green, double equal, std::string method)
    : temperature(temperature), green(green), equal(equal), method(std::move(method))
{
    // A negative or NaN temperature counts as unset: -5 is stored as exactly -1 with green -1, and
    // clamp then limits only the equaliser.
    if (isUnset()) {
        // The no-white-balance marker must survive construction.
        this->temperature = unsetTemperature;
        this->green = -1.0;
    }
    clamp();
}

void WhiteBalanceModel::clamp()
{
    // Without this test the limits would raise the -1 marker to 1500 K and the model would start
    // applying a balance.
    if (!isUnset()) {
        clampTemperatureGreen(temperature, green);
    }
    equal = limit(equal, minEqual, maxEqual, 1.0);
}

WhiteBalanceModel WhiteBalanceModel::fromMultipliers(double red, double green, double blue, double equal)
{
    WhiteBalanceModel model(unsetTemperature, -1.0, equal, "Custom");
    model.temperatureFromMultipliers(red, green, blue, model.equal, model);
    return model;
}

void WhiteBalanceModel::multipliersFromTemperature(double temperatureIn, double greenIn, double equalIn,
                                                   double& red, double& greenMultiplier, double& blue) const
{
    // Written as a negation so that NaN also takes this branch instead of being limited to 1500 K.
    if (!(temperatureIn >= 0.0)) {
        red = greenMultiplier = blue = 1.0;
        return;
    }
    double t = temperatureIn;
    double g = greenIn;
    clampTemperatureGreen(t, g);
    const double e = limit(equalIn, minEqual, maxEqual, 1.0);

    double xWhite, zWhite;
    illuminantWhitePoint(t, method, xWhite, zWhite);

    // Turns the equaliser into a factor that multiplies X and divides Z: 0.8 gives 1.1 and 1.5
    // gives 0.75, so a value above 1 weakens the X terms and strengthens the Z terms of red and
    // blue.
    const double d = (e >= 0.9999 && e <= 1.0001) ? 1.0 : ((1000.0 - 1000.0 * e) / 20.0 + 100.0) / 100.0;

    // White (Xw, 1, Zw) through the XYZ → sRGB matrix, equaliser applied.
    const double r = 3.2404542 * xWhite * d - 1.5371385 - 0.4985314 * zWhite / d;
    const double gm = (-0.969266 * xWhite + 1.8760108 + 0.041556 * zWhite) / g;
    const double b = 0.0556434 * xWhite * d - 0.2040259 + 1.0572252 * zWhite / d;

    // Dividing by the largest makes it 1: 1.2, 1.0 and 0.6 become 1, 0.833 and 0.5.
    const double m = std::max(b, std::max(gm, r));
    red = r / m;
    greenMultiplier = gm / m;
    blue = b / m;

    if (engineOptions && engineOptions->colourRenderingSample != 0) {
        reportColourRendering(method, engineOptions->colourRenderingSample, engineOptions->verbose);
    }
}

void WhiteBalanceModel::multipliersFromTemperature(double& red, double& greenMultiplier, double& blue) const
{
    multipliersFromTemperature(temperature, green, equal, red, greenMultiplier, blue);
}

void WhiteBalanceModel::temperatureFromMultipliers(double red, double green, double blue, double equal,
                                                   WhiteBalanceModel& target) const
{
    // Checked before the ratios below divide by these values; the target's equaliser and method
    // stay as they were.
    if (!usableMultiplier(red) || !usableMultiplier(green) || !usableMultiplier(blue)) {
        target.temperature = unsetTemperature;
        target.green = -1.0;
        return;
    }

    double low = minTemperature;
    double high = maxTemperature;
    double t = (low + high) / 2.0;
    double r = 1.0, g = 1.0, b = 1.0;
    const double wantedBlueRed = blue / red;
    // Blue/red of the multipliers falls as the temperature rises.
    do {
        // The trial uses green 1, which leaves blue/red unaffected and gives the tint calculation
        // after the loop a neutral reference.
        multipliersFromTemperature(t, 1.0, equal, r, g, b);
        // A trial ratio above the wanted one moves the upper bound down, so the search relies on
        // blue/red rising with t. The first trial is at 30750 K, and 16 halvings bring the 58500 K
        // range below 1 K.
        if (b / r > wantedBlueRed) {
            high = t;
        } else {
            low = t;
        }
        t = (low + high) / 2.0;
    } while (high - low > 1.0);

    // The tint divides the green multiplier, so it is the neutral green/red over the wanted one:
    // 0.8 from the trial and 0.4 wanted give 2.
    double newGreen = (g / r) / (green / red);
    double newTemperature = t;
    clampTemperatureGreen(newTemperature, newGreen);
    target.temperature = newTemperature;
    target.green = newGreen;
}

void WhiteBalanceModel::temperatureFromMultipliers(double red, double green, double blue, double equal)
{
    // Stored even when the multipliers prove unusable, and limited first so that the model holds
    // the equaliser the search uses.
    this->equal = limit(equal, minEqual, maxEqual, 1.0);
    // Work on a copy: the search reads this model's method while writing it.
    const WhiteBalanceModel source = *this;
    source.temperatureFromMultipliers(red, green, blue, this->equal, *this);
}

double illuminantWhitePoint(double temperature, const std::string& method, double& xWhite, double& zWhite)
{
    Chromaticity c;
    if (const Spectrum* spectrum = findIlluminantSpectrum(method)) {
        c = xyzOfSpectrum(*spectrum);
    } else {
        const double t = limit(temperature, minTemperature, maxTemperature, minTemperature);
        if (t <= 4000.0) {
            c = xyzOfBlackbody(t);
        } else {
            const DaylightLocusPoint p = daylightLocus(t);
            c = xyzOfDaylight(p.m1, p.m2);
        }
    }
    // Scales the white to Y = 1, with z taken as 1 - x - y: x 0.3127 and y 0.3290 give about 0.950
    // and 1.089.
    xWhite = c.x / c.y;
    zWhite = (1.0 - c.x - c.y) / c.y;
    return zWhite;
}

} // namespace kxengine
