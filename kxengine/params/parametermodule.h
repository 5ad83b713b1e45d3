// One-time hooks of the parameter module, run by engine start-up and shutdown.
// The module keeps no global state, so both do nothing; they stay so that
// start-up keeps a fixed place for it.
#pragma once

namespace kxengine {

void initParameterModule();
void cleanupParameterModule();

} // namespace kxengine
