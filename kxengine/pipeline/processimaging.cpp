// The worker's run: the pipeline's big blocks in their order, then the float
// result as an RGB888 picture, emitted once whatever happened.
#include "kxengine/pipeline/processimaging.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "kxengine/core/imagefloat.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/rgb888conversion.h"

namespace kxengine {

namespace {

// Deletes the job when the run leaves without the output step having done
// so (preparation failed, or an exception is passing), so that its source
// reference is always given back, on this thread.
class JobRelease {
public:
    explicit JobRelease(PipelineRun& run) : run(run) {}
    JobRelease(const JobRelease&) = delete;
    JobRelease& operator=(const JobRelease&) = delete;
    ~JobRelease()
    {
        delete run.job;
        run.job = nullptr;
    }

private:
    PipelineRun& run;
};

} // namespace

std::vector<RunStep> chooseRunOrder(bool allowsEarlyResize, bool resizeEnabled)
{
    if (allowsEarlyResize && resizeEnabled) {
        return {RunStep::Prepare, RunStep::TransformBlock, RunStep::EarlyResize, RunStep::NoiseReduction,
                RunStep::Output};
    }
    return {RunStep::Prepare, RunStep::NoiseReduction, RunStep::TransformBlock, RunStep::Output};
}

ProcessImaging::ProcessImaging(ProcessingJobImpl* job, QObject* parent) : QThread(parent), job(job) {}

ProcessImaging::~ProcessImaging() = default;

namespace {

// The run's steps with output(pipeline) as the output step; what it makes,
// or Result() when preparation fails.
template <typename Result, typename Output>
Result runSteps(ProcessingJobImpl* job, std::vector<RunTraceEntry>& trace, std::string* status, Output output)
{
    int errorIndicator = 0;
    PipelineRun pipeline(job, &errorIndicator);
    JobRelease release(pipeline);
    const std::vector<RunStep> order =
        chooseRunOrder(job && job->allowsEarlyResize(), job && job->settings.resize.enabled);
    Result result{};
    bool made = false;
    for (const RunStep step : order) {
        trace.push_back({step, pipeline.width, pipeline.height, 0.0});
        const auto start = std::chrono::steady_clock::now();
        bool carryOn = true;
        switch (step) {
        case RunStep::Prepare:
            carryOn = pipeline.prepare();
            break;
        case RunStep::TransformBlock:
            pipeline.runTransformBlock();
            break;
        case RunStep::EarlyResize:
            pipeline.runEarlyResize();
            break;
        case RunStep::NoiseReduction:
            pipeline.runNoiseReduction();
            break;
        case RunStep::Output:
            result = output(pipeline);
            made = true;
            break;
        }
        trace.back().milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!carryOn) {
            return Result{};
        }
    }
    if (made && status) {
        *status = pipeline.status;
    }
    return result;
}

} // namespace

std::unique_ptr<Imagefloat> renderFloatPicture(ProcessingJobImpl* job, std::vector<RunTraceEntry>& trace,
                                               std::string* status)
{
    return runSteps<std::unique_ptr<Imagefloat>>(job, trace, status,
                                                 [](PipelineRun& pipeline) { return pipeline.produceOutput(); });
}

QImage renderPicture(ProcessingJobImpl* job, std::vector<RunTraceEntry>& trace, std::string* status)
{
    return runSteps<QImage>(job, trace, status, [](PipelineRun& pipeline) { return pipeline.producePicture(); });
}

void ProcessImaging::run()
{
    trace.clear();
    QImage picture;
    QString status;
    try {
        std::string runStatus;
        // The status is set only once the output step has run.
        picture = renderPicture(job, trace, &runStatus);
        status = QString::fromStdString(runStatus);
    } catch (abi::__forced_unwind&) {
        // Thread cancellation must keep unwinding.
        throw;
    } catch (const std::exception& failure) {
        // Everything the run made is freed by now (the job included); the
        // receiver still hears from this run, with a null picture, and the
        // log says why (an AllocationFailure names what could not be had).
        std::fprintf(stderr, "Render ended with the empty picture: %s\n", failure.what());
        picture = QImage();
    } catch (...) {
        std::fprintf(stderr, "Render ended with the empty picture: unknown failure\n");
        picture = QImage();
    }
    job = nullptr;
    resultImage = picture;
    renderStatus = status;
    emit emitResultImage(resultImage);
    if (!renderStatus.isEmpty()) {
        emit emitRenderStatus(renderStatus);
    }
}

} // namespace kxengine
