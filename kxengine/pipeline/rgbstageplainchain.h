// The RGB stage's chain when only its always-on steps change the picture (the
// out-of-gamut clamp, the tone table with its histogram) and the Lab
// conversion, run as one pass over the rows: each working pixel is read once
// and its Lab written, with no tile copy. Engine RGB in (any float), engine
// Lab out. The lane forms give the plain per-pixel form's values exactly.
#pragma once

#include "kxengine/LUT.h"
#include "kxengine/core/vfloat8.h"
#include "kxengine/pipeline/tonetables.h"

namespace kxengine {

struct PlainRgbChain {
    const LUTf* toneTable = nullptr;
    const ToneTableHistogram* histogram = nullptr;
    bool clampOutOfGamut = false;
    // The working space's RGB to (X/Xn, Y, Z/Zn), as labRowFromRgbRow takes it.
    float toLab[3][3] = {};
};

// One pixel: clampOutOfGamut (when on), applyToneTable, then
// xyzFromRgbF and labFromWhiteNormalisedXyz.
void plainRgbChainPixel(const PlainRgbChain& chain, float r, float g, float b, float& L, float& a, float& bOut);

// width pixels of one row; the outputs must not overlap the inputs.
void plainRgbChainRow(const PlainRgbChain& chain, const float* r, const float* g, const float* b, float* L, float* a,
                      float* bOut, int width, LaneWidth lanes = bestLaneWidth());

// The chain's shared steps on their own, for the tile path, in the same lanes:
// clampOutOfGamut (when clamp) and applyToneTable on width pixels from r, g,
// b to outR, outG, outB (the same rows or rows apart), and xyzFromRgbF with
// labFromWhiteNormalisedXyz (toLab as in PlainRgbChain; outputs apart from
// the inputs).
void toneTableRow(const LUTf& toneTable, const ToneTableHistogram& histogram, bool clamp, const float* r,
                  const float* g, const float* b, float* outR, float* outG, float* outB, int width,
                  LaneWidth lanes = bestLaneWidth());
void labRowFromRgbRowInLanes(const float toLab[3][3], const float* r, const float* g, const float* b, float* L,
                             float* a, float* bOut, int width, LaneWidth lanes = bestLaneWidth());

} // namespace kxengine
