// The unsharp-mask steps of sharpening: the difference from the blurred
// lightness, shaped by the four-point threshold and scaled by the amount,
// added where the contrast mask lets it, optionally limited to the range of
// the neighbourhood (halo control).
//
// Common rules: planes are W x H row tables of lightness on the engine's
// 0 .. 32768 scale; the destination is changed in place and differs from
// the blurred and source planes. The difference d = source - blurred enters
// the threshold as min(|d|, 2000) (the response is 0 from 2000 on with the
// default points). Single precision.
#pragma once

#include "kxengine/params/sharpeningsettings.h"

namespace kxengine {

// destination += threshold(min(|d|, 2000), amount x d / 100) x mask at every
// pixel, four at a time; with a gate plane (appearance J, 0 .. 100) only
// where 8 < J < 92, one at a time.
void applyUnsharpMask(float** destination, const float* const* blurred, const float* const* source,
                      const float* const* mask, int W, int H, const SharpeningSettings& settings,
                      const float* const* gate = nullptr);

// The same with over- and undershoot beyond the 3 x 3 neighbourhood of a
// smoothed source cut to (100 - HalocontrolAmount) %. The two-pixel frame is
// left alone; nothing happens when H < 5 or W <= 4. At the start of each row
// the two columns not yet seen count as 0 in the neighbourhood range.
void unsharpMaskWithHaloControl(float** destination, const float* const* blurred, const float* const* source,
                                const float* const* mask, int W, int H, const SharpeningSettings& settings);

} // namespace kxengine
