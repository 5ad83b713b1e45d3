// One correction model of a lens profile: emptiness, blending of two
// models, and preparation for an image (single precision); which models a
// calibration frame offers.
#include "kxengine/geometry/lensprofile.h"

#include "kxengine/core/assertion.h"

namespace kxengine {

// Tangential terms, scale and focal lengths do not count: a model with only params[3] or [4] set
// is still empty.
bool LensProfileModel::isEmpty() const { return params[0] == 0.f && params[1] == 0.f && params[2] == 0.f; }

// Weight 1 gives a and weight 0 gives b, up to rounding.
void LensProfileModel::blend(const LensProfileModel& a, const LensProfileModel& b, float weight)
{
    const auto mix = [weight](float va, float vb) { return (va - vb) * weight + vb; };
    focalLengthX = mix(a.focalLengthX, b.focalLengthX);
    focalLengthY = mix(a.focalLengthY, b.focalLengthY);
    centerX = mix(a.centerX, b.centerX);
    centerY = mix(a.centerY, b.centerY);
    scaleFactor = mix(a.scaleFactor, b.scaleFactor);
    meanError = mix(static_cast<float>(a.meanError), static_cast<float>(b.meanError));
    for (int i = 0; i < 5; ++i) {
        params[i] = mix(a.params[i], b.params[i]);
    }
    const float p0 = params[0];
    const float p1 = params[1];
    const float p2 = params[2];
    // Derived from the blended terms rather than blended, because the inverse is not linear in
    // them. With p0 = 0.1 and p1 = p2 = 0 they are −0.1, 0.01, 0.001 and 0.0001; the third is
    // stored with its sign reversed, as it is subtracted when applied.
    vignetteInverse[0] = -p0;
    vignetteInverse[1] = p0 * p0 - p1;
    vignetteInverse[2] = p0 * p0 * p0 - 2.f * p0 * p1 + p2;
    vignetteInverse[3] = p0 * p0 * p0 * p0 + p1 * p1 + 2.f * p0 * p2 - 3.f * p0 * p0 * p1;
}

void LensProfileModel::prepareForImage(int fullWidth, int fullHeight, float focalLength, float focalLength35mm,
                                       float sensorFormatFactor, bool swapXY, bool mirrorX, bool mirrorY)
{
    const float largerSide = static_cast<float>(fullWidth > fullHeight ? fullWidth : fullHeight);
    if (focalLengthX < 0.f) {
        // Not in the profile: from the shot, relative to a 35 mm frame.
        const float f35 = focalLength35mm < 1.f ? sensorFormatFactor * focalLength : focalLength35mm;
        // This equals f35 / 35: a 50 mm shot with factor 1.5 gives 75 / 35 ≈ 2.14. It overwrites
        // the negative marker, so a later call on the same model keeps this value.
        focalLengthX = focalLengthY = focalLength / (35.f * focalLength / f35);
    }
    const float w = static_cast<float>(fullWidth);
    const float h = static_cast<float>(fullHeight);
    if (!swapXY) {
        // A centre of 0.48 on a width of 6000 lies at 2880, or at 3120 when mirrored.
        originX = w * (mirrorX ? 1.f - centerX : centerX);
        originY = h * (mirrorY ? 1.f - centerY : centerY);
        focalX = focalLengthX * largerSide;
        focalY = focalLengthY * largerSide;
    } else {
        // The image's x axis runs along the sensor's y axis here, so the profile's Y values serve
        // x and the reverse. The mirror flags still refer to the image's axes.
        originX = w * (mirrorX ? 1.f - centerY : centerY);
        originY = h * (mirrorY ? 1.f - centerX : centerX);
        focalX = focalLengthY * largerSide;
        focalY = focalLengthX * largerSide;
    }
    invFocalX = 1.f / focalX;
    invFocalY = 1.f / focalY;
}

bool LensProfileFrame::hasUsableModel(int mode) const
{
    const auto usable = [](const LensProfileModel& m) { return !m.isEmpty() && !m.rejected; };
    switch (mode) {
    case 0:
        return usable(vignette);
    case 1:
        return usable(distortion);
    case 2:
        return usable(chromaticRedGreen) && usable(chromaticGreen) && usable(chromaticBlueGreen);
    default:
        // No value is returned after this call, so the branch relies on it not coming back.
        assertionFailed("false", "kxengine/lcp", __LINE__, __func__);
    }
}

// Chromatic aberration is judged by the green model alone, unlike in filterBadFrames, which
// averages the largest of the three errors.
double LensProfileFrame::referenceError(int mode) const
{
    switch (mode) {
    case 0:
        return vignette.meanError;
    case 1:
        return distortion.meanError;
    default:
        return chromaticGreen.meanError;
    }
}

} // namespace kxengine
