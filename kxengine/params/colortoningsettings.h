// Colour toning and the Lab regions. Method picks the tool: "LabRegions"
// (the default) corrects by the regions; "LabGrid" shifts a and b by the
// grid of GridValue1..4; the other methods tone through a colour gradient and
// an opacity over lightness that buildCurves makes. Sliders are percent.
//
// ShadowsColor / HighlightsColor: saturation in .BottomLeft, hue (degrees)
// in .TopLeft.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kxengine/params/fourpointthreshold.h"
#include "kxengine/params/labregion.h"
#include "kxengine/params/settingsfields.h"

#define KX_COLOR_TONING_FIELDS(F)                                                                 \
    F(bool, Enabled, false, kxparams::Compared)                                                   \
    F(bool, AutoSaturation, true, kxparams::Compared)                                             \
    F(std::vector<double>, OpacityCurve,                                                          \
      (std::vector<double>{1.0, 0.0, 0.3, 0.35, 0.0, 0.25, 0.8, 0.35, 0.35, 0.7, 0.8, 0.35, 0.35, \
                           1.0, 0.3, 0.0, 0.0}),                                                  \
      kxparams::Compared)                                                                         \
    F(std::vector<double>, ColorCurve,                                                            \
      (std::vector<double>{1.0, 0.05, 0.62, 0.25, 0.25, 0.585, 0.11, 0.25, 0.25}), kxparams::Compared) \
    F(int, SatProtectionThreshold, 30, kxparams::Compared)                                        \
    F(int, SaturatedOpacity, 80, kxparams::Compared)                                              \
    F(int, Strength, 50, kxparams::Compared)                                                      \
    F(int, Balance, 0, kxparams::Compared)                                                        \
    F(FourPointThreshold<int>, HighlightsColor, (FourPointThreshold<int>(60, 80, false)),         \
      kxparams::Compared)                                                                         \
    F(FourPointThreshold<int>, ShadowsColor, (FourPointThreshold<int>(80, 208, false)),           \
      kxparams::Compared)                                                                         \
    F(std::vector<double>, ClCurve, (std::vector<double>{3.0, 0.0, 0.0, 0.35, 0.65, 1.0, 1.0}),   \
      kxparams::Compared)                                                                         \
    F(std::vector<double>, Cl2Curve, (std::vector<double>{3.0, 0.0, 0.0, 0.35, 0.65, 1.0, 1.0}),  \
      kxparams::Compared)                                                                         \
    F(std::string, Method, "LabRegions", kxparams::Compared)                                      \
    F(std::string, TwoColor, "Std", kxparams::Compared)                                           \
    F(double, RedLow, 0.0, kxparams::Compared)                                                    \
    F(double, GreenLow, 0.0, kxparams::Compared)                                                  \
    F(double, BlueLow, 0.0, kxparams::Compared)                                                   \
    F(double, RedMed, 0.0, kxparams::Compared)                                                    \
    F(double, GreenMed, 0.0, kxparams::Compared)                                                  \
    F(double, BlueMed, 0.0, kxparams::Compared)                                                   \
    F(double, RedHigh, 0.0, kxparams::Compared)                                                   \
    F(double, GreenHigh, 0.0, kxparams::Compared)                                                 \
    F(double, BlueHigh, 0.0, kxparams::Compared)                                                  \
    F(double, SpareValue1, 0.0, kxparams::Compared)                                               \
    F(double, SpareValue2, 0.0, kxparams::Compared)                                               \
    F(bool, LumaMode, true, kxparams::Compared)                                                   \
    F(double, GridValue1, 0.0, kxparams::Compared)                                                \
    F(double, GridValue2, 0.0, kxparams::Compared)                                                \
    F(double, GridValue3, 0.0, kxparams::Compared)                                                \
    F(double, GridValue4, 0.0, kxparams::Compared)                                                \
    F(std::vector<LabRegion>, LabRegions, (std::vector<LabRegion>(1)), kxparams::Compared)        \
    F(int, LabRegionsShowMask, -1, kxparams::Compared)

namespace kxengine {

class ColorGradientCurve;
class OpacityCurve;

struct ColorToningSettings {
    KX_SETTINGS_FIELDS(ColorToningSettings, KX_COLOR_TONING_FIELDS)

    // Index of the region whose mask is shown, or -1 when LabRegionsShowMask
    // names no region (negative, or not below the region count).
    int shownMaskRegion() const
    {
        return LabRegionsShowMask >= 0 && static_cast<std::size_t>(LabRegionsShowMask) < LabRegions.size()
                   ? LabRegionsShowMask
                   : -1;
    }

    // The toning curves of the colour-gradient methods. "Lab", "Splitlr" and
    // "Splitco" sample the colour list as toned XYZ colours in the working
    // space of workingMatrix (RGB to XYZ, rows); a Method starting "RGB" as
    // pure hues. Any other Method builds neither curve. A list that is not a
    // flat spline leaves its curve as it was. opacityInUse is only ever set,
    // never cleared: the caller clears it first. (The opacity type is
    // qualified because the member OpacityCurve hides it here.)
    void buildCurves(ColorGradientCurve& colorCurve, kxengine::OpacityCurve& opacityCurve,
                     const double workingMatrix[3][3], bool& opacityInUse) const;

    // Two-colour lists from the shadows and highlights colours (saturation
    // BottomLeft, hue TopLeft) at lightness 0.26 and 0.64, both moved by
    // Balance; [0] and [0] when both saturations are 0.
    void buildSplitLists(std::vector<double>& colorPoints, std::vector<double>& opacityPoints) const;

    // Three-zone lists from the nine sliders: hues at lightness 0.1, 0.4 and
    // 0.7, opacities the zones' strengths; a zone without colour borrows the
    // hue of a neighbour. [0] and [0] when all nine sliders are 0.
    void buildThreeZoneLists(std::vector<double>& colorPoints, std::vector<double>& opacityPoints) const;
};

} // namespace kxengine
