// The Lab step's lightness table: brightness, contrast and the user curve on
// L / 32768, tabulated over L 0..32767 and scaled back to 0..32767.
#include <algorithm>
#include <cstdint>

#include "kxengine/curves/diagonalcurve.h"
#include "kxengine/curves/labcurvebuilders.h"
#include "kxengine/curves/labcurvetables.h"

namespace kxengine {

namespace {

// Turns the brightness and contrast amounts and the user curve into one table, each stage
// rewriting in place what the stage before left. Entries are fractions of 1 until they are scaled
// to 0..32767 exactly once, either while the user curve is applied or in the closing loop. The
// histogram supplies the mean for contrast and the optional record of levels ahead of the user
// curve. Brightness has to come first, since that mean is taken over the brightened entries.
constexpr int kLightnessEntries = 32768;
// Two more, so a clipped lookup between 32767 and 32769 stays the identity.
constexpr int kTableEntries = kLightnessEntries + 2;

// Amounts within 0.00001 of zero count as off, and so does a NaN, which fails both comparisons.
bool isActive(double amount)
{
    return amount > 0.00001 || amount < -0.00001;
}

// NURBS polygon that lifts (brightness > 0) or lowers the mid-tones.
std::vector<double> brightnessCurvePoints(double brightness)
{
    // After the leading kind come x, y pairs: brightness 30 gives (0.1, 0.3) and (0.7, 0.8). The
    // cap at 1 takes hold from 90 upwards.
    if (brightness > 0) {
        return {3, 0, 0, 0.1, 0.1 + brightness / 150.0, 0.7, std::min(1.0, 0.7 + brightness / 300.0), 1, 1};
    }
    // Swaps x and y of the lifting polygon: -30 gives (0.3, 0.1) and (0.8, 0.7).
    return {3, 0, 0, 0.1 - brightness / 150.0, 0.1, std::min(1.0, 0.7 - brightness / 300.0), 0.7, 1, 1};
}

// NURBS polygon around the mean m: for contrast > 0 the toe goes down and the
// shoulder up.
std::vector<double> contrastCurvePoints(double m, double contrast)
{
    // At c = 0 both inner points lie on the diagonal. Contrast 50 with m = 0.5 gives c = 0.2 and
    // the points (0.3, 0.1) and (0.7, 0.9).
    const double c = contrast / 250.0;
    return {3, 0, 0, m - m * (0.6 - c), m - m * (0.6 + c), m + (1 - m) * (0.6 - c), m + (1 - m) * (0.6 + c), 1, 1};
}

} // namespace

void buildLabLightnessCurve(double brightness, double contrast, const std::vector<double>& curvePoints,
                            const LUTu& histogram, LUTf& lightnessCurve, LUTu& preCurveHistogram, int skip,
                            bool& inUse)
{
    inUse = false;
    labcurvetables::zeroHistogram(preCurveHistogram);
    if (lightnessCurve.getSize() < static_cast<std::uint32_t>(kTableEntries) || !lightnessCurve.data) {
        lightnessCurve.allocate(kTableEntries, lightnessCurve.getClip());
    }
    float* entries = lightnessCurve.data;
    const std::uint32_t tableSize = lightnessCurve.getSize();
    const int polylineSize = labcurvetables::polylineSizeFor(skip);
    // Bins the histogram lacks count as empty.
    const int bins = static_cast<int>(std::min<std::uint32_t>(histogram.getSize(), kLightnessEntries));
    const unsigned* counts = histogram.data;

    if (isActive(brightness)) {
        inUse = true;
        const DiagonalCurve curve(brightnessCurvePoints(brightness), polylineSize);
        for (int i = 0; i < kLightnessEntries; ++i) {
            const double y = curve.valueAt(i / 32767.0);
            entries[i] = static_cast<float>(std::min(1.0, std::max(0.0, y)));
        }
    } else {
        for (std::uint32_t i = 0; i < tableSize; ++i) {
            entries[i] = static_cast<float>(i / 32767.0);
        }
    }

    if (isActive(contrast)) {
        inUse = true;
        double sum = 0.0;
        double weighted = 0.0;
        // Without brightness, one count in bin 0 and three in bin 32767 give a mean of 3 / 4 =
        // 0.75.
        for (int i = 0; i < bins; ++i) {
            sum += counts[i];
            weighted += static_cast<double>(counts[i]) * entries[i];
        }
        // Without counts there is no mean to turn around.
        if (sum > 0.0) {
            const DiagonalCurve curve(contrastCurvePoints(weighted / sum, contrast), polylineSize);
            for (int i = 0; i < kLightnessEntries; ++i) {
                entries[i] = static_cast<float>(curve.valueAt(entries[i]));
            }
        }
    }

    bool scaled = false;
    if (!curvePoints.empty() && curvePoints[0] != 0.0) {
        const DiagonalCurve curve(curvePoints, polylineSize);
        const std::uint32_t preBins = preCurveHistogram.getSize();
        const bool histogramWanted = preBins > 0;
        if (!curve.isPassThrough()) {
            inUse = true;
            for (int i = 0; i < kLightnessEntries; ++i) {
                if (histogramWanted && i < bins) {
                    // Counted before the entry is overwritten below, so the bin reflects the level
                    // ahead of the user curve.
                    preCurveHistogram.data[labcurvetables::binOf(255.f * entries[i], preBins)] += counts[i];
                }
                entries[i] = static_cast<float>(32767.0 * curve.valueAt(entries[i]));
            }
            scaled = true;
        } else if (histogramWanted) {
            // A pass-through curve changes no entry, yet the histogram is still filled.
            const int n = std::min<int>(bins, static_cast<int>(std::min<std::uint32_t>(tableSize, kLightnessEntries)));
            const float top = static_cast<float>(preBins - 1);
            for (int i = 0; i < n; ++i) {
                preCurveHistogram.data[labcurvetables::binOf(entries[i] * top, preBins)] += counts[i];
            }
        }
    }
    if (!scaled) {
        for (std::uint32_t i = 0; i < tableSize; ++i) {
            entries[i] *= 32767.f;
        }
    }

    // Written after the scaling, which would otherwise multiply these two as well.
    entries[kLightnessEntries] = 32768.f;
    entries[kLightnessEntries + 1] = 32769.f;
}

} // namespace kxengine
