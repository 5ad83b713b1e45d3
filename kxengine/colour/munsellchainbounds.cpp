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
    std::vector<MunsellChainBounds> chains;
};

BoundsTable& table()
{
    static BoundsTable t;
    return t;
}

void fillRow(const MunsellChain& chain, int u, MunsellBoundsRow& row)
{
    // Padding lanes hold NaN: no hue lies inside them, and they are never
    // active.
    const float nan = std::numeric_limits<float>::quiet_NaN();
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

} // namespace

const MunsellChainBounds* munsellChainBounds(int chainIndex)
{
    const BoundsTable& t = table();
    if (t.chains.empty() || chainIndex < 0 || chainIndex >= munsellChainCount) {
        return nullptr;
    }
    return &t.chains[static_cast<std::size_t>(chainIndex)];
}

void fillMunsellBounds()
{
    BoundsTable& t = table();
    t.rows.clear();
    t.chains.clear();
    for (int k = 0; k < munsellChainCount; ++k) {
        if (munsellHueTables[munsellChainAt(k).links[0].line].size == 0) {
            return;
        }
    }
    std::vector<MunsellBoundsRow> rows(static_cast<std::size_t>(munsellChainCount) * rowsPerChain);
    std::vector<MunsellChainBounds> chains(munsellChainCount);
    for (int k = 0; k < munsellChainCount; ++k) {
        const MunsellChain& chain = munsellChainAt(k);
        MunsellChainBounds& bounds = chains[static_cast<std::size_t>(k)];
        bounds.chain = &chain;
        bounds.rows = &rows[static_cast<std::size_t>(k) * rowsPerChain];
        for (int i = 0; i < chain.count; ++i) {
            bounds.inclusiveLow[i / 4][i % 4] = chain.links[i].low.inclusive ? -1 : 0;
            bounds.inclusiveHigh[i / 4][i % 4] = chain.links[i].high.inclusive ? -1 : 0;
        }
        for (int u = munsellBoundsFirstChroma; u < munsellBoundsChromaEnd; ++u) {
            fillRow(chain, u, rows[static_cast<std::size_t>(k) * rowsPerChain + (u - munsellBoundsFirstChroma)]);
        }
    }
    // The chains point into the rows' block, which the swap keeps.
    t.rows.swap(rows);
    t.chains.swap(chains);
}

} // namespace ColorMath
} // namespace kxengine
