// The entries of the spot tools that are not built yet: each is skipped (the
// picture stays as it is and the spot goes on). A tool's own unit takes its
// entry out of this file.
#include "kxengine/local/spottools.h"

namespace kxengine {

SpotBlockResult runSpotDehazeRetinex(SpotToolContext&) { return SpotBlockResult::Continue; }

} // namespace kxengine
