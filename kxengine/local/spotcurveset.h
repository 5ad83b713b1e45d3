// The curves and tables of one local-adjustment spot, built by the output
// step from the spot's point lists before the spot is processed, and handed
// to the spot processing as one set. One set serves every spot of a render:
// each spot rebuilds it. Each curve has an in-use flag; an unused curve has
// an empty table.
#pragma once

#include <array>

#include "kxengine/LUT.h"
#include "kxengine/curves/lookupcurves.h"

namespace kxengine {

struct LocalAdjustmentSpot;

template <class Chroma, class Lightness, class Hue>
struct SpotMaskCurves {
    Chroma chroma;
    Lightness lightness;
    Hue hue;
    bool chromaInUse = false;
    bool lightnessInUse = false;
    bool hueInUse = false;
};

struct SpotCurveSet {
    // The spot's diagonal curves, each sampled into a 65536-entry table.
    enum DiagonalTable : int {
        ColorLightTable1 = 0,
        ColorLightTable2,
        ColorLightTable3,
        ColorLightTable4,
        ColorLightTable5,
        ColorLightTable6,
        ExposureTable1,
        ExposureTable2,
        ShadowsHighlightsTable,
        VibranceTable,
        BlurNoiseTable,
        ToneMappingTable,
        RetinexTable,
        LocalContrastTable,
        DetailLevelsTable,
        CommonMaskTable,
        DiagonalTableCount
    };
    // The spot's wavelet-level curves.
    enum WaveletCurve : int {
        WaveletLevels1 = 0,
        WaveletLevels2,
        WaveletLevels3,
        WaveletLevels4,
        WaveletLevels5,
        WaveletLevels6,
        DenoiseLevels,
        BlurNoiseLevels,
        ColorLightLevels,
        CommonMaskLevels,
        WaveletCurveCount
    };

    // Allocates the twenty 65536-entry tables.
    SpotCurveSet();

    // The curves and the diagonal tables from spot's lists.
    void buildCurves(const LocalAdjustmentSpot& spot);
    // The exposure tables from the spot's exposure values; meanLuminance is
    // the spot's reference (0 … 1). A negative black is raised by half again
    // with the "pde" exposure method. histogram is not read.
    void buildToneTables(const LocalAdjustmentSpot& spot, const LUTu& histogram, float meanLuminance);

    const LocwavCurve& denoiseLevelCurve() const { return wavelet[DenoiseLevels]; }
    bool denoiseLevelCurveInUse() const { return waveletInUse[DenoiseLevels]; }

    LocLHCurve lightnessByHue;
    LocHHCurve hueByHue;
    LocCHCurve chromaByHue;
    bool lightnessByHueInUse = false;
    bool hueByHueInUse = false;
    bool chromaByHueInUse = false;

    LocretitransCurve retinexTransmission;
    LocretigainCurve retinexGain;

    // Mask curves of every tool with a mask, with the extra hue curves of
    // colour-and-light and the common mask.
    LocHHmaskCurve colorLightHue2;
    bool colorLightHue2InUse = false;
    SpotMaskCurves<LocCCmaskCurve, LocLLmaskCurve, LocHHmaskCurve> colorLightMask;
    SpotMaskCurves<LocCCmaskexpCurve, LocLLmaskexpCurve, LocHHmaskexpCurve> exposureMask;
    SpotMaskCurves<LocCCmaskSHCurve, LocLLmaskSHCurve, LocHHmaskSHCurve> shadowsHighlightsMask;
    SpotMaskCurves<LocCCmaskCurve, LocLLmaskCurve, LocHHmaskCurve> vibranceMask;
    SpotMaskCurves<LocCCmaskblCurve, LocLLmaskblCurve, LocHHmaskblCurve> blurNoiseMask;
    SpotMaskCurves<LocCCmasktmCurve, LocLLmasktmCurve, LocHHmasktmCurve> toneMappingMask;
    SpotMaskCurves<LocCCmaskretiCurve, LocLLmaskretiCurve, LocHHmaskretiCurve> retinexMask;
    SpotMaskCurves<LocCCmaskCurve, LocLLmaskCurve, LocHHmaskCurve> localContrastMask;
    SpotMaskCurves<LocCCmaskcbCurve, LocLLmaskcbCurve, LocHHmaskcbCurve> detailLevelsMask;
    SpotMaskCurves<LocCCmaskCurve, LocLLmaskCurve, LocHHmaskCurve> commonMask;
    LocHHmaskCurve commonMaskHue2;
    bool commonMaskHue2InUse = false;

    std::array<LocwavCurve, WaveletCurveCount> wavelet;
    std::array<bool, WaveletCurveCount> waveletInUse{};

    std::array<LUTf, DiagonalTableCount> diagonalTables;
    std::array<bool, DiagonalTableCount> diagonalInUse{};

    // Exposure tables of the spot (buildSpotToneCurves).
    LUTf highlightTable;
    LUTf shadowTable;
    LUTf toneTable;
    LUTf lightnessTable;
};

} // namespace kxengine
