// Wavelet pyramid level: the split and merge passes. The decimated passes run
// four columns (or four output pairs) at a time with the taps in 4-lane
// vectors; every lane computes the scalar expression in the same order, so
// the scalar borders and tails agree with the vector interior to the bit.
#include "kxengine/filters/waveletpyramidlevel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__)
#include <stdlib.h>
#endif

#include "kxengine/core/hugepageadvice.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

constexpr std::size_t kPlaneAlignment = 64;
// Sizes the stack arrays of taps and row pointers below; analyze and synthesize reject longer
// filters before any of them is filled.
constexpr int kMaxTaps = 16;

// Widens before multiplying, so that row times width is computed in size_t and not in int. The
// argument must not be negative.
inline std::size_t sz(int v) { return static_cast<std::size_t>(v); }

// Repeats the border sample for indices outside 0 to n - 1; n must be at least 1.
inline int clampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// (v + 1) / 2 without overflow for v up to INT_MAX.
inline int halfUp(int v) { return v / 2 + (v & 1); }

void reportLevelMemory(int level) { std::printf("Couldn't allocate memory in level %d of wavelet\n", level); }

#if defined(__clang__)
// Gives a0 b0 a1 b1, and the high variant a2 b2 a3 b3, so two vectors of even and odd outputs
// become eight consecutive samples.
inline vfloat interleaveLow(vfloat a, vfloat b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline vfloat interleaveHigh(vfloat a, vfloat b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
#else
inline vfloat interleaveLow(vfloat a, vfloat b) { return __builtin_shuffle(a, b, vint{0, 4, 1, 5}); }
inline vfloat interleaveHigh(vfloat a, vfloat b) { return __builtin_shuffle(a, b, vint{2, 6, 3, 7}); }
#endif

// A decimated merge along one direction: output position x (of `size`)
// reads the coefficients m, m - skip, m - 2 skip ... (of `count`, index
// clamped) with the taps t, t + 2, t + 4 ..., where o = base + x, t = o & 1
// and m = o >> 1.
struct DecimatedMerge {
    int size;
    int count;
    // Distance between the coefficients that neighbouring taps of one parity read.
    int skip;
    int base; // skip * (filter length - offset - 1)
    // Length of each tap array. It is even, so either parity uses exactly taps / 2 terms.
    int taps;
    const float* lowTaps;
    const float* highTaps;

    // Scalar form of the merge, valid for every x because the index is clamped. With 4 taps, skip
    // 1 and base 1, x = 0 gives o = 1: tap 1 reads coefficient 0 and tap 3 reads -1, clamped to 0.
    // x = 1 gives o = 2: tap 0 reads coefficient 1 and tap 2 reads 0.
    float sample(const float* low, const float* high, int x) const
    {
        const int o = base + x;
        float acc = 0.f;
        for (int k = o & 1, c = o >> 1; k < taps; k += 2, c -= skip) {
            const std::size_t i = sz(clampIndex(c, count));
            acc = acc + (lowTaps[k] * low[i] + highTaps[k] * high[i]);
        }
        return acc;
    }

    // Coefficient rows and taps of output row y, for mergeColumnTerms: the
    // rows of low and high (row length `stride`) that it reads.
    int columnTerms(int y, const float* low, const float* high, int stride, const float** lowRows,
                    const float** highRows, float* wLow, float* wHigh) const
    {
        const int o = base + y;
        int terms = 0;
        for (int k = o & 1, c = o >> 1; k < taps; k += 2, c -= skip, ++terms) {
            // Near the top and bottom several terms may point to the same row, which is how the
            // clamping shows up in the column pass.
            const std::size_t row = sz(clampIndex(c, count)) * sz(stride);
            lowRows[terms] = low + row;
            highRows[terms] = high + row;
            wLow[terms] = lowTaps[k];
            wHigh[terms] = highTaps[k];
        }
        // At most kMaxTaps / 2, the size of the arrays the caller passes in.
        return terms;
    }

    // Merges one row: scalar samples where an index may need clamping, vectors in between. With 4
    // taps, skip 1, base 1, size 32 and count 16, pairs 1 to 14 need no clamping. The vector loop
    // takes pairs 1 to 12, and sample fills outputs 0 to 1 and 26 to 31.
    void mergeRow(const float* low, const float* high, float* out) const
    {
        // x = 2p + parity: per parity the taps are fixed and the coefficient
        // index runs with p, so four pairs are merged at once and interleaved.
        int first[2];
        int terms[2];
        int offset[2];
        int pBegin = 0;
        int pEnd = size / 2;
        for (int parity = 0; parity < 2; ++parity) {
            const int a = base + parity;
            first[parity] = a & 1;
            // Number of taps from first upwards in steps of two: 4 taps give 2 terms whether first
            // is 0 or 1.
            terms[parity] = (taps - first[parity] + 1) / 2;
            offset[parity] = a >> 1;
            // The last term reads the lowest index, p + offset - (terms - 1) * skip, which must
            // not fall below 0 for either parity.
            pBegin = std::max(pBegin, (terms[parity] - 1) * skip - offset[parity]);
            // The first term reads the highest index, p + offset, which must stay below count.
            pEnd = std::min(pEnd, count - offset[parity]);
        }
        int vectorEnd = pBegin;
        if (pEnd - pBegin >= 4) {
            vfloat vLow[2][kMaxTaps / 2];
            vfloat vHigh[2][kMaxTaps / 2];
            for (int parity = 0; parity < 2; ++parity) {
                for (int q = 0; q < terms[parity]; ++q) {
                    vLow[parity][q] = F2V(lowTaps[first[parity] + 2 * q]);
                    vHigh[parity][q] = F2V(highTaps[first[parity] + 2 * q]);
                }
            }
            // Each load covers four consecutive coefficients, so the last of the four pairs must
            // also lie below pEnd.
            for (; vectorEnd + 3 < pEnd; vectorEnd += 4) {
                vfloat sums[2];
                for (int parity = 0; parity < 2; ++parity) {
                    vfloat acc = F2V(0.f);
                    const int c0 = vectorEnd + offset[parity];
                    for (int q = 0; q < terms[parity]; ++q) {
                        const int c = c0 - q * skip;
                        acc = acc + (vLow[parity][q] * LVFU(low + c) + vHigh[parity][q] * LVFU(high + c));
                    }
                    sums[parity] = acc;
                }
                STVFU(out + 2 * vectorEnd, interleaveLow(sums[0], sums[1]));
                STVFU(out + 2 * vectorEnd + 4, interleaveHigh(sums[0], sums[1]));
            }
        } else {
            // Too few interior pairs for one vector. Both bounds go back to 0 so the last loop
            // computes the whole row; a pBegin beyond size / 2 would otherwise make the first loop
            // write past out.
            pBegin = vectorEnd = 0;
        }
        for (int x = 0; x < 2 * pBegin; ++x) {
            out[x] = sample(low, high, x);
        }
        // Also covers the last sample of an odd size, which belongs to no pair.
        for (int x = 2 * vectorEnd; x < size; ++x) {
            out[x] = sample(low, high, x);
        }
    }
};

// out = (sum over terms of wLow * low + wHigh * high) * 4, blended into out.
void mergeColumnTerms(const float* const* lowRows, const float* const* highRows, const float* wLow,
                      const float* wHigh, int terms, float* out, int count, float blend)
{
    vfloat vLow[kMaxTaps / 2];
    vfloat vHigh[kMaxTaps / 2];
    for (int q = 0; q < terms; ++q) {
        vLow[q] = F2V(wLow[q]);
        vHigh[q] = F2V(wHigh[q]);
    }
    // With blend 1 the old output is not read: it may be anything.
    const bool replace = blend == 1.f;
    // Weight of the old output. Replacing is a separate case because a NaN or infinity already in
    // out would survive a multiplication by 0.
    const float keep = 1.f - blend;
    const vfloat vKeep = F2V(keep);
    const vfloat vBlend = F2V(blend);
    // Taps of unit sum give each output parity only about half the weight, once per direction, and
    // the 4 makes up for both. A constant 8 has approximation 8; with taps 0.5 and 0.5 the row
    // merge gives 4, the column sum 2, and times 4 it is 8 again.
    const vfloat vFour = F2V(4.f);
    int x = 0;
    for (; x + 3 < count; x += 4) {
        vfloat acc = F2V(0.f);
        for (int q = 0; q < terms; ++q) {
            acc = acc + (vLow[q] * LVFU(lowRows[q] + x) + vHigh[q] * LVFU(highRows[q] + x));
        }
        const vfloat r = acc * vFour;
        STVFU(out + x, replace ? r : LVFU(out + x) * vKeep + r * vBlend);
    }
    for (; x < count; ++x) {
        float acc = 0.f;
        for (int q = 0; q < terms; ++q) {
            acc = acc + (wLow[q] * lowRows[q][x] + wHigh[q] * highRows[q][x]);
        }
        const float r = acc * 4.f;
        out[x] = replace ? r : out[x] * keep + r * blend;
    }
}

} // namespace

// Returns uninitialised storage for count floats, or null on failure. The caller owns it and must
// return it through freeWaveletPlane, which matches the allocator used here.
float* allocateWaveletPlane(std::size_t count)
{
    // Past this limit the byte count would wrap around and a far too small plane would be
    // returned.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(float)) {
        return nullptr;
    }
    // At least one byte is requested, so that an empty plane still gets a real pointer and null
    // means failure alone.
    const std::size_t bytes = std::max<std::size_t>(count * sizeof(float), 1);
#if defined(__linux__)
    // Planes are written once right after allocation; on huge pages that
    // first touch faults once per 2 MiB instead of once per 4 KiB, which
    // otherwise costs more than the filtering. The advice is only a hint.
    const bool large = bytes >= 2 * hugePageBytes;
    void* plane = nullptr;
    // Large planes start on a huge page boundary, so the advice below applies from their first
    // byte.
    if (posix_memalign(&plane, large ? hugePageBytes : kPlaneAlignment, bytes) != 0) {
        return nullptr;
    }
    if (large) {
        adviseHugePages(plane, bytes);
    }
    return static_cast<float*>(plane);
#else
    return static_cast<float*>(::operator new[](bytes, std::align_val_t{kPlaneAlignment}, std::nothrow));
#endif
}

// Accepts null, so callers can release planes without checking which allocations succeeded.
void freeWaveletPlane(float* plane)
{
#if defined(__linux__)
    std::free(plane);
#else
    if (plane) {
        ::operator delete[](plane, std::align_val_t{kPlaneAlignment});
    }
#endif
}

// Derives the tap spacing and the level size from the mask, then allocates the three detail
// planes. Their contents stay undefined until analyze runs. Negative source sizes count as 0.
WaveletPyramidLevel::WaveletPyramidLevel(int sourceWidth_, int sourceHeight_, int level_, int subsamplingMask,
                                         int skipDivisor, int parameter_)
    : level(level_), parameter(parameter_), sourceWidth(std::max(sourceWidth_, 0)),
      sourceHeight(std::max(sourceHeight_, 0))
{
    // Keeps the shifts below within the range of an int.
    const int bits = std::clamp(level, 0, 30);
    subsampled = ((subsamplingMask >> bits) & 1) != 0;
    if (subsamplingMask == 0) {
        // With nothing decimated, the spacing doubles at each level: level 3 uses 8.
        skip = 1 << bits;
    } else {
        int product = 1;
        // Each earlier undecimated level doubles the spacing, while a decimated one leaves it
        // alone because its output is already thinned out. Mask 1 at level 3 gives 1 * 2 * 2 = 4.
        // The bound stops the doubling before an int could overflow.
        for (int l = 0; l < bits && product < (1 << 29); ++l) {
            product *= 2 - ((subsamplingMask >> l) & 1);
        }
        // A divisor below 1 counts as 1, and the spacing never drops to 0, which would make all
        // taps read the same sample.
        skip = std::max(1, product / std::max(1, skipDivisor));
    }
    // Rounding up keeps the last even position of an odd size: 5 columns give 3 samples, at 0, 2
    // and 4.
    levelWidth = subsampled ? halfUp(sourceWidth) : sourceWidth;
    levelHeight = subsampled ? halfUp(sourceHeight) : sourceHeight;
    planes = allocateCoefficients(sz(levelWidth) * sz(levelHeight));
}

WaveletPyramidLevel::~WaveletPyramidLevel()
{
    freeCoefficients(oneBlock, planes);
}

// Builds the table of detail planes, used at indices 1 to 3. One block for all three is tried
// first, then three separate planes. oneBlock records the outcome, which both the release and the
// reuse of planes as scratch depend on.
float** WaveletPyramidLevel::allocateCoefficients(std::size_t count)
{
    float** table = new (std::nothrow) float*[4];
    if (!table) {
        reportLevelMemory(level);
        oneBlock = false;
        allocationFailed = true;
        return nullptr;
    }
    table[0] = nullptr;
    oneBlock = true;
    // The comparison guards the product 3 * count against wrapping around.
    float* block = count <= std::numeric_limits<std::size_t>::max() / 3 ? allocateWaveletPlane(3 * count) : nullptr;
    if (block) {
        table[1] = block;
        // Plane 3 follows plane 2 without a gap; planesHoldMergeScratch relies on this when it
        // lets a merge run over both.
        table[2] = block + count;
        table[3] = block + 2 * count;
        return table;
    }
    oneBlock = false;
    // The loop goes on after a failure so that every slot holds a plane or null, as
    // freeCoefficients reads all three.
    for (int d = 1; d <= 3; ++d) {
        table[d] = allocateWaveletPlane(count);
        if (!table[d]) {
            reportLevelMemory(level);
            allocationFailed = true;
        }
    }
    return table;
}

void WaveletPyramidLevel::freeCoefficients(bool oneBlock, float** planes)
{
    if (!planes) {
        return;
    }
    // In one block only plane 1 is the start of an allocation; planes 2 and 3 point inside it.
    if (oneBlock) {
        freeWaveletPlane(planes[1]);
    } else {
        for (int d = 1; d <= 3; ++d) {
            freeWaveletPlane(planes[d]);
        }
    }
    delete[] planes;
}

// Size after the row merge: already the full source width, but still the level's height.
std::size_t WaveletPyramidLevel::mergeScratchSize() const { return sz(sourceWidth) * sz(levelHeight); }

bool WaveletPyramidLevel::planesHoldMergeScratch() const
{
    // Planes 2 and 3 together span 2 levelWidth >= sourceWidth columns.
    return planes && !allocationFailed && (oneBlock || !subsampled);
}

void WaveletPyramidLevel::splitColumnsUndecimated(const float* input, int row, float* lowRow, float* highRow) const
{
    const int n = sourceWidth;
    const int h = sourceHeight;
    // A row without partner (plane under twice the skip) pairs with itself.
    const int partner = row < h - skip ? row + skip : (row >= skip ? row - skip : row);
    const float* a = input + sz(row) * sz(n);
    const float* b = input + sz(partner) * sz(n);
    for (int x = 0; x < n; ++x) {
        // The factor 0.25 covers both directions, since the row split adds without scaling. A
        // constant 8 becomes 4 here and 4 + 4 = 8 in the approximation.
        lowRow[x] = (a[x] + b[x]) * 0.25f;
        highRow[x] = (a[x] - b[x]) * 0.25f;
    }
}

void WaveletPyramidLevel::splitRowsUndecimated(const float* row, float* lowOut, float* highOut) const
{
    const int n = sourceWidth;
    const int s = skip;
    // Samples before this index have a partner s to the right. It is 0 when the spacing reaches
    // the row length.
    const int forwardEnd = std::max(n - s, 0);
    for (int x = 0; x < forwardEnd; ++x) {
        lowOut[x] = row[x] + row[x + s];
        highOut[x] = row[x] - row[x + s];
    }
    for (int x = forwardEnd; x < n; ++x) {
        // The end of the row pairs backwards. A sample with no neighbour on either side pairs with
        // itself, giving a low value of twice the sample and a high value of 0.
        const int partner = x >= s ? x - s : x;
        lowOut[x] = row[x] + row[partner];
        highOut[x] = row[x] - row[partner];
    }
}

void WaveletPyramidLevel::splitColumnsDecimated(const float* input, int row, float* lowRow, float* highRow,
                                                const float* lowTaps, const float* highTaps, int filterLength,
                                                int filterOffset) const
{
    const int n = sourceWidth;
    const float* rows[kMaxTaps];
    vfloat vLow[kMaxTaps];
    vfloat vHigh[kMaxTaps];
    for (int j = 0; j < filterLength; ++j) {
        // Tap j reads row + skip * (filterOffset - j), clamped to the plane. With offset 2 and
        // skip 1, tap 0 reads two rows below, tap 2 the row itself and tap 3 the row above.
        rows[j] = input + sz(clampIndex(row + skip * (filterOffset - j), sourceHeight)) * sz(n);
        vLow[j] = F2V(lowTaps[j]);
        vHigh[j] = F2V(highTaps[j]);
    }
    int x = 0;
    for (; x + 3 < n; x += 4) {
        vfloat lo = F2V(0.f);
        vfloat hi = F2V(0.f);
        for (int j = 0; j < filterLength; ++j) {
            const vfloat v = LVFU(rows[j] + x);
            lo = lo + vLow[j] * v;
            hi = hi + vHigh[j] * v;
        }
        STVFU(lowRow + x, lo);
        STVFU(highRow + x, hi);
    }
    for (; x < n; ++x) {
        float lo = 0.f;
        float hi = 0.f;
        for (int j = 0; j < filterLength; ++j) {
            const float v = rows[j][x];
            lo = lo + lowTaps[j] * v;
            hi = hi + highTaps[j] * v;
        }
        lowRow[x] = lo;
        highRow[x] = hi;
    }
}

void WaveletPyramidLevel::splitRowsDecimated(const float* row, float* lowOut, float* highOut, float* evens,
                                             float* odds, const float* lowTaps, const float* highTaps,
                                             int filterLength, int filterOffset) const
{
    const int n = sourceWidth;
    const int count = levelWidth;
    // Output p reads row[2p + d_j], d_j = skip (offset - j). Split into even
    // and odd samples, those reads become contiguous in p.
    for (int k = 0; k < count; ++k) {
        evens[k] = row[2 * sz(k)];
    }
    // An odd length has one even sample more than odd ones: n = 5 gives evens 0, 2, 4 and odds 1,
    // 3.
    for (int k = 0; k < n / 2; ++k) {
        odds[k] = row[2 * sz(k) + 1];
    }
    int distance[kMaxTaps];
    int dMin = std::numeric_limits<int>::max();
    int dMax = std::numeric_limits<int>::min();
    for (int j = 0; j < filterLength; ++j) {
        distance[j] = skip * (filterOffset - j);
        dMin = std::min(dMin, distance[j]);
        dMax = std::max(dMax, distance[j]);
    }
    // One output pair with clamped reads, straight from the unsplit row; used at the borders and
    // for short rows.
    const auto scalarAt = [&](int p) {
        float lo = 0.f;
        float hi = 0.f;
        for (int j = 0; j < filterLength; ++j) {
            const float v = row[clampIndex(2 * p + distance[j], n)];
            lo = lo + lowTaps[j] * v;
            hi = hi + highTaps[j] * v;
        }
        lowOut[p] = lo;
        highOut[p] = hi;
    };
    // Interior p: every read inside the row.
    const int pBegin = std::min(dMin >= 0 ? 0 : (1 - dMin) / 2, count);
    // With 4 taps, offset 2 and skip 1 the distances run from -1 to 2, so for n = 32 the interior
    // is p = 1 to 14: p = 15 would read sample 32. The sign test is needed because division rounds
    // towards zero, so a negative numerator of -1 would still yield one interior output.
    const int pEnd = n - 1 - dMax >= 0 ? std::min((n - 1 - dMax) / 2 + 1, count) : 0;
    int p = 0;
    if (pEnd - pBegin >= 4) {
        const float* source[kMaxTaps];
        int offset[kMaxTaps];
        vfloat vLow[kMaxTaps];
        vfloat vHigh[kMaxTaps];
        for (int j = 0; j < filterLength; ++j) {
            const bool odd = (distance[j] & 1) != 0;
            source[j] = odd ? odds : evens;
            // For an odd distance 1 is subtracted first, making the division exact for negative
            // values too. Distance -1 gives offset -1, so p = 1 reads odds[0], which is row[1] =
            // row[2 * 1 - 1].
            offset[j] = (distance[j] - (odd ? 1 : 0)) / 2;
            vLow[j] = F2V(lowTaps[j]);
            vHigh[j] = F2V(highTaps[j]);
        }
        for (; p < pBegin; ++p) {
            scalarAt(p);
        }
        for (; p + 3 < pEnd; p += 4) {
            vfloat lo = F2V(0.f);
            vfloat hi = F2V(0.f);
            for (int j = 0; j < filterLength; ++j) {
                const vfloat v = LVFU(source[j] + (p + offset[j]));
                lo = lo + vLow[j] * v;
                hi = hi + vHigh[j] * v;
            }
            STVFU(lowOut + p, lo);
            STVFU(highOut + p, hi);
        }
    }
    // Finishes the right border, or computes the whole row when the interior was too short for
    // vectors and p is still 0.
    for (; p < count; ++p) {
        scalarAt(p);
    }
}

// Inverts splitRowsUndecimated up to a factor of 2, which the 0.25 of the column split balances.
// It relies on the forward pairing: the pair stored at x - s always contains sample x.
void WaveletPyramidLevel::mergeRowsUndecimated(const float* low, const float* high, float* out) const
{
    const int n = sourceWidth;
    const int s = skip;
    const int head = std::min(s, n);
    for (int r = 0; r < levelHeight; ++r) {
        const std::size_t o = sz(r) * sz(n);
        const float* lo = low + o;
        const float* hi = high + o;
        float* dst = out + o;
        for (int x = 0; x < head; ++x) {
            // No pair starts s to the left of these samples, so only their own is used; low + high
            // is already twice the sample.
            dst[x] = lo[x] + hi[x];
        }
        for (int x = head; x < n; ++x) {
            // Averages the two estimates of twice the sample. For samples 3 and 5 at x - s and x,
            // the left pair holds low 8 and high -2, and 8 + 2 = 10 is twice 5.
            dst[x] = (lo[x] + hi[x] + lo[x - s] - hi[x - s]) * 0.5f;
        }
    }
}

void WaveletPyramidLevel::mergeRowsDecimated(const float* low, const float* high, float* out, const float* lowTaps,
                                             const float* highTaps, int filterLength, int filterOffset) const
{
    const DecimatedMerge merge{sourceWidth, levelWidth, skip, skip * (filterLength - filterOffset - 1),
                               filterLength, lowTaps, highTaps};
    for (int r = 0; r < levelHeight; ++r) {
        // Input rows are levelWidth apart and output rows sourceWidth apart.
        merge.mergeRow(low + sz(r) * sz(levelWidth), high + sz(r) * sz(levelWidth), out + sz(r) * sz(sourceWidth));
    }
}

void WaveletPyramidLevel::mergeColumnsDecimated(const float* low, const float* high, float* output,
                                                const float* lowTaps, const float* highTaps, int filterLength,
                                                int filterOffset, float blend) const
{
    const DecimatedMerge merge{sourceHeight, levelHeight, skip, skip * (filterLength - filterOffset - 1),
                               filterLength, lowTaps, highTaps};
    const float* lowRows[kMaxTaps / 2];
    const float* highRows[kMaxTaps / 2];
    float wLow[kMaxTaps / 2];
    float wHigh[kMaxTaps / 2];
    for (int y = 0; y < sourceHeight; ++y) {
        // The stride is sourceWidth, not levelWidth, because the row merge has already widened
        // both inputs.
        const int terms = merge.columnTerms(y, low, high, sourceWidth, lowRows, highRows, wLow, wHigh);
        mergeColumnTerms(lowRows, highRows, wLow, wHigh, terms, output + sz(y) * sz(sourceWidth), sourceWidth,
                         blend);
    }
}

// Splits columns first, then the rows of both results. Plane 1 receives the horizontal detail,
// plane 2 the vertical and plane 3 the detail in both directions. The approximation must not
// overlap the input, since later rows still read input rows near ones already written. Failures
// are reported through allocationFailed.
void WaveletPyramidLevel::analyze(const float* input, float* approximation, const float* analysisFilters,
                                  int filterLength, int filterOffset)
{
    if (allocationFailed || !planes || !input || !approximation) {
        return;
    }
    const int n = sourceWidth;
    if (!subsampled) {
        float* rows = allocateWaveletPlane(2 * sz(n));
        if (!rows) {
            reportLevelMemory(level);
            allocationFailed = true;
            return;
        }
        for (int i = 0; i < sourceHeight; ++i) {
            splitColumnsUndecimated(input, i, rows, rows + n);
            const std::size_t o = sz(i) * sz(n);
            splitRowsUndecimated(rows, approximation + o, planes[1] + o);
            splitRowsUndecimated(rows + n, planes[2] + o, planes[3] + o);
        }
        freeWaveletPlane(rows);
        return;
    }
    // The fixed arrays of the split hold at most kMaxTaps entries, and the merge counts on an even
    // length.
    if (!analysisFilters || filterLength < 2 || filterLength > kMaxTaps || (filterLength & 1)) {
        allocationFailed = true;
        return;
    }
    const float* lowTaps = analysisFilters;
    const float* highTaps = analysisFilters + filterLength;
    // Two filtered rows and the even and odd samples of one of them.
    float* rows = allocateWaveletPlane(2 * sz(n) + sz(levelWidth) + sz(n / 2));
    if (!rows) {
        reportLevelMemory(level);
        allocationFailed = true;
        return;
    }
    float* lowRow = rows;
    float* highRow = rows + n;
    float* evens = highRow + n;
    float* odds = evens + levelWidth;
    for (int r = 0; r < levelHeight; ++r) {
        // Level row r is centred on source row 2r, which stays inside the plane even for an odd
        // height.
        splitColumnsDecimated(input, 2 * r, lowRow, highRow, lowTaps, highTaps, filterLength, filterOffset);
        const std::size_t o = sz(r) * sz(levelWidth);
        splitRowsDecimated(lowRow, approximation + o, planes[1] + o, evens, odds, lowTaps, highTaps, filterLength,
                           filterOffset);
        // Reuses evens and odds, whose samples from the low row are no longer needed.
        splitRowsDecimated(highRow, planes[2] + o, planes[3] + o, evens, odds, lowTaps, highTaps, filterLength,
                           filterOffset);
    }
    freeWaveletPlane(rows);
}

// Merges the rows of both halves into the scratch planes, then their columns into output. The
// output may be the approximation itself, which is fully consumed before the first output row is
// written. With plane 2 as scratch1 the coefficients are overwritten, so such a level can be
// merged only once. Only the decimated path applies blend.
void WaveletPyramidLevel::synthesize(float* scratch1, float* scratch2, const float* approximation, float* output,
                                     const float* synthesisFilters, int filterLength, int filterOffset, float blend)
{
    // Returns with output untouched.
    if (allocationFailed || !planes || !scratch1 || !scratch2 || !approximation || !output) {
        return;
    }
    const int n = sourceWidth;
    if (subsampled) {
        if (!synthesisFilters || filterLength < 2 || filterLength > kMaxTaps || (filterLength & 1)) {
            return;
        }
        const float* lowTaps = synthesisFilters;
        const float* highTaps = synthesisFilters + filterLength;
        // Planes 2 and 3 first: scratch1 may be their storage.
        mergeRowsDecimated(planes[2], planes[3], scratch2, lowTaps, highTaps, filterLength, filterOffset);
        mergeRowsDecimated(approximation, planes[1], scratch1, lowTaps, highTaps, filterLength, filterOffset);
        mergeColumnsDecimated(scratch1, scratch2, output, lowTaps, highTaps, filterLength, filterOffset, blend);
        return;
    }
    mergeRowsUndecimated(planes[2], planes[3], scratch2);
    // Comes after the merge of planes 2 and 3, because scratch1 may be plane 2.
    mergeRowsUndecimated(approximation, planes[1], scratch1);
    const int s = skip;
    // These rows have no row s above them and are restored from their own pair alone.
    const int head = std::min(s, sourceHeight);
    for (int y = 0; y < head; ++y) {
        const std::size_t o = sz(y) * sz(n);
        for (int x = 0; x < n; ++x) {
            output[o + sz(x)] = scratch1[o + sz(x)] + scratch2[o + sz(x)];
        }
    }
    for (int y = head; y < sourceHeight; ++y) {
        const float* a = scratch1 + sz(y) * sz(n);
        const float* b = scratch2 + sz(y) * sz(n);
        const float* c = scratch1 + sz(y - s) * sz(n);
        const float* d = scratch2 + sz(y - s) * sz(n);
        float* dst = output + sz(y) * sz(n);
        for (int x = 0; x < n; ++x) {
            // Mirrors the row merge, now at the final scale. For row values 6 above and 10 here,
            // constant along x, the upper pair holds c = 8 and d = -2, so c - d = 10; a + b is
            // also 10, and half the sum is the sample.
            dst[x] = (a[x] + b[x] + c[x] - d[x]) * 0.5f;
        }
    }
}

} // namespace kxengine
