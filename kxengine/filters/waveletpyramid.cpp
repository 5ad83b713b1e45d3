// Wavelet pyramid: the Daubechies filter tables, the level loop of the
// decomposition and the rebuild from the coarsest level down. Two scratch
// planes take the approximations in turn; the rebuild reuses each level's
// consumed detail planes as scratch, so it needs at most two more planes.
#include "kxengine/filters/waveletpyramid.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

namespace kxengine {

namespace {

// Daubechies filters of 2, 4, 6, 10 and 14 taps scaled to unit sum, two
// zeros in front; the high-pass is the low-pass reversed with alternating
// signs, two zeros at the end.
constexpr float kLow4[] = {0.f, 0.f, 0.5f, 0.5f};
constexpr float kHigh4[] = {-0.5f, 0.5f, 0.f, 0.f};
constexpr float kLow6[] = {0.f, 0.f, 0.341506362f, 0.591506362f, 0.1584936529f, -0.09150635451f};
constexpr float kHigh6[] = {-0.09150635451f, -0.1584936529f, 0.591506362f, -0.341506362f, 0.f, 0.f};
constexpr float kLow8[] = {0.f,           0.f,           0.2352336049f,  0.5705584884f,
                           0.3251824975f, -0.09546720982f, -0.06041610613f, 0.02490874939f};
constexpr float kHigh8[] = {-0.02490874939f, -0.06041610613f, 0.09546720982f, 0.3251824975f,
                            -0.5705584884f,  0.2352336049f,   0.f,            0.f};
constexpr float kLow12[] = {0.f,           0.f,           0.1132094935f,   0.4269717634f,
                            0.5121634603f, 0.09788347781f, -0.1713283509f,  -0.02280056477f,
                            0.05485132337f, -0.004413399845f, -0.008895934559f, 0.002358713886f};
constexpr float kHigh12[] = {-0.002358713886f, -0.008895934559f, 0.004413399845f, 0.05485132337f,
                             0.02280056477f,   -0.1713283509f,   -0.09788347781f, 0.5121634603f,
                             -0.4269717634f,   0.1132094935f,    0.f,             0.f};
constexpr float kLow16[] = {0.f,           0.f,            0.0550497137f,   0.280395627f,
                            0.5155742168f, 0.3321862519f,  -0.101756908f,   -0.158417508f,
                            0.05042335019f, 0.05700172484f, -0.02689122409f, -0.01171997003f,
                            0.008874895051f, 0.0003037574934f, -0.001273952425f, 0.0002501134004f};
constexpr float kHigh16[] = {-0.0002501134004f, -0.001273952425f, -0.0003037574934f, 0.008874895051f,
                             0.01171997003f,    -0.02689122409f,  -0.05700172484f,   0.05042335019f,
                             0.158417508f,      -0.101756908f,    -0.3321862519f,    0.5155742168f,
                             -0.280395627f,     0.0550497137f,    0.f,               0.f};

struct FilterPair {
    int length;
    const float* lowPass;
    const float* highPass;
};

constexpr FilterPair kFilters[] = {
    {4, kLow4, kHigh4}, {6, kLow6, kHigh6}, {8, kLow8, kHigh8}, {12, kLow12, kHigh12}, {16, kLow16, kHigh16},
};

const FilterPair* findFilters(int length)
{
    for (const FilterPair& f : kFilters) {
        if (f.length == length) {
            return &f;
        }
    }
    return nullptr;
}

inline int halfUp(int v) { return v / 2 + (v & 1); }

} // namespace

WaveletPyramid::WaveletPyramid(const float* source, int width_, int height_, int levelCount, int subsamplingMask_,
                               int skipDivisor, int parameter, int filterLength_)
    : subsamplingMask(subsamplingMask_), width(width_), height(height_), filterLength(filterLength_)
{
    const FilterPair* filters = findFilters(filterLength);
    if (!source || width < 1 || height < 1 || !filters) {
        allocationFailed = true;
        return;
    }
    const int L = filterLength;
    analysisFilters.assign(filters->lowPass, filters->lowPass + L);
    analysisFilters.insert(analysisFilters.end(), filters->highPass, filters->highPass + L);
    synthesisFilters.resize(2 * static_cast<std::size_t>(L));
    for (int k = 0; k < L; ++k) {
        synthesisFilters[static_cast<std::size_t>(k)] = filters->lowPass[L - 1 - k];
        synthesisFilters[static_cast<std::size_t>(L + k)] = filters->highPass[L - 1 - k];
    }
    const int count = std::clamp(levelCount, 1, maxLevels);

    // Level 0 is the largest level, and each later level's source (which a
    // rebuild writes into the approximation) is no larger than it.
    const bool halve = (subsamplingMask & 1) != 0;
    const std::size_t scratchSize = static_cast<std::size_t>(halve ? halfUp(width) : width) *
                                    static_cast<std::size_t>(halve ? halfUp(height) : height);
    float* written = allocateWaveletPlane(scratchSize);
    float* other = allocateWaveletPlane(scratchSize);
    if (!written || !other) {
        freeWaveletPlane(written);
        freeWaveletPlane(other);
        allocationFailed = true;
        return;
    }
    // Each level writes its approximation into `written`, which the next
    // level reads while writing into the other plane.
    const float* input = source;
    int sourceWidth = width;
    int sourceHeight = height;
    for (int k = 0; k < count; ++k) {
        WaveletPyramidLevel* level = new (std::nothrow)
            WaveletPyramidLevel(sourceWidth, sourceHeight, k, subsamplingMask, skipDivisor, parameter);
        if (!level) {
            allocationFailed = true;
            break;
        }
        levels[k] = level;
        lastLevel = k;
        // After a failure the contents are void: later levels are still
        // built, but not analysed from an approximation never written.
        if (!level->allocationFailed && !allocationFailed) {
            level->analyze(input, written, analysisFilters.data(), L, filterOffset);
        }
        if (level->allocationFailed) {
            allocationFailed = true;
        }
        input = written;
        std::swap(written, other);
        sourceWidth = level->levelWidth;
        sourceHeight = level->levelHeight;
    }
    // `other` holds the approximation written last.
    if (levels[0]) {
        approximation = other;
        freeWaveletPlane(written);
    } else {
        freeWaveletPlane(written);
        freeWaveletPlane(other);
    }
}

WaveletPyramid::~WaveletPyramid()
{
    for (WaveletPyramidLevel*& level : levels) {
        delete level;
        level = nullptr;
    }
    freeWaveletPlane(approximation);
}

void WaveletPyramid::rebuildPlane(float* destination, float blend)
{
    if (allocationFailed || !destination || !approximation || !levels[0]) {
        return;
    }
    const float* synthesis = synthesisFilters.data();
    if (lastLevel > 0) {
        std::size_t shared = 0;
        for (int k = 1; k <= lastLevel; ++k) {
            shared = std::max(shared, levels[k]->mergeScratchSize());
        }
        float* scratch = allocateWaveletPlane(shared);
        if (!scratch) {
            allocationFailed = true;
            return;
        }
        for (int k = lastLevel; k >= 1; --k) {
            WaveletPyramidLevel* level = levels[k];
            // An undecimated level's plane 2 is as large as its merge scratch.
            const bool reuse = level->planesHoldMergeScratch();
            float* own = reuse ? nullptr : allocateWaveletPlane(level->mergeScratchSize());
            if (!reuse && !own) {
                freeWaveletPlane(scratch);
                allocationFailed = true;
                return;
            }
            level->synthesize(reuse ? level->planes[2] : own, scratch, approximation, approximation, synthesis,
                              filterLength, filterOffset, 1.f);
            freeWaveletPlane(own);
            delete level;
            levels[k] = nullptr;
        }
        freeWaveletPlane(scratch);
    }
    WaveletPyramidLevel* level = levels[0];
    const bool reuse = level->planesHoldMergeScratch();
    float* own = reuse ? nullptr : allocateWaveletPlane(level->mergeScratchSize());
    float* scratch1 = reuse ? level->planes[2] : own;
    float* scratch2 = allocateWaveletPlane(level->mergeScratchSize());
    if (!scratch1 || !scratch2) {
        freeWaveletPlane(own);
        freeWaveletPlane(scratch2);
        allocationFailed = true;
        return;
    }
    level->synthesize(scratch1, scratch2, approximation, destination, synthesis, filterLength, filterOffset, blend);
    freeWaveletPlane(own);
    freeWaveletPlane(scratch2);
    delete level;
    levels[0] = nullptr;
    freeWaveletPlane(approximation);
    approximation = nullptr;
}

} // namespace kxengine
