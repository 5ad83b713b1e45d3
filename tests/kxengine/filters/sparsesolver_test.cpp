/*
 * Checks a symmetric matrix stored by diagonals, its incomplete Cholesky factor, and the plain and
 * fused conjugate gradient solvers built on it. Most tests build a seeded random system with
 * makeSystem, which writes the same values to a sparse matrix and a dense mirror, and then compare
 * the sparse results with dense ones within a tolerance. The fused solver and the unrolled factor
 * rows are held to a stricter rule: they must equal the plain solver and the general loop bit for
 * bit. A factor has to be created on the matrix before a preconditioned solve can use it. The
 * remaining tests pin iteration counts, printed messages and the state left behind by refused
 * calls.
 */
#include "kxengine/filters/fusedconjugategradient.h"
#include "kxengine/filters/multidiagonalmatrix.h"
#include "kxengine/filters/sparseconjugategradient.h"

#include "densesystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using kxengine::MultiDiagonalSymmetricMatrix;
using kxengine::SparseConjugateGradient;

namespace {

// A random symmetric matrix on the given diagonals and its dense mirror.
// Off-diagonals are negative and the main diagonal dominates, as in the
// smoothing systems, so the matrix is positive definite.
struct System {
    // Diagonals[k][j] is the entry at row j + StartRows[k], column j. Just this lower half is
    // stored, so a diagonal starting at row s has n - s entries.
    std::unique_ptr<MultiDiagonalSymmetricMatrix> sparse;
    // Unlike the sparse form, this needs both halves written explicitly.
    densesystem::Matrix dense;
};

// startRows must not be empty, because its first element is read unconditionally, and it must
// ascend, because CreateDiagonal refuses a start row that does not exceed the previous one. If it
// does not begin with 0, no main diagonal is written and the dominance described above does not
// hold; such a system suits products but not factoring.
System makeSystem(int n, const std::vector<int>& startRows, std::uint32_t seed)
{
    System s{std::make_unique<MultiDiagonalSymmetricMatrix>(n, static_cast<int>(startRows.size())),
             densesystem::Matrix(n)};
    for (std::size_t k = 0; k < startRows.size(); ++k) {
        EXPECT_TRUE(s.sparse->CreateDiagonal(static_cast<int>(k), startRows[k]));
    }
    // The values depend on the seed and the pattern alone, so two calls with equal arguments give
    // identical systems. The factor comparison further down relies on this to get a second copy.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> off(-1.f, -0.05f);
    for (std::size_t k = 0; k < startRows.size(); ++k) {
        const int sr = startRows[k];
        if (sr == 0) {
            continue;
        }
        // The bound keeps row j + sr inside the matrix. With n = 5 and sr = 4 just j = 0
        // qualifies, giving the single entry at (4, 0).
        for (int j = 0; j + sr < n; ++j) {
            const float v = off(rng);
            s.sparse->Diagonals[k][j] = v;
            s.dense.at(j + sr, j) = v;
            s.dense.at(j, j + sr) = v;
        }
    }
    // The main diagonal has to come last, since each of its values is computed from the finished
    // off-diagonals of its row. The row sum also reads at(j, j), which must still be zero at that
    // point.
    if (startRows[0] == 0) {
        for (int j = 0; j < n; ++j) {
            double rowSum = 0.0;
            for (int c = 0; c < n; ++c) {
                rowSum += std::fabs(s.dense.at(j, c));
            }
            // The diagonal exceeds the sum of the other magnitudes in its row by 1. Neighbours of
            // -0.5 and -0.25 give 1.75. The value is rounded to float once and stored in both
            // forms, so that the mirror does not differ by a rounding.
            const float v = static_cast<float>(1.0 + rowSum);
            s.sparse->Diagonals[0][j] = v;
            s.dense.at(j, j) = v;
        }
    }
    return s;
}

std::vector<float> randomVector(int n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-2.f, 3.f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

std::vector<double> toDouble(const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); }

// The allowance is absolute near zero and relative for large values: with a tolerance of 1e-5, a
// wanted 0 may be off by 1e-5 and a wanted 99 by 1e-3. The length comes from want, so got must
// hold at least that many elements. A failed ASSERT leaves this helper only; the calling test
// carries on.
void expectClose(const float* got, const std::vector<double>& want, double tolerance, const std::string& what)
{
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR(got[i], want[i], tolerance * (1.0 + std::fabs(want[i]))) << what << ", element " << i;
    }
}

struct Pattern {
    const char* name;
    int n;
    std::vector<int> startRows;
};

const std::vector<Pattern>& imageLikePatterns()
{
    // An image of width w couples each pixel to its neighbours through the offsets 0, 1, w - 1, w
    // and w + 1, so 5 x 4 gives 0, 1, 4, 5, 6 with n = 20. At width 2 the offsets 1 and w - 1
    // coincide, which leaves four diagonals.
    static const std::vector<Pattern> patterns = {
        {"5 x 4 image", 20, {0, 1, 4, 5, 6}},
        {"6 x 2 image, rows too few for a middle band", 12, {0, 1, 5, 6, 7}},
        {"two-pixel-wide image", 8, {0, 1, 2, 3}},
        {"tridiagonal", 7, {0, 1}},
        {"wide band on a short matrix", 5, {0, 2, 4}},
        {"odd size, 4-lane remainder", 23, {0, 1, 3}},
        {"64 x 3 image", 192, {0, 1, 63, 64, 65}},
    };
    return patterns;
}

TEST(MultiDiagonalMatrixTest, ProductMatchesDenseProduct)
{
    // A copy is taken because the shared list is constant and the added pattern fits this test
    // alone: factoring refuses a matrix without a main diagonal.
    std::vector<Pattern> patterns = imageLikePatterns();
    patterns.push_back({"no main diagonal", 9, {2, 5}});
    for (const auto& p : patterns) {
        System s = makeSystem(p.n, p.startRows, 11);
        const std::vector<float> x = randomVector(p.n, 12);
        // The filler exposes an element that multiply skips, or one that it adds to instead of
        // overwriting, because either would be off by hundreds.
        std::vector<float> product(static_cast<std::size_t>(p.n), -999.f);
        s.sparse->multiply(product.data(), x.data());
        expectClose(product.data(), densesystem::multiply(s.dense, toDouble(x)), 1e-5, p.name);
    }
}

TEST(MultiDiagonalMatrixTest, FactorOfABandedMatrixIsExact)
{
    // With fill 1 the factor of a band of width 1 or 2 has every diagonal the
    // exact factor needs, so the preconditioner solve is the exact inverse.
    const std::vector<Pattern> bands = {
        {"tridiagonal", 9, {0, 1}},
        {"band 2, filled in", 10, {0, 2}},
        {"pentadiagonal", 11, {0, 1, 2}},
    };
    for (const auto& p : bands) {
        System s = makeSystem(p.n, p.startRows, 5);
        ASSERT_TRUE(s.sparse->CreateIncompleteCholeskyFactorization(1)) << p.name;
        const std::vector<float> b = randomVector(p.n, 6);
        std::vector<float> x(static_cast<std::size_t>(p.n));
        s.sparse->solveIncompleteCholesky(x.data(), b.data());
        expectClose(x.data(), densesystem::solve(s.dense, toDouble(b)), 1e-5, p.name);

        // In place gives the same.
        std::vector<float> inPlace = b;
        // Input and output are the same buffer here, so the solve may not read an element of b
        // after overwriting it. The comparison is exact, since aliasing must not change the
        // arithmetic.
        s.sparse->solveIncompleteCholesky(inPlace.data(), inPlace.data());
        EXPECT_EQ(inPlace, x) << p.name;
        // Releasing must also reset the pointer, because a null factor is how the tests recognise
        // a matrix without one.
        s.sparse->releaseIncompleteCholeskyFactorization();
        EXPECT_EQ(s.sparse->IncompleteCholeskyFactor, nullptr);
    }
}

TEST(MultiDiagonalMatrixTest, FactorPatternAddsOneDiagonalInsideEachGap)
{
    struct Case {
        int width;
        std::vector<int> expected;
    };
    // Width 3 has the offsets 0, 1, 2, 3, 4 and no gap, so nothing is added. Width 4 lacks only 2,
    // which is filled. Width 7 has a gap from 2 to 5, and just 5, next to the existing 6, is
    // added.
    for (const Case& c : {Case{3, {0, 1, 2, 3, 4}}, Case{4, {0, 1, 2, 3, 4, 5}}, Case{7, {0, 1, 5, 6, 7, 8}}}) {
        const int w = c.width;
        System s = makeSystem(w * 4, {0, 1, w - 1, w, w + 1}, 3);
        ASSERT_TRUE(s.sparse->CreateIncompleteCholeskyFactorization(1));
        const MultiDiagonalSymmetricMatrix& f = *s.sparse->IncompleteCholeskyFactor;
        ASSERT_EQ(f.m, static_cast<int>(c.expected.size())) << "width " << w;
        // StartRows has one element more than there are diagonals. The last is an end marker of n
        // + 1, beyond any real start row, so it is left out here and checked on its own below.
        EXPECT_EQ(std::vector<int>(f.StartRows.begin(), f.StartRows.end() - 1), c.expected) << "width " << w;
        EXPECT_EQ(f.StartRows.back(), f.n + 1);
        s.sparse->releaseIncompleteCholeskyFactorization();
    }
}

// The factor written out densely: unit lower-triangular L and diagonal D.
densesystem::Matrix denseFactorProduct(const MultiDiagonalSymmetricMatrix& f)
{
    const int n = f.n;
    densesystem::Matrix l(n);
    for (int j = 0; j < n; ++j) {
        l.at(j, j) = 1.0;
    }
    // Diagonal 0 of the factor holds D, so L is read from index 1 on. The ones on L's own diagonal
    // are not stored and were set above.
    for (int k = 1; k < f.m; ++k) {
        for (int j = 0; j + f.StartRows[k] < n; ++j) {
            l.at(j + f.StartRows[k], j) = f.Diagonals[k][j];
        }
    }
    densesystem::Matrix ldlt(n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            double s = 0.0;
            for (int i = 0; i < n; ++i) {
                // Entry (r, c) of the product is the sum over i of L(r, i) · D(i) · L(c, i); the
                // second L is indexed by c first because it stands for the transpose.
                s += l.at(r, i) * f.Diagonals[0][i] * l.at(c, i);
            }
            ldlt.at(r, c) = s;
        }
    }
    return ldlt;
}

TEST(MultiDiagonalMatrixTest, ImageFactorReproducesTheMatrixOnItsPattern)
{
    // Incomplete L·D·Lᵀ: on the factor's own pattern the product equals A
    // (0 on the fill diagonals). Checked from column 6 on: in the first
    // columns later diagonals skip their product terms by design.
    const int w = 5;
    System s = makeSystem(w * 5, {0, 1, w - 1, w, w + 1}, 61);
    ASSERT_TRUE(s.sparse->CreateIncompleteCholeskyFactorization(1));
    const MultiDiagonalSymmetricMatrix& f = *s.sparse->IncompleteCholeskyFactor;
    // The matrix has the offsets 0, 1, 4, 5, 6 and the factor adds 3, which makes six diagonals.
    ASSERT_EQ(f.m, 6);
    const densesystem::Matrix ldlt = denseFactorProduct(f);
    for (int k = 0; k < f.m; ++k) {
        const int t = f.StartRows[k];
        for (int j = w + 1; j + t < f.n; ++j) {
            // On the fill diagonal at offset 3 the dense entry is 0, so the allowance there is a
            // plain 1e-4.
            ASSERT_NEAR(ldlt.at(j + t, j), s.dense.at(j + t, j), 1e-4 * (1.0 + std::fabs(s.dense.at(j + t, j))))
                << "diagonal at " << t << ", column " << j;
        }
    }

    // The preconditioner solve (its six-diagonal path) inverts that product.
    const std::vector<float> b = randomVector(f.n, 62);
    std::vector<float> x(static_cast<std::size_t>(f.n));
    s.sparse->solveIncompleteCholesky(x.data(), b.data());
    // The reference is the product of the factors, not the matrix itself: an incomplete factor may
    // differ from A outside its pattern, so solving with it is not solving A.
    expectClose(x.data(), densesystem::solve(ldlt, toDouble(b)), 1e-5, "six-diagonal factor solve");
}

TEST(SparseConjugateGradientTest, SolutionMatchesDirectSolve)
{
    for (const auto& p : imageLikePatterns()) {
        for (bool preconditioned : {true, false}) {
            System s = makeSystem(p.n, p.startRows, 21);
            std::vector<float> b = randomVector(p.n, 22);
            const std::vector<float> bBefore = b;
            // The reference is computed once, before the solver runs, and serves both the run
            // without a guess and the run with one.
            const std::vector<double> want = densesystem::solve(s.dense, toDouble(b));
            if (preconditioned) {
                ASSERT_TRUE(s.sparse->CreateIncompleteCholeskyFactorization(1));
            }
            // No initial guess: a new zero-filled array comes back.
            float* x = SparseConjugateGradient(kxengine::multiDiagonalProductCallback, b.data(), p.n, false, nullptr,
                                               0.f, s.sparse.get(), 0,
                                               preconditioned ? kxengine::incompleteCholeskySolveCallback : nullptr);
            // With no guess passed in, the solver allocates the result and the caller owns it,
            // hence the delete[] below. When a guess is passed, the same pointer comes back and
            // must not be deleted.
            ASSERT_NE(x, nullptr);
            const std::string what = std::string(p.name) + (preconditioned ? ", preconditioned" : ", plain");
            expectClose(x, want, 1e-4, what);
            EXPECT_EQ(b, bBefore) << what << ": b not offered as scratch must stay";
            delete[] x;

            // A given guess is updated in place and returned.
            std::vector<float> guess(static_cast<std::size_t>(p.n), 0.5f);
            float* same = SparseConjugateGradient(kxengine::multiDiagonalProductCallback, b.data(), p.n, false,
                                                  guess.data(), 0.f, s.sparse.get(), 0,
                                                  preconditioned ? kxengine::incompleteCholeskySolveCallback : nullptr);
            EXPECT_EQ(same, guess.data());
            expectClose(guess.data(), want, 1e-4, what + ", from a guess");
        }
    }
}

// Both runs perform the same eight iterations, so the solutions must be equal and not merely
// close.
TEST(SparseConjugateGradientTest, RightHandSideAsScratchGivesTheSameSolution)
{
    System s = makeSystem(20, {0, 1, 4, 5, 6}, 31);
    ASSERT_TRUE(s.sparse->CreateIncompleteCholeskyFactorization(1));
    std::vector<float> b = randomVector(20, 32);
    std::vector<float> scratchB = b;
    std::vector<float> x1(20, 0.f), x2(20, 0.f);
    SparseConjugateGradient(kxengine::multiDiagonalProductCallback, b.data(), 20, false, x1.data(), 0.f,
                            s.sparse.get(), 8, kxengine::incompleteCholeskySolveCallback);
    SparseConjugateGradient(kxengine::multiDiagonalProductCallback, scratchB.data(), 20, true, x2.data(), 0.f,
                            s.sparse.get(), 8, kxengine::incompleteCholeskySolveCallback);
    EXPECT_EQ(x1, x2);
    // Shows that the offered buffer was really written to; otherwise the equality above would
    // prove nothing about the scratch path.
    EXPECT_NE(scratchB, b);
}

// Counts the products the solver asks for: one per iteration, plus one for
// the initial residual when a guess is given.
struct CountingContext {
    // Borrowed from the System of the running test, which has to outlive the solve.
    MultiDiagonalSymmetricMatrix* matrix;
    int products = 0;
};

// The context must point to a CountingContext here, whereas multiDiagonalProductCallback is handed
// the matrix itself. The tests that use this callback pass no preconditioner.
void countingProduct(float* product, const float* x, void* context)
{
    auto* c = static_cast<CountingContext*>(context);
    ++c->products;
    c->matrix->multiply(product, x);
}

TEST(SparseConjugateGradientTest, IterationLimitAndWarning)
{
    struct Case {
        const char* name;
        int maximumIterates;
        float tolerance;
        int expectedProducts;
        const char* expectedOutput;
    };
    const int n = 30;
    // Each expected count begins with 1 for the residual of the initial guess. With n = 30, a
    // limit of 0 therefore costs 31 products, while a limit of -3 still costs that first one.
    const std::vector<Case> cases = {
        {"tolerance 0 runs the given count silently", 4, 0.f, 1 + 4, ""},
        {"0 means n, silently at n", 0, 0.f, 1 + n, ""},
        {"negative runs none", -3, 0.f, 1, ""},
        {"a limit reached short of a tolerance warns", 3, 1e-30f, 1 + 3,
         "Warning: MaximumIterates (3) reached in SparseConjugateGradient.\n"},
        {"a loose tolerance stops after one iteration", 10, 1e10f, 1 + 1, ""},
    };
    for (const auto& c : cases) {
        System s = makeSystem(n, {0, 1, 5, 6, 7}, 41);
        std::vector<float> b = randomVector(n, 42);
        std::vector<float> x(static_cast<std::size_t>(n), 0.25f);
        CountingContext context{s.sparse.get()};
        // The warning goes to standard output, so the capture must start before the solve and is
        // read back straight after it.
        testing::internal::CaptureStdout();
        SparseConjugateGradient(countingProduct, b.data(), n, false, x.data(), c.tolerance, &context,
                                c.maximumIterates, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expectedOutput) << c.name;
        EXPECT_EQ(context.products, c.expectedProducts) << c.name;
        // The single product in this case only forms the residual, so the guess must come back
        // untouched.
        if (c.maximumIterates < 0) {
            EXPECT_EQ(x, std::vector<float>(static_cast<std::size_t>(n), 0.25f)) << c.name;
        }
    }
}

TEST(SparseConjugateGradientTest, ExactGuessStopsAtZeroCurvature)
{
    // r = 0 makes the first direction 0, so A·d·d is exactly 0.
    System s = makeSystem(12, {0, 1}, 51);
    std::vector<float> x(12, 0.f);
    std::vector<float> b(12, 0.f);
    CountingContext context{s.sparse.get()};
    SparseConjugateGradient(countingProduct, b.data(), 12, false, x.data(), 0.f, &context, 0, nullptr);
    // One product forms the residual and one forms A·d in the first iteration, where the zero
    // curvature ends the run. The limit of 0 would have allowed 12 iterations.
    EXPECT_EQ(context.products, 2);
    EXPECT_EQ(x, std::vector<float>(12, 0.f));
}

// Comparing bytes is stricter and looser than == at once: 0 and -0 count as different, while a NaN
// equals another with the same bits. The planted values below need both. The size is tested first
// so that memcmp cannot run past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(FusedConjugateGradientTest, MatchesThePlainSolverBitForBit)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    struct Shape {
        int width;
        int height;
    };
    // Image patterns (widths from 4) with rows too few for a middle band,
    // widths off the lane count, and rows longer than a pass's chunk; then
    // patterns the fused form hands to the plain one.
    const Shape shapes[] = {{4, 2}, {5, 3}, {7, 5}, {13, 9}, {4, 11}, {600, 3}, {1031, 2}};
    // Samples planted in the right-hand side, the guess and the factor.
    struct Plant {
        const char* name;
        float value;
    };
    // The value 1 marks the run without planting; the test below skips the writes for it.
    const Plant plants[] = {{"nothing", 1.f},  {"zero", 0.f},   {"negative zero", -0.f}, {"subnormal", tiny},
                            {"huge", 3e38f},   {"negative", -7e5f}, {"NaN", nan},        {"+inf", inf},
                            {"-inf", -inf}};
    // Solves once with the plain solver and then with the fused one at each lane width, on fresh
    // copies of the inputs, and compares the bits. With guessIsB the solution pointer is the
    // right-hand side itself, so the solvers read b and write x in one buffer. Nothing may be
    // printed by any of the runs.
    const auto run = [&](MultiDiagonalSymmetricMatrix& a, const std::vector<float>& b,
                         const std::vector<float>& guess, int iterates, bool guessIsB, const std::string& what) {
        std::vector<float> plainB = b;
        std::vector<float> plain = guessIsB ? b : guess;
        float* plainX = guessIsB ? plainB.data() : plain.data();
        testing::internal::CaptureStdout();
        ASSERT_NE(SparseConjugateGradient(kxengine::multiDiagonalProductCallback, plainB.data(), a.n, false, plainX,
                                          0.f, &a, iterates, kxengine::incompleteCholeskySolveCallback),
                  nullptr);
        for (kxengine::LaneWidth lanes : {kxengine::LaneWidth::Sse, kxengine::LaneWidth::Avx2}) {
            std::vector<float> fusedB = b;
            std::vector<float> fused = guessIsB ? b : guess;
            float* fusedX = guessIsB ? fusedB.data() : fused.data();
            ASSERT_TRUE(kxengine::solveFactoredConjugateGradient(a, fusedB.data(), fusedX, iterates, nullptr, lanes));
            // With an aliased guess the solution was written into the b buffer, so that is the one
            // to compare.
            EXPECT_TRUE(sameBits(guessIsB ? plainB : plain, guessIsB ? fusedB : fused))
                << what << (lanes == kxengine::LaneWidth::Sse ? ", 4 lanes" : ", 8 lanes");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << what;
    };
    for (const Shape& shape : shapes) {
        const int w = shape.width;
        const int n = w * shape.height;
        for (const Plant& plant : plants) {
            // The system is rebuilt for each planted value because the plants are written into its
            // factor and would otherwise carry over.
            System s = makeSystem(n, {0, 1, w - 1, w, w + 1}, 71 + w);
            // Factoring comes before planting, so the factorization sees ordinary values and the
            // special ones reach only the solve.
            ASSERT_TRUE(s.sparse->CreateIncompleteCholeskyFactorization(1));
            std::vector<float> b = randomVector(n, 72);
            std::vector<float> guess = randomVector(n, 73);
            if (plant.value != 1.f) {
                // Both ends (the first and last rows take the nearest
                // terms first) and one inner sample.
                for (int i : {1, n / 2 + 1, n - 2}) {
                    // The guess gets the value one place after b. For a 4 x 2 image, n is 8, b is
                    // changed at 1, 5 and 6, and the guess at 2, 6 and 7.
                    b[static_cast<std::size_t>(i)] = plant.value;
                    guess[static_cast<std::size_t>(i + 1) % n] = plant.value;
                }
                MultiDiagonalSymmetricMatrix& f = *s.sparse->IncompleteCholeskyFactor;
                f.Diagonals[1][static_cast<std::size_t>(n / 3)] = plant.value;
                // Index 5 exists because for widths from 4 the factor has six diagonals, the last
                // at offset w + 1. That diagonal has n - w - 1 entries, so n - w - 2 is its last
                // index and the half of it lies in the middle. For 4 x 2 this is index 1 of 3
                // entries.
                f.Diagonals[5][static_cast<std::size_t>(n - w - 2) / 2] = plant.value;
            }
            const std::string what = std::to_string(w) + " x " + std::to_string(shape.height) + ", " + plant.name;
            // 0 runs n iterations: the small shapes only.
            for (int iterates : {1, 2, 7, n < 200 ? 0 : 3}) {
                run(*s.sparse, b, guess, iterates, false, what + ", " + std::to_string(iterates) + " iterates");
            }
            run(*s.sparse, b, guess, 5, true, what + ", guess in b");
        }
    }

    // Dot products whose four interleaved sums cancel: any other order of
    // adding them changes the step factors outright. Without couplings z is
    // r / D, and the main diagonal's sign alternates with the lanes.
    for (const Shape& shape : {Shape{5, 3}, Shape{8, 4}}) {
        const int w = shape.width;
        const int n = w * shape.height;
        System s = makeSystem(n, {0, 1, w - 1, w, w + 1}, 79);
        // Clearing the four off-diagonals leaves a purely diagonal matrix. This and the new main
        // diagonal have to be in place before the factor is created from them.
        for (int k = 1; k < 5; ++k) {
            for (int j = 0; j + s.sparse->StartRows[k] < n; ++j) {
                s.sparse->Diagonals[k][j] = 0.f;
            }
        }
        std::vector<float> b(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) {
            // In each group of four the terms r·z start as 1e20, 1, -1e20, 1. In float, adding
            // them from left to right gives 1, because the first 1 is lost beside 1e20, while
            // cancelling the large terms first gives 2.
            s.sparse->Diagonals[0][j] = j % 4 == 2 ? -1.f : 1.f;
            b[static_cast<std::size_t>(j)] = j % 2 == 0 ? 1e10f : 1.f;
        }
        ASSERT_TRUE(s.sparse->CreateIncompleteCholeskyFactorization(1));
        for (int iterates : {1, 3}) {
            run(*s.sparse, b, std::vector<float>(static_cast<std::size_t>(n), 0.f), iterates, false,
                "cancelling sums, width " + std::to_string(w) + ", " + std::to_string(iterates) + " iterates");
        }
    }

    // An exact guess: zero curvature at once.
    System exact = makeSystem(40, {0, 1, 7, 8, 9}, 75);
    ASSERT_TRUE(exact.sparse->CreateIncompleteCholeskyFactorization(1));
    run(*exact.sparse, std::vector<float>(40, 0.f), std::vector<float>(40, 0.f), 6, false, "exact guess");

    // Other patterns take the plain solver.
    for (const auto& p : imageLikePatterns()) {
        // The fused entry point must still report success for a pattern it hands on, and both lane
        // widths must give the plain result.
        System s = makeSystem(p.n, p.startRows, 76);
        ASSERT_TRUE(s.sparse->CreateIncompleteCholeskyFactorization(1));
        run(*s.sparse, randomVector(p.n, 77), randomVector(p.n, 78), 4, false, p.name);
    }
}

// Factors two identical matrices, one with the second argument set to force the general loop and
// one by the default path, and requires the same outcome, the same diagonals and the same bits.
TEST(MultiDiagonalMatrixTest, UnrolledFactorRowsMatchTheGeneralLoopBitForBit)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float plants[] = {1.f, 0.f, -0.f, std::numeric_limits<float>::denorm_min(), 3e38f, -2.f, nan, inf, -inf};
    // Widths below 6 have other term lists and stay general.
    for (int w : {4, 5, 6, 7, 13, 67}) {
        for (int h : {2, 3, 5}) {
            for (float plant : plants) {
                const int n = w * h;
                System plain = makeSystem(n, {0, 1, w - 1, w, w + 1}, 81 + w + h);
                System fast = makeSystem(n, {0, 1, w - 1, w, w + 1}, 81 + w + h);
                if (plant != 1.f) {
                    for (System* s : {&plain, &fast}) {
                        // Here the values are planted before factoring, so they pass through the
                        // factor's own arithmetic. Diagonal 4 lies at offset w + 1 and has n - w -
                        // 1 entries; half that count stays inside even for 4 x 2, where it is
                        // index 1 of 3.
                        s->sparse->Diagonals[0][n / 2] = plant;
                        s->sparse->Diagonals[1][n / 3] = plant;
                        s->sparse->Diagonals[4][(n - w - 1) / 2] = plant;
                    }
                }
                const std::string what = std::to_string(w) + " x " + std::to_string(h) + ", planted " +
                                         std::to_string(plant);
                testing::internal::CaptureStdout();
                const bool plainOk = plain.sparse->CreateIncompleteCholeskyFactorization(1, true);
                const bool fastOk = fast.sparse->CreateIncompleteCholeskyFactorization(1);
                const std::string out = testing::internal::GetCapturedStdout();
                // A planted value may make the matrix impossible to factor. That is acceptable as
                // long as both paths agree; there is then no factor to compare and the case ends.
                ASSERT_EQ(plainOk, fastOk) << what << out;
                if (!plainOk) {
                    continue;
                }
                const MultiDiagonalSymmetricMatrix& a = *plain.sparse->IncompleteCholeskyFactor;
                const MultiDiagonalSymmetricMatrix& b = *fast.sparse->IncompleteCholeskyFactor;
                ASSERT_EQ(a.StartRows, b.StartRows) << what;
                for (int k = 0; k < a.m; ++k) {
                    // A diagonal has n - StartRows[k] meaningful entries, so the comparison stops
                    // there.
                    const std::size_t length = static_cast<std::size_t>(n - a.StartRows[k]);
                    EXPECT_TRUE(sameBits(std::vector<float>(a.Diagonals[k], a.Diagonals[k] + length),
                                         std::vector<float>(b.Diagonals[k], b.Diagonals[k] + length)))
                        << what << ", diagonal " << k;
                }
            }
        }
    }
}

TEST(MultiDiagonalMatrixTest, FailuresReportAndLeaveTheMatrixUnchanged)
{
    struct Case {
        const char* name;
        std::function<bool()> run;
        const char* message;
    };
    // Index 2 is deliberately left without a diagonal, so that the cases below can try to create
    // it with bad start rows.
    auto m3 = std::make_unique<MultiDiagonalSymmetricMatrix>(10, 3);
    ASSERT_TRUE(m3->CreateDiagonal(0, 0));
    ASSERT_TRUE(m3->CreateDiagonal(1, 2));

    auto single = std::make_unique<MultiDiagonalSymmetricMatrix>(4, 1);
    ASSERT_TRUE(single->CreateDiagonal(0, 0));

    auto noMain = std::make_unique<MultiDiagonalSymmetricMatrix>(6, 2);
    ASSERT_TRUE(noMain->CreateDiagonal(0, 1));
    ASSERT_TRUE(noMain->CreateDiagonal(1, 3));

    // d_1 = 1 - 1·1·1 is exactly 0.
    auto singular = std::make_unique<MultiDiagonalSymmetricMatrix>(3, 2);
    ASSERT_TRUE(singular->CreateDiagonal(0, 0));
    ASSERT_TRUE(singular->CreateDiagonal(1, 1));
    for (int j = 0; j < 3; ++j) {
        singular->Diagonals[0][j] = 1.f;
    }
    singular->Diagonals[1][0] = 1.f;
    singular->Diagonals[1][1] = 1.f;

    // The cases share these matrices and run in order, so each refused call must leave its matrix
    // as it was for the next case to mean anything. The start row 10 is out of range because n =
    // 10 allows rows 0 to 9.
    const std::vector<Case> cases = {
        {"index equal to m", [&] { return m3->CreateDiagonal(3, 5); },
         "Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: invalid index.\n"},
        {"negative index", [&] { return m3->CreateDiagonal(-1, 5); },
         "Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: invalid index.\n"},
        {"a diagonal created twice", [&] { return m3->CreateDiagonal(1, 3); },
         "Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: invalid index.\n"},
        {"start row equal to the previous", [&] { return m3->CreateDiagonal(2, 2); },
         "Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: each StartRow must exceed the previous.\n"},
        {"start row beyond the matrix", [&] { return m3->CreateDiagonal(2, 10); },
         "Error in MultiDiagonalSymmetricMatrix::CreateDiagonal: StartRow out of range.\n"},
        {"one diagonal", [&] { return single->CreateIncompleteCholeskyFactorization(1); },
         "Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: just one diagonal? Can you "
         "divide?\n"},
        {"no main diagonal", [&] { return noMain->CreateIncompleteCholeskyFactorization(1); },
         "Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: main diagonal required to "
         "exist for this math.\n"},
        {"zero on the running diagonal", [&] { return singular->CreateIncompleteCholeskyFactorization(1); },
         "Error in MultiDiagonalSymmetricMatrix::CreateIncompleteCholeskyFactorization: division by zero. Matrix not "
         "decomposable.\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const bool ok = c.run();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
    // The refused calls left the start rows 0 and 2, the unused slot at 0 and the end marker n + 1
    // = 11.
    EXPECT_EQ(m3->StartRows, (std::vector<int>{0, 2, 0, 11}));
    EXPECT_EQ(m3->Diagonals[2], nullptr);
    EXPECT_EQ(single->IncompleteCholeskyFactor, nullptr);
    EXPECT_EQ(noMain->IncompleteCholeskyFactor, nullptr);
    // This factorization fails partway, after work on the factor has begun, and must still leave
    // no partial factor attached.
    EXPECT_EQ(singular->IncompleteCholeskyFactor, nullptr);
    // The second pivot became 0 in the factor, while the matrix entry it came from keeps its 1.
    EXPECT_EQ(singular->Diagonals[0][1], 1.f);
}

TEST(MultiDiagonalMatrixTest, SetEntryReachesOnlyStoredOffDiagonals)
{
    MultiDiagonalSymmetricMatrix m(5, 2);
    ASSERT_TRUE(m.CreateDiagonal(0, 0));
    ASSERT_TRUE(m.CreateDiagonal(1, 2));
    EXPECT_TRUE(m.setEntry(2.5f, 3, 1)); // mirrored to (1, 3)
    // Row 3, column 1 lies at offset 2, which is diagonal 1, and the smaller of the two indices,
    // 1, is the position along it.
    EXPECT_EQ(m.Diagonals[1][1], 2.5f);
    EXPECT_FALSE(m.setEntry(1.f, 2, 2));  // main diagonal
    EXPECT_FALSE(m.setEntry(1.f, 0, 1));  // no diagonal at offset 1
    // Both outside positions are at offset 2, where a diagonal does exist (5 - 3 and 1 - (-1)), so
    // finding the diagonal is not enough and the indices themselves must be checked against the
    // matrix size.
    EXPECT_FALSE(m.setEntry(1.f, 3, 5));  // outside
    EXPECT_FALSE(m.setEntry(1.f, -1, 1)); // outside
}

} // namespace
