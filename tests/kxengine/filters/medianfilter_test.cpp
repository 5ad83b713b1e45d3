// The median filters against a sort-based median of every window, the
// border and copy rules, the pass and buffer rules, and the bounded form.
#include "kxengine/filters/medianfilter.h"

#include "blurtestplane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace kxengine;

namespace {

using blurtest::Plane;

// Pins the last two arguments at -100 and 65535, so a test here chooses only the size and the
// seed.
Plane randomPlane(int w, int h, unsigned seed) { return blurtest::randomPlane(w, h, seed, -100.f, 65535.f); }

// The windows by their definition.
bool inWindow(MedianKernel kernel, int dx, int dy)
{
    switch (kernel) {
    case MedianKernel::Cross3x3:
        return std::abs(dx) + std::abs(dy) <= 1;
    case MedianKernel::Square3x3:
        return std::abs(dx) <= 1 && std::abs(dy) <= 1;
    case MedianKernel::Diamond5x5:
        return std::abs(dx) + std::abs(dy) <= 2;
    case MedianKernel::Square5x5:
        return std::abs(dx) <= 2 && std::abs(dy) <= 2;
    case MedianKernel::Square7x7:
        return std::abs(dx) <= 3 && std::abs(dy) <= 3;
    case MedianKernel::Square9x9:
        return std::abs(dx) <= 4 && std::abs(dy) <= 4;
    }
    // Reached only for a code outside the enum. The window would then be empty and referencePass
    // would index into nothing, so that function must be given listed kernels only.
    return false;
}

// One pass by sorting each window; values above bound keep theirs.
Plane referencePass(const Plane& in, MedianKernel kernel, float bound = std::numeric_limits<float>::infinity())
{
    // The radius comes from the library itself, so this reference is only as good as that
    // function; RadiusTable checks it against hand-written values.
    const int r = medianKernelRadius(kernel);
    // Starting from a copy leaves the border and the skipped samples at their input values.
    // Windows are read from in and never from out, so a replaced sample cannot influence its
    // neighbours in the same pass.
    Plane out = in;
    // Runs zero times when the plane has no interior: with height 4 and r = 2 the test is 2 < 2.
    for (int y = r; y < in.height - r; ++y) {
        for (int x = r; x < in.width - r; ++x) {
            // Written as a negated <= so that NaN is skipped too; a plain > would be false for NaN
            // and let it through to the median. With the default bound of infinity, NaN is the
            // only value that stops here.
            if (!(in.at(x, y) <= bound)) {
                continue;
            }
            std::vector<float> window;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    if (inWindow(kernel, dx, dy)) {
                        window.push_back(in.at(x + dx, y + dy));
                    }
                }
            }
            // Window sizes are odd, so size / 2 is the one middle rank: for 9 values it is index
            // 4, with four on each side. A NaN inside a window would break the ordering
            // nth_element relies on, so planes holding one are not passed here.
            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
            out.at(x, y) = window[window.size() / 2];
        }
    }
    return out;
}

// Compares with exact equality, which is fair because a median of an odd count is one of the
// inputs and is never computed. The first mismatch leaves this helper only, so the calling test
// goes on to its next check. A NaN would fail even against itself, and actual must be at least as
// large as expected.
void expectSamePlane(const Plane& expected, const Plane& actual, const char* what)
{
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            ASSERT_EQ(expected.at(x, y), actual.at(x, y)) << what << " at (" << x << ", " << y << ")";
        }
    }
}

// The radius and window size are written by hand, which gives RadiusTable something independent to
// hold both medianKernelRadius and inWindow against.
struct KernelCase {
    MedianKernel kernel;
    int radius;
    int windowSize;
};

// Widths leave columns for the four-lane path and the scalar rest.
const KernelCase kKernels[] = {
    {MedianKernel::Cross3x3, 1, 5},   {MedianKernel::Square3x3, 1, 9},  {MedianKernel::Diamond5x5, 2, 13},
    {MedianKernel::Square5x5, 2, 25}, {MedianKernel::Square7x7, 3, 49}, {MedianKernel::Square9x9, 4, 81},
};

} // namespace

TEST(MedianFilter, RadiusTable)
{
    for (const KernelCase& c : kKernels) {
        EXPECT_EQ(medianKernelRadius(c.kernel), c.radius);
        int count = 0;
        for (int dy = -c.radius; dy <= c.radius; ++dy) {
            for (int dx = -c.radius; dx <= c.radius; ++dx) {
                // The bool adds 0 or 1. For the cross, 9 offsets are visited and the four corners
                // have a distance sum of 2, which leaves 5.
                count += inWindow(c.kernel, dx, dy);
            }
        }
        EXPECT_EQ(count, c.windowSize);
    }
    // An unknown code reports radius 1, not 0, although filtering with such a code only copies the
    // plane, as a later test shows.
    EXPECT_EQ(medianKernelRadius(static_cast<MedianKernel>(7)), 1);
    EXPECT_EQ(medianKernelRadius(static_cast<MedianKernel>(-1)), 1);
}

TEST(MedianFilter, EveryInteriorSampleIsTheExactMedianOfItsWindow)
{
    for (const KernelCase& c : kKernels) {
        // A width of 2 * radius + 1 leaves a single interior column, too few for four lanes; 2 *
        // radius + 5 leaves five, one group of four and one over.
        for (const int width : {23, 26, 2 * c.radius + 1, 2 * c.radius + 5}) {
            const Plane source = randomPlane(width, 17, static_cast<unsigned>(width * 31 + c.radius));
            // The filter gets a copy, so that source can afterwards show whether a single pass
            // wrote to its input.
            Plane in = source;
            Plane out(width, 17);
            medianFilterPlane(in.rows(), out.rows(), width, 17, c.kernel, 1, nullptr);
            expectSamePlane(source, in, "source after one pass");
            expectSamePlane(referencePass(source, c.kernel), out, "filtered");
        }
    }
}

TEST(MedianFilter, OutlierInAFlatFieldTakesTheFieldsValue)
{
    for (const KernelCase& c : kKernels) {
        Plane p(15, 13, 1000.f);
        // Lies in the interior even for radius 4, where x runs from 4 to 10 and y from 4 to 8. One
        // outlier among at least five values cannot reach the middle rank, so the plane must end
        // up flat.
        p.at(7, 6) = 60000.f;
        medianFilterPlane(p.rows(), p.rows(), 15, 13, c.kernel, 1, nullptr);
        for (const float v : p.samples) {
            ASSERT_EQ(v, 1000.f) << static_cast<unsigned>(c.kernel);
        }
    }
}

TEST(MedianFilter, BorderAsWideAsTheRadiusKeepsItsValues)
{
    // An outlier on the border stays; one just inside goes.
    Plane p(12, 10, 5.f);
    p.at(0, 4) = 99.f;
    p.at(4, 9) = 99.f;
    // The first interior sample for radius 1. Its window spans 0 to 2 both ways and holds no other
    // 99, so eight fives outvote it.
    p.at(1, 1) = 99.f;
    medianFilterPlane(p.rows(), p.rows(), 12, 10, MedianKernel::Square3x3, 1, nullptr);
    EXPECT_EQ(p.at(0, 4), 99.f);
    EXPECT_EQ(p.at(4, 9), 99.f);
    EXPECT_EQ(p.at(1, 1), 5.f);
}

TEST(MedianFilter, CrossOnAnIsolatedBrightPixel)
{
    // The centre and its four direct neighbours: 3, 9, 4, 7 and 100 give 7;
    // the diagonal 1000 is not in the window.
    Plane p(3, 3);
    // The 3 x 3 square would give 100 on these values (3, 4, 7, 9, 100, then four times 1000), so
    // a mix-up of the two windows shows.
    const float values[9] = {1000.f, 3.f, 1000.f, 9.f, 100.f, 4.f, 1000.f, 7.f, 1000.f};
    std::copy(values, values + 9, p.samples.begin());
    Plane out(3, 3);
    medianFilterPlane(p.rows(), out.rows(), 3, 3, MedianKernel::Cross3x3, 1, nullptr);
    EXPECT_EQ(out.at(1, 1), 7.f);
}

TEST(MedianFilter, NothingIsFilteredAndTheSourceIsCopied)
{
    struct Case {
        const char* name;
        int width;
        int height;
        MedianKernel kernel;
    };
    // A side of exactly twice the radius already has no interior: 8 columns with radius 4 leave 8
    // - 2 * 4 = 0.
    const Case cases[] = {
        {"unknown code 7", 12, 12, static_cast<MedianKernel>(7)},
        {"negative code", 12, 12, static_cast<MedianKernel>(-1)},
        {"4 x 4 with radius 2", 4, 4, MedianKernel::Square5x5},
        {"narrower than twice the radius", 8, 20, MedianKernel::Square9x9},
        {"lower than twice the radius", 20, 6, MedianKernel::Square7x7},
        // Fewer rows and columns than the radius: copied, nothing read
        // outside the plane.
        {"smaller than the radius", 3, 2, MedianKernel::Square9x9},
        {"one sample", 1, 1, MedianKernel::Square3x3},
    };
    for (const Case& c : cases) {
        const Plane source = randomPlane(c.width, c.height, 7);
        Plane in = source;
        // Prefilled with -1 so that a sample the copy misses stands out instead of passing by
        // chance.
        Plane out(c.width, c.height, -1.f);
        medianFilterPlane(in.rows(), out.rows(), c.width, c.height, c.kernel, 3, nullptr);
        expectSamePlane(source, out, c.name);
        Plane below(c.width, c.height, -1.f);
        // The bound is far above the range asked of randomPlane, so an unchanged plane is due to
        // the kernel or the size and not to the bound.
        medianFilterBelow(in.rows(), below.rows(), 1e9f, c.width, c.height, c.kernel, 1, nullptr);
        expectSamePlane(source, below, c.name);
    }
}

TEST(MedianFilter, PassesInPlaceWithAndWithoutABuffer)
{
    const Plane source = randomPlane(21, 19, 3);
    // Each reference pass reads the finished result of the one before, which is what repeated
    // filtering must equal however the library shuffles its planes.
    const Plane twice = referencePass(referencePass(source, MedianKernel::Square5x5), MedianKernel::Square5x5);
    const Plane thrice = referencePass(twice, MedianKernel::Square5x5);

    Plane inPlace = source;
    medianFilterPlane(inPlace.rows(), inPlace.rows(), 21, 19, MedianKernel::Square5x5, 2, nullptr);
    expectSamePlane(twice, inPlace, "two passes in place");

    Plane withBuffer = source;
    Plane buffer(21, 19);
    medianFilterPlane(withBuffer.rows(), withBuffer.rows(), 21, 19, MedianKernel::Square5x5, 3, buffer.rows());
    expectSamePlane(thrice, withBuffer, "three passes in place with a buffer");

    // Distinct rows and two passes: the source holds the second pass too
    // (pass 2 writes it), the destination the result.
    Plane in = source;
    Plane out(21, 19);
    medianFilterPlane(in.rows(), out.rows(), 21, 19, MedianKernel::Square5x5, 2, nullptr);
    expectSamePlane(twice, out, "two passes into another plane");
    // With two passes and no buffer the input serves as working space, so a caller who still needs
    // it must keep a copy.
    expectSamePlane(twice, in, "the source after two passes");
}

TEST(MedianFilter, IterationCountBelowOneIsOnePass)
{
    const Plane source = randomPlane(16, 16, 11);
    const Plane once = referencePass(source, MedianKernel::Square3x3);
    for (const int iterations : {0, -4}) {
        Plane in = source;
        Plane out(16, 16);
        medianFilterPlane(in.rows(), out.rows(), 16, 16, MedianKernel::Square3x3, iterations, nullptr);
        expectSamePlane(once, out, "iterations below 1");
        // Also shows that no second pass ran, since that would have written to the source.
        expectSamePlane(source, in, "source untouched");
    }
}

TEST(MedianFilterBelow, OnlySamplesNotAboveTheBoundTakeTheMedian)
{
    // Dark samples around 0 .. 130, a bright quarter; the median window of a
    // dark sample may hold bright ones.
    Plane source(30, 22);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dark(0.f, 130.f);
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 30; ++x) {
            // The dark values reach 130, about twice the bound, so the bound divides the dark
            // samples as well as cutting off the bright block.
            source.at(x, y) = (x > 20 && y > 12) ? 40000.f + x : dark(rng);
        }
    }
    source.at(10, 10) = 65.535f; // at the bound: filtered
    for (const KernelCase& c : kKernels) {
        Plane in = source;
        Plane out(30, 22);
        medianFilterBelow(in.rows(), out.rows(), 65.535f, 30, 22, c.kernel, 1, nullptr);
        expectSamePlane(referencePass(source, c.kernel, 65.535f), out, "bounded");
        for (int y = 0; y < 22; ++y) {
            for (int x = 0; x < 30; ++x) {
                // Checks the kept samples directly against the source, so this rule does not hang
                // on referencePass being right.
                if (source.at(x, y) > 65.535f) {
                    ASSERT_EQ(out.at(x, y), source.at(x, y));
                }
            }
        }
    }
}

TEST(MedianFilterBelow, NaNKeepsItsPlace)
{
    Plane p(12, 12, 10.f);
    // NaN compares false with the bound and therefore counts as not filtered. The neighbours have
    // it in their windows, and nothing is asserted about them.
    p.at(5, 5) = std::numeric_limits<float>::quiet_NaN();
    Plane out(12, 12);
    medianFilterBelow(p.rows(), out.rows(), 65.535f, 12, 12, MedianKernel::Square3x3, 1, nullptr);
    EXPECT_TRUE(std::isnan(out.at(5, 5)));
}
