// Engine assertions: always compiled in and fatal, whatever NDEBUG says, since
// they guard memory (a bad row index must never become an out-of-bounds write).
#pragma once

namespace kxengine {

[[noreturn]] void assertionFailed(const char* expression, const char* file, int line, const char* function);

} // namespace kxengine

#define KX_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : ::kxengine::assertionFailed(#expr, __FILE__, __LINE__, __func__))
