// The curve through which histograms map sample values: the colour tables'
// 65536-entry sRGB decode table (values 0 … 65535), defined with them in
// kxengine/colour/histogramcurve.cpp.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

const LUT<float>& getHistogramCurve();

} // namespace kxengine
