// Spectral colorimetry on the white-balance grid: 97 samples, 350 … 830 nm in
// 5 nm steps. Spectra are relative power (illuminants) or factors 0 … 1
// (reflectances); integrations weight them with the CIE 1964 10° observer
// unless an observer table is given.
#pragma once

#include <array>

namespace kxengine {

inline constexpr int spectralSampleCount = 97;
inline constexpr int spectralFirstNm = 350;
inline constexpr int spectralStepNm = 5;

using Spectrum = std::array<double, spectralSampleCount>;
// One row per grid wavelength: x̄, ȳ, z̄ (observers) or S0, S1, S2 (daylight).
using SpectralTriples = std::array<std::array<double, 3>, spectralSampleCount>;

struct Tristimulus {
    double X;
    double Y;
    double Z;
};

// x, y, z with x + y + z = 1. A spectrum that integrates to nothing (zero,
// negative or not finite in sum) gives 0, 0, 0.
struct Chromaticity {
    double x;
    double y;
    double z;
};

// The CIE daylight locus at a correlated temperature: chromaticity (2°) and
// the weights of S1 and S2.
struct DaylightLocusPoint {
    double x;
    double y;
    double m1;
    double m2;
};

// CIE 1964 10° observer; rows for 350 and 355 nm are zero.
const SpectralTriples& colourMatchingTable();
// CIE 1931 2° observer on the same grid, zero at 350 and 355 nm.
const SpectralTriples& observer2DegreeTable();
// CIE daylight components S0, S1, S2.
const SpectralTriples& daylightComponents();

// Wavelength of grid sample i, in nm.
constexpr double spectralWavelength(int i) { return spectralFirstNm + spectralStepNm * i; }

// Spectral radiance of a blackbody, W·sr⁻¹·m⁻³ (c1 = 3.7417715247e-16,
// c2 = 0.01438786 m·K). 0 for a wavelength or temperature that is not positive.
double planckRadiance(double wavelengthNm, double temperature);

// S0 + m1 S1 + m2 S2 at the grid point nearest the wavelength; 0 off the grid range.
double daylightSpectrumAt(double wavelengthNm, double m1, double m2);

// CIE daylight locus: xD from the temperature (4000 … 7000 K and above 7000 K
// forms; above 25000 K lowered by 0.025 × (T − 25000) / 25000), yD, m1, m2.
DaylightLocusPoint daylightLocus(double temperature);

Chromaticity xyzOfSpectrum(const Spectrum& spectrum);
Chromaticity xyzOfDaylight(double m1, double m2);
Chromaticity xyzOfBlackbody(double temperature);

// Reflected light relative to the illuminant's own Y: X = Σ x̄ S R / Σ ȳ S, …
Tristimulus xyzOfReflectanceUnderSpectrum(const Spectrum& reflectance, const Spectrum& illuminant,
                                          const SpectralTriples& observer = colourMatchingTable());
// Reflected light normalised to its own Y: X/Y, 1, Z/Y.
Tristimulus xyzOfReflectanceUnderDaylight(const Spectrum& reflectance, double m1, double m2,
                                          const SpectralTriples& observer = colourMatchingTable());
Tristimulus xyzOfReflectanceUnderBlackbody(const Spectrum& reflectance, double temperature,
                                           const SpectralTriples& observer = colourMatchingTable());

// The spectra themselves on the grid.
Spectrum daylightSpectrum(double m1, double m2);
Spectrum blackbodySpectrum(double temperature);

} // namespace kxengine
