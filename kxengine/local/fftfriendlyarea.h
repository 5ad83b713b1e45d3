// Trims a spot's working area to lengths the cosine transforms are fast on
// (prime factors 2, 3, 5 and 7 with at most one 11 or 13) by shortening the
// spot's extents, so that every later step that derives the area from them
// sees the fitted size. Positions are in the processed picture; the picture
// lies at (cx, cy) in the full one.
#pragma once

#include <vector>

#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

// The table of lengths, 18144 down to 1, with its two places out of order
// (14336 before 14406, 9604 before 9856) on which the lookup depends.
const std::vector<int>& fftFriendlyLengths();
constexpr int kFftFriendlyLengthCount = 748;

// The length a size is cut to: 18144 from 18144 on, else the first table
// entry after the first that is not larger than size (1 when none is), and
// 1 for a table length below 1.
int fftFriendlyLength(int size, int tableLength);

// The working area of a spot in a width x height processed picture:
// [xstart, xend) x [ystart, yend), clipped to the picture.
struct SpotArea {
    int xstart = 0;
    int ystart = 0;
    int xend = 0;
    int yend = 0;
    int width() const { return xend - xstart; }
    int height() const { return yend - ystart; }
};
SpotArea spotWorkingArea(const SpotWorkingParameters& lp, int width, int height, int cx, int cy);

// On entry bfh, bfw and the four positions hold the area as derived from the
// current extents; on return all eight are rewritten. An extent on the side
// whose edge lies inside the picture shrinks by the cut; a direction clipped
// at both edges keeps its size and only its transform size (bfhr, bfwr) is
// cut. A direction with no pixel is left as it is. Prints the fitted rows and
// columns when the engine is verbose. Fitting a fitted area changes nothing.
void fitSpotToFftSize(int tableLength, int& bfh, int& bfw, int& bfhr, int& bfwr, SpotWorkingParameters& lp,
                      int fullHeight, int fullWidth, int& xstart, int& ystart, int& xend, int& yend, int cx, int cy);

} // namespace kxengine
