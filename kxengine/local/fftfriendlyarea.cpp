// Fitting a spot's working area to transform-friendly lengths.
#include "kxengine/local/fftfriendlyarea.h"

#include <algorithm>
#include <cstdio>

#include "kxengine/core/engineoptions.h"
#include "kxengine/local/spotbox.h"

namespace kxengine {

namespace {

constexpr int kLargestLength = 18144;

// True for products of 2, 3, 5 and 7 with at most one factor of 11 or 13. 18144 = 2^5 · 3^4 · 7
// passes; 143 = 11 · 13 has two large factors and fails, hence its place among the exceptions. n
// must be at least 1, as 0 would never leave the first loop.
bool smallPrimesOnly(int n)
{
    for (int p : {2, 3, 5, 7}) {
        while (n % p == 0) {
            n /= p;
        }
    }
    int large = 0;
    for (int p : {11, 13}) {
        while (n % p == 0) {
            n /= p;
            ++large;
        }
    }
    return n == 1 && large <= 1;
}

// The table by its rule, then its exceptions: 5733 and 10500 left out, 1936
// and 143 taken in, and 14336 and 9604 moved up to stand after 14553 and 9900.
std::vector<int> buildLengths()
{
    std::vector<int> lengths;
    for (int n = kLargestLength; n >= 1; --n) {
        if ((smallPrimesOnly(n) && n != 5733 && n != 10500) || n == 1936 || n == 143) {
            lengths.push_back(n);
        }
    }
    // The predecessor is looked up after the erase, since erasing invalidates iterators. Both
    // values must be in the table.
    const auto moveAfter = [&lengths](int value, int predecessor) {
        lengths.erase(std::find(lengths.begin(), lengths.end(), value));
        lengths.insert(std::find(lengths.begin(), lengths.end(), predecessor) + 1, value);
    };
    // The table is not strictly descending after these moves, and the lookup takes the first entry
    // that fits: a size of 14500 gives 14336, although 14400 also fits. A binary search would
    // answer differently.
    moveAfter(14336, 14553);
    moveAfter(9604, 9900);
    return lengths;
}

// Start and end are positions in the image in memory, clipped to it; the end is exclusive, so a
// length is end minus start.
int areaStart(float centre, float extentBefore, int offset)
{
    return std::max(0, spotCoordinate(centre - extentBefore, offset));
}
int areaEnd(float centre, float extentAfter, int offset, int length)
{
    return std::min(length, spotCoordinate(centre + extentAfter, offset));
}

// Shrinks one direction's extents by the cut; true when the direction is
// clipped at both edges, so only its transform size can be cut.
bool shrinkExtents(int size, int fitted, int start, int end, int length, float& before, float& after)
{
    const float cut = static_cast<float>(size - fitted);
    // The cut goes to an edge that is free to move. If both are free, the longer extent gives way,
    // and a tie shortens the one before the centre. A size of 103 fitted to 100 takes 3 off one
    // side, and the centre stays put.
    if (start != 0) {
        if (end == length || before >= after) {
            before -= cut;
        } else {
            after -= cut;
        }
        return false;
    }
    if (end < length) {
        after -= cut;
        return false;
    }
    return true;
}

// One direction: the extents shrunk, the area derived again. A direction
// without pixels has nothing to fit (its cut would grow it).
void fitDirection(int& size, int& transformSize, int fitted, int& start, int& end, int length, float centre,
                  float& before, float& after, int offset)
{
    if (size <= 0) {
        transformSize = size;
        return;
    }
    const bool bySize = shrinkExtents(size, fitted, start, end, length, before, after);
    // The area is derived again from the shortened extents with the same rounding as before, so it
    // agrees with what spotWorkingArea would return for the changed spot.
    start = areaStart(centre, before, offset);
    end = areaEnd(centre, after, offset, length);
    size = transformSize = end - start;
    // Clipped at both edges, the area keeps its full size and only the transform length is
    // reduced.
    if (bySize) {
        transformSize = fitted;
    }
}

} // namespace

const std::vector<int>& fftFriendlyLengths()
{
    // Built on the first call and shared by later ones; the language makes this initialisation
    // safe across threads.
    static const std::vector<int> lengths = buildLengths();
    return lengths;
}

int fftFriendlyLength(int size, int tableLength)
{
    if (tableLength < 1) {
        return 1;
    }
    if (size >= kLargestLength) {
        return kLargestLength;
    }
    const std::vector<int>& table = fftFriendlyLengths();
    const int count = std::min(tableLength, static_cast<int>(table.size()));
    // Starts at 1 because entry 0 is the largest length, already handled above. A size of 103
    // gives 100 if tableLength reaches that far; when no entry within the limit fits, the answer
    // is 1.
    for (int i = 1; i < count; ++i) {
        if (table[static_cast<std::size_t>(i)] <= size) {
            return table[static_cast<std::size_t>(i)];
        }
    }
    return 1;
}

SpotArea spotWorkingArea(const SpotWorkingParameters& lp, int width, int height, int cx, int cy)
{
    // A spot wholly outside the image can give an end below its start, so callers have to test the
    // size before allocating.
    SpotArea area;
    area.ystart = areaStart(lp.yc, lp.lyT, cy);
    area.yend = areaEnd(lp.yc, lp.ly, cy, height);
    area.xstart = areaStart(lp.xc, lp.lxL, cx);
    area.xend = areaEnd(lp.xc, lp.lx, cx, width);
    return area;
}

void fitSpotToFftSize(int tableLength, int& bfh, int& bfw, int& bfhr, int& bfwr, SpotWorkingParameters& lp,
                      int fullHeight, int fullWidth, int& xstart, int& ystart, int& xend, int& yend, int cx, int cy)
{
    const int ftsizeH = fftFriendlyLength(bfh, tableLength);
    const int ftsizeW = fftFriendlyLength(bfw, tableLength);
    // The extents are passed by reference, so this call changes the spot in lp as well as the
    // area.
    fitDirection(bfh, bfhr, ftsizeH, ystart, yend, fullHeight, lp.yc, lp.lyT, lp.ly, cy);
    fitDirection(bfw, bfwr, ftsizeW, xstart, xend, fullWidth, lp.xc, lp.lxL, lp.lx, cx);
    if (engineOptionsOrDefaults().verbose) {
        std::printf("Nyst=%i Nyen=%i lp.yc=%f lp.lyT=%f  lp.ly=%f bfh=%i bfhr=%i origH=%i ftsizeH=%i\n", ystart, yend,
                    static_cast<double>(lp.yc), static_cast<double>(lp.lyT), static_cast<double>(lp.ly), bfh, bfhr,
                    fullHeight, ftsizeH);
        std::printf("Nxst=%i Nxen=%i lp.xc=%f lp.lxL=%f  lp.lx=%f bfw=%i bfwr=%i origW=%i ftsizeW=%i\n", xstart, xend,
                    static_cast<double>(lp.xc), static_cast<double>(lp.lxL), static_cast<double>(lp.lx), bfw, bfwr,
                    fullWidth, ftsizeW);
    }
}

} // namespace kxengine
