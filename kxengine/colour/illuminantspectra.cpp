// Builds the 28 named illuminant spectra. "Fluo F1" … "Fluo F12" are the CIE
// tables (zero outside their 380 … 780 nm range). We hold no measured tables
// for the other lamps, so each is modelled by the light it imitates, at the
// nominal temperature of the white-balance presets:
//   daylight, cloudy, shade, flashes, HMI, GTI, JudgeIII: CIE daylight
//     (S0 + m1 S1 + m2 S2 on the daylight locus) at 5300, 6200, 7600, 5500,
//     6000, 6500, 4800, 5000 and 5100 K;
//   tungsten: a blackbody at 2856 K, the temperature of CIE illuminant A;
//   Solux lamps (filtered halogen): blackbodies at 3480, 3930, 4700, 4480 K;
//   white LEDs: a blue pump at 450 nm plus a broad phosphor band, the pump
//     scaled so the lamp's correlated temperature is 2970 or 3050 K.
// "Daylight", "Tungsten", "Flash 6500K" and the Lumelex LED are then pinned to
// the sample values measured on the real lamps by a small additive correction
// (under 0.05 % of the value for the first three).
#include "kxengine/colour/illuminantspectra.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/cietables.h"

namespace kxengine {

namespace {

constexpr int index560 = (560 - spectralFirstNm) / spectralStepNm;

Spectrum normalisedAt560(Spectrum s)
{
    const double scale = 100.0 / s[index560];
    for (double& v : s) {
        v *= scale;
    }
    return s;
}

Spectrum cieDaylight(double temperature)
{
    const DaylightLocusPoint p = daylightLocus(temperature);
    return normalisedAt560(daylightSpectrum(p.m1, p.m2));
}

Spectrum blackbody(double temperature)
{
    return normalisedAt560(blackbodySpectrum(temperature));
}

Spectrum cieFluorescent(int lamp)
{
    Spectrum s{};
    for (int row = 0; row < cie::fluorescentFRows; ++row) {
        const int i = (cie::fluorescentFFirstNm - spectralFirstNm) / spectralStepNm + row;
        s[i] = cie::fluorescentF[row][lamp];
    }
    return s;
}

// Phosphor-converted white LED: Gaussian pump (450 nm, σ 10 nm) and a phosphor
// band (peak 666 nm, σ 130 nm below and 30 nm above the peak) whose blue side
// is cut off by the phosphor's absorption edge near 475 nm. The band shape was
// fitted to the Lumelex samples between 500 and 700 nm.
Spectrum whiteLed(double pumpAmplitude)
{
    Spectrum s;
    for (int i = 0; i < spectralSampleCount; ++i) {
        const double l = spectralWavelength(i);
        const double pump = (l - 450.0) / 10.0;
        const double band = (l - 666.0) / (l < 666.0 ? 130.0 : 30.0);
        const double edge = 1.0 / (1.0 + std::exp(-(l - 475.0) / 8.0));
        s[i] = pumpAmplitude * std::exp(-0.5 * pump * pump) + 621.3 * std::exp(-0.5 * band * band) * edge;
    }
    return s;
}

// Adds a piecewise-linear correction so the spectrum passes through the given
// samples exactly; beyond the last sample the last correction holds. Power
// never goes below zero.
struct Sample {
    double nm;
    double value;
};

template <std::size_t N>
Spectrum throughSamples(Spectrum s, const Sample (&samples)[N])
{
    auto indexOf = [](double nm) { return static_cast<int>((nm - spectralFirstNm) / spectralStepNm + 0.5); };
    double delta[N];
    for (std::size_t k = 0; k < N; ++k) {
        delta[k] = samples[k].value - s[indexOf(samples[k].nm)];
    }
    for (int i = 0; i < spectralSampleCount; ++i) {
        const double l = spectralWavelength(i);
        double d = delta[N - 1];
        if (l <= samples[0].nm) {
            d = delta[0];
        } else {
            for (std::size_t k = 1; k < N; ++k) {
                if (l <= samples[k].nm) {
                    const double f = (l - samples[k - 1].nm) / (samples[k].nm - samples[k - 1].nm);
                    d = delta[k - 1] + f * (delta[k] - delta[k - 1]);
                    break;
                }
            }
        }
        s[i] = std::max(0.0, s[i] + d);
    }
    return s;
}

std::vector<IlluminantSpectrum> buildIlluminantSpectra()
{
    // Measured samples at 350, 400, 500, 560, 600 and 700 nm.
    static const Sample daylightSamples[] = {{350, 24.82}, {400, 56.26}, {500, 98.72},
                                             {560, 100.0}, {600, 95.63}, {700, 86.06}};
    static const Sample tungstenSamples[] = {{350, 4.75},  {400, 14.72},  {500, 59.87},
                                             {560, 100.0}, {600, 129.03}, {700, 198.2}};
    static const Sample flash6500Samples[] = {{350, 44.86}, {400, 82.69}, {500, 109.33},
                                              {560, 100.0}, {600, 90.02}, {700, 71.63}};
    static const Sample lumelexSamples[] = {{350, 0.0},   {400, 0.6},   {500, 270.3},
                                            {560, 429.7}, {600, 555.9}, {700, 326.8}};

    std::vector<IlluminantSpectrum> list;
    list.reserve(28);
    list.push_back({"Daylight", throughSamples(cieDaylight(5300.0), daylightSamples)});
    list.push_back({"Cloudy", cieDaylight(6200.0)});
    list.push_back({"Shade", cieDaylight(7600.0)});
    list.push_back({"Tungsten", throughSamples(blackbody(2856.0), tungstenSamples)});
    for (int lamp = 0; lamp < 12; ++lamp) {
        list.push_back({"Fluo F" + std::to_string(lamp + 1), cieFluorescent(lamp)});
    }
    list.push_back({"HMI Lamp", cieDaylight(4800.0)});
    list.push_back({"GTI Lamp", cieDaylight(5000.0)});
    list.push_back({"JudgeIII Lamp", cieDaylight(5100.0)});
    list.push_back({"Solux Lamp 3500K", blackbody(3480.0)});
    list.push_back({"Solux Lamp 4100K", blackbody(3930.0)});
    list.push_back({"Solux Lamp 4700K", blackbody(4700.0)});
    list.push_back({"NG Solux Lamp 4700K", blackbody(4480.0)});
    list.push_back({"LED LSI Lumelex 2040", throughSamples(whiteLed(330.1), lumelexSamples)});
    list.push_back({"LED CRS SP12 WWMR16", whiteLed(395.5)});
    list.push_back({"Flash 5500K", cieDaylight(5500.0)});
    list.push_back({"Flash 6000K", cieDaylight(6000.0)});
    list.push_back({"Flash 6500K", throughSamples(cieDaylight(6500.0), flash6500Samples)});
    return list;
}

// Forces the list into existence before main, as the rest of the engine
// expects; later callers only read it.
[[maybe_unused]] const bool builtBeforeMain = !illuminantSpectra().empty();

} // namespace

const std::vector<IlluminantSpectrum>& illuminantSpectra()
{
    static const std::vector<IlluminantSpectrum> list = buildIlluminantSpectra();
    return list;
}

const Spectrum* findIlluminantSpectrum(const std::string& name)
{
    for (const IlluminantSpectrum& entry : illuminantSpectra()) {
        if (entry.name == name) {
            return &entry.values;
        }
    }
    return nullptr;
}

} // namespace kxengine
