#include "kxengine/filters/tilestatistics.h"

#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

// Sum of term(v) over the tile: four columns at a time into four lane sums,
// the rest of each row into one scalar sum.
template <typename Term>
float sumOverTile(const float* const* plane, int top, int left, int size, Term term)
{
    vfloat lanes = F2V(0.f);
    float rest = 0.f;
    for (int y = top; y < top + size; ++y) {
        const float* row = plane[y] + left;
        int x = 0;
        for (; x + 3 < size; x += 4) {
            lanes += term(LVFU(row + x));
        }
        for (; x < size; ++x) {
            rest += term(row[x]);
        }
    }
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + rest;
}

} // namespace

float meanOfTile(const float* const* plane, int top, int left, int size)
{
    const float sum = sumOverTile(plane, top, left, size, [](auto v) { return v; });
    return sum / static_cast<float>(size * size);
}

float varianceOfTile(const float* const* plane, int top, int left, int size, float mean)
{
    const float sum = sumOverTile(plane, top, left, size, [mean](auto v) {
        const auto d = v - mean;
        return d * d;
    });
    return sum / (static_cast<float>(size * size) * mean);
}

} // namespace kxengine
