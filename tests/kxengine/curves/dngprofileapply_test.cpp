// A camera profile on a whole camera-RGB picture: the camera's white comes
// out neutral in every working space by every matrix path, the calibrations
// blend by temperature whichever comes first in the file, the hue/saturation
// maps mix by the white balance, and a singular matrix skips the profile.
#include "kxengine/curves/dngcameraprofile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/whitebalance.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "tests/kxengine/curves/dngprofilefiles.h"

using namespace kxengine;
using namespace dngtest;

namespace {

// Applies loaded camera profiles to one-row pictures and compares the pixels with expected
// colours, or asks the profile directly for its blended matrices and maps. The profiles are built
// from two calibrations, a warm and a cool one, written to small DCP files in either order.
// Because matrix, map and illuminant code change places together, both orders describe the same
// camera and must give the same result. The preferred argument is 0 to blend by white balance, and
// 1 or 2 to pick one calibration.
class DngProfileApply : public testing::Test {
protected:
    static void SetUpTestSuite() { ColorMath::initTables(); }
};

// The matrices ending in A go with illuminant code 17 (light A), those ending in D with code 21
// (D65).
const Nine cmA{0.7024, -0.1554, -0.0476, -0.4123, 1.1652, 0.2751, -0.0587, 0.1542, 0.6066};
const Nine cmD{0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};
// The rows of both forward matrices sum to 0.9642, 1.0000 and 0.8252, the D50 white: 0.6486 +
// 0.2167 + 0.0989 = 0.9642. Camera (1, 1, 1) therefore lands on white, which the neutral test
// depends on.
const Nine fmA{0.6486, 0.2167, 0.0989, 0.2431, 0.8318, -0.0749, 0.0360, -0.2029, 0.9921};
const Nine fmD{0.7008, 0.1879, 0.0755, 0.2830, 0.8052, -0.0882, 0.0286, -0.1260, 0.9226};

std::unique_ptr<DngCameraProfile> load(DcpBuilder& builder, const std::string& name)
{
    // The name decides the path, so loading under a name used before overwrites that file;
    // profiles already loaded from it are kept by the tests and used on.
    return std::make_unique<DngCameraProfile>(builder.save(name));
}

// Two calibrations, A then D65 unless swapped, with or without forward matrices.
std::unique_ptr<DngCameraProfile> twoCalibrations(bool swapped, bool forward, const std::string& name)
{
    DcpBuilder b;
    b.matrix(ColorMatrix1, swapped ? cmD : cmA).matrix(ColorMatrix2, swapped ? cmA : cmD);
    // The codes are swapped together with the matrices. Swapping one without the other would
    // describe a different camera and not the same one in another order.
    b.shortValue(CalibrationIlluminant1, swapped ? 21 : 17).shortValue(CalibrationIlluminant2, swapped ? 17 : 21);
    if (forward) {
        b.matrix(ForwardMatrix1, swapped ? fmD : fmA).matrix(ForwardMatrix2, swapped ? fmA : fmD);
    }
    return load(b, name);
}

std::unique_ptr<Imagefloat> picture(std::initializer_list<std::array<float, 3>> pixels)
{
    // One row, as wide as the number of pixels; pixel x of the list is found at r(0)[x], g(0)[x]
    // and b(0)[x].
    auto image = std::make_unique<Imagefloat>(static_cast<int>(pixels.size()), 1);
    int x = 0;
    for (const auto& p : pixels) {
        image->r(0)[x] = p[0], image->g(0)[x] = p[1], image->b(0)[x] = p[2];
        ++x;
    }
    return image;
}

// The camera's white reaches XYZ as the white of the sRGB matrix; in a
// working space that is (1, 1, 1) up to the rounding of the matrices.
DngVector whiteIn(const char* space)
{
    const Matrix3x3& m = ICCStore::instance()->xyzToRgbMatrix(space);
    // Worked from the inside out: sRGB white to XYZ D50 first, then XYZ to the working space.
    return multiply(dngMatrixFrom(m), multiply(srgbToXyzD50Matrix(), DngVector{1.0, 1.0, 1.0}));
}

TEST_F(DngProfileApply, CameraWhiteComesOutNeutralByEveryPath)
{
    DcpBuilder single;
    single.matrix(ColorMatrix1, cmD).shortValue(CalibrationIlluminant1, 21);
    DcpBuilder forward;
    forward.matrix(ColorMatrix1, cmD).matrix(ForwardMatrix1, fmD).shortValue(CalibrationIlluminant1, 21);
    DcpBuilder mapped;
    mapped.matrix(ColorMatrix1, cmD).shortValue(CalibrationIlluminant1, 21);
    // Divisions of 6 × 2 × 1 need 12 entries. They change nothing, so this profile takes the
    // pixels through the map step and must still leave white neutral.
    mapped.table(HueSatMapDims, HueSatMapData1, 6, 2, 1, identityEntries(12));
    const struct {
        const char* name;
        std::unique_ptr<DngCameraProfile> profile;
    } profiles[] = {{"colour matrix alone", load(single, "white-single")},
                    {"forward matrix", load(forward, "white-forward")},
                    {"identity hue/saturation map", load(mapped, "white-mapped")},
                    {"two calibrations", twoCalibrations(false, false, "white-two")},
                    {"two calibrations with forward matrices", twoCalibrations(false, true, "white-two-fm")}};
    const WhiteBalanceModel balances[] = {WhiteBalanceModel(3200, 1.0, 1.0, "Camera"),
                                          WhiteBalanceModel(6500, 0.9, 1.1, "Camera"), WhiteBalanceModel()};
    // Stands for the camera's white-balance matrix; as an identity it adds nothing to the result.
    const DngMatrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (const auto& entry : profiles) {
        ASSERT_TRUE(entry.profile->isValid()) << entry.name;
        for (const char* space : {"sRGB", "ProPhoto", "Rec2020"}) {
            // Profiles with a single calibration get 1 and 2 as well, and must cope with a
            // preference for a calibration they lack. In all, 5 profiles × 3 spaces × 3
            // preferences × 3 balances make 135 runs.
            for (int preferred : {0, 1, 2}) {
                for (const WhiteBalanceModel& balance : balances) {
                    // Built anew for each run because apply writes its result into the picture.
                    // The two grey levels show that the result scales with the input.
                    auto image = picture({{1000.f, 1000.f, 1000.f}, {40000.f, 40000.f, 40000.f}});
                    ASSERT_TRUE(entry.profile->apply(image.get(), preferred, space, balance, {1.0, 1.0, 1.0}, identity,
                                                     true));
                    const DngVector white = whiteIn(space);
                    for (int x = 0; x < 2; ++x) {
                        const double v = x == 0 ? 1000.0 : 40000.0;
                        const float out[3] = {image->r(0)[x], image->g(0)[x], image->b(0)[x]};
                        for (int c = 0; c < 3; ++c) {
                            // The tolerance is relative: 0.02 at level 1000 and 0.8 at 40000.
                            EXPECT_NEAR(out[c], v * white[c], v * 2e-5)
                                << entry.name << " " << space << " " << preferred << " channel " << c;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(DngProfileApply, CalibrationsBlendTheSameInEitherFileOrder)
{
    for (bool forward : {false, true}) {
        const auto inOrder = twoCalibrations(false, forward, "order-a");
        const auto swapped = twoCalibrations(true, forward, "order-b");
        // The first point is the white of light A and the third that of D65. The second lies
        // between them, where both calibrations count, and the last lies beyond D65 on the cool
        // side.
        for (const auto& xy : {std::array<double, 2>{0.4476, 0.4074}, {0.3805, 0.3768}, {0.3127, 0.3290},
                               {0.2990, 0.3149}}) {
            const DngMatrix a = inOrder->interpolateColorMatrix(xy[0], xy[1], 0);
            const DngMatrix b = swapped->interpolateColorMatrix(xy[0], xy[1], 0);
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    EXPECT_NEAR(a[i][j], b[i][j], 1e-12);
                }
            }
        }
        const DngMatrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        DngMatrix a, b;
        // 4000 K lies between 2850 K and 6500 K, so both calibrations have a share and a mix-up of
        // their weights would show.
        const WhiteBalanceModel balance(4000, 1.0, 1.0, "Camera");
        ASSERT_TRUE(inOrder->cameraMatrixForWhiteBalance(balance, {1, 1, 1}, identity, 0, a));
        ASSERT_TRUE(swapped->cameraMatrixForWhiteBalance(balance, {1, 1, 1}, identity, 0, b));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(a[i][j], b[i][j], 1e-9) << (forward ? "forward" : "colour") << " matrices";
            }
        }
    }
    // At the warm end the warm calibration alone counts, at the cool end the cool one.
    const auto inOrder = twoCalibrations(false, false, "order-c");
    // This point is near 2200 K and the next near 10000 K, outside the range of the two
    // calibrations. The weight is held at its end there, so the matrix must come back exactly,
    // without any rounding from a blend.
    EXPECT_EQ(inOrder->interpolateColorMatrix(0.5, 0.41, 0), inOrder->colorMatrix1);
    EXPECT_EQ(inOrder->interpolateColorMatrix(0.28, 0.29, 0), inOrder->colorMatrix2);
}

TEST_F(DngProfileApply, PreferredIlluminantAndSingleCalibration)
{
    const auto two = twoCalibrations(false, false, "preferred");
    // At the D65 white a blend would yield the second matrix, so getting the first one proves that
    // the preference overrides the temperature.
    EXPECT_EQ(two->interpolateColorMatrix(0.3127, 0.3290, 1), two->colorMatrix1);
    EXPECT_EQ(two->interpolateColorMatrix(0.3127, 0.3290, 2), two->colorMatrix2);
    DcpBuilder b;
    b.matrix(ColorMatrix1, cmD).shortValue(CalibrationIlluminant1, 21);
    const auto one = load(b, "single");
    for (int preferred : {0, 1, 2}) {
        // With one calibration there is nothing to blend or choose: its matrix is returned even at
        // the white of light A and with 2 preferred.
        EXPECT_EQ(one->interpolateColorMatrix(0.4476, 0.4074, preferred), one->colorMatrix1);
    }
}

TEST_F(DngProfileApply, HueSatMapsMixByTheWhiteBalance)
{
    // The warm map shifts hue by 10 and the cool one by 0, so a tenth of the mixed shift is the
    // weight of the warm map. The colour matrix stays the same in both orders, as only the maps
    // are examined.
    auto maps = [](bool swapped, const std::string& name) {
        std::vector<float> warm, cool;
        for (int i = 0; i < 4; ++i) {
            warm.insert(warm.end(), {10.f, 1.f, 1.f});
            cool.insert(cool.end(), {0.f, 1.f, 1.f});
        }
        DcpBuilder b;
        b.matrix(ColorMatrix1, cmA).shortValue(CalibrationIlluminant1, swapped ? 21 : 17);
        b.shortValue(CalibrationIlluminant2, swapped ? 17 : 21);
        b.table(HueSatMapDims, HueSatMapData1, 2, 2, 1, swapped ? cool : warm).floats(HueSatMapData2,
                                                                                   swapped ? warm : cool);
        return load(b, name);
    };
    // The weight is linear in reciprocal temperature. For 4000 K it is about 0.488, a shift of
    // 4.88; a weight linear in kelvin would give 2500 / 3650 = 0.685 and fail.
    const double weight = (1 / 4000.0 - 1 / 6500.0) / (1 / 2850.0 - 1 / 6500.0);
    const WhiteBalanceModel balance(4000, 1.0, 1.0, "Camera");
    const auto inOrder = maps(false, "maps-a");
    const auto swapped = maps(true, "maps-b");
    // The last of the four entries is read, so a mix that stopped early would be noticed.
    EXPECT_NEAR(inOrder->hueSatMapForWhiteBalance(balance, 0)[3].hueShift, 10.0 * weight, 1e-5);
    EXPECT_NEAR(swapped->hueSatMapForWhiteBalance(balance, 0)[3].hueShift, 10.0 * weight, 1e-5);
    EXPECT_FLOAT_EQ(inOrder->hueSatMapForWhiteBalance(balance, 1)[0].hueShift, 10.f);
    EXPECT_FLOAT_EQ(inOrder->hueSatMapForWhiteBalance(balance, 2)[0].hueShift, 0.f);
    // 2000 K is below 2850 K and, on the next line, 9000 K is above 6500 K: the weight stops at
    // the nearer map and does not extrapolate.
    EXPECT_FLOAT_EQ(inOrder->hueSatMapForWhiteBalance(WhiteBalanceModel(2000, 1, 1, "Camera"), 0)[0].hueShift, 10.f);
    EXPECT_FLOAT_EQ(inOrder->hueSatMapForWhiteBalance(WhiteBalanceModel(9000, 1, 1, "Camera"), 0)[0].hueShift, 0.f);

    DcpBuilder unknown;
    // Code 0 has no temperature, so no weight can be worked out from it and the first map is used
    // unmixed. Its hue shift of 1 tells it from the second map's 0.
    unknown.matrix(ColorMatrix1, cmA).shortValue(CalibrationIlluminant1, 0).shortValue(CalibrationIlluminant2, 21);
    unknown.table(HueSatMapDims, HueSatMapData1, 2, 2, 1, std::vector<float>(12, 1.f))
        .floats(HueSatMapData2, identityEntries(4));
    const auto withUnknown = load(unknown, "maps-unknown");
    EXPECT_FLOAT_EQ(withUnknown->hueSatMapForWhiteBalance(balance, 0)[0].hueShift, 1.f);
}

TEST_F(DngProfileApply, ZeroSaturationMapMakesColoursGrey)
{
    DcpBuilder b;
    b.matrix(ColorMatrix1, cmD).shortValue(CalibrationIlluminant1, 21);
    std::vector<float> grey;
    for (int i = 0; i < 12; ++i) {
        // A saturation scale of 0 in all 6 × 2 × 1 = 12 entries removes colour at every hue, while
        // hue and value are left alone.
        grey.insert(grey.end(), {0.f, 0.f, 1.f});
    }
    b.table(HueSatMapDims, HueSatMapData1, 6, 2, 1, grey);
    const auto profile = load(b, "grey-map");
    const DngMatrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    auto image = picture({{30000.f, 20000.f, 10000.f}, {5000.f, 9000.f, 7000.f}});
    auto plain = picture({{30000.f, 20000.f, 10000.f}, {5000.f, 9000.f, 7000.f}});
    const WhiteBalanceModel balance(5000, 1.0, 1.0, "Camera");
    ASSERT_TRUE(profile->apply(image.get(), 0, "sRGB", balance, {1, 1, 1}, identity, true));
    // Same pixels and same arguments but for the last flag, which leaves the map out. It shows
    // that the grey above comes from the map and not from the matrices.
    ASSERT_TRUE(profile->apply(plain.get(), 0, "sRGB", balance, {1, 1, 1}, identity, false));
    for (int x = 0; x < 2; ++x) {
        EXPECT_NEAR(image->r(0)[x], image->g(0)[x], 0.05f);
        EXPECT_NEAR(image->b(0)[x], image->g(0)[x], 0.05f);
        // Without the map the colour stays.
        EXPECT_GT(std::fabs(plain->r(0)[x] - plain->g(0)[x]), 100.f);
    }
}

TEST_F(DngProfileApply, SingularMatrixSkipsTheProfile)
{
    DcpBuilder b;
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    b.matrix(ColorMatrix1, {1, 2, 3, 2, 4, 6, 0, 1, 0}).shortValue(CalibrationIlluminant1, 21);
    const auto profile = load(b, "singular");
    // Reading checks the form of a matrix and not whether it can be inverted; that comes to light
    // in apply.
    ASSERT_TRUE(profile->isValid());
    const DngMatrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    auto image = picture({{30000.f, 20000.f, 10000.f}});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(profile->apply(image.get(), 0, "sRGB", WhiteBalanceModel(5000, 1, 1, "Camera"), {1, 1, 1}, identity,
                                true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DCP matrix cannot be inverted!"), std::string::npos);
    // A refused profile must leave the picture as it was, so the inversion has to be tried before
    // any pixel is written.
    EXPECT_EQ(image->r(0)[0], 30000.f);
    EXPECT_EQ(image->g(0)[0], 20000.f);
    EXPECT_EQ(image->b(0)[0], 10000.f);

    // A singular white-balance matrix of the camera skips it too.
    const auto good = twoCalibrations(false, false, "singular-wb");
    testing::internal::CaptureStderr();
    // DngMatrix{} is all zeros, while the profile's own matrices can be inverted. The picture is
    // used again because the refusal above left it unchanged.
    EXPECT_FALSE(good->apply(image.get(), 0, "sRGB", WhiteBalanceModel(5000, 1, 1, "Camera"), {1, 1, 1}, DngMatrix{},
                             true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DCP matrix cannot be inverted!"), std::string::npos);
    EXPECT_EQ(image->r(0)[0], 30000.f);
}

} // namespace
