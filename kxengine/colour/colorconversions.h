// The colour conversions of ColorMath in one include: RGB, XYZ (D50), Lab,
// LCh, u′v′, HSV and HSL in engine units, the matrix products and the row
// forms. Each family has its own header; include just that one where it does.
#pragma once

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/fastsincos.h"
#include "kxengine/colour/hslhsvconversions.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/lchconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/rowconversions.h"
