// Block-DCT luminance detail: gives back the part of what the wavelet
// shrinkage took from a lightness plane that looks like structure rather
// than noise. The difference before − after is cut into 64 x 64 blocks every
// 25 samples (one block of margin each side, rows and columns mirrored
// beyond the edges), each block's DCT coefficients are softly thresholded by
// their 7 x 7 neighbourhood magnitude, and the windowed blocks, normalised
// by the window weights, are added back. Engine lightness units (0 .. 32768).
#pragma once

#include <vector>

#include "kxengine/core/fftwplans.h"

namespace kxengine {

constexpr int kDctBlockSize = 64;
constexpr int kDctBlockArea = kDctBlockSize * kDctBlockSize;
constexpr int kDctBlockStep = 25;

// Blocks a row (or column) of extent samples takes: ceil(extent / 25) + 2.
int dctBlockCount(int extent);

// The shrink's noise variance from the record's luma detail (0 .. 100):
// (e 1600 + e^2)^2 with e = 100 − detail, the value of 99.9 above 99.9.
float dctDetailNoiseVariance(double lumaDetail);

// Analysis and synthesis windows, 64 x 64 row-major: a(i')a(j') and
// b(i')b(j') plus 0.001 / 4096, with i' the distance to the nearer edge,
// a(x) = sin^2(x pi / 8) below 4 and b(x) the same below 8, else 1.
struct DctDetailWindows {
    std::vector<float> analysis;
    std::vector<float> synthesis;
};
DctDetailWindows makeDctDetailWindows();

// Block k of a row of coefficients: c *= 1 − exp(−n^2 / sigma), n the mean
// of |c| over the 7 x 7 window around c (cut at the block's edges), the
// exponential 0 below −104. Four coefficients at a time.
void shrinkDctBlock(float* coefficients, int k, float sigma);
// One coefficient at a time: the reference of shrinkDctBlock.
void shrinkDctBlockScalar(float* coefficients, int k, float sigma);

// Adds the in-plane part of a row of inverse-transformed blocks (top edge at
// row top, may be negative), times the synthesis window and 2^-14, into the
// detail plane of width x height.
void accumulateDctBlockRow(const float* blocks, float** detail, const float* synthesis, int height, int width,
                           int top);

// The detail pass of one noise-reduction pass: its FFTW plans (one pair per
// block count, from the shared plan cache) and its block buffers. Not
// thread-safe; one per worker.
class DctDetailPass {
public:
    DctDetailPass(float sigma, const DctDetailWindows& windows) : sigma(sigma), windows(windows) {}

    // Plans for both block counts and buffers for the larger; false when FFTW
    // cannot give them (a memory failure of the pass).
    bool prepare(int fullBlocks, int lastBlocks);
    // L += the kept detail of before − L, over width x height. False, with L
    // unchanged, when the plans or buffers for this width cannot be had.
    bool restoreDetail(const float* const* before, float** L, int width, int height);
    // Gives the buffers back (the plans stay in the cache).
    void release();

private:
    struct Plans {
        int blocks = 0;
        FftwPlanHandle forward;
        FftwPlanHandle backward;
    };
    bool plansFor(int blocks, Plans& plans) const;
    bool ensureBuffers(int blocks);
    const Plans* plansOf(int blocks);

    float sigma;
    const DctDetailWindows& windows;
    Plans full;
    Plans last;
    Plans other;
    FftwFloatBuffer blockBuffer;
    FftwFloatBuffer coefficientBuffer;
};

} // namespace kxengine
