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
    // accepted so that the run can report it as a failed render. scale is
    // how many times the full-size photo is larger than source's picture
    // (about 6 for a 24 MP photo's preview, 1 for an export): the tools that
    // reach over pixels act over the same share of the picture as in the
    // export. Below 1, or not a number, it counts as 1.
    ProcessingJobImpl(InitialImage* source, const ProcessingSettings& settings, bool earlyResize,
                      double scale = 1.0);
    // Gives the reference back, which may delete the source.
    ~ProcessingJobImpl() override;

    bool allowsEarlyResize() const override { return earlyResize; }

    InitialImage* source;
    // Written only by the run that owns the job.
    ProcessingSettings settings;
    bool earlyResize;
    // At least 1.
    double scale;
};

} // namespace kxengine
