// The engine options the multi-scale tools read: the started engine's
// record, or the defaults when start-up has not run (tests, tools).
#pragma once

#include "kxengine/core/engineoptions.h"

namespace kxengine {

inline const EngineOptions& multiScaleEngineOptions() { return engineOptionsOrDefaults(); }

} // namespace kxengine
