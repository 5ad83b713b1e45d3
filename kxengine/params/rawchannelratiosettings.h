// Channel ratios handed to the image source's raw pre-step, and only for a
// Bayer or X-Trans layout; standard sources do nothing with them. Extra1..3
// go to the source as floats when Enabled; no stage reads Ratio1..3.
// Set only by the record constructor: the record's reset leaves it alone.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_RAW_CHANNEL_RATIO_FIELDS(F)             \
    F(bool, Enabled, false, kxparams::Compared)    \
    F(double, Ratio1, 1.36, kxparams::Compared)    \
    F(double, Ratio2, 1.5, kxparams::Compared)     \
    F(double, Ratio3, 0.86, kxparams::Compared)    \
    F(double, Extra1, 0.0, kxparams::Compared)     \
    F(double, Extra2, 0.0, kxparams::Compared)     \
    F(double, Extra3, 0.0, kxparams::Compared)

namespace kxengine {

struct RawChannelRatioSettings {
    KX_SETTINGS_FIELDS(RawChannelRatioSettings, KX_RAW_CHANNEL_RATIO_FIELDS)
};

} // namespace kxengine
