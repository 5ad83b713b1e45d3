/*
 * Checks the median networks for 9, 13, 25, 49 and 81 values against std::nth_element, against bit
 * counts of 0/1 patterns and against hand-built inputs. The scalar routines are reached through
 * one size-based dispatcher, so the same templates serve each window size. For 13 and 25 values
 * the network is also run on machine words in place of floats, which makes it affordable to try
 * every 0/1 input. The four-lane versions for 49 and 81 values are then compared lane by lane with
 * the scalar results. Random engines start from fixed seeds, so a failing trial can be repeated.
 */
#include "kxengine/filters/mediannetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace kxengine;

namespace bitsliced {

// 64 patterns of 0/1 inputs at once, one per bit: min is AND, max is OR.
struct Bits {
    std::uint64_t v;
};
// For single bits 0 and 1, AND gives 0 and OR gives 1, the lower and the upper. Both functions sit
// in the namespace of Bits so that argument-dependent lookup can find them from a generic network.
inline Bits lowerOf(Bits a, Bits b) { return Bits{a.v & b.v}; }
inline Bits upperOf(Bits a, Bits b) { return Bits{a.v | b.v}; }

} // namespace bitsliced

namespace {

using bitsliced::Bits;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes the array by value because nth_element reorders it and callers go on using theirs. N must
// be odd for (N - 1) / 2 to be the single middle rank, such as index 4 of 9.
template <std::size_t N>
float referenceMedian(std::array<float, N> v)
{
    std::nth_element(v.begin(), v.begin() + (N - 1) / 2, v.end());
    return v[(N - 1) / 2];
}

// Picks the routine at compile time from the window size. The 9-value case runs its network
// directly, and a size without a branch of its own falls through to median81, so a new size needs
// a new branch.
template <std::size_t N>
float runPublic(const std::array<float, N>& v)
{
    if constexpr (N == 9) {
        return mediannet::runNetwork<mediannet::kPrunedMergeExchange<9>>(v);
    } else if constexpr (N == 13) {
        return median13(v);
    } else if constexpr (N == 25) {
        return median25(v);
    } else if constexpr (N == 49) {
        return median49(v);
    } else {
        return median81(v);
    }
}

// Stricter than == for zeros, as -0 and +0 differ here, and looser for NaN, as equal bit patterns
// match.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <std::size_t N>
bool isOneOfInputs(float r, const std::array<float, N>& v)
{
    // A selection network only moves values, so its result must be a bit-exact copy of some input;
    // a result made by arithmetic would fail here.
    return std::any_of(v.begin(), v.end(), [r](float x) { return sameBits(r, x); });
}

enum class Fill { Continuous, FewLevels, ZeroOne, NearThreshold };

template <std::size_t N>
std::array<float, N> randomWindow(std::mt19937& rng, Fill fill)
{
    std::array<float, N> v{};
    std::uniform_real_distribution<float> continuous(-1000.f, 65535.f);
    std::uniform_int_distribution<int> levels(0, 3);
    std::uniform_int_distribution<int> bit(0, 1);
    switch (fill) {
    case Fill::Continuous:
        for (float& x : v) {
            x = continuous(rng);
        }
        break;
    case Fill::FewLevels: // many ties around the middle rank
        for (float& x : v) {
            x = static_cast<float>(levels(rng));
        }
        break;
    case Fill::ZeroOne:
        for (float& x : v) {
            x = static_cast<float>(bit(rng));
        }
        break;
    case Fill::NearThreshold: { // (N - 1) / 2 or (N + 1) / 2 ones, shuffled
        // These are the two counts on either side of the decision: for N = 9, four ones give
        // median 0 and five give 1. One wrongly ordered pair is most likely to show there.
        const std::size_t ones = (N - 1) / 2 + static_cast<std::size_t>(bit(rng));
        for (std::size_t i = 0; i < N; ++i) {
            v[i] = i < ones ? 1.f : 0.f;
        }
        std::shuffle(v.begin(), v.end(), rng);
        break;
    }
    }
    return v;
}

template <std::size_t N>
void checkAgainstNthElement(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    for (Fill fill : {Fill::Continuous, Fill::FewLevels, Fill::ZeroOne, Fill::NearThreshold}) {
        // Gives 12000 windows per size over the four fills. A failed assertion ends this call
        // only, and the other sizes still run.
        for (int trial = 0; trial < 3000; ++trial) {
            const auto v = randomWindow<N>(rng, fill);
            const float got = runPublic(v);
            ASSERT_EQ(got, referenceMedian(v))
                << N << " values, fill " << static_cast<int>(fill) << ", trial " << trial;
            ASSERT_TRUE(isOneOfInputs(got, v));
        }
    }
}

TEST(MedianNetworksTest, RandomWindowsMatchNthElement)
{
    checkAgainstNthElement<9>(9);
    checkAgainstNthElement<13>(13);
    checkAgainstNthElement<25>(25);
    checkAgainstNthElement<49>(49);
    checkAgainstNthElement<81>(81);
}

// A comparator network is an exact median for all ordered inputs exactly
// when it is one for every 0/1 input (the 0-1 principle).
template <const auto& Net, std::size_t N>
void checkAllZeroOnePatterns()
{
    // Six wires are needed to number the 64 bits of a word. With fewer, base + l would run past
    // the patterns that exist and the expected count would include bits that have no wire.
    static_assert(N >= 6);
    const std::size_t threshold = (N + 1) / 2;
    // Each step covers 64 patterns, so 13 values take 128 rounds and 25 values take 524288.
    for (std::uint64_t base = 0; base < (std::uint64_t{1} << N); base += 64) {
        std::array<Bits, N> wires{};
        for (std::size_t w = 0; w < N; ++w) {
            if (w < 6) {
                // Bit l of the word is pattern base + l, whose low six bits are l.
                std::uint64_t mask = 0;
                // Wire 0 gets a bit for each odd l, wire 1 for l = 2, 3, 6, 7 and so on, up to
                // wire 5 with the upper 32 bits. These masks are the same in every round.
                for (unsigned l = 0; l < 64; ++l) {
                    mask |= static_cast<std::uint64_t>((l >> w) & 1u) << l;
                }
                wires[w].v = mask;
            } else {
                // base is a multiple of 64, so adding l never carries into bit 6 or above. Such a
                // wire has one value for all 64 patterns.
                wires[w].v = ((base >> w) & 1u) ? ~std::uint64_t{0} : 0;
            }
        }
        std::uint64_t expected = 0;
        for (unsigned l = 0; l < 64; ++l) {
            // The median of 0/1 values is 1 exactly when ones are the majority, for 13 values from
            // seven up.
            if (std::bitset<64>(base + l).count() >= threshold) {
                expected |= std::uint64_t{1} << l;
            }
        }
        const Bits got = mediannet::runNetwork<Net>(wires);
        // One comparison settles 64 patterns. On a failure, each differing bit l stands for the
        // pattern base + l.
        ASSERT_EQ(got.v, expected) << "patterns from " << base;
    }
}

TEST(MedianNetworksTest, ThirteenValueNetworkIsExactOnAllZeroOnePatterns)
{
    checkAllZeroOnePatterns<mediannet::kMedian13, 13>();
    // The float routine itself, pattern by pattern.
    for (unsigned p = 0; p < (1u << 13); ++p) {
        std::array<float, 13> v{};
        for (unsigned w = 0; w < 13; ++w) {
            v[w] = static_cast<float>((p >> w) & 1u);
        }
        ASSERT_EQ(median13(v), std::bitset<13>(p).count() >= 7 ? 1.f : 0.f) << "pattern " << p;
    }
}

TEST(MedianNetworksTest, TwentyFiveValueNetworkIsExactOnAllZeroOnePatterns)
{
    // Covers all 33554432 patterns, but through the network on words only; median25 on floats is
    // covered by the random and special inputs.
    checkAllZeroOnePatterns<mediannet::kMedian25, 25>();
}

struct SpecialCase {
    const char* name;
    std::vector<float> values; // cycled over the window
    float expected;
};

template <std::size_t N>
std::array<float, N> cycled(const std::vector<float>& pattern)
{
    std::array<float, N> v{};
    for (std::size_t i = 0; i < N; ++i) {
        // The pattern must not be empty, as its size is the divisor.
        v[i] = pattern[i % pattern.size()];
    }
    return v;
}

template <std::size_t N>
void checkSpecialCases()
{
    // In the tie pattern four of six values are 3, with one below and one above. Thirteen places
    // hold nine 3s, two 1s and two 7s, so the middle rank falls among the 3s.
    const std::vector<SpecialCase> cases = {
        {"all equal", {42.5f}, 42.5f},
        {"ties at the middle rank", {3.f, 3.f, 1.f, 3.f, 7.f, 3.f}, 3.f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runPublic(cycled<N>(c.values)), c.expected) << N << " values: " << c.name;
    }

    // +inf in fewer than (N + 1) / 2 places never wins; in that many it does.
    std::array<float, N> v{};
    for (std::size_t i = 0; i < N; ++i) {
        v[i] = static_cast<float>(i);
    }
    for (std::size_t i = 0; i < (N - 1) / 2; ++i) {
        // Fills every second place from the end down to index 2. For N = 13 that is six infinities
        // at 12, 10, 8, 6, 4 and 2, and the median is the largest finite value, 11.
        v[N - 1 - 2 * i] = kInf;
    }
    EXPECT_EQ(runPublic(v), referenceMedian(v)) << N << " values with infinities";
    EXPECT_NE(runPublic(v), kInf);
    // Index 0 was still finite, so this adds the one infinity that tips the majority: seven of 13.
    v[0] = kInf;
    EXPECT_EQ(runPublic(v), kInf) << N << " values, infinities in the majority";

    // Sorted, reversed, and the median at either end of the array.
    std::array<float, N> sorted{};
    for (std::size_t i = 0; i < N; ++i) {
        sorted[i] = 0.5f * static_cast<float>(i) - 3.f;
    }
    const float median = sorted[(N - 1) / 2];
    std::array<float, N> reversed = sorted;
    std::reverse(reversed.begin(), reversed.end());
    std::array<float, N> atFront = sorted;
    // A swap keeps the same set of values, so all four arrangements share one median and only the
    // wires it enters by differ.
    std::swap(atFront[0], atFront[(N - 1) / 2]);
    std::array<float, N> atBack = sorted;
    std::swap(atBack[N - 1], atBack[(N - 1) / 2]);
    for (const auto& arrangement : {sorted, reversed, atFront, atBack}) {
        EXPECT_EQ(runPublic(arrangement), median) << N << " values";
    }

    // A zero median comes out as one of the zeros given, bit for bit.
    std::array<float, N> zeros{};
    for (std::size_t i = 0; i < N; ++i) {
        zeros[i] = i % 3 == 0 ? -0.f : 0.f;
    }
    // One value below and one above the zeros keep the middle rank among them. Neither index is a
    // multiple of 3 for the sizes used, so both signs of zero remain.
    zeros[1] = -5.f;
    zeros[N - 2] = 5.f;
    const float z = runPublic(zeros);
    // Equality accepts either sign, since the order of -0 and +0 is not fixed by comparison; the
    // next check demands the exact bits of an input.
    EXPECT_EQ(z, 0.f);
    EXPECT_TRUE(isOneOfInputs(z, zeros));
}

TEST(MedianNetworksTest, SpecialInputs)
{
    checkSpecialCases<13>();
    checkSpecialCases<25>();
    checkSpecialCases<49>();
    checkSpecialCases<81>();
}

TEST(MedianNetworksTest, PermutationsGiveTheSameMedian)
{
    std::mt19937 rng(7);
    std::array<float, 49> v49 = randomWindow<49>(rng, Fill::FewLevels);
    std::array<float, 81> v81 = randomWindow<81>(rng, Fill::Continuous);
    // Taken once before the loop, because shuffling changes the order and not the values. Each
    // round shuffles the previous arrangement further.
    const float m49 = referenceMedian(v49);
    const float m81 = referenceMedian(v81);
    for (int k = 0; k < 200; ++k) {
        std::shuffle(v49.begin(), v49.end(), rng);
        std::shuffle(v81.begin(), v81.end(), rng);
        ASSERT_EQ(median49(v49), m49);
        ASSERT_EQ(median81(v81), m81);
    }
}

// Overloads on the window type let checkLanesEqualScalar call the right vector routine from its
// template argument alone.
vfloat runVector(const MedianWindow49Vec& w) { return median49Vec(w); }
vfloat runVector(const MedianWindow81Vec& w) { return median81Vec(w); }

template <std::size_t N>
void checkLanesEqualScalar(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    for (Fill fill : {Fill::Continuous, Fill::FewLevels, Fill::NearThreshold}) {
        for (int trial = 0; trial < 500; ++trial) {
            std::array<std::array<float, N>, 4> lanes;
            for (auto& lane : lanes) {
                lane = randomWindow<N>(rng, fill);
            }
            std::array<vfloatElement, N> packed{};
            for (std::size_t i = 0; i < N; ++i) {
                // Turns four windows into lanes: entry i holds value i of each window, so lane k
                // read across all entries is window k.
                packed[i] = vfloat{lanes[0][i], lanes[1][i], lanes[2][i], lanes[3][i]};
            }
            const vfloat got = runVector(packed);
            for (int k = 0; k < 4; ++k) {
                const float scalar = runPublic(lanes[k]);
                ASSERT_TRUE(sameBits(got[k], scalar)) << N << " values, lane " << k << ", trial " << trial;
                // Without this, vector and scalar code that share a mistake would agree and pass.
                ASSERT_EQ(scalar, referenceMedian(lanes[k]));
            }
        }
    }
}

TEST(MedianNetworksTest, VectorLanesEqualTheScalarRoutine)
{
    checkLanesEqualScalar<49>(49);
    checkLanesEqualScalar<81>(81);
}

TEST(MedianNetworksTest, VectorLanesAreIndependent)
{
    std::mt19937 rng(3);
    MedianWindow81Vec packed{};
    std::uniform_real_distribution<float> dist(0.f, 1.f);
    for (auto& e : packed) {
        e = vfloat{dist(rng), dist(rng), dist(rng), dist(rng)};
    }
    const vfloat before = median81Vec(packed);
    for (auto& e : packed) {
        // Adding one constant keeps the order within the lane, so the same entry stays the median
        // while every value moves far from the other lanes.
        e[2] = 1000.f + e[2]; // only lane 2 changes
    }
    const vfloat after = median81Vec(packed);
    EXPECT_TRUE(sameBits(after[0], before[0]));
    EXPECT_TRUE(sameBits(after[1], before[1]));
    EXPECT_TRUE(sameBits(after[3], before[3]));
    // Exact equality holds despite rounding: float addition of a constant never reverses an order,
    // so the median of the rounded sums is the rounded sum of the old median.
    EXPECT_EQ(after[2], before[2] + 1000.f);
}

} // namespace
