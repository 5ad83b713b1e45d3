// Whole-picture conversions between working RGB (Imagefloat) and LabPlanes,
// engine units, through D50 XYZ with the working space's matrices. Nothing is
// clamped.

#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

// The image sets the loop bounds, so lab must have at least its width and height. The name selects
// the matrix and has to match the space the picture is in, as nothing here checks it.
void ImageOps::rgbToLab(const Imagefloat* image, LabPlanes* lab, const std::string& workingProfileName) const
{
    float toXyz[3][3];
    // The matrix is fetched and narrowed to float once, ahead of the pixel loops.
    ColorMath::toSinglePrecision(ICCStore::instance()->rgbToXyzMatrix(workingProfileName), toXyz);

    const int width = image->getWidth();
    const int height = image->getHeight();
    for (int y = 0; y < height; ++y) {
        const float* red = image->r(y);
        const float* green = image->g(y);
        const float* blue = image->b(y);
        float* rowL = lab->L[y];
        float* rowA = lab->a[y];
        float* rowB = lab->b[y];
        for (int x = 0; x < width; ++x) {
            float cx, cy, cz;
            // Each pixel passes through XYZ in locals, and the Lab values go straight into the
            // three planes.
            ColorMath::xyzFromRgbF(red[x], green[x], blue[x], cx, cy, cz, toXyz);
            ColorMath::labFromXyz(cx, cy, cz, rowL[x], rowA[x], rowB[x]);
        }
    }
}

// The way back from rgbToLab, which needs the same profile name to return to the same space. Here
// too the image sets the bounds, and lab must cover them.
void ImageOps::labToRgb(const LabPlanes* lab, Imagefloat* image, const std::string& workingProfileName) const
{
    float toRgb[3][3];
    ColorMath::toSinglePrecision(ICCStore::instance()->xyzToRgbMatrix(workingProfileName), toRgb);
    vfloat toRgbV[3][3];
    // Copies each coefficient into all lanes once, so the row loop need not do it for every group;
    // the scalar matrix stays in use for the row ends.
    ColorMath::splatMatrix(toRgb, toRgbV);

    const int width = image->getWidth();
    const int height = image->getHeight();
    for (int y = 0; y < height; ++y) {
        const float* rowL = lab->L[y];
        const float* rowA = lab->a[y];
        const float* rowB = lab->b[y];
        float* red = image->r(y);
        float* green = image->g(y);
        float* blue = image->b(y);
        int x = 0;
        // Runs only while four whole pixels remain: at width 10 it handles 0 to 3 and 4 to 7, and
        // the loop below takes 8 and 9. Reading or writing a full group there would pass the end
        // of the row.
        for (; x + 3 < width; x += 4) {
            vfloat cx, cy, cz, vr, vg, vb;
            ColorMath::xyzFromLabVec(LVFU(rowL + x), LVFU(rowA + x), LVFU(rowB + x), cx, cy, cz);
            ColorMath::rgbFromXyzVec(cx, cy, cz, vr, vg, vb, toRgbV);
            STVFU(red + x, vr);
            STVFU(green + x, vg);
            STVFU(blue + x, vb);
        }
        for (; x < width; ++x) {
            float cx, cy, cz;
            ColorMath::xyzFromLab(rowL[x], rowA[x], rowB[x], cx, cy, cz);
            ColorMath::rgbFromXyzF(cx, cy, cz, red[x], green[x], blue[x], toRgb);
        }
    }
}

} // namespace kxengine
