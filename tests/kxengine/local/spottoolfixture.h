// One spot on a small Lab picture, run through the spot driver as the render
// runs it (references first, then the spot), for the tests of single spot
// tools: a textured, coloured picture and comparisons by zone.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace spottest {

using namespace kxengine;

constexpr int W = 160;
constexpr int H = 120;

// Lightness texture with fine noise-like detail, colour varying across.
inline LabPlanes texturedPicture()
{
    LabPlanes lab(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int grain = ((x * 73 + y * 151) ^ (x * y)) % 17;
            lab.L[y][x] = 9000.f + 60.f * x + 40.f * y + 300.f * ((x * 7 + y * 3) % 5) + 150.f * grain;
            lab.a[y][x] = -2000.f + 30.f * x + 40.f * (grain - 8);
            lab.b[y][x] = 1500.f - 25.f * y;
        }
    }
    return lab;
}

inline bool samePixel(const LabPlanes& a, const LabPlanes& b, int y, int x)
{
    return a.L[y][x] == b.L[y][x] && a.a[y][x] == b.a[y][x] && a.b[y][x] == b.b[y][x];
}

// Pixels that differ inside [x0, x1) x [y0, y1) and outside it.
struct ZoneChanges {
    int inside = 0;
    int outside = 0;
};
inline ZoneChanges changesByZone(const LabPlanes& a, const LabPlanes& b, int x0, int y0, int x1, int y1)
{
    ZoneChanges c;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!samePixel(a, b, y, x)) {
                (x >= x0 && x < x1 && y >= y0 && y < y1 ? c.inside : c.outside) += 1;
            }
        }
    }
    return c;
}

inline bool allFinite(const LabPlanes& a)
{
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!std::isfinite(a.L[y][x]) || !std::isfinite(a.a[y][x]) || !std::isfinite(a.b[y][x])) {
                return false;
            }
        }
    }
    return true;
}

class SpotToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    // One spot at the centre, extents 500 / 2000 each.
    SpotToolTest() : ops(&settings)
    {
        settings.localAdjustments.Enabled = true;
        settings.localAdjustments.Spots.resize(1);
        spot().Extents = {500, 500, 500, 500};
    }

    LocalAdjustmentSpot& spot() { return settings.localAdjustments.Spots[0]; }

    void run(LabPlanes& picture, int scale = 1, const int* previews = nullptr)
    {
        LabPlanes reserved(picture);
        LabPlanes lastOriginal(picture);
        curves.buildCurves(spot());
        ops.computeSpotReferences(0, &picture, &picture, 0, 0, picture.width, picture.height, scale,
                                  references.hueBlurred, references.chromaBlurred, references.lightnessBlurred,
                                  references.hue, references.chroma, references.lightness, references.structure,
                                  references.meanLuminance, curves.denoiseLevelCurve(),
                                  curves.denoiseLevelCurveInUse());
        const int none[15] = {};
        float retinex[8] = {};
        ops.processSpot(2, 0, nullptr, &picture, &picture, &reserved, &lastOriginal, 0, 0, picture.width,
                        picture.height, scale, curves, references, false, previews ? previews : none, retinex);
    }

    // The spot's rectangle in this picture for extents e (of 2000) around the
    // centre: the transition zone lies inside it.
    static int left(int e) { return W / 2 - e * W / 2000; }
    static int right(int e) { return W / 2 + e * W / 2000 + 1; }
    static int top(int e) { return H / 2 - e * H / 2000; }
    static int bottom(int e) { return H / 2 + e * H / 2000 + 1; }

    ProcessingSettings settings;
    ImageOps ops;
    SpotCurveSet curves;
    SpotReferences references;
};

} // namespace spottest
