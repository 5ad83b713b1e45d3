// Perspective correction. Method "simple" uses the two keystone amounts
// (value / 100 x 45 degrees); "camera_based" builds a camera and a projection
// from the other fields (angles in degrees, shifts in percent of the picture,
// vertical shifts with reversed sign). CameraFocalLength is in mm (24 when
// not above 0) and CameraCropFactor multiplies it when above 0; neither alone
// makes the correction present.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

#define KX_PERSPECTIVE_FIELDS(F)                                  \
    F(std::string, Method, "simple", kxparams::Compared)          \
    F(double, Vertical, 0.0, kxparams::Compared)                  \
    F(double, Horizontal, 0.0, kxparams::Compared)                \
    F(double, CameraCropFactor, 0.0, kxparams::Compared)          \
    F(double, CameraFocalLength, 0.0, kxparams::Compared)         \
    F(double, CameraPitch, 0.0, kxparams::Compared)               \
    F(double, CameraRoll, 0.0, kxparams::Compared)                \
    F(double, CameraShiftHorizontal, 0.0, kxparams::Compared)     \
    F(double, CameraShiftVertical, 0.0, kxparams::Compared)       \
    F(double, CameraYaw, 0.0, kxparams::Compared)                 \
    F(double, ProjectionPitch, 0.0, kxparams::Compared)           \
    F(double, ProjectionRotate, 0.0, kxparams::Compared)          \
    F(double, ProjectionShiftHorizontal, 0.0, kxparams::Compared) \
    F(double, ProjectionShiftVertical, 0.0, kxparams::Compared)   \
    F(double, ProjectionYaw, 0.0, kxparams::Compared)

namespace kxengine {

struct PerspectiveSettings {
    KX_SETTINGS_FIELDS(PerspectiveSettings, KX_PERSPECTIVE_FIELDS)
};

} // namespace kxengine
