// Gradient-domain tone mapping of the working image: gradient threshold and
// compression amount (percent-like ints), brightness anchor 1..100.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_FATTAL_FIELDS(F)                       \
    F(bool, Enabled, false, kxparams::Compared)   \
    F(int, Threshold, 30, kxparams::Compared)     \
    F(int, Amount, 20, kxparams::Compared)        \
    F(int, Anchor, 50, kxparams::Compared)

namespace kxengine {

struct FattalSettings {
    KX_SETTINGS_FIELDS(FattalSettings, KX_FATTAL_FIELDS)
};

} // namespace kxengine
