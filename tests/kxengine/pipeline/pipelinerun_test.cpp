// The run's initial state and the deterministic results of preparation on a
// standard source: size, region, crop fit, white balance, noise settings,
// the picture read, and the histogram-matching rewrite of the record.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kxengine/core/engineoptions.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "pipelinetestsupport.h"

using namespace kxengine;

namespace {

// Builds a PipelineRun over a job on a small patterned source, calls prepare(), and checks both
// the run's own fields and the settings that preparation rewrote in the job. The fixture keeps
// source, job and run alive together, since the run works on the job's settings and the job holds
// a reference to the source. Two tests without the fixture cover a run before preparation and one
// whose job has no source. Width and height differ, so exchanged axes cannot go unnoticed.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

class PipelineRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    void SetUp() override
    {
        source = pipelinetest::patternSource(kWidth, kHeight);
        ASSERT_NE(source, nullptr);
    }
    // Taken down from the user to the used: first the run, which points to the job, then the job,
    // which refers to the source, and last the fixture's own reference.
    void TearDown() override
    {
        run.reset();
        job.reset();
        source->releaseReference();
    }

    // Prepares a run over a job with record; the job stays alive in the fixture.
    PipelineRun& prepared(const ProcessingSettings& record)
    {
        job = std::make_unique<ProcessingJobImpl>(source, record, true);
        run = std::make_unique<PipelineRun>(job.get(), &errorFlag);
        // The run keeps the address of the flag, so a value set after construction still counts.
        // Starting from 5, the 0 checked below proves that prepare() wrote it.
        errorFlag = 5;
        EXPECT_TRUE(run->prepare());
        EXPECT_EQ(errorFlag, 0);
        // The reference is good only until the next call of prepared() or the end of the test,
        // because both replace or destroy the run. Tests that loop over cases must fetch it anew
        // each time.
        return *run;
    }

    StdImageSource* source = nullptr;
    std::unique_ptr<ProcessingJobImpl> job;
    // Declared after job, so that it would also be destroyed before it if TearDown() had not reset
    // both.
    std::unique_ptr<PipelineRun> run;
    int errorFlag = 0;
};

// An unset balance is recognised by -1 for temperature and green. The values are assigned and not
// calculated, so they are compared exactly.
void expectUnset(const WhiteBalanceModel& model)
{
    EXPECT_EQ(model.temperature, -1.0);
    EXPECT_EQ(model.green, -1.0);
    EXPECT_EQ(model.equal, 1.0);
    EXPECT_EQ(model.method, "Custom");
}

} // namespace

TEST(PipelineRunState, InitialStateIsEmpty)
{
    int flag = 3;
    // The constructor gets no job and must therefore not look into it. It stores the address of
    // the flag but leaves its value alone, as the last check shows.
    const PipelineRun run(nullptr, &flag);
    EXPECT_EQ(run.errorFlag, &flag);
    EXPECT_EQ(run.ops, nullptr);
    EXPECT_EQ(run.source, nullptr);
    EXPECT_EQ(run.imageSource, nullptr);
    EXPECT_EQ(run.workingImage, nullptr);
    EXPECT_EQ(run.lab, nullptr);
    EXPECT_EQ(run.halfImage, nullptr);
    EXPECT_EQ(run.width, 0);
    EXPECT_EQ(run.height, 0);
    EXPECT_EQ(run.region.skip, 0);
    EXPECT_EQ(run.tileSize, 0);
    EXPECT_EQ(run.histogram.getSize(), 0u);
    EXPECT_EQ(run.toneTable.getSize(), 0u);
    EXPECT_EQ(run.outputHistogram.getSize(), 0u);
    EXPECT_EQ(run.lumaNoiseCurve.lutCurve.getSize(), 0u);
    EXPECT_EQ(run.userToneCurve.lutToneCurve.getSize(), 0u);
    EXPECT_FALSE(run.labACurveInUse);
    EXPECT_FALSE(run.labBCurveInUse);
    expectUnset(run.whiteBalance);
    EXPECT_EQ(flag, 3);
}

// Failure is reported by the return value alone: the flag is still reset from 9 to 0. Nothing has
// been built by then, so neither the processing object nor a working picture exists.
TEST(PipelineRunState, PrepareWithoutSourceFails)
{
    const ProcessingSettings record;
    ProcessingJobImpl job(nullptr, record, true);
    int flag = 9;
    PipelineRun run(&job, &flag);
    EXPECT_FALSE(run.prepare());
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(run.ops, nullptr);
    EXPECT_EQ(run.workingImage, nullptr);
}

TEST_F(PipelineRunTest, ReadsThePictureAtFullSize)
{
    ProcessingSettings record;
    // A white balance would scale the channels, and the samples could no longer be worked out from
    // the pattern.
    record.whiteBalance.Enabled = false;
    PipelineRun& r = prepared(record);
    EXPECT_EQ(r.source, source);
    EXPECT_EQ(r.imageSource, source);
    EXPECT_EQ(r.width, kWidth);
    EXPECT_EQ(r.height, kHeight);
    EXPECT_EQ(r.transformMask, 0);
    EXPECT_EQ(r.region.x, 0);
    EXPECT_EQ(r.region.y, 0);
    EXPECT_EQ(r.region.width, kWidth);
    EXPECT_EQ(r.region.height, kHeight);
    EXPECT_EQ(r.region.skip, 1);
    ASSERT_NE(r.ops, nullptr);
    // The processing object points to the job's own settings, not to the test's record, so it sees
    // what preparation rewrites there.
    EXPECT_EQ(r.ops->settings, &job->settings);
    EXPECT_EQ(r.ops->scale, 1.0);
    EXPECT_EQ(r.halfImage, nullptr);

    ASSERT_NE(r.workingImage, nullptr);
    ASSERT_EQ(r.workingImage->getWidth(), kWidth);
    ASSERT_EQ(r.workingImage->getHeight(), kHeight);
    // Without white balance the samples are the 8-bit values × 257.
    for (int y : {0, 7, kHeight - 1}) {
        for (int x : {0, 11, kWidth - 1}) {
            // At x = 11, y = 7 the pattern gives red 84, green 46 and blue 77, so red is read as
            // 84 × 257 = 21588. The mask wraps large products: at x = 23, y = 15 blue is 345 & 255
            // = 89.
            EXPECT_FLOAT_EQ(r.workingImage->r(y, x), float(((x * 7 + y) & 255) * 257));
            EXPECT_FLOAT_EQ(r.workingImage->g(y, x), float(((x + y * 5) & 255) * 257));
            EXPECT_FLOAT_EQ(r.workingImage->b(y, x), float(((x * y) & 255) * 257));
        }
    }
}

TEST_F(PipelineRunTest, QuarterTurnExchangesTheSize)
{
    ProcessingSettings record;
    record.coarseTransform.Rotate = 90;
    PipelineRun& r = prepared(record);
    EXPECT_EQ(r.transformMask, TRANSFORM_ROTATE_90);
    EXPECT_EQ(r.width, kHeight);
    EXPECT_EQ(r.height, kWidth);
    ASSERT_NE(r.workingImage, nullptr);
    EXPECT_EQ(r.workingImage->getWidth(), kHeight);
    // The untouched default crop is fitted to the turned picture, 16 × 24, so the fitting has to
    // come after the size has been exchanged.
    EXPECT_EQ(job->settings.crop.Width, kHeight);
    EXPECT_EQ(job->settings.crop.Height, kWidth);
}

// A rectangle that starts outside the picture is dropped: the crop is switched off and covers
// everything. X = 24 already counts as outside, since the last column is 23. One that only hangs
// over is cut: X = 20 with width 10 leaves 4 columns, Y = 10 with height 10 leaves 6 rows. A
// negative X moves to 0 and keeps its width of 10.
TEST_F(PipelineRunTest, CropIsFittedToThePicture)
{
    struct Case {
        const char* name;
        bool enabled;
        int x, y, w, h;
        bool wantEnabled;
        int wx, wy, ww, wh;
    };
    const Case cases[] = {
        {"defaults become the whole picture", false, -1, -1, 15000, 15000, false, 0, 0, kWidth, kHeight},
        {"enabled defaults stay enabled", true, -1, -1, 15000, 15000, true, 0, 0, kWidth, kHeight},
        {"x beyond the width resets", true, kWidth + 1, 2, 5, 5, false, 0, 0, kWidth, kHeight},
        {"y beyond the height resets", true, 2, kHeight + 3, 5, 5, false, 0, 0, kWidth, kHeight},
        {"edge at the far border resets", true, kWidth, 0, 5, 5, false, 0, 0, kWidth, kHeight},
        {"negative edge moves to 0", true, -4, 3, 10, 5, true, 0, 3, 10, 5},
        {"overhang is cut", true, 20, 10, 10, 10, true, 20, 10, kWidth - 20, kHeight - 10},
        {"inside rectangle is kept", true, 2, 3, 4, 5, true, 2, 3, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessingSettings record;
        record.crop.Enabled = c.enabled;
        record.crop.X = c.x;
        record.crop.Y = c.y;
        record.crop.Width = c.w;
        record.crop.Height = c.h;
        prepared(record);
        const CropSettings& crop = job->settings.crop;
        EXPECT_EQ(crop.Enabled, c.wantEnabled);
        EXPECT_EQ(crop.X, c.wx);
        EXPECT_EQ(crop.Y, c.wy);
        EXPECT_EQ(crop.Width, c.ww);
        EXPECT_EQ(crop.Height, c.wh);
        EXPECT_EQ(record.crop.X, c.x);  // only the job's copy is rewritten
    }
}

TEST_F(PipelineRunTest, WhiteBalanceBySetting)
{
    double ar = 0, ag = 0, ab = 0;
    source->autoWhiteBalanceMultipliers(ar, ag, ab);
    WhiteBalanceModel automatic(6504, 1.0, 1.0, "autold");
    // The 1.1 has to be the same as the Equal value given to the record below, or the expected
    // automatic temperature would not match.
    automatic.temperatureFromMultipliers(ar, ag, ab, 1.1);
    const WhiteBalanceModel camera = source->cameraWhiteBalance();

    struct Case {
        const char* name;
        bool enabled;
        const char* setting;
        double bias;
        WhiteBalanceModel expected;
    };
    // A bias multiplies the automatic temperature by 1 + bias: 0.1 gives 1.1 times and -1 gives 0.
    // A bias of 1.5 is ignored as a whole, not cut to the limit, so the plain automatic result is
    // expected.
    const Case cases[] = {
        {"disabled is unset whatever the fields", false, "Daylight", 0.0, WhiteBalanceModel()},
        {"camera", true, "Camera", 0.0, camera},
        {"a named setting builds from the fields", true, "Daylight", 0.0,
         WhiteBalanceModel(4800, 1.3, 1.1, "Daylight")},
        {"automatic", true, "autold", 0.0, automatic},
        {"automatic with a bias", true, "autold", 0.1,
         WhiteBalanceModel(automatic.temperature * 1.1, automatic.green, automatic.equal, "autold")},
        {"automatic with a bias at the limit", true, "autold", -1.0,
         WhiteBalanceModel(0.0, automatic.green, automatic.equal, "autold")},
        {"automatic with a bias out of range", true, "autold", 1.5, automatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessingSettings record;
        record.whiteBalance.Enabled = c.enabled;
        record.whiteBalance.Setting = c.setting;
        record.whiteBalance.Temperature = 4800;
        record.whiteBalance.Green = 1.3;
        record.whiteBalance.Equal = 1.1;
        record.whiteBalance.TemperatureBias = c.bias;
        const WhiteBalanceModel& got = prepared(record).whiteBalance;
        if (std::string(c.name) == "automatic with a bias at the limit") {
            // −1 × temperature: biased all the way to 0, not clamped.
            EXPECT_EQ(got.temperature, 0.0);
        } else {
            // Compared with a few units of rounding allowed, because 1 + 0.1 in the run and the
            // literal 1.1 in the table need not be the same double.
            EXPECT_DOUBLE_EQ(got.temperature, c.expected.temperature);
        }
        EXPECT_DOUBLE_EQ(got.green, c.expected.green);
        EXPECT_DOUBLE_EQ(got.equal, c.expected.equal);
        EXPECT_EQ(got.method, c.expected.method);
    }
}

TEST_F(PipelineRunTest, NoiseCurvesAndTilingFromRecordAndOptions)
{
    ProcessingSettings record;
    record.noiseReduction.ChromaCurve = {0.0};  // refused: stays empty
    PipelineRun& r = prepared(record);
    NoiseCurve luma, chroma;
    // The expected curves come from the record's own builder, so this test checks that the run
    // takes them over, not the shape of the curve.
    record.noiseReduction.buildNoiseCurves(luma, chroma);
    // Two empty tables would have equal sizes and skip the loop below, so the curve must be known
    // to hold something.
    ASSERT_GT(luma.lutCurve.getSize(), 0u);
    ASSERT_EQ(r.lumaNoiseCurve.lutCurve.getSize(), luma.lutCurve.getSize());
    for (unsigned i = 0; i < luma.lutCurve.getSize(); i += 50) {
        EXPECT_EQ(r.lumaNoiseCurve.lutCurve[i], luma.lutCurve[i]);
    }
    EXPECT_EQ(r.chromaNoiseCurve.lutCurve.getSize(), 0u);

    ASSERT_NE(engineOptions, nullptr);
    EXPECT_EQ(r.chromaNoiseScale, float(engineOptions->noiseEstimateScaleA));
    EXPECT_EQ(r.colourNoiseScale, float(engineOptions->noiseEstimateScaleB));
    // The checks above tie the scales to the options; these tie them to fixed numbers, so a
    // changed default shows up too.
    EXPECT_EQ(r.chromaNoiseScale, 10.f);
    EXPECT_EQ(r.colourNoiseScale, 40.f);
    EXPECT_EQ(r.tileSize, 1024);
    EXPECT_EQ(r.tileOverlap, 128);
}

TEST_F(PipelineRunTest, ExposureValuesAreCopiesOfTheRecord)
{
    ProcessingSettings record;
    record.exposure.exposure_Compensation = 0.75;
    record.exposure.Brightness = 12;
    record.exposure.Contrast = -8;
    record.exposure.Black = 300;
    record.exposure.HighlightCompr = 40;
    record.exposure.HighlightComprThreshold = 20;
    PipelineRun& r = prepared(record);
    EXPECT_EQ(r.exposureCompensation, 0.75);
    EXPECT_EQ(r.brightness, 12);
    EXPECT_EQ(r.contrast, -8);
    EXPECT_EQ(r.black, 300);
    EXPECT_EQ(r.highlightCompression, 40);
    EXPECT_EQ(r.highlightCompressionThreshold, 20);
    // Without histogram matching, preparation leaves the job's exposure settings as they were
    // given. The next test covers the case where it rewrites them.
    EXPECT_TRUE(job->settings.exposure == record.exposure);
}

// Two things are told apart: the run's own values, copied first, and the job's record, which
// matching then overwrites. Copying after the rewrite would render with brightness, black and
// contrast at 0.
TEST_F(PipelineRunTest, HistogramMatchingRewritesTheRecordAfterTheRunCopiedIt)
{
    struct Case {
        const char* name;
        bool autoExposure;
        bool curveFromMatching;
    };
    const Case cases[] = {
        {"manual exposure, matched curve", false, false},
        {"automatic exposure, matched curve", true, false},
        {"curve kept from an earlier match", false, true},
    };
    const std::vector<double> userCurve = {1.0, 0.0, 0.0, 0.5, 0.6, 1.0, 1.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessingSettings record;
        record.exposure.HistogramMatching = true;
        record.exposure.Auto = c.autoExposure;
        record.exposure.CurveFromHistogramMatching = c.curveFromMatching;
        record.exposure.exposure_Compensation = 1.5;
        record.exposure.Brightness = 10;
        record.exposure.Black = 200;
        record.exposure.Contrast = 15;
        record.exposure.ToneCurvePoints1 = userCurve;
        record.exposure.ToneCurvePoints2 = userCurve;
        PipelineRun& r = prepared(record);
        const ExposureSettings& e = job->settings.exposure;
        EXPECT_FALSE(e.Auto);
        EXPECT_EQ(e.ToneCurveMode1, 2);
        EXPECT_EQ(e.ToneCurvePoints2, std::vector<double>{0.0});
        EXPECT_EQ(e.Brightness, 0);
        EXPECT_EQ(e.Black, 0);
        EXPECT_EQ(e.Contrast, 0);
        // The compensation is cleared only if automatic exposure was on; a value set by hand
        // survives the rewrite.
        EXPECT_EQ(e.exposure_Compensation, c.autoExposure ? 0.0 : 1.5);
        // A curve marked as coming from an earlier match is kept. Otherwise the user's curve is
        // replaced by the result of matching, which is {0.0} for this source.
        EXPECT_EQ(e.ToneCurvePoints1, c.curveFromMatching ? userCurve : std::vector<double>{0.0});
        if (!c.autoExposure) {
            // This render still uses the values the record held.
            EXPECT_EQ(r.exposureCompensation, 1.5);
            EXPECT_EQ(r.brightness, 10);
            EXPECT_EQ(r.black, 200);
            EXPECT_EQ(r.contrast, 15);
        }
    }
}

TEST_F(PipelineRunTest, PreparingAgainReplacesTheProcessingObject)
{
    const ProcessingSettings record;
    PipelineRun& r = prepared(record);
    // Taken after the first preparation, so the comparison shows only what the second one adds.
    // The count of 2 is the fixture's reference and the job's.
    const int before = source->referenceCountNow();
    EXPECT_TRUE(r.prepare());
    ASSERT_NE(r.ops, nullptr);
    EXPECT_EQ(r.ops->settings, &job->settings);
    // The run borrows the job's reference and takes none of its own.
    EXPECT_EQ(source->referenceCountNow(), before);
    EXPECT_EQ(before, 2);
}
