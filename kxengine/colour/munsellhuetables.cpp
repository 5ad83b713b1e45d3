// Fills the Munsell hue lines from their piecewise-linear parameters.
#include "kxengine/colour/munsellhuetables.h"

#include <algorithm>
#include <limits>

#include "kxengine/colour/munsellchainbounds.h"
#include "kxengine/core/assertion.h"

namespace kxengine {
namespace ColorMath {

namespace {

constexpr int firstChroma = 6;
constexpr int pieceOrigin[3] = {5, 45, 85};

// The first piece runs to the end of a 50-entry line and the second to the
// end of a 90-entry one, so short lines need fewer pieces.
int pieceOf(int j, int entries)
{
    if (j <= (entries == 50 ? 49 : 44)) {
        return 0;
    }
    return j <= (entries == 90 ? 89 : 84) ? 1 : 2;
}

int lastFilledEntry(const MunsellLineParams& p)
{
    return std::min<int>(p.lastFilled, p.entries - 1);
}

} // namespace

const MunsellLineParams& munsellLineParams(int line)
{
    KX_ASSERT(line >= 0 && line < munsellLineCount);
    return munsellLineData[line];
}

bool munsellLineDerived(int line)
{
    const MunsellLineParams& p = munsellLineParams(line);
    const int last = lastFilledEntry(p);
    return last < firstChroma || p.pieceCount > pieceOf(last, p.entries);
}

void fillMunsellTables()
{
    const float notDerived = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < munsellLineCount; ++k) {
        const MunsellLineParams& p = munsellLineData[k];
        LUTf& line = munsellHueTables[k];
        const int entries = p.entries;
        line.allocate(entries, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
        const int last = lastFilledEntry(p);
        for (int j = 0; j < entries; ++j) {
            float value = 0.f;
            if (j >= firstChroma && j <= last) {
                const int piece = pieceOf(j, entries);
                if (piece < p.pieceCount) {
                    const MunsellLinePiece& q = p.pieces[piece];
                    value = static_cast<float>(q.start + q.slope * static_cast<double>(j - pieceOrigin[piece]));
                } else {
                    value = notDerived;
                }
            }
            line.data[j] = value;
        }
    }
    fillMunsellBounds();
}

} // namespace ColorMath
} // namespace kxengine
