/*
 * Hands out the shared sRGB decode table by reference, without copying.
 */
#include "kxengine/core/histogramcurve.h"

#include "kxengine/colour/colortableset.h"

namespace kxengine {

const LUT<float>& getHistogramCurve() { return ColorMath::srgbDecodeTable; }

} // namespace kxengine
