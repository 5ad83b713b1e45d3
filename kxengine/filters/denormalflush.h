// Flush-to-zero and denormals-are-zero for the span of one filter call.
// Recursive filter tails decay into denormals, whose arithmetic is many times
// slower; the previous floating-point mode is restored on leaving, so the
// caller's thread sees no change.
#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace kxengine {

class ScopedDenormalFlush {
public:
#if defined(__SSE__) || defined(_M_X64)
    ScopedDenormalFlush() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushBits); }
    ~ScopedDenormalFlush() { _mm_setcsr(saved_); }
#else
    ScopedDenormalFlush() = default;
#endif

    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
#if defined(__SSE__) || defined(_M_X64)
    // FTZ (bit 15) and DAZ (bit 6) of MXCSR.
    static constexpr unsigned kFlushBits = 0x8040u;
    unsigned saved_;
#endif
};

} // namespace kxengine
