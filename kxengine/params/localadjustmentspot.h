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

// The local tools describe some fields by role; their names map to this
// record as follows (the record's names hold):
//
//   excludeSensitivity       ExcludeScope
//   excludeStructure         SpotInt2
//   structureThreshold       SpotValue1
//   circleRadius             SpotInt5
//   quality text             SpotText7
//   feather                  GradientFeather
//   scopeDecay               ColorDistanceThresholdFactor
//   scopeRampExponent        ColorDistanceDecay
//   scopeBalanceLightness    LightnessBalance
//   scopeBalanceHue          ChromaHueBalance
//   deltaEPreviewColor       SpotValue8
//   commonScope              Scope
//   transitionWeakness       TransitionWeakening
//   transitionGradient       TransitionVerticalFactor
//   avoidColorShift          SpotFlag4
//   lightnessOnly            SpotFlag5
//   refreshReferences        RecomputeReferences
//   maskPoissonLaplacian     SpotFlag7
//   maskDeltaEBlend          SpotFlag8
//   invertedLightnessMask    SpotFlag9
//   maskSensitivity          SpotInt6
//   maskPreviewColor         SpotInt7
//   a tool's enabled         <Tool>Enabled (ColorLight, Exposure, ..., CommonMask)
//   a tool's maskEnabled     <Tool>MaskEnabled
//   colorMaskLevels          ColorLightThreshold (four points)
//   toneEqualizerBands       EqualizerBands
//   exposureMedianMode       ExposureText2
//   grainIso                 BlurNoiseInt7
//   detailLevelMultipliers   LevelMultipliers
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
