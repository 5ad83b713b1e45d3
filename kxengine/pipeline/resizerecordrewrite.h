// After the early resize a job's record describes a picture of another
// size: sizes, radii and strengths are rescaled so that the later stages act
// on the smaller picture as they would have on the full one.
#pragma once

namespace kxengine {

class NoiseCurve;
class ProcessingSettings;

// Rewrites settings for a picture resized by scale (resize and crop switched
// off, post-resize sharpening or scaled radii, noise amounts, median steps,
// demosaic methods) and rebuilds lumaNoiseCurve from the rewritten luma curve.
void rewriteRecordForResize(ProcessingSettings& settings, float scale, NoiseCurve& lumaNoiseCurve);

} // namespace kxengine
