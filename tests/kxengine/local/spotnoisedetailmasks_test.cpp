// The masks of the noise and detail tools steer their merges: on a picture
// of a dark and a bright half (engine Lab), a lightness mask that covers the
// dark half keeps it out of the impulse and denoise merges and steers the
// detail-levels chroma merge. Also the sharpening box's fill and the hold at
// black of the exposure's Laplacian rebuild.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/local/poissonreconstruction.h"
#include "kxengine/local/spotworkingparameters.h"
#include "twohalvespicture.h"

using namespace spottest;

namespace {

class SpotNoiseDetailMasks : public SpotToolTest {
protected:
    SpotNoiseDetailMasks() { spot().Extents = {900, 900, 900, 900}; }

    HalfChanges changes()
    {
        const LabPlanes before = twoHalves();
        LabPlanes after(before);
        run(after);
        EXPECT_TRUE(allFinite(after));
        return changesByHalf(before, after);
    }

    void noiseTools(const char* target)
    {
        spot().BlurNoiseEnabled = true;
        spot().BlurRadius = 1.0; // no blur
        spot().BlurMaskTarget = target;
        spot().BlurNoiseLLMaskCurve = kDarkMask;
        spot().BlurNoiseScope2 = 20;
    }
};

} // namespace

// The impulse merge always weighs by the mask; the denoise merge does unless
// the mask is for the blur only. Where the mask covers, the scope (20) sees
// the masked colour, far from the reference, and leaves the lightness alone.
TEST_F(SpotNoiseDetailMasks, NoiseMergesFollowTheMaskTarget)
{
    struct Case {
        const char* name;
        bool impulse; // else the chroma denoise
        const char* target;
        bool mask;
        bool darkChanges;
    };
    const Case cases[] = {
        {"impulse without mask", true, "blur", false, true},
        {"impulse, mask for the blur", true, "blur", true, false},
        {"impulse, mask for the noise", true, "nois", true, false},
        {"denoise without mask", false, "nois", false, true},
        {"denoise, mask for the noise", false, "nois", true, false},
        {"denoise, mask for both", false, "all", true, false},
        {"denoise, mask for the blur", false, "blur", true, true},
    };
    for (const Case& c : cases) {
        spot() = LocalAdjustmentSpot();
        spot().Extents = {900, 900, 900, 900};
        noiseTools(c.target);
        spot().BlurNoiseMaskEnabled = c.mask;
        if (c.impulse) {
            spot().ImpulseNoiseThreshold = 60;
        } else {
            spot().DenoiseChromaFine = 60.0;
        }
        const HalfChanges h = changes();
        EXPECT_GT(h.bright, 50) << c.name;
        if (c.darkChanges) {
            EXPECT_GT(h.dark, 20) << c.name;
        } else {
            EXPECT_EQ(h.dark, 0) << c.name;
        }
    }
}

// The chroma pass's merge weighs by the mask as the lightness merge does:
// where the mask covers, both see the masked colour, out of scope at 20 and
// at 30, so the two scopes give the same colours there and the lightness is
// kept. Weighed by the plain picture, the dark half lies in the ramp of both
// scopes and their colours would differ.
TEST_F(SpotNoiseDetailMasks, DetailLevelsChromaPassWeighsByTheMask)
{
    spot().DetailLevelsEnabled = true;
    spot().LevelMultipliers = {1.6, 1.6, 1.3, 1.0, 1.0, 1.0};
    spot().DetailLevelsValue2 = 1.0; // chroma strength
    spot().DetailLevelsMaskEnabled = true;
    spot().DetailLevelsLLMaskCurve = kDarkMask;
    const LabPlanes before = twoHalves(false);
    LabPlanes narrow(before);
    spot().DetailLevelsScope = 20;
    run(narrow);
    LabPlanes wide(before);
    spot().DetailLevelsScope = 30;
    run(wide);
    EXPECT_TRUE(allFinite(narrow));
    EXPECT_TRUE(allFinite(wide));
    const HalfChanges fromPicture = changesByHalf(before, narrow);
    EXPECT_EQ(fromPicture.dark, 0);
    EXPECT_GT(fromPicture.darkChroma, 500); // the chroma pass ran there
    EXPECT_GT(fromPicture.bright, 1000);
    const HalfChanges byScope = changesByHalf(narrow, wide);
    EXPECT_EQ(byScope.darkChroma, 0);
}

namespace {

class SpotSharpeningBox : public SpotToolTest {};

} // namespace

// The sharpening box is filled from the picture up to its last column and
// row: zeros there would sharpen a false edge into the spot's right and
// bottom border. A flat picture stays flat up to those edges.
TEST_F(SpotSharpeningBox, FlatPictureStaysFlatUpToTheSpotsRightAndBottomEdges)
{
    spot().SharpenEnabled = true;
    spot().SharpenRadius = 1.5;
    spot().SharpenContrast = 0; // sharpen flat areas too
    LabPlanes flat(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            flat.L[y][x] = 20000.f;
            flat.a[y][x] = 1000.f;
            flat.b[y][x] = -500.f;
        }
    }
    LabPlanes picture(flat);
    run(picture);
    float largest = 0.f;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            largest = std::max(largest, std::abs(picture.L[y][x] - flat.L[y][x]));
            ASSERT_EQ(picture.a[y][x], flat.a[y][x]);
            ASSERT_EQ(picture.b[y][x], flat.b[y][x]);
        }
    }
    EXPECT_LT(largest, 1.f);
    // The same spot sharpens a textured picture: the tool ran.
    const LabPlanes textured = texturedPicture();
    LabPlanes sharpened(textured);
    run(sharpened);
    EXPECT_GT(changesByZone(textured, sharpened, left(500), top(500), right(500), bottom(500)).inside, 1000);
}

// The exposure's Laplacian rebuild, matched to its reference's mean and
// deviation, can fall below 0 (here one dark pixel on a bright ground,
// matched to a low, spread reference): it is held at 0, so the logarithm the
// exposure takes next always has a value. Elsewhere it is the rebuild.
TEST(SpotExposureRebuild, ResultBelowBlackIsHeldAtZero)
{
    constexpr int n = 32;
    constexpr int count = n * n;
    std::vector<float> in(count, 30000.f);
    in[16 * n + 16] = 0.f;
    std::vector<float> reference(count);
    for (int k = 0; k < count; ++k) {
        reference[k] = k % 2 == 0 ? 0.f : 200.f; // mean 100, deviation 100
    }
    std::vector<float> out(count, -1.f);
    ASSERT_TRUE(poissonReconstructPlain(reference.data(), in.data(), out.data(), n, n, 0.f, 1.f));
    // The whole Laplacian gives the input back up to a constant, so the
    // match is 100 + (in - mean) 100 / deviation.
    double mean = 0.0;
    for (float v : in) {
        mean += v;
    }
    mean /= count;
    double variance = 0.0;
    for (float v : in) {
        variance += (v - mean) * (v - mean);
    }
    const double deviation = std::sqrt(variance / count);
    for (int k = 0; k < count; ++k) {
        const double expected = 100.0 + (in[k] - mean) * 100.0 / deviation;
        ASSERT_TRUE(std::isfinite(out[k])) << k;
        EXPECT_NEAR(out[k], std::max(expected, 0.0), 0.5) << k;
    }
    EXPECT_LT(100.0 - mean * 100.0 / deviation, -3000.0); // the dark pixel's rebuild
    EXPECT_EQ(out[16 * n + 16], 0.f);
}
