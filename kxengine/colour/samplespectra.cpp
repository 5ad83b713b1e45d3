// Test and sample reflectances, and the tabulation of their colours under
// blackbody and daylight illuminants. Beyond the CIE test-colour samples we
// hold no measured reflectances, so the rest are smooth model spectra that
// span the hues; they serve diagnostics only.
#include "kxengine/colour/samplespectra.h"

#include <cmath>
#include <cstdio>

#include "kxengine/colour/cietables.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/engineoptions.h"

namespace kxengine {

namespace {

// Bell curve with peak 1 at the centre; one sigma away it has fallen to about 0.61.
double gauss(double l, double centre, double sigma)
{
    const double u = (l - centre) / sigma;
    return std::exp(-0.5 * u * u);
}

// Logistic edge from 0 to 1 that passes 0.5 at the centre; one width above the centre it reaches
// about 0.73, so a smaller width gives a steeper edge.
double rise(double l, double centre, double width)
{
    return 1.0 / (1.0 + std::exp(-(l - centre) / width));
}

// Evaluates f at the wavelength in nm of each grid sample, which lets the models below be written
// as plain functions of wavelength.
template <typename F>
Spectrum sampled(F f)
{
    Spectrum s;
    for (int i = 0; i < spectralSampleCount; ++i) {
        s[i] = f(spectralWavelength(i));
    }
    return s;
}

// Slots 0 to 13 are copied from the CIE table, which is indexed [wavelength][sample] and so is
// transposed here; slots 14 to 19 are computed from the model curves.
std::array<Spectrum, criSampleCount> buildCriSamples()
{
    std::array<Spectrum, criSampleCount> out;
    static_assert(criSampleCount >= 14, "the CIE samples come first");
    for (int k = 0; k < 14; ++k) {
        for (int i = 0; i < spectralSampleCount; ++i) {
            // The CIE table starts at 360 nm; 350 and 355 nm repeat its first row
            // (the observers weigh them zero anyway).
            int row = (spectralFirstNm + spectralStepNm * i - cie::testColourSamplesFirstNm) / cie::gridStepNm;
            // Grid sample 0 (350 nm) gives a negative row and is raised to 0. There is no upper
            // clamp, so the CIE table must have a row for each grid wavelength up to 830 nm.
            row = row < 0 ? 0 : row;
            out[k][i] = cie::testColourSamples[row][k];
        }
    }
    // The models add bands and edges to a base level, with amplitudes chosen so that the sum stays
    // within 0 to 1. This one climbs from about 0.18 in the blue to 0.60 in the far red, with a
    // shallow dip at 560 nm.
    out[14] = sampled([](double l) { return 0.18 + 0.42 * rise(l, 590, 25) - 0.06 * gauss(l, 560, 20); });
    out[15] = sampled([](double l) { return 0.06 + 0.24 * rise(l, 600, 30) - 0.03 * gauss(l, 560, 20); });
    out[16] = sampled([](double l) { return 0.04 + 0.08 * gauss(l, 550, 30) + 0.45 * rise(l, 715, 12); });
    // 1 - rise turns the edge round: about 0.45 at the short end, falling through 520 nm to 0.10
    // at the long end.
    out[17] = sampled([](double l) { return 0.10 + 0.35 * (1.0 - rise(l, 520, 35)); });
    out[18] = sampled([](double l) { return 0.06 + 0.75 * rise(l, 585, 15); });
    out[19] = sampled([](double l) { return 0.08 + 0.30 * gauss(l, 420, 35) + 0.45 * rise(l, 640, 20); });
    return out;
}

// The order of filling is the first index of the tables written by tabulateSampleXyz, so
// reordering the loops changes which row belongs to which spectrum. The count is 20 + 2·31·2 +
// 2·24 + 10 = 202.
std::array<Spectrum, sampleSpectrumCount> buildSampleSpectra()
{
    std::array<Spectrum, sampleSpectrumCount> out;
    int n = 0;
    for (const Spectrum& s : criSampleSpectra()) {
        out[n++] = s;
    }
    for (double sigma : {20.0, 45.0}) {
        for (int c = 400; c <= 700; c += 10) {
            out[n++] = sampled([=](double l) { return 0.05 + 0.85 * gauss(l, c, sigma); });
            // The notch mirrors the band before it: the two sum to 0.95 at every wavelength, and
            // at the centre the band is 0.90 and the notch 0.05.
            out[n++] = sampled([=](double l) { return 0.9 - 0.85 * gauss(l, c, sigma); });
        }
    }
    for (double width : {10.0, 25.0}) {
        for (int c = 420; c <= 650; c += 10) {
            out[n++] = sampled([=](double l) { return 0.05 + 0.85 * rise(l, c, width); });
        }
    }
    // Flat reflectances from 0.05 to 0.95 in steps of 0.1.
    for (int k = 0; k < 10; ++k) {
        const double level = 0.05 + 0.1 * k;
        out[n++] = sampled([=](double) { return level; });
    }
    // Any change to the loops must go with a change to sampleSpectrumCount, which sizes the array
    // and the caller's tables.
    KX_ASSERT(n == sampleSpectrumCount);
    return out;
}

// Gives 91 rows in steps of 100 K and 27 in steps of 1000 K, 118 together.
std::array<SampleIlluminant, sampleIlluminantCount> buildSampleIlluminants()
{
    std::array<SampleIlluminant, sampleIlluminantCount> out;
    int n = 0;
    auto add = [&](double t) {
        const DaylightLocusPoint p = daylightLocus(t);
        // Blackbody rows carry zeros for m1 and m2, so a reader has to look at the temperature
        // before using them. 3901 K is the last blackbody row and 4001 K the first daylight one.
        out[n++] = t <= 4000.0 ? SampleIlluminant{t, 0.0, 0.0} : SampleIlluminant{t, p.m1, p.m2};
    };
    for (int t = 2001; t <= 11001; t += 100) {
        add(t);
    }
    for (int t = 12001; t <= 38001; t += 1000) {
        add(t);
    }
    KX_ASSERT(n == sampleIlluminantCount);
    return out;
}

} // namespace

const std::array<Spectrum, criSampleCount>& criSampleSpectra()
{
    static const std::array<Spectrum, criSampleCount> table = buildCriSamples();
    return table;
}

const std::array<Spectrum, sampleSpectrumCount>& sampleSpectra()
{
    // The first call also builds the colour-rendering samples, because buildSampleSpectra reads
    // them through criSampleSpectra. Initialisation of a local static runs once even with several
    // threads.
    static const std::array<Spectrum, sampleSpectrumCount> table = buildSampleSpectra();
    return table;
}

const std::array<SampleIlluminant, sampleIlluminantCount>& sampleIlluminants()
{
    static const std::array<SampleIlluminant, sampleIlluminantCount> table = buildSampleIlluminants();
    return table;
}

bool tabulateSampleXyz(bool oneIlluminant, int illuminantRow, SampleXyzTable& xTable, SampleXyzTable& yTable,
                       SampleXyzTable& zTable)
{
    // illuminantRow is checked only when a single illuminant is asked for; otherwise its value is
    // ignored.
    if (oneIlluminant && (illuminantRow < 0 || illuminantRow >= sampleIlluminantCount)) {
        return false;
    }
    const EngineOptions& options = engineOptionsOrDefaults();
    if (options.verbose) {
        std::printf(options.observer10Degree ? "Use standard observer 10°\n" : "Use standard observer 2°\n");
    }
    const SpectralTriples& observer = options.observer10Degree ? colourMatchingTable() : observer2DegreeTable();

    // A single illuminant makes first and last equal, so just that column is written and the other
    // columns keep what the caller had in them.
    const int first = oneIlluminant ? illuminantRow : 0;
    const int last = oneIlluminant ? illuminantRow : sampleIlluminantCount - 1;
    const auto& samples = sampleSpectra();
    for (int j = first; j <= last; ++j) {
        const SampleIlluminant& light = sampleIlluminants()[j];
        for (int s = 0; s < sampleSpectrumCount; ++s) {
            // The 4000 K split must match the one in buildSampleIlluminants: a blackbody row sent
            // to the daylight branch would be computed with m1 = m2 = 0.
            const Tristimulus t = light.temperature <= 4000.0
                                      ? xyzOfReflectanceUnderBlackbody(samples[s], light.temperature, observer)
                                      : xyzOfReflectanceUnderDaylight(samples[s], light.m1, light.m2, observer);
            xTable[s][j] = static_cast<float>(t.X);
            yTable[s][j] = static_cast<float>(t.Y);
            zTable[s][j] = static_cast<float>(t.Z);
        }
    }
    return true;
}

} // namespace kxengine
