// RGB channel mixer: each output channel as contributions of input red, green
// and blue in tenths of a percent (1000 = 100 %).
#pragma once

#include <array>

#include "kxengine/params/settingsfields.h"

namespace kxengine {

using ChannelMixerRow = std::array<int, 3>;

} // namespace kxengine

#define KX_CHANNEL_MIXER_FIELDS(F)                                               \
    F(bool, Enabled, false, kxparams::Compared)                                  \
    F(ChannelMixerRow, Red, (ChannelMixerRow{1000, 0, 0}), kxparams::Compared)   \
    F(ChannelMixerRow, Green, (ChannelMixerRow{0, 1000, 0}), kxparams::Compared) \
    F(ChannelMixerRow, Blue, (ChannelMixerRow{0, 0, 1000}), kxparams::Compared)

namespace kxengine {

struct ChannelMixerSettings {
    KX_SETTINGS_FIELDS(ChannelMixerSettings, KX_CHANNEL_MIXER_FIELDS)
};

} // namespace kxengine
