// The gradient-domain operator's steps on small planes: smoothing, pyramid
// sizes, level gradients, the attenuation factor and its detail levels, the
// Poisson solve against the discrete equation it solves, and the operator's
// identities (beta 1 rebuilds the plane, a flat plane gives 1).
#include "kxengine/tools/gradientdomainoperator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "kxengine/core/fftwfloatplane.h"
#include "kxengine/core/fftwplans.h"

using namespace kxengine;

namespace {

// The seed fixes the contents, so exact comparisons and tolerances see the same samples on each
// run.
array2D<float> randomPlane(int w, int h, unsigned seed, float lo, float hi)
{
    array2D<float> p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    for (float& v : p.samples) {
        v = d(rng);
    }
    return p;
}

array2D<float> constantPlane(int w, int h, float value)
{
    array2D<float> p(w, h);
    std::fill(p.samples.begin(), p.samples.end(), value);
    return p;
}

// The start value 0.0 makes the accumulation run in double; a float or int start would round each
// partial sum.
double sum(const array2D<float>& p) { return std::accumulate(p.samples.begin(), p.samples.end(), 0.0); }

// Both planes must have the same size, because the sample count of the first bounds the loop.
float largestDifference(const array2D<float>& a, const array2D<float>& b)
{
    float d = 0.f;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        d = std::max(d, std::fabs(a.samples[i] - b.samples[i]));
    }
    return d;
}

array2D<float> toneOperator(const array2D<float>& Y, float alpha, float beta, int detailLevel)
{
    const int w = static_cast<int>(Y.getWidth());
    const int h = static_cast<int>(Y.getHeight());
    array2D<float> L(w, h);
    // The noise term follows alpha: 1.3 gives 0.013, the figure used where a test calls the steps
    // directly.
    fattalToneOperator(w, h, Y.rows.data(), L.rows.data(), alpha, beta, 0.01f * alpha, detailLevel);
    return L;
}

// Two flat halves 1000 times apart, with fine texture.
array2D<float> stepPlane(int w, int h)
{
    // The texture factor of 0.9 to 1.1 puts the left half at about 9 to 11 and the right half at
    // about 9000 to 11000.
    array2D<float> p = randomPlane(w, h, 4, 0.9f, 1.1f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p[y][x] *= x < w / 2 ? 10.f : 10000.f;
        }
    }
    return p;
}

} // namespace

TEST(GradientDomainSteps, CosineEigenvalues)
{
    const std::vector<double> two = cosineEigenvalues(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[0], 0.0);
    EXPECT_DOUBLE_EQ(two[1], -4.0);
    // The values fit 2 cos(pi i / (n - 1)) - 2: for n = 5, i = 2 gives cos(pi / 2) = 0 and so -2,
    // and i = 4 gives -4. Entry 0 belongs to the constant, which has no second difference.
    const std::vector<double> five = cosineEigenvalues(5);
    EXPECT_DOUBLE_EQ(five[0], 0.0);
    EXPECT_NEAR(five[2], -2.0, 1e-12);
    EXPECT_NEAR(five[4], -4.0, 1e-12);
}

TEST(GradientDomainSteps, SmoothingKeepsTheSumAndWorksInPlace)
{
    const array2D<float> source = randomPlane(9, 7, 1, -5.f, 5.f);
    array2D<float> out(9, 7);
    smoothPlane121(source.rows.data(), out.rows.data(), 9, 7);
    // Every sample hands out 1/4, 1/2, 1/4 (3/4 and 1/4 at an edge).
    EXPECT_NEAR(sum(out), sum(source), 1e-4);
    // Written out, the kernel is 4 for the centre, 2 for each direct neighbour and 1 for each
    // diagonal one, over 16. Sample (3, 4) is far enough from the borders to use all nine.
    EXPECT_NEAR(out[3][4], ((2 * source[3][4] + source[3][3] + source[3][5]) * 2 +
                            (2 * source[2][4] + source[2][3] + source[2][5]) +
                            (2 * source[4][4] + source[4][3] + source[4][5])) / 16.f,
                1e-5f);
    // In-place output must match bit for bit, which fails if a row is overwritten before the row
    // below has used its old values.
    array2D<float> inPlace = source;
    smoothPlane121(inPlace.rows.data(), inPlace.rows.data(), 9, 7);
    EXPECT_EQ(largestDifference(inPlace, out), 0.f);

    // A plane only two samples wide is expected back unchanged rather than smoothed.
    const array2D<float> narrow = randomPlane(2, 6, 2, 0.f, 1.f);
    array2D<float> copied(2, 6);
    smoothPlane121(narrow.rows.data(), copied.rows.data(), 2, 6);
    EXPECT_EQ(largestDifference(narrow, copied), 0.f);
}

TEST(GradientDomainSteps, PyramidHalvesDroppingOddEdgesThenCopies)
{
    const array2D<float> level0 = randomPlane(40, 30, 3, 0.f, 1.f);
    const std::vector<array2D<float>> levels = buildGaussianPyramid(level0.rows.data(), 40, 30, 7);
    // Seven levels include the input, so six are returned. Integer halving drops the odd row or
    // column: 15 becomes 7, and 5 x 3 becomes 2 x 1. Halving again would leave no rows, so the
    // last two levels repeat the size.
    const std::pair<int, int> sizes[] = {{20, 15}, {10, 7}, {5, 3}, {2, 1}, {2, 1}, {2, 1}};
    ASSERT_EQ(levels.size(), 6u);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i].getWidth(), sizes[i].first) << "level " << i + 1;
        EXPECT_EQ(levels[i].getHeight(), sizes[i].second) << "level " << i + 1;
    }
    EXPECT_EQ(largestDifference(levels[3], levels[4]), 0.f);
    EXPECT_EQ(largestDifference(levels[4], levels[5]), 0.f);

    // A flat plane has to stay at exactly 2.5 on every level, which requires the reduction weights
    // to add up to 1, at the borders too.
    const array2D<float> flat = constantPlane(40, 30, 2.5f);
    for (const array2D<float>& level : buildGaussianPyramid(flat.rows.data(), 40, 30, 7)) {
        for (const float v : level.samples) {
            ASSERT_EQ(v, 2.5f);
        }
    }
}

TEST(GradientDomainSteps, LevelGradientsAreOneSidedAtTheBorders)
{
    array2D<float> ramp(6, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            ramp[y][x] = 3.f * x;
        }
    }
    array2D<float> g(6, 4);
    // Interior |3(x - 1) - 3(x + 1)| = 6, border columns 3; over 2^(k + 1).
    EXPECT_FLOAT_EQ(levelGradientMagnitudes(ramp.rows.data(), g.rows.data(), 6, 4, 0), 2.5f);
    EXPECT_FLOAT_EQ(g[1][0], 1.5f);
    EXPECT_FLOAT_EQ(g[2][3], 3.f);
    // Level 2 divides by 8 instead of 2, so the mean and the samples are a quarter of those above.
    EXPECT_FLOAT_EQ(levelGradientMagnitudes(ramp.rows.data(), g.rows.data(), 6, 4, 2), 2.5f / 4.f);
    EXPECT_FLOAT_EQ(g[3][5], 3.f / 8.f);
}

TEST(GradientDomainSteps, AttenuationFactorOfOneLevel)
{
    // The gradients are filled in by hand, so the factor is tested without the pyramid that
    // normally supplies them.
    PyramidGradients one;
    one.planes.push_back(randomPlane(5, 4, 5, 0.f, 3.f));
    one.planes[0][1][1] = 0.f; // limited to 1e-4
    one.means.push_back(0.8f);
    const float alpha = 1.3f, beta = 0.94f, noise = 0.013f;
    array2D<float> field(5, 4);
    // The detail level 3 is above the only level present, yet a factor is still expected: the
    // coarsest level keeps its own.
    buildAttenuationField(field.rows.data(), 5, 4, one, 3, alpha, beta, noise);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const double g = std::max(one.planes[0][y][x], 1e-4f);
            // The zero sample at (1, 1) gives (0.0001 + 0.013) / 1.04 = 0.0126, raised to -0.06,
            // or about 1.30. Weak gradients are amplified, and those above mean times alpha are
            // reduced.
            const double expected = std::pow((g + noise) / (0.8 * alpha), beta - 1.0);
            EXPECT_NEAR(field[y][x], expected, 2e-6 * expected) << x << ", " << y;
        }
    }

    // beta 1, and a flat level (mean 0), multiply in nothing.
    buildAttenuationField(field.rows.data(), 5, 4, one, 3, alpha, 1.f, noise);
    EXPECT_EQ(largestDifference(field, constantPlane(5, 4, 1.f)), 0.f);
    // A mean of 0 would be a divisor in the factor, so such a level has to be passed over.
    one.means[0] = 0.f;
    buildAttenuationField(field.rows.data(), 5, 4, one, 3, alpha, beta, noise);
    EXPECT_EQ(largestDifference(field, constantPlane(5, 4, 1.f)), 0.f);
}

TEST(GradientDomainSteps, LevelsFinerThanTheDetailLevelHaveNoFactorOfTheirOwn)
{
    const array2D<float> level0 = randomPlane(64, 48, 6, 0.f, 4.f);
    const PyramidGradients gradients = pyramidGradients(level0.rows.data(), 64, 48, 7);
    // The means are left as they were; only the planes of levels 0 to 2 are scaled, so any
    // difference comes from reading those samples.
    PyramidGradients changed = gradients;
    for (int k = 0; k < 3; ++k) {
        for (float& v : changed.planes[static_cast<std::size_t>(k)].samples) {
            v *= 5.f;
        }
    }
    auto field = [](const PyramidGradients& g, int detail) {
        array2D<float> f(64, 48);
        buildAttenuationField(f.rows.data(), 64, 48, g, detail, 1.3f, 0.9f, 0.013f);
        return f;
    };
    // Detail level 3 must not read the three changed planes at all, hence exact equality. Detail
    // level 2 reads the third one and 0 reads all of them, so both must differ.
    EXPECT_EQ(largestDifference(field(gradients, 3), field(changed, 3)), 0.f);
    EXPECT_GT(largestDifference(field(gradients, 2), field(changed, 2)), 1e-3f);
    EXPECT_GT(largestDifference(field(gradients, 0), field(changed, 0)), 1e-3f);
}

TEST(GradientDomainSteps, BilinearResamplingKeepsSizeAndLines)
{
    const array2D<float> source = randomPlane(7, 5, 7, 0.f, 1.f);
    array2D<float> same(7, 5);
    // Equal sizes must give an exact copy, with no interpolation error.
    resampleBilinear(source.rows.data(), 7, 5, same.rows.data(), 7, 5);
    EXPECT_EQ(largestDifference(source, same), 0.f);

    // A linear ramp halved: interior samples stay on the line.
    array2D<float> ramp(16, 2);
    for (int x = 0; x < 16; ++x) {
        ramp[0][x] = ramp[1][x] = 2.f * x;
    }
    array2D<float> half(8, 1);
    resampleBilinear(ramp.rows.data(), 16, 2, half.rows.data(), 8, 1);
    for (int x = 0; x < 8; ++x) {
        // Output sample x is read at source position 2x, which holds 4x. Aligning pixel centres
        // would read at 2x + 0.5 and give 4x + 1 instead.
        EXPECT_FLOAT_EQ(half[0][x], 4.f * x);
    }
}

TEST(PoissonNeumann, SolvesTheDiscreteEquationUpToItsConstant)
{
    // The second difference with mirrored borders ((A u)_0 = 2 (u_1 - u_0))
    // in both directions, applied to the solution, gives the right-hand side
    // less its trapezoid-weighted mean (the one component it cannot reach).
    const int rows = 9, columns = 12;
    const array2D<float> f = randomPlane(columns, rows, 8, -1.f, 1.f);
    FftwFloatPlane divergence(columns, rows);
    FftwFloatPlane buffer(columns, rows);
    // The right-hand side is copied into the FFTW plane, while f itself stays available for
    // checking the solution afterwards.
    std::copy(f.samples.begin(), f.samples.end(), divergence.data());
    array2D<float> u(columns, rows);
    solvePoissonNeumann(divergence, u.rows.data(), buffer);

    // Border rows and columns count half and corners a quarter, so the weights of the 9 x 12 plane
    // add up to 8 * 11 = 88.
    auto weight = [](int i, int n) { return i == 0 || i == n - 1 ? 0.5 : 1.0; };
    double weighted = 0.0, weights = 0.0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            weighted += weight(i, rows) * weight(j, columns) * f[i][j];
            weights += weight(i, rows) * weight(j, columns);
        }
    }
    const double constant = weighted / weights;
    auto second = [](double before, double centre, double after) { return before - 2.0 * centre + after; };
    float largest = -1e9f;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            // The neighbour beyond a border is the one on the inner side: row -1 reads row 1, and
            // the row after the last reads the last but one.
            const double up = u[i > 0 ? i - 1 : i + 1][j];
            const double down = u[i < rows - 1 ? i + 1 : i - 1][j];
            const double left = u[i][j > 0 ? j - 1 : j + 1];
            const double right = u[i][j < columns - 1 ? j + 1 : j - 1];
            const double laplacian = second(up, u[i][j], down) + second(left, u[i][j], right);
            EXPECT_NEAR(laplacian, f[i][j] - constant, 2e-5) << i << ", " << j;
            largest = std::max(largest, u[i][j]);
        }
    }
    // The equation fixes the solution only up to a constant, and the solver settles it by making
    // the largest value exactly 0.
    EXPECT_EQ(largest, 0.f);
}

TEST(PoissonNeumann, PlansOncePerSize)
{
    const array2D<float> f = randomPlane(23, 17, 12, -1.f, 1.f);
    auto solve = [&f] {
        FftwFloatPlane divergence(23, 17);
        FftwFloatPlane buffer(23, 17);
        std::copy(f.samples.begin(), f.samples.end(), divergence.data());
        array2D<float> u(23, 17);
        solvePoissonNeumann(divergence, u.rows.data(), buffer);
        return u;
    };
    const array2D<float> first = solve();
    // Counted after the first solve, because the cache may already hold plans from other tests;
    // only growth during the second solve would be wrong.
    const std::size_t plans = cachedFftwPlanCount();
    const array2D<float> second = solve();
    EXPECT_EQ(cachedFftwPlanCount(), plans);
    // The same plans on the same input must also reproduce the result bit for bit.
    EXPECT_EQ(largestDifference(first, second), 0.f);
}

TEST(GradientDomainOperator, FlatPlaneGivesOne)
{
    for (const int detail : {0, 3}) {
        // Both ends of the detail range are tried. Without gradients there is nothing to attenuate
        // or integrate, and the maximum of 0 in the log domain becomes 1.
        const array2D<float> L = toneOperator(constantPlane(33, 20, 700.f), 1.3f, 0.94f, detail);
        for (const float v : L.samples) {
            ASSERT_EQ(v, 1.f);
        }
    }
}

TEST(GradientDomainOperator, BetaOneRebuildsThePlaneRelativeToItsMaximum)
{
    // No attenuation: the plane comes back from its own gradients, so
    // L = (Y s + 1e-4) / (max s + 1e-4) with s = 100 / max; compared in the
    // log domain, where the solve works. 1925 columns go through the reduced
    // pyramid. Noise in the log domain is the hardest case for a float solve:
    // the lowest frequencies are amplified by (n / pi)^2.
    struct Case {
        int width;
        int height;
        double tolerance;
    };
    // The tolerance grows with the width: (40 / pi)^2 is about 162, but (1900 / pi)^2 is about
    // 366000. Widths 1900 and 1925 lie on either side of the limit for the reduced pyramid.
    for (const Case& c : {Case{40, 30, 2e-4}, Case{1900, 6, 1e-2}, Case{1925, 6, 1e-2}}) {
        const array2D<float> Y = randomPlane(c.width, c.height, 9, 1.f, 5000.f);
        const array2D<float> L = toneOperator(Y, 1.3f, 1.f, 3);
        const float largest = *std::max_element(Y.samples.begin(), Y.samples.end());
        const float s = 100.f / largest;
        double worst = 0.0;
        for (std::size_t i = 0; i < Y.samples.size(); ++i) {
            const double expected = (Y.samples[i] * s + 1e-4) / (100.0 + 1e-4);
            // The logarithm of the ratio measures relative error equally in both directions, so
            // dark samples count as much as bright ones; 1e-2 is about one percent.
            worst = std::max(worst, std::fabs(std::log(L.samples[i] / expected)));
        }
        EXPECT_LT(worst, c.tolerance) << c.width << " x " << c.height;
    }
}

TEST(GradientDomainOperator, CompressesALargeStepAndKeepsItsOrder)
{
    // Halves 1000 times apart end up within 100 times, the bright one still
    // brighter.
    const array2D<float> Y = stepPlane(48, 32);
    // Detail level 0 lets every pyramid level contribute its factor.
    const array2D<float> L = toneOperator(Y, 1.3f, 0.8f, 0);
    double dark = 0.0, bright = 0.0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            ASSERT_GT(L[y][x], 0.f);
            ASSERT_LE(L[y][x], 1.f);
            (x < 24 ? dark : bright) += L[y][x];
        }
    }
    // Both halves hold 24 * 32 samples, so the ratio of the sums is also the ratio of the means.
    const double ratio = bright / dark;
    EXPECT_GT(ratio, 2.0);
    EXPECT_LT(ratio, 100.0) << ratio;
    // The brightest sample must be exactly 1, as its logarithm is the solution's maximum of 0.
    EXPECT_EQ(*std::max_element(L.samples.begin(), L.samples.end()), 1.f);
}

TEST(GradientDomainOperator, DetailLevelIsClampedAndMatters)
{
    const array2D<float> Y = stepPlane(64, 40);
    // Values outside 0 to 3 must act like the nearest end, so -2 equals 0 and 9 equals 3 with no
    // difference at all.
    EXPECT_EQ(largestDifference(toneOperator(Y, 1.3f, 0.8f, -2), toneOperator(Y, 1.3f, 0.8f, 0)), 0.f);
    EXPECT_EQ(largestDifference(toneOperator(Y, 1.3f, 0.8f, 9), toneOperator(Y, 1.3f, 0.8f, 3)), 0.f);
    // Guards the two checks above, which would also hold if the detail level were ignored.
    EXPECT_GT(largestDifference(toneOperator(Y, 1.3f, 0.8f, 0), toneOperator(Y, 1.3f, 0.8f, 3)), 1e-4f);
}

TEST(GradientDomainOperator, InputAndOutputMayBeOnePlane)
{
    const array2D<float> Y = stepPlane(30, 20);
    array2D<float> same = Y;
    // The output overwrites the input here, so the operator must have taken all it needs from the
    // plane before it writes to it.
    fattalToneOperator(30, 20, same.rows.data(), same.rows.data(), 1.3f, 0.9f, 0.013f, 3);
    EXPECT_EQ(largestDifference(same, toneOperator(Y, 1.3f, 0.9f, 3)), 0.f);
}

TEST(GradientDomainOperator, PlaneWithoutGradientsInOneDirectionGivesOne)
{
    // The single column does vary from row to row, but having no horizontal neighbours is enough
    // for the operator to return 1 everywhere.
    const array2D<float> column = randomPlane(1, 12, 10, 1.f, 100.f);
    for (const float v : toneOperator(column, 1.3f, 0.9f, 3).samples) {
        EXPECT_EQ(v, 1.f);
    }
}

TEST(FattalAttenuationMap, ScaledToTheAmountAndFlatLevelsGiveOne)
{
    const array2D<float> input = randomPlane(40, 30, 11, 0.f, 50.f);
    array2D<float> out(40, 30);
    buildFattalAttenuationMap(40, 30, input.rows.data(), out.rows.data(), 7.f, 7, 3, 0.856f, 0.9f);
    // The map is scaled so that its largest factor equals the amount, 7; the smallest must stay
    // above 0 so that no gradient is wiped out.
    EXPECT_FLOAT_EQ(*std::max_element(out.samples.begin(), out.samples.end()), 7.f);
    EXPECT_GT(*std::min_element(out.samples.begin(), out.samples.end()), 0.f);

    const array2D<float> flat = constantPlane(40, 30, 3.f);
    buildFattalAttenuationMap(40, 30, flat.rows.data(), out.rows.data(), 7.f, 7, 3, 0.856f, 0.9f);
    for (const float v : out.samples) {
        // On a flat input each factor is 1, so scaling the maximum to 7 makes the whole map 7.
        ASSERT_EQ(v, 7.f);
    }
}

TEST(GradientDomainOperator, ALongStripKeepsARowForItsPyramid)
{
    // 4000 x 2 reduced to 1920 on the longer side keeps 0.96 rows: one.
    const array2D<float> strip = stepPlane(4000, 2);
    // If the reduced height were truncated to 0, the pyramid would have no samples; the checks
    // below catch the NaN or infinity that could follow.
    const array2D<float> L = toneOperator(strip, 1.3f, 0.9f, 3);
    for (const float v : L.samples) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_GE(v, 0.f);
        ASSERT_LE(v, 1.f);
    }
}
