// How many levels the wavelet-levels pass decomposes: the limit of the
// picture, of a tile, the luminance level count of a tile, and the
// feathering weights that blend overlapping tiles.
#pragma once

namespace kxengine {

class Wavblcurve;
struct WaveletLevelSettings;

// The picture's limit from its short side (times skip) and the settings;
// 0 or less means the pass has nothing to do.
int waveletImageLevelLimit(int width, int height, int skip, const WaveletLevelSettings& settings);

// The levels a tile decomposes (maxlvl): its short side's limit, no more
// than the picture's.
int waveletTileLevelLimit(int tileWidth, int tileHeight, int imageLimit);

struct LumaLevelPlan {
    int levels = 0;         // 0: the tile is not decomposed
    bool blurLevels = false; // the blur by levels runs
    bool denoiseBoost = false;
};

// The luminance level count of a tile of maxLevels. May set the finest
// level contrast to 0.01 so that the blur by levels and the toning have a
// level to act on (the change stays for the rest of the pass).
LumaLevelPlan planLumaLevels(WaveletLevelSettings& settings, int maxLevels, const Wavblcurve& blurCurve);

// Weights of length samples of a tile starting at start in a line of total:
// 1, except within overlap of a tile edge inside the line, where the sample
// i from that edge gets sin^2(pi i / (2 overlap)).
void featherWeights(int start, int length, int total, int overlap, float* weights);

} // namespace kxengine
