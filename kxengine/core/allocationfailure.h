// One policy for a render's pictures and buffers that cannot be had: the
// render ends with the empty picture and the reason in the log. Code that
// finds an allocation failed calls failAllocation, or checkAllocated for a
// picture class that reports a failure by staying empty; the worker catches
// the exception (a std::bad_alloc), logs its reason and emits the empty
// picture. Never the end of the program.
#pragma once

#include <new>

namespace kxengine {

class AllocationFailure : public std::bad_alloc {
public:
    // "<what> of W x H could not be allocated", cut to the buffer.
    AllocationFailure(const char* what, int width, int height) noexcept;
    const char* what() const noexcept override { return reason; }

private:
    // Fixed storage: an exception's copy must not allocate.
    char reason[160];
};

// Throws AllocationFailure for what (a short name: "working picture").
[[noreturn]] void failAllocation(const char* what, int width, int height);

// picture must be width x height (getWidth, getHeight), else failAllocation.
template <typename Picture>
void checkAllocated(const Picture& picture, int width, int height, const char* what)
{
    if (picture.getWidth() != width || picture.getHeight() != height) {
        failAllocation(what, width, height);
    }
}

} // namespace kxengine
