// One level of a wavelet pyramid: the three directional detail planes of one
// float plane and the passes that split the plane into them and merge it back.
// A decimated level halves the plane (rounding up) with a filter pair of
// 4 .. 16 taps; an undecimated level keeps the size and takes Haar steps
// whose holes are `skip` samples apart. Any value range; planes are
// row-major floats, 64-byte aligned, allocated without throwing.
#pragma once

#include <cstddef>

namespace kxengine {

// Planes of the wavelet code: null when the memory is not there (or the
// byte count would overflow).
float* allocateWaveletPlane(std::size_t count);
void freeWaveletPlane(float* plane);

class WaveletPyramidLevel {
public:
    // Works out the level's geometry from the size of the plane it splits
    // and allocates its planes (see allocationFailed). A skip divisor below
    // 1 counts as 1.
    WaveletPyramidLevel(int sourceWidth, int sourceHeight, int level, int subsamplingMask, int skipDivisor,
                        int parameter);
    ~WaveletPyramidLevel();
    WaveletPyramidLevel(const WaveletPyramidLevel&) = delete;
    WaveletPyramidLevel& operator=(const WaveletPyramidLevel&) = delete;

    // Pointer table (indices 0 .. 3, 0 unused) of three planes of count
    // floats: one block when the memory allows, else three allocations; a
    // plane that fails prints a line and sets allocationFailed. Null when
    // the table itself cannot be had (allocationFailed set too).
    float** allocateCoefficients(std::size_t count);

    // Frees the block (oneBlock) or each plane that is there, then the table.
    static void freeCoefficients(bool oneBlock, float** planes);

    // Splits input (sourceWidth x sourceHeight) into the detail planes and
    // approximation (levelWidth x levelHeight). The filters are the low-pass
    // taps followed by the high-pass taps; split and merge clamp their
    // indices at the border. Sets allocationFailed when its scratch is not
    // there.
    void analyze(const float* input, float* approximation, const float* analysisFilters, int filterLength,
                 int filterOffset);

    // Merges approximation and detail planes into output (sourceWidth x
    // sourceHeight). scratch1 and scratch2 hold mergeScratchSize() floats
    // each; scratch1 may be planes[2] when planesHoldMergeScratch(), since
    // planes 2 and 3 are read first. output may be the approximation.
    // A decimated level writes output * (1 - blend) + reconstruction * blend
    // (output is not read when blend is 1); an undecimated one writes the
    // reconstruction. Does nothing when allocationFailed is set.
    void synthesize(float* scratch1, float* scratch2, const float* approximation, float* output,
                    const float* synthesisFilters, int filterLength, int filterOffset, float blend);

    std::size_t mergeScratchSize() const;
    bool planesHoldMergeScratch() const;

    int level = 0;
    bool subsampled = false;
    int parameter = 0; // kept for the callers
    int skip = 1;
    bool oneBlock = true;
    bool allocationFailed = false;
    float** planes = nullptr; // detail planes 1 .. 3: 1 = low-high, 2 = high-low, 3 = high-high (vertical-horizontal)
    int sourceWidth = 0;
    int sourceHeight = 0;
    int levelWidth = 0;
    int levelHeight = 0;

private:
    void splitColumnsUndecimated(const float* input, int row, float* lowRow, float* highRow) const;
    void splitRowsUndecimated(const float* row, float* lowOut, float* highOut) const;
    void splitColumnsDecimated(const float* input, int row, float* lowRow, float* highRow, const float* lowTaps,
                               const float* highTaps, int filterLength, int filterOffset) const;
    void splitRowsDecimated(const float* row, float* lowOut, float* highOut, float* evens, float* odds,
                            const float* lowTaps, const float* highTaps, int filterLength, int filterOffset) const;
    void mergeRowsUndecimated(const float* low, const float* high, float* out) const;
    void mergeRowsDecimated(const float* low, const float* high, float* out, const float* lowTaps,
                            const float* highTaps, int filterLength, int filterOffset) const;
    void mergeColumnsDecimated(const float* low, const float* high, float* output, const float* lowTaps,
                               const float* highTaps, int filterLength, int filterOffset, float blend) const;
};

} // namespace kxengine
