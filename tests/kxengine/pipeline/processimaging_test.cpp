// The worker's run: one picture per run whatever happens, the job deleted
// on the worker, the source's references across overlapping jobs, the two
// run orders, and a failing allocation that no longer ends the program.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "kxengine/core/alignedblock.h"
#include "kxengine/core/fftwplans.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/processimaging.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/rgb888conversion.h"
#include "kxengine/sources/pictureloader.h"
#include "pipelinetestsupport.h"
#include "renderjobsupport.h"

using namespace kxengine;

namespace {

class TrackedJob : public ProcessingJobImpl {
public:
    TrackedJob(InitialImage* source, const ProcessingSettings& settings, bool earlyResize, std::atomic<int>& deleted)
        : ProcessingJobImpl(source, settings, earlyResize), deleted(deleted)
    {
    }
    ~TrackedJob() override { ++deleted; }

private:
    std::atomic<int>& deleted;
};

// A loaded pattern source that counts its deletion; the caller holds one reference.
pipelinetest::TrackedSource* trackedPatternSource(int width, int height, std::atomic<int>& destroyed)
{
    auto* source = new pipelinetest::TrackedSource(destroyed);
    QImage picture = pipelinetest::patternPicture(width, height);
    EXPECT_EQ(source->loadFromQImage(&picture, "pattern.png"), 0);
    return source;
}

ProcessingSettings halvingRecord()
{
    ProcessingSettings record;
    record.resize.enabled = true;
    record.resize.DataSpec = 0;
    record.resize.Scale = 0.5;
    return record;
}

struct Step {
    RunStep step;
    int width;
    int height;
};

void expectTrace(const std::vector<RunTraceEntry>& trace, const std::vector<Step>& expected)
{
    ASSERT_EQ(trace.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(static_cast<int>(trace[i].step), static_cast<int>(expected[i].step)) << "step " << i;
        EXPECT_EQ(trace[i].width, expected[i].width) << "step " << i;
        EXPECT_EQ(trace[i].height, expected[i].height) << "step " << i;
    }
}

class ProcessImagingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

} // namespace

TEST_F(ProcessImagingTest, MetaObjectNameAndSignal)
{
    const QMetaObject& meta = ProcessImaging::staticMetaObject;
    EXPECT_STREQ(meta.className(), "kxengine::ProcessImaging");
    EXPECT_GE(meta.indexOfSignal("emitResultImage(QImage)"), 0);
    EXPECT_GE(meta.indexOfSignal("emitRenderStatus(QString)"), 0);
}

TEST_F(ProcessImagingTest, JobWithoutSourceEmitsOneEmptyPictureAndIsDeleted)
{
    std::atomic<int> deleted{0};
    auto* job = new TrackedJob(nullptr, ProcessingSettings(), true, deleted);
    const rendertest::Outcome outcome = rendertest::runJob(job);
    ASSERT_TRUE(outcome.finishedInTime);
    ASSERT_EQ(outcome.pictures.size(), 1u);
    EXPECT_TRUE(outcome.pictures[0].isNull());
    EXPECT_EQ(deleted.load(), 1);
    expectTrace(outcome.trace, {{RunStep::Prepare, 0, 0}});
}

TEST_F(ProcessImagingTest, EarlyResizeRunsNoiseReductionOnTheResizedPicture)
{
    std::atomic<int> destroyed{0};
    auto* source = trackedPatternSource(64, 48, destroyed);
    const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, halvingRecord(), true));
    ASSERT_EQ(outcome.pictures.size(), 1u);
    EXPECT_EQ(outcome.pictures[0].size(), QSize(32, 24));
    EXPECT_EQ(outcome.pictures[0].format(), QImage::Format_RGB888);
    expectTrace(outcome.trace, {{RunStep::Prepare, 0, 0},
                                {RunStep::TransformBlock, 64, 48},
                                {RunStep::EarlyResize, 64, 48},
                                {RunStep::NoiseReduction, 32, 24},
                                {RunStep::Output, 32, 24}});
    EXPECT_EQ(source->referenceCountNow(), 1);
    source->releaseReference();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(ProcessImagingTest, WithoutEarlyResizeNoiseReductionComesFirstOnTheFullPicture)
{
    std::atomic<int> destroyed{0};
    auto* source = trackedPatternSource(64, 48, destroyed);
    // Resizing is on, but the job does not allow it early.
    const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, halvingRecord(), false));
    ASSERT_EQ(outcome.pictures.size(), 1u);
    EXPECT_EQ(outcome.pictures[0].size(), QSize(32, 24));
    expectTrace(outcome.trace, {{RunStep::Prepare, 0, 0},
                                {RunStep::NoiseReduction, 64, 48},
                                {RunStep::TransformBlock, 64, 48},
                                {RunStep::Output, 64, 48}});

    // A record that does not resize takes the same order on a job that allows it.
    const rendertest::Outcome plain = rendertest::runJob(new ProcessingJobImpl(source, ProcessingSettings(), true));
    ASSERT_EQ(plain.pictures.size(), 1u);
    EXPECT_EQ(plain.pictures[0].size(), QSize(64, 48));
    expectTrace(plain.trace, {{RunStep::Prepare, 0, 0},
                              {RunStep::NoiseReduction, 64, 48},
                              {RunStep::TransformBlock, 64, 48},
                              {RunStep::Output, 64, 48}});
    source->releaseReference();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(ProcessImagingTest, FailedAllocationEmitsOneEmptyPictureAndFreesTheRun)
{
    // An early resize to a size no allocator can give: the Lab picture of
    // the target throws std::bad_alloc inside the run.
    std::atomic<int> destroyed{0};
    std::atomic<int> deleted{0};
    auto* source = trackedPatternSource(20, 20, destroyed);
    ProcessingSettings record;
    record.resize.enabled = true;
    record.resize.DataSpec = 0;
    record.resize.Scale = 5e7;
    record.resize.AllowUpscaling = true;

    const rendertest::Outcome outcome = rendertest::runJob(new TrackedJob(source, record, true, deleted));
    ASSERT_TRUE(outcome.finishedInTime);
    ASSERT_EQ(outcome.pictures.size(), 1u);
    EXPECT_TRUE(outcome.pictures[0].isNull());
    EXPECT_EQ(deleted.load(), 1);
    ASSERT_EQ(outcome.trace.size(), 3u);
    EXPECT_EQ(static_cast<int>(outcome.trace.back().step), static_cast<int>(RunStep::EarlyResize));
    // The job's reference went back with it.
    EXPECT_EQ(source->referenceCountNow(), 1);
    source->releaseReference();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(ProcessImagingTest, NoiseReductionOutOfMemoryStillRendersAndSaysSo)
{
    ProcessingSettings record;
    record.noiseReduction.Enabled = true;
    record.noiseReduction.Luma = 30.0;
    const QImage picture = pipelinetest::patternPicture(60, 40);
    for (const bool starved : {false, true}) {
        QImage copy = picture;
        int error = -1;
        StdImageSource* source = openImageSource(&copy, "photo.png", false, &error);
        ASSERT_NE(source, nullptr);
        // The DCT detail buffers cannot be had: both passes fail.
        const std::size_t saved = FftwFloatBuffer::sizeLimit();
        if (starved) {
            FftwFloatBuffer::setSizeLimit(1024);
        }
        testing::internal::CaptureStdout();
        const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
        const std::string printed = testing::internal::GetCapturedStdout();
        FftwFloatBuffer::setSizeLimit(saved);
        source->releaseReference();
        ASSERT_EQ(outcome.pictures.size(), 1u);
        EXPECT_FALSE(outcome.pictures[0].isNull()) << "the picture comes, not denoised";
        if (starved) {
            ASSERT_EQ(outcome.statuses.size(), 1u);
            EXPECT_EQ(outcome.statuses[0], QString("Output is not denoised!"));
            EXPECT_NE(printed.find("Output is not denoised!\n"), std::string::npos);
        } else {
            EXPECT_TRUE(outcome.statuses.empty());
        }
    }
}

// An edge-preserving tone map with a channel mixer that clips most colours
// of the picture below to a few.
ProcessingSettings clippingToneMapRecord()
{
    ProcessingSettings record;
    record.edgePreservingToneMap.Enabled = true;
    record.edgePreservingToneMap.Strength = 0.91;
    record.edgePreservingToneMap.Gamma = 0.88;
    record.edgePreservingToneMap.EdgeStopping = 3.84;
    record.edgePreservingToneMap.Scale = 2.07;
    record.edgePreservingToneMap.ReweightingIterates = 0;
    record.channelMixer.Enabled = true;
    record.channelMixer.Red = {4308, -4437, 1934};
    record.channelMixer.Green = {-4338, 4097, -1514};
    record.channelMixer.Blue = {-2286, 2568, -4959};
    return record;
}

// Primaries and their mixtures (each channel 0 or 255) from a fixed
// sequence. Under that mixer they make flat patches, whose weights at this
// edge stopping round the tone map's matrix to one whose factor meets an
// exact zero pivot.
QImage primariesPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    std::uint32_t state = 12345u;
    const auto bit = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 1u ? 255 : 0;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = bit();
            const int g = bit();
            picture.setPixel(x, y, qRgb(r, g, bit()));
        }
    }
    return picture;
}

TEST_F(ProcessImagingTest, ToneMapWithoutAPivotLeavesThePictureAndTheRenderGoesOn)
{
    const ProcessingSettings record = clippingToneMapRecord();
    ProcessingSettings withoutToneMap = record;
    withoutToneMap.edgePreservingToneMap.Enabled = false;
    const QImage picture = primariesPicture(32, 32);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const QImage mapped = rendertest::renderPicture(picture, record);
    const std::string log = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    const QImage plain = rendertest::renderPicture(picture, withoutToneMap);
    // The picture reaches the zero pivot, and the factor says so.
    EXPECT_NE(log.find("Error: Tonemapping has failed.\n"), std::string::npos) << log;
    ASSERT_FALSE(mapped.isNull()) << log;
    EXPECT_TRUE(mapped == plain) << "largest difference " << rendertest::largestDifference(mapped, plain);
    for (const char* word : {"memory", "allocat"}) {
        EXPECT_EQ(log.find(word), std::string::npos) << log;
    }
}

TEST_F(ProcessImagingTest, WorkingPictureThatCannotBeAllocatedEndsTheRunAtPreparation)
{
    // No storage block of the 64 x 64 working picture can be had, while the
    // small picture of a 16 x 16 crop still can: the run must stop where the
    // allocation failed instead of rendering a picture that was never read.
    std::atomic<int> destroyed{0};
    std::atomic<int> deleted{0};
    auto* source = trackedPatternSource(64, 64, destroyed);
    ProcessingSettings record;
    record.crop.Enabled = true;
    record.crop.X = 8;
    record.crop.Y = 8;
    record.crop.Width = 16;
    record.crop.Height = 16;

    const std::size_t limit = AlignedBlock::sizeLimit();
    AlignedBlock::setSizeLimit(8192);
    ::testing::internal::CaptureStderr();
    const rendertest::Outcome outcome = rendertest::runJob(new TrackedJob(source, record, true, deleted));
    const std::string log = ::testing::internal::GetCapturedStderr();
    AlignedBlock::setSizeLimit(limit);
    // The reason reaches the log.
    EXPECT_NE(log.find("Render ended with the empty picture: working picture of 64 x 64 could not be allocated\n"),
              std::string::npos)
        << log;

    ASSERT_TRUE(outcome.finishedInTime);
    ASSERT_EQ(outcome.pictures.size(), 1u);
    EXPECT_TRUE(outcome.pictures[0].isNull());
    expectTrace(outcome.trace, {{RunStep::Prepare, 0, 0}});
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(source->referenceCountNow(), 1);
    source->releaseReference();
    EXPECT_EQ(destroyed.load(), 1);

    // With the memory back the same job renders the crop.
    auto* again = trackedPatternSource(64, 64, destroyed);
    const rendertest::Outcome rendered = rendertest::runJob(new ProcessingJobImpl(again, record, true));
    ASSERT_EQ(rendered.pictures.size(), 1u);
    EXPECT_EQ(rendered.pictures[0].size(), QSize(16, 16));
    again->releaseReference();
}

TEST_F(ProcessImagingTest, OverlappingJobsKeepTheSourceAliveUntilTheLastReference)
{
    rendertest::ensureApplication();
    std::atomic<int> destroyed{0};
    auto* source = trackedPatternSource(48, 32, destroyed);
    auto* firstJob = new ProcessingJobImpl(source, ProcessingSettings(), true);
    auto* secondJob = new ProcessingJobImpl(source, halvingRecord(), true);
    EXPECT_EQ(source->referenceCountNow(), 3);

    ProcessImaging first(firstJob);
    ProcessImaging second(secondJob);
    QObject receiver;
    QEventLoop loop;
    std::vector<QImage> firstPictures;
    std::vector<QImage> secondPictures;
    int finished = 0;
    QObject::connect(&first, &ProcessImaging::emitResultImage, &receiver,
                     [&](QImage image) { firstPictures.push_back(image); });
    QObject::connect(&second, &ProcessImaging::emitResultImage, &receiver,
                     [&](QImage image) { secondPictures.push_back(image); });
    for (ProcessImaging* thread : {&first, &second}) {
        QObject::connect(thread, &QThread::finished, &loop, [&] {
            if (++finished == 2) {
                loop.quit();
            }
        });
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // The shell drops its reference while both jobs still hold theirs.
    first.start();
    second.start();
    source->releaseReference();
    loop.exec();
    ASSERT_TRUE(first.wait(60000));
    ASSERT_TRUE(second.wait(60000));
    QCoreApplication::processEvents();

    ASSERT_EQ(firstPictures.size(), 1u);
    ASSERT_EQ(secondPictures.size(), 1u);
    EXPECT_EQ(firstPictures[0].size(), QSize(48, 32));
    EXPECT_EQ(secondPictures[0].size(), QSize(24, 16));
    // Deleted exactly once, by whichever job ended last.
    EXPECT_EQ(destroyed.load(), 1);
}

// The worker's picture comes straight from Lab where it can; it must be the
// picture the float result converts to, for records that take the direct
// way (default, a crop, a resize) and those that need the float result
// (forced grey, nearest resize, an output profile).
TEST_F(ProcessImagingTest, PictureEqualsTheFloatResultsConversion)
{
    const auto cropped = [] {
        ProcessingSettings r;
        r.crop.Enabled = true;
        r.crop.X = 3;
        r.crop.Y = 5;
        r.crop.Width = 61;
        r.crop.Height = 37;
        return r;
    };
    const auto nearest = [] {
        ProcessingSettings r = halvingRecord();
        r.resize.Method = "Nearest";
        return r;
    };
    const auto grey = [] {
        ProcessingSettings r;
        r.blackWhite.Enabled = true;
        return r;
    };
    const auto profiled = [] {
        ProcessingSettings r;
        r.colorManagement.OutputProfile = "sRGB";
        return r;
    };
    const struct {
        const char* name;
        ProcessingSettings record;
    } cases[] = {{"default", ProcessingSettings()}, {"crop", cropped()},   {"resize", halvingRecord()},
                 {"nearest", nearest()},            {"grey", grey()},      {"profile", profiled()}};
    QImage pattern = pipelinetest::patternPicture(83, 51);
    int error = 0;
    StdImageSource* source = openImageSource(&pattern, "pattern.png", false, &error);
    ASSERT_NE(source, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RunTraceEntry> trace;
        const std::unique_ptr<Imagefloat> result =
            renderFloatPicture(new ProcessingJobImpl(source, c.record, true), trace);
        ASSERT_NE(result, nullptr);
        const QImage expected = toRgb888Image(*result);
        trace.clear();
        const QImage picture = renderPicture(new ProcessingJobImpl(source, c.record, true), trace);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture, expected);
    }
    source->releaseReference();
}
