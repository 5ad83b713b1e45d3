// The hue interval of every link of every Munsell chain at every old chroma
// the correction reads (integer chroma 6..139), computed once from the lines
// when they are filled, so that a lookup compares the hue against one row of
// bounds instead of reading up to 14 lines. Bounds are the floats the walk
// builds itself ((T[a] + T[b]) · weight + addend); a lookup through them gives
// the walk's bits.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kxengine/colour/munsellchains.h"
#include "kxengine/colour/munsellhuetables.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

// Entry u of a line, clamped to its last entry.
inline float munsellEntryAt(int line, int u)
{
    const LUTf& t = munsellHueTables[line];
    return t.data[std::min(static_cast<std::uint32_t>(u), t.lastIndex)];
}

// A bound from the chain's entries T at the old chroma.
inline float munsellBoundValue(const MunsellHueBound& b, const float* t)
{
    return (t[b.a] + t[b.b]) * b.weight + b.addend;
}

constexpr int munsellBoundsFirstChroma = 6;
constexpr int munsellBoundsChromaEnd = 140;
// Links padded to whole groups of four lanes.
constexpr int munsellBoundsWidth = 16;
constexpr int munsellBoundsGroups = munsellBoundsWidth / 4;

struct MunsellBoundsRow {
    alignas(16) float low[munsellBoundsWidth];
    alignas(16) float high[munsellBoundsWidth];
    // Bit i: link i takes part at this old chroma.
    std::uint16_t active;
};

// One chain's bounds: its rows for the old chromas 6..139, and which ends
// include their bound, four links a group (all bits set in a lane that does).
struct MunsellChainBounds {
    const MunsellChain* chain = nullptr;
    const MunsellBoundsRow* rows = nullptr;
    vmask inclusiveLow[munsellBoundsGroups] = {};
    vmask inclusiveHigh[munsellBoundsGroups] = {};

    // The row of integer old chroma u (6..139).
    const MunsellBoundsRow& row(int u) const { return rows[u - munsellBoundsFirstChroma]; }
};

// The bounds of chain index chainIndex (munsellChainIndex), or null when the
// index lies outside the chains or the bounds are not built.
const MunsellChainBounds* munsellChainBounds(int chainIndex);

// Builds every row from the lines as they stand (fillMunsellTables calls it);
// empty lines build no rows. Allocation failure throws std::bad_alloc.
void fillMunsellBounds();

} // namespace ColorMath
} // namespace kxengine
