// One channel of interleaved RGB: sample (y, x) at base + 3 × (y × width + x).
#pragma once

#include <cstdint>

namespace kxengine {

template <typename T>
class ChannelView {
public:
    T* base = nullptr;
    std::int64_t width = -1;

    T& operator()(int y, int x) const { return base[3 * (static_cast<std::int64_t>(y) * width + x)]; }
    // Start of row y of this channel; its samples are 3 apart.
    T* operator()(int y) const { return base + 3 * static_cast<std::int64_t>(y) * width; }
};

} // namespace kxengine
