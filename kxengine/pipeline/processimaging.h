// The worker thread of one render: runs the whole pipeline for its job once,
// turns the float result into an RGB888 picture and sends it to the GUI
// thread with emitResultImage, exactly once per run (a null picture when the
// render failed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QString>
#include <QThread>

namespace kxengine {

class Imagefloat;
class ProcessingJobImpl;

// The big blocks of a render, in the order a run takes them.
enum class RunStep { Prepare, TransformBlock, EarlyResize, NoiseReduction, Output };

// The order of a run: with an early resize (the job allows it and the record
// resizes) noise reduction follows the resize after the transform block;
// otherwise it comes before the transform block, on the full picture.
std::vector<RunStep> chooseRunOrder(bool allowsEarlyResize, bool resizeEnabled);

// One step as the run took it: the picture size it started on and its wall
// time (0 until the step has ended).
struct RunTraceEntry {
    RunStep step;
    int width;
    int height;
    double milliseconds;
};

// The run's steps in their order on the calling thread, up to the float
// result before its RGB888 conversion; null when preparation fails. Deletes
// the job in every case, also when a step throws (the exception passes on).
// trace gets one entry per step taken; status, when given, the run's status
// (PipelineRun::status) once a picture is made.
std::unique_ptr<Imagefloat> renderFloatPicture(ProcessingJobImpl* job, std::vector<RunTraceEntry>& trace,
                                               std::string* status = nullptr);

// The same run ending in the RGB888 picture toRgb888Image would make of
// renderFloatPicture's result (PipelineRun::producePicture); a null picture
// when preparation fails or the picture cannot be had.
QImage renderPicture(ProcessingJobImpl* job, std::vector<RunTraceEntry>& trace, std::string* status = nullptr);

class ProcessImaging : public QThread {
    Q_OBJECT

public:
    // Does not take the job: the run deletes it, also when it fails.
    explicit ProcessImaging(ProcessingJobImpl* job, QObject* parent = nullptr);
    ~ProcessImaging() override;

    // Empty until the run ends; then the picture that was emitted.
    QImage resultImage;
    // The status of the last run (PipelineRun::status), empty when none.
    QString renderStatus;
    // Null once the run has deleted it.
    ProcessingJobImpl* job;
    // The steps the last run took; read it only after the run has finished.
    std::vector<RunTraceEntry> trace;

signals:
    void emitResultImage(QImage image);
    // After emitResultImage, only when the run has something to tell the
    // user about the picture (a step that could not do its work).
    void emitRenderStatus(QString status);

protected:
    // Never lets an exception out: a failure of any step (an allocation
    // that fails, for instance: AllocationFailure) frees what the run made,
    // deletes the job, writes the reason to standard error and emits a null
    // picture.
    void run() override;
};

} // namespace kxengine
