// Exact medians of 13, 25, 49 and 81 values by fixed comparator networks:
// straight-line min/max sequences whose cost does not depend on the data, so
// the 4-lane forms give four windows' medians for the price of one.
// Values must compare in order; with a NaN among them the result is undefined.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kxengine/core/vfloat.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kxengine {

float median13(std::array<float, 13> values);
float median25(std::array<float, 25> values);
float median49(std::array<float, 49> values);
float median81(std::array<float, 81> values);
// vfloat as a template argument: the same type without the alignment
// attribute that template arguments drop (with a warning); its size alone
// makes it 16-byte aligned.
typedef float vfloatElement __attribute__((vector_size(16)));
using MedianWindow49Vec = std::array<vfloatElement, 49>;
using MedianWindow81Vec = std::array<vfloatElement, 81>;

// Lane k of the result is the median of lane k of the elements.
vfloat median49Vec(MedianWindow49Vec values);
vfloat median81Vec(MedianWindow81Vec values);

namespace mediannet {

enum class Output : std::uint8_t {
    Both,      // smaller value to the lower wire, larger to the upper one
    LowerOnly, // nothing reads the upper wire afterwards
    UpperOnly, // nothing reads the lower wire afterwards
};

struct Comparator {
    std::uint8_t layer;
    std::uint8_t lower;
    std::uint8_t upper;
    Output output;
};

// SSE rule, lane by lane: min(a, b) is a when a < b, else b; max(a, b) is a
// when a > b, else b. The intrinsics pin minss/maxss and minps/maxps: written
// as selects, the compiler turns a comparator into a data-dependent branch or
// a compare-and-blend.
#if defined(__SSE2__)
inline float lowerOf(float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float upperOf(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline vfloat lowerOf(vfloat a, vfloat b) { return (vfloat)_mm_min_ps((__m128)a, (__m128)b); }
inline vfloat upperOf(vfloat a, vfloat b) { return (vfloat)_mm_max_ps((__m128)a, (__m128)b); }
#else
inline float lowerOf(float a, float b) { return a < b ? a : b; }
inline float upperOf(float a, float b) { return a > b ? a : b; }
inline vfloat lowerOf(vfloat a, vfloat b) { return a < b ? a : b; }
inline vfloat upperOf(vfloat a, vfloat b) { return a > b ? a : b; }
#endif

constexpr Output kBoth = Output::Both;
constexpr Output kMin = Output::LowerOnly;
constexpr Output kMax = Output::UpperOnly;

// Pruned to the middle wire (6); layer by layer as evaluated.
inline constexpr std::array<Comparator, 39> kMedian13 = {{
    {1, 0, 12, kBoth}, {1, 1, 7, kBoth}, {1, 2, 6, kBoth}, {1, 3, 4, kBoth}, {1, 5, 8, kBoth}, {1, 9, 11, kBoth},
    {2, 0, 1, kBoth}, {2, 2, 3, kBoth}, {2, 4, 6, kBoth}, {2, 5, 9, kBoth}, {2, 7, 12, kBoth}, {2, 8, 11, kBoth},
    {3, 0, 2, kBoth}, {3, 1, 4, kBoth}, {3, 3, 7, kBoth}, {3, 6, 12, kBoth}, {3, 10, 11, kBoth},
    {4, 4, 9, kBoth}, {4, 6, 10, kBoth}, {4, 7, 8, kBoth}, {4, 11, 12, kMin},
    {5, 1, 7, kBoth}, {5, 3, 4, kBoth}, {5, 5, 6, kBoth}, {5, 8, 9, kMin}, {5, 10, 11, kMin},
    {6, 0, 5, kMax}, {6, 1, 3, kMax}, {6, 2, 6, kBoth}, {6, 4, 7, kBoth}, {6, 8, 10, kMin},
    {7, 2, 5, kMax}, {7, 6, 8, kBoth},
    {8, 3, 5, kMax}, {8, 4, 6, kBoth}, {8, 7, 8, kMin},
    {9, 4, 5, kMax}, {9, 6, 7, kMin},
    {10, 5, 6, kMax},
}};

// Pairs and triples sorted first, then merged towards the middle wire (12).
inline constexpr std::array<Comparator, 99> kMedian25 = {{
    {1, 0, 1, kBoth}, {1, 3, 4, kBoth}, {1, 6, 7, kBoth}, {1, 9, 10, kBoth}, {1, 12, 13, kBoth},
    {1, 15, 16, kBoth}, {1, 18, 19, kBoth}, {1, 21, 22, kBoth}, {1, 23, 24, kBoth},
    {2, 2, 4, kBoth}, {2, 5, 7, kBoth}, {2, 8, 10, kBoth}, {2, 11, 13, kBoth}, {2, 14, 16, kBoth},
    {2, 17, 19, kBoth}, {2, 20, 22, kBoth},
    {3, 2, 3, kBoth}, {3, 4, 7, kBoth}, {3, 5, 6, kBoth}, {3, 8, 9, kBoth}, {3, 11, 12, kBoth},
    {3, 13, 16, kBoth}, {3, 14, 15, kBoth}, {3, 17, 18, kBoth}, {3, 19, 22, kBoth}, {3, 20, 21, kBoth},
    {4, 1, 7, kBoth}, {4, 2, 5, kBoth}, {4, 3, 6, kBoth}, {4, 10, 16, kBoth}, {4, 11, 14, kBoth},
    {4, 12, 15, kBoth}, {4, 20, 23, kBoth}, {4, 21, 24, kBoth},
    {5, 0, 6, kBoth}, {5, 1, 4, kBoth}, {5, 7, 16, kMin}, {5, 8, 14, kBoth}, {5, 9, 15, kBoth},
    {5, 10, 13, kBoth}, {5, 17, 23, kBoth}, {5, 18, 24, kBoth},
    {6, 0, 3, kBoth}, {6, 8, 11, kBoth}, {6, 9, 12, kBoth}, {6, 10, 19, kBoth}, {6, 13, 22, kBoth},
    {6, 14, 23, kBoth}, {6, 15, 24, kBoth}, {6, 17, 20, kBoth}, {6, 18, 21, kBoth},
    {7, 1, 19, kBoth}, {7, 4, 22, kMin}, {7, 5, 23, kBoth}, {7, 6, 24, kMin}, {7, 8, 17, kMax},
    {7, 9, 18, kBoth}, {7, 11, 20, kBoth}, {7, 12, 21, kBoth},
    {8, 0, 18, kBoth}, {8, 1, 10, kBoth}, {8, 2, 20, kBoth}, {8, 3, 21, kBoth}, {8, 4, 13, kBoth},
    {8, 5, 14, kBoth}, {8, 6, 15, kBoth}, {8, 7, 19, kMin},
    {9, 0, 9, kMax}, {9, 2, 11, kMax}, {9, 3, 12, kBoth}, {9, 4, 10, kBoth}, {9, 5, 17, kMax},
    {9, 13, 21, kMin}, {9, 15, 23, kMin},
    {10, 1, 9, kMax}, {10, 3, 11, kMax}, {10, 6, 12, kBoth}, {10, 7, 13, kMin},
    {11, 4, 6, kBoth}, {11, 7, 15, kMin}, {11, 11, 17, kMax},
    {12, 7, 14, kBoth}, {12, 9, 17, kMax},
    {13, 4, 7, kMax}, {13, 12, 14, kBoth},
    {14, 6, 7, kBoth}, {14, 10, 14, kMin},
    {15, 10, 12, kBoth},
    {16, 6, 10, kBoth},
    {17, 6, 17, kMax},
    {18, 12, 17, kBoth},
    {19, 7, 17, kMin}, {19, 12, 18, kBoth},
    {20, 7, 10, kBoth},
    {21, 7, 12, kMax}, {21, 10, 18, kMin},
    {22, 12, 20, kBoth},
    {23, 10, 20, kMin},
    {24, 10, 12, kMax},
}};

// Batcher's merge-exchange network on n wires (Knuth, TAOCP 5.2.2, algorithm
// M), pruned from the back to the comparators that can reach the middle wire.
template <std::size_t Capacity>
struct ComparatorList {
    std::array<Comparator, Capacity> items{};
    std::size_t size = 0;
};

constexpr std::size_t kMergeExchangeCapacity = 2400; // 81 wires need 804

constexpr ComparatorList<kMergeExchangeCapacity> prunedMergeExchangeList(int n)
{
    ComparatorList<kMergeExchangeCapacity> all;
    int t = 0;
    while ((1 << t) < n) {
        ++t;
    }
    int layer = 0;
    for (int p = t > 0 ? 1 << (t - 1) : 0; p > 0; p >>= 1) {
        int q = 1 << (t - 1);
        int r = 0;
        int d = p;
        for (;;) {
            ++layer;
            for (int i = 0; i + d < n; ++i) {
                if ((i & p) == r) {
                    all.items[all.size++] = Comparator{static_cast<std::uint8_t>(layer), static_cast<std::uint8_t>(i),
                                                       static_cast<std::uint8_t>(i + d), Output::Both};
                }
            }
            if (q == p) {
                break;
            }
            d = q - p;
            q >>= 1;
            r = p;
        }
    }

    std::array<bool, 256> needed{};
    needed[static_cast<std::size_t>((n - 1) / 2)] = true;
    std::array<bool, kMergeExchangeCapacity> kept{};
    for (std::size_t k = all.size; k-- > 0;) {
        Comparator& c = all.items[k];
        const bool lowerNeeded = needed[c.lower];
        const bool upperNeeded = needed[c.upper];
        if (!lowerNeeded && !upperNeeded) {
            continue;
        }
        c.output = lowerNeeded && upperNeeded ? Output::Both : (lowerNeeded ? Output::LowerOnly : Output::UpperOnly);
        needed[c.lower] = true;
        needed[c.upper] = true;
        kept[k] = true;
    }
    ComparatorList<kMergeExchangeCapacity> pruned;
    for (std::size_t k = 0; k < all.size; ++k) {
        if (kept[k]) {
            pruned.items[pruned.size++] = all.items[k];
        }
    }
    return pruned;
}

template <std::size_t N>
constexpr std::array<Comparator, prunedMergeExchangeList(N).size> makePrunedMergeExchange()
{
    static_assert(N >= 1 && N <= 128, "merge-exchange table sized for up to 128 wires");
    constexpr auto list = prunedMergeExchangeList(N);
    std::array<Comparator, list.size> out{};
    for (std::size_t k = 0; k < list.size; ++k) {
        out[k] = list.items[k];
    }
    return out;
}

// For any wire count from 1 to 128.
template <std::size_t N>
inline constexpr auto kPrunedMergeExchange = makePrunedMergeExchange<N>();

template <const auto& Net, std::size_t K, typename T, std::size_t N>
__attribute__((always_inline)) inline void applyComparator(std::array<T, N>& v)
{
    constexpr Comparator c = Net[K];
    static_assert(c.lower < c.upper && c.upper < N, "comparator outside the wires");
    // Both outputs take the operands in opposite order, so ties keep both
    // values (+0 and -0 stay distinct wires) and NaNs are not duplicated.
    if constexpr (c.output == Output::Both) {
        const T a = v[c.lower];
        const T b = v[c.upper];
        v[c.lower] = lowerOf(a, b);
        v[c.upper] = upperOf(b, a);
    } else if constexpr (c.output == Output::LowerOnly) {
        v[c.lower] = lowerOf(v[c.lower], v[c.upper]);
    } else {
        v[c.upper] = upperOf(v[c.upper], v[c.lower]);
    }
}

template <const auto& Net, typename T, std::size_t N, std::size_t... K>
__attribute__((always_inline)) inline void applyAll(std::array<T, N>& v, std::index_sequence<K...>)
{
    (applyComparator<Net, K>(v), ...);
}

// Any element type with lowerOf/upperOf overloads (found by argument-dependent
// lookup for class types) runs the same network; for instance four 5 × 5
// windows at once: runNetwork<kMedian25>(std::array<vfloatElement, 25>).
template <const auto& Net, typename T, std::size_t N>
inline T runNetwork(std::array<T, N> v)
{
    applyAll<Net>(v, std::make_index_sequence<Net.size()>());
    return v[(N - 1) / 2];
}

// Compile-time shape of a network: comparator counts per output kind, layer
// count, and layers touching disjoint wires.
struct NetworkShape {
    std::size_t both = 0;
    std::size_t lowerOnly = 0;
    std::size_t upperOnly = 0;
    std::size_t layers = 0;
    bool layersDisjoint = true;
};

template <std::size_t M>
constexpr NetworkShape shapeOf(const std::array<Comparator, M>& net)
{
    NetworkShape s;
    std::array<int, 256> lastLayerOnWire{};
    int previousLayer = 0;
    for (const Comparator& c : net) {
        s.both += c.output == Output::Both;
        s.lowerOnly += c.output == Output::LowerOnly;
        s.upperOnly += c.output == Output::UpperOnly;
        if (c.layer != previousLayer) {
            ++s.layers;
            s.layersDisjoint = s.layersDisjoint && c.layer > previousLayer;
            previousLayer = c.layer;
        }
        s.layersDisjoint = s.layersDisjoint && lastLayerOnWire[c.lower] != c.layer &&
                           lastLayerOnWire[c.upper] != c.layer;
        lastLayerOnWire[c.lower] = c.layer;
        lastLayerOnWire[c.upper] = c.layer;
    }
    return s;
}

} // namespace mediannet

} // namespace kxengine
