// The gamma/slope transfer table of the spot masks: 65536 entries, entry i
// the encoding of i / 65535 by a gamma with a linear toe, stored as
// clamp(v 65535, 0, 65535) 0.5, so that the entries run 0 .. 32767.5 and a
// mask lightness (0 .. 32768) reads it at twice its value.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

// The encoding of gamma g and toe slope s: s x up to the break, else
// (1 + offset) x^(1/g) - offset, the two joined with the same slope
// (ColorMath::solveGammaCurve). A slope that cannot meet the power part
// leaves the plain power; g = 1 with slope 0 is the identity. A gamma that is
// not a positive number counts as 1. table is (re)allocated.
void fillGammaSlopeLut(double gamma, double slope, LUTf& table);

} // namespace kxengine
