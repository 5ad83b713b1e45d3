// A float table's interpolating lookup over 4 or 8 lanes: lane by lane the
// scalar LUTf::operator[] (clip rules, extension beyond the ends, NaN
// included) of a table of two entries or more. Each lane's two segment ends
// come in one 8-byte load (lanepairs.h) rather than two gathers.
#pragma once

#include "kxengine/LUT.h"
#include "kxengine/core/lanepairs.h"
#include "kxengine/core/vfloat8.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {
namespace lanes {

// What a lookup needs of its table, in lanes, made once outside the loop.
template<typename V>
struct SegmentTable {
    const float* data;
    float maxIndexF;
    V top;
    V first;
    V last;
    bool clipBelow;
    bool clipAbove;
};

// With clipped false the table's clip flags are ignored: the 4-lane
// LUTf::operator[]'s values for indices in 0 … the last index.
template<typename V>
KX_LANES_INLINE SegmentTable<V> segmentTable(const LUTf& table, bool clipped = true)
{
    SegmentTable<V> t;
    t.data = table.data;
    t.maxIndexF = table.maxIndexF;
    t.top = splat<V>(table.maxIndexF > 0.f ? table.maxIndexF : 0.f);
    t.first = splat<V>(table.data[0]);
    t.last = splat<V>(table.data[table.getUpperBound()]);
    t.clipBelow = clipped && (table.getClip() & LUT_CLIP_BELOW) != 0;
    t.clipAbove = clipped && (table.getClip() & LUT_CLIP_ABOVE) != 0;
    return t;
}

// The segment of x in the table: its first index and x's offset into it,
// for indices 0 … the last index (anything else, NaN too, gives some segment
// inside the table). Tables that share their size share the segment.
template<typename V>
KX_LANES_INLINE void segmentOf(const SegmentTable<V>& table, V x, MaskOf<V>& index, V& offset)
{
    const V xc = smaller(larger(x, splat<V>(0.f)), table.top);
    index = truncated(xc);
    offset = x - floatsOf(index);
}

// The table's value on that segment.
template<typename V>
KX_LANES_INLINE V valueOnSegment(const SegmentTable<V>& table, MaskOf<V> index, V offset)
{
    V lo, hi;
    loadPairs(table.data, index, lo, hi);
    return lo + offset * (hi - lo);
}

template<typename V>
KX_LANES_INLINE V lookupSegments(const SegmentTable<V>& table, V x)
{
    // Below 0 and NaN read the first segment, beyond the last index the last.
    const MaskOf<V> below = ~(x >= 0.f);
    const MaskOf<V> above = x > table.maxIndexF;
    const V xc = select(below, V{} + 0.f, select(above, table.top, x));
    const MaskOf<V> i = truncated(xc);
    V lo, hi;
    loadPairs(table.data, i, lo, hi);
    V v = lo + (x - floatsOf(i)) * (hi - lo);
    if (table.clipBelow) {
        v = select(below, table.first, v);
    }
    if (table.clipAbove) {
        v = select(above, table.last, v);
    }
    return v;
}

} // namespace lanes
} // namespace kxengine

#pragma GCC diagnostic pop
