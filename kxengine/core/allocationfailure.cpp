// The render's allocation-failure exception; see allocationfailure.h.
#include "kxengine/core/allocationfailure.h"

#include <cstdio>

namespace kxengine {

AllocationFailure::AllocationFailure(const char* what, int width, int height) noexcept
{
    // A null name is printed as "picture". snprintf stays within the array and terminates the text
    // even when cutting it, so what() can return it directly.
    std::snprintf(reason, sizeof reason, "%s of %d x %d could not be allocated", what ? what : "picture", width,
                  height);
}

void failAllocation(const char* what, int width, int height)
{
    throw AllocationFailure(what, width, height);
}

} // namespace kxengine
