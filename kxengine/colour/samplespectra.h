// Reflectance spectra for colour-rendering and sample tabulation, on the
// 97-sample grid (350 … 830 nm), factors 0 … 1. Built once on first use and
// constant afterwards.
#pragma once

#include <array>

#include "kxengine/colour/spectralcolour.h"

namespace kxengine {

inline constexpr int criSampleCount = 20;
inline constexpr int sampleSpectrumCount = 202;
inline constexpr int sampleIlluminantCount = 118;

// Samples 1 … 14 are the CIE 13.3 test-colour samples (1 … 8 those of the
// standard colour-rendering index); 15 … 20 are smooth model reflectances of
// light skin, dark skin, foliage, sky blue, orange and purple.
const std::array<Spectrum, criSampleCount>& criSampleSpectra();

// The 20 colour-rendering samples followed by 182 smooth model reflectances:
// Gaussian bands and notches every 10 nm from 400 to 700 nm (σ 20 and 45 nm),
// logistic edges every 10 nm from 420 to 650 nm, and ten neutrals.
const std::array<Spectrum, sampleSpectrumCount>& sampleSpectra();

// Illuminants of the tabulation: 2001 … 11001 K every 100 K, then
// 12001 … 38001 K every 1000 K. Up to 4000 K a blackbody is used; above it
// the daylight of m1, m2 (the CIE daylight locus at that temperature).
struct SampleIlluminant {
    double temperature;
    double m1;
    double m2;
};
const std::array<SampleIlluminant, sampleIlluminantCount>& sampleIlluminants();

using SampleXyzTable = float[sampleSpectrumCount][sampleIlluminantCount];

// X/Y, 1, Z/Y of every sample spectrum under one illuminant row (when
// oneIlluminant is set) or under all of them, written to [sample][illuminant]
// of the three tables. Uses the 10° observer, or the 2° observer when
// EngineOptions::observer10Degree is false. Returns false, writing nothing,
// when the chosen row is out of range.
bool tabulateSampleXyz(bool oneIlluminant, int illuminantRow, SampleXyzTable& xTable, SampleXyzTable& yTable,
                       SampleXyzTable& zTable);

} // namespace kxengine
