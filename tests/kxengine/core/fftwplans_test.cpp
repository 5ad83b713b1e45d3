/*
 * Checks a cache of FFTW real-to-real plans together with the float buffers those plans run on. A
 * test describes a transform as a shape, asks the cache for a plan handle, fills an input buffer
 * and executes the plan into an output buffer. Results are compared with a DCT computed from its
 * definition, or with constant blocks whose answer is known by hand.
 */
#include "kxengine/core/fftwplans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using kxengine::cachedR2rPlan;
using kxengine::FftwFloatBuffer;
using kxengine::FftwR2rShape;

// Rank and transform kinds keep the shape's defaults, so tests comparing against a DCT-II depend
// on those defaults.
FftwR2rShape dct2(int rows, int columns, int howMany = 1)
{
    FftwR2rShape shape;
    shape.n0 = rows;
    shape.n1 = columns;
    shape.howMany = howMany;
    return shape;
}

// FFTW's unnormalised DCT-II of one row of a 2-D block, by its definition.
double directDct2(const std::vector<float>& block, int rows, int columns, int u, int v)
{
    double sum = 0.0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // The factor 4 is 2 per dimension, as FFTW's REDFT10 carries a factor of 2. For u = v
            // = 0 both cosines are 1, so the sum is four times the block's total.
            sum += 4.0 * block[y * columns + x] * std::cos(M_PI * u * (2 * y + 1) / (2.0 * rows)) *
                   std::cos(M_PI * v * (2 * x + 1) / (2.0 * columns));
        }
    }
    return sum;
}

TEST(FftwPlans, CachedPlanComputesTheDctOfEveryBatchMember)
{
    const int rows = 5, columns = 7, howMany = 3;
    kxengine::FftwPlanHandle plan = cachedR2rPlan(dct2(rows, columns, howMany));
    ASSERT_TRUE(plan);
    FftwFloatBuffer in(rows * columns * howMany), out(rows * columns * howMany);
    ASSERT_TRUE(in && out);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in.data()[i] = static_cast<float>((i * 37) % 11) - 5.f;
    }
    // Copied before execution, so the expected values hold even if the transform overwrites its
    // input.
    const std::vector<float> input(in.data(), in.data() + in.size());
    plan->execute(in.data(), out.data());
    for (int k = 0; k < howMany; ++k) {
        // Batch members lie back to back: with 5 x 7 blocks, member 1 covers samples 35 to 69.
        std::vector<float> block(input.begin() + k * rows * columns, input.begin() + (k + 1) * rows * columns);
        for (int u = 0; u < rows; ++u) {
            for (int v = 0; v < columns; ++v) {
                EXPECT_NEAR(out.data()[k * rows * columns + u * columns + v],
                            directDct2(block, rows, columns, u, v), 1e-3)
                    << "batch " << k << " u " << u << " v " << v;
            }
        }
    }
}

TEST(FftwPlans, SameShapeGivesTheSamePlanAndOtherShapesOthers)
{
    kxengine::FftwPlanHandle a = cachedR2rPlan(dct2(8, 8));
    kxengine::FftwPlanHandle b = cachedR2rPlan(dct2(8, 8));
    FftwR2rShape inverse = dct2(8, 8);
    // Only the kinds differ from a and b, so the cache must tell shapes apart by kind too. All
    // three handles are still held, so no address can have been reused.
    inverse.kind0 = inverse.kind1 = FFTW_REDFT01;
    kxengine::FftwPlanHandle c = cachedR2rPlan(inverse);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
}

TEST(FftwPlans, InvalidShapesGiveNoPlan)
{
    struct Case {
        const char* name;
        FftwR2rShape shape;
    };
    std::vector<Case> cases = {{"zero rows", dct2(0, 4)}, {"zero columns", dct2(4, 0)}, {"no batch", dct2(4, 4, 0)}};
    FftwR2rShape rank3 = dct2(4, 4);
    rank3.rank = 3;
    cases.push_back({"rank 3", rank3});
    // Each side fits an int, but the product is 2^32 samples, past the largest 32-bit int.
    cases.push_back({"overflowing int", dct2(1 << 16, 1 << 16)});
    for (const Case& c : cases) {
        EXPECT_FALSE(cachedR2rPlan(c.shape)) << c.name;
    }
}

TEST(FftwPlans, CacheKeepsAtMostItsLimitAndHeldPlansStayUsable)
{
    kxengine::FftwPlanHandle held = cachedR2rPlan(dct2(3, 3));
    ASSERT_TRUE(held);
    // Five more distinct shapes than the cache can hold, requested after the 3 x 3 plan, push that
    // plan out.
    for (int n = 0; n < static_cast<int>(kxengine::fftwPlanCacheLimit) + 5; ++n) {
        ASSERT_TRUE(cachedR2rPlan(dct2(4, 10 + n)));
    }
    EXPECT_EQ(kxengine::cachedFftwPlanCount(), kxengine::fftwPlanCacheLimit);
    // Evicted from the cache but still alive for its holder.
    FftwFloatBuffer in(9), out(9);
    for (int i = 0; i < 9; ++i) {
        in.data()[i] = 1.f;
    }
    held->execute(in.data(), out.data());
    // Nine ones give 4 * 9 = 36 in the DC term; index 4 is u = v = 1, where the cosines cancel.
    EXPECT_NEAR(out.data()[0], 36.f, 1e-4);
    EXPECT_NEAR(out.data()[4], 0.f, 1e-4);
}

TEST(FftwPlans, ThreadsPlanAndRunConcurrently)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 20; ++i) {
                // Rows run from 6 to 10, so eight threads keep meeting on the same five shapes
                // while each uses its own buffers.
                FftwR2rShape shape = dct2(6 + (t + i) % 5, 9);
                kxengine::FftwPlanHandle plan = cachedR2rPlan(shape);
                FftwFloatBuffer in(shape.samples()), out(shape.samples());
                if (!plan || !in || !out) {
                    ++failures[t];
                    continue;
                }
                for (std::size_t k = 0; k < in.size(); ++k) {
                    in.data()[k] = 2.f;
                }
                plan->execute(in.data(), out.data());
                // A constant block has only its DC term: 4 * rows * columns * 2.
                if (std::fabs(out.data()[0] - 8.f * static_cast<float>(shape.samples())) > 1e-2f) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

TEST(FftwFloatBuffer, EmptyOnZeroOrImpossibleSizesAndMovable)
{
    FftwFloatBuffer none(0);
    EXPECT_FALSE(none);
    FftwFloatBuffer huge(~std::size_t{0});
    EXPECT_FALSE(huge);
    FftwFloatBuffer some(16);
    ASSERT_TRUE(some);
    float* data = some.data();
    FftwFloatBuffer moved(std::move(some));
    EXPECT_EQ(moved.data(), data);
    EXPECT_EQ(moved.size(), 16u);
    EXPECT_FALSE(some);
}

} // namespace
