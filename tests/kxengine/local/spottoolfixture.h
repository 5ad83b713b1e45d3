// One spot on a small Lab picture, run through the spot driver as the render
// runs it (references first, then the spot), for the tests of single spot
// tools: a textured, coloured picture and comparisons by zone; and the test
// photo, in engine Lab or rendered whole by the processing job.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/renderjobsupport.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"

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

// Whether the two pictures (of one size) hold the same samples.
inline bool samePicture(const LabPlanes& a, const LabPlanes& b)
{
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!samePixel(a, b, y, x)) {
                return false;
            }
        }
    }
    return true;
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

// The references of spot 0 measured on `measured`, as the render measures
// them before the spot.
inline void measureReferences(ImageOps& ops, const LabPlanes& measured, int scale, const SpotCurveSet& curves,
                              SpotReferences& references)
{
    ops.computeSpotReferences(0, &measured, &measured, 0, 0, measured.width, measured.height, scale,
                              references.hueBlurred, references.chromaBlurred, references.lightnessBlurred,
                              references.hue, references.chroma, references.lightness, references.structure,
                              references.meanLuminance, curves.denoiseLevelCurve(), curves.denoiseLevelCurveInUse());
}

// Spot 0 on picture in place, the picture before any spot (and before this
// one) being before; previews null for none.
inline void processFirstSpot(ImageOps& ops, LabPlanes& picture, const LabPlanes& before, int callMode, int scale,
                             const SpotCurveSet& curves, SpotReferences& references, const int* previews = nullptr)
{
    LabPlanes reserved(before);
    LabPlanes lastOriginal(before);
    const int none[15] = {};
    float retinex[8] = {};
    ops.processSpot(callMode, 0, nullptr, &picture, &picture, &reserved, &lastOriginal, 0, 0, picture.width,
                    picture.height, scale, curves, references, false, previews ? previews : none, retinex);
}

constexpr const char* kPhotoPath = "tests/kxengine/wavelets/data/chelsea.png";

// The test photo in engine Lab (sRGB decoded by a 2.2 power), or null.
inline std::unique_ptr<LabPlanes> photoInLab(const ImageOps& ops)
{
    const QImage photo = QImage(kPhotoPath).convertToFormat(QImage::Format_RGB888);
    if (photo.isNull()) {
        return nullptr;
    }
    Imagefloat rgb(photo.width(), photo.height());
    const auto decoded = [](uchar v) { return 65535.f * std::pow(v / 255.f, 2.2f); };
    for (int y = 0; y < photo.height(); ++y) {
        const uchar* row = photo.constScanLine(y);
        for (int x = 0; x < photo.width(); ++x) {
            rgb.r(y, x) = decoded(row[3 * x]);
            rgb.g(y, x) = decoded(row[3 * x + 1]);
            rgb.b(y, x) = decoded(row[3 * x + 2]);
        }
    }
    auto lab = std::make_unique<LabPlanes>(photo.width(), photo.height());
    ops.rgbToLab(&rgb, lab.get(), "sRGB");
    return lab;
}

// The test photo as the processing job opens it.
inline const QImage& photoRgb32()
{
    static const QImage picture = QImage(kPhotoPath).convertToFormat(QImage::Format_RGB32);
    return picture;
}

// The whole photo rendered by the processing job with settings; empty when
// it did not open or render.
inline QImage renderPhoto(const ProcessingSettings& settings)
{
    QImage picture = photoRgb32();
    int error = -1;
    StdImageSource* source = openImageSource(&picture, "chelsea.png", false, &error);
    EXPECT_NE(source, nullptr);
    if (!source) {
        return QImage();
    }
    const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, settings, true));
    source->releaseReference();
    EXPECT_EQ(outcome.pictures.size(), 1u);
    return outcome.pictures.empty() ? QImage() : outcome.pictures[0];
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

    void run(LabPlanes& picture, int scale = 1, const int* previews = nullptr, int callKind = 2)
    {
        const LabPlanes before(picture);
        curves.buildCurves(spot());
        measureReferences(ops, picture, scale, curves, references);
        processFirstSpot(ops, picture, before, callKind, scale, curves, references, previews);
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
