// The engine's one entry at program start and its matching clean-up.
// initialiseEngine runs once on the GUI thread before any other engine
// function; what it fills is read-only afterwards, shared by every worker.
#pragma once

namespace kxengine {

// Builds the engine options and fills the colour tables and the perceptual
// tone-curve constants. Returns 0. A second call before shutdownEngine keeps
// everything as it is.
int initialiseEngine();

// Frees what start-up built that the process would not free by itself.
void shutdownEngine();

} // namespace kxengine
