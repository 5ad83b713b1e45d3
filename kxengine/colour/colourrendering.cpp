// Colour-rendering report of a lamp illuminant. Both the lamp's and the
// reference light's sample colours are taken relative to their own
// illuminant's Y, so that lightness differences are real ones.
#include "kxengine/colour/colourrendering.h"

#include <cmath>
#include <cstdio>

#include "kxengine/colour/colourtemperature.h"
#include "kxengine/colour/illuminantspectra.h"

namespace kxengine {

namespace {

// Scores how faithfully a lamp shows a set of sample colours compared with a reference light. The
// method name yields a reference temperature and a lamp spectrum, and both must be found.
// computeColourRendering builds the reference spectrum, adapts the samples seen under each light
// to one common white, and turns their Lab distances into scores and averages.
// reportColourRendering runs that computation and prints the result.
struct LampReference {
    const char* method;
    int temperature;
};

// These temperatures only choose the reference light. The lamp temperature in the result is
// computed from the spectrum, so the two may differ.
constexpr LampReference lampReferences[] = {
    {"Fluo F1", 6430},          {"Fluo F2", 4230},          {"Fluo F3", 3450},
    {"Fluo F4", 2940},          {"Fluo F5", 6350},          {"Fluo F6", 4150},
    {"Fluo F7", 6500},          {"Fluo F8", 5020},          {"Fluo F9", 4330},
    {"Fluo F10", 5300},         {"Fluo F11", 4000},         {"Fluo F12", 3000},
    {"HMI Lamp", 4760},         {"GTI Lamp", 5000},         {"JudgeIII Lamp", 5100},
    {"Solux Lamp 3500K", 3480}, {"Solux Lamp 4100K", 3930}, {"Solux Lamp 4700K", 4700},
    {"NG Solux Lamp 4700K", 4480}, {"LED LSI Lumelex 2040", 2970}, {"LED CRS SP12 WWMR16", 3050},
};

// The white both sample sets are adapted to.
constexpr double adaptedWhite[3] = {0.9646019585, 1.0, 0.8244507152};

// Matrix times column vector; the result holds X, Y, Z in that order, as labOf expects.
std::array<double, 3> apply(const AdaptationMatrix& m, const Tristimulus& t)
{
    return {m[0][0] * t.X + m[0][1] * t.Y + m[0][2] * t.Z, m[1][0] * t.X + m[1][1] * t.Y + m[1][2] * t.Z,
            m[2][0] * t.X + m[2][1] * t.Y + m[2][2] * t.Z};
}

// The cube root and the line meet at about 0.2069 for t = 0.008856. Below that the line also
// avoids the steep slope of the cube root near zero.
double labF(double t)
{
    return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0;
}

// A sample equal to adaptedWhite gives fx = fy = fz = 1, hence L* = 100 and a* = b* = 0.
std::array<double, 3> labOf(const std::array<double, 3>& xyz)
{
    const double fx = labF(xyz[0] / adaptedWhite[0]);
    const double fy = labF(xyz[1] / adaptedWhite[1]);
    const double fz = labF(xyz[2] / adaptedWhite[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Divides by n, not n − 1, so sigma describes just these samples. n must be above 0.
void meanAndSigma(const double* v, int n, double& mean, double& sigma)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += v[i];
    }
    mean = sum / n;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        squares += (v[i] - mean) * (v[i] - mean);
    }
    sigma = std::sqrt(squares / n);
}

int rounded(double v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

int colourRenderingReferenceTemperature(const std::string& method)
{
    for (const LampReference& lamp : lampReferences) {
        if (method == lamp.method) {
            return lamp.temperature;
        }
    }
    // Zero doubles as the "not a lamp" answer that computeColourRendering tests for.
    return 0;
}

bool computeColourRendering(const std::string& method, ColourRendering& result)
{
    const int referenceTemperature = colourRenderingReferenceTemperature(method);
    const Spectrum* lamp = findIlluminantSpectrum(method);
    // Both lookups are checked before the first write to result, which keeps it untouched on
    // failure.
    if (referenceTemperature == 0 || !lamp) {
        return false;
    }

    Spectrum reference;
    // The boundary itself belongs to the blackbody: Fluo F11 at 4000 K uses it, while Fluo F6 at
    // 4150 K gets daylight.
    if (referenceTemperature <= 4000) {
        reference = blackbodySpectrum(referenceTemperature);
    } else {
        const DaylightLocusPoint p = daylightLocus(referenceTemperature);
        reference = daylightSpectrum(p.m1, p.m2);
    }

    // The perfect white under each light gives that light's white point.
    Spectrum unit;
    unit.fill(1.0);
    const Tristimulus lampWhite = xyzOfReflectanceUnderSpectrum(unit, *lamp);
    const Tristimulus referenceWhite = xyzOfReflectanceUnderSpectrum(unit, reference);
    result.lampTemperature = correlatedTemperatureFromXyz(lampWhite.X, lampWhite.Y, lampWhite.Z);

    // Each light is adapted from its own white at full degree, so the difference in tint between
    // the lights themselves does not count against the samples.
    const AdaptationMatrix fromLamp = cat02AdaptationMatrix(lampWhite.X, lampWhite.Y, lampWhite.Z, 1.0);
    const AdaptationMatrix fromReference =
        cat02AdaptationMatrix(referenceWhite.X, referenceWhite.Y, referenceWhite.Z, 1.0);

    const auto& samples = criSampleSpectra();
    for (int i = 0; i < criSampleCount; ++i) {
        const auto labRef = labOf(apply(fromReference, xyzOfReflectanceUnderSpectrum(samples[i], reference)));
        const auto labLamp = labOf(apply(fromLamp, xyzOfReflectanceUnderSpectrum(samples[i], *lamp)));
        const double dL = labRef[0] - labLamp[0];
        const double da = labRef[1] - labLamp[1];
        const double db = labRef[2] - labLamp[2];
        result.labReference[i] = labRef;
        result.labLamp[i] = labLamp;
        // A distance of 5 scores 85. There is no lower limit: distances above about 33.3 give
        // negative scores.
        result.rendering[i] = 100.0 - 3.0 * std::sqrt(dL * dL + da * da + db * db);
    }
    // Indices 0 to 7 are R1 to R8; the next call starts at index 8 and covers the remaining
    // samples.
    meanAndSigma(result.rendering.data(), 8, result.standardIndex, result.standardSigma);
    meanAndSigma(result.rendering.data() + 8, criSampleCount - 8, result.extendedIndex, result.extendedSigma);
    return true;
}

void reportColourRendering(const std::string& method, int sample, bool verbose)
{
    ColourRendering cr;
    // The fields of cr have no values until this succeeds, so nothing may read them before the
    // early return.
    if (!computeColourRendering(method, cr)) {
        return;
    }
    if (verbose) {
        std::printf("Correlated temperature (lamp)=%i\n", rounded(cr.lampTemperature));
    }
    // sample counts from 1: 1 selects index 0 and 20 selects index 19. With 0 or 21 the Lab lines
    // are left out, but the indices below are still printed.
    const int number = sample - 1;
    if (number >= 0 && number < criSampleCount) {
        std::printf("Color Number %i\n", number);
        std::printf("L_refer=%2.2f a=%2.2f b=%2.2f\n", cr.labReference[number][0], cr.labReference[number][1],
                    cr.labReference[number][2]);
        std::printf("L_lamp=%2.2f al=%2.2f bl=%2.2f\n", cr.labLamp[number][0], cr.labLamp[number][1],
                    cr.labLamp[number][2]);
    }
    const auto& r = cr.rendering;
    std::printf("CRI_standard=%i CRI:1->8=%i %i %i %i %i %i %i %i  Sigma=%2.1f\n", rounded(cr.standardIndex),
                rounded(r[0]), rounded(r[1]), rounded(r[2]), rounded(r[3]), rounded(r[4]), rounded(r[5]),
                rounded(r[6]), rounded(r[7]), cr.standardSigma);
    std::printf("CRI_KX_exten=%i CRI:9->20=%i %i %i %i %i %i %i %i %i %i %i %i Sigma=%2.1f\n",
                rounded(cr.extendedIndex), rounded(r[8]), rounded(r[9]), rounded(r[10]), rounded(r[11]),
                rounded(r[12]), rounded(r[13]), rounded(r[14]), rounded(r[15]), rounded(r[16]), rounded(r[17]),
                rounded(r[18]), rounded(r[19]), cr.extendedSigma);
}

} // namespace kxengine
