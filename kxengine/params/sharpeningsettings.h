// Sharpening of the Lab image, by unsharp mask or (Method "rld")
// Richardson-Lucy deconvolution. One type serves both `sharpening` and
// `postResizeSharpening`; the record gives the latter its own values on reset.
// Radii are in pixels before division by the render scale.
//
// ReservedFlag and ReservedValue are never read.
#pragma once

#include <string>

#include "kxengine/params/fourpointthreshold.h"
#include "kxengine/params/settingsfields.h"

#define KX_SHARPENING_FIELDS(F)                                                                  \
    F(bool, Enabled, false, kxparams::Compared)                                                  \
    F(double, Contrast, 20.0, kxparams::Compared)                                                \
    F(bool, ReservedFlag, false, kxparams::Compared)                                             \
    F(double, BlurRadius, 0.2, kxparams::Compared)                                               \
    F(double, ReservedValue, 1.0, kxparams::Compared)                                            \
    F(double, Radius, 0.5, kxparams::Compared)                                                   \
    F(int, Amount, 200, kxparams::Compared)                                                      \
    F(FourPointThreshold<int>, Threshold, (FourPointThreshold<int>(20, 80, 2000, 1200, false)),  \
      kxparams::Compared)                                                                        \
    F(bool, OnlyEdges, false, kxparams::Compared)                                                \
    F(double, EdgedetectionRadius, 1.9, kxparams::Compared)                                      \
    F(int, EdgeTolerance, 1800, kxparams::Compared)                                              \
    F(bool, HalocontrolEnabled, false, kxparams::Compared)                                       \
    F(int, HalocontrolAmount, 85, kxparams::Compared)                                            \
    F(std::string, Method, "usm", kxparams::Compared)                                            \
    F(int, DeconvAmount, 100, kxparams::Compared)                                                \
    F(double, DeconvRadius, 0.75, kxparams::Compared)                                            \
    F(int, DeconvIterations, 30, kxparams::Compared)                                             \
    F(int, DeconvDamping, 0, kxparams::Compared)

namespace kxengine {

struct SharpeningSettings {
    KX_SETTINGS_FIELDS(SharpeningSettings, KX_SHARPENING_FIELDS)
};

} // namespace kxengine
