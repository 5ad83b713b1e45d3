/*
 * Defines the two hooks with empty bodies, so calls have no effect.
 */
#include "kxengine/params/parametermodule.h"

namespace kxengine {

void initParameterModule()
{
}

void cleanupParameterModule()
{
}

} // namespace kxengine
