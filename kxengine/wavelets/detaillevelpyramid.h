// The detail-level pyramid of contrast by detail levels: the edge-stopping
// smoothing step that builds one level, the gain table of a level and the
// recompositions that add a level's detail back into an accumulator.
// Planes are row-pointer float planes in engine lightness units (0..32768);
// Lab hues in radians, appearance hues in degrees, chroma in L* units.
//
// Common rules of the recompositions: detail d = finer - coarser at every
// pixel; the coarser plane may be the accumulator itself (each pixel reads
// its coarser value before the accumulator is written); the gain table is
// built per call from (level, multiplier, threshold, skin protection).
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

// Entries of a gain table, read at detail + 65536.
constexpr int kDetailGainEntries = 0x20000;

// Skin class of a pixel of lightness L (L*, 0..100), hue H (Lab-like angle,
// radians) and chroma C from the hue bounds a (outer lower), t (inner lower)
// and r (upper): 1 core skin, 2 and 3 looser classes, 0 none.
int detailSkinClass(float L, float H, float C, float a, float t, float r);

// Share of the added gain that a positive protection p (0..100) leaves a
// pixel of that class; above 85 low-chroma pixels (C < 20) lose more.
float detailSkinWeight(int skinClass, float p, float chroma);

// Maps an appearance hue (degrees) to the Lab-like angle the skin classes
// test; hues outside the skin side of the circle give 0.
float appearanceHueToSkinAngle(float h);

// hue = atan2(b, a) (radians) and chroma = sqrt(a^2 + b^2) / 327.68 of the
// width x height window at (x0, y0) of the a and b planes.
void computeHueChromaPlanes(const float* const* a, const float* const* b, int x0, int y0, int width, int height,
                            float* const* hue, float* const* chroma);

// One smoothing step: dst from src (different planes), spacing s >= 1
// (below 1 counts as 1). Levels 0 and 1 take a 3 x 3 window of reach s,
// levels 2 and up the 5 x 5 kernel of reach 2s; every sample weighs
// K / (|v - centre| + 1000) and the window is cut at the picture's edges.
void smoothPyramidLevel(const float* const* src, float* const* dst, int width, int height, int level, int spacing);

// Fills table (allocated here, 0x20000 entries, clipped at both ends) with
// the gain of a detail of each size for one level. Level 4 and 5 damp a
// multiplier above 1; a skin protection that is not 0 lowers every entry by
// 1, so the table then holds gain - 1.
void buildLevelGainTable(LUTf& table, int level, double threshold, float multiplier, float skinProtection);

// accumulator += gain(d) * d.
void recomposePyramidLevel(const float* const* coarser, const float* const* finer, float* const* accumulator,
                           int width, int height, int level, float multiplier, double threshold,
                           float skinProtection);

// With skinProtection 0 exactly recomposePyramidLevel (hue and chroma are
// then not read). Otherwise each pixel's skin class (lightness from the
// finer plane) weighs the added gain: a positive protection lowers it on
// skin, a negative one lowers it everywhere else. hue holds atan2(b, a),
// chroma sqrt(a^2 + b^2) / 327.68.
void recomposePyramidLevelSkinProtect(const float* const* coarser, const float* const* finer,
                                      float* const* accumulator, int width, int height, int level, float multiplier,
                                      double threshold, const float* const* hue, const float* const* chroma,
                                      float skinProtection, float boundA, float boundT, float boundR);

// The same with the appearance hue h (degrees) and chroma C.
void recomposePyramidLevelSkinProtectAppearance(const float* const* coarser, const float* const* finer,
                                                float* const* accumulator, int width, int height, int level,
                                                float multiplier, double threshold, const float* const* hue,
                                                const float* const* chroma, float skinProtection, float boundA,
                                                float boundT, float boundR);

} // namespace kxengine
