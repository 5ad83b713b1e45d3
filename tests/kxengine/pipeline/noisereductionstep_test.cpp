// The noise-reduction step: with the defaults it only clears the luma curve
// and frees the estimate's arrays; with noise reduction on and a curve in
// use it makes the half-size copy, rounded up for odd sizes, and the
// estimate's chroma denoises the picture.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/core/imagefloat.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "pipelinetestsupport.h"

using namespace kxengine;

namespace {

class NoiseReductionStepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
    // The run was built on the job and the job on the source, so they are released in that order.
    // The source is reference counted and is given back through releaseReference; the test covers
    // a fixture that never created one.
    void TearDown() override
    {
        run.reset();
        job.reset();
        if (source) {
            source->releaseReference();
        }
    }

    // Builds source, job and run and carries them through prepare, the state runNoiseReduction
    // starts from. Call it once per test, because a second call would replace the source pointer
    // without releasing the first source.
    PipelineRun& prepared(int width, int height, const ProcessingSettings& record)
    {
        source = pipelinetest::patternSource(width, height);
        EXPECT_NE(source, nullptr);
        job = std::make_unique<ProcessingJobImpl>(source, record, true);
        run = std::make_unique<PipelineRun>(job.get(), &errorFlag);
        // Keeps what prepare prints out of the test log. The capture must be ended before a test
        // starts its own, since GoogleTest allows only one at a time.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(run->prepare());
        testing::internal::GetCapturedStdout();
        return *run;
    }

    StdImageSource* source = nullptr;
    std::unique_ptr<ProcessingJobImpl> job;
    std::unique_ptr<PipelineRun> run;
    // The run receives the address of this flag. TearDown destroys the run while the fixture's
    // members still exist, so the pointer stays valid for the run's whole life.
    int errorFlag = 0;
};

// Flattens a picture to r, g, b per pixel in row order, so that two pictures can be compared
// exactly with one vector comparison.
std::vector<float> samplesOf(const Imagefloat& image)
{
    std::vector<float> samples;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            samples.push_back(image.r(y, x));
            samples.push_back(image.g(y, x));
            samples.push_back(image.b(y, x));
        }
    }
    return samples;
}

} // namespace

TEST_F(NoiseReductionStepTest, DefaultsClearTheLumaCurveAndFreeTheArraysOnly)
{
    const ProcessingSettings record;
    // These two checks pin the defaults that the test is about; a changed default should fail here
    // and not in the results below.
    ASSERT_EQ(record.noiseReduction.LumaMethod, "SLI");
    ASSERT_FALSE(record.noiseReduction.Enabled);
    PipelineRun& r = prepared(24, 16, record);
    // Both curves and all the arrays must hold something before the step runs, or the checks after
    // it would prove nothing.
    ASSERT_TRUE(r.lumaNoiseCurve.isInUse());
    ASSERT_TRUE(r.chromaNoiseCurve.isInUse());
    for (const auto& stats : r.noiseStats) {
        ASSERT_FALSE(stats.empty());
    }
    const std::vector<float> before = samplesOf(*r.workingImage);

    r.runNoiseReduction();

    EXPECT_FALSE(r.lumaNoiseCurve.isInUse());
    EXPECT_TRUE(r.chromaNoiseCurve.isInUse());
    for (const auto& stats : r.noiseStats) {
        EXPECT_TRUE(stats.empty());
        // Clearing a vector keeps its memory, so the capacity shows that the storage was really
        // given up.
        EXPECT_EQ(stats.capacity(), 0u);
    }
    EXPECT_EQ(r.halfImage, nullptr);
    EXPECT_EQ(samplesOf(*r.workingImage), before);
    EXPECT_EQ(job->settings.noiseReduction, record.noiseReduction);
}

TEST_F(NoiseReductionStepTest, CurveModeKeepsTheLumaCurve)
{
    ProcessingSettings record;
    // Differs from the defaults only in the luma method, so the method alone decides whether the
    // luma curve survives.
    record.noiseReduction.LumaMethod = "CUR";
    PipelineRun& r = prepared(24, 16, record);
    r.runNoiseReduction();
    EXPECT_TRUE(r.lumaNoiseCurve.isInUse());
    // The luma of the step's own copy changes, the record's does not.
    EXPECT_EQ(job->settings.noiseReduction.Luma, record.noiseReduction.Luma);
}

TEST_F(NoiseReductionStepTest, HalfImageIsRoundedUpAndTakesEverySecondPixel)
{
    ProcessingSettings record;
    record.noiseReduction.Enabled = true;
    // With 5 × 3 pixels the half size is (5 + 1) / 2 = 3 by (3 + 1) / 2 = 2.
    PipelineRun& r = prepared(5, 3, record);
    ASSERT_TRUE(r.chromaNoiseCurve.isInUse());
    const std::vector<float> before = samplesOf(*r.workingImage);

    r.runNoiseReduction();

    ASSERT_NE(r.halfImage, nullptr);
    ASSERT_EQ(r.halfImage->getWidth(), 3);
    ASSERT_EQ(r.halfImage->getHeight(), 2);
    // Pixel (2i, 2j) of the working picture, in the working space.
    Imagefloat expected(3, 2);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            // The largest indices read are row 2 and column 4, the last ones of the 5 × 3 picture.
            // Reading after the step is valid because the step leaves this picture unchanged,
            // which the end of the test confirms.
            expected.r(j, i) = r.workingImage->r(2 * j, 2 * i);
            expected.g(j, i) = r.workingImage->g(2 * j, 2 * i);
            expected.b(j, i) = r.workingImage->b(2 * j, 2 * i);
        }
    }
    // Pixels are picked first and converted afterwards, with the job's colour settings and the
    // run's white balance. The exact comparison below depends on using the same inputs.
    source->convertToWorkingSpace(&expected, job->settings.colorManagement, r.whiteBalance);
    EXPECT_EQ(samplesOf(*r.halfImage), samplesOf(expected));
    for (const auto& stats : r.noiseStats) {
        EXPECT_TRUE(stats.empty());
    }
    // Regions this small hold nothing to measure: the estimate writes a
    // chroma of 0, which leaves nothing to reduce.
    EXPECT_EQ(job->settings.noiseReduction.Chroma, 0.0);
    EXPECT_EQ(samplesOf(*r.workingImage), before);
}

TEST_F(NoiseReductionStepTest, TheEstimatedChromaDenoisesThePicture)
{
    ProcessingSettings record;
    record.noiseReduction.Enabled = true;
    // Large enough for the estimate to find something to measure, unlike the 5 × 3 picture.
    PipelineRun& r = prepared(300, 200, record);
    // The pattern's steep steps read as chroma noise.
    EXPECT_GT(job->settings.noiseReduction.Chroma, 0.0);
    const std::vector<float> before = samplesOf(*r.workingImage);
    // The capture begins only now, so the message looked for below must come from the step and not
    // from prepare.
    testing::internal::CaptureStdout();
    r.runNoiseReduction();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(samplesOf(*r.workingImage), before);
    EXPECT_NE(printed.find("Denoise performed in "), std::string::npos);
    EXPECT_TRUE(r.status.empty());
}

TEST_F(NoiseReductionStepTest, NoHalfImageWithoutNoiseCurves)
{
    ProcessingSettings record;
    record.noiseReduction.Enabled = true;
    // A curve holding the single value 0 counts as not in use, as the assertions below confirm.
    // Size and Enabled match the half-image test, so the curves alone explain the missing copy.
    record.noiseReduction.LumaCurve = {0.0};
    record.noiseReduction.ChromaCurve = {0.0};
    PipelineRun& r = prepared(5, 3, record);
    ASSERT_FALSE(r.lumaNoiseCurve.isInUse());
    ASSERT_FALSE(r.chromaNoiseCurve.isInUse());
    r.runNoiseReduction();
    EXPECT_EQ(r.halfImage, nullptr);
}
