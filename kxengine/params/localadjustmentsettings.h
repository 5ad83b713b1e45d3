// The record's spot-based local adjustments: a switch and the spots, run in
// list order when the switch is set. Nothing in the application adds a spot,
// so the list normally stays empty.
#pragma once

#include "kxengine/params/localadjustmentspot.h"
#include "kxengine/params/settingsfields.h"

#include <cstddef>
#include <vector>

namespace kxengine {

using LocalAdjustmentSpotList = std::vector<LocalAdjustmentSpot>;

#define KX_LOCAL_ADJUSTMENT_FIELDS(F)                              \
    F(bool, Enabled, false, kxparams::Compared)                    \
    F(int, IntValue, 0, kxparams::Compared)                        \
    F(LocalAdjustmentSpotList, Spots, LocalAdjustmentSpotList(), kxparams::Compared)

struct LocalAdjustmentSettings {
    // Spots compare by length, then pairwise in order.
    KX_SETTINGS_FIELDS(LocalAdjustmentSettings, KX_LOCAL_ADJUSTMENT_FIELDS)

    // Spot n, or null when there is none: lets a worker skip a missing spot
    // instead of throwing.
    const LocalAdjustmentSpot* spotAt(std::size_t n) const noexcept { return n < Spots.size() ? &Spots[n] : nullptr; }
};

} // namespace kxengine
