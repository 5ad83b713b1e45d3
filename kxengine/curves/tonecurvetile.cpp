// Tone curve over a rectangle of an RGB-stage tile (rows tileRowStride
// samples apart), in any of the six apply modes. Linear values 0..65535; any
// float may occur and out-of-range triples follow the apply forms' rules.
#include "kxengine/curves.h"

#include "kxengine/core/assertion.h"
#include "kxengine/curves/perceptualtonecurve.h"

namespace kxengine {

void ToneCurve::applyToTile(int mode, float* r, float* g, float* b, int rowStart, int rowEnd, int colStart,
                            int colEnd, const PerceptualApplyState* state) const
{
    if (rowStart >= rowEnd || colStart >= colEnd) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(colEnd - colStart);
    const int rows = rowEnd - rowStart;

    // The per-triple modes: a triple form per pixel, the table checked once a row.
    auto eachPixel = [&](void (ToneCurve::*apply)(float&, float&, float&) const) {
        for (int row = 0; row < rows; ++row) {
            KX_ASSERT(lutToneCurve);
            const std::size_t offset = static_cast<std::size_t>(row) * tileRowStride;
            float* rr = r + offset;
            float* gg = g + offset;
            float* bb = b + offset;
            for (std::size_t i = 0; i < count; ++i) {
                (this->*apply)(rr[i], gg[i], bb[i]);
            }
        }
    };
    // The batch modes check their own preconditions per row.
    auto eachRow = [&](auto applyRow) {
        for (int row = 0; row < rows; ++row) {
            const std::size_t offset = static_cast<std::size_t>(row) * tileRowStride;
            applyRow(r + offset, g + offset, b + offset);
        }
    };

    switch (static_cast<CurveApplyMode>(mode)) {
    case CurveApplyMode::Standard:
        eachRow([&](float* rr, float* gg, float* bb) { applyStandardRows(0, count, rr, gg, bb); });
        break;
    case CurveApplyMode::Weighted:
        eachRow([&](float* rr, float* gg, float* bb) { applyWeightedRows(0, count, rr, gg, bb); });
        break;
    case CurveApplyMode::KeepHue:
        eachRow([&](float* rr, float* gg, float* bb) { applyKeepingHueRows(0, count, rr, gg, bb); });
        break;
    case CurveApplyMode::SaturationValueBlend:
        eachRow([&](float* rr, float* gg, float* bb) { applySaturationValueBlendRows(0, count, rr, gg, bb); });
        break;
    case CurveApplyMode::Luminance:
        eachPixel(&ToneCurve::applyLuminance);
        break;
    case CurveApplyMode::Perceptual:
        KX_ASSERT(state != nullptr);
        eachRow([&](float* rr, float* gg, float* bb) { applyPerceptualRows(0, count, rr, gg, bb, *state); });
        break;
    default:
        break;
    }
}

} // namespace kxengine
