// Munsell chain bounds: one row of link intervals per chain and old chroma,
// built from the lines exactly as the chain walk builds them.
#include "kxengine/colour/munsellchainbounds.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>


namespace kxengine {
namespace ColorMath {

namespace {

constexpr int rowsPerChain = munsellBoundsChromaEnd - munsellBoundsFirstChroma;

struct BoundsTable {
    std::vector<MunsellBoundsRow> rows; // chain-major; empty until built
    std::uint16_t inclusiveLow[munsellChainCount] = {};
    std::uint16_t inclusiveHigh[munsellChainCount] = {};
};

BoundsTable& table()
{
    static BoundsTable t;
    return t;
}

} // namespace

const MunsellBoundsRow* munsellBoundsRow(int chainIndex, int u)
{
    const BoundsTable& t = table();
    if (t.rows.empty() || chainIndex < 0 || chainIndex >= munsellChainCount || u < munsellBoundsFirstChroma ||
        u >= munsellBoundsChromaEnd) {
        return nullptr;
    }
    return &t.rows[static_cast<std::size_t>(chainIndex) * rowsPerChain + (u - munsellBoundsFirstChroma)];
}

std::uint16_t munsellInclusiveLowBits(int chainIndex)
{
    return table().inclusiveLow[chainIndex];
}

std::uint16_t munsellInclusiveHighBits(int chainIndex)
{
    return table().inclusiveHigh[chainIndex];
}

void fillMunsellBounds()
{
    BoundsTable& t = table();
    t.rows.clear();
    for (int k = 0; k < munsellChainCount; ++k) {
        if (munsellHueTables[munsellChainAt(k).links[0].line].size == 0) {
            return;
        }
    }
    std::vector<MunsellBoundsRow> rows(static_cast<std::size_t>(munsellChainCount) * rowsPerChain);
    // Padding lanes hold NaN: no hue lies inside them, and they are never active.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < munsellChainCount; ++k) {
        const MunsellChain& chain = munsellChainAt(k);
        std::uint16_t low = 0;
        std::uint16_t high = 0;
        for (int i = 0; i < chain.count; ++i) {
            low |= static_cast<std::uint16_t>(chain.links[i].low.inclusive ? 1u << i : 0u);
            high |= static_cast<std::uint16_t>(chain.links[i].high.inclusive ? 1u << i : 0u);
        }
        t.inclusiveLow[k] = low;
        t.inclusiveHigh[k] = high;
        for (int u = munsellBoundsFirstChroma; u < munsellBoundsChromaEnd; ++u) {
            MunsellBoundsRow& row = rows[static_cast<std::size_t>(k) * rowsPerChain + (u - munsellBoundsFirstChroma)];
            std::fill(row.low, row.low + munsellBoundsWidth, nan);
            std::fill(row.high, row.high + munsellBoundsWidth, nan);
            float entries[munsellChainMaxLength];
            for (int i = 0; i < chain.count; ++i) {
                entries[i] = munsellEntryAt(chain.links[i].line, u);
            }
            row.active = 0;
            for (int i = 0; i < chain.count; ++i) {
                const MunsellChainLink& link = chain.links[i];
                row.low[i] = munsellBoundValue(link.low, entries);
                row.high[i] = munsellBoundValue(link.high, entries);
                if (u >= link.oldChromaMin && u <= link.oldChromaMax) {
                    row.active = static_cast<std::uint16_t>(row.active | (1u << i));
                }
            }
        }
    }
    t.rows.swap(rows);
}

} // namespace ColorMath
} // namespace kxengine
