// Diagnostic timer: on destruction (or stop) prints once to standard output
// "<name> took <elapsed><unit>", elapsed being whole microseconds divided by
// divisor (so divisor 1000 with unit " ms" gives milliseconds).
#pragma once

#include <chrono>
#include <string>

namespace kxengine {

class ScopedTimer {
public:
    explicit ScopedTimer(std::string name, std::string unit = " ms", long long divisor = 1000);
    ~ScopedTimer();
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    // Prints now; later calls and the destructor print nothing.
    void stop();

private:
    std::chrono::steady_clock::time_point start;
    std::string name;
    std::string unit;
    long long divisor;
    bool stopped = false;
};

} // namespace kxengine
