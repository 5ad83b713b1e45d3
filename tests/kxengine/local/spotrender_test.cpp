// Spots through whole renders: records holding one, two and three spots run
// through the processing job on its worker thread, as the application runs
// a preview, and change the picture only where their tools act.
#include <gtest/gtest.h>

#include <QImage>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/renderjobsupport.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"

using namespace kxengine;

namespace {

constexpr int W = 240;
constexpr int H = 160;

// Texture and colour across the picture, and a band of saturated red that
// leaves the gamut limits of the colour-shift step.
QImage photo()
{
    QImage picture(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const int texture = ((x * 5) ^ (y * 3)) & 31;
            row[x] = qRgb(20 + (200 * x) / W + texture / 2, 30 + (180 * y) / H, 200 - (150 * x) / W);
            if (y >= 70 && y < 90) {
                row[x] = qRgb(250, 10 + texture / 4, 5);
            }
        }
    }
    return picture;
}

QImage render(const ProcessingSettings& settings)
{
    QImage picture = photo();
    int error = -1;
    StdImageSource* source = openImageSource(&picture, "photo.png", false, &error);
    EXPECT_NE(source, nullptr);
    const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, settings, true));
    source->releaseReference();
    EXPECT_EQ(outcome.pictures.size(), 1u);
    return outcome.pictures.empty() ? QImage() : outcome.pictures[0];
}

ProcessingSettings withSpots(std::vector<LocalAdjustmentSpot> spots)
{
    ProcessingSettings settings;
    settings.localAdjustments.Enabled = true;
    settings.localAdjustments.Spots = std::move(spots);
    return settings;
}

// A spot around (x, y) of the picture, extents in 1/2000 of its size.
LocalAdjustmentSpot spotAt(int x, int y, int extent)
{
    LocalAdjustmentSpot spot;
    spot.CenterX = x * 2000 / W - 1000;
    spot.CenterY = y * 2000 / H - 1000;
    spot.Extents = {extent, extent, extent, extent};
    return spot;
}

// Pixels that differ, and whether all of them lie in the rectangle.
struct Changes {
    int count = 0;
    bool inside = true;
};

Changes changesBetween(const QImage& a, const QImage& b, int x0, int y0, int x1, int y1)
{
    Changes c;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++c.count;
                c.inside = c.inside && x >= x0 && x < x1 && y >= y0 && y < y1;
            }
        }
    }
    return c;
}

class SpotRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

TEST_F(SpotRender, OneSpotWithoutToolsRendersThePictureUnchanged)
{
    const QImage plain = render(ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    const QImage spotted = render(withSpots({spotAt(120, 80, 600)}));
    EXPECT_EQ(spotted, plain);
}

TEST_F(SpotRender, TwoSpotsOneOutsideThePictureOneThatCannotBeDecoded)
{
    const QImage plain = render(ProcessingSettings());
    LocalAdjustmentSpot outside = spotAt(120, 80, 300);
    outside.CenterX = 6000;
    outside.SpotFlag4 = true;
    outside.CommonMaskEnabled = true;
    LocalAdjustmentSpot broken = spotAt(120, 80, 300);
    broken.SpotFlag4 = true;
    broken.Extents = {300, 300};
    const QImage spotted = render(withSpots({outside, broken}));
    EXPECT_EQ(spotted, plain);
}

TEST_F(SpotRender, ThreeSpotsActOnlyInsideTheirShapes)
{
    const QImage plain = render(ProcessingSettings());
    // Colour shift around the red band's left part, then a common mask with
    // a lightness blend on the right, then an excluding spot that takes the
    // common mask's change back in its own core.
    LocalAdjustmentSpot colourShift = spotAt(60, 80, 250);
    colourShift.SpotFlag4 = true;
    LocalAdjustmentSpot commonMask = spotAt(180, 50, 250);
    commonMask.CommonMaskEnabled = true;
    commonMask.CommonMaskFlag3 = true;
    commonMask.CommonMaskBlend = 0.3;
    commonMask.CommonMaskSoftRadius = 0.0;
    commonMask.CommonMaskLLCurve = {1.0, 0.0, 0.4, 0.35, 0.35, 1.0, 0.4, 0.35, 0.35};
    const QImage two = render(withSpots({colourShift, commonMask}));
    // Each acts, and only inside the two spots' rectangles (30 x 20 pixels
    // around their centres).
    const Changes left = changesBetween(plain, two, 0, 0, 120, H);
    const Changes right = changesBetween(plain, two, 120, 0, W, H);
    EXPECT_GT(left.count, 50);
    EXPECT_GT(right.count, 50);
    const Changes all = changesBetween(plain, two, 29, 29, 212, 101);
    EXPECT_TRUE(all.inside);

    LocalAdjustmentSpot excluding = spotAt(180, 50, 120);
    excluding.SpotMethod = "exc";
    excluding.ExcludeScope = 100;
    const QImage three = render(withSpots({colourShift, commonMask, excluding}));
    // The excluding spot's centre comes back (close) to the plain render.
    const QRgb back = three.pixel(180, 50);
    const QRgb original = plain.pixel(180, 50);
    EXPECT_LE(std::abs(qRed(back) - qRed(original)), 2);
    EXPECT_LE(std::abs(qGreen(back) - qGreen(original)), 2);
    EXPECT_NE(two.pixel(180, 50), original);
    // Outside the excluding spot the two-spot render stands.
    EXPECT_TRUE(changesBetween(two, three, 180 - 16, 50 - 11, 180 + 16, 50 + 11).inside);
}
