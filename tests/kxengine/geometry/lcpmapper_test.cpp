// The lens-profile correction: orientation against the sensor, availability
// of its chromatic-aberration correction, its distortion, channel and
// vignetting formulas, the correction of a shot, and the empty store.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "kxengine/geometry/lcpmapper.h"
#include "kxengine/geometry/lensprofilestore.h"
#include "kxengine/params/coarsetransformsettings.h"

using namespace kxengine;

namespace {

// The optical centre falls on (3000, 2000) for a picture of this size, which the vignetting test
// relies on.
constexpr int W = 6000;
constexpr int H = 4000;

// One frame at 24 mm, f/4, 2 m; distortion p0 and the tangential terms
// given, the chromatic models scaling red and blue, a vignetting model.
std::shared_ptr<LensProfile> profileWith(float p0, float p3, float p4, bool fisheye = false)
{
    // Builds a profile of a single frame, so the model a mapper uses can come from nowhere else.
    auto profile = std::make_shared<LensProfile>();
    LensProfileFrame f;
    f.focalLength = 24.f;
    f.focusDistance = 2.f;
    f.aperture = 4.f;
    f.distortion.focalLengthX = f.distortion.focalLengthY = 0.7f;
    f.distortion.params[0] = p0;
    // So small that the tests leave this term out of their expected values without exceeding the
    // tolerance.
    f.distortion.params[1] = 1e-9f;
    f.distortion.params[3] = p3;
    f.distortion.params[4] = p4;
    // The three chromatic models are set alike, so the scale factors assigned below are what sets
    // red and blue apart. Green keeps its initial scale.
    for (LensProfileModel* m : {&f.chromaticRedGreen, &f.chromaticGreen, &f.chromaticBlueGreen}) {
        m->focalLengthX = m->focalLengthY = 0.7f;
        m->params[1] = 1e-9f;
    }
    f.chromaticRedGreen.scaleFactor = 1.001f;
    f.chromaticBlueGreen.scaleFactor = 0.998f;
    f.vignette.focalLengthX = f.vignette.focalLengthY = 0.7f;
    // A negative first coefficient describes light falling off towards the edges, so the
    // correction has to brighten.
    f.vignette.params[0] = -0.4f;
    f.vignette.params[1] = 0.05f;
    profile->frames.push_back(f);
    profile->isFisheye = fisheye;
    return profile;
}

// Asks for the focal length and aperture of the one frame, and by default its distance too.
// Callers vary only vignetting, distance and the two rotations.
LCPMapper mapper(const std::shared_ptr<const LensProfile>& profile, bool vignette, float focusDistance = 2.f,
                 int coarse = 0, int raw = 0)
{
    CoarseTransformSettings coarseTransform;
    coarseTransform.Rotate = coarse;
    return LCPMapper(profile, 24.f, 36.f, focusDistance, 4.f, vignette, false, W, H, coarseTransform, raw);
}

} // namespace

TEST(SensorOrientation, QuarterTurnsSwapAndMirror)
{
    struct Case {
        int coarse;
        int raw;
        int rotation;
        bool swap;
        bool mirrorX;
        bool mirrorY;
    };
    // Columns are the coarse and raw rotation, then the expected rotation, swap, mirrorX and
    // mirrorY. The two angles are added and wrapped into 0 to 359: -90 gives 270 and 0 + 450 gives
    // 90. Sums that are not quarter turns, such as 90 - 1 = 89 or 270 - 5 = 265, are expected as
    // no rotation.
    const Case cases[] = {
        {0, 0, 0, false, false, false},     {90, 0, 90, true, true, false},  {180, 0, 180, false, true, true},
        {270, 0, 270, true, false, true},   {90, -1, 0, false, false, false}, {270, -5, 0, false, false, false},
        {-90, 0, 270, true, false, true},   {0, 450, 90, true, true, false}, {-450, 90, 0, false, false, false},
        {-720, -0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        const SensorOrientation o = sensorOrientation(c.coarse, c.raw);
        EXPECT_EQ(o.rotation, c.rotation) << c.coarse << "+" << c.raw;
        EXPECT_EQ(o.swapXY, c.swap) << c.coarse << "+" << c.raw;
        EXPECT_EQ(o.mirrorX, c.mirrorX) << c.coarse << "+" << c.raw;
        EXPECT_EQ(o.mirrorY, c.mirrorY) << c.coarse << "+" << c.raw;
    }
    // The mapper has to follow the same rule: 90 degrees exchanges its axes, 89 does not.
    EXPECT_TRUE(mapper(profileWith(0, 0, 0), false, 2.f, 90, 0).swapsAxes());
    EXPECT_FALSE(mapper(profileWith(0, 0, 0), false, 2.f, 90, -1).swapsAxes());
}

TEST(LCPMapper, ChromaticAberrationNeedsADistanceAndNoVignettingMapper)
{
    const auto profile = profileWith(0.01f, 0, 0);
    // The same profile gives all three answers, so the vignetting flag and the distance alone
    // decide.
    EXPECT_FALSE(mapper(profile, true).isCACorrectionAvailable());
    EXPECT_FALSE(mapper(profile, false, 0.f).isCACorrectionAvailable());
    EXPECT_TRUE(mapper(profile, false, 2.f).isCACorrectionAvailable());
    // Without it a channel point stays where it is.
    const LCPMapper off = mapper(profile, false, 0.f);
    double x = 123.0;
    double y = 456.0;
    // The last argument is the channel and the two before it are offsets. With no correction
    // available not even rounding may touch the point, hence the exact comparisons.
    off.shiftPointForChannel(x, y, 10, 20, 0);
    EXPECT_EQ(x, 123.0);
    EXPECT_EQ(y, 456.0);
}

TEST(LCPMapper, EmptyProfileAndZeroCoefficientsLeaveThePoint)
{
    // A mapper can be built without a profile and must still be usable.
    const LCPMapper empty = mapper(nullptr, false);
    EXPECT_FALSE(empty.isCACorrectionAvailable());
    EXPECT_FALSE(empty.swapsAxes());
    // Frames without any model: the initial models, which correct nothing.
    auto bare = std::make_shared<LensProfile>();
    bare->frames.push_back(LensProfileFrame());
    const LCPMapper initial = mapper(bare, false);
    for (const LCPMapper* m : {&empty, &initial}) {
        // The points include one outside the picture and the far corner, as a transform may ask
        // for positions beyond the edges.
        for (const auto& p : {std::pair<double, double>{0, 0}, {-1234.5, 77.25}, {5999, 3999}}) {
            double x = p.first;
            double y = p.second;
            // The offsets must cancel out: the point comes back in the coordinates it was given
            // in, apart from rounding.
            m->undistortPoint(x, y, 100, 50);
            EXPECT_NEAR(x, p.first, 1e-9);
            EXPECT_NEAR(y, p.second, 1e-9);
        }
    }
}

TEST(LCPMapper, TangentialTermsExchangeWithTheAxes)
{
    // A point on the horizontal through the optical centre: without the
    // exchange only its y moves (p3 acts on y), with it only its x.
    const auto profile = profileWith(0.f, 0.002f, 0.f);
    for (const bool swap : {false, true}) {
        const LCPMapper m = mapper(profile, false, 2.f, swap ? 90 : 0, 0);
        // Read from each mapper anew, because the origin may change when the axes are exchanged.
        const double ox = m.distortionModel().originX;
        const double oy = m.distortionModel().originY;
        double x = ox + 1500.0;
        double y = oy;
        m.undistortPoint(x, y, 0, 0);
        if (swap) {
            EXPECT_NEAR(y, oy, 1e-6);
            // Half a pixel is the least movement accepted, so a term that was dropped would fail
            // here as well as one applied to the wrong axis.
            EXPECT_GT(std::fabs(x - (ox + 1500.0)), 0.5);
        } else {
            EXPECT_NEAR(x, ox + 1500.0, 1e-6);
            EXPECT_GT(std::fabs(y - oy), 0.5);
        }
    }
}

TEST(LCPMapper, RadialDistortionAndTheChannelScales)
{
    const auto profile = profileWith(0.02f, 0.f, 0.f);
    const LCPMapper m = mapper(profile, false);
    const LensProfileModel& model = m.distortionModel();
    // x' = focal · xd · (1 + p0 r² + …) + origin, radially outward here.
    double x = model.originX + 1000.0;
    double y = model.originY;
    m.undistortPoint(x, y, 0, 0);
    // The formula works on distances divided by the focal length. The point shares the centre's y,
    // so r² is just xd². If focalX were 4000, xd would be 0.25 and the factor 1 + 0.02 * 0.0625 =
    // 1.00125, moving 1000 to 1001.25.
    const double xd = 1000.0 / model.focalX;
    EXPECT_NEAR(x - model.originX, 1000.0 * (1.0 + 0.02 * xd * xd), 1e-3);
    EXPECT_NEAR(y, model.originY, 1e-9);
    // Green stays, red is scaled by its factor, blue by its own.
    const double px = model.originX + 2000.0;
    const double py = model.originY - 500.0;
    double gx = px;
    double gy = py;
    m.shiftPointForChannel(gx, gy, 0, 0, 1);
    EXPECT_NEAR(gx, px, 1e-6);
    EXPECT_NEAR(gy, py, 1e-6);
    double rx = px;
    double ry = py;
    m.shiftPointForChannel(rx, ry, 0, 0, 0);
    // Scaling is about the optical centre: 2000 becomes 2002 and -500 becomes -500.5.
    EXPECT_NEAR(rx - model.originX, 2000.0 * 1.001, 1e-3);
    EXPECT_NEAR(ry - model.originY, -500.0 * 1.001, 1e-3);
    double bx = px;
    double by = py;
    m.shiftPointForChannel(bx, by, 30, 40, 2);
    // The offset is added before scaling and taken off afterwards: (2000 + 30) * 0.998 - 30 =
    // 1995.94. Scaling without the offset would give 1996 and fail.
    EXPECT_NEAR(bx - model.originX, 2000.0 * 0.998 + 30.0 * (0.998 - 1.0), 1e-3);
}

TEST(LCPMapper, FisheyeCentreStaysWhereItIs)
{
    const LCPMapper m = mapper(profileWith(0.05f, 0.f, 0.f, true), false);
    double x = m.distortionModel().originX;
    double y = m.distortionModel().originY;
    m.undistortPoint(x, y, 0, 0);
    // The radius is 0 here. A division by it would give NaN, which compares unequal to everything
    // and would fail these checks.
    EXPECT_EQ(x, m.distortionModel().originX);
    EXPECT_EQ(y, m.distortionModel().originY);
    double off = x + 10.0;
    double same = y;
    m.undistortPoint(off, same, 0, 0);
    // Next to the centre only finite results are required; the amount of movement is not checked.
    EXPECT_TRUE(std::isfinite(off) && std::isfinite(same));
}

TEST(LCPMapper, VignettingBrightensPositiveSamplesByTheInverseSeries)
{
    const LCPMapper m = mapper(profileWith(0.f, 0.f, 0.f), true);
    // For a vignetting mapper this model carries the inverse coefficients used below.
    const LensProfileModel& v = m.distortionModel();
    // 4003 is 4 * 1000 + 3, so a loop working in blocks of four also has to handle three left-over
    // samples.
    const int width = 4003;
    std::vector<float> row(width);
    for (int x = 0; x < width; ++x) {
        // Multiples of 5 are negative, other multiples of 7 are zero, and the rest are positive,
        // so kept and corrected samples sit side by side in the row.
        row[x] = (x % 5 == 0) ? -3.f : (x % 7 == 0 ? 0.f : 1000.f + x);
    }
    const std::vector<float> before = row;
    const int y = 1200;
    m.vignetteRowMono(row.data(), width, y);
    const float yd = (static_cast<float>(y) - v.originY) * v.invFocalY;
    for (int x = 0; x < width; ++x) {
        // Samples at or below zero pass through unchanged.
        if (before[x] <= 0.f) {
            ASSERT_EQ(row[x], before[x]) << x;
            continue;
        }
        // One sample at a time, in the same order of operations.
        const float xd = (static_cast<float>(x) - v.originX) * v.invFocalX;
        const float r2 = xd * xd + yd * yd;
        // The grouping has to mirror the row function, because floats are compared exactly and
        // another order of operations could round differently.
        const float k =
            r2 * (v.vignetteInverse[0] + r2 * (v.vignetteInverse[1] - v.vignetteInverse[2] * r2 +
                                               v.vignetteInverse[3] * (r2 * r2)));
        ASSERT_EQ(row[x], before[x] + before[x] * k) << x;
        // Row 1200 lies away from the centre row 2000, so r2 is above 0 in every column and each
        // positive sample must gain.
        ASSERT_GT(row[x], before[x]) << x;
    }
    // At the optical centre the factor is 1.
    std::vector<float> centre(3001, 500.f);
    m.vignetteRowMono(centre.data(), 3001, 2000);
    EXPECT_EQ(centre[3000], 500.f);
    // The RGB form gives each channel the mono value.
    std::vector<float> rgb(3 * 9, 800.f);
    std::vector<float> mono(9, 800.f);
    m.vignetteRowRgb(rgb.data(), 9, 77);
    m.vignetteRowMono(mono.data(), 9, 77);
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(rgb[3 * x + 1], mono[x]);
    }
}

TEST(ShotProfileCorrection, NeedsAProfileAndAFocalLength)
{
    const auto profile = profileWith(0.02f, 0.f, 0.f);
    geometrytest::ShotMetadata shot;
    shot.focusDistance = 2.f;
    shot.fNumber = 4.0;
    const CoarseTransformSettings coarse;
    // The focal length is still 0 at this point, which alone prevents a correction even though
    // distance and aperture are known.
    EXPECT_EQ(shotProfileCorrection(profile, &shot, W, H, coarse, 0), nullptr);
    shot.focalLength = 24.0;
    EXPECT_EQ(shotProfileCorrection(nullptr, &shot, W, H, coarse, 0), nullptr);
    EXPECT_EQ(shotProfileCorrection(profile, nullptr, W, H, coarse, 0), nullptr);
    // With profile, metadata and focal length present a correction is made. It offers the
    // chromatic part too, since the shot has a focus distance.
    const auto correction = shotProfileCorrection(profile, &shot, W, H, coarse, 0);
    ASSERT_NE(correction, nullptr);
    EXPECT_TRUE(correction->isCACorrectionAvailable());
    EXPECT_TRUE(std::isfinite(correction->distortionModel().focalX));
}

TEST(LensProfileStore, AnswersNoProfileForAnyName)
{
    LensProfileStore& store = LensProfileStore::instance();
    // Every call must give the same object, because the store is shared by the process.
    EXPECT_EQ(&store, &LensProfileStore::instance());
    EXPECT_EQ(store.capacity, 32u);
    EXPECT_EQ(store.findProfile(""), nullptr);
    EXPECT_EQ(store.findProfile("/usr/share/lens.lcp"), nullptr);
}
