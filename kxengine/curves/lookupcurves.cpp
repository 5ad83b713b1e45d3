// One instantiation of each lookup-curve body, shared by every user.
#include "kxengine/curves/lookupcurves.h"

namespace kxengine {

// Compiles the seven template combinations that the curve classes derive from. The header declares
// the same seven extern, which keeps its users from instantiating them implicitly, so a
// combination added or changed there needs the same edit here or linking can fail.
template class LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Result>;
template class LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Flag>;
template class LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Plain>;
template class LookupCurve<LookupTable::Unit, LookupFloor::Hundredth, true, LookupBuild::Plain>;
template class LookupCurve<LookupTable::Unit, LookupFloor::None, false, LookupBuild::Plain>;
template class LookupCurve<LookupTable::Unit, LookupFloor::None, false, LookupBuild::FlagKeepOnRefusal>;
template class LookupCurve<LookupTable::Engine, LookupFloor::None, false, LookupBuild::None>;

} // namespace kxengine
