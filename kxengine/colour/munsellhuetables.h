// Munsell hue lines: for one Munsell hue at one Munsell value, the Lab hue
// angle h = atan2(b, a) (radians, D50) at each integer chroma C*. 197 lines,
// entries 0..196 of the colour table set; filled once at start-up, then only
// read, by integer index, by the Munsell hue lookup.
#pragma once

#include <cstdint>

#include "kxengine/LUT.h"

namespace kxengine {

// A line as up to three straight pieces over the chroma index j:
//   piece 0: start + slope·(j − 5),  6 <= j <= 44 (to 49 in a 50-entry line)
//   piece 1: start + slope·(j − 45), 45 <= j <= 84 (to 89 in a 90-entry line)
//   piece 2: start + slope·(j − 85), 85 <= j
// Entries 0..5 and those past lastFilled hold 0; the lookup starts at chroma 6
// and never reads past its index limit.
struct MunsellLinePiece {
    double start;
    double slope;
};

struct MunsellLineParams {
    std::uint8_t zone;        // hue zone 1..4 that the line serves
    std::uint8_t bandLow;     // the L* bands it takes part in: bandLow <= L* < bandHigh
    std::uint8_t bandHigh;
    std::uint8_t pieceCount;  // pieces known; 0 while the line is not yet derived
    std::uint16_t entries;    // 50, 90 or 140, always above the lookup's index limit
    std::uint16_t lastFilled; // last entry written by the pieces
    MunsellLinePiece pieces[3];
};

namespace ColorMath {

constexpr int munsellLineCount = 197;

// Line k is entry k of the colour table set (defined with the set). Each holds
// `entries` floats with both clip flags.
extern LUTf munsellHueTables[munsellLineCount];

// The parameters of every line, in line order (munsellhuelines_data.cpp,
// generated). A line whose pieces are not yet derived holds quiet NaN from
// entry 6 on, so no lookup interval built from it can hold a hue: colours on
// its hues are left uncorrected instead of being turned by made-up values.
extern const MunsellLineParams munsellLineData[munsellLineCount];

// Line 0..196; fatal assertion outside.
const MunsellLineParams& munsellLineParams(int line);

// True when the line's pieces cover every entry it fills.
bool munsellLineDerived(int line);

// Sizes every line (its entry count, both clip flags) and writes it from its
// parameters. Called by initTables after the working tables; calling it again
// rebuilds the lines in place.
void fillMunsellTables();

} // namespace ColorMath
} // namespace kxengine
