// The named illuminant spectra of the white balance: 28 spectral power
// distributions on the 97-sample grid (350 … 830 nm), in a fixed order. The
// list is built during static initialisation and never changes, so any
// thread may read it.
#pragma once

#include <string>
#include <vector>

#include "kxengine/colour/spectralcolour.h"

namespace kxengine {

struct IlluminantSpectrum {
    std::string name;
    Spectrum values;
};

// In order: "Daylight", "Cloudy", "Shade", "Tungsten", "Fluo F1" … "Fluo F12",
// "HMI Lamp", "GTI Lamp", "JudgeIII Lamp", "Solux Lamp 3500K",
// "Solux Lamp 4100K", "Solux Lamp 4700K", "NG Solux Lamp 4700K",
// "LED LSI Lumelex 2040", "LED CRS SP12 WWMR16", "Flash 5500K",
// "Flash 6000K", "Flash 6500K".
const std::vector<IlluminantSpectrum>& illuminantSpectra();

// The spectrum of that name, or null when the name is not an illuminant.
const Spectrum* findIlluminantSpectrum(const std::string& name);

} // namespace kxengine
