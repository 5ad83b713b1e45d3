// Colour-rendering data of a lamp illuminant: how far the 20 colour-rendering
// samples move in CIELab (D50-like white, after CAT02 adaptation) between the
// lamp and a reference light of the lamp's correlated temperature (blackbody
// up to 4000 K, CIE daylight above). A diagnostic, off unless
// EngineOptions::colourRenderingSample is not 0.
#pragma once

#include <array>
#include <string>

#include "kxengine/colour/samplespectra.h"

namespace kxengine {

// Temperature (K) of the reference light for a lamp method ("Fluo F1" … "Fluo
// F12", the HMI, GTI, JudgeIII and Solux lamps, the two LEDs), 0 for any other
// method.
int colourRenderingReferenceTemperature(const std::string& method);

struct ColourRendering {
    // Correlated temperature of the lamp's white, −1 when there is none.
    double lampTemperature;
    // Rᵢ = 100 − 3 ΔE*ab of each sample.
    std::array<double, criSampleCount> rendering;
    // Mean and standard deviation of R1 … R8 (standard) and R9 … R20 (extended).
    double standardIndex;
    double standardSigma;
    double extendedIndex;
    double extendedSigma;
    // L*, a*, b* of each sample under the reference light and under the lamp.
    std::array<std::array<double, 3>, criSampleCount> labReference;
    std::array<std::array<double, 3>, criSampleCount> labLamp;
};

// False, leaving result untouched, when the method is not a lamp.
bool computeColourRendering(const std::string& method, ColourRendering& result);

// Computes and prints the report to standard output: the lamp temperature
// when verbose, the Lab values of sample number `sample` − 1 when that is a
// sample, and both indices with their Rᵢ. Does nothing for other methods.
void reportColourRendering(const std::string& method, int sample, bool verbose);

} // namespace kxengine
