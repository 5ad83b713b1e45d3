// One local-adjustment spot: an area of the picture (centre, four extents,
// transition zone) and the settings of the local tools run inside it. A plain
// value record: copies are deep and member-wise, equality goes field by field
// in record order (doubles exactly, so a NaN makes a spot unequal to itself).
#pragma once

#include "kxengine/params/localadjustmentspotfields.h"

#include <cstddef>
#include <vector>

namespace kxengine {

// Element i of a list, or the fallback when the list is too short: a spot
// read from an edited or foreign record may carry short lists, and a reader
// on a worker thread must not throw over one.
template <typename T>
T valueAt(const std::vector<T>& list, std::size_t index, T fallback) noexcept
{
    return index < list.size() ? list[index] : fallback;
}

// Sides of a spot, as indices into Extents.
enum class SpotSide : std::size_t { Right = 0, Left = 1, Down = 2, Up = 3 };

// The local tools name many fields by their role; kxengine/local/spotrecordmap.h
// maps those roles to the fields of this record.
struct LocalAdjustmentSpot {
    KX_SETTINGS_FIELDS_ONLY(KX_LOCAL_ADJUSTMENT_SPOT_FIELDS)

    static constexpr int DefaultExtent = 150;

    // Extent of one side in 1/2000 of the picture; a missing entry reads as
    // the default 150 instead of failing.
    int extentAt(SpotSide side) const noexcept
    {
        return valueAt(Extents, static_cast<std::size_t>(side), DefaultExtent);
    }

    // Field by field in record order, all but SpotFlag2, BlurQuality and
    // BlurNoiseFlag6; the thresholds by their own equality.
    bool operator==(const LocalAdjustmentSpot& other) const;
    bool operator!=(const LocalAdjustmentSpot& other) const { return !(*this == other); }
};

} // namespace kxengine
