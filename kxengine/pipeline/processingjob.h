// One render request: the picture (an image source, held by one reference)
// and the job's own copy of the processing record. Built on the GUI thread,
// then used and deleted by exactly one worker run.
#pragma once

#include "kxengine/params/processingsettings.h"

namespace kxengine {

class InitialImage;

class ProcessingJob {
public:
    ProcessingJob() = default;
    ProcessingJob(const ProcessingJob&) = delete;
    ProcessingJob& operator=(const ProcessingJob&) = delete;
    virtual ~ProcessingJob() = default;

    virtual bool allowsEarlyResize() const = 0;
};

class ProcessingJobImpl : public ProcessingJob {
public:
    // Copies settings and takes one reference on source. A null source is
    // accepted so that the run can report it as a failed render.
    ProcessingJobImpl(InitialImage* source, const ProcessingSettings& settings, bool earlyResize);
    // Gives the reference back, which may delete the source.
    ~ProcessingJobImpl() override;

    bool allowsEarlyResize() const override { return earlyResize; }

    InitialImage* source;
    // Written only by the run that owns the job.
    ProcessingSettings settings;
    bool earlyResize;
};

} // namespace kxengine
