// Sharpening at capture, handed to the image source with the record. Only a
// raw source would act on it; the standard source leaves both of its
// operations empty. The record's equality leaves this group out.
#pragma once

#include "kxengine/params/settingsfields.h"

// ParamA and ParamB go to the capture-sharpening operation by pointer, so it
// may write them back.
#define KX_SOURCE_SHARPENING_FIELDS(F)          \
    F(bool, Enabled, false, kxparams::Compared) \
    F(bool, FlagA, true, kxparams::Compared)    \
    F(bool, FlagB, true, kxparams::Compared)    \
    F(double, ParamA, 10.0, kxparams::Compared) \
    F(double, ParamB, 0.75, kxparams::Compared) \
    F(double, ParamC, 0.0, kxparams::Compared)  \
    F(int, IntParam, 20, kxparams::Compared)    \
    F(bool, FlagC, true, kxparams::Compared)

namespace kxengine {

struct SourceSharpeningSettings {
    KX_SETTINGS_FIELDS(SourceSharpeningSettings, KX_SOURCE_SHARPENING_FIELDS)
};

} // namespace kxengine
