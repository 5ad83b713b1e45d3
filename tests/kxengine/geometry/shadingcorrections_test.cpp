// The shading tools of the transform: vignetting multipliers, the graduated
// filter's sides and band, the post-crop vignette's ellipses, and the
// shading-only pass that multiplies a picture by them.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;
using geometrytest::at;
using geometrytest::flatPicture;

namespace {

// Tests three shading multipliers on their own and then the pass that applies them to a picture.
// Each tool has a prepare function that turns settings and a picture size into a data record, and
// a factor function that reads this record for one pixel or radius, so preparation must come
// first. The pass takes the window's offset and the full size, and its output is compared with the
// product of the factors times the source sample. Vignetting also has an independent reference
// formula here, built from the settings alone.
VignettingSettings vignetting(int amount, int radius, int strength)
{
    VignettingSettings v;
    v.Amount = amount;
    v.Radius = radius;
    v.Strength = strength;
    return v;
}

// The multiplier straight from its definition.
double referenceVignetting(const VignettingSettings& v, int W, int H, double x, double y)
{
    const double cx = v.CenterX / 100.0 * W + W / 2.0 - 0.5;
    const double cy = v.CenterY / 100.0 * H + H / 2.0 - 0.5;
    const double R = std::hypot(W, H) / 2.0;
    // Amount 59 at strength 1 gives 59 * 3 / 400 + 1 = 1.4425. The sign is dropped here and
    // applied in the last step.
    const double strength = std::abs(v.Amount) * v.Strength * 3.0 / 400.0 + 1.0;
    // Radius 77 gives 6.39. For a radius of zero or more b is at least 1, so the division by
    // tanh(b) below is never by zero.
    const double b = v.Radius * 7.0 / 100.0 + 1.0;
    const double d = std::hypot(x - cx, y - cy);
    // At the centre d is 0 and the two tanh terms cancel, leaving strength + 1 - strength = 1. At
    // d = R the last tanh is 0 and only the strength remains.
    const double f = strength + (1.0 - strength) / std::tanh(b) * std::tanh((R - d) * b / R);
    // A positive amount brightens towards the corners, a negative one darkens by the reciprocal.
    // An amount of 0 makes the strength 1, so f is 1 and either branch gives 1.
    return v.Amount > 0 ? f : 1.0 / f;
}

} // namespace

TEST(Vignetting, OneAtTheCentreAndTheStrengthAtHalfTheDiagonal)
{
    struct Case {
        int amount;
        double atHalfDiagonal;
    };
    // Both signs share the same curve, so the expected edge values are exact reciprocals.
    for (const Case c : {Case{59, 1.4425}, Case{-59, 1.0 / 1.4425}}) {
        const VignettingShape shape = prepareVignettingShape(600, 400, vignetting(c.amount, 77, 1));
        EXPECT_DOUBLE_EQ(shape.centreX, 299.5);
        EXPECT_DOUBLE_EQ(shape.centreY, 199.5);
        EXPECT_NEAR(vignettingMultiplier(shape, 0.0), 1.0, 1e-12) << c.amount;
        EXPECT_NEAR(vignettingMultiplier(shape, shape.maxRadius), c.atHalfDiagonal, 1e-12) << c.amount;
    }
    // Ties the negative case to its rounded value: 1 / 1.4425 is about 0.6932, within 5e-4 of
    // 0.693.
    EXPECT_NEAR(1.0 / 1.4425, 0.693, 5e-4);
}

TEST(Vignetting, CentreOffsetsArePercentOfTheSize)
{
    VignettingSettings v = vignetting(30, 50, 2);
    v.CenterX = 20;
    v.CenterY = -10;
    const VignettingShape shape = prepareVignettingShape(600, 400, v);
    // 20 percent of the width 600 moves the centre 120 pixels right; 299.5 is the middle between
    // pixel 0 and pixel 599. Vertically, -10 percent of 400 moves it 40 pixels up.
    EXPECT_DOUBLE_EQ(shape.centreX, 120.0 + 299.5);
    EXPECT_DOUBLE_EQ(shape.centreY, 199.5 - 40.0);
}

TEST(Vignetting, ShadingPassMatchesTheDefinitionAtSamplePoints)
{
    for (const int amount : {59, -59, 100}) {
        ProcessingSettings record;
        record.vignetting = vignetting(amount, 77, 1);
        // Moves the centre to x = 10 / 100 * 201 + 100 = 120.1, so a mix-up between the picture's
        // middle and the vignette's centre changes the result.
        record.vignetting.CenterX = 10;
        const ImageOps ops(&record);
        auto picture = flatPicture(201, 131, 1000.f);
        ops.applyShadingCorrections(picture.get(), picture.get(), 0, 0, 201, 131, 201, 131);
        // Three corners, a pixel next to the shifted centre (120.1, 65), and one away from both
        // axes. Each lies at a different distance from the centre apart from the two right-hand
        // corners.
        for (const auto& p : {std::pair<int, int>{0, 0}, {200, 130}, {120, 65}, {37, 101}, {200, 0}}) {
            const double expected = 1000.0 * referenceVignetting(record.vignetting, 201, 131, p.first, p.second);
            for (int plane = 0; plane < 3; ++plane) {
                EXPECT_NEAR(at(*picture, plane, p.first, p.second), expected, 2e-3)
                    << amount << " at " << p.first << "," << p.second;
            }
        }
    }
}

namespace {

// A pixel of the full picture and the factor expected there; 1 leaves the sample as it is.
struct GraduatedPoint {
    int x;
    int y;
    float expected;
};

// One filter setting with its sample points, which lie well to either side of the band unless the
// case is about the band or the split itself.
struct GraduatedCase {
    const char* name;
    double degree;
    int feather;
    std::vector<GraduatedPoint> points;
};

} // namespace

TEST(GraduatedFilter, SidesAndBandByAngle)
{
    // 600 x 400, strength 1: the dark side takes 0.5.
    const GraduatedCase cases[] = {
        {"0 degrees: top dark", 0.0, 25, {{300, 50, 0.5f}, {300, 350, 1.f}, {10, 60, 0.5f}}},
        {"180 degrees: bottom dark", 180.0, 25, {{300, 50, 1.f}, {300, 350, 0.5f}}},
        {"90 degrees: transposed, left dark", 90.0, 25, {{20, 200, 0.5f}, {580, 200, 1.f}}},
        {"270 degrees: transposed, right dark", 270.0, 25, {{20, 200, 1.f}, {580, 200, 0.5f}}},
        {"-360 degrees is 0", -360.0, 25, {{300, 50, 0.5f}, {300, 350, 1.f}}},
        {"feather 0 splits at the line", 0.0, 0, {{300, 199, 0.5f}, {300, 200, 1.f}}},
        // In the middle of the band t = 1/2: 0.5 + sin³(π/4) · 0.5.
        {"middle of the band", 0.0, 25, {{300, 200, 0.5f + 0.35355339f * 0.5f}}},
    };
    for (const GraduatedCase& c : cases) {
        GraduatedFilterSettings g;
        g.Enabled = true;
        g.Strength = 1.0;
        g.Degree = c.degree;
        g.Feather = c.feather;
        // A new record for each case, so that no field from the previous angle can carry over.
        GraduatedFilterData data;
        prepareGraduatedFilter(600, 400, g, data);
        for (const GraduatedPoint& p : c.points) {
            EXPECT_NEAR(ImageOps::graduatedFilterFactor(data, p.x, p.y), p.expected, 2e-6)
                << c.name << " at " << p.x << "," << p.y;
        }
    }
}

TEST(GraduatedFilter, BandRisesMonotonicallyBetweenTheSides)
{
    GraduatedFilterSettings g;
    g.Enabled = true;
    // The dark side takes 2 to the power of minus the strength, here 0.25, which gives the lower
    // bound checked below.
    g.Strength = 2.0;
    g.Degree = 20.0;
    GraduatedFilterData data;
    prepareGraduatedFilter(600, 400, g, data);
    // Starts below the darkest possible factor, so the first row passes the comparison and sets
    // the real starting value.
    float previous = 0.f;
    for (int y = 0; y < 400; ++y) {
        const float f = ImageOps::graduatedFilterFactor(data, 300, y);
        // No tolerance is given: the factor may stay level from one row to the next but must not
        // dip, even by a rounding step.
        EXPECT_GE(f, previous) << y;
        EXPECT_GE(f, 0.25f);
        EXPECT_LE(f, 1.f);
        previous = f;
    }
    // The first and last rows must already be on the plain sides, which shows that the whole band
    // lies inside this column.
    EXPECT_FLOAT_EQ(ImageOps::graduatedFilterFactor(data, 300, 0), 0.25f);
    EXPECT_FLOAT_EQ(ImageOps::graduatedFilterFactor(data, 300, 399), 1.f);
}

namespace {

// Builds the data for a W x H picture. FW and FH are the frame that the crop was stored against; 0
// stands for the picture's own size, while any other value, negative ones included, is passed on
// as it is.
PostCropVignetteData postCrop(int W, int H, double strength, int feather, int roundness,
                              const CropSettings& crop = CropSettings(), int FW = 0, int FH = 0)
{
    PostCropVignetteData data;
    preparePostCropVignette(FW ? FW : W, FH ? FH : H, W, H, strength, feather, roundness, crop, data);
    return data;
}

} // namespace

TEST(PostCropVignette, NothingInsideTheInnerEllipseAndTheScaleThroughTheCorners)
{
    // The outer ellipse has the half axes 300 * sqrt(2) = 424.264 and 200 * sqrt(2) = 282.843. A
    // corner then satisfies 300² / 424.264² + 200² / 282.843² = 0.5 + 0.5 = 1, so the ellipse
    // passes through all four.
    const PostCropVignetteData data = postCrop(600, 400, 1.98, 50, 50);
    EXPECT_NEAR(data.innerMultiplier, 0.354f, 1e-3);
    EXPECT_NEAR(data.outerA, 424.264f, 1e-3);
    EXPECT_NEAR(data.outerB, 282.843f, 1e-3);
    // Inside the inner ellipse (a little under 0.354 of the outer one in
    // every direction) nothing changes.
    for (const double angle : {0.0, 0.4, 1.1, 1.57, 2.5, 3.9, 5.0}) {
        // Slightly less than the inner multiplier 0.354, which leaves about one pixel of room
        // (148.5 against 150.2 horizontally) for rounding to whole pixels.
        const double s = 0.35;
        const int x = static_cast<int>(std::lround(300 + s * data.outerA * std::cos(angle)));
        const int y = static_cast<int>(std::lround(200 + s * data.outerB * std::sin(angle)));
        EXPECT_EQ(postCropVignetteFactor(data, x, y), 1.f) << angle;
    }
    // The corner pixel lies on the ellipse through the rectangle's corners.
    const float scale = static_cast<float>(std::pow(2.0, -1.98));
    // Strength works as a power of two: 2^-1.98 is about 0.2535, the factor reached at the
    // corners.
    EXPECT_NEAR(data.scale, scale, 1e-7);
    EXPECT_NEAR(postCropVignetteFactor(data, 0, 0), scale, 1e-4);
    // Darker towards the corner along the diagonal.
    float previous = 1.f;
    // Steps of 3 columns and 2 rows follow the diagonal of the 600 x 400 picture, from the centre
    // at i = 0 to pixel (0, 0) at i = 100.
    for (int i = 0; i <= 100; ++i) {
        const float f = postCropVignetteFactor(data, 300 - 3 * i, 200 - 2 * i);
        // The small allowance covers float rounding where neighbouring steps give nearly the same
        // factor.
        EXPECT_LE(f, previous + 1e-6f) << i;
        previous = f;
    }
}

TEST(PostCropVignette, StrengthSixOrMoreBlackensTheCorners)
{
    // By the power rule strength 6 would still leave 1 / 64, so 0 here shows that the scale is cut
    // to black from this value on. The centre must stay at exactly 1 all the same.
    for (const double strength : {6.0, 9.0}) {
        const PostCropVignetteData data = postCrop(600, 400, strength, 50, 50);
        EXPECT_EQ(data.scale, 0.f);
        EXPECT_LT(postCropVignetteFactor(data, 0, 0), 1e-6f);
        EXPECT_LT(postCropVignetteFactor(data, 599, 399), 1e-6f);
        EXPECT_EQ(postCropVignetteFactor(data, 300, 200), 1.f);
    }
}

TEST(PostCropVignette, RoundnessChoosesTheShape)
{
    struct Case {
        int roundness;
        bool superEllipse;
        int degree;
        float mix;
    };
    // Below 50 the super-ellipse is in use, with a degree and mix that depend on the roundness.
    // From 50 upwards the mode is off, the degree rests at 2 and the mix at 0, so 50 and 100
    // differ in the ellipse's axes instead.
    for (const Case c : {Case{0, true, 6, 0.f}, Case{25, true, 2, 0.8122f}, Case{50, false, 2, 0.f},
                         Case{100, false, 2, 0.f}}) {
        const PostCropVignetteData data = postCrop(600, 400, 1.0, 50, c.roundness);
        EXPECT_EQ(data.superEllipseMode, c.superEllipse) << c.roundness;
        EXPECT_EQ(data.superEllipseDegree, c.degree) << c.roundness;
        EXPECT_NEAR(data.superEllipseMix, c.mix, 1e-4) << c.roundness;
    }
    // Roundness 100: the circle of radius half the diagonal.
    const PostCropVignetteData circle = postCrop(600, 400, 1.0, 50, 100);
    // Half the diagonal is sqrt(600² + 400²) / 2 = 360.555. Equal axes make the circle, which
    // still passes through the corners.
    EXPECT_NEAR(circle.outerA, 360.555f, 1e-3);
    EXPECT_NEAR(circle.outerB, 360.555f, 1e-3);
    // Roundness 0 hugs the rectangle: through the same corners, but darker
    // at the middle of the sides than the ellipse.
    const PostCropVignetteData boxy = postCrop(600, 400, 1.0, 50, 0);
    const PostCropVignetteData round = postCrop(600, 400, 1.0, 50, 50);
    // Strength 1 gives 2^-1 = 0.5 at the corner, so the shape changes only how the darkening is
    // spread on the way there.
    EXPECT_NEAR(postCropVignetteFactor(boxy, 0, 0), 0.5f, 1e-4);
    EXPECT_LT(postCropVignetteFactor(boxy, 590, 200), postCropVignetteFactor(round, 590, 200));
    EXPECT_LT(postCropVignetteFactor(boxy, 300, 395), postCropVignetteFactor(round, 300, 395));
}

TEST(PostCropVignette, FramesTheCropAndFadesOutsideIt)
{
    CropSettings crop;
    crop.Enabled = true;
    crop.X = 100;
    crop.Y = 50;
    crop.Width = 400;
    crop.Height = 300;
    // The crop is stored against a frame twice the picture's size.
    const PostCropVignetteData data = postCrop(600, 400, 6.0, 50, 50, crop, 1200, 800);
    // Frame to picture is 600 / 1200 = 0.5 in both directions, so X 100 becomes 50, Y 50 becomes
    // 25, and 400 x 300 becomes 200 x 150. The far edges are the start plus the size: 50 + 200 =
    // 250 and 25 + 150 = 175.
    EXPECT_EQ(data.x1, 50);
    EXPECT_EQ(data.y1, 25);
    EXPECT_EQ(data.width, 200);
    EXPECT_EQ(data.height, 150);
    EXPECT_EQ(data.x2, 250);
    EXPECT_EQ(data.y2, 175);
    // Strength 6 makes the crop's own corner black, not the picture's corner, which lies outside.
    EXPECT_LT(postCropVignetteFactor(data, 50, 25), 1e-6f);
    // Outside the rectangle the darkening fades out, gone from
    // sqrt(2 W²) / 20 pixels away.
    const float justOutside = postCropVignetteFactor(data, 45, 25);
    // Five pixels left of the edge at x = 50 the factor is strictly between black and unchanged,
    // so the fade has begun but not ended.
    EXPECT_GT(justOutside, 0.f);
    EXPECT_LT(justOutside, 1.f);
    // This pixel is 50 columns left of the crop and more than 220 rows below it, past the end of
    // the fade.
    EXPECT_EQ(postCropVignetteFactor(data, 0, 399), 1.f);
}

TEST(PostCropVignette, FrameOfNoSizeFramesTheWholePicture)
{
    CropSettings crop;
    crop.Enabled = true;
    crop.Width = 100;
    crop.Height = 100;
    // The frame is given as -1 because postCrop replaces 0 with the picture's size. Without a
    // usable frame the crop cannot be scaled, so it is ignored although it is enabled.
    const PostCropVignetteData data = postCrop(600, 400, 1.0, 50, 50, crop, -1, -1);
    EXPECT_EQ(data.x1, 0);
    EXPECT_EQ(data.y1, 0);
    EXPECT_EQ(data.width, 600);
    EXPECT_EQ(data.height, 400);
}

TEST(ShapeFunctions, PowersAndRadiiAgainstPow)
{
    // Degree 0 gives 1 like any number to the power 0, and a base of 0 stays 0 for a positive
    // degree.
    EXPECT_EQ(pNormTerm(0.7f, 0), 1.f);
    EXPECT_EQ(pNormTerm(0.f, 3), 0.f);
    for (const int p : {2, 3, 4, 5, 6, 8, 10}) {
        // The largest term, 400 to the power 10, is about 1e26 and still fits in a float.
        for (const float a : {0.f, 0.3f, 1.f, 17.5f, 400.f}) {
            // Keeps b at 2 or more, so the reference is never zero and the relative tolerances
            // below stay usable even where a is 0.
            const float b = 0.6f * a + 2.f;
            EXPECT_NEAR(pNormTerm(b, p), std::pow(double(b), p), 1e-5 * std::pow(double(b), p)) << p;
            const double radius = std::pow(std::pow(double(a), p) + std::pow(double(b), p), 1.0 / p);
            EXPECT_NEAR(pNormRadius(a, b, p), radius, 2e-6 * radius) << p << " " << a;
        }
    }
}

TEST(ShadingCorrections, NoActiveToolCopiesTheSourceUnchanged)
{
    ProcessingSettings record;
    record.pcVignette.Enabled = true;
    // An enabled tool whose strength is 0 counts as inactive, and the same holds for the graduated
    // filter below.
    record.pcVignette.Strength = 0.0;
    record.graduatedFilter.Enabled = true;
    record.graduatedFilter.Strength = 0.0;
    const ImageOps ops(&record);
    auto source = geometrytest::makePicture(64, 48, geometrytest::smoothSample);
    // Filled with -1 so that a pass which skips its work, instead of copying the source, is
    // noticed.
    auto destination = flatPicture(64, 48, -1.f);
    ops.applyShadingCorrections(source.get(), destination.get(), 0, 0, 64, 48, 64, 48);
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(at(*destination, plane, x, y), at(*source, plane, x, y));
            }
        }
    }
}

TEST(ShadingCorrections, ProductOfTheActiveMultipliersInPlaceOrNot)
{
    ProcessingSettings record;
    record.vignetting = vignetting(-40, 60, 2);
    record.graduatedFilter.Enabled = true;
    record.graduatedFilter.Degree = 30.0;
    record.graduatedFilter.Strength = 1.5;
    record.pcVignette.Enabled = true;
    record.pcVignette.Strength = 2.0;
    record.pcVignette.Roundness = 30;
    const ImageOps ops(&record);
    // A window of a larger picture: positions are full-picture pixels.
    const int W = 300;
    const int H = 200;
    const int cx = 40;
    const int cy = 30;
    // Both inputs come from the same generator. The first is overwritten by its own result, so the
    // second is needed as an untouched source for the separate destination.
    auto inPlace = geometrytest::makePicture(120, 90, geometrytest::smoothSample);
    auto source = geometrytest::makePicture(120, 90, geometrytest::smoothSample);
    auto separate = flatPicture(120, 90, 0.f);
    ops.applyShadingCorrections(inPlace.get(), inPlace.get(), cx, cy, W, H, W, H);
    ops.applyShadingCorrections(source.get(), separate.get(), cx, cy, W, H, W, H);

    GraduatedFilterData filter;
    // Prepared for the full 300 x 200 picture, not for the 120 x 90 window. Window pixel (0, 0) is
    // therefore looked up as (40, 30).
    prepareGraduatedFilter(W, H, record.graduatedFilter, filter);
    PostCropVignetteData frame;
    // Feather is not set in the record above, so the 50 written here has to agree with the
    // setting's default; 2.0 and 30 repeat the record's strength and roundness.
    preparePostCropVignette(W, H, W, H, 2.0, 50, 30, record.crop, frame);
    const VignettingShape shape = prepareVignettingShape(W, H, record.vignetting);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            const double dx = x + cx - shape.centreX;
            const double dy = y + cy - shape.centreY;
            // Pixel by pixel, in the pass's order of operations: the pass
            // evaluates mirrored pixels once and must give the same bits.
            double direct = vignettingMultiplier(shape, std::sqrt(dx * dx + dy * dy));
            // The order is vignetting, graduated filter, post-crop vignette. Floating-point
            // products can differ in the last bit when regrouped, so changing the order here or in
            // the pass can break the exact comparison.
            direct *= ImageOps::graduatedFilterFactor(filter, x + cx, y + cy);
            direct *= postCropVignetteFactor(frame, x + cx, y + cy);
            // A second expectation that takes vignetting from the reference formula. It would
            // catch an error that the pass and vignettingMultiplier have in common, which the
            // exact comparison cannot see.
            const double factor = referenceVignetting(record.vignetting, W, H, x + cx, y + cy) *
                                  ImageOps::graduatedFilterFactor(filter, x + cx, y + cy) *
                                  postCropVignetteFactor(frame, x + cx, y + cy);
            for (int plane = 0; plane < 3; ++plane) {
                const float sample = geometrytest::smoothSample(plane, x, y);
                // The product stays in double and is rounded to float once, at the end. Rounding
                // earlier could change the last bit.
                ASSERT_EQ(at(*separate, plane, x, y), static_cast<float>(sample * direct)) << x << "," << y;
                ASSERT_EQ(at(*inPlace, plane, x, y), at(*separate, plane, x, y));
                // The reference follows a different sequence of operations, so it gets an absolute
                // tolerance plus one relative to the value.
                EXPECT_NEAR(at(*separate, plane, x, y), sample * factor, 1e-3 + 1e-6 * sample * factor);
            }
        }
    }
}

TEST(ShadingCorrections, MirroredRowsAndColumnsOfTheWholePictureGiveTheSameBits)
{
    // With 0 the vignette is centred on the picture, as the post-crop frame is. With 13 its centre
    // moves by 13 percent of the width, 7.93 pixels for 61 columns, so left and right halves
    // differ while rows still mirror.
    for (const int centreX : {0, 13}) {
        ProcessingSettings record;
        record.vignetting = vignetting(59, 77, 1);
        record.vignetting.CenterX = centreX;
        record.pcVignette.Enabled = true;
        record.pcVignette.Strength = 1.98;
        const ImageOps ops(&record);
        // Each size has one odd and one even side. With 61 columns the middle column 30 is its own
        // mirror; with 60 the axis falls at 29.5 and every column has a partner.
        for (const auto& size : {std::pair<int, int>{61, 40}, {60, 41}}) {
            const int W = size.first;
            const int H = size.second;
            auto picture = geometrytest::makePicture(W, H, geometrytest::smoothSample);
            ops.applyShadingCorrections(picture.get(), picture.get(), 0, 0, W, H, W, H);
            PostCropVignetteData frame;
            // The two 50s stand for the feather and roundness that the record leaves at their
            // defaults.
            preparePostCropVignette(W, H, W, H, 1.98, 50, 50, record.crop, frame);
            const VignettingShape shape = prepareVignettingShape(W, H, record.vignetting);
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const double dx = x - shape.centreX;
                    const double dy = y - shape.centreY;
                    double direct = vignettingMultiplier(shape, std::sqrt(dx * dx + dy * dy));
                    direct *= postCropVignetteFactor(frame, x, y);
                    ASSERT_EQ(at(*picture, 1, x, y), static_cast<float>(geometrytest::smoothSample(1, x, y) * direct))
                        << W << "x" << H << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(ShadingCorrections, DestinationBeyondTheSourceIsBlack)
{
    ProcessingSettings record;
    record.vignetting = vignetting(20, 50, 1);
    const ImageOps ops(&record);
    auto source = flatPicture(10, 8, 500.f);
    // Four columns and three rows larger than the source, and filled with -7 so that pixels left
    // unwritten differ from black.
    auto destination = flatPicture(14, 11, -7.f);
    ops.applyShadingCorrections(source.get(), destination.get(), 0, 0, 14, 11, 14, 11);
    // (9, 7) is the last pixel the source covers, so the edge itself must still be shaded. The
    // next two checks lie just past the source, one in columns and one in rows.
    EXPECT_GT(at(*destination, 0, 9, 7), 400.f);
    EXPECT_EQ(at(*destination, 1, 10, 3), 0.f);
    EXPECT_EQ(at(*destination, 2, 2, 9), 0.f);
}

TEST(PostCropVignette, ARoundnessBeyondTheSliderActsAsItsEnd)
{
    const struct {
        int roundness;
        int same;
    } cases[] = {{-1000000000, 0}, {-1, 0}, {101, 100}, {2000000000, 100}};
    // Values past either end must match that end exactly, both in the prepared fields and in the
    // factors, so no tolerance is used.
    for (const auto& c : cases) {
        const PostCropVignetteData beyond = postCrop(600, 400, 1.98, 50, c.roundness);
        const PostCropVignetteData end = postCrop(600, 400, 1.98, 50, c.same);
        EXPECT_EQ(beyond.superEllipseDegree, end.superEllipseDegree) << c.roundness;
        EXPECT_EQ(beyond.superEllipseMix, end.superEllipseMix) << c.roundness;
        EXPECT_EQ(beyond.outerA, end.outerA) << c.roundness;
        EXPECT_EQ(beyond.outerB, end.outerB) << c.roundness;
        EXPECT_EQ(beyond.outer1A, end.outer1A) << c.roundness;
        for (const int x : {0, 150, 299}) {
            EXPECT_EQ(postCropVignetteFactor(beyond, x, 17), postCropVignetteFactor(end, x, 17)) << c.roundness;
        }
    }
}
