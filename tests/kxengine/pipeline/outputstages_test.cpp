// The output step on small pictures: a default record renders neutrally
// (the output conversion of the working picture's Lab form), forced black and
// white, crop without resize, the metadata modes, the blocks of the spots and
// the wavelets around their tools, and the small rules of the step.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/outputstages.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/rgb888conversion.h"
#include "kxengine/sources/framesdata.h"
#include "metadata/tagdirectory.h"
#include "pipelinetestsupport.h"

using namespace kxengine;

namespace {

// Renders a small synthetic picture through the pipeline and compares the result with a reference
// rebuilt by ImageOps from the same working picture. The fixture starts the engine once and gives
// each test its own source. render() then runs the stages in order, copies what the output step is
// about to consume, and captures what that step prints. Most references come from
// neutralReference(), while the resize test builds its own from a cropped Lab picture. The
// OutputStageRules tests at the end need neither engine nor picture: they feed tables of numbers
// to the step's free functions.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

// Copies the samples one by one into a picture of its own, so the result stays valid after the run
// has given up its working picture. Only the three channels are carried over, not a metadata root.
std::unique_ptr<Imagefloat> copyOf(const Imagefloat& image)
{
    auto copy = std::make_unique<Imagefloat>(image.getWidth(), image.getHeight());
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            copy->r(y, x) = image.r(y, x);
            copy->g(y, x) = image.g(y, x);
            copy->b(y, x) = image.b(y, x);
        }
    }
    return copy;
}

// Everything a test needs after the run is over. The run's job and pictures are gone by then, so
// the struct holds its own copies of the inputs and owns the output.
struct Render {
    // The working picture as the output step received it.
    std::unique_ptr<Imagefloat> working;
    // The record after preparation (crop fitted), for the references.
    ProcessingSettings record;
    std::unique_ptr<Imagefloat> output;
    // Holds only what produceOutput() wrote to stdout; text from the earlier stages is not in it.
    std::string printed;
};

// The worker's order without early resize, then the output step; change,
// when given, edits the working picture just before the output step.
Render render(InitialImage* source, const ProcessingSettings& record,
              const std::function<void(Imagefloat&)>& change = nullptr)
{
    Render r;
    // A raw pointer, because the output step is expected to take the job over and leave run.job
    // null. An owner here would delete it a second time.
    auto* job = new ProcessingJobImpl(source, record, true);
    int flag = 0;
    PipelineRun run(job, &flag);
    EXPECT_TRUE(run.prepare());
    run.runNoiseReduction();
    run.runTransformBlock();
    // The edit comes before the copy below, so r.working already contains it and a reference built
    // from r matches what the output step saw.
    if (change) {
        change(*run.workingImage);
    }
    r.working = copyOf(*run.workingImage);
    // Taken from the job and not from the record argument, since preparation rewrites the job's
    // own settings, such as the fitted crop. It has to be read before produceOutput(), after which
    // the job can no longer be reached.
    r.record = job->settings;
    // Capturing starts only here, so a test that looks for a message, or for silence, judges the
    // output step alone.
    testing::internal::CaptureStdout();
    r.output = run.produceOutput();
    r.printed = testing::internal::GetCapturedStdout();
    // The step must leave the run without job, working picture and Lab planes. These are EXPECT
    // checks because the ASSERT macros return without a value and cannot be used in a function
    // that returns a Render.
    EXPECT_EQ(run.job, nullptr);
    EXPECT_EQ(run.workingImage, nullptr);
    EXPECT_EQ(run.lab, nullptr);
    // Entered only when the check on run.job has failed, so that a failing test does not leak the
    // job as well.
    if (run.job) {
        delete run.job;
    }
    return r;
}

// The output conversion of the working picture's Lab form, in a window.
// afterWavelets: with the wavelet pass's rule that no lightness stays at or
// below 0 (such a pixel is written as 1).
std::unique_ptr<Imagefloat> neutralReference(const Render& r, int x, int y, int w, int h, bool afterWavelets = false)
{
    // Works on a pointer to r.record, so r has to outlive ops.
    ImageOps ops(&r.record);
    LabPlanes lab(r.working->getWidth(), r.working->getHeight());
    ops.rgbToLab(r.working.get(), &lab, r.record.colorManagement.WorkingProfile);
    // The flag is part of the loop condition, so without the wavelet rule no row is visited. With
    // it, a lightness of -3 or 0 becomes 1, while 0.5 stays 0.5.
    for (int row = 0; afterWavelets && row < lab.height; ++row) {
        for (int col = 0; col < lab.width; ++col) {
            lab.L[row][col] = lab.L[row][col] <= 0.f ? 1.f : lab.L[row][col];
        }
    }
    return std::unique_ptr<Imagefloat>(ops.labToOutputImage(&lab, x, y, w, h, r.record.colorManagement));
}

// Float rounding of the two conversions on the 0 … 65535 scale; one 8-bit
// level is 257.
constexpr float kNeutralTolerance = 0.25f;

// Sizes are compared first, so the loops cannot read outside the expected picture. An ASSERT
// leaves only this helper: the first differing sample ends the comparison, but the calling test
// goes on. A NaN on either side counts as a difference, because it is never within the tolerance.
void expectSamePicture(const Imagefloat& got, const Imagefloat& expected, float tolerance)
{
    ASSERT_EQ(got.getWidth(), expected.getWidth());
    ASSERT_EQ(got.getHeight(), expected.getHeight());
    for (int y = 0; y < got.getHeight(); ++y) {
        for (int x = 0; x < got.getWidth(); ++x) {
            ASSERT_NEAR(got.r(y, x), expected.r(y, x), tolerance) << x << "," << y;
            ASSERT_NEAR(got.g(y, x), expected.g(y, x), tolerance) << x << "," << y;
            ASSERT_NEAR(got.b(y, x), expected.b(y, x), tolerance) << x << "," << y;
        }
    }
}

// A standard source whose metadata holds one root directory.
class SourceWithMetadata : public StdImageSource {
public:
    // Passes the given root to adoptDirectories() as the only entry of the first list, so
    // rootDirectory(0) returns that same pointer. The test does not delete the root after handing
    // it over.
    class Frames : public FramesData {
    public:
        explicit Frames(kxexif::TagDirectory* root) : FramesData("pattern.png")
        {
            adoptDirectories({root}, {});
        }
    };

    // Replaces the source's metadata object. Deleting a null pointer does nothing, so this also
    // works for a source that had no metadata before.
    void attachRoot(kxexif::TagDirectory* root)
    {
        delete metadata;
        metadata = new Frames(root);
    }
};

// Each test gets a fresh source and gives its reference back in TearDown(). The source is
// reference counted, so it is released and not deleted directly.
class OutputStagesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the engine is ready before a source is
    // created.
    static void SetUpTestSuite() { initialiseEngine(); }
    void SetUp() override
    {
        source = pipelinetest::patternSource(kWidth, kHeight);
        ASSERT_NE(source, nullptr);
    }
    void TearDown() override { source->releaseReference(); }

    StdImageSource* source = nullptr;
};

} // namespace

TEST_F(OutputStagesTest, DefaultRecordRendersTheWorkingPictureNeutrally)
{
    const ProcessingSettings record;
    Render r = render(source, record);
    ASSERT_NE(r.output, nullptr);
    expectSamePicture(*r.output, *neutralReference(r, 0, 0, kWidth, kHeight), kNeutralTolerance);
    // The searched text ends with the line break, so nothing may follow the last coefficient on
    // that line.
    EXPECT_NE(r.printed.find("Output image / Auto B&W coefs:   R=-9000.00   G=0.00   B=0.00\n"), std::string::npos);
    EXPECT_NE(r.printed.find("Output profile_: \"output\"\n"), std::string::npos);
    EXPECT_EQ(r.printed.find("Force BW"), std::string::npos);
    // No directory was attached to the fixture's source, so the output has none to carry.
    // MetadataModes covers a source that has one.
    EXPECT_EQ(r.output->getMetadataRoot(), nullptr);
}

TEST_F(OutputStagesTest, ForcedBlackAndWhiteGivesGreyPixels)
{
    ProcessingSettings record;
    record.blackWhite.Enabled = true;
    Render r = render(source, record);
    ASSERT_EQ(r.output->getWidth(), kWidth);
    ASSERT_EQ(r.output->getHeight(), kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Compared exactly and without the tolerance: grey here means one value written to all
            // three channels, not three conversions that come out close.
            ASSERT_EQ(r.output->r(y, x), r.output->g(y, x));
            ASSERT_EQ(r.output->b(y, x), r.output->g(y, x));
        }
    }
    EXPECT_NE(r.printed.find("Force BW\n"), std::string::npos);
}

// Forcing sets the three channels equal, which would wipe out a tint, so enabled colour toning has
// to switch it off. The message is the evidence used here; the pixels are not compared.
TEST_F(OutputStagesTest, BlackAndWhiteWithColourToningIsNotForced)
{
    ProcessingSettings record;
    record.blackWhite.Enabled = true;
    record.colorToning.Enabled = true;
    Render r = render(source, record);
    EXPECT_EQ(r.printed.find("Force BW"), std::string::npos);
}

TEST_F(OutputStagesTest, CropWithoutResizeGivesTheCropsSizeAndContent)
{
    ProcessingSettings record;
    record.crop.Enabled = true;
    record.crop.X = 3;
    record.crop.Y = 2;
    record.crop.Width = 10;
    record.crop.Height = 7;
    Render r = render(source, record);
    ASSERT_EQ(r.output->getWidth(), 10);
    ASSERT_EQ(r.output->getHeight(), 7);
    // The reference covers the whole picture and is read at an offset, so a wrong crop origin
    // shows as well as a wrong size. Output pixel (9, 6), the last one, is compared with (12, 8)
    // of the whole.
    const auto whole = neutralReference(r, 0, 0, kWidth, kHeight);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 10; ++x) {
            ASSERT_NEAR(r.output->r(y, x), whole->r(y + 2, x + 3), kNeutralTolerance);
            ASSERT_NEAR(r.output->g(y, x), whole->g(y + 2, x + 3), kNeutralTolerance);
            ASSERT_NEAR(r.output->b(y, x), whole->b(y + 2, x + 3), kNeutralTolerance);
        }
    }
}

// The order matters at the crop's edges. Resampling mixes neighbouring pixels, so resizing first
// would let pixels from outside the crop bleed into its border.
TEST_F(OutputStagesTest, CropIsCutBeforeTheFinalResize)
{
    ProcessingSettings record;
    record.crop.Enabled = true;
    record.crop.X = 4;
    record.crop.Y = 2;
    record.crop.Width = 16;
    record.crop.Height = 12;
    record.resize.enabled = true;
    record.resize.Scale = 0.5;
    record.resize.DataSpec = 0;
    record.resize.AppliesTo = "Cropped area";
    int targetWidth = 0, targetHeight = 0;
    ProcessingSettings fitted = record;
    // computeOutputScale() is called here before a run has prepared the record, so the crop is
    // fitted by hand, as preparation will do it for the job's copy.
    fitted.crop.clampToPicture(kWidth, kHeight);
    const float scale = ImageOps::computeOutputScale(&fitted, kWidth, kHeight, targetWidth, targetHeight);
    // With a scale of 1 the test would pass without resampling anything.
    ASSERT_NE(scale, 1.f);
    Render r = render(source, record);
    // The worker's early resize is not part of this order: the output step
    // cuts the crop itself and resamples it to the target.
    ASSERT_EQ(r.output->getWidth(), targetWidth);
    ASSERT_EQ(r.output->getHeight(), targetHeight);

    ImageOps ops(&r.record);
    LabPlanes whole(kWidth, kHeight);
    ops.rgbToLab(r.working.get(), &whole, r.record.colorManagement.WorkingProfile);
    // Same size as the crop above. The loop shifts by its origin, so cropped (0, 0) is whole (4,
    // 2) and cropped (15, 11) is whole (19, 13).
    LabPlanes cropped(16, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            cropped.L[y][x] = whole.L[y + 2][x + 4];
            cropped.a[y][x] = whole.a[y + 2][x + 4];
            cropped.b[y][x] = whole.b[y + 2][x + 4];
        }
    }
    LabPlanes resampled(targetWidth, targetHeight);
    ops.lanczosResampleLab(&cropped, &resampled, scale);
    const std::unique_ptr<Imagefloat> expected(
        ops.labToOutputImage(&resampled, 0, 0, targetWidth, targetHeight, r.record.colorManagement));
    expectSamePicture(*r.output, *expected, kNeutralTolerance);
}

// Renders the same record twice, once with extreme values written into scattered pixels. The
// record is the same for both, so a difference in an untouched pixel means that a bad value has
// spread.
TEST_F(OutputStagesTest, NonFiniteSamplesStayInTheirOwnPixels)
{
    // The per-pixel tools of the RGB stage and the conversions, each on.
    ProcessingSettings record;
    record.exposure.ToneCurvePoints1 = {1.0, 0.0, 0.0, 0.4, 0.6, 1.0, 1.0};
    record.exposure.ToneCurveMode1 = 2;
    record.exposure.ToneCurvePoints2 = {1.0, 0.0, 0.0, 0.6, 0.4, 1.0, 1.0};
    record.exposure.ToneCurveMode2 = 4;
    record.exposure.Black = 300;
    record.exposure.HighlightCompr = 50;
    record.exposure.exposure_Compensation = 0.5;
    record.exposure.ClampOOG = false;
    record.channelMixer.Enabled = true;
    record.channelMixer.Red = {800, 100, 100};
    record.rgbCurves.Enabled = true;
    record.rgbCurves.LumaMode = true;
    record.rgbCurves.RedCurve = {1.0, 0.0, 0.0, 0.5, 0.6, 1.0, 1.0};

    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 70000.f, -5.f};
    // Picks every fifth pixel of a row, shifted from row to row: x = 0, 5, 10 in row 0 and x = 2,
    // 7, 12 in row 1. No two picked pixels touch, not even diagonally, so each has only untouched
    // neighbours.
    const auto poked = [](int x, int y) { return (x + 3 * y) % 5 == 0; };
    const Render clean = render(source, record);
    const Render special = render(source, record, [&](Imagefloat& working) {
        // Counts the picked pixels and chooses both channel (k % 3) and value (k % 7). As 3 and 7
        // share no factor, 21 picks cover each value in each channel, and this size gives 77
        // picks.
        int k = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (poked(x, y)) {
                    float* channel[3] = {&working.r(y, x), &working.g(y, x), &working.b(y, x)};
                    *channel[k % 3] = specials[k % 7];
                    ++k;
                }
            }
        }
    });
    ASSERT_EQ(special.output->getWidth(), kWidth);
    ASSERT_EQ(special.output->getHeight(), kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (poked(x, y)) {
                // What a picked pixel itself becomes is left open; only its effect on others is
                // tested.
                continue;
            }
            ASSERT_NEAR(special.output->r(y, x), clean.output->r(y, x), kNeutralTolerance) << x << "," << y;
            ASSERT_NEAR(special.output->g(y, x), clean.output->g(y, x), kNeutralTolerance) << x << "," << y;
            ASSERT_NEAR(special.output->b(y, x), clean.output->b(y, x), kNeutralTolerance) << x << "," << y;
        }
    }
    // The 8-bit conversion has to cope with whatever the picked pixels hold by now, so it is
    // enough that it finishes with the right size.
    const QImage picture = toRgb888Image(*special.output);
    EXPECT_EQ(picture.size(), QSize(kWidth, kHeight));
}

TEST_F(OutputStagesTest, MetadataModes)
{
    // A source of its own, because the fixture's has no directory to copy. It is given back with
    // releaseReference() at the end, like the fixture's.
    auto* withMetadata = new SourceWithMetadata;
    QImage picture = pipelinetest::patternPicture(kWidth, kHeight);
    ASSERT_EQ(withMetadata->loadFromQImage(&picture, "pattern.png"), 0);
    auto* root = new kxexif::TagDirectory;
    withMetadata->attachRoot(root);
    // Makes sure the directory can be reached through the source. Otherwise modes 1 and 2 would
    // pass just because there was nothing to copy.
    ASSERT_EQ(withMetadata->frameMetadata()->rootDirectory(0), root);

    struct Case {
        int mode;
        bool copied;
    };
    // Mode 0 carries the directory into the output, modes 1 and 2 leave it out. The same source
    // serves all three renders, so a render must not use up its metadata.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        ProcessingSettings record;
        record.metadata.Mode = c.mode;
        Render r = render(withMetadata, record);
        const kxexif::TagDirectory* kept = r.output->getMetadataRoot();
        EXPECT_EQ(kept != nullptr, c.copied) << "mode " << c.mode;
        // A copy of its own, not the source's tree.
        EXPECT_NE(kept, root);
    }
    withMetadata->releaseReference();
}

TEST_F(OutputStagesTest, SpotsAndWaveletsRunAroundTheirToolsWithoutChangingThePicture)
{
    ProcessingSettings record;
    record.localAdjustments.Enabled = true;
    // Two spots, so that the loop over them goes round more than once: the first keeps its
    // defaults, the second has another method and a tool switched on.
    record.localAdjustments.Spots.resize(2);
    record.localAdjustments.Spots[1].SpotMethod = "exc";
    record.localAdjustments.Spots[1].SharpenEnabled = true;
    record.wavelet.Enabled = true;
    // The finishing pass with a blend that keeps the residual pass; only a
    // level selection asks for the second pass.
    record.wavelet.ClarityEnabled = true;
    record.wavelet.ClarityChoice = "clari";
    record.wavelet.LevelScope = "one";
    Render r = render(source, record);
    // The last argument applies the wavelet pass's lightness floor to the reference; otherwise a
    // pixel with no lightness would differ although the step is right.
    expectSamePicture(*r.output, *neutralReference(r, 0, 0, kWidth, kHeight, true), kNeutralTolerance);
    // An unchanged picture would also result from skipping the spots, so the message is needed to
    // show that their block ran.
    EXPECT_NE(r.printed.find("Total local:- "), std::string::npos);
}

TEST_F(OutputStagesTest, QuietWhenNotVerbose)
{
    ASSERT_NE(engineOptions, nullptr);
    engineOptions->verbose = false;
    ProcessingSettings record;
    // Forced black and white prints a line of its own when verbose, so there is one more message
    // that has to stay away.
    record.blackWhite.Enabled = true;
    Render r = render(source, record);
    // The options are global to the process, so the flag is set back before the check; later tests
    // look for messages again.
    engineOptions->verbose = true;
    EXPECT_EQ(r.printed, "");
}

// The first four rows spoil one value each and expect the fallback of 2000. The row "three stops
// more" reaches 2000 by calculation: 250 doubled three times. ISO 400 is two stops above ISO 100
// and divides 250 by 4, giving 62.5.
TEST(OutputStageRules, SceneAdaptationLuminance)
{
    struct Case {
        const char* name;
        double f;
        int iso;
        double t;
        double bias;
        double compensation;
        double raw;
        float expected;
    };
    const Case cases[] = {
        {"missing f-number", 0.0, 100, 0.01, 0.0, 0.0, 1.0, 2000.f},
        {"f-number below 0.3", 0.29, 100, 0.01, 0.0, 0.0, 1.0, 2000.f},
        {"ISO below 5", 4.0, 4, 0.01, 0.0, 0.0, 1.0, 2000.f},
        {"exposure time below 0.00001", 4.0, 100, 0.000009, 0.0, 0.0, 1.0, 2000.f},
        // log2(16 × 125) − 3 = log2(250).
        {"f/4, 1/125 s, ISO 100", 4.0, 100, 1.0 / 125.0, 0.0, 0.0, 1.0, 250.f},
        // One stop of bias, one of compensation and one of raw exposure.
        {"three stops more", 4.0, 100, 1.0 / 125.0, 1.0, 1.0, 2.0, 2000.f},
        {"ISO 400", 4.0, 400, 1.0 / 125.0, 0.0, 0.0, 1.0, 62.5f},
    };
    for (const Case& c : cases) {
        // The tolerance is relative, because the results range from 62.5 to 2000: for 250 it is
        // 0.0025.
        EXPECT_NEAR(sceneAdaptationLuminance(c.f, c.iso, c.t, c.bias, c.compensation, c.raw), c.expected,
                    c.expected * 1e-5f)
            << c.name;
    }
}

// The two bound rows pin the limit to the range 15 to 92. The last row shows that a wide spread
// brings the opacity down to 0 and no further.
TEST(OutputStageRules, AutomaticToningLimits)
{
    struct Case {
        const char* name;
        float mean;
        float deviation;
        float limit;
        float opacity;
    };
    const Case cases[] = {
        // v = (0.15 + 0.5 − 0.3) / 0.7 = 0.5.
        {"middle", 0.5f, 0.1f, 50.f, 41.5f},
        {"upper bound", 0.9f, 0.2f, 92.f, 73.f},
        {"lower bound", 0.2f, 0.0f, 15.f, 20.f},
        {"wide spread keeps opacity at 0", 0.3f, 0.5f, 92.f, 0.f},
    };
    for (const Case& c : cases) {
        // Both start at -1, which no row expects, so a result that is never written is noticed.
        float limit = -1.f, opacity = -1.f;
        automaticToningLimits(c.mean, c.deviation, limit, opacity);
        EXPECT_NEAR(limit, c.limit, 1e-4f) << c.name;
        EXPECT_NEAR(opacity, c.opacity, 1e-4f) << c.name;
    }
}

TEST(OutputStageRules, ToningLimitsReachTheStageOnItsScale)
{
    ColorToningSettings toning;
    toning.SatProtectionThreshold = 30;
    toning.SaturatedOpacity = 80;
    float limit = -1.f, opacity = -1.f;
    // With the automatic mode off, the record decides and the mean and deviation have no say. The
    // threshold 30 becomes 0.3 + 0.3 × 0.7 = 0.51, and the opacity 80 is turned round to 1 - 0.8 =
    // 0.2.
    rgbStageToningLimits(toning, false, 0.5f, 0.1f, limit, opacity);
    EXPECT_FLOAT_EQ(limit, 0.3f + 0.3f * 0.7f);
    EXPECT_FLOAT_EQ(opacity, 0.2f);
    // Automatic: the 0 … 100 values divided by 100 (see the table above).
    const struct {
        float mean, deviation, limit, opacity;
    } cases[] = {{0.5f, 0.1f, 0.5f, 0.415f}, {0.9f, 0.2f, 0.92f, 0.73f}, {0.3f, 0.5f, 0.92f, 0.f}};
    for (const auto& c : cases) {
        // The same toning record is passed with the automatic mode on. Its 30 and 80 must no
        // longer show in the results, which now follow from the mean and deviation.
        rgbStageToningLimits(toning, true, c.mean, c.deviation, limit, opacity);
        EXPECT_NEAR(limit, c.limit, 1e-6f);
        EXPECT_NEAR(opacity, c.opacity, 1e-6f);
    }
}

// Without upscaling, one growing side is enough to prevent resampling, even if the other shrinks:
// 100 × 50 to 50 × 60 is refused. With upscaling allowed, the growing targets in the table are
// resampled too. An unchanged size has nothing to resample.
TEST(OutputStageRules, FinalResizeResamples)
{
    struct Case {
        const char* name;
        int w, h, tw, th;
        bool upscaling;
        bool resamples;
    };
    const Case cases[] = {
        {"same size", 100, 50, 100, 50, false, false},
        {"same width, height shrinks", 100, 50, 100, 40, false, true},
        {"same width, height grows", 100, 50, 100, 60, false, false},
        {"same width, height grows, upscaling", 100, 50, 100, 60, true, true},
        {"both shrink", 100, 50, 50, 25, false, true},
        {"width shrinks, height grows", 100, 50, 50, 60, false, false},
        {"width grows", 100, 50, 200, 100, false, false},
        {"width grows, upscaling", 100, 50, 200, 100, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finalResizeResamples(c.w, c.h, c.tw, c.th, c.upscaling), c.resamples) << c.name;
    }
}
