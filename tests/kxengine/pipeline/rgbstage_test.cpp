// The RGB stage as a whole: with neutral tables it is a plain conversion of
// the working image to Lab, tile edges included; the tools of the chain run
// where they belong; black-and-white still yields the picture; the edit
// buffer, histogram and timing arguments do what they say.

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/rowconversions.h"
#include "kxengine/core/alignedblock.h"
#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/editsamplebuffer.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/dngcameraprofile.h"
#include "kxengine/curves/exposuretonecurves.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "support/lanetestvalues.h"

using namespace kxengine;

namespace {

// The stage's table and curve arguments, neutral unless a test changes them.
struct StageArguments {
    // Fills the three tables the stage reads for exposure and tone so that they change nothing,
    // and makes the profile state that the destructor frees. One set of arguments can therefore
    // serve several runs.
    StageArguments()
    {
        // Highlight and shadow hold factors, so their neutral entry is 1. The tone table maps a
        // level to a level, so its neutral entry is its own index.
        highlight = LUTf(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
        shadow = LUTf(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
        tone = LUTf(65536, 0);
        for (int i = 0; i < 65536; ++i) {
            highlight.data[i] = 1.f;
            shadow.data[i] = 1.f;
            tone.data[i] = static_cast<float>(i);
        }
        DngCameraProfile::createApplyState(profileState);
    }
    ~StageArguments() { DngCameraProfile::destroyApplyState(profileState); }

    // Runs the stage through one of its two entry points with the same tables. fromRecord picks
    // the one that isn't given the three exposure values and must find them in the record.
    void run(ImageOps& ops, const Imagefloat& image, LabPlanes& lab, bool fromRecord = false)
    {
        if (fromRecord) {
            ops.rgbStageFromRecord(&image, &lab, editBuffer, highlight, shadow, tone, 0, red, green, blue, 0.3f, 0.2f,
                                   colorCurve, opacityCurve, opacityInUse, toningTable, toningTable2, userCurve1, userCurve2,
                                   blackWhiteBefore, blackWhiteAfter, result1, result2, result3, weightR, weightG,
                                   weightB, nullptr, profileState, histogram, 2, measure);
            return;
        }
        // The 2 near the end is the number of tiles per thread, which the measuring output
        // repeats.
        ops.rgbStage(&image, &lab, editBuffer, highlight, shadow, tone, 0, red, green, blue, 0.3f, 0.2f, colorCurve,
                     opacityCurve, opacityInUse, toningTable, toningTable2, userCurve1, userCurve2, blackWhiteBefore,
                     blackWhiteAfter, result1, result2, result3, weightR, weightG, weightB, exposureCompensation,
                     highlightCompression, highlightThreshold, nullptr, profileState, histogram, 2, measure);
    }

    // Red, green, blue and the toning tables stay empty, as do the curves below, until a test
    // allocates them.
    LUTf highlight, shadow, tone, red, green, blue, toningTable, toningTable2;
    ColorGradientCurve colorCurve;
    OpacityCurve opacityCurve;
    ToneCurve userCurve1, userCurve2, blackWhiteBefore, blackWhiteAfter;
    double result1 = 0.0, result2 = 0.0, result3 = 0.0;
    float weightR = -9000.f, weightG = 0.f, weightB = 0.f;
    double exposureCompensation = 0.0;
    int highlightCompression = 0;
    int highlightThreshold = 0;
    DngProfileApplyState profileState;
    // Empty by default, and the stage then counts nothing; a test that wants counts assigns a
    // table.
    ToneCurveHistogram histogram;
    // Borrowed: the test that sets it keeps the buffer alive for the run.
    EditSampleBuffer* editBuffer = nullptr;
    bool opacityInUse = false;
    bool measure = false;
};

// The seed fixes the picture, so two calls with the same arguments give the same samples. A top
// above 65535 adds samples beyond the normal range.
std::unique_ptr<Imagefloat> randomPicture(int width, int height, unsigned seed, float top = 65535.f)
{
    auto image = std::make_unique<Imagefloat>(width, height);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(0.f, top);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image->r(y)[x] = value(rng);
            image->g(y)[x] = value(rng);
            image->b(y)[x] = value(rng);
        }
    }
    return image;
}

// A Lab image filled with NaN. NaN compares unequal to everything, itself included, so a pixel the
// stage fails to write can't pass expectSameLab().
std::unique_ptr<LabPlanes> nanLab(int width, int height)
{
    auto lab = std::make_unique<LabPlanes>(width, height);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            lab->L[y][x] = lab->a[y][x] = lab->b[y][x] = nan;
        }
    }
    return lab;
}

// Black-and-white's default algorithm, "Desaturation".
void desaturate(Imagefloat& image)
{
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            // The sum goes into v before any channel is overwritten. The results are compared
            // exactly, so the weights and the order of the additions matter to the last bit.
            const float v = 0.299f * image.r(y)[x] + 0.587f * image.g(y)[x] + 0.114f * image.b(y)[x];
            image.r(y)[x] = image.g(y)[x] = image.b(y)[x] = v;
        }
    }
}

// The direct conversion: whole rows with the white-normalised matrix.
std::unique_ptr<LabPlanes> directLab(const Imagefloat& image, const std::string& profile)
{
    const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix(profile);
    float n[3][3];
    // The D50 white point's X, Y and Z. Dividing row i by the white's value makes equal full
    // channels come out as 1, and the quotient is formed in double and rounded to float once.
    const double divisor[3] = {0.9642, 1.0, 0.8249};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            n[i][j] = static_cast<float>(m[i][j] / divisor[i]);
        }
    }
    auto lab = std::make_unique<LabPlanes>(image.getWidth(), image.getHeight());
    for (int y = 0; y < image.getHeight(); ++y) {
        // A whole row per call, where the stage may work in tile-wide pieces. Exact agreement
        // therefore also shows that the place where a row is cut doesn't change the bits.
        ColorMath::labRowFromRgbRow(image.r(y), image.g(y), image.b(y), lab->L[y], lab->a[y], lab->b[y], n,
                                    image.getWidth());
    }
    return lab;
}

// Compares exactly, over the size of the expected planes. A failed ASSERT leaves this helper but
// not the calling test, so a test may report more than one mismatch.
void expectSameLab(const LabPlanes& got, const LabPlanes& expected)
{
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            ASSERT_EQ(got.L[y][x], expected.L[y][x]) << "x " << x << " y " << y;
            ASSERT_EQ(got.a[y][x], expected.a[y][x]) << "x " << x << " y " << y;
            ASSERT_EQ(got.b[y][x], expected.b[y][x]) << "x " << x << " y " << y;
        }
    }
}

// googletest builds a new fixture for each test, so the record and the arguments start neutral
// each time, while the engine is started once for the suite.
class RgbStage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    ProcessingSettings record;
    StageArguments args;
};

TEST_F(RgbStage, NeutralStageEqualsTheDirectConversion)
{
    // Three tiles across (the last 6 wide), two down (the last 5 high).
    for (const char* profile : {"sRGB", "ProPhoto", "Rec2020"}) {
        SCOPED_TRACE(profile);
        // Set before the ImageOps is built on the record, so the stage and the reference use the
        // same profile's matrix.
        record.colorManagement.WorkingProfile = profile;
        ImageOps ops(&record);
        // 230 = 112 + 112 + 6 and 117 = 112 + 5.
        auto image = randomPicture(230, 117, 3u);
        auto lab = nanLab(230, 117);
        args.run(ops, *image, *lab);
        expectSameLab(*lab, *directLab(*image, profile));
    }
}

TEST_F(RgbStage, PictureOnePixelPastATileGivesTwoTiles)
{
    ImageOps ops(&record);
    // 113 = 112 + 1: the second tile is a single pixel, the smallest remainder possible in both
    // directions.
    auto image = randomPicture(113, 1, 4u);
    auto lab = nanLab(113, 1);
    args.run(ops, *image, *lab);
    expectSameLab(*lab, *directLab(*image, "sRGB"));
}

TEST_F(RgbStage, ApplicationArgumentsPrintNothing)
{
    ImageOps ops(&record);
    auto image = randomPicture(20, 9, 5u);
    auto lab = nanLab(20, 9);
    ::testing::internal::CaptureStdout();
    args.run(ops, *image, *lab);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // A histogram passed in empty must stay empty; the stage doesn't allocate one itself.
    EXPECT_EQ(args.histogram.getSize(), 0u);
}

TEST_F(RgbStage, MeasurePrintsTheSizeAndTheTime)
{
    ImageOps ops(&record);
    auto image = randomPicture(20, 9, 5u);
    auto lab = nanLab(20, 9);
    args.measure = true;
    ::testing::internal::CaptureStdout();
    args.run(ops, *image, *lab);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the start, so this checks the prefix. The time itself
    // varies and is left out; the line below checks the ending.
    EXPECT_EQ(out.rfind("rgb processing 20x9 image with 2 tiles per thread\nrgb processing took ", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - 4), " ms\n") << out;
}

TEST_F(RgbStage, HistogramIsClearedAndCountsEveryPixel)
{
    ImageOps ops(&record);
    // Set by hand because the counts are made by luminance and this test builds the ImageOps on
    // its own. The three weights add up to 1.
    ops.luminanceCoefficients[0] = 0.2126;
    ops.luminanceCoefficients[1] = 0.7152;
    ops.luminanceCoefficients[2] = 0.0722;
    args.histogram = LUTu(256, 0);
    for (unsigned i = 0; i < 256; ++i) {
        // Leftover counts of 7 would add 256 x 7 = 1792 to the total if the stage didn't clear the
        // table first.
        args.histogram[i] = 7u;
    }
    // 150 columns span two tiles, so the total is right only if the counts of both are added up.
    auto image = randomPicture(150, 20, 6u);
    auto lab = nanLab(150, 20);
    args.run(ops, *image, *lab);
    unsigned long total = 0;
    for (unsigned i = 0; i < 256; ++i) {
        total += args.histogram[i];
    }
    // The old counts are gone: exactly one count per pixel.
    EXPECT_EQ(total, 150u * 20u);
}

TEST_F(RgbStage, BlackAndWhiteDesaturatesEveryTile)
{
    // Without a whole-picture pass the grey tiles go to Lab one by one: the
    // desaturated picture, every tile edge included.
    record.blackWhite.Enabled = true;
    ImageOps ops(&record);
    // 112 + 18 columns and 112 + 3 rows, so there are narrow tiles on the right and at the bottom.
    auto image = randomPicture(130, 115, 7u);
    auto lab = nanLab(130, 115);
    args.run(ops, *image, *lab);
    // The source is turned grey after the run, which took it as a const input, and then serves as
    // the reference.
    desaturate(*image);
    expectSameLab(*lab, *directLab(*image, "sRGB"));
    for (int y = 0; y < 115; ++y) {
        for (int x = 0; x < 130; ++x) {
            // Grey up to the rounding of the matrix (0.03 of a unit).
            ASSERT_NEAR(lab->a[y][x], 0.f, 10.f);
            ASSERT_NEAR(lab->b[y][x], 0.f, 10.f);
        }
    }
}

TEST_F(RgbStage, ChannelMixerRunsOnTheTiles)
{
    record.channelMixer.Enabled = true;
    // Red becomes the mean of red and green: 500 / 10 = 50 for each, over 100. Green and blue keep
    // the record's defaults.
    record.channelMixer.Red = {500, 500, 0};
    ImageOps ops(&record);
    auto image = randomPicture(120, 3, 8u);
    auto lab = nanLab(120, 3);
    args.run(ops, *image, *lab);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 120; ++x) {
            // Coefficients / 10, the sum / 100, all from the incoming values.
            const float r = image->r(y)[x], g = image->g(y)[x], b = image->b(y)[x];
            image->r(y)[x] = (50.f * r + 50.f * g + 0.f * b) / 100.f;
            // Green and blue keep their value but still go through the multiplication and
            // division, because times 100 and over 100 can change the last bit and the comparison
            // is exact.
            image->g(y)[x] = (0.f * r + 100.f * g + 0.f * b) / 100.f;
            image->b(y)[x] = (0.f * r + 0.f * g + 100.f * b) / 100.f;
        }
    }
    expectSameLab(*lab, *directLab(*image, "sRGB"));
}

TEST_F(RgbStage, UserCurvesRunWithTheRecordsModes)
{
    // Allocating its table is what puts a user curve to work; the black-and-white curves stay
    // empty.
    args.userCurve1.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    args.userCurve2.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        // A square root curve: a quarter of the range goes to half of it. The second curve is a
        // plain factor of 0.8, so the result depends on which curve runs first.
        args.userCurve1.lutToneCurve.data[i] = static_cast<float>(65535.0 * std::sqrt(i / 65535.0));
        args.userCurve2.lutToneCurve.data[i] = 0.8f * static_cast<float>(i);
    }
    // The modes decide how a curve is applied. The reference below uses applyLuminance for mode 4
    // and applyWeighted for mode 1, in this order.
    record.exposure.ToneCurveMode1 = 4;
    record.exposure.ToneCurveMode2 = 1;
    ImageOps ops(&record);
    // The top of 65000 keeps the samples inside the curves' tables.
    auto image = randomPicture(115, 4, 9u, 65000.f);
    auto lab = nanLab(115, 4);
    args.run(ops, *image, *lab);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 115; ++x) {
            args.userCurve1.applyLuminance(image->r(y)[x], image->g(y)[x], image->b(y)[x]);
            args.userCurve2.applyWeighted(image->r(y)[x], image->g(y)[x], image->b(y)[x]);
        }
    }
    expectSameLab(*lab, *directLab(*image, "sRGB"));
}

TEST_F(RgbStage, LabGridTintFollowsTheConversion)
{
    record.colorToning.Enabled = true;
    record.colorToning.Method = "LabGrid";
    record.colorToning.GridValue1 = -2000.0;
    record.colorToning.GridValue3 = 4000.0;
    record.colorToning.GridValue4 = 900.0;
    // The tint has to come out the same on both roads to Lab: plain tiles, and rows of the whole
    // picture when black-and-white is on.
    for (bool blackWhite : {false, true}) {
        SCOPED_TRACE(blackWhite ? "whole-picture rows" : "tiles");
        record.blackWhite.Enabled = blackWhite;
        ImageOps ops(&record);
        auto image = randomPicture(117, 6, 10u);
        auto lab = nanLab(117, 6);
        args.run(ops, *image, *lab);
        if (blackWhite) {
            desaturate(*image);
        }
        auto expected = directLab(*image, "sRGB");
        // The reference tints the whole picture in one call, after the conversion. If the stage
        // tinted before it, or tinted a tile twice, the planes would differ.
        ops.applyLabGridToning(expected.get(), 0, 117, 0, 6);
        expectSameLab(*lab, *expected);
        // Guards against a tint that does nothing, with which the comparison above would pass as
        // well.
        EXPECT_NE(lab->a[0][0], directLab(*image, "sRGB")->a[0][0]);
    }
}

TEST_F(RgbStage, LabRegionsRunsNoToningInTheStage)
{
    // Curves in use as a gradient method builds them; only the method differs.
    record.colorToning.Enabled = true;
    record.colorToning.Method = "RGBSliders";
    bool opacityInUse = false;
    // Built under RGBSliders, a method that makes real curves. The check below makes sure of that,
    // since neutral curves would prove nothing.
    record.colorToning.buildCurves(args.colorCurve, args.opacityCurve, ICCStore::instance()->rgbToXyzMatrix("sRGB"),
                                   opacityInUse);
    ASSERT_TRUE(opacityInUse);
    auto image = randomPicture(60, 7, 21u);
    const auto neutral = directLab(*image, "sRGB");
    for (const char* method : {"LabRegions", "RGBSliders"}) {
        record.colorToning.Method = method;
        ImageOps ops(&record);
        auto lab = nanLab(60, 7);
        // Set for both methods, so LabRegions can't pass just because the opacity curve was marked
        // as unused.
        args.opacityInUse = true;
        args.run(ops, *image, *lab);
        bool same = true;
        for (int y = 0; y < 7 && same; ++y) {
            for (int x = 0; x < 60 && same; ++x) {
                same = lab->L[y][x] == neutral->L[y][x] && lab->a[y][x] == neutral->a[y][x];
            }
        }
        // RGBSliders is the control: with the same curves and flag it must change the picture,
        // which shows that LabRegions leaves it alone because of its method.
        EXPECT_EQ(same, std::string(method) == "LabRegions") << method;
    }
}

TEST_F(RgbStage, FromRecordTakesTheExposureOfTheRecord)
{
    record.exposure.exposure_Compensation = 0.5;
    record.exposure.HighlightCompr = 60;
    record.exposure.HighlightComprThreshold = 10;
    LUTu histogram(65536, 0, true), preCurve;
    // The tables are built with the record's own 0.5, 60 and 10, so both entry points work with
    // matching tables and can differ only in the three values passed beside them.
    buildExposureToneCurves(0.5, 0.0, 60, 10, 50, 0, 0, {0.0}, {0.0}, histogram, args.highlight, args.shadow, args.tone,
                            preCurve, args.userCurve1, args.userCurve2, 1);
    ImageOps ops(&record);
    auto image = randomPicture(40, 5, 11u, 80000.f);
    auto fromRecord = nanLab(40, 5);
    // The exposure fields in args are still 0 here, so agreement with the explicit run below shows
    // that the values came from the record.
    args.run(ops, *image, *fromRecord, true);
    args.exposureCompensation = 0.5;
    args.highlightCompression = 60;
    args.highlightThreshold = 10;
    auto explicitValues = nanLab(40, 5);
    args.run(ops, *image, *explicitValues);
    expectSameLab(*fromRecord, *explicitValues);
    // The tables stay as they are and only the compensation argument changes. Samples up to 80000
    // lie beyond the tables, and there the argument itself must count.
    args.exposureCompensation = 0.0;
    auto otherValues = nanLab(40, 5);
    args.run(ops, *image, *otherValues);
    bool differs = false;
    for (int x = 0; x < 40 && !differs; ++x) {
        differs = otherValues->L[0][x] != explicitValues->L[0][x];
    }
    EXPECT_TRUE(differs) << "the above-range pixels depend on the compensation";
}

TEST_F(RgbStage, WithoutMemoryForItsBuffersTheStageEndsTheRenderNamingTheBuffer)
{
    record.blackWhite.Enabled = true;
    // The mixer's pass works on the whole picture, so the stage takes the buffer.
    record.blackWhite.Method = "ChannelMixer";
    record.channelMixer.Enabled = true;
    record.channelMixer.Red = {0, 1000, 0};
    ImageOps ops(&record);
    auto image = randomPicture(50, 40, 14u);
    // Kept so that each round can put the limit back.
    const std::size_t limit = AlignedBlock::sizeLimit();
    const struct {
        const char* what;
        bool blackWhite;
        std::size_t sizeLimit;
        const char* reason;
    } cases[] = {
        // Images first; then no block of a tile's size can be had.
        {"whole-picture buffer", true, 4096, "RGB stage whole-picture buffer of 50 x 40 could not be allocated"},
        {"tile", false, 4096, "RGB stage tile of 112 x 112 could not be allocated"},
    };
    // Both cases use the same ImageOps. It was built on the record, so the switch set below takes
    // effect without a new one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record.blackWhite.Enabled = c.blackWhite;
        // Allocated before the limit is lowered, otherwise the planes themselves might fail
        // instead of the stage's buffers.
        auto lab = nanLab(50, 40);
        // 4096 bytes is less than one float plane of either buffer: 50 x 40 x 4 = 8000 bytes for
        // the picture, 112 x 112 x 4 = 50176 for a tile.
        AlignedBlock::setSizeLimit(c.sizeLimit);
        // Stays empty if nothing is thrown, and the comparison below then fails.
        std::string reason;
        try {
            args.run(ops, *image, *lab);
        } catch (const AllocationFailure& failure) {
            reason = failure.what();
        }
        AlignedBlock::setSizeLimit(limit);
        EXPECT_EQ(reason, c.reason);
    }
    // With the memory back the same stage renders.
    record.blackWhite.Enabled = true;
    auto lab = nanLab(50, 40);
    // The same ImageOps and arguments again, so the two failed runs must not have left them in a
    // state that stops a later one.
    EXPECT_NO_THROW(args.run(ops, *image, *lab));
}

// Adds an edit buffer fed through a provider and a subscriber. Members are built in the order of
// their declaration, so the provider exists before the buffer takes its address. A test picks the
// edit ID, allocates the plane or image it needs and lends the buffer to args.
class RgbStageEdit : public RgbStage {
protected:
    RgbStageEdit() : subscriber(0), buffer(&provider) { provider.setSubscriber(&subscriber); }

    EditSubscriber subscriber;
    EditDataProvider provider;
    EditSampleBuffer buffer;
};

TEST_F(RgbStageEdit, ImageBufferTakesTheEncodedTileAfterTheToneTable)
{
    // ID 1 with the image type asks for all three channels.
    subscriber.setEditID(1, EditBufferImage);
    // Smaller than the picture: the copies stop at its edges.
    buffer.image = std::make_unique<Imagefloat>(120, 7);
    const Imagefloat* editImage = buffer.image.get();
    args.editBuffer = &buffer;
    ImageOps ops(&record);
    auto image = randomPicture(130, 9, 12u);
    auto lab = nanLab(130, 9);
    args.run(ops, *image, *lab);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 120; ++x) {
            // The tone table is the identity here, so the values after it equal the source and can
            // be looked up straight from the picture. The image copy is divided by 65535, the
            // plane copy in the next test by 65536.
            ASSERT_EQ(editImage->r(y)[x], ColorMath::srgbEncodeClipTable[image->r(y)[x]] / 65535.f);
            ASSERT_EQ(editImage->b(y)[x], ColorMath::srgbEncodeClipTable[image->b(y)[x]] / 65535.f);
        }
    }
    // Taking the copies must not change the stage's own result.
    expectSameLab(*lab, *directLab(*image, "sRGB"));
}

TEST_F(RgbStageEdit, PlaneBufferTakesTheChannelOfItsId)
{
    // ID 13 must deliver green, which the check below reads.
    subscriber.setEditID(13, EditBufferPlane);
    buffer.plane.allocate(118, 3);
    args.editBuffer = &buffer;
    ImageOps ops(&record);
    // 118 = 112 + 6, so the plane is filled from two tiles.
    auto image = randomPicture(118, 3, 13u);
    auto lab = nanLab(118, 3);
    args.run(ops, *image, *lab);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 118; ++x) {
            ASSERT_EQ(buffer.plane.rows[y][x], ColorMath::srgbEncodeClipTable[image->g(y)[x]] / 65536.f);
        }
    }
}

TEST_F(RgbStageEdit, BlackAndWhiteTilesAndTheWholePictureGiveTheSameLab)
{
    // Edit ID 20 copies from the whole-picture pass, so it makes the stage
    // collect the tiles; without it the tiles go to Lab straight away. Both
    // roads give the same bits, tile edges included.
    for (const char* method : {"Desaturation", "LumEqualizer"}) {
        SCOPED_TRACE(method);
        record.blackWhite.Enabled = true;
        record.blackWhite.Method = method;
        // A leading kind, then two points of four values each: (0.0, 0.8) and (0.5, 0.3), both
        // with zero slopes. Only LumEqualizer is expected to need it.
        record.blackWhite.LuminanceCurve = {1, 0.0, 0.8, 0, 0, 0.5, 0.3, 0, 0};
        ImageOps ops(&record);
        auto image = randomPicture(130, 115, 31u);
        auto direct = nanLab(130, 115);
        // Needed from the second round on, because the first leaves args pointing at the buffer.
        args.editBuffer = nullptr;
        args.run(ops, *image, *direct);

        subscriber.setEditID(20, EditBufferPlane);
        buffer.plane.allocate(130, 115);
        // A marker in the last pixel, column 129 of row 114. Encoded samples aren't negative, so
        // it shows whether the whole-picture pass wrote its copy up to the corner. Without that
        // check the two runs could have taken the same road unnoticed.
        buffer.plane.rows[114][129] = -1.f;
        args.editBuffer = &buffer;
        auto collected = nanLab(130, 115);
        args.run(ops, *image, *collected);
        ASSERT_GE(buffer.plane.rows[114][129], 0.f) << "the whole-picture pass made its copy";
        expectSameLab(*direct, *collected);
    }
}

} // namespace

namespace {

// Samples of every kind the stage may be handed, most of them ordinary.
std::unique_ptr<Imagefloat> awkwardPicture(int width, int height, unsigned seed)
{
    // Both zeros, a negative value, NaN, both infinities, the smallest denormal and values just
    // below, at and beyond 65535: the inputs on which a vector path and a scalar path most easily
    // disagree.
    const float special[] = {0.f,      -0.f,     -3.f,     std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),     -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::denorm_min(),   65534.75f,
                             65535.f,  65536.f,  90000.f};
    auto image = randomPicture(width, height, seed, 70000.f);
    std::mt19937 rng(seed);
    // One sample in seven is replaced on average, each channel on its own, so special and ordinary
    // values meet within a pixel.
    std::uniform_int_distribution<int> pick(0, 6);
    // The bound follows the length of the array, so the list can grow without a change here.
    std::uniform_int_distribution<int> which(0, static_cast<int>(sizeof special / sizeof special[0]) - 1);
    for (int y = 0; y < height; ++y) {
        for (float* row : {image->r(y), image->g(y), image->b(y)}) {
            for (int x = 0; x < width; ++x) {
                if (pick(rng) == 0) {
                    row[x] = special[which(rng)];
                }
            }
        }
    }
    return image;
}

// Like expectSameLab(), but through lanetest::sameFloat: the awkward pictures can lead to NaN, and
// with == two NaN results would count as different.
void expectSameLabBits(const LabPlanes& got, const LabPlanes& expected)
{
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            ASSERT_TRUE(lanetest::sameFloat(got.L[y][x], expected.L[y][x])) << "x " << x << " y " << y;
            ASSERT_TRUE(lanetest::sameFloat(got.a[y][x], expected.a[y][x])) << "x " << x << " y " << y;
            ASSERT_TRUE(lanetest::sameFloat(got.b[y][x], expected.b[y][x])) << "x " << x << " y " << y;
        }
    }
}

} // namespace

TEST_F(RgbStageEdit, DefaultChainGivesTheTilesBitsWithoutTheEditCopies)
{
    // Without a subscriber the default chain runs as one row pass; with one
    // it runs tile by tile. Both must give the same Lab, tile edges and odd
    // widths included.
    for (int i = 0; i < 65536; ++i) {
        // A power of 0.7 lifts the middle tones, half the range going to about 0.62 of it, so the
        // table lookup takes part in the comparison instead of passing values through.
        args.tone.data[i] = 65535.f * std::pow(i / 65535.f, 0.7f);
    }
    // Clamping decides what becomes of samples out of range, which this picture has on purpose, so
    // both settings are compared.
    for (const bool clamp : {true, false}) {
        SCOPED_TRACE(clamp ? "clamp on" : "clamp off");
        record.exposure.ClampOOG = clamp;
        ImageOps ops(&record);
        // 235 = 112 + 112 + 11 columns and 117 = 112 + 5 rows: an odd width and odd remainders, so
        // the lane tails fall in different places on the two roads.
        auto image = awkwardPicture(235, 117, 21u);
        // Cleared for the row pass, since the first round leaves the buffer set.
        args.editBuffer = nullptr;
        auto rows = nanLab(235, 117);
        args.run(ops, *image, *rows);

        // The copies themselves aren't checked here; the subscriber serves to send the second run
        // through the tiles.
        subscriber.setEditID(1, EditBufferImage);
        buffer.image = std::make_unique<Imagefloat>(235, 117);
        args.editBuffer = &buffer;
        auto tiles = nanLab(235, 117);
        args.run(ops, *image, *tiles);
        expectSameLabBits(*rows, *tiles);
    }
}
