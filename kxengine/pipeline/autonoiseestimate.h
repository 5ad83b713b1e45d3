// The rules of the automatic chroma-noise estimate that the preparation step
// runs before the picture is read: which form it takes, how large its sample
// regions are, the working-space factor, and how a region is fitted to the
// picture.
#pragma once

#include <string>

namespace kxengine {

class Imagefloat;

enum class AutoNoiseForm {
    None,
    // Nine regions; the result goes into the record's noise group.
    NineRegions,
    // One region per noise-reduction tile; per-tile results for the noise
    // reduction.
    Tiles,
};

// autoNoiseMode 0 reads chromaAutoMode ("AUTO" → nine regions); 1 reads
// chromaMode ("PON" → tiles, "AUT" → nine regions); anything else: none.
AutoNoiseForm chooseAutoNoiseForm(int autoNoiseMode, const std::string& chromaAutoMode,
                                  const std::string& chromaMode);

// regionMode 1 → 250 × 250, 2 → half the tile step, 3 → the tile step − 10,
// other → 100 × 100.
void autoNoiseRegionSize(int regionMode, int stepAcross, int stepDown, int& width, int& height);

// The factor of the working space on the measured noise: 1 for "ProPhoto"
// and unknown names, less for the smaller spaces.
float autoNoiseProfileFactor(const std::string& workingProfile);

// Cuts the region (x, y, width, height) to the picture. Regions are placed
// by fixed formulas that do not look at the picture's size, so on small
// pictures they start outside it or reach beyond it. False (and nothing to
// read) when no pixel of the region lies inside.
bool clipRegionToPicture(int& x, int& y, int& width, int& height, int pictureWidth, int pictureHeight);

// The half-size picture the noise measures read (here and in the noise
// reduction): pixel (2i, 2j) of source into (i, j) of half, which already
// has the size ((w + 1) / 2) × ((h + 1) / 2).
void takeEverySecondPixel(const Imagefloat& source, Imagefloat& half);

} // namespace kxengine
