// The point mapping on lists of points, the bounding box of a mapped
// rectangle, and the auto-fill scale: the largest scale of the output
// coordinates at which the mapped frame still lies inside the source.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/geometry/geometrymapping.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// Clamps v into [0, bound] (NaN to 0); true when it had to move.
bool clampCoordinate(double& v, double bound)
{
    // Written as a negated comparison because a NaN fails every comparison: a plain v < 0.0 test
    // would let it through both checks.
    if (!(v >= 0.0)) {
        v = 0.0;
        return true;
    }
    if (v > bound) {
        v = bound;
        return true;
    }
    return false;
}

} // namespace

// Maps output points to source positions, one list per colour channel, and returns true when at
// least one coordinate had to be clamped. The output lists are cleared first, so points must not
// be one of them.
bool ImageOps::transformPointLists(int W, int H, const PixelCoordinateList& points, PixelCoordinateList& red,
                                   PixelCoordinateList& green, PixelCoordinateList& blue, double scale,
                                   const LensCorrection* correction) const
{
    red.clear();
    green.clear();
    blue.clear();
    const bool lensDistorts = correction && settings->lensProf.UseDistortion;
    // With nothing to correct, the points are copied unclamped and scale is ignored, even a
    // positive one.
    if (!geometricToolApplies(*this) && !lensDistorts) {
        red = points;
        green = points;
        blue = points;
        return false;
    }
    // A scale of zero, below zero or NaN asks for the automatic choice. computeAutoFillScale comes
    // back into this function, but with trial scales above zero, so the recursion ends there.
    if (!(scale > 0.0)) {
        scale = settings->transformOptions.AutoFill ? computeAutoFillScale(W, H, correction) : 1.0;
    }
    const GeometryMapping mapping(*this, W, H, scale, correction);

    const std::size_t count = points.size();
    std::vector<double> x(count);
    std::vector<double> y(count);
    std::vector<double> f(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = points[i].x;
        y[i] = points[i].y;
    }
    mapping.mapPoints(x.data(), y.data(), f.data(), static_cast<int>(count));

    // The channel offsets apply whatever the quality of a later resampling.
    const double offsets[3] = {settings->caCorrection.Red, 0.0, settings->caCorrection.Blue};
    PixelCoordinateList* lists[3] = {&red, &green, &blue};
    for (int c = 0; c < 3; ++c) {
        lists[c]->resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            (*lists[c])[i] = {mapping.sourceX(x[i], f[i], offsets[c]), mapping.sourceY(y[i], f[i], offsets[c])};
        }
    }

    // The clamp call stands left of || so that it runs for every coordinate. With the operands
    // swapped, the first hit would leave all later coordinates outside the picture.
    bool clamped = false;
    for (PixelCoordinateList* list : lists) {
        for (PixelCoordinate& p : *list) {
            clamped = clampCoordinate(p.x, W - 1.0) || clamped;
            clamped = clampCoordinate(p.y, H - 1.0) || clamped;
        }
    }
    return clamped;
}

bool ImageOps::transformRectangle(int W, int H, int x, int y, int w, int h, int& outX, int& outY, int& outW,
                                  int& outH, double scale, const LensCorrection* correction) const
{
    // Both edges are inclusive: x = 0 and w = 100 give right = 99 and midX = 49.
    const int right = x + w - 1;
    const int bottom = y + h - 1;
    const int midX = (2 * x + w - 1) / 2;
    const int midY = (2 * y + h - 1) / 2;
    PixelCoordinateList border{{double(x), double(y)},         {double(x), double(bottom)},
                               {double(right), double(bottom)}, {double(right), double(y)},
                               {double(midX), double(y)},      {double(midX), double(bottom)},
                               {double(x), double(midY)},      {double(right), double(midY)}};
    // About 32 steps per side: w = 100 gives a step of 3 and extra points at 3, 6 .. 96. Below w =
    // 33 the division yields 0, and the minimum of 1 keeps the loop advancing.
    const int stepX = std::max((w - 1) / 32, 1);
    for (int i = x + stepX; i <= right - stepX; i += stepX) {
        border.push_back({double(i), double(y)});
        border.push_back({double(i), double(bottom)});
    }
    const int stepY = std::max((h - 1) / 32, 1);
    for (int j = y + stepY; j <= bottom - stepY; j += stepY) {
        border.push_back({double(x), double(j)});
        border.push_back({double(right), double(j)});
    }

    PixelCoordinateList red;
    PixelCoordinateList green;
    PixelCoordinateList blue;
    const bool clamped = transformPointLists(W, H, border, red, green, blue, scale, correction);

    double minX = red.empty() ? 0.0 : red[0].x;
    double minY = red.empty() ? 0.0 : red[0].y;
    double maxX = minX;
    double maxY = minY;
    for (const PixelCoordinateList* list : {&red, &green, &blue}) {
        for (const PixelCoordinate& p : *list) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    // The mapped points are clamped into the picture; unmapped ones are the
    // rectangle's own integer points.
    outX = static_cast<int>(minX);
    outY = static_cast<int>(minY);
    // Rounds outwards and counts both ends: minX = 2.3 and maxX = 7.1 give outX = 2 and outW = 8 -
    // 2 + 1 = 7.
    outW = static_cast<int>(std::ceil(maxX)) - outX + 1;
    outH = static_cast<int>(std::ceil(maxY)) - outY + 1;
    return clamped;
}

// Bisects between 0.001 and 2.0, taking it that a scale which clamps also clamps when enlarged.
// The interval of 1.999 falls to 0.001 or less after eleven halvings.
double ImageOps::computeAutoFillScale(int W, int H, const LensCorrection* correction) const
{
    // Needed before the search: with no tool active no trial would report clamping, and the result
    // would climb to nearly 2.
    if (!geometricToolApplies(*this) && !(correction && settings->lensProf.UseDistortion)) {
        return 1.0;
    }
    double lo = 0.001;
    double hi = 2.0;
    for (;;) {
        const double x = (hi + lo) * 0.5;
        int outX;
        int outY;
        int outW;
        int outH;
        // The trial maps the border of the full frame; the clamped flag alone decides, and the box
        // is ignored.
        if (!transformRectangle(W, H, 0, 0, W, H, outX, outY, outW, outH, x, correction)) {
            lo = x;
            if (hi - x <= 0.001) {
                break;
            }
        } else {
            hi = x;
            if (x - lo <= 0.001) {
                break;
            }
        }
    }
    // lo is the last scale that fitted, whereas hi may clamp. If no trial fitted, it is still the
    // untested 0.001.
    return lo;
}

} // namespace kxengine
