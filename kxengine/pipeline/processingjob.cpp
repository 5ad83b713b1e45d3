/*
 * Ties one source reference to the job's lifetime, taken on construction and given back on
 * destruction; a null source skips both.
 */
#include "kxengine/pipeline/processingjob.h"

#include <cmath>

#include "kxengine/sources/initialimage.h"

namespace kxengine {

// An infinite scale also becomes 1, as 0.5 does; 6 stays 6.
ProcessingJobImpl::ProcessingJobImpl(InitialImage* source, const ProcessingSettings& settings, bool earlyResize,
                                     double scale)
    : source(source), settings(settings), earlyResize(earlyResize),
      scale(scale >= 1.0 && std::isfinite(scale) ? scale : 1.0)
{
    if (source) {
        source->addReference();
    }
}

ProcessingJobImpl::~ProcessingJobImpl()
{
    if (source) {
        source->releaseReference();
    }
}

} // namespace kxengine
