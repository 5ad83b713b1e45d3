/*
 * The constructor reads a monotonic clock; stop(), which the destructor also calls, prints the
 * difference.
 */
#include "kxengine/core/scopedtimer.h"

#include <iostream>
#include <utility>

namespace kxengine {

// A zero divisor becomes 1, so stop() cannot divide by zero.
ScopedTimer::ScopedTimer(std::string name, std::string unit, long long divisor)
    : start(std::chrono::steady_clock::now()), name(std::move(name)), unit(std::move(unit)),
      divisor(divisor == 0 ? 1 : divisor)
{
}

ScopedTimer::~ScopedTimer() { stop(); }

void ScopedTimer::stop()
{
    if (stopped) {
        return;
    }
    stopped = true;
    const auto end = std::chrono::steady_clock::now();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    // Integer division: 1999 with divisor 1000 prints 1.
    std::cout << name << " took " << micros / divisor << unit << std::endl;
}

} // namespace kxengine
