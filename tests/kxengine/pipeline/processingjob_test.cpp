// A job owns an independent copy of the record and holds one reference on
// its source for exactly its own lifetime.

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "kxengine/pipeline/processingjob.h"
#include "pipelinetestsupport.h"

using namespace kxengine;

namespace {

ProcessingSettings changedRecord()
{
    ProcessingSettings record;
    record.exposure.exposure_Compensation = 1.25;
    record.exposure.ToneCurvePoints1 = {1.0, 0.0, 0.0, 0.5, 0.7, 1.0, 1.0};
    record.colorManagement.WorkingProfile = "ProPhoto";
    record.sharpening.Enabled = true;
    return record;
}

} // namespace

TEST(ProcessingJob, RecordIsAnIndependentDeepCopy)
{
    ProcessingSettings caller = changedRecord();
    const ProcessingSettings original = caller;
    ProcessingJobImpl job(nullptr, caller, true);
    EXPECT_TRUE(job.settings == original);

    // The caller changes its record at once, lists and texts included.
    caller.exposure.exposure_Compensation = -2.0;
    caller.exposure.ToneCurvePoints1.assign(1, 0.0);
    caller.colorManagement.WorkingProfile = "sRGB";
    EXPECT_TRUE(job.settings == original);

    // And the run's rewrites never reach the caller.
    job.settings.exposure.ToneCurvePoints1.push_back(0.25);
    job.settings.crop.Enabled = true;
    EXPECT_EQ(caller.exposure.ToneCurvePoints1.size(), 1u);
    EXPECT_FALSE(caller.crop.Enabled);

    // A destroyed caller record leaves the copy intact.
    auto temporary = std::make_unique<ProcessingSettings>(original);
    ProcessingJobImpl second(nullptr, *temporary, false);
    temporary.reset();
    EXPECT_TRUE(second.settings == original);
}

TEST(ProcessingJob, EarlyResizeFlagIsReported)
{
    const ProcessingSettings record;
    for (bool allow : {true, false}) {
        const ProcessingJobImpl job(nullptr, record, allow);
        const ProcessingJob& base = job;
        EXPECT_EQ(base.allowsEarlyResize(), allow);
    }
}

TEST(ProcessingJob, HoldsOneSourceReferenceForItsLifetime)
{
    std::atomic<int> destroyed{0};
    auto* source = new pipelinetest::TrackedSource(destroyed);
    const ProcessingSettings record;
    ASSERT_EQ(source->referenceCountNow(), 1);

    auto* first = new ProcessingJobImpl(source, record, true);
    EXPECT_EQ(first->source, source);
    EXPECT_EQ(source->referenceCountNow(), 2);
    auto* second = new ProcessingJobImpl(source, record, true);
    EXPECT_EQ(source->referenceCountNow(), 3);

    delete first;
    EXPECT_EQ(source->referenceCountNow(), 2);
    // The shell drops its own reference while a job still renders.
    source->releaseReference();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(source->referenceCountNow(), 1);
    // Deleting the later job, through the interface, frees the source.
    ProcessingJob* last = second;
    delete last;
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(ProcessingJob, JobDeletedOnAnotherThreadReleasesItsReference)
{
    std::atomic<int> destroyed{0};
    auto* source = new pipelinetest::TrackedSource(destroyed);
    const ProcessingSettings record;
    auto* job = new ProcessingJobImpl(source, record, true);
    std::thread worker([job] { delete job; });
    worker.join();
    EXPECT_EQ(source->referenceCountNow(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    source->releaseReference();
    EXPECT_EQ(destroyed.load(), 1);
}
