// RGB channel mixer of the RGB stage: every output channel a weighted sum of
// the pixel's incoming r, g, b, the weights the record's per-mille
// coefficients (1000 = unity). Engine RGB values, nothing clipped.
#pragma once

#include "kxengine/params/channelmixersettings.h"

namespace kxengine {

// m[out][in]: the record's coefficient / 10, applied as (Σ m × c) / 100.
struct ChannelMixerWeights {
    float m[3][3];
};

// Enabled and not the identity (1000, 0, 0 / 0, 1000, 0 / 0, 0, 1000).
bool channelMixerChangesPicture(const ChannelMixerSettings& mixer);

ChannelMixerWeights channelMixerWeights(const ChannelMixerSettings& mixer);

void mixChannels(const ChannelMixerWeights& w, float& r, float& g, float& b);

// Rows of width samples, stride apart; four pixels a step, the same values
// as mixChannels.
void mixChannelsTile(const ChannelMixerWeights& w, float* r, float* g, float* b, int width, int height, int stride);

} // namespace kxengine
