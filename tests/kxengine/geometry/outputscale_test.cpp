// Output scale and target size of the resize group.

#include <cctype>
#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Pins the scale and target size that computeOutputScale derives from the resize and crop groups
// of a settings record. A table of cases drives one parameterised test: each row is copied into a
// fresh record, and the returned scale and the two sizes written through references are compared
// with the row's expectations. Separate tests cover a null record, sides of zero length, and
// scales that are zero, negative, not finite or huge. Where no usable scale results, the answer is
// 1 together with the full picture size.
struct ScaleCase {
    const char* name;
    bool enabled;
    // Chooses the source of the scale: 1 is the box width, 2 the box height, 3 the smaller of both
    // ratios, and 0 or an unknown value the scale field. For 6000 x 4000 in a 900 x 900 box, mode
    // 3 takes 900 / 6000 = 0.15 rather than 900 / 4000 = 0.225.
    int dataSpec;
    double scale;
    int boxWidth;
    int boxHeight;
    bool allowUpscaling;
    bool cropEnabled;
    // Selects the size that the box is measured against, while the target size comes from the crop
    // either way. For a box width of 1500, "Cropped area" gives 1500 / 3000 = 0.5 and 1500 x 500,
    // "Full image" 1500 / 6000 = 0.25 and 750 x 250.
    const char* appliesTo;
    int fullWidth;
    int fullHeight;
    float expectedScale;
    int expectedWidth;
    int expectedHeight;
};

// Crop, when enabled, is 3000 x 1000.
const ScaleCase scaleCases[] = {
    {"disabled group keeps the full size even with a crop", false, 0, 0.5, 900, 900, false, true, "Cropped area",
     6000, 4000, 1.f, 6000, 4000},
    {"scale within 1e-5 of 1 is 1", true, 0, 1.000005, 900, 900, false, false, "Cropped area", 6000, 4000, 1.f,
     6000, 4000},
    {"scale just beyond 1e-5 stands and rounds the size", true, 0, 1.00002, 900, 900, false, false, "Cropped area",
     30000, 20000, 1.00002f, 30001, 20000},
    {"bounding box of a wide picture takes the width", true, 3, 1.0, 900, 900, false, false, "Cropped area", 6000,
     4000, 0.15f, 900, 600},
    {"bounding box of a tall picture takes the height", true, 3, 1.0, 900, 900, false, false, "Cropped area", 4000,
     6000, 0.15f, 600, 900},
    {"bounding box refuses to enlarge without upscaling", true, 3, 1.0, 900, 900, false, false, "Cropped area", 450,
     300, 1.f, 450, 300},
    {"bounding box enlarges with upscaling", true, 3, 1.0, 900, 900, true, false, "Cropped area", 450, 300, 2.f, 900,
     600},
    {"width mode enlarges whatever upscaling says", true, 1, 1.0, 900, 100, false, false, "Cropped area", 450, 300,
     2.f, 900, 600},
    {"height mode", true, 2, 1.0, 100, 400, false, false, "Cropped area", 6000, 4000, 0.1f, 600, 400},
    {"unknown mode uses the scale", true, 7, 0.25, 900, 900, false, false, "Cropped area", 6000, 4000, 0.25f, 1500,
     1000},
    {"cropped area: scale and size from the crop", true, 1, 1.0, 1500, 900, false, true, "Cropped area", 6000, 4000,
     0.5f, 1500, 500},
    {"full image: scale from the full size, size from the crop", true, 1, 1.0, 1500, 900, false, true, "Full image",
     6000, 4000, 0.25f, 750, 250},
};

class OutputScale : public testing::TestWithParam<ScaleCase> {};

} // namespace

TEST_P(OutputScale, ScaleAndTarget)
{
    const ScaleCase& c = GetParam();
    ProcessingSettings record;
    record.resize.enabled = c.enabled;
    record.resize.DataSpec = c.dataSpec;
    record.resize.Scale = c.scale;
    record.resize.Width = c.boxWidth;
    record.resize.Height = c.boxHeight;
    record.resize.AllowUpscaling = c.allowUpscaling;
    record.resize.AppliesTo = c.appliesTo;
    record.crop.Enabled = c.cropEnabled;
    record.crop.X = 10;
    record.crop.Y = 20;
    record.crop.Width = 3000;
    record.crop.Height = 1000;

    // No case expects -7, so a size that the call fails to write shows up.
    int width = -7;
    int height = -7;
    const float scale = ImageOps::computeOutputScale(&record, c.fullWidth, c.fullHeight, width, height);
    EXPECT_FLOAT_EQ(scale, c.expectedScale);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputScale, testing::ValuesIn(scaleCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names. The cast is needed because isalnum is undefined
                                 // for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(OutputScale, NullRecordIsLikeADisabledGroup)
{
    int width = 0;
    int height = 0;
    EXPECT_EQ(ImageOps::computeOutputScale(nullptr, 640, 480, width, height), 1.f);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST(OutputScale, CropOrPictureOfNoSizeGivesNoScale)
{
    ProcessingSettings record;
    record.resize.enabled = true;
    record.crop.Enabled = true;
    record.crop.Width = 0;
    record.crop.Height = 1000;
    int width = 0;
    int height = 0;
    // One zero side rules out all three box modes, even height mode, where the crop height of 1000
    // could be divided by. The size falls back to the full picture, not to the crop.
    for (const int dataSpec : {1, 2, 3}) {
        record.resize.DataSpec = dataSpec;
        EXPECT_EQ(ImageOps::computeOutputScale(&record, 6000, 4000, width, height), 1.f) << dataSpec;
        EXPECT_EQ(width, 6000);
        EXPECT_EQ(height, 4000);
    }
    // By scale nothing is divided: the crop's size times the scale.
    record.resize.DataSpec = 0;
    record.resize.Scale = 0.5;
    EXPECT_EQ(ImageOps::computeOutputScale(&record, 6000, 4000, width, height), 0.5f);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 500);
    record.crop.Enabled = false;
    record.resize.DataSpec = 1;
    EXPECT_EQ(ImageOps::computeOutputScale(&record, 0, 0, width, height), 1.f);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST(OutputScale, ScalesOfNoSizeResizeNothingAndHugeOnesSaturate)
{
    ProcessingSettings record;
    record.resize.enabled = true;
    record.resize.DataSpec = 0;
    int width = 0;
    int height = 0;
    // Each of these must give the same answer as a disabled group, including NaN, which fails
    // every ordered comparison.
    for (const double scale : {0.0, -0.5, std::nan(""), double(INFINITY)}) {
        record.resize.Scale = scale;
        EXPECT_EQ(ImageOps::computeOutputScale(&record, 6000, 4000, width, height), 1.f) << scale;
        EXPECT_EQ(width, 6000) << scale;
        EXPECT_EQ(height, 4000) << scale;
    }
    // 6000 times 1e9 is 6e12, beyond the range of int, so the sizes stop at INT_MAX while the
    // scale itself is returned unclamped.
    record.resize.Scale = 1e9;
    EXPECT_EQ(ImageOps::computeOutputScale(&record, 6000, 4000, width, height), 1e9f);
    EXPECT_EQ(width, INT_MAX);
    EXPECT_EQ(height, INT_MAX);
}
