// Raw development of an X-Trans sensor: part of the raw group. Method is a
// name of the X-Trans demosaic list (rawsettings.h). The reconstruct pair
// goes to the image source for every layout other than Bayer; Border only for
// an X-Trans layout. No stage reads Value1..3.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

#define KX_XTRANS_FIELDS(F)                                         \
    F(std::string, Method, "3-pass (best)", kxparams::Compared)     \
    F(bool, ReconstructFlag, true, kxparams::Compared)              \
    F(double, ReconstructThreshold, 20.0, kxparams::Compared)       \
    F(int, Border, 7, kxparams::Compared)                           \
    F(double, Value1, 0.0, kxparams::Compared)                      \
    F(double, Value2, 0.0, kxparams::Compared)                      \
    F(double, Value3, 0.0, kxparams::Compared)

namespace kxengine {

struct XTransSettings {
    KX_SETTINGS_FIELDS(XTransSettings, KX_XTRANS_FIELDS)
};

} // namespace kxengine
