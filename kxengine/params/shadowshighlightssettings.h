// Shadows/highlights in the RGB stage: amounts and tonal widths of the two
// passes, the mask radius (x 10 / render scale), and whether to work on Lab L
// rather than on the working-space luminance.
#pragma once

#include "kxengine/params/settingsfields.h"

#define KX_SHADOWS_HIGHLIGHTS_FIELDS(F)                   \
    F(bool, Enabled, false, kxparams::Compared)           \
    F(int, Highlights, 0, kxparams::Compared)             \
    F(int, HighlightTonalWidth, 70, kxparams::Compared)   \
    F(int, Shadows, 0, kxparams::Compared)                \
    F(int, ShadowTonalWidth, 30, kxparams::Compared)      \
    F(int, Radius, 40, kxparams::Compared)                \
    F(bool, Lab, false, kxparams::Compared)

namespace kxengine {

struct ShadowsHighlightsSettings {
    KX_SETTINGS_FIELDS(ShadowsHighlightsSettings, KX_SHADOWS_HIGHLIGHTS_FIELDS)
};

} // namespace kxengine
