#include "kxengine/core/percentilerange.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kxengine/core/assertion.h"
#include "kxengine/core/vfloat.h"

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

// The finite values' range and count, four values at a time.
struct FiniteRange {
    float low = 0.f;
    float high = 0.f;
    std::size_t count = 0;
};

inline bool finite(float v) { return std::fabs(v) <= std::numeric_limits<float>::max(); }

FiniteRange finiteRange(const float* data, std::size_t count)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const vfloat largest = F2V(std::numeric_limits<float>::max());
    vfloat low = F2V(inf);
    vfloat high = F2V(-inf);
    std::size_t nonFinite = 0;
    std::size_t i = 0;
    while (i + 4 <= count) {
        // Lane counts of non-finite values stay far from overflow per block.
        const std::size_t end = std::min(count & ~std::size_t(3), i + (std::size_t(1) << 24));
        vint outside = I2V(0);
        for (; i < end; i += 4) {
            const vfloat v = LVFU(data + i);
            const vmask inRange = vabsf(v) <= largest;
            low = vself(inRange & (v < low), v, low);
            high = vself(inRange & (v > high), v, high);
            outside -= ~inRange;
        }
        nonFinite += static_cast<std::size_t>(outside[0]) + static_cast<std::size_t>(outside[1]) +
                     static_cast<std::size_t>(outside[2]) + static_cast<std::size_t>(outside[3]);
    }
    FiniteRange r;
    r.low = inf;
    r.high = -inf;
    for (int k = 0; k < 4; ++k) {
        r.low = low[k] < r.low ? low[k] : r.low;
        r.high = high[k] > r.high ? high[k] : r.high;
    }
    for (; i < count; ++i) {
        const float v = data[i];
        if (!finite(v)) {
            ++nonFinite;
            continue;
        }
        r.low = v < r.low ? v : r.low;
        r.high = v > r.high ? v : r.high;
    }
    r.count = count - nonFinite;
    return r;
}

// Counts every finite value in bucket floor((v - m0) * scale), limited to
// 0 .. top.
template <typename Count>
void fillHistogram(const float* data, std::size_t count, float m0, float scale, float top,
                   std::vector<Count>& histogram)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float v = data[i];
        if (!finite(v)) {
            continue;
        }
        const float position = std::min(std::max((v - m0) * scale, 0.f), top);
        ++histogram[static_cast<std::size_t>(static_cast<int>(position))];
    }
}

} // namespace

void percentileRange(const float* data, std::size_t count, float minPrct, float& minValue, float maxPrct,
                     float& maxValue)
{
    KX_ASSERT(minPrct <= maxPrct);
    if (count == 0 || data == nullptr) {
        return;
    }

    const FiniteRange values = finiteRange(data, count);
    const std::size_t n = values.count;
    const float m0 = values.low;
    const float m1 = values.high;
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
    // 32-bit counts keep the table in cache; they suffice below 2^32 values.
    std::vector<std::size_t> histogram;
    if (n <= UINT32_MAX) {
        std::vector<std::uint32_t> narrow(buckets, 0);
        fillHistogram(data, count, m0, scale, top, narrow);
        histogram.assign(narrow.begin(), narrow.end());
    } else {
        histogram.assign(buckets, 0);
        fillHistogram(data, count, m0, scale, top, histogram);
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
