// White balance as colour temperature (K), green tint and blue/red equaliser,
// and its conversion to and from RGB channel multipliers (sRGB primaries, the
// largest multiplier 1). White points come from the named illuminant spectra,
// the blackbody up to 4000 K and the CIE daylight locus above.
#pragma once

#include <string>

namespace kxengine {

inline constexpr double minTemperature = 1500.0;
inline constexpr double maxTemperature = 60000.0;
inline constexpr double minGreen = 0.02;
inline constexpr double maxGreen = 10.0;
inline constexpr double minEqual = 0.8;
inline constexpr double maxEqual = 1.5;

// The temperature of a model that applies no white balance.
inline constexpr double unsetTemperature = -1.0;

class WhiteBalanceModel {
public:
    double temperature;
    double green;
    double equal;
    // "Custom" for a model made from multipliers, the name of an illuminant
    // spectrum, or any other text (such as "Camera") for blackbody/daylight.
    std::string method;

    // The model that applies no white balance: −1, −1, 1, "Custom".
    WhiteBalanceModel();
    // Clamped to the limits, except that a negative temperature (or one that
    // is not a number) makes the no-white-balance model with this method and
    // equaliser.
    WhiteBalanceModel(double temperature, double green, double equal, std::string method);

    // Method "Custom", temperature and green found from the multipliers. Any
    // multiplier that is not positive and finite gives the no-white-balance model.
    static WhiteBalanceModel fromMultipliers(double red, double green, double blue, double equal);

    // True for the no-white-balance model: its multipliers are all 1.
    bool isUnset() const { return !(temperature >= 0.0); }

    // Clamps temperature to 1500 … 60000, green to 0.02 … 10, equal to 0.8 … 1.5.
    // An unset model keeps its temperature and green; equal is clamped.
    void clamp();

    // R, G, B multipliers of (temperature, green, equal) under this model's
    // method, the largest 1. The inputs are clamped to the limits first, but a
    // negative temperature (no white balance) gives 1, 1, 1.
    void multipliersFromTemperature(double temperature, double green, double equal, double& red,
                                    double& greenMultiplier, double& blue) const;
    // The multipliers of this model itself.
    void multipliersFromTemperature(double& red, double& greenMultiplier, double& blue) const;

    // Finds the temperature (to within 1 K, by bisection on blue/red) and green
    // that give multipliers in the ratios of (red, green, blue) under this
    // model's method and the given equaliser, and writes them, clamped, into
    // target. Multipliers that are not positive and finite write the unset
    // temperature and green instead.
    void temperatureFromMultipliers(double red, double green, double blue, double equal,
                                    WhiteBalanceModel& target) const;
    // The same with this model as the target; also sets its equaliser.
    void temperatureFromMultipliers(double red, double green, double blue, double equal);
};

// Clamps temperature to 1500 … 60000 and green to 0.02 … 10.
void clampTemperatureGreen(double& temperature, double& green);

// White point of an illuminant as X/Y (xWhite) and Z/Y (zWhite); returns
// zWhite. A method naming an illuminant spectrum uses that spectrum whatever
// the temperature; otherwise a blackbody up to 4000 K, the daylight locus
// above. Temperatures outside 1500 … 60000 K (or not numbers) are limited to
// that range first.
double illuminantWhitePoint(double temperature, const std::string& method, double& xWhite, double& zWhite);

} // namespace kxengine
