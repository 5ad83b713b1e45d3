// The exposure core of a spot, and the exposure adjustment of the tool core's
// inverse exposure.
#include "kxengine/local/spotexposurecore.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/labplanes.h"
#include "kxengine/local/poissonreconstruction.h"
#include "kxengine/local/spotmaskdisplay.h"
#include "kxengine/local/spottoolcore.h"
#include "kxengine/local/spottools.h"
#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

namespace {

// What every pixel of one call shares.
struct ExposureGain {
    float E;            // exposureCompensation, EV
    float compression;  // exposureHighlightCompression / 100
    float threshold;    // exposureHighlightThreshold
    float q;            // 2^E
    const LUTf& highlight;
    const LUTf& shadow;
    const LUTf& tone;

    // The gain for lightness t with the gain before compression and the
    // compression factor of the pixel.
    float gain(float t, float gainBefore, float F) const
    {
        const float x = 2.f * t;
        if (x < 65535.f) {
            return highlight[x];
        }
        return F > 0.f ? compressedHighlightGain(gainBefore, F, threshold, x) : gainBefore;
    }
    // The tables after the gain: T(2 y S(2 y)) / 2.
    float toned(float y) const { return tone[2.f * y * shadow[2.f * y]] * 0.5f; }
};

// Step S2 of the standard variant: the top-left colsFft x rowsFft lightness
// rebuilt from its thresholded Laplacian, the second (finer) Laplacian
// taking over where the colour is far from the spot's. Empty when the
// transform could not be had: the step is then left out.
std::vector<float> rebuiltLightness(const SpotWorkingParameters& lp, int rowsFft, int colsFft, const LabPlanes& input,
                                    float hueRef, float lightnessRef, float chromaRef)
{
    const std::size_t n = static_cast<std::size_t>(rowsFft) * static_cast<std::size_t>(colsFft);
    std::vector<float> map(n);
    std::vector<float> packed(n);
    std::vector<float> result(n);
    const float scope = static_cast<float>(100 - lp.exposureSensitivity);
    colorDistanceRampMap(map.data(), scope, colsFft, rowsFft, input, hueRef, chromaRef * 327.68f,
                         lightnessRef * 327.68f);
    for (int y = 0; y < rowsFft; ++y) {
        std::copy(input.L[y], input.L[y] + colsFft, packed.begin() + static_cast<std::ptrdiff_t>(y) * colsFft);
    }
    if (!poissonReconstruct(packed.data(), result.data(), colsFft, rowsFft,
                            exposureLaplacianThreshold(lp.exposureSensitivity), 1.f, map.data(), PoissonView::Result,
                            true, true)) {
        return {};
    }
    return result;
}

// The core over rows x cols. rewritable is input when a rebuilt lightness
// goes back into it, else null.
void runExposureCore(SpotWorkingParameters& lp, int rows, int cols, int rowsFft, int colsFft, LabPlanes* rewritable,
                     const LabPlanes& input, LabPlanes& output, const LUTf& highlightTable, const LUTf& shadowTable,
                     const LUTf& toneTable, float hueRef, float lightnessRef, float chromaRef)
{
    rows = std::min({rows, input.height, output.height});
    cols = std::min({cols, input.width, output.width});
    if (rows <= 0 || cols <= 0) {
        return;
    }
    rowsFft = std::clamp(rowsFft, 0, rows);
    colsFft = std::clamp(colsFft, 0, cols);
    const ExposureCoreVariant variant = chooseExposureCoreVariant(lp);
    const float E = lp.exposureCompensation;
    const ExposureGain g{E,
                         static_cast<float>(lp.exposureHighlightCompression) / 100.f,
                         static_cast<float>(lp.exposureHighlightThreshold),
                         std::pow(2.f, E),
                         highlightTable,
                         shadowTable,
                         toneTable};

    if (variant == ExposureCoreVariant::Linear) {
        if (lp.exposureInverse) {
            return;
        }
        const float lambda = lp.exposureLinear;
        for (int y = 0; y < rows; ++y) {
            const float* in = input.L[y];
            float* out = output.L[y];
            for (int x = 0; x < cols; ++x) {
                const float t = in[x];
                const float v = (1.f - std::min(std::max(t / 32768.f, 0.f), 1.f)) * lambda;
                const float k = std::exp2(v);
                const float Ev = E + v;
                const float F = Ev > 0.f ? g.compression * (Ev + 1.f) : g.compression;
                out[x] = g.gain(t, g.q * k, F) * k * t;
            }
            for (int x = 0; x < cols; ++x) {
                out[x] = g.toned(out[x]);
            }
        }
        return;
    }

    std::vector<float> rebuilt;
    if (!lp.exposureInverse && rowsFft > 0 && colsFft > 0) {
        rebuilt = rebuiltLightness(lp, rowsFft, colsFft, input, hueRef, lightnessRef, chromaRef);
    }
    if (!rebuilt.empty() && rewritable) {
        for (int y = 0; y < rowsFft; ++y) {
            std::copy(rebuilt.begin() + static_cast<std::ptrdiff_t>(y) * colsFft,
                      rebuilt.begin() + static_cast<std::ptrdiff_t>(y + 1) * colsFft, rewritable->L[y]);
        }
    }
    const float F = (E > 0.f ? E + 1.f : 1.f) * g.compression;
    // The whole area is written: beyond the transform area the lightness
    // takes the gain and the tables without the rebuilt step.
    // Two passes a row (the gain, then the tables) keep more independent
    // table reads in flight than one chain of three reads a pixel.
    for (int y = 0; y < rows; ++y) {
        const float* rebuiltRow =
            !rebuilt.empty() && y < rowsFft ? rebuilt.data() + static_cast<std::ptrdiff_t>(y) * colsFft : nullptr;
        const float* in = input.L[y];
        float* out = output.L[y];
        const int rebuiltCols = rebuiltRow ? colsFft : 0;
        for (int x = 0; x < rebuiltCols; ++x) {
            const float t = rebuiltRow[x];
            out[x] = g.gain(t, g.q, F) * t;
        }
        for (int x = rebuiltCols; x < cols; ++x) {
            const float t = in[x];
            out[x] = g.gain(t, g.q, F) * t;
        }
        for (int x = 0; x < cols; ++x) {
            out[x] = g.toned(out[x]);
        }
    }
}

} // namespace

ExposureCoreVariant chooseExposureCoreVariant(SpotWorkingParameters& lp)
{
    if (lp.exposureLaplacian == 0.f) {
        lp.exposureLinear = 0.f;
        return ExposureCoreVariant::Standard;
    }
    if (lp.exposureLinear > 0.f) {
        if (lp.exposureCompensation == 0.f) {
            lp.exposureCompensation = 0.001f;
        }
        return lp.exposureLaplacian > 0.1f ? ExposureCoreVariant::Linear : ExposureCoreVariant::Standard;
    }
    return ExposureCoreVariant::Standard;
}

float exposureLaplacianThreshold(int sensitivity)
{
    const float s = static_cast<float>(100 - sensitivity);
    if (s > 80.f) {
        return 600.f;
    }
    if (s < 30.f) {
        return 100.f;
    }
    return 10.f * s - 200.f;
}

float compressedHighlightGain(float gainBefore, float F, float threshold, float x)
{
    const float Gmax = gainBefore > 1.f ? 65536.f / gainBefore : 65536.f;
    const float h = 65536.f - (0.1f + threshold / 200.f * Gmax);
    if (h == 0.f) {
        return gainBefore;
    }
    float i = h - 65536.f + x;
    if (i == 0.f) {
        i = 1e-6f;
    }
    float j = gainBefore * i / h * F;
    if (j <= -1.f) {
        j = -0.999999f;
    }
    return h / (F * i) * std::log(1.f + j);
}

void exposureSpotCore(SpotWorkingParameters& lp, int rows, int cols, int rowsFft, int colsFft, LabPlanes& input,
                      LabPlanes& output, const LUTf& highlightTable, const LUTf& shadowTable, const LUTf& toneTable,
                      float hueRef, float lightnessRef, float chromaRef)
{
    runExposureCore(lp, rows, cols, rowsFft, colsFft, &input, input, output, highlightTable, shadowTable, toneTable,
                    hueRef, lightnessRef, chromaRef);
}

void exposureSpotCoreKeepingInput(SpotWorkingParameters& lp, int rows, int cols, int rowsFft, int colsFft,
                                  const LabPlanes& input, LabPlanes& output, const LUTf& highlightTable,
                                  const LUTf& shadowTable, const LUTf& toneTable, float hueRef, float lightnessRef,
                                  float chromaRef)
{
    runExposureCore(lp, rows, cols, rowsFft, colsFft, nullptr, input, output, highlightTable, shadowTable, toneTable,
                    hueRef, lightnessRef, chromaRef);
}

bool adjustByExposureCore(ImageOps&, SpotWorkingParameters& lp, const LabPlanes& original, LabPlanes& adjusted,
                          const SpotToolCoreTables& tables, float hueRef, float lightnessRef, float chromaRef)
{
    const auto filled = [](const LUTf* t) { return t != nullptr && t->getSize() != 0; };
    if (!filled(tables.highlightTable) || !filled(tables.shadowTable) || !filled(tables.toneTable)) {
        return false;
    }
    exposureSpotCoreKeepingInput(lp, original.height, original.width, original.height, original.width, original,
                                 adjusted, *tables.highlightTable, *tables.shadowTable, *tables.toneTable, hueRef,
                                 lightnessRef, chromaRef);
    return true;
}

} // namespace kxengine
