// The lens-profile correction: frame blending and preparation at
// construction, then the distortion, chromatic-aberration and vignetting
// formulas of the profile on full-picture pixels.
#include "kxengine/geometry/lcpmapper.h"

#include <cmath>
#include <cstdio>

#include "kxengine/core/assertion.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/params/coarsetransformsettings.h"
#include "kxengine/sources/framesdata.h"

namespace kxengine {

namespace {

// The tangential pair (tx, ty) of a model: (p4, p3), exchanged with swapXY.
void tangential(const LensProfileModel& m, bool swapXY, double& tx, double& ty)
{
    tx = swapXY ? m.params[3] : m.params[4];
    ty = swapXY ? m.params[4] : m.params[3];
}

// The radial-tangential factor c of normalised (xd, yd).
double radialFactor(const LensProfileModel& m, double tx, double ty, double xd, double yd, double r2)
{
    const double p0 = m.params[0];
    const double p1 = m.params[1];
    const double p2 = m.params[2];
    // Horner form of 1 + p0·r² + p1·r⁴ + p2·r⁶, plus twice the dot product of the point with (tx,
    // ty). With p0 = 0.1, the other parameters 0 and r2 = 0.25 it gives 1.025.
    return ((p2 * r2 + p1) * r2 + p0) * r2 + 1.0 + 2.0 * (yd * ty + xd * tx);
}

} // namespace

SensorOrientation sensorOrientation(int coarseRotation, int rawRotation)
{
    SensorOrientation o;
    if (rawRotation < 0) {
        // Without a raw rotation the coarse rotation is ignored too, and the picture counts as
        // unrotated.
        return o;
    }
    // Long arithmetic and a non-negative remainder: -90 is 270.
    const long long sum = static_cast<long long>(coarseRotation) + rawRotation;
    o.rotation = static_cast<int>(((sum % 360) + 360) % 360);
    // A coarse 270 with a raw 180 sums to 450 and becomes 90, which sets swapXY and mirrorX. 180
    // mirrors both axes without a swap, and 270 swaps and mirrors Y. An angle that is no multiple
    // of 90 sets none of the three flags.
    o.swapXY = o.rotation == 90 || o.rotation == 270;
    o.mirrorX = o.rotation == 90 || o.rotation == 180;
    o.mirrorY = o.rotation == 180 || o.rotation == 270;
    return o;
}

LCPMapper::LCPMapper(const std::shared_ptr<const LensProfile>& profile, float focalLength, float focalLength35mm,
                     float focusDistance, float aperture, bool vignette, bool caWithGreenDistortion, int fullWidth,
                     int fullHeight, const CoarseTransformSettings& coarseTransform, int rawRotation)
    : caWithGreenDistortion(caWithGreenDistortion)
{
    if (!profile) {
        // The members keep their defaults here: caEnabled stays false, so shiftPointForChannel
        // returns its points unchanged, and undistort stops at its focal length test.
        return;
    }
    const SensorOrientation o = sensorOrientation(coarseTransform.Rotate, rawRotation);
    swapXY = o.swapXY;
    if (engineOptions && engineOptions->verbose) {
        std::printf("Vign: %i, fullWidth: %i/%i, focLen %g SwapXY: %i / MirX/Y %i / %i on rot:%i from %i\n",
                    vignette ? 1 : 0, fullWidth, fullHeight, focalLength, swapXY ? 1 : 0, o.mirrorX ? 1 : 0,
                    o.mirrorY ? 1 : 0, o.rotation, rawRotation);
    }
    // Each model is prepared with the same picture size and orientation. shift depends on this, as
    // it normalises a point with one model and scales it back with another. Preparation works on
    // the blended frames, so it has to follow interpolateFrames.
    const auto prepare = [&](LensProfileModel& m) {
        m.prepareForImage(fullWidth, fullHeight, focalLength, focalLength35mm, profile->sensorFormatFactor, swapXY,
                          o.mirrorX, o.mirrorY);
    };
    if (vignette) {
        // The first argument selects the kind of correction: 0 vignetting, 1 distortion, 2
        // chromatic aberration. The vignetting model goes into mainModel, the member that
        // undistort also reads, so one mapper serves either vignetting or the point operations,
        // not both.
        profile->interpolateFrames(0, focalLength, focusDistance, aperture, &mainModel, nullptr, nullptr);
        prepare(mainModel);
        caEnabled = false;
    } else {
        profile->interpolateFrames(1, focalLength, focusDistance, aperture, &mainModel, nullptr, nullptr);
        prepare(mainModel);
        // The order matters: shift takes entry 1 as the green reference and uses the channel
        // number as the index for red (0) and blue (2).
        profile->interpolateFrames(2, focalLength, focusDistance, aperture, &chromaticModels[0],
                                   &chromaticModels[1], &chromaticModels[2]);
        for (LensProfileModel& m : chromaticModels) {
            prepare(m);
        }
        caEnabled = focusDistance > 0.f;
    }
    fisheye = profile->isFisheye;
}

void LCPMapper::undistort(double& x, double& y) const
{
    const LensProfileModel& m = mainModel;
    // A model never prepared (an empty profile) has no focal length to
    // divide by and corrects nothing.
    if (m.focalX == 0.f || m.focalY == 0.f) {
        return;
    }
    if (fisheye) {
        const double u = x - m.originX;
        const double v = y - m.originY;
        const double r = std::sqrt(u * u + v * v);
        // The formula's limit at the optical centre is the point itself.
        if (r == 0.0) {
            // Going on would divide 0 by 0 below and turn the point into NaN.
            return;
        }
        // The angle needs a single focal length, so the geometric mean of the two axes is used;
        // the axes get their own values back when the result is scaled.
        const double f = std::sqrt(static_cast<double>(m.focalX) * m.focalY);
        const double theta = std::atan2(r, f);
        const double t2 = theta * theta;
        // g is the distorted angle divided by the radius, so multiplying u and v by it keeps the
        // direction from the centre. With both focal lengths 1000, both parameters 0 and a point
        // 1000 pixels right of the centre, theta is 0.785 and the source point lies about 785
        // pixels from the centre.
        const double g = theta * (1.0 + t2 * (m.params[0] + m.params[1] * t2)) / r;
        x = u * (m.focalX * g) + m.originX;
        y = g * m.focalY * v + m.originY;
        return;
    }
    // The parameters apply to offsets from the optical centre in units of the focal length, so the
    // pixel position is normalised first and scaled back at the end.
    const double xd = (x - m.originX) / m.focalX;
    const double yd = (y - m.originY) / m.focalY;
    const double r2 = xd * xd + yd * yd;
    double tx;
    double ty;
    tangential(m, swapXY, tx, ty);
    const double c = radialFactor(m, tx, ty, xd, yd, r2);
    // Example with focalX 1000, a point 500 pixels right of the origin, p0 = 0.1 and the other
    // parameters 0: xd is 0.5, r2 is 0.25, c is 1.025, and x ends 512.5 pixels from the origin.
    x = m.focalX * (xd * c + tx * r2) + m.originX;
    y = m.focalY * (yd * c + ty * r2) + m.originY;
}

void LCPMapper::shift(double& x, double& y, int channel) const
{
    // Reached only through shiftPointForChannel, which checks caEnabled first. That flag is set
    // only after the three chromatic models were prepared, and the divisions below rely on that.
    const LensProfileModel& g = chromaticModels[1];
    double xg = (x - g.originX) / g.focalX;
    double yg = (y - g.originY) / g.focalY;
    double tx;
    double ty;
    // Green's own distortion is applied first when asked for, and red and blue then start from the
    // distorted green position. Without it green keeps its place, apart from rounding, and only
    // the other two channels move.
    if (caWithGreenDistortion) {
        const double r2 = xg * xg + yg * yg;
        tangential(g, swapXY, tx, ty);
        const double p0 = g.params[0];
        const double p1 = g.params[1];
        const double p2 = g.params[2];
        const double c = ((p2 * r2 + p1) * r2 + p0) * r2 + 1.0 + 2.0 * (xg * tx + yg * ty);
        // c and r2 were both taken from the position before the change, so overwriting xg here
        // does not disturb the line for yg.
        xg = xg * c + tx * r2;
        yg = yg * c + ty * r2;
    }
    if (channel == 1) {
        x = xg * g.focalX + g.originX;
        y = yg * g.focalY + g.originY;
        return;
    }
    const LensProfileModel& m = chromaticModels[channel];
    // The radius is computed again because the green step may have moved the point.
    const double r2 = xg * xg + yg * yg;
    tangential(m, swapXY, tx, ty);
    const double c = radialFactor(m, tx, ty, xg, yg, r2);
    // The channel's model describes its deviation from green, and scaleFactor adds its difference
    // in size. With a factor of 1.001, the other parameters 0 and the same focal length and origin
    // as green, a point 2000 pixels from the centre moves to 2002.
    x = (xg * c + tx * r2) * m.scaleFactor * m.focalX + m.originX;
    y = (yg * c + ty * r2) * m.scaleFactor * m.focalY + m.originY;
}

void LCPMapper::undistortPoint(double& x, double& y, int cx, int cy) const
{
    x += cx;
    y += cy;
    undistort(x, y);
    x -= cx;
    y -= cy;
}

void LCPMapper::undistortPoints(double* x, double* y, int count, int cx, int cy) const
{
    for (int i = 0; i < count; ++i) {
        undistortPoint(x[i], y[i], cx, cy);
    }
}

void LCPMapper::shiftPointForChannel(double& x, double& y, int cx, int cy, int channel) const
{
    KX_ASSERT(channel >= 0 && channel <= 2);
    if (!caEnabled) {
        return;
    }
    x += cx;
    y += cy;
    shift(x, y, channel);
    x -= cx;
    y -= cy;
}

void LCPMapper::shiftPointsForChannel(double* x, double* y, int count, int cx, int cy, int channel) const
{
    for (int i = 0; i < count; ++i) {
        shiftPointForChannel(x[i], y[i], cx, cy, channel);
    }
}

void LCPMapper::vignetteRowMono(float* row, int width, int y) const
{
    const LensProfileModel& m = mainModel;
    const float c0 = m.vignetteInverse[0];
    const float c1 = m.vignetteInverse[1];
    const float c2 = m.vignetteInverse[2];
    const float c3 = m.vignetteInverse[3];
    // y is constant along a row, so its part of the squared radius is computed once.
    const float yd = (static_cast<float>(y) - m.originY) * m.invFocalY;
    const float yd2 = yd * yd;
    // Returns k = c0·r² + c1·r⁴ − c2·r⁶ + c3·r⁸; the third term is subtracted. A sample s becomes
    // s·(1 + k): with c0 = 0.5, the others 0 and r2 = 0.2, k is 0.1 and 1000 becomes 1100. The
    // vector loop spells out the same operations in the same order, so change both together.
    const auto gain = [&](float x) {
        const float xd = (x - m.originX) * m.invFocalX;
        const float r2 = xd * xd + yd2;
        return r2 * (c0 + r2 * (c1 - c2 * r2 + c3 * (r2 * r2)));
    };
    int x = 0;
    const vfloat zero = F2V(0.f);
    for (; x + 4 <= width; x += 4) {
        const vfloat xv{static_cast<float>(x), static_cast<float>(x + 1), static_cast<float>(x + 2),
                        static_cast<float>(x + 3)};
        const vfloat xd = (xv - F2V(m.originX)) * F2V(m.invFocalX);
        const vfloat r2 = xd * xd + F2V(yd2);
        const vfloat k = r2 * (F2V(c0) + r2 * (F2V(c1) - F2V(c2) * r2 + F2V(c3) * (r2 * r2)));
        const vfloat s = LVFU(row + x);
        // The mask keeps zero, negative and NaN samples as they are, just as the test in the
        // scalar loop does.
        STVFU(row + x, vself(s > zero, s + s * k, s));
    }
    // Handles the last zero to three pixels: for a width of 10 the vector loop covers 0 to 7 and
    // this one 8 and 9.
    for (; x < width; ++x) {
        const float s = row[x];
        if (s > 0.f) {
            row[x] = s + s * gain(static_cast<float>(x));
        }
    }
}

void LCPMapper::vignetteRowRgb(float* row, int width, int y) const
{
    const LensProfileModel& m = mainModel;
    const float yd = (static_cast<float>(y) - m.originY) * m.invFocalY;
    const float yd2 = yd * yd;
    for (int x = 0; x < width; ++x) {
        const float xd = (static_cast<float>(x) - m.originX) * m.invFocalX;
        const float r2 = xd * xd + yd2;
        // The gain depends on the position alone, so the three channels share it. It is the
        // polynomial of vignetteRowMono and has to stay in step with it.
        const float k = r2 * (m.vignetteInverse[0] +
                              r2 * (m.vignetteInverse[1] - m.vignetteInverse[2] * r2 + m.vignetteInverse[3] * (r2 * r2)));
        for (int c = 0; c < 3; ++c) {
            float& s = row[3 * x + c];
            // Each channel is tested by itself: a negative green stays while a positive red of the
            // same pixel is corrected.
            if (s > 0.f) {
                s = s + s * k;
            }
        }
    }
}

void LCPMapper::applyVignetteMono(int width, int height, float** rows) const
{
    // The row index serves as the full-picture y and columns count from 0, so rows must begin at
    // the top left corner of the picture the model was prepared for.
    for (int y = 0; y < height; ++y) {
        vignetteRowMono(rows[y], width, y);
    }
}

void LCPMapper::applyVignetteRgb(int width, int height, float** rows) const
{
    for (int y = 0; y < height; ++y) {
        vignetteRowRgb(rows[y], width, y);
    }
}

std::unique_ptr<LCPMapper> shotProfileCorrection(const std::shared_ptr<const LensProfile>& profile,
                                                 const FramesMetaData* metadata, int fullWidth, int fullHeight,
                                                 const CoarseTransformSettings& coarseTransform, int rawRotation)
{
    const float focalLength = metadata ? static_cast<float>(metadata->getFocalLen(0)) : 0.f;
    // Missing metadata gives a focal length of 0 and ends here, so metadata can be dereferenced
    // below. The negated comparison rejects NaN as well.
    if (!profile || !(focalLength > 0.f)) {
        return nullptr;
    }
    // The two false arguments choose the distortion and chromatic models instead of vignetting,
    // and leave green's distortion out of the channel shift. Distortion then comes from
    // undistortPoint alone.
    return std::make_unique<LCPMapper>(profile, focalLength, static_cast<float>(metadata->getFocalLen35mm(0)),
                                       metadata->getFocusDist(0), static_cast<float>(metadata->getFNumber(0)),
                                       false, false, fullWidth, fullHeight, coarseTransform, rawRotation);
}

} // namespace kxengine
