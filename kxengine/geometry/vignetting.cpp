// Set-up of the vignetting correction: centre, half diagonal and the three
// constants of its tanh falloff, in full-picture pixels (double precision).
#include <cmath>
#include <cstdlib>

#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/params/vignettingsettings.h"

namespace kxengine {

void ImageOps::prepareVignetting(int W, int H, const VignettingSettings& vignetting, double& centreX,
                                 double& centreY, double& maxRadius, double& strength, double& radiusTerm,
                                 double& multiplier)
{
    const double w = W;
    const double h = H;
    centreX = vignetting.CenterX / 100.0 * w + (w * 0.5 - 0.5);
    centreY = h * 0.5 - 0.5 + h * (vignetting.CenterY / 100.0);
    maxRadius = 0.5 * std::sqrt(w * w + h * h);
    strength = std::abs(static_cast<double>(vignetting.Amount)) * vignetting.Strength * 3.0 / 400.0 + 1.0;
    radiusTerm = vignetting.Radius * 7.0 / 100.0 + 1.0;
    multiplier = (1.0 - strength) / std::tanh(radiusTerm);
}

} // namespace kxengine
