// Engine-wide settings record and its global pointer.
#include "kxengine/core/engineoptions.h"

namespace kxengine {

EngineOptions* engineOptions = nullptr;

EngineOptions* createEngineOptions()
{
    EngineOptions* options = new EngineOptions;
    options->outputProfileMedium.clear();
    options->outputProfileLarge.clear();
    options->outputProfileWide.clear();
    options->outputProfileSrgbV4.clear();
    options->outputProfileRec2020.clear();
    return options;
}

void destroyEngineOptions(EngineOptions* options)
{
    delete options;
}

const EngineOptions& engineOptionsOrDefaults()
{
    // Built once, on first use. A caller that keeps this reference from before start-up goes on
    // seeing the defaults, because start-up publishes a different object and this one never
    // changes.
    static const EngineOptions defaults;
    return engineOptions ? *engineOptions : defaults;
}

} // namespace kxengine
