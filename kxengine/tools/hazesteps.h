// The steps of haze removal by the dark-channel method, shared by the whole
// picture's and a spot's entry points (hazeremoval.cpp).
//
// Shared rules: the RGB planes are the picture's own or smoothed copies, all
// of one size, on the normalised scale normaliseImageByPeak leaves (a
// non-negative picture lies in 0 .. 0.5). Ambient light is (R, G, B) on the
// same scale. Every temporary lives for one call.
#pragma once

#include <array>

#include "kxengine/array2D.h"

namespace kxengine {

class Imagefloat;

using HazeAmbient = std::array<float, 3>;

// Divides the three planes by P = 2 x the largest sample (at least 65535)
// and returns P; 65535 for a picture without rows, which stays unchanged.
float normaliseImageByPeak(Imagefloat* image);

// Multiplies the three planes by factor, unless it is 1 or not above 0.
void scaleImageChannels(Imagefloat* image, float factor);

// Each plane self-guided into outR, outG, outB (the picture's size) with
// epsilon 0.1 and automatic subsampling.
void hazeSmoothChannels(Imagefloat* image, array2D<float>& outR, array2D<float>& outG, array2D<float>& outB,
                        int radius);

// The minimum of min(r, g, b) over 2 x 2 cells from the top-left corner
// (clipped at the right and bottom), written to every pixel of the cell;
// returns the number of cells.
int hazeDarkChannelFine(const array2D<float>& r, const array2D<float>& g, const array2D<float>& b,
                        array2D<float>& dark);

// Coarse transmission 1 - strength x clamp(d, 0, 1) over tiles of
// patch x patch, d the smallest of the tile's channel minima over the
// ambient; returns the number of tiles. out may be r: each tile is read
// before it is written.
int hazeDarkChannelPatches(const array2D<float>& r, const array2D<float>& g, const array2D<float>& b,
                           array2D<float>& out, int patch, const HazeAmbient& ambient, float strength);

// Ambient light from the haziest 5 % of the dark channel's patch grid and,
// among their pixels, the brightest 5 % by r + g + b; returns the max
// distance -1.125 ln(threshold) (44.361419677734375 when the threshold is
// 0). No usable dark sample (or no patch pixel) gives ambient (0, 0, 0),
// which callers read as no haze. capacityHint only sizes the patch list.
float hazeEstimateAmbient(const array2D<float>& r, const array2D<float>& g, const array2D<float>& b,
                          const array2D<float>& dark, int patch, int capacityHint, HazeAmbient& ambient,
                          bool verbose);

} // namespace kxengine
