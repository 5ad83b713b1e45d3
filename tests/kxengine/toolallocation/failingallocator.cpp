// Replaces every plain (not over-aligned) form of operator new and delete,
// with malloc and free underneath, so that the sanitizers see matching pairs.
#include "failingallocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace failingallocator {

namespace {

std::atomic<std::size_t> failingSize{0};
std::atomic<int> servedBeforeFailing{0};
std::atomic<int> failed{0};

void* allocate(std::size_t bytes)
{
    const std::size_t target = failingSize.load(std::memory_order_relaxed);
    if (target != 0 && bytes == target && servedBeforeFailing.fetch_sub(1) <= 0) {
        failed.fetch_add(1);
        return nullptr;
    }
    return std::malloc(bytes == 0 ? 1 : bytes);
}

} // namespace

void failRequestsOf(std::size_t bytes, int served)
{
    failed.store(0);
    servedBeforeFailing.store(served);
    failingSize.store(bytes);
}

void disarm() { failingSize.store(0); }

int failures() { return failed.load(); }

} // namespace failingallocator

void* operator new(std::size_t bytes)
{
    void* p = failingallocator::allocate(bytes);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

void* operator new[](std::size_t bytes)
{
    return operator new(bytes);
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    return failingallocator::allocate(bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return failingallocator::allocate(bytes);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
