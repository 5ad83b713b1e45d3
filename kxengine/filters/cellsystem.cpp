/*
 * Derives the factor's pattern from the matrix's start rows, then factors row by row with entries
 * formed from the cell weights.
 */
#include "kxengine/filters/cellsystem.h"

#include "kxengine/core/assertion.h"
#include "kxengine/filters/cellcouplings.h"
#include "kxengine/filters/incompletecholeskyrows.h"

namespace kxengine {

bool factorCellSystem(CellSystem& system, bool plainRows)
{
    KX_ASSERT(system.sixths != nullptr && CellSystem::fits(system.width, system.height));
    const int w = system.width;
    // Same order as CellEntries::diagonal; width 4 gives 0, 1, 3, 4, 5, leaving 2 free for the
    // fill diagonal.
    const int startRows[5] = {0, 1, w - 1, w, w + 1};
    const IncompleteFactorPattern pattern = incompleteFactorPattern(startRows, 5, 1, plainRows);
    KX_ASSERT(static_cast<int>(pattern.t.size()) == CellSystem::factorPlanes);
    CellRowWalk rows(system.sixths, w, system.height);
    // The int product cannot overflow: fits caps it at 0x7fffffff.
    return factorIncompleteRows(w * system.height, pattern, system.factor, rows);
}

} // namespace kxengine
