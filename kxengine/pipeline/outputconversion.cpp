// Lab (engine units) to the output colour space: through a Little CMS
// transform into the output profile when the store has one by that name,
// else by formula to sRGB-style encoded values. Float results 0 … 65535.

#include "kxengine/pipeline/outputconversion.h"

#include <lcms2.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QImage>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/hugepageadvice.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/image8.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/pipeline/rgb888conversion.h"
#include "kxengine/pipeline/segmentlookup.h"

// The 8-lane helpers are always inlined into AVX2 code, so no call passes a
// wide vector. The note comes at the end of the file, so it stays off to the
// end.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kxengine {

namespace {

// Cuts a window out of a Lab picture and converts it row by row, with three entry points for float
// planes, a packed 8-bit QImage and an Image8. Each clamps the window first and then asks the
// profile store which route to take. The float and QImage routes share labRowToOutputByFormula,
// which works through a row in eights where AVX2 is available, then in fours, then singly. The
// Image8 route has its own per-pixel formula, using the matrix of the named space.
struct Window {
    int x;
    int y;
    int width;
    int height;
};

// The origin is moved to 0 before the size is shortened, so a negative
// origin keeps the requested size where the picture allows. A window wholly
// outside the picture is empty rather than of negative size.
Window clampWindow(const LabPlanes& lab, int x, int y, int width, int height)
{
    // With a picture 80 wide, x -10 and width 100 become x 0 and width 80.
    Window w{x < 0 ? 0 : x, y < 0 ? 0 : y, width, height};
    // The sum is taken in 64 bits, since a large requested width added to the origin could
    // overflow int.
    if (static_cast<long long>(w.x) + w.width > lab.width) {
        w.width = lab.width - w.x;
    }
    if (static_cast<long long>(w.y) + w.height > lab.height) {
        w.height = lab.height - w.y;
    }
    // An origin past the edge makes the difference negative: x 120 in a picture 100 wide gives
    // -20, which becomes 0.
    if (w.width < 0) {
        w.width = 0;
    }
    if (w.height < 0) {
        w.height = 0;
    }
    return w;
}

// Builds a transform from Lab in the given sample format to float RGB, or returns null when Little
// CMS cannot. The caller must delete the result; the output profile stays open and is not taken
// over.
cmsHTRANSFORM labTransform(cmsHPROFILE output, cmsUInt32Number labFormat, const ColorManagementSettings& cm)
{
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    if (!labProfile) {
        return nullptr;
    }
    // Without the one-pixel cache the transform keeps no state between calls, and without
    // optimisation Little CMS runs the full pipeline rather than a precomputed approximation.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    if (cm.OutputBpc) {
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    }
    // The intent is passed on as a number, so the setting's values have to be those of Little CMS.
    cmsHTRANSFORM transform = cmsCreateTransform(labProfile, labFormat, output, TYPE_RGB_FLT,
                                                 static_cast<cmsUInt32Number>(cm.OutputIntent), flags);
    // A finished transform no longer needs the profiles it was made from.
    cmsCloseProfile(labProfile);
    return transform;
}

inline float encodeClamped(float v)
{
    v = v < 0.f ? 0.f : (v > 65535.f ? 65535.f : v);
    return ColorMath::srgbEncodeClipTable[v];
}

// ColorMath::xyzFromLabVec, the matrix of srgbFromXyzD50 in single
// precision and the 4-lane table lookup of the clamped value, in any lane
// count: the operations of the 4-lane form in its order.
template<typename V>
KX_LANES_INLINE V inverseFLanes(V t)
{
    // Both arms are computed and one is picked per lane: the cube above the boundary, the straight
    // line for the dark end below it.
    return lanes::select(t > ColorMath::inverseFBoundary, t * t * t, (116.f * t - 16.f) * ColorMath::inverseKappaF);
}

// The 4-lane table lookup of v clamped to 0 … 65535 (NaN to the top): plain
// interpolation on the segment, whatever the table's clip flags.
template<typename V>
KX_LANES_INLINE V encodeClampedLanes(const lanes::SegmentTable<V>& encode, V v)
{
    // Adding a number to a zero vector spreads it over all lanes at either width. The operand
    // order decides what a NaN turns into, so the arguments cannot be swapped freely.
    const V x = lanes::larger(V{} + 0.f, lanes::smaller(v, V{} + 65535.f));
    lanes::MaskOf<V> index;
    V offset;
    // A value of 100.25 lies a quarter of the way from entry 100 to entry 101.
    lanes::segmentOf(encode, x, index, offset);
    return lanes::valueOnSegment(encode, index, offset);
}

template<typename V>
KX_LANES_INLINE void formulaGroup(const lanes::SegmentTable<V>& encode, const float* rowL, const float* rowA,
                                  const float* rowB, float* red, float* green, float* blue)
{
    using namespace ColorMath;
    // Dividing by labScale turns engine units into ordinary L*, a* and b*.
    const V lStar = lanes::loadUnaligned<V>(rowL) / labScale;
    const V fy = oneOver116 * lStar + sixteenOver116;
    const V fx = (lanes::loadUnaligned<V>(rowA) / labScale) * oneOver500 + fy;
    const V fz = fy - (lanes::loadUnaligned<V>(rowB) / labScale) * oneOver200;
    const V cx = inverseFLanes(fx) * 65535.f * d50WhiteX;
    const V cz = inverseFLanes(fz) * 65535.f * d50WhiteZ;
    // Y is chosen by L* itself, not by fy as the other two are by their own f. For L* 50, fy is 66
    // / 116 = 0.569 and its cube 0.1842, so cy is about 12071. No white factor appears because the
    // white's Y is 1.
    const V cy = lanes::select(lStar > lightnessBoundary, fy * fy * fy * 65535.f, lStar * 65535.f / kappaF);
    // D50 XYZ to linear sRGB. For white the red row gives about 3.0217 - 1.6169 - 0.4047 = 1.000
    // times 65535. Colours outside sRGB come out negative or above the top and are clamped in the
    // lookup.
    const V r = 3.1338561f * cx - 1.6168667f * cy - 0.4906146f * cz;
    const V g = -0.9787684f * cx + 1.9161415f * cy + 0.033454f * cz;
    const V b = 0.0719453f * cx - 0.2289914f * cy + 1.4052427f * cz;
    lanes::storeUnaligned(red, encodeClampedLanes(encode, r));
    lanes::storeUnaligned(green, encodeClampedLanes(encode, g));
    lanes::storeUnaligned(blue, encodeClampedLanes(encode, b));
}

// Converts whole groups and returns how many pixels that covered; the rest are left to the caller.
// With eight lanes and a width of 12 it returns 8.
template<typename V>
KX_LANES_INLINE int formulaGroups(const float* rowL, const float* rowA, const float* rowB, int width, float* red,
                                  float* green, float* blue)
{
    constexpr int n = lanes::laneCount<V>;
    const lanes::SegmentTable<V> encode = lanes::segmentTable<V>(ColorMath::srgbEncodeClipTable, false);
    int x = 0;
    for (; x + n <= width; x += n) {
        formulaGroup(encode, rowL + x, rowA + x, rowB + x, red + x, green + x, blue + x);
    }
    return x;
}

#if KX_LANES_AVX2
// Keeps the eight-lane instantiation inside a function compiled for AVX2, so it must be called
// only after the processor has been checked.
KX_AVX2 int formulaGroupsAvx2(const float* rowL, const float* rowA, const float* rowB, int width, float* red,
                              float* green, float* blue)
{
    return formulaGroups<vfloat8>(rowL, rowA, rowB, width, red, green, blue);
}
#endif

} // namespace

void labRowToOutputByFormula(const float* rowL, const float* rowA, const float* rowB, int width, float* red,
                             float* green, float* blue, LaneWidth lanes)
{
    // Groups of four from the start of the row take the lane form, the
    // width mod 4 last pixels the scalar one.
    const int grouped = width > 0 ? width & ~3 : 0;
    // A width of 15 gives grouped 12: with AVX2 the first 8 go in one wide group, the next 4 in a
    // narrow one and the last 3 singly. Without AVX2 the twelve go as three narrow groups.
    int x = 0;
#if KX_LANES_AVX2
    // If either test fails x stays 0 and the four-lane call below takes the whole grouped part.
    if (lanes == LaneWidth::Avx2 && avx2Available()) {
        x = formulaGroupsAvx2(rowL, rowA, rowB, grouped, red, green, blue);
    }
#endif
    (void)lanes;
    // The returned count is relative to the shifted pointers, so it is added to x rather than
    // assigned.
    x += formulaGroups<vfloat>(rowL + x, rowA + x, rowB + x, grouped - x, red + x, green + x, blue + x);
    for (; x < width; ++x) {
        float cx, cy, cz, r, g, b;
        ColorMath::xyzFromLab(rowL[x], rowA[x], rowB[x], cx, cy, cz);
        ColorMath::srgbFromXyzD50(cx, cy, cz, r, g, b);
        red[x] = encodeClamped(r);
        green[x] = encodeClamped(g);
        blue[x] = encodeClamped(b);
    }
}

namespace {

} // namespace

Imagefloat* ImageOps::labToOutputImage(const LabPlanes* lab, int x, int y, int width, int height,
                                       const ColorManagementSettings& colorManagement) const
{
    const Window w = clampWindow(*lab, x, y, width, height);
    // Held by a smart pointer so the picture is freed should the allocation check leave by an
    // exception.
    std::unique_ptr<Imagefloat> owned(new Imagefloat(w.width, w.height));
    // An empty window leaves before the allocation check, which is meant for pictures that need
    // storage.
    if (w.width == 0 || w.height == 0) {
        return owned.release();
    }
    checkAllocated(*owned, w.width, w.height, "output picture");
    Imagefloat* image = owned.release();
    adviseHugePages(image->data, 3 * image->planeStride);

    cmsHPROFILE profile = ICCStore::instance()->profileByName(colorManagement.OutputProfile);
    if (profile) {
        cmsHTRANSFORM transform = labTransform(profile, TYPE_Lab_FLT, colorManagement);
        // When no transform can be built, control falls through to the formula, as it does for an
        // unknown profile name.
        if (transform) {
            image->applyColorTransformFromLab(transform, *lab, w.x, w.y);
            cmsDeleteTransform(transform);
            // Little CMS writes float RGB with 1 as full scale; this brings it to the 0 … 65535
            // the formula route produces directly.
            image->scaleToFullRange();
            return image;
        }
    }

    const LaneWidth laneWidth = bestLaneWidth();
    for (int row = 0; row < w.height; ++row) {
        // The row index and column start are offset into the Lab picture, while the output is
        // written from its own origin.
        labRowToOutputByFormula(lab->L[w.y + row] + w.x, lab->a[w.y + row] + w.x, lab->b[w.y + row] + w.x,
                                w.width, image->r(row), image->g(row), image->b(row), laneWidth);
    }
    return image;
}

// The result tells whether the formula applies, not whether a picture was made. False means a
// profile exists and picture is untouched, so another route has to be taken; true can still come
// with a null picture, for an empty window or a failed allocation, and callers must test for that.
bool labToRgb888ByFormula(const LabPlanes* lab, int x, int y, int width, int height,
                          const ColorManagementSettings& colorManagement, QImage& picture)
{
    // Only the lookup counts here: a profile that later yields no transform still gives false.
    if (ICCStore::instance()->profileByName(colorManagement.OutputProfile)) {
        return false;
    }
    const Window w = clampWindow(*lab, x, y, width, height);
    picture = w.width > 0 && w.height > 0 ? newRgb888Picture(w.width, w.height) : QImage();
    if (picture.isNull()) {
        return true;
    }
    adviseHugePages(picture.bits(), static_cast<std::size_t>(picture.sizeInBytes()));
    // One float row per channel, each a whole number of 8-float groups.
    const std::size_t stride = (static_cast<std::size_t>(w.width) + 7) & ~std::size_t(7);
    // For a width of 13 the stride is 16 and the buffer holds 48 floats. It is reused for each
    // row, so a row must be written to the picture before the next is converted.
    std::vector<float> rows(3 * stride);
    float* red = rows.data();
    float* green = red + stride;
    float* blue = green + stride;
    const LaneWidth laneWidth = bestLaneWidth();
    for (int row = 0; row < w.height; ++row) {
        labRowToOutputByFormula(lab->L[w.y + row] + w.x, lab->a[w.y + row] + w.x, lab->b[w.y + row] + w.x,
                                w.width, red, green, blue, laneWidth);
        writeRgb888PictureRow(red, green, blue, picture, row);
    }
    return true;
}

Image8* labToImage8(const LabPlanes* lab, int x, int y, int width, int height,
                    const ColorManagementSettings& colorManagement, bool /*useWorkingSpace*/)
{
    const Window w = clampWindow(*lab, x, y, width, height);
    auto* image = new Image8(w.width, w.height);
    // A width that differs from the one asked for means the picture did not get its storage; it is
    // returned without being written, and the caller has to check its size.
    if (w.width == 0 || w.height == 0 || image->getWidth() != w.width) {
        return image;
    }

    // An empty name and the entry for no profile both stand for sRGB here, so the lookup below can
    // find a profile where the other two functions, which pass the name unchanged, find none.
    std::string name = colorManagement.OutputProfile;
    if (name.empty() || name == "No ICM: sRGB output") {
        name = "sRGB";
    }

    cmsHPROFILE profile = ICCStore::instance()->profileByName(name);
    cmsHTRANSFORM transform = profile ? labTransform(profile, TYPE_Lab_DBL, colorManagement) : nullptr;
    if (transform) {
        // Three interleaved samples per pixel, in the Lab input as well as the RGB output; both
        // buffers hold one row.
        const std::size_t count = 3 * static_cast<std::size_t>(w.width);
        std::unique_ptr<double[]> in(new (std::nothrow) double[count]);
        std::unique_ptr<float[]> out(new (std::nothrow) float[count]);
        if (in && out) {
            for (int row = 0; row < w.height; ++row) {
                const float* rowL = lab->L[w.y + row] + w.x;
                const float* rowA = lab->a[w.y + row] + w.x;
                const float* rowB = lab->b[w.y + row] + w.x;
                for (int i = 0; i < w.width; ++i) {
                    // The double format expects real Lab values: a stored L of 16384 becomes 50.
                    in[3 * i] = rowL[i] / 327.68;
                    in[3 * i + 1] = rowA[i] / 327.68;
                    in[3 * i + 2] = rowB[i] / 327.68;
                }
                cmsDoTransform(transform, in.get(), out.get(), static_cast<cmsUInt32Number>(w.width));
                unsigned char* bytes = image->r(row);
                for (std::size_t k = 0; k < count; ++k) {
                    bytes[k] = outputByteFromUnit(out[k]);
                }
            }
        }
        cmsDeleteTransform(transform);
        return image;
    }

    // Reached when there is no profile or no transform. The primaries follow the named space, but
    // the encoding below is the sRGB curve whatever the name.
    const Matrix3x3& toRgb = ICCStore::instance()->xyzToRgbMatrix(name);
    for (int row = 0; row < w.height; ++row) {
        unsigned char* bytes = image->r(row);
        for (int i = 0; i < w.width; ++i) {
            float cx, cy, cz, r, g, b;
            ColorMath::xyzFromLab(lab->L[w.y + row][w.x + i], lab->a[w.y + row][w.x + i],
                                  lab->b[w.y + row][w.x + i], cx, cy, cz);
            ColorMath::rgbFromXyz(cx, cy, cz, r, g, b, toRgb);
            // The encoded value is truncated to an integer before it is reduced to a byte, so
            // 32767.9 enters as 32767.
            bytes[3 * i] = outputByteFromSample(static_cast<int>(ColorMath::srgbEncodeClipTable[r]));
            bytes[3 * i + 1] = outputByteFromSample(static_cast<int>(ColorMath::srgbEncodeClipTable[g]));
            bytes[3 * i + 2] = outputByteFromSample(static_cast<int>(ColorMath::srgbEncodeClipTable[b]));
        }
    }
    return image;
}

} // namespace kxengine
