// The colour unit's global lookup tables: 197 Munsell hue lines and the
// working transfer curves. Built empty before main, filled once by
// ColorMath::initTables at engine start-up, then only read, from any thread,
// without locks.
// Every working table below holds 65536 floats indexed by a sample value
// i = 0..65535, whose curve takes x = i / 65535. Full scale: the curve's value
// times 65535; unit scale: the value itself, 0..1. Clip flags: none unless
// stated; they matter only to the interpolating lookup.
#pragma once

#include <lcms2.h>

#include "kxengine/LUT.h"
#include "kxengine/colour/munsellhuetables.h"

namespace kxengine {

// The set as 219 numbered entries: 0..196 the Munsell lines, 197..218 the
// working tables. The unnamed working entries (197..201, 203, 204, 207, 209,
// 214, 215) are kept for their numbers but stay empty: no operation reads them.
class ColorTableSet {
public:
    static constexpr int entryCount = 219;
    static constexpr int firstWorkingEntry = ColorMath::munsellLineCount;

    enum Entry : int {
        gamma13EncodeEntry = 202,
        denoiseGammaDecodeEntry = 205,
        denoiseGammaEncodeEntry = 206,
        gamma22EncodeEntry = 208,
        srgbEncodeUnitEntry = 210,
        srgbEncodeEntry = 211,
        srgbDecodeUnitEntry = 212,
        srgbDecodeEntry = 213,
        srgbEncodeClipEntry = 216,
        lightnessEntry = 217,
        cubeRootEntry = 218,
    };

    // Entry 0..218; fatal assertion outside.
    static const LUTf& entry(int index);
};

namespace ColorMath {

// Gamma encode of gamma g, slope s, offset a, threshold t:
//   s·x for x <= t, else (1 + a)·x^(1/g) − a;
// its decode with threshold t': x / s for x <= t', else ((x + a)/(1 + a))^g.

// g 1.3, slope 2, offset 0.009968, threshold 0.016613; full scale.
extern LUTf gamma13EncodeTable;
// The noise-reduction gamma pair, full scale; EngineOptions::denoiseGammaChoice
// picks g/slope: 0 → 2.6/11, 1 → 4.1/5, anything else → 5.5/10.
extern LUTf denoiseGammaDecodeTable;
extern LUTf denoiseGammaEncodeTable;
// g 2.2, slope 4.5, offset 0.0954, threshold 0.0176; full scale.
extern LUTf gamma22EncodeTable;
// sRGB-style pair (g 2.4, slope 12.9231, offset 0.055, thresholds 0.00304 and
// 0.039286 — not the published sRGB constants). The full-scale tables are the
// unit values multiplied by 65535 in single precision.
extern LUTf srgbEncodeUnitTable;
extern LUTf srgbEncodeTable;
extern LUTf srgbDecodeUnitTable;
extern LUTf srgbDecodeTable;
// srgbEncodeTable's entries with both clip flags: a view of its data that owns
// nothing, so a lookup above the table returns 65535 instead of extrapolating.
extern LUTf srgbEncodeClipTable;
// CIE L* × 327.68 (0..32768) and CIE f(x) × 327.68; linear below index 581
// (x <= 216/24389), cube root from there on. Clip below.
extern LUTf lightnessTable;
extern LUTf cubeRootTable;

// Little CMS tone curve of gamma 1.0, built by initTables. Whoever frees it
// must clear the handle, or a later initTables would free it again.
extern cmsToneCurve* linearToneCurve;

// Fills the working tables, then the Munsell lines, then builds
// linearToneCurve. Run once at start-up, after engineOptions is set (without
// it the default noise-reduction gamma is used) and before any render. A
// second call rebuilds everything in place.
void initTables();

} // namespace ColorMath
} // namespace kxengine
