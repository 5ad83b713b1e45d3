// The 4-lane saturation statistics against the plain pixel loop, bit for
// bit, on pictures of every width class with the samples that test the
// clamp: NaN, ±∞, negatives, values above the range, black and grey.
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "kxengine/core/imagefloat.h"
#include "kxengine/pipeline/saturationstatistics.h"

using namespace kxengine;

namespace {

// Compares the stored bytes rather than the values: -0 and +0 count as different, and a NaN equals
// a NaN of the same bits, which == would get the other way round.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void fillWithEdges(Imagefloat& image, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> inside(0.f, 65535.f);
    std::uniform_real_distribution<float> wide(-3000.f, 90000.f);
    std::uniform_int_distribution<int> kind(0, 15);
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -0.f, 0.f, 65535.f, 65536.f};
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            float* c[3] = {image.r(y) + x, image.g(y) + x, image.b(y) + x};
            // Kinds 0 to 7 stay inside the range, 8 makes a grey, 9 black, and 10 to 15 put one
            // special sample into one channel. With k = 12, x = 1, y = 0, channel 0 gets
            // special[13 % 7], which is 65536.
            const int k = kind(rng);
            for (float* v : c) {
                *v = k < 8 ? inside(rng) : wide(rng);
            }
            if (k == 8) {
                *c[0] = *c[1] = *c[2];
            } else if (k == 9) {
                *c[0] = *c[1] = *c[2] = 0.f;
            } else if (k >= 10) {
                *c[k % 3] = special[(k + x + y) % 7];
            }
        }
    }
}

} // namespace

TEST(SaturationStatistics, LanesGiveThePlainLoopsBits)
{
    // Widths 1 and 3 are shorter than one group of four lanes, 4 and 64 divide evenly, and 7 and
    // 113 leave three pixels and one pixel over.
    const int widths[] = {1, 3, 4, 7, 64, 113};
    unsigned seed = 40;
    for (int width : widths) {
        SCOPED_TRACE(width);
        Imagefloat image(width, 9);
        fillWithEdges(image, ++seed);
        // The two pairs start from different values, so a function that writes nothing cannot pass
        // the comparison.
        float mean = -1.f, deviation = -1.f, plainMean = -2.f, plainDeviation = -2.f;
        saturationStatistics(image, mean, deviation);
        saturationStatisticsPlain(image, plainMean, plainDeviation);
        EXPECT_TRUE(sameBits(mean, plainMean)) << mean << " vs " << plainMean;
        EXPECT_TRUE(sameBits(deviation, plainDeviation)) << deviation << " vs " << plainDeviation;
        // Also fails on NaN, so both forms agreeing on NaN or on zero is not enough.
        EXPECT_GT(mean, 0.f);
        EXPECT_GT(deviation, 0.f);
    }
}

TEST(SaturationStatistics, AnEmptyPictureGivesZeros)
{
    Imagefloat image(0, 0);
    float mean = -1.f, deviation = -1.f;
    saturationStatistics(image, mean, deviation);
    EXPECT_EQ(mean, 0.f);
    EXPECT_EQ(deviation, 0.f);
}
