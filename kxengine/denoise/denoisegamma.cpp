// The gamma working curve of the automatic noise estimate: linear RGB
// 0 .. 65535 to the denoise-gamma values 0 .. 32768, a pure power in Lab and
// with a linear toe up to 0.001 in the "RGB" colour space.
#include <cmath>

#include "kxengine/colour/gammacurves.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/noisereductionsettings.h"

namespace kxengine {

void ImageOps::prepareDenoiseGamma(const NoiseReductionSettings& settings, bool rawSource, LUTf& gammaCurve,
                                   float& gamma, float& toeThreshold, float& toeSlope) const
{
    gamma = static_cast<float>(settings.Gamma);
    toeThreshold = 0.001f;
    if (!rawSource) {
        // Both pieces give 1 at 1.9; 3 maps to 2.4.
        if (gamma < 1.9f) {
            gamma = 1.f - (1.9f - gamma) / 3.f;
        } else if (gamma <= 3.f) {
            gamma = 1.2727273f * gamma - 1.41818f;
        }
    }
    if (settings.ColorSpace != "RGB") {
        ColorMath::fillPowerLut(gammaCurve, gamma, 65535.f, 32768.f);
        return;
    }
    const double slope = std::exp(std::log(0.001) / gamma) / 0.001;
    toeSlope = static_cast<float>(slope);
    ColorMath::fillGammaLutWithToe(gammaCurve, gamma, 0.001f, toeSlope, 65535.f, 32768.f);
}

} // namespace kxengine
