#include "kxengine/core/percentilerange.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/assertion.h"

namespace kxengine {

namespace {

constexpr std::size_t kMaxBuckets = 65536;

// Where a walk over the buckets stands: the last bucket added (-1 before the
// first), the running count up to it and up to the bucket before it.
struct BucketWalk {
    std::ptrdiff_t last = -1;
    std::size_t count = 0;
    std::size_t previous = 0;
};

// The fractional bucket position of x inside the last bucket added, 0 when
// none was added.
float walkPosition(const BucketWalk& walk, float x)
{
    if (walk.last < 0) {
        return 0.f;
    }
    const float j = static_cast<float>(walk.last);
    const float c = static_cast<float>(walk.count);
    const float p = static_cast<float>(walk.previous);
    if (c == p) {
        // Only reachable when the walk ran to the end without meeting x.
        return j;
    }
    return (j * (c - x) + (j + 1.f) * (x - p)) / (c - p);
}

} // namespace

void percentileRange(const float* data, std::size_t count, float minPrct, float& minValue, float maxPrct,
                     float& maxValue)
{
    KX_ASSERT(minPrct <= maxPrct);
    if (count == 0 || data == nullptr) {
        return;
    }

    // Range and number of the values that count.
    float m0 = 0.f;
    float m1 = 0.f;
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = data[i];
        if (!std::isfinite(v)) {
            continue;
        }
        if (n == 0) {
            m0 = m1 = v;
        } else {
            m0 = std::min(m0, v);
            m1 = std::max(m1, v);
        }
        ++n;
    }
    if (n == 0) {
        return;
    }
    if (m1 - m0 == 0.f) {
        minValue = m0;
        maxValue = m0;
        return;
    }

    const std::size_t buckets = std::min(n, kMaxBuckets);
    const float range = m1 - m0;
    // A range beyond float (values of both signs near the limits) is scaled
    // in double so the scale stays finite and above 0.
    const float scale = std::isfinite(range)
                            ? static_cast<float>(buckets - 1) / range
                            : static_cast<float>(static_cast<double>(buckets - 1) /
                                                 (static_cast<double>(m1) - static_cast<double>(m0)));
    const float top = static_cast<float>(buckets - 1);
    std::vector<std::size_t> histogram(buckets, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const float v = data[i];
        if (!std::isfinite(v)) {
            continue;
        }
        const float position = std::min(std::max((v - m0) * scale, 0.f), top);
        ++histogram[static_cast<std::size_t>(position)];
    }

    const float total = static_cast<float>(n);
    const auto toValue = [&](float position) { return std::min(std::max(position / scale + m0, m0), m1); };

    // Lower value: the first bucket whose running count reaches x.
    BucketWalk walk;
    const float x = minPrct * total;
    if (x > 0.f) {
        while (walk.last + 1 < static_cast<std::ptrdiff_t>(buckets)) {
            ++walk.last;
            walk.previous = walk.count;
            walk.count += histogram[static_cast<std::size_t>(walk.last)];
            if (!(static_cast<float>(walk.count) < x)) {
                break;
            }
        }
    }
    minValue = toValue(walkPosition(walk, x));

    // Upper value: on from there while x' exceeds the running count.
    const float xUpper = maxPrct * total;
    while (xUpper > static_cast<float>(walk.count) && walk.last + 1 < static_cast<std::ptrdiff_t>(buckets)) {
        ++walk.last;
        walk.previous = walk.count;
        walk.count += histogram[static_cast<std::size_t>(walk.last)];
    }
    maxValue = toValue(walkPosition(walk, xUpper));
}

} // namespace kxengine
