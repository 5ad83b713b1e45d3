// A global allocator for this test program that can be told to fail: every
// plain operator new (and new[]) of one exact size throws std::bad_alloc
// once a number of such requests have been served. Tools allocate their
// planes at sizes the rest of a small render does not use, so a test can
// make one tool's allocation fail and nothing else.
#pragma once

#include <cstddef>

namespace failingallocator {

// From now on, requests of exactly bytes fail after the first `served`.
void failRequestsOf(std::size_t bytes, int served = 0);
// Back to a plain allocator.
void disarm();
// Requests that failed since the last failRequestsOf.
int failures();

// Disarms when it leaves scope, so a failed assertion leaves it off.
class Armed {
public:
    explicit Armed(std::size_t bytes, int served = 0) { failRequestsOf(bytes, served); }
    ~Armed() { disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

} // namespace failingallocator
