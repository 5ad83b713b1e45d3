// Block-DCT luminance detail of the noise reduction: windows, the block
// shrink, the block-row accumulation and the pass over one tile.
#include "kxengine/denoise/dctdetail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/filters/boxblur.h"

namespace kxengine {

namespace {

// 1 / (4 * 64 * 64): normalises a DCT-II followed by a DCT-III of 64 x 64.
constexpr float kOutputScale = 1.f / 16384.f;
// The ramps are 0 on a block's outermost samples; this floor keeps every window product positive,
// and so the weight sums that restoreDetail divides by.
constexpr float kWindowFloor = 0.001f / 4096.f;
// The row padding: one block step before column 0, and enough after the
// last column for the last block of the row (left edge + 63).
constexpr int kPadBefore = kDctBlockStep;
// The last block starts at most 24 samples past the width, so it reads up to width + 87. For width
// 101 it starts at 125 and ends at 188, while the padding reaches 189.
constexpr int kPadAfter = kDctBlockStep + kDctBlockSize;

float windowRamp(int k, int rampLength)
{
    // Distance to the nearer edge, so samples 0 and 63 both give 0. With a ramp length of 4 the
    // values from the edge are 0, 0.146, 0.5, 0.854, then 1.
    const int x = k <= 32 ? k : 63 - k;
    if (x >= rampLength) {
        return 1.f;
    }
    const float s = std::sin(static_cast<float>(x) * 3.14159265f / 8.f);
    return s * s;
}

// Near 0 for a small neighbourhood magnitude and near 1 for a large one; n * n equal to sigma
// keeps 1 - 1/e, about 0.63.
inline float keptFraction(float n, float sigma) { return 1.f - fastExpf(-(n * n) / sigma); }
inline vfloat keptFraction(vfloat n, vfloat sigma) { return F2V(1.f) - fastExpf(-(n * n) / sigma); }

// Mirrors an index into 0 .. size − 1 without repeating the edge sample.
inline int mirrored(int index, int size)
{
    // One reflection only: -1 reads sample 1 and size reads size - 2. On planes shorter than the
    // padding the reflection would leave the far side, so it is clamped there; with size 10, index
    // 70 gives -52 and reads sample 0.
    if (index < 0) {
        return std::min(-index, size - 1);
    }
    if (index >= size) {
        return std::max(0, 2 * size - 2 - index);
    }
    return index;
}

} // namespace

// Block k starts at (k - 1) * 25. An extent of 100 gives 6 blocks, starting at -25 to 100; an
// extent of 101 gives 7.
int dctBlockCount(int extent)
{
    return static_cast<int>(std::ceil(static_cast<float>(extent) / static_cast<float>(kDctBlockStep))) + 2;
}

float dctDetailNoiseVariance(double lumaDetail)
{
    // At a detail of 100 the formula would give 0, and the shrink divides by this value.
    if (lumaDetail > 99.9) {
        return 25603.2f;
    }
    // Less detail means a larger variance and a stronger shrink: a detail of 50 gives e = 50, root
    // = 80000 + 2500 = 82500 and a result of about 6.8e9.
    const double e = 100.0 - lumaDetail;
    const double root = e * 50.0 * 64.0 * 0.5 + e * e;
    return static_cast<float>(root * root);
}

// DctDetailPass holds the windows by reference, so the result must outlive each pass built on it.
DctDetailWindows makeDctDetailWindows()
{
    DctDetailWindows windows;
    windows.analysis.resize(kDctBlockArea);
    windows.synthesis.resize(kDctBlockArea);
    for (int i = 0; i < kDctBlockSize; ++i) {
        for (int j = 0; j < kDctBlockSize; ++j) {
            const std::size_t at = static_cast<std::size_t>(i * kDctBlockSize + j);
            windows.analysis[at] = windowRamp(i, 4) * windowRamp(j, 4) + kWindowFloor;
            windows.synthesis[at] = windowRamp(i, 8) * windowRamp(j, 8) + kWindowFloor;
        }
    }
    return windows;
}

void shrinkDctBlock(float* coefficients, int k, float sigma)
{
    float* c = coefficients + static_cast<std::ptrdiff_t>(k) * kDctBlockArea;
    alignas(64) float mean[kDctBlockArea];
    // The averages go to a separate buffer before any coefficient changes; averaging while scaling
    // in place would mix in neighbours already shrunk.
    boxAverageAbsPlaneStrided(c, mean, 3, kDctBlockSize, kDctBlockSize);
    const vfloat s = F2V(sigma);
    for (int i = 0; i < kDctBlockArea; i += 4) {
        STVFU(c + i, LVFU(c + i) * keptFraction(LVFU(mean + i), s));
    }
}

void shrinkDctBlockScalar(float* coefficients, int k, float sigma)
{
    float* c = coefficients + static_cast<std::ptrdiff_t>(k) * kDctBlockArea;
    alignas(64) float mean[kDctBlockArea];
    boxAverageAbsPlaneStrided(c, mean, 3, kDctBlockSize, kDctBlockSize);
    for (int i = 0; i < kDctBlockArea; ++i) {
        c[i] *= keptFraction(mean[i], sigma);
    }
}

void accumulateDctBlockRow(const float* blocks, float** detail, const float* synthesis, int height, int width,
                           int top)
{
    const int blockCount = dctBlockCount(width);
    // Clips the block to the plane. With top = -25 the rows start at i = 25; a block wholly below
    // the plane gets i1 <= i0 and adds nothing.
    const int i0 = std::max(0, -top);
    const int i1 = std::min(top + kDctBlockSize, height) - top;
    for (int i = i0; i < i1; ++i) {
        float* out = detail[top + i];
        const float* window = synthesis + i * kDctBlockSize;
        for (int k = 0; k < blockCount; ++k) {
            const int left = (k - 1) * kDctBlockStep;
            const int j0 = std::max(0, -left);
            const int j1 = std::min(left + kDctBlockSize, width) - left;
            const float* block = blocks + static_cast<std::ptrdiff_t>(k) * kDctBlockArea + i * kDctBlockSize;
            for (int j = j0; j < j1; ++j) {
                out[left + j] += window[j] * block[j] * kOutputScale;
            }
        }
    }
}

bool DctDetailPass::plansFor(int blocks, Plans& plans) const
{
    FftwR2rShape shape;
    shape.rank = 2;
    shape.n0 = kDctBlockSize;
    shape.n1 = kDctBlockSize;
    shape.howMany = blocks;
    shape.inPlace = false;
    shape.flags = FFTW_MEASURE | FFTW_DESTROY_INPUT;
    shape.kind0 = shape.kind1 = FFTW_REDFT10;
    plans.forward = cachedR2rPlan(shape);
    shape.kind0 = shape.kind1 = FFTW_REDFT01;
    plans.backward = cachedR2rPlan(shape);
    // A failed pair is marked with 0 blocks, a count no plane of at least one sample asks for, so
    // plansOf cannot hand it out.
    plans.blocks = plans.forward && plans.backward ? blocks : 0;
    return plans.blocks != 0;
}

bool DctDetailPass::ensureBuffers(int blocks)
{
    const std::size_t needed = static_cast<std::size_t>(blocks) * kDctBlockArea;
    if (blockBuffer.size() >= needed && coefficientBuffer.size() >= needed) {
        return true;
    }
    return blockBuffer.allocate(needed) && coefficientBuffer.allocate(needed);
}

// Widths outside the two prepared counts share the single slot other, so the returned pointer
// holds only until the next such request replaces it.
const DctDetailPass::Plans* DctDetailPass::plansOf(int blocks)
{
    for (const Plans* plans : {&full, &last, &other}) {
        if (plans->blocks == blocks) {
            return plans;
        }
    }
    return plansFor(blocks, other) ? &other : nullptr;
}

bool DctDetailPass::prepare(int fullBlocks, int lastBlocks)
{
    // With equal counts last is left unplanned, since plansOf finds the pair in full first.
    if (!plansFor(fullBlocks, full) || (lastBlocks != fullBlocks && !plansFor(lastBlocks, last))) {
        return false;
    }
    return ensureBuffers(std::max(fullBlocks, lastBlocks));
}

void DctDetailPass::release()
{
    blockBuffer = FftwFloatBuffer();
    coefficientBuffer = FftwFloatBuffer();
}

// L is written only after the last block row, so each row reads the original difference although
// the blocks overlap, and an allocation failure leaves L as it was.
bool DctDetailPass::restoreDetail(const float* const* before, float** L, int width, int height)
{
    if (width < 1 || height < 1) {
        return true;
    }
    const int across = dctBlockCount(width);
    const int down = dctBlockCount(height);
    const Plans* plans = plansOf(across);
    if (!plans || !ensureBuffers(across)) {
        return false;
    }
    try {
        ContiguousRows2D detail(width, height, true);
        ContiguousRows2D weights(width, height, true);
        std::vector<float> padding(static_cast<std::size_t>(kPadBefore + width + kPadAfter));
        // Shifted so that p[-25], the first sample of block 0, is a valid index.
        float* p = padding.data() + kPadBefore;
        float* blocks = blockBuffer.data();
        float* coefficients = coefficientBuffer.data();
        const float* analysis = windows.analysis.data();
        const float* synthesis = windows.synthesis.data();

        for (int v = 0; v < down; ++v) {
            const int top = (v - 1) * kDctBlockStep;
            for (int i = 0; i < kDctBlockSize; ++i) {
                const int row = top + i;
                const int sr = mirrored(row, height);
                for (int j = 0; j < width; ++j) {
                    p[j] = before[sr][j] - L[sr][j];
                }
                // Both paddings copy from the in-plane samples, which must therefore be filled
                // first.
                for (int j = -kPadBefore; j < 0; ++j) {
                    p[j] = p[mirrored(j, width)];
                }
                for (int j = width; j < width + kPadAfter; ++j) {
                    p[j] = p[mirrored(j, width)];
                }
                const float* win = analysis + i * kDctBlockSize;
                const float* wout = synthesis + i * kDctBlockSize;
                const bool inside = row >= 0 && row < height;
                for (int k = 0; k < across; ++k) {
                    const int left = (k - 1) * kDctBlockStep;
                    float* b = blocks + static_cast<std::ptrdiff_t>(k) * kDctBlockArea + i * kDctBlockSize;
                    for (int j = 0; j < kDctBlockSize; ++j) {
                        b[j] = win[j] * p[left + j];
                    }
                    if (inside) {
                        const int j0 = std::max(0, -left);
                        const int j1 = std::min(kDctBlockSize, width - left);
                        for (int j = j0; j < j1; ++j) {
                            // The data passes through both windows, so their product is what is
                            // summed; dividing by it returns unshrunk detail at its original level
                            // however many blocks overlap.
                            weights.rows[row][left + j] += win[j] * wout[j];
                        }
                    }
                }
            }
            // Transforms the whole row of blocks at once, so all 64 rows of each must be filled.
            // The plans may destroy their input, which is harmless as blocks is refilled for the
            // next v.
            plans->forward->execute(blocks, coefficients);
            for (int k = 0; k < across; ++k) {
                shrinkDctBlock(coefficients, k, sigma);
            }
            plans->backward->execute(coefficients, blocks);
            accumulateDctBlockRow(blocks, detail.rows, synthesis, height, width, top);
        }

        for (int i = 0; i < height; ++i) {
            for (int j = 0; j < width; ++j) {
                L[i][j] += detail.rows[i][j] / weights.rows[i][j];
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace kxengine
