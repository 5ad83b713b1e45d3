// White balance: the model and its limits, temperature ↔ multipliers round
// trips, white points against published CIE whites and Planck's law, the
// illuminant spectra, correlated temperature, CAT02 and the colour-rendering
// report.
#include "kxengine/colour/whitebalance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "kxengine/colour/cietables.h"
#include "kxengine/colour/colourrendering.h"
#include "kxengine/colour/colourtemperature.h"
#include "kxengine/colour/illuminantspectra.h"
#include "kxengine/colour/samplespectra.h"
#include "kxengine/colour/spectralcolour.h"
#include "kxengine/core/engineoptions.h"

namespace kxengine {
namespace {

// Installs an options record for one test and restores the previous pointer.
class ScopedOptions {
public:
    // The initialiser saves the global pointer before the body redirects it to the member record.
    // The engine then reads this object's options directly, so a test can change them between
    // calls. The object has to stay where it is while installed, and nested instances have to end
    // in reverse order.
    ScopedOptions() : previous_(engineOptions) { engineOptions = &options; }
    ~ScopedOptions() { engineOptions = previous_; }
    EngineOptions options;

private:
    EngineOptions* previous_;
};

// ---- the model --------------------------------------------------------------

TEST(WhiteBalanceModel, ConstructionClampsToTheLimits)
{
    struct Case {
        const char* name;
        double t, g, e;
        double wantT, wantG, wantE;
    };
    // The limits are 1500 to 60000 for temperature, 0.02 to 10 for green and 0.8 to 1.5 for the
    // equaliser. Each value is clamped on its own, and a value on a limit is kept exactly, which
    // is why the comparisons are exact.
    const Case cases[] = {
        {"all below", 1000, 0.001, 0.5, 1500, 0.02, 0.8},
        {"all above", 1000000, 20, 2, 60000, 10, 1.5},
        {"mixed", 1000, 20, 2, 1500, 10, 1.5},
        {"inside", 5000, 1.2, 1.1, 5000, 1.2, 1.1},
        {"at the edges", 1500, 0.02, 0.8, 1500, 0.02, 0.8},
        {"zero temperature is a temperature", 0, 1, 1, 1500, 1, 1},
    };
    for (const Case& c : cases) {
        const WhiteBalanceModel m(c.t, c.g, c.e, "Camera");
        EXPECT_EQ(m.temperature, c.wantT) << c.name;
        EXPECT_EQ(m.green, c.wantG) << c.name;
        EXPECT_EQ(m.equal, c.wantE) << c.name;
        EXPECT_EQ(m.method, "Camera") << c.name;
        EXPECT_FALSE(m.isUnset()) << c.name;
    }
}

TEST(WhiteBalanceModel, NoWhiteBalanceModelSurvivesConstruction)
{
    // The image sources' "no white balance" value must not become 1500 K.
    const WhiteBalanceModel unset(-1.0, -1.0, 1.0, "Custom");
    // Minus one marks the unset state and has to bypass the clamping that would turn it into 1500
    // and 0.02. Zero does not count as unset, as the previous test shows. NaN inputs also end up
    // unset, with the equaliser reset to 1.
    EXPECT_EQ(unset.temperature, -1.0);
    EXPECT_EQ(unset.green, -1.0);
    EXPECT_EQ(unset.equal, 1.0);
    EXPECT_EQ(unset.method, "Custom");
    EXPECT_TRUE(unset.isUnset());

    const WhiteBalanceModel byDefault;
    EXPECT_EQ(byDefault.temperature, -1.0);
    EXPECT_EQ(byDefault.green, -1.0);
    EXPECT_EQ(byDefault.equal, 1.0);
    EXPECT_EQ(byDefault.method, "Custom");

    const WhiteBalanceModel notANumber(std::nan(""), std::nan(""), std::nan(""), "Camera");
    EXPECT_TRUE(notANumber.isUnset());
    EXPECT_EQ(notANumber.equal, 1.0);

    // Applying it changes nothing.
    double r = 0, g = 0, b = 0;
    unset.multipliersFromTemperature(r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(b, 1.0);
}

TEST(WhiteBalanceModel, ClampTemperatureGreen)
{
    // Both arguments are changed in place and limited independently: one is below its range while
    // the other is above, then the reverse.
    double t = 100, g = 50;
    clampTemperatureGreen(t, g);
    EXPECT_EQ(t, 1500);
    EXPECT_EQ(g, 10);
    t = 1e9;
    g = 0;
    clampTemperatureGreen(t, g);
    EXPECT_EQ(t, 60000);
    EXPECT_EQ(g, 0.02);
}

// ---- multipliers ------------------------------------------------------------

// XYZ → linear sRGB of a white (Xw, 1, Zw), normalised to the largest.
void srgbMultipliers(double xw, double zw, double& r, double& g, double& b)
{
    // The luminance of the white is 1, so the middle coefficient of each row stands alone. For the
    // D65 white used below, the sums are about 1.0002, 1.0016 and 0.9832. Green is the largest,
    // and dividing by it gives about 0.9986, 1 and 0.9816.
    r = 3.2404542 * xw - 1.5371385 - 0.4985314 * zw;
    g = -0.969266 * xw + 1.8760108 + 0.041556 * zw;
    b = 0.0556434 * xw - 0.2040259 + 1.0572252 * zw;
    const double m = std::fmax(r, std::fmax(g, b));
    r /= m;
    g /= m;
    b /= m;
}

TEST(WhiteBalanceModel, MultipliersAt6504KFollowTheD65White)
{
    // CIE 1964 10° white of D65: X10 = 94.811, Z10 = 107.304 (Y = 100).
    double er, eg, eb;
    srgbMultipliers(0.94811, 1.07304, er, eg, eb);

    const WhiteBalanceModel m(6504, 1, 1, "Camera");
    double r, g, b;
    m.multipliersFromTemperature(r, g, b);
    // The model scales its multipliers so that the largest is exactly 1, which matches the
    // normalisation in srgbMultipliers. Without a common scale the three channel comparisons would
    // mean nothing.
    EXPECT_DOUBLE_EQ(std::fmax(r, std::fmax(g, b)), 1.0);
    EXPECT_NEAR(r, er, 5e-4);
    EXPECT_NEAR(g, eg, 5e-4);
    EXPECT_NEAR(b, eb, 5e-4);
}

TEST(WhiteBalanceModel, GreenAndEqualiserActOnTheirChannels)
{
    const WhiteBalanceModel m(5000, 1, 1, "Camera");
    double r1, g1, b1, r2, g2, b2;
    // These overloads take temperature, green and equaliser as arguments, so one model object
    // serves all the variants and contributes only its method.
    m.multipliersFromTemperature(5000, 1, 1, r1, g1, b1);
    m.multipliersFromTemperature(5000, 2, 1, r2, g2, b2);
    // Doubling green halves the green multiplier relative to red.
    EXPECT_NEAR((g2 / r2) / (g1 / r1), 0.5, 1e-12);
    EXPECT_NEAR(b2 / r2, b1 / r1, 1e-12);

    // An equaliser above 1 moves weight from red to blue.
    m.multipliersFromTemperature(5000, 1, 1.2, r2, g2, b2);
    EXPECT_GT(b2 / r2, b1 / r1);
    // Within ±0.0001 of 1 the equaliser is exactly neutral.
    m.multipliersFromTemperature(5000, 1, 1.00005, r2, g2, b2);
    // Exact equality, since an equaliser of 1.00005 has to take the same path as 1 and not apply a
    // tiny correction.
    EXPECT_EQ(r2, r1);
    EXPECT_EQ(b2, b1);
}

TEST(WhiteBalanceModel, TemperatureGreenEqualRoundTripThroughMultipliers)
{
    // Temperatures and equalisers whose white stays inside the sRGB gamut
    // (below about 1950 K, or above 30000 K with a strong equaliser, a channel
    // of the white goes negative and blue/red no longer orders the temperatures).
    struct Case {
        double t, g, e;
    };
    // Green and the equaliser are varied along with the temperature, and the temperatures lie on
    // both sides of 4000 K, where the light changes from blackbody to daylight. The search
    // therefore has to work across both branches.
    const Case cases[] = {
        {2200, 1.0, 1.0},   {2500, 0.8, 1.0}, {3500, 1.3, 1.2},  {4500, 1.0, 1.0},
        {5000, 1.2, 1.1},   {6504, 1.0, 0.9}, {9000, 0.6, 1.0},  {15000, 1.5, 1.0},
        {30000, 1.0, 1.1},  {55000, 2.0, 1.0},
    };
    for (const Case& c : cases) {
        const WhiteBalanceModel in(c.t, c.g, c.e, "Custom");
        double r, g, b;
        in.multipliersFromTemperature(r, g, b);

        WhiteBalanceModel out;
        out.method = "Custom";
        // The equaliser is passed in, not recovered. Three multipliers with a free common scale
        // hold two ratios, enough to determine temperature and green but not a third unknown.
        out.temperatureFromMultipliers(r, g, b, c.e);
        EXPECT_NEAR(out.temperature, c.t, 1.0) << c.t << " K";
        EXPECT_NEAR(out.green, c.g, 1e-3 * c.g) << c.t << " K";
        EXPECT_EQ(out.equal, c.e);
        EXPECT_EQ(out.method, "Custom");

        // And back to the same multipliers.
        double r2, g2, b2;
        out.multipliersFromTemperature(r2, g2, b2);
        // Closes the loop: the temperature may be off by up to 1 K and green by a thousandth, but
        // the multipliers rebuilt from them still have to agree to 1e-3.
        EXPECT_NEAR(r2, r, 1e-3) << c.t << " K";
        EXPECT_NEAR(g2, g, 1e-3) << c.t << " K";
        EXPECT_NEAR(b2, b, 1e-3) << c.t << " K";
    }
}

TEST(WhiteBalanceModel, FromMultipliersFindsTemperatureAndGreen)
{
    const WhiteBalanceModel in(5000, 1, 1, "Camera");
    double r, g, b;
    in.multipliersFromTemperature(r, g, b);
    // Scaling the multipliers does not matter, only their ratios.
    const WhiteBalanceModel out = WhiteBalanceModel::fromMultipliers(3 * r, 3 * g, 3 * b, 1.0);
    EXPECT_EQ(out.method, "Custom");
    EXPECT_NEAR(out.temperature, 5000, 1.0);
    EXPECT_NEAR(out.green, 1.0, 1e-4);
    EXPECT_EQ(out.equal, 1.0);

    // Unit multipliers are some real white balance, not the unset one.
    const WhiteBalanceModel unit = WhiteBalanceModel::fromMultipliers(1, 1, 1, 1);
    EXPECT_FALSE(unit.isUnset());
    EXPECT_GE(unit.temperature, 1500);
    EXPECT_LE(unit.temperature, 60000);
}

TEST(WhiteBalanceModel, UnusableMultipliersGiveNoWhiteBalance)
{
    const double inf = INFINITY;
    const double nan = std::nan("");
    // Each row breaks the ratios in another way: a zero, a negative, a NaN and an infinite
    // channel, then all zeros. None describes a white, so the result has to be the unset model and
    // not a clamped one that looks valid.
    const double bad[][3] = {{0, 1, 1}, {1, -1, 1}, {1, 1, nan}, {inf, 1, 1}, {0, 0, 0}};
    for (const auto& m : bad) {
        const WhiteBalanceModel model = WhiteBalanceModel::fromMultipliers(m[0], m[1], m[2], 1.0);
        EXPECT_TRUE(model.isUnset()) << m[0] << " " << m[1] << " " << m[2];
        EXPECT_EQ(model.method, "Custom");
    }
}

TEST(WhiteBalanceModel, ExtremeMultipliersClampToTheLimits)
{
    WhiteBalanceModel model;
    model.method = "Custom";
    // Far bluer than any temperature, and with a tiny green.
    model.temperatureFromMultipliers(1.0, 1e-6, 1000.0, 1.0);
    EXPECT_GE(model.temperature, 1500);
    EXPECT_LE(model.temperature, 60000);
    // The green value and the green multiplier move in opposite directions, so a multiplier close
    // to zero asks for a huge green, which is cut to the upper limit of 10.
    EXPECT_EQ(model.green, 10);
}

// For a method with its own spectrum the temperature argument is ignored, so 3000 K and 20000 K
// have to give bit-identical multipliers. The comparison with a 2856 K blackbody then ties that
// spectrum to a known light.
TEST(WhiteBalanceModel, TungstenUsesItsSpectrumWhateverTheTemperature)
{
    const WhiteBalanceModel tungsten(3000, 1, 1, "Tungsten");
    double r1, g1, b1, r2, g2, b2;
    tungsten.multipliersFromTemperature(3000, 1, 1, r1, g1, b1);
    tungsten.multipliersFromTemperature(20000, 1, 1, r2, g2, b2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(b1, b2);
    // The tungsten spectrum is the light of a 2856 K filament.
    const WhiteBalanceModel camera(2856, 1, 1, "Camera");
    double r3, g3, b3;
    camera.multipliersFromTemperature(r3, g3, b3);
    EXPECT_NEAR(r1, r3, 1e-4);
    EXPECT_NEAR(g1, g3, 1e-4);
    EXPECT_NEAR(b1, b3, 1e-4);
}

// ---- white points -----------------------------------------------------------

// Planck's law with CODATA c2, integrated in plain double with std::exp over
// the 10° observer of the published table.
Chromaticity textbookBlackbody(double t)
{
    // The leading constant of Planck's law is left out because the result is divided by X + Y + Z,
    // where any common factor cancels. The exponent stays moderate: at 350 nm and 1000 K it is
    // about 41, far below the point where a double overflows.
    const double c2 = 1.438776877e-2;
    double X = 0, Y = 0, Z = 0;
    for (int row = 0; row < cie::observer1964Rows; ++row) {
        // The wavelength is converted from nanometres to metres to match c2, which is in metre
        // kelvin.
        const double l = (cie::observer1964FirstNm + cie::gridStepNm * row) * 1e-9;
        const double p = 1.0 / (l * l * l * l * l * (std::exp(c2 / (l * t)) - 1.0));
        X += cie::observer1964[row][0] * p;
        Y += cie::observer1964[row][1] * p;
        Z += cie::observer1964[row][2] * p;
    }
    const double s = X + Y + Z;
    return {X / s, Y / s, Z / s};
}

TEST(WhiteBalanceWhitePoint, BlackbodyFollowsPlancksLaw)
{
    for (double t : {1000.0, 1500.0, 2000.0, 2856.0, 4000.0, 6500.0, 10000.0, 25000.0, 60000.0}) {
        const Chromaticity want = textbookBlackbody(t);
        const Chromaticity got = xyzOfBlackbody(t);
        EXPECT_NEAR(got.x, want.x, 2e-6) << t << " K";
        EXPECT_NEAR(got.y, want.y, 2e-6) << t << " K";
        EXPECT_NEAR(got.x + got.y + got.z, 1.0, 1e-12) << t << " K";
    }
    // Illuminant A is a 2848 K radiator with c2 = 1.435e-2; its 10° chromaticity
    // is (0.45117, 0.40594).
    const Chromaticity a = xyzOfBlackbody(2848.0 * 0.01438786 / 1.435e-2);
    EXPECT_NEAR(a.x, 0.45117, 1e-4);
    EXPECT_NEAR(a.y, 0.40594, 1e-4);
}

TEST(WhiteBalanceWhitePoint, PlanckRadianceIsPlancksLaw)
{
    const double h = 6.62607015e-34, c = 299792458.0, k = 1.380649e-23;
    for (double nm : {350.0, 555.0, 830.0}) {
        for (double t : {1500.0, 5000.0, 40000.0}) {
            const double l = nm * 1e-9;
            // The expectation uses expm1, which stays accurate when the exponent is small, as at
            // 830 nm and 40000 K, where it is about 0.43.
            const double want = 2 * M_PI * h * c * c / std::pow(l, 5) / std::expm1(h * c / (l * k * t));
            // The engine's c2 = 0.01438786 m·K is CODATA's to 6e-6 relative, which
            // the exponent magnifies by up to 1 + c2/(λT).
            const double tolerance = want * 1e-5 * (1.0 + (h * c / k) / (l * t));
            EXPECT_NEAR(planckRadiance(nm, t), want, tolerance) << nm << " nm, " << t << " K";
        }
    }
    // Temperatures of zero or below and a wavelength of zero would divide by zero or give a
    // negative exponent. The function returns 0 for them, so no infinity or NaN gets into later
    // sums.
    EXPECT_EQ(planckRadiance(500, 0), 0.0);
    EXPECT_EQ(planckRadiance(500, -100), 0.0);
    EXPECT_EQ(planckRadiance(0, 5000), 0.0);
}

TEST(WhiteBalanceWhitePoint, DaylightAt6504KIsD65)
{
    // The CIE daylight locus at 6504 K is D65: 2° (0.31271, 0.32902); the
    // locus polynomial for y is good to about 1e-4.
    const DaylightLocusPoint p = daylightLocus(6504);
    EXPECT_NEAR(p.x, 0.31271, 2e-5);
    EXPECT_NEAR(p.y, 0.32902, 1.5e-4);
    // Integrated with the 10° observer it gives D65's 10° chromaticity.
    const Chromaticity d = xyzOfDaylight(p.m1, p.m2);
    EXPECT_NEAR(d.x, 0.31382, 5e-5);
    EXPECT_NEAR(d.y, 0.33100, 5e-5);
    // So does the tabulated CIE D65 spectrum.
    Spectrum d65;
    for (int i = 0; i < spectralSampleCount; ++i) {
        // The published table has its own first wavelength, so the index is shifted by the number
        // of grid steps between the two starts. This needs both to use the same step and the table
        // to cover the engine's whole range.
        d65[i] = cie::illuminantD65[(spectralFirstNm - cie::illuminantD65FirstNm) / cie::gridStepNm + i];
    }
    const Chromaticity t = xyzOfSpectrum(d65);
    EXPECT_NEAR(t.x, 0.31382, 3e-5);
    EXPECT_NEAR(t.y, 0.33100, 3e-5);

    // White point of the model: X10/Y10 = 0.94811, Z10/Y10 = 1.07304.
    double xw = 0, zw = 0;
    // The white point comes back through the two references with Y taken as 1, and the function
    // also returns the Z it wrote.
    const double result = illuminantWhitePoint(6504, "Camera", xw, zw);
    EXPECT_NEAR(xw, 0.94811, 5e-4);
    EXPECT_NEAR(zw, 1.07304, 5e-4);
    EXPECT_EQ(result, zw);
}

TEST(WhiteBalanceWhitePoint, BlackbodyUpTo4000KDaylightAbove)
{
    double xw, zw;
    // 4000 K itself still belongs to the blackbody branch. It is compared with the independent
    // integration at 1e-5, whereas the daylight branch below is compared with the engine's own
    // function and can be held to 1e-12.
    illuminantWhitePoint(4000, "Camera", xw, zw);
    const Chromaticity bb = textbookBlackbody(4000);
    EXPECT_NEAR(xw, bb.x / bb.y, 1e-5);
    EXPECT_NEAR(zw, bb.z / bb.y, 1e-5);

    illuminantWhitePoint(4001, "Camera", xw, zw);
    const DaylightLocusPoint p = daylightLocus(4001);
    const Chromaticity day = xyzOfDaylight(p.m1, p.m2);
    EXPECT_NEAR(xw, day.x / day.y, 1e-12);
    EXPECT_NEAR(zw, (1 - day.x - day.y) / day.y, 1e-12);
    // The two branches are different lights.
    EXPECT_GT(std::fabs(xw - bb.x / bb.y), 1e-3);
}

TEST(WhiteBalanceWhitePoint, OutOfRangeTemperaturesAreLimited)
{
    // 0 and 1e12 have to behave exactly like the limits 1500 and 60000. For NaN only finite
    // results are required, because a NaN white point would spread into every multiplier.
    double xw1, zw1, xw2, zw2;
    illuminantWhitePoint(0, "Custom", xw1, zw1);
    illuminantWhitePoint(1500, "Custom", xw2, zw2);
    EXPECT_EQ(xw1, xw2);
    EXPECT_EQ(zw1, zw2);
    illuminantWhitePoint(std::nan(""), "Custom", xw1, zw1);
    EXPECT_TRUE(std::isfinite(xw1) && std::isfinite(zw1));
    illuminantWhitePoint(1e12, "Custom", xw1, zw1);
    illuminantWhitePoint(60000, "Custom", xw2, zw2);
    EXPECT_EQ(xw1, xw2);
    EXPECT_EQ(zw1, zw2);
}

TEST(WhiteBalanceWhitePoint, DaylightSpectrumAtGridPoints)
{
    // A daylight spectrum is S0 + m1·S1 + m2·S2 at each wavelength. The first check reads the row
    // for 560 nm from the table; the second, at 350 nm with both weights 1, adds up to 110.1.
    // Wavelengths outside the table and NaN give 0.
    const double* s560 = cie::daylightS012[(560 - cie::daylightS012FirstNm) / cie::gridStepNm];
    EXPECT_DOUBLE_EQ(daylightSpectrumAt(560, 0.5, -0.25), s560[0] + 0.5 * s560[1] - 0.25 * s560[2]);
    EXPECT_DOUBLE_EQ(daylightSpectrumAt(350, 1, 1), 61.8 + 41.6 + 6.7);
    EXPECT_EQ(daylightSpectrumAt(300, 1, 1), 0.0);
    EXPECT_EQ(daylightSpectrumAt(900, 1, 1), 0.0);
    EXPECT_EQ(daylightSpectrumAt(std::nan(""), 1, 1), 0.0);
}

TEST(WhiteBalanceWhitePoint, ObserverTablesOnTheGrid)
{
    const SpectralTriples& cmf = colourMatchingTable();
    // The engine's grid starts at 350 nm in steps of 5, so the index is (nm - 350)/5 and index 96
    // is 830 nm. The luminance entries at 350 and 355 nm have to be zero, so those samples add
    // nothing to Y.
    EXPECT_EQ(cmf[0][1], 0.0);  // 350 nm
    EXPECT_EQ(cmf[1][1], 0.0);  // 355 nm
    EXPECT_EQ(cmf[(450 - 350) / 5][0], 0.370702);
    EXPECT_EQ(cmf[(555 - 350) / 5][1], 0.99911);
    EXPECT_EQ(cmf[96][0], cie::observer1964[cie::observer1964Rows - 1][0]);
    EXPECT_EQ(observer2DegreeTable()[(555 - 350) / 5][1], 1.0);
    EXPECT_EQ(daylightComponents()[(400 - 350) / 5][2], -1.1);
}

TEST(WhiteBalanceWhitePoint, ReflectanceUnderLightRelativeToTheLightsY)
{
    Spectrum grey;
    grey.fill(0.2);
    const Spectrum* f11 = findIlluminantSpectrum("Fluo F11");
    ASSERT_NE(f11, nullptr);
    const Tristimulus t = xyzOfReflectanceUnderSpectrum(grey, *f11);
    const Chromaticity w = xyzOfSpectrum(*f11);
    // Dividing by the luminance of the light, not of the reflected colour, keeps the reflectance
    // visible: a flat 0.2 gives Y = 0.2, with X and Z at 0.2 times the white.
    EXPECT_NEAR(t.Y, 0.2, 1e-12);
    EXPECT_NEAR(t.X, 0.2 * w.x / w.y, 1e-12);
    EXPECT_NEAR(t.Z, 0.2 * w.z / w.y, 1e-12);

    // Under blackbody and daylight the result is normalised to its own Y.
    const Tristimulus b = xyzOfReflectanceUnderBlackbody(grey, 3000);
    const Chromaticity bb = xyzOfBlackbody(3000);
    EXPECT_EQ(b.Y, 1.0);
    EXPECT_NEAR(b.X, bb.x / bb.y, 1e-12);
    const DaylightLocusPoint p = daylightLocus(5500);
    const Tristimulus d = xyzOfReflectanceUnderDaylight(grey, p.m1, p.m2);
    const Chromaticity dd = xyzOfDaylight(p.m1, p.m2);
    EXPECT_EQ(d.Y, 1.0);
    EXPECT_NEAR(d.Z, dd.z / dd.y, 1e-12);

    // An all-dark spectrum has no luminance to divide by. Both functions have to return zeros
    // instead of NaN.
    Spectrum black{};
    const Chromaticity none = xyzOfSpectrum(black);
    EXPECT_EQ(none.x + none.y + none.z, 0.0);
    const Tristimulus dark = xyzOfReflectanceUnderSpectrum(grey, black);
    EXPECT_EQ(dark.Y, 0.0);
}

// ---- illuminant spectra -------------------------------------------------------

TEST(IlluminantSpectra, TwentyEightNamesInOrder)
{
    const char* names[] = {"Daylight",         "Cloudy",           "Shade",
                           "Tungsten",         "Fluo F1",          "Fluo F2",
                           "Fluo F3",          "Fluo F4",          "Fluo F5",
                           "Fluo F6",          "Fluo F7",          "Fluo F8",
                           "Fluo F9",          "Fluo F10",         "Fluo F11",
                           "Fluo F12",         "HMI Lamp",         "GTI Lamp",
                           "JudgeIII Lamp",    "Solux Lamp 3500K", "Solux Lamp 4100K",
                           "Solux Lamp 4700K", "NG Solux Lamp 4700K", "LED LSI Lumelex 2040",
                           "LED CRS SP12 WWMR16", "Flash 5500K",   "Flash 6000K",
                           "Flash 6500K"};
    const auto& list = illuminantSpectra();
    ASSERT_EQ(list.size(), 28u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, names[i]);
        // The lookup has to return the address inside the list, not a copy, so the pointer stays
        // usable as long as the list does. Comparing addresses also shows that no earlier entry
        // has the same name.
        EXPECT_EQ(findIlluminantSpectrum(names[i]), &list[i].values);
        for (double v : list[i].values) {
            EXPECT_GE(v, 0.0) << names[i];
            EXPECT_TRUE(std::isfinite(v)) << names[i];
        }
    }
    // These methods have no measured spectrum; their white is computed from the temperature. A
    // null result is how the lookup reports that, so it has to be checked before use.
    EXPECT_EQ(findIlluminantSpectrum("Camera"), nullptr);
    EXPECT_EQ(findIlluminantSpectrum("Custom"), nullptr);
    EXPECT_EQ(findIlluminantSpectrum(""), nullptr);
}

TEST(IlluminantSpectra, MeasuredSampleValues)
{
    struct Case {
        const char* name;
        double v[6];
    };
    // With the 350 nm start and the 5 nm step these wavelengths are the indices 0, 10, 30, 42, 50
    // and 70. 560 nm is included because several of the spectra are scaled to 100 there, though
    // the LED lamp is not.
    const int nm[6] = {350, 400, 500, 560, 600, 700};
    const Case cases[] = {
        {"Daylight", {24.82, 56.26, 98.72, 100, 95.63, 86.06}},
        {"Tungsten", {4.75, 14.72, 59.87, 100, 129.03, 198.2}},
        {"Flash 6500K", {44.86, 82.69, 109.33, 100, 90.02, 71.63}},
        {"LED LSI Lumelex 2040", {0, 0.6, 270.3, 429.7, 555.9, 326.8}},
    };
    for (const Case& c : cases) {
        const Spectrum* s = findIlluminantSpectrum(c.name);
        // A fatal check, because the loop below dereferences the pointer.
        ASSERT_NE(s, nullptr) << c.name;
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR((*s)[(nm[k] - 350) / 5], c.v[k], 1e-9) << c.name << " at " << nm[k];
        }
    }
    for (const char* name : {"Cloudy", "Shade", "Flash 5500K", "Flash 6000K"}) {
        EXPECT_NEAR((*findIlluminantSpectrum(name))[(560 - 350) / 5], 100.0, 1e-9) << name;
    }
}

TEST(IlluminantSpectra, FluorescentLampsAreTheCieTables)
{
    for (int lamp = 0; lamp < 12; ++lamp) {
        const std::string name = "Fluo F" + std::to_string(lamp + 1);
        const Spectrum& s = *findIlluminantSpectrum(name);
        for (int i = 0; i < spectralSampleCount; ++i) {
            // The published table may start later or end earlier than the engine's grid. A grid
            // wavelength before its first row gives a negative row number, and samples on either
            // side of the table count as zero emission.
            const int row = (350 + 5 * i - cie::fluorescentFFirstNm) / 5;
            const double want = (row >= 0 && row < cie::fluorescentFRows) ? cie::fluorescentF[row][lamp] : 0.0;
            EXPECT_EQ(s[i], want) << name << " at " << 350 + 5 * i;
        }
    }
}

TEST(IlluminantSpectra, ModelledLampsHaveTheirNominalTemperatures)
{
    // The 2° observer's correlated temperature, as the lamps are specified.
    struct Case {
        const char* name;
        double t;
        double tolerance;
    };
    const Case cases[] = {
        {"Tungsten", 2856, 5},       {"Solux Lamp 3500K", 3480, 5}, {"Solux Lamp 4700K", 4700, 5},
        {"Daylight", 5300, 15},      {"Shade", 7600, 25},           {"GTI Lamp", 5000, 15},
        {"Flash 6500K", 6500, 20},   {"Fluo F2", 4230, 40},         {"Fluo F11", 4000, 40},
    };
    for (const Case& c : cases) {
        const Spectrum& s = *findIlluminantSpectrum(c.name);
        // The sums are left unnormalised, since the correlated temperature depends only on the
        // ratios of X, Y and Z.
        double X = 0, Y = 0, Z = 0;
        for (int i = 0; i < spectralSampleCount; ++i) {
            const auto& o = observer2DegreeTable()[i];
            X += o[0] * s[i];
            Y += o[1] * s[i];
            Z += o[2] * s[i];
        }
        EXPECT_NEAR(correlatedTemperatureFromXyz(X, Y, Z), c.t, c.tolerance) << c.name;
    }
}

// ---- correlated temperature and adaptation --------------------------------------

TEST(CorrelatedTemperature, PointsOnIsotemperatureLines)
{
    const auto& lines = robertsonTable();
    // The first line of the table stands for an infinite temperature. Its stored reciprocal has to
    // be slightly above zero so that converting it to kelvin does not divide by zero.
    EXPECT_GT(lines[0].reciprocalTemperature, 0.0);
    // Starts at 1 because the expected temperature is 1e6 divided by the published reciprocal,
    // which is zero for the first line.
    for (int i = 1; i < 30; ++i) {
        for (double offset : {-0.01, 0.0, 0.01}) {
            // Line i has slope t, so (1, t)/n is a unit vector along it. Moving by 0.01 in either
            // direction leaves the blackbody curve but stays on the same isotemperature line, and
            // the result must not change.
            const double n = std::sqrt(1 + lines[i].t * lines[i].t);
            const double u = lines[i].u + offset / n;
            const double v = lines[i].v + offset * lines[i].t / n;
            // CIE 1960 u, v → X, Y, Z with Y = 1.
            const double x = 3 * u / (2 * u - 8 * v + 4);
            const double y = 2 * v / (2 * u - 8 * v + 4);
            const double want = 1e6 / cie::robertsonLines[i][0];
            EXPECT_NEAR(correlatedTemperatureFromXyz(x / y, 1.0, (1 - x - y) / y), want, 1e-6 * want)
                << want << " K, offset " << offset;
        }
    }
}

TEST(CorrelatedTemperature, KnownWhitesAndFailures)
{
    // D65 (2°): 6504 K. Illuminant A: 2856 K.
    EXPECT_NEAR(correlatedTemperatureFromXyz(0.95047, 1.0, 1.08883), 6504, 4);
    EXPECT_NEAR(correlatedTemperatureFromXyz(1.09850, 1.0, 0.35585), 2856, 3);
    // Minus one is the failure value. It is returned for black, negative, NaN and infinite input,
    // and also for colours redder than the table covers, so callers have to test for it before
    // using the result as a temperature.
    EXPECT_EQ(correlatedTemperatureFromXyz(0, 0, 0), -1.0);
    EXPECT_EQ(correlatedTemperatureFromXyz(-1, -1, -1), -1.0);
    EXPECT_EQ(correlatedTemperatureFromXyz(std::nan(""), 1, 1), -1.0);
    EXPECT_EQ(correlatedTemperatureFromXyz(INFINITY, 1, 1), -1.0);
    // A 1000 K blackbody lies beyond the last line (1667 K).
    const Chromaticity deepRed = textbookBlackbody(1000);
    EXPECT_EQ(correlatedTemperatureFromXyz(deepRed.x, deepRed.y, deepRed.z), -1.0);
    // Scale does not matter.
    EXPECT_NEAR(correlatedTemperatureFromXyz(95047, 100000, 108883),
                correlatedTemperatureFromXyz(0.95047, 1.0, 1.08883), 1e-6);
}

TEST(Cat02Adaptation, MapsTheSourceWhiteToTheDestination)
{
    // The adaptation has one fixed destination white, with Y = 1. Multiplying the matrix by the
    // source white has to give it.
    const double dest[3] = {0.9646019585, 1.0, 0.8244507152};
    struct White {
        double X, Y, Z;
    };
    // The third white has Y = 1.1 and still has to land on Y = 1, so the matrix also corrects the
    // brightness of the source white and not just its colour.
    for (const White w : {White{1.0985, 1.0, 0.35585}, White{0.95047, 1.0, 1.08883}, White{1.2, 1.1, 0.9}}) {
        const AdaptationMatrix a = cat02AdaptationMatrix(w.X, w.Y, w.Z, 1.0);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(a[r][0] * w.X + a[r][1] * w.Y + a[r][2] * w.Z, dest[r], 1e-6) << r;
        }
        // Degree 0 adapts nothing.
        const AdaptationMatrix none = cat02AdaptationMatrix(w.X, w.Y, w.Z, 0.0);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // At degree 0 the matrix has to be the exact identity, so that switching the
                // adaptation off leaves the values bit for bit as they were.
                EXPECT_EQ(none[r][c], r == c ? 1.0 : 0.0);
            }
        }
    }
    // From the destination white itself: identity.
    const AdaptationMatrix same = cat02AdaptationMatrix(dest[0], dest[1], dest[2], 1.0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(same[r][c], r == c ? 1.0 : 0.0, 1e-6);
        }
    }
    // A black or broken source white cannot be adapted from.
    for (const White w : {White{0, 0, 0}, White{std::nan(""), 1, 1}}) {
        const AdaptationMatrix a = cat02AdaptationMatrix(w.X, w.Y, w.Z, 1.0);
        EXPECT_EQ(a[0][0], 1.0);
        EXPECT_EQ(a[0][1], 0.0);
        EXPECT_EQ(a[2][2], 1.0);
    }
}

// ---- colour rendering -------------------------------------------------------------

TEST(ColourRendering, OnlyLampsHaveAReport)
{
    ColourRendering cr{};
    EXPECT_FALSE(computeColourRendering("Camera", cr));
    EXPECT_FALSE(computeColourRendering("Daylight", cr));
    // Having a measured spectrum is not enough: Daylight and Tungsten are in the list of spectra
    // but have no report. A reference temperature of 0, as for the flash below, marks a light
    // without a reference to compare against.
    EXPECT_FALSE(computeColourRendering("Tungsten", cr));
    EXPECT_EQ(colourRenderingReferenceTemperature("Fluo F4"), 2940);
    EXPECT_EQ(colourRenderingReferenceTemperature("LED CRS SP12 WWMR16"), 3050);
    EXPECT_EQ(colourRenderingReferenceTemperature("Flash 6500K"), 0);
}

TEST(ColourRendering, LampEqualToItsReferenceRendersPerfectly)
{
    // GTI and JudgeIII lamps are daylights of their reference temperature.
    for (const char* lamp : {"GTI Lamp", "JudgeIII Lamp"}) {
        ColourRendering cr{};
        ASSERT_TRUE(computeColourRendering(lamp, cr));
        for (double r : cr.rendering) {
            EXPECT_NEAR(r, 100.0, 1e-9) << lamp;
        }
        EXPECT_NEAR(cr.standardIndex, 100.0, 1e-9);
        EXPECT_NEAR(cr.standardSigma, 0.0, 1e-9);
        EXPECT_NEAR(cr.extendedIndex, 100.0, 1e-9);
        // Sample lightness is that of the sample, not of the white.
        EXPECT_LT(cr.labReference[0][0], 90.0);
        EXPECT_GT(cr.labReference[0][0], 40.0);
    }
}

TEST(ColourRendering, BroadbandFluorescentsRenderBetterThanHalophosphates)
{
    // CIE 015: Ra of F4 is 51 and of F2 64; the broadband F7, F8, F9 are 90, 95, 90.
    ColourRendering f2{}, f4{}, f7{}, f8{};
    ASSERT_TRUE(computeColourRendering("Fluo F2", f2));
    ASSERT_TRUE(computeColourRendering("Fluo F4", f4));
    ASSERT_TRUE(computeColourRendering("Fluo F7", f7));
    ASSERT_TRUE(computeColourRendering("Fluo F8", f8));
    // The ranking and a dividing line at 80 are checked, not the published figures, so the test
    // does not depend on the engine's index matching them digit for digit.
    EXPECT_GT(f7.standardIndex, f2.standardIndex);
    EXPECT_GT(f8.standardIndex, f2.standardIndex);
    EXPECT_GT(f2.standardIndex, f4.standardIndex);
    EXPECT_GT(f8.standardIndex, 80.0);
    EXPECT_LT(f4.standardIndex, 80.0);
}

TEST(ColourRendering, ReportIsPrintedWhenTheOptionAsksForIt)
{
    ScopedOptions scoped;
    scoped.options.verbose = true;
    const WhiteBalanceModel lamp(5000, 1, 1, "Fluo F11");
    double r, g, b;

    // Being verbose is not enough to print the report; a sample number has to be set as well. Each
    // capture has to be closed by reading it before the next one starts.
    testing::internal::CaptureStdout();
    lamp.multipliersFromTemperature(r, g, b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The option counts from one and the printed number from zero, so asking for sample 3 prints
    // colour number 2.
    scoped.options.colourRenderingSample = 3;
    testing::internal::CaptureStdout();
    lamp.multipliersFromTemperature(r, g, b);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Correlated temperature (lamp)="), std::string::npos);
    EXPECT_NE(out.find("Color Number 2\n"), std::string::npos);
    EXPECT_NE(out.find("L_refer="), std::string::npos);
    EXPECT_NE(out.find("L_lamp="), std::string::npos);
    EXPECT_NE(out.find("CRI_standard="), std::string::npos);
    EXPECT_NE(out.find("CRI_KX_exten="), std::string::npos);

    // A sample number beyond the 20 samples prints the indices only.
    scoped.options.colourRenderingSample = 99;
    testing::internal::CaptureStdout();
    lamp.multipliersFromTemperature(r, g, b);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Color Number"), std::string::npos);
    EXPECT_NE(out.find("CRI_standard="), std::string::npos);

    // Not a lamp: nothing.
    const WhiteBalanceModel camera(5000, 1, 1, "Camera");
    testing::internal::CaptureStdout();
    camera.multipliersFromTemperature(r, g, b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---- sample tabulation ------------------------------------------------------------

TEST(SampleSpectra, TablesHaveTheirShape)
{
    const auto& illuminants = sampleIlluminants();
    // The temperatures rise by 100 K from 2001 to 11001, which is 2001 + 90·100, and then by 1000
    // K. The stored weights have to equal those of daylightLocus exactly, so that tabulated and
    // directly computed daylight agree.
    EXPECT_EQ(illuminants[0].temperature, 2001);
    EXPECT_EQ(illuminants[1].temperature, 2101);
    EXPECT_EQ(illuminants[90].temperature, 11001);
    EXPECT_EQ(illuminants[91].temperature, 12001);
    const DaylightLocusPoint p = daylightLocus(illuminants[50].temperature);
    EXPECT_EQ(illuminants[50].m1, p.m1);
    EXPECT_EQ(illuminants[50].m2, p.m2);

    // The first samples are the CIE test colours.
    const auto& cri = criSampleSpectra();
    // The published table is indexed by wavelength and then sample, the engine's by sample and
    // then wavelength. Its first row lands at index 2, which is 360 nm, and its last at index 96,
    // which is 830 nm.
    EXPECT_EQ(cri[0][(360 - 350) / 5], cie::testColourSamples[0][0]);
    EXPECT_EQ(cri[13][96], cie::testColourSamples[cie::testColourSamplesRows - 1][13]);
    EXPECT_EQ(sampleSpectra()[7], cri[7]);
    for (const Spectrum& s : sampleSpectra()) {
        for (double v : s) {
            // Reflectances are fractions of the incoming light, so a value outside 0 to 1 would
            // point to a misread or wrongly scaled entry.
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
    }
}

TEST(SampleSpectra, TabulationOfANeutralGivesTheLightsWhite)
{
    ScopedOptions scoped;
    scoped.options.verbose = false;
    struct Tables {
        SampleXyzTable x, y, z;
    };
    // Three full tables of samples by illuminants are large, so they are allocated on the heap
    // instead of the test's stack.
    const auto tables = std::make_unique<Tables>();
    SampleXyzTable* x = &tables->x;
    SampleXyzTable* y = &tables->y;
    SampleXyzTable* z = &tables->z;

    // With the flag set, the index names the one light to tabulate, so -1 and the count itself are
    // out of range. The call has to refuse them rather than write outside the tables.
    EXPECT_FALSE(tabulateSampleXyz(true, -1, *x, *y, *z));
    EXPECT_FALSE(tabulateSampleXyz(true, sampleIlluminantCount, *x, *y, *z));

    // The last sample is a flat 95 % reflector.
    const int neutral = sampleSpectrumCount - 1;
    ASSERT_TRUE(tabulateSampleXyz(false, 0, *x, *y, *z));
    // At 100 K spacing the entries 19 and 20 are 3901 K and 4001 K, either side of the change from
    // blackbody to daylight. The first and last entries and one in the middle cover the rest.
    for (int j : {0, 19, 20, 60, sampleIlluminantCount - 1}) {
        const SampleIlluminant& light = sampleIlluminants()[j];
        Chromaticity c;
        if (light.temperature <= 4000) {
            c = textbookBlackbody(light.temperature);
        } else {
            c = xyzOfDaylight(light.m1, light.m2);
        }
        EXPECT_NEAR((*x)[neutral][j], c.x / c.y, 1e-5) << light.temperature;
        EXPECT_EQ((*y)[neutral][j], 1.0f);
        EXPECT_NEAR((*z)[neutral][j], c.z / c.y, 1e-5) << light.temperature;
    }

    // With the 2° observer the same neutral sits elsewhere.
    scoped.options.observer10Degree = false;
    // Saved before the next call, which overwrites this entry in the same table.
    const float tenDegree = (*x)[neutral][60];
    ASSERT_TRUE(tabulateSampleXyz(true, 60, *x, *y, *z));
    EXPECT_GT(std::fabs((*x)[neutral][60] - tenDegree), 1e-4f);
}

} // namespace
} // namespace kxengine
