// Spectral integrations of the white-balance grid (350 … 830 nm, 5 nm).
// The grid tables are copied once from the published CIE tables, which start
// at their own wavelengths; samples the CIE does not tabulate are zero.
#include "kxengine/colour/spectralcolour.h"

#include <cmath>

#include "kxengine/colour/cietables.h"
#include "kxengine/core/fastmath.h"

namespace kxengine {

namespace {

// Copies a CIE table with rows from firstNm into the grid; missing rows stay 0.
SpectralTriples gridTriples(const double (*rows)[3], int rowCount, int firstNm)
{
    SpectralTriples out{};
    for (int i = 0; i < spectralSampleCount; ++i) {
        // Samples before the table's start give a negative row and stay 0. Integer division
        // truncates toward zero, so firstNm must lie on the grid; otherwise a sample just before
        // the start would land on row 0.
        const int row = (spectralFirstNm + spectralStepNm * i - firstNm) / cie::gridStepNm;
        if (row >= 0 && row < rowCount) {
            out[i] = {rows[row][0], rows[row][1], rows[row][2]};
        }
    }
    return out;
}

// Scales the three values to a sum of 1. The negated comparison catches a NaN sum along with zero
// and negative ones, and all of these give zeros.
Chromaticity chromaticityOf(double X, double Y, double Z)
{
    const double sum = X + Y + Z;
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        return {0.0, 0.0, 0.0};
    }
    return {X / sum, Y / sum, Z / sum};
}

// A plain sum without the 5 nm step as a factor; its callers here only use ratios of the results,
// in which a constant factor cancels.
Tristimulus integrate(const Spectrum& s, const SpectralTriples& observer)
{
    double X = 0.0, Y = 0.0, Z = 0.0;
    for (int i = 0; i < spectralSampleCount; ++i) {
        X += observer[i][0] * s[i];
        Y += observer[i][1] * s[i];
        Z += observer[i][2] * s[i];
    }
    return {X, Y, Z};
}

// Divides by the sample's own Y, not the illuminant's, so only the colour remains: flat
// reflectances of 0.05 and 0.95 give the same triple, up to rounding.
Tristimulus reflectedRelativeToOwnY(const Spectrum& reflectance, const Spectrum& illuminant,
                                    const SpectralTriples& observer)
{
    Spectrum product;
    for (int i = 0; i < spectralSampleCount; ++i) {
        product[i] = reflectance[i] * illuminant[i];
    }
    const Tristimulus t = integrate(product, observer);
    // A black sample or an illuminant without power has Y = 0 and gives zeros instead of a
    // division by zero.
    if (t.Y == 0.0 || !std::isfinite(t.Y)) {
        return {0.0, 0.0, 0.0};
    }
    return {t.X / t.Y, 1.0, t.Z / t.Y};
}

} // namespace

// The table is built on the first call and the returned reference stays valid until program exit;
// the two accessors below work the same way.
const SpectralTriples& colourMatchingTable()
{
    static const SpectralTriples table =
        gridTriples(cie::observer1964, cie::observer1964Rows, cie::observer1964FirstNm);
    return table;
}

const SpectralTriples& observer2DegreeTable()
{
    static const SpectralTriples table =
        gridTriples(cie::observer1931, cie::observer1931Rows, cie::observer1931FirstNm);
    return table;
}

const SpectralTriples& daylightComponents()
{
    static const SpectralTriples table =
        gridTriples(cie::daylightS012, cie::daylightS012Rows, cie::daylightS012FirstNm);
    return table;
}

double planckRadiance(double wavelengthNm, double temperature)
{
    // Written so that NaN arguments give 0 as well as zero and negative ones.
    if (!(wavelengthNm > 0.0) || !(temperature > 0.0)) {
        return 0.0;
    }
    // The constants expect metres. At 500 nm and 5000 K the exponent is 0.01438786 / 0.0025, about
    // 5.76.
    const double l = wavelengthNm * 1e-9;
    const double l5 = l * l * l * l * l;
    return 3.7417715247e-16 / l5 / (fastExp(0.01438786 / (l * temperature)) - 1.0);
}

double daylightSpectrumAt(double wavelengthNm, double m1, double m2)
{
    const double position = (wavelengthNm - spectralFirstNm) / spectralStepNm;
    // These limits keep the rounded index within 0 to 96, that is wavelengths strictly between
    // 347.5 and 832.5 nm; NaN gives 0 too.
    if (!(position > -0.5) || !(position < spectralSampleCount - 0.5)) {
        return 0.0;
    }
    // Takes the nearest sample without interpolating: 562 nm is position 42.4 and reads sample 42,
    // 560 nm.
    const int i = static_cast<int>(position + 0.5);
    const auto& s = daylightComponents()[i];
    return s[0] + m1 * s[1] + m2 * s[2];
}

// Goes from temperature to x, from x to y on the daylight curve, and from both to the component
// weights m1 and m2. The temperature must not be 0, as it is a divisor; its range is not checked.
DaylightLocusPoint daylightLocus(double temperature)
{
    const double t = temperature;
    const double t2 = t * t;
    const double t3 = t2 * t;
    double x;
    // The two cubics agree closely at the switch: at 7000 K both give x of about 0.3054.
    if (t <= 7000.0) {
        x = -4.607e9 / t3 + 2.9678e6 / t2 + 99.11 / t + 0.244063;
    } else {
        x = -2.0064e9 / t3 + 1.9018e6 / t2 + 247.48 / t + 0.23704;
    }
    if (t > 25000.0) {
        // Starts from 0 at 25000 K, so x has no jump there; at 50000 K it lowers x by 0.025.
        x -= 0.025 * (t - 25000.0) / 25000.0;
    }
    const double y = -3.0 * x * x + 2.87 * x - 0.275;
    const double m = 0.0241 + 0.2562 * x - 0.7341 * y;
    const double m1 = (-1.3515 - 1.7703 * x + 5.9114 * y) / m;
    const double m2 = (0.03 - 31.4424 * x + 30.0717 * y) / m;
    return {x, y, m1, m2};
}

// The same weighted sum as daylightSpectrumAt, for the whole grid; m1 = m2 = 0 leaves the first
// component alone.
Spectrum daylightSpectrum(double m1, double m2)
{
    const SpectralTriples& s = daylightComponents();
    Spectrum out;
    for (int i = 0; i < spectralSampleCount; ++i) {
        out[i] = s[i][0] + m1 * s[i][1] + m2 * s[i][2];
    }
    return out;
}

// A temperature of 0 or less gives an all-zero spectrum, which xyzOfBlackbody then reports as
// zeros.
Spectrum blackbodySpectrum(double temperature)
{
    Spectrum out;
    for (int i = 0; i < spectralSampleCount; ++i) {
        out[i] = planckRadiance(spectralWavelength(i), temperature);
    }
    return out;
}

// Always uses the table of colourMatchingTable; the reflectance functions below take the observer
// from the caller instead.
Chromaticity xyzOfSpectrum(const Spectrum& spectrum)
{
    const Tristimulus t = integrate(spectrum, colourMatchingTable());
    return chromaticityOf(t.X, t.Y, t.Z);
}

Chromaticity xyzOfDaylight(double m1, double m2)
{
    return xyzOfSpectrum(daylightSpectrum(m1, m2));
}

Chromaticity xyzOfBlackbody(double temperature)
{
    return xyzOfSpectrum(blackbodySpectrum(temperature));
}

// Here Y is relative to the illuminant's own Y, summed in the same loop, so lightness is kept: a
// flat reflectance of 0.18 gives Y = 0.18. The daylight and blackbody variants below give Y = 1
// instead.
Tristimulus xyzOfReflectanceUnderSpectrum(const Spectrum& reflectance, const Spectrum& illuminant,
                                          const SpectralTriples& observer)
{
    double X = 0.0, Y = 0.0, Z = 0.0, whiteY = 0.0;
    for (int i = 0; i < spectralSampleCount; ++i) {
        const double sr = illuminant[i] * reflectance[i];
        X += observer[i][0] * sr;
        Y += observer[i][1] * sr;
        Z += observer[i][2] * sr;
        whiteY += observer[i][1] * illuminant[i];
    }
    if (whiteY == 0.0 || !std::isfinite(whiteY)) {
        return {0.0, 0.0, 0.0};
    }
    return {X / whiteY, Y / whiteY, Z / whiteY};
}

Tristimulus xyzOfReflectanceUnderDaylight(const Spectrum& reflectance, double m1, double m2,
                                          const SpectralTriples& observer)
{
    return reflectedRelativeToOwnY(reflectance, daylightSpectrum(m1, m2), observer);
}

Tristimulus xyzOfReflectanceUnderBlackbody(const Spectrum& reflectance, double temperature,
                                           const SpectralTriples& observer)
{
    return reflectedRelativeToOwnY(reflectance, blackbodySpectrum(temperature), observer);
}

} // namespace kxengine
