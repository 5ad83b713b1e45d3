// The working-profile conversion: the parametric curve a gamma and a slope
// give, the target spaces by name, the encoded values of a grey against the
// closed-form curve, and what happens to a kept transform.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kxengine/core/imagefloat.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/workingprofileconversion.h"

using namespace kxengine;

namespace {

class WorkingProfileConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

double srgbLikeEncode(double v)
{
    // The linear toe runs up to 0.0031308 and the power branch takes over there. An input of 0.5
    // takes the power branch and gives about 0.735.
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double srgbLikeDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Builds a picture one row high with one grey pixel for each value, so a pixel's x is the index of
// its input.
std::unique_ptr<Imagefloat> greys(std::initializer_list<float> values)
{
    auto image = std::make_unique<Imagefloat>(static_cast<int>(values.size()), 1);
    int x = 0;
    for (const float v : values) {
        image->r(0)[x] = image->g(0)[x] = image->b(0)[x] = v;
        ++x;
    }
    return image;
}

} // namespace

TEST_F(WorkingProfileConversion, GammaBelowOneIsInvertedWithTheCurve)
{
    // A gamma of 0.5 is below one, so the parameters are those of its reciprocal, 1 / 0.5 = 2, and
    // the negative type marks the inverse. The loop below checks that a direct gamma of 2.0 gives
    // the same seven parameters with a positive type.
    const ParametricCurve curve = encodingToneCurve(5, 0.5, 4.5);
    EXPECT_EQ(curve.type, -5);
    EXPECT_DOUBLE_EQ(curve.parameters[0], 2.0);
    const ParametricCurve plain = encodingToneCurve(5, 2.0, 4.5);
    EXPECT_EQ(plain.type, 5);
    for (int i = 0; i < 7; ++i) {
        EXPECT_DOUBLE_EQ(plain.parameters[i], curve.parameters[i]) << i;
    }
}

TEST_F(WorkingProfileConversion, SlopeZeroStandsForATinySlope)
{
    const ParametricCurve curve = encodingToneCurve(5, 2.4, 0.0);
    // The slope of zero must not end in a division by zero: this parameter comes out as the large
    // but finite 1e9.
    EXPECT_DOUBLE_EQ(curve.parameters[3], 1e9);
    // No toe: the curve is the pure power.
    EXPECT_DOUBLE_EQ(curve.parameters[1], 1.0);
    EXPECT_DOUBLE_EQ(curve.parameters[2], 0.0);
    EXPECT_DOUBLE_EQ(curve.parameters[4], 0.0);
}

TEST_F(WorkingProfileConversion, AGammaWithNoPowerCurveGivesALinearOne)
{
    const ParametricCurve linear = encodingToneCurve(5, 1.0, 4.5);
    // Zero, a negative, NaN and infinity must all end in the curve of gamma 1.0, with every
    // parameter finite.
    for (const double gamma : {0.0, -2.0, std::nan(""), double(INFINITY)}) {
        const ParametricCurve curve = encodingToneCurve(5, gamma, 4.5);
        EXPECT_EQ(curve.type, linear.type) << gamma;
        for (int i = 0; i < 7; ++i) {
            EXPECT_TRUE(std::isfinite(curve.parameters[i])) << gamma << " " << i;
            EXPECT_DOUBLE_EQ(curve.parameters[i], linear.parameters[i]) << gamma << " " << i;
        }
    }
}

TEST_F(WorkingProfileConversion, UnknownNamesGetProPhotoPrimaries)
{
    const EncodingSpace& unknown = encodingSpace("no such space");
    const EncodingSpace& proPhoto = encodingSpace("ProPhoto");
    // Compares addresses, not contents: an unknown name must return the very same entry as
    // ProPhoto.
    EXPECT_EQ(&unknown, &proPhoto);
    EXPECT_DOUBLE_EQ(unknown.whiteTemperature, 5003.0);
    EXPECT_DOUBLE_EQ(unknown.green[0], 0.1596);
    EXPECT_STREQ(encodingSpace("ACESp0").name, "ACESp0");
    EXPECT_DOUBLE_EQ(encodingSpace("ACESp0").whiteTemperature, 0.0);
    EXPECT_DOUBLE_EQ(encodingSpace("Rec2020").red[0], 0.708);
}

TEST_F(WorkingProfileConversion, GreysFollowTheCurveBothWays)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    const float inputs[] = {0.f, 1000.f, 16384.f, 32767.5f, 65535.f};
    // The reference formula swaps with the gamma: 2.4 is checked against the encoding, 1 / 2.4
    // against the decoding.
    for (const bool inverse : {false, true}) {
        auto image = greys({inputs[0], inputs[1], inputs[2], inputs[3], inputs[4]});
        // Gamma 2.4 encodes; its reciprocal asks for the inverse curve.
        ops.convertWorkingProfile(image.get(), image.get(), 5, 1, 5, "sRGB", inverse ? 1.0 / 2.4 : 2.4, 12.92,
                                  nullptr, true, true, false);
        for (int x = 0; x < 5; ++x) {
            const double v = inputs[x] / 65535.0;
            const double expected = 65535.0 * (inverse ? srgbLikeDecode(v) : srgbLikeEncode(v));
            for (const float* plane : {image->r(0), image->g(0), image->b(0)}) {
                // The tolerance is 0.4 % of the full range, about 262 of 65535.
                EXPECT_NEAR(plane[x], expected, 0.004 * 65535.0) << "pixel " << x << (inverse ? " inverse" : "");
            }
        }
    }
}

TEST_F(WorkingProfileConversion, ScalingFlagsChooseTheRanges)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    // The two flags after the transform pointer say whether input and output are on the 65535
    // scale. Here 32767.5 with input scaling and 0.5 without it are the same grey, and both
    // results stay on the unit scale because output scaling is off.
    auto scaled = greys({32767.5f});
    auto unit = greys({0.5f});
    ops.convertWorkingProfile(scaled.get(), scaled.get(), 1, 1, 5, "sRGB", 2.4, 12.92, nullptr, true, false, false);
    ops.convertWorkingProfile(unit.get(), unit.get(), 1, 1, 5, "sRGB", 2.4, 12.92, nullptr, false, false, false);
    EXPECT_NEAR(scaled->g(0)[0], srgbLikeEncode(0.5), 0.004);
    EXPECT_NEAR(unit->g(0)[0], scaled->g(0)[0], 1e-6);
}

TEST_F(WorkingProfileConversion, AKeptTransformIsReusedAndAnUnkeptOneDeleted)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    // The slot starts null, so the first call has to create the transform; its last argument,
    // true, leaves that transform in the slot for the next call.
    cmsHTRANSFORM slot = nullptr;
    auto first = greys({20000.f});
    ops.convertWorkingProfile(first.get(), first.get(), 1, 1, 5, "sRGB", 2.4, 12.92, &slot, true, true, true);
    ASSERT_NE(slot, nullptr);

    // The kept transform stands whatever the call asks for now.
    auto second = greys({20000.f});
    // WideGamut with gamma 1.0 would give another value for this grey. Getting the first result
    // again proves that the call used the kept transform and ignored its own space, gamma and
    // slope.
    ops.convertWorkingProfile(second.get(), second.get(), 1, 1, 5, "WideGamut", 1.0, 1.0, &slot, true, true, true);
    EXPECT_EQ(second->g(0)[0], first->g(0)[0]);
    ASSERT_NE(slot, nullptr);

    auto third = greys({20000.f});
    // With the last argument false the call still uses the transform in the slot, then deletes it
    // and sets the slot to null, so the caller is not left holding a dead handle.
    ops.convertWorkingProfile(third.get(), third.get(), 1, 1, 5, "sRGB", 2.4, 12.92, &slot, true, true, false);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(third->g(0)[0], first->g(0)[0]);
}

TEST_F(WorkingProfileConversion, OnlyTheAskedPartOfBothPicturesIsWritten)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    auto source = greys({10000.f, 20000.f, 30000.f});
    // The destination is two pixels wide and the source three, while the call asks for 10 by 10.
    // The -1 fill lets the check below see that the last pixel that fits was written.
    auto small = greys({-1.f, -1.f});
    // A size beyond either picture is cut to both.
    ops.convertWorkingProfile(source.get(), small.get(), 10, 10, 5, "sRGB", 2.4, 12.92, nullptr, true, true, false);
    EXPECT_GT(small->g(0)[1], 20000.f);
    auto partial = greys({10000.f, 20000.f, 30000.f});
    // The size is 1 by 1 on a picture of three pixels: pixel 0 must be encoded, and pixel 1 must
    // keep its exact 20000.
    ops.convertWorkingProfile(partial.get(), partial.get(), 1, 1, 5, "sRGB", 2.4, 12.92, nullptr, true, true, false);
    EXPECT_EQ(partial->g(0)[1], 20000.f);
    EXPECT_GT(partial->g(0)[0], 10000.f);
}
