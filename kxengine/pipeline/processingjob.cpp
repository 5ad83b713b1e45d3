#include "kxengine/pipeline/processingjob.h"

#include "kxengine/sources/initialimage.h"

namespace kxengine {

ProcessingJobImpl::ProcessingJobImpl(InitialImage* source, const ProcessingSettings& settings, bool earlyResize)
    : source(source), settings(settings), earlyResize(earlyResize)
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
