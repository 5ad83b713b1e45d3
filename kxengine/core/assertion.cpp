/*
 * Prints a failed assertion's place and expression to stderr, then ends the process with abort.
 */
#include "kxengine/core/assertion.h"

#include <cstdio>
#include <cstdlib>

namespace kxengine {

void assertionFailed(const char* expression, const char* file, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}

} // namespace kxengine
