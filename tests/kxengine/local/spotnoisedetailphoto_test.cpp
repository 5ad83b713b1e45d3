// The noise-and-detail spot tools on a real photo through the processing
// job: one spot per tool, each changing pixels inside its spot and none
// outside its transition zone.
#include <gtest/gtest.h>

#include <QImage>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotmergescope.h"
#include "kxengine/local/spotworkingparameters.h"
#include "spottoolfixture.h"

using namespace kxengine;

namespace {

using spottest::renderPhoto;

// Each extent is a share of the picture size: 220 / 2000 is 11 percent, so the spot spans roughly
// 22 percent of the width and of the height and leaves plenty of picture outside it.
constexpr int kExtent = 220; // of 2000

struct Tool {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*enable)(LocalAdjustmentSpot&);
};

const Tool kTools[] = {
    {"blur", [](LocalAdjustmentSpot& s) {
         s.BlurNoiseEnabled = true;
         s.BlurRadius = 6.0;
     }},
    {"noise", [](LocalAdjustmentSpot& s) {
         s.BlurNoiseEnabled = true;
         // A radius of 1.0 means no blur, so the changes counted come from the noise and not from
         // the blur that shares this group.
         s.BlurRadius = 1.0;
         s.BlurNoiseInt2 = 30;
     }},
    {"denoise", [](LocalAdjustmentSpot& s) {
         s.BlurNoiseEnabled = true;
         s.BlurRadius = 1.0;
         s.DenoiseChromaFine = 60.0;
         s.BlurNoiseWaveletCurve1 = {1.0, 0.0, 0.2, 0.35, 0.35, 1.0, 0.2, 0.35, 0.35};
     }},
    {"sharpening", [](LocalAdjustmentSpot& s) {
         s.SharpenEnabled = true;
         s.SharpenRadius = 1.2;
     }},
    {"dehaze", [](LocalAdjustmentSpot& s) {
         s.RetinexEnabled = true;
         s.DehazeStrength = 60;
     }},
    {"retinex", [](LocalAdjustmentSpot& s) {
         s.RetinexEnabled = true;
         s.RetinexValue1 = 70.0;
         s.RetinexValue2 = 30.0;
     }},
};

class SpotNoiseDetailPhoto : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

TEST_F(SpotNoiseDetailPhoto, EachToolChangesItsSpotOnly)
{
    // The baseline goes through the same job with default settings, so whatever the rest of the
    // processing does is equal in both images and cancels out in the comparison.
    const QImage plain = renderPhoto(ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    const int W = plain.width();
    const int H = plain.height();
    const int cx = W / 2 + W / 6;
    const int cy = H / 2 - H / 8;
    for (const Tool& tool : kTools) {
        LocalAdjustmentSpot spot;
        // Turns a pixel position into the record's scale from -1000 to 1000 around the middle.
        // With W = 600, cx is 300 + 100 = 400, and 400 * 2000 / 600 - 1000 gives 333 in integer
        // arithmetic.
        spot.CenterX = cx * 2000 / W - 1000;
        spot.CenterY = cy * 2000 / H - 1000;
        spot.Extents = {kExtent, kExtent, kExtent, kExtent};
        tool.enable(spot);
        ProcessingSettings settings;
        settings.localAdjustments.Enabled = true;
        settings.localAdjustments.Spots = {spot};
        const QImage spotted = renderPhoto(settings);
        ASSERT_EQ(spotted.size(), plain.size()) << tool.name;
        SpotWorkingParameters lp;
        const LocwavCurve curve;
        // Decoded with the size of the rendered image, so the zones line up with its pixels. A
        // failed decode would leave no usable zones, hence the assertion.
        ASSERT_EQ(decodeSpotParameters(0, W, H, settings.localAdjustments, lp, false, SpotPreviewSelectors{}, curve,
                                       false),
                  SpotDecodeStatus::Decoded);
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                if (spotted.pixel(x, y) != plain.pixel(x, y)) {
                    int zone;
                    float t;
                    // This call takes y before x, unlike pixel(x, y) above; the zeros are the
                    // offsets of an area that starts at the picture's corner.
                    mergeTransition(lp, y, x, 0, 0, zone, t);
                    ++(zone == kSpotOutside ? outside : inside);
                }
            }
        }
        EXPECT_GT(inside, 100) << tool.name;
        EXPECT_EQ(outside, 0) << tool.name;
    }
}
