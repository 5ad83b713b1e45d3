// The lens correction of one transform, as the resampling sees it: output
// points mapped back to source points (distortion, and per colour channel
// for lateral chromatic aberration) and vignetting corrected in place.
//
// Shared rules: points are in the coordinates of the picture being produced;
// (cx, cy) is that picture's offset in the full picture for which the
// correction was prepared. Every point operation adds (cx, cy), maps, and
// subtracts (cx, cy) again. Channels are 0 red, 1 green, 2 blue. The
// operations are const: one correction may be read from any thread.
#pragma once

namespace kxengine {

class LensCorrection {
public:
    LensCorrection() = default;
    LensCorrection(const LensCorrection&) = delete;
    LensCorrection& operator=(const LensCorrection&) = delete;
    virtual ~LensCorrection() = default;

    virtual void undistortPoint(double& x, double& y, int cx, int cy) const = 0;
    virtual bool isCACorrectionAvailable() const = 0;
    virtual void shiftPointForChannel(double& x, double& y, int cx, int cy, int channel) const = 0;
    // rows: one float per pixel (mono) or red, green, blue interleaved (RGB);
    // every row is read through its own pointer.
    virtual void applyVignetteMono(int width, int height, float** rows) const = 0;
    virtual void applyVignetteRgb(int width, int height, float** rows) const = 0;

    // The same as undistortPoint and shiftPointForChannel on count points:
    // one call per row of the transform instead of one per pixel.
    // Implementations override them with a loop over their own mapping.
    virtual void undistortPoints(double* x, double* y, int count, int cx, int cy) const
    {
        for (int i = 0; i < count; ++i) {
            undistortPoint(x[i], y[i], cx, cy);
        }
    }
    virtual void shiftPointsForChannel(double* x, double* y, int count, int cx, int cy, int channel) const
    {
        for (int i = 0; i < count; ++i) {
            shiftPointForChannel(x[i], y[i], cx, cy, channel);
        }
    }
};

} // namespace kxengine
