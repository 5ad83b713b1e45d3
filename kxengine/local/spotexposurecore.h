// The exposure of a spot on a lightness plane: the gain 2^E, the highlights
// that gain pushes past the tables' range compressed, then the spot's
// highlight, shadow and tone tables. Engine lightness units (0 .. 32768);
// only the output's L is written, its a and b are left as they are.
//
// Two variants, chosen by the Laplacian and linearity settings:
// - standard: the lightness is first rebuilt from its thresholded Laplacian,
//   mixed by the colour distance to the spot's reference (top-left transform
//   area only, and only for the direct tool), then the gain and the tables;
// - linear: an extra exposure of up to exposureLinear EV at black that falls
//   linearly to nothing at L = 32768, so shadows are lifted more than
//   highlights.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

class LabPlanes;
struct SpotWorkingParameters;

enum class ExposureCoreVariant { Standard, Linear };

// The variant for lp, after the two changes the core makes to it (they stay
// for the spot's later tools): exposureLinear becomes 0 when
// exposureLaplacian is 0; with a Laplacian and exposureLinear > 0 an
// exposureCompensation of 0 becomes 0.001, the mark of a zero exposure that
// is still processed.
ExposureCoreVariant chooseExposureCoreVariant(SpotWorkingParameters& lp);

// The Laplacian threshold of the standard variant for an exposure
// sensitivity: with s = 100 - sensitivity, 600 above s = 80, 100 below
// s = 30, else 10 s - 200.
float exposureLaplacianThreshold(int sensitivity);

// The gain of a pixel whose doubled lightness x reaches 65535 with
// compression F > 0: gainBefore is the gain before compression, threshold
// the compression threshold (percent of the range left after the gain, / 2).
// h = 65536 - (0.1 + threshold / 200 Gmax), i = h - 65536 + x (1e-6 for 0),
// j = gainBefore i / h F (at least -0.999999), gain = h / (F i) ln(1 + j),
// with Gmax = 65536 / gainBefore for a gain above 1, else 65536. An h of
// exactly 0 would divide by zero: the gain is then gainBefore.
float compressedHighlightGain(float gainBefore, float F, float threshold, float x);

// Applies the exposure of lp to rows x cols of input into output (they may be
// one image). rowsFft x colsFft (at most rows x cols) is the top-left area
// of the Poisson step; the standard variant of a direct tool rewrites the
// input's lightness there. Every pixel of rows x cols is written, inside the
// transform area or not. The linear variant of an inverse tool writes
// nothing. References in L* units and radians.
void exposureSpotCore(SpotWorkingParameters& lp, int rows, int cols, int rowsFft, int colsFft, LabPlanes& input,
                      LabPlanes& output, const LUTf& highlightTable, const LUTf& shadowTable, const LUTf& toneTable,
                      float hueRef, float lightnessRef, float chromaRef);

// The same on an input that stays as it is: a rebuilt lightness is used for
// the output but not written back.
void exposureSpotCoreKeepingInput(SpotWorkingParameters& lp, int rows, int cols, int rowsFft, int colsFft,
                                  const LabPlanes& input, LabPlanes& output, const LUTf& highlightTable,
                                  const LUTf& shadowTable, const LUTf& toneTable, float hueRef, float lightnessRef,
                                  float chromaRef);

} // namespace kxengine
