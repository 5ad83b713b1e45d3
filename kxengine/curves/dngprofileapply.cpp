// Applying a DNG camera profile to a whole camera-RGB picture: the camera
// matrix for the white balance, blended between the two calibrations by
// temperature, and the hue/saturation map in ProPhoto HSV on the way to the
// working space.
#include "kxengine/curves/dngcameraprofile.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/whitebalance.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"

namespace kxengine {

namespace {

// Turns the white balance into one camera-to-XYZ matrix and runs the picture through it. The
// balance gives a camera neutral, the neutral gives the white's chromaticity by iteration, and
// that white's temperature sets how the two calibrations mix. The resulting matrix is joined with
// the working-space matrix, with a detour through ProPhoto when a hue/saturation map is used. All
// matrix steps that can fail come before the first pixel is written, which is how a failed apply
// leaves the picture as it was.
constexpr double d50x = 0.3457, d50y = 0.3585;

bool allFinite(const DngMatrix& m)
{
    for (const auto& row : m) {
        for (double v : row) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// A preferred illuminant without its own matrix falls back to the other one, so asking for 1 with
// only colorMatrix2 present gives colorMatrix2. With both present and no preference, the weight
// comes from the temperature of (x, y), which makes the result depend on the white being sought.
DngMatrix DngCameraProfile::interpolateColorMatrix(double x, double y, int preferredIlluminant) const
{
    if (preferredIlluminant == 1) {
        return hasColorMatrix1 ? colorMatrix1 : colorMatrix2;
    }
    if (preferredIlluminant == 2) {
        return hasColorMatrix2 || !hasColorMatrix1 ? colorMatrix2 : colorMatrix1;
    }
    if (hasColorMatrix1 && hasColorMatrix2) {
        const double weight = calibrationWeight(temperatureFromXy(x, y), temperature1, temperature2);
        return blendMatrices(colorMatrix1, colorMatrix2, weight);
    }
    return hasColorMatrix1 ? colorMatrix1 : colorMatrix2;
}

// Fixed-point search: the matrix depends on the white and the white on the matrix, so it starts at
// D50 and repeats. With a preferred illuminant the matrix is constant, and the second pass
// normally repeats the first result and ends the loop.
bool DngCameraProfile::whiteXyFromNeutral(const DngVector& neutral, int preferredIlluminant, double& x,
                                          double& y) const
{
    double cx = d50x, cy = d50y;
    for (int pass = 1; pass <= 30; ++pass) {
        DngMatrix inverse;
        if (!matrixInverse3(interpolateColorMatrix(cx, cy, preferredIlluminant), inverse)) {
            return false;
        }
        const DngVector xyz = multiply(inverse, neutral);
        const double sum = xyz[0] + xyz[1] + xyz[2];
        // A sum that is zero, negative or NaN has no usable chromaticity, so the search goes back
        // to D50 instead of dividing by it.
        const double nx = sum > 0.0 ? xyz[0] / sum : d50x;
        const double ny = sum > 0.0 ? xyz[1] / sum : d50y;
        if (std::fabs(nx - cx) + std::fabs(ny - cy) < 1e-7) {
            x = nx, y = ny;
            return true;
        }
        // An estimate still moving after 30 passes may be swinging between two values, so the
        // midpoint of the last two is taken and counts as success.
        if (pass == 30) {
            x = (cx + nx) / 2.0, y = (cy + ny) / 2.0;
            return true;
        }
        cx = nx, cy = ny;
    }
    return true;
}

bool DngCameraProfile::cameraMatrixForWhiteBalance(const WhiteBalanceModel& whiteBalance,
                                                   const DngVector& preMultipliers,
                                                   const DngMatrix& cameraWhiteBalanceMatrix,
                                                   int preferredIlluminant, DngMatrix& cameraToXyz) const
{
    // 1-3. The camera's neutral under the white balance.
    DngVector multipliers;
    whiteBalance.multipliersFromTemperature(whiteBalance.temperature, whiteBalance.green, whiteBalance.equal,
                                            multipliers[0], multipliers[1], multipliers[2]);
    DngMatrix whiteBalanceInverse;
    if (!matrixInverse3(cameraWhiteBalanceMatrix, whiteBalanceInverse)) {
        return false;
    }
    const DngMatrix toCamera = multiply(whiteBalanceInverse, srgbToXyzD50Matrix());
    DngVector neutral = multiply(toCamera, multipliers);
    // The multipliers already applied to the camera data are divided out, so the neutral is in the
    // same scale as the samples the matrix will meet.
    for (int i = 0; i < 3; ++i) {
        neutral[i] /= preMultipliers[i];
    }
    // Only the ratios matter for the chromaticity; scaling puts the largest channel at 1, so (0.5,
    // 1.0, 0.8) stays and (1, 2, 1.6) becomes the same.
    const double largest = std::max({neutral[0], neutral[1], neutral[2]});
    for (double& n : neutral) {
        n /= largest;
    }

    // 4-6. The white's chromaticity and the calibrations it selects.
    double x = d50x, y = d50y;
    if (!whiteXyFromNeutral(neutral, preferredIlluminant, x, y)) {
        return false;
    }
    bool f1 = hasForwardMatrix1, f2 = hasForwardMatrix2;
    bool c1 = hasColorMatrix1, c2 = hasColorMatrix2;
    double weight = 1.0;
    // A preference drops the other calibration only if the preferred one exists. Forward and
    // colour matrices are decided separately, so a profile may use forward matrix 2 with colour
    // matrix 1.
    if (preferredIlluminant == 1) {
        f2 = f1 ? false : f2;
        c2 = c1 ? false : c2;
    } else if (preferredIlluminant == 2) {
        f1 = f2 ? false : f1;
        c1 = c2 ? false : c1;
    } else if ((c1 && c2) || (f1 && f2)) {
        weight = calibrationWeight(temperatureFromXy(x, y), temperature1, temperature2);
    }
    const DngMatrix colorMatrix =
        c1 && c2 ? blendMatrices(colorMatrix1, colorMatrix2, weight) : (c1 ? colorMatrix1 : colorMatrix2);

    // 7. The white's XYZ.
    x = std::clamp(x, 0.000001, 0.999999);
    // Keeps y above zero for the division below and x + y below 1 so that Z stays positive. D50
    // (0.3457, 0.3585) gives a white of about (0.964, 1, 0.825).
    y = std::clamp(y, 0.000001, 0.999999);
    if (x + y > 0.999999) {
        const double scale = 0.999999 / (x + y);
        x *= scale, y *= scale;
    }
    const DngVector white{x / y, 1.0, (1.0 - x - y) / y};

    // 8. Camera to XYZ, by the forward matrices or by Bradford adaptation.
    DngMatrix cameraXyz;
    // The forward matrix maps white-balanced camera values to XYZ. Dividing by the camera's
    // response to the white supplies that balance, and the inverse of the product then runs from
    // XYZ to camera, the same direction as the Bradford branch.
    if (f1 || f2) {
        const DngMatrix forward = !f1                         ? forwardMatrix2
                                  : (!f2 || weight >= 1.0)    ? forwardMatrix1
                                  : weight <= 0.0             ? forwardMatrix2
                                                              : blendMatrices(forwardMatrix1, forwardMatrix2, weight);
        DngMatrix whiteInverse, product;
        if (!matrixInverse3(diagonal(multiply(colorMatrix, white)), whiteInverse)
            || !matrixInverse3(multiply(forward, whiteInverse), product)) {
            return false;
        }
        cameraXyz = product;
    } else {
        // Without a forward matrix, D50 XYZ is adapted to the actual white in Bradford space, then
        // taken to camera by the colour matrix. The gains are held to 0.1..10 so that an extreme
        // white cannot blow up a channel.
        const DngMatrix& bradford = bradfordMatrix();
        DngMatrix bradfordInverse;
        if (!matrixInverse3(bradford, bradfordInverse)) {
            return false;
        }
        DngVector w1 = multiply(bradford, DngVector{d50x, d50y, 0.2958});
        DngVector w2 = multiply(bradford, white);
        DngVector adapt;
        for (int i = 0; i < 3; ++i) {
            w1[i] = std::max(w1[i], 0.0);
            w2[i] = std::max(w2[i], 0.0);
            adapt[i] = std::clamp(w1[i] <= 0.0 ? 10.0 : w2[i] / w1[i], 0.1, 10.0);
        }
        cameraXyz = multiply(colorMatrix, multiply(bradfordInverse, multiply(diagonal(adapt), bradford)));
    }

    // 9-10. Rows normalised to a white of (1, 1, 1), then back to XYZ.
    DngMatrix rgb = multiply(cameraXyz, srgbToXyzD50Matrix());
    // Each row is divided by its sum so that equal RGB gives equal camera values and neutrals stay
    // neutral. This also removes any overall scale left in a row by the steps above.
    for (auto& row : rgb) {
        const double sum = row[0] + row[1] + row[2];
        for (double& v : row) {
            v /= sum;
        }
    }
    DngMatrix rgbInverse;
    // A row sum of zero shows up here as infinity or NaN and is stopped before the inversion.
    if (!allFinite(rgb) || !matrixInverse3(rgb, rgbInverse)) {
        return false;
    }
    cameraToXyz = multiply(srgbToXyzD50Matrix(), rgbInverse);
    return allFinite(cameraToXyz);
}

// Unlike the colour matrices, the maps are weighted directly by the white balance temperature, not
// by the white found from the neutral. A lone first map serves every preference, and weights at or
// beyond 0 and 1 return one map unblended.
std::vector<HueSatMapEntry> DngCameraProfile::hueSatMapForWhiteBalance(const WhiteBalanceModel& whiteBalance,
                                                                       int preferredIlluminant) const
{
    if (hueSatMap1.empty()) {
        return {};
    }
    if (hueSatMap2.empty() || preferredIlluminant == 1) {
        return hueSatMap1;
    }
    if (preferredIlluminant == 2) {
        return hueSatMap2;
    }
    const double weight = calibrationWeight(whiteBalance.temperature, temperature1, temperature2);
    if (weight >= 1.0) {
        return hueSatMap1;
    }
    if (weight <= 0.0) {
        return hueSatMap2;
    }
    return blendHueSatMaps(hueSatMap1, hueSatMap2, static_cast<float>(weight));
}

bool DngCameraProfile::apply(Imagefloat* image, int preferredIlluminant, const std::string& workingSpace,
                             const WhiteBalanceModel& whiteBalance, const DngVector& preMultipliers,
                             const DngMatrix& cameraWhiteBalanceMatrix, bool applyHueSatMap) const
{
    if (!image) {
        return false;
    }
    const DngMatrix xyzToWorking = dngMatrixFrom(ICCStore::instance()->xyzToRgbMatrix(workingSpace));
    DngMatrix cameraToXyz;
    if (!cameraMatrixForWhiteBalance(whiteBalance, preMultipliers, cameraWhiteBalanceMatrix, preferredIlluminant,
                                     cameraToXyz)) {
        return false;
    }
    const std::vector<HueSatMapEntry> map = hueSatMapForWhiteBalance(whiteBalance, preferredIlluminant);
    const int width = image->getWidth(), height = image->getHeight();

    if (!map.empty() && applyHueSatMap) {
        float toProPhoto[3][3], toWorking[3][3];
        // Both conversions are folded into one matrix each, once per picture, leaving two matrix
        // products and one lookup per pixel.
        dngMatrixToFloat(multiply(xyzToProPhotoMatrix(), cameraToXyz), toProPhoto);
        dngMatrixToFloat(multiply(xyzToWorking, proPhotoToXyzMatrix()), toWorking);
        for (int y = 0; y < height; ++y) {
            float *r = image->r(y), *g = image->g(y), *b = image->b(y);
            for (int x = 0; x < width; ++x) {
                float R = r[x], G = g[x], B = b[x];
                ColorMath::rgbFromXyzF(R, G, B, R, G, B, toProPhoto);
                // HSV has no meaning for negative components, so such a pixel skips the map and
                // gets only the matrices. NaN fails the test too.
                if (R >= 0.f && G >= 0.f && B >= 0.f) {
                    float H, s, v;
                    dngHsvFromRgb(R, G, B, H, s, v);
                    lookupHueSatTable(hueSatInfo, map.data(), H, s, v);
                    dngRgbFromHsv(H, s, v, R, G, B);
                }
                ColorMath::rgbFromXyzF(R, G, B, R, G, B, toWorking);
                r[x] = R, g[x] = G, b[x] = B;
            }
        }
        return true;
    }
    // With no map to apply, camera RGB goes straight to the working space in a single product.
    float toWorking[3][3];
    dngMatrixToFloat(multiply(xyzToWorking, cameraToXyz), toWorking);
    for (int y = 0; y < height; ++y) {
        float *r = image->r(y), *g = image->g(y), *b = image->b(y);
        for (int x = 0; x < width; ++x) {
            ColorMath::rgbFromXyzF(r[x], g[x], b[x], r[x], g[x], b[x], toWorking);
        }
    }
    return true;
}

} // namespace kxengine
