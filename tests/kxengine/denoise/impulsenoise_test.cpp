// Impulse noise reduction: what is flagged (a lone outlier, a pair, a limit
// case, the factor and blur from the strength, four lanes against one), what
// an impulse becomes, and the appearance variant's chroma round trip.
#include "kxengine/denoise/impulsenoisefilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"

#include "kxengine/filters/blurtestplane.h"

using namespace kxengine;
using blurtest::Plane;

namespace {

// Flag output for the detector. Samples start at 7, neither of the two flag values, so a pixel the
// detector skips shows up in the comparisons. The row table points into samples, so a copied
// BytePlane would still point at the samples of the one it was copied from.
struct BytePlane {
    std::vector<unsigned char> samples;
    std::vector<unsigned char*> rowTable;
    BytePlane(int w, int h) : samples(static_cast<std::size_t>(w) * h, 7), rowTable(static_cast<std::size_t>(h))
    {
        for (int y = 0; y < h; ++y) {
            rowTable[static_cast<std::size_t>(y)] = samples.data() + static_cast<std::size_t>(y) * w;
        }
    }
    unsigned char* const* rows() { return rowTable.data(); }
};

// A uniform Lab field with the given pixels set to other values.
struct Field {
    LabPlanes lab;
    Field(int w, int h, float L, float a, float b) : lab(w, h)
    {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                lab.L[y][x] = L, lab.a[y][x] = a, lab.b[y][x] = b;
            }
        }
    }
    // Takes x before y, while the planes are indexed row first: set(10, 9, ...) changes L[9][10].
    void set(int x, int y, float L, float a, float b) { lab.L[y][x] = L, lab.a[y][x] = a, lab.b[y][x] = b; }
    void reduce(double strength)
    {
        // A default record is enough here, since the strength is passed as an argument.
        ProcessingSettings record;
        ImageOps(&record).reduceImpulseNoiseLab(&lab, strength);
    }
};

std::vector<float> all(const LabPlanes& lab)
{
    const std::size_t n = static_cast<std::size_t>(lab.width) * lab.height;
    return std::vector<float>(lab.data, lab.data + 3 * n);
}

} // namespace

TEST(ImpulseNoise, UniformPictureIsUnchanged)
{
    Field f(23, 17, 16000.f, 1200.f, -800.f);
    const std::vector<float> before = all(f.lab);
    f.reduce(2.5);
    EXPECT_EQ(all(f.lab), before);
}

TEST(ImpulseNoise, LoneOutlierTakesTheFieldsColourWhereverItIs)
{
    struct Case {
        const char* name;
        int x, y;
    };
    // The field is 23 x 17, so column 22 is the last one and row 15 the last but one. Windows
    // there are cut off by the border.
    const Case cases[] = {{"centre", 11, 8}, {"corner", 0, 0}, {"edge", 22, 5}, {"next to the edge", 1, 15}};
    for (const Case& c : cases) {
        // The three strengths give different blurs and factors; by the rules tested further down,
        // the sigmas are 2.0, 2.35 and 3.5.
        for (const double strength : {2.5, 3.35, 4.5}) {
            Field f(23, 17, 16000.f, 1200.f, -800.f);
            f.set(c.x, c.y, 30000.f, -5000.f, 7000.f);
            f.reduce(strength);
            for (int y = 0; y < 17; ++y) {
                for (int x = 0; x < 23; ++x) {
                    // The whole picture is checked, not just the outlier, so a field pixel wrongly
                    // flagged because of its neighbour is found too if its value moves.
                    ASSERT_NEAR(f.lab.L[y][x], 16000.f, 0.01f) << c.name << " " << x << ", " << y;
                    ASSERT_NEAR(f.lab.a[y][x], 1200.f, 0.01f) << c.name << " " << x << ", " << y;
                    ASSERT_NEAR(f.lab.b[y][x], -800.f, 0.01f) << c.name << " " << x << ", " << y;
                }
            }
        }
    }
}

TEST(ImpulseNoise, AdjacentOutliersAreBothReplacedFromTheField)
{
    Field f(20, 20, 9000.f, 300.f, 400.f);
    // One outlier is brighter than the field and the other darker. Each lies in the other's
    // window, so if flagged pixels were used as sources, the colour of one would leak into the
    // other.
    f.set(9, 9, 25000.f, 3000.f, 3000.f);
    f.set(10, 9, 500.f, -3000.f, -3000.f);
    f.reduce(2.5);
    EXPECT_NEAR(f.lab.L[9][9], 9000.f, 0.01f);
    EXPECT_NEAR(f.lab.a[9][9], 300.f, 0.01f);
    EXPECT_NEAR(f.lab.L[9][10], 9000.f, 0.01f);
    EXPECT_NEAR(f.lab.b[9][10], 400.f, 0.01f);
}

TEST(ImpulseNoise, ReplacementIsTheSimilarityWeightedMeanOfTheOthers)
{
    // Left half dark, right half bright; an outlier on the bright side's
    // first column. Only the outlier is flagged; its window holds ten dark
    // and fourteen bright others.
    Field f(20, 20, 5000.f, 1000.f, 100.f);
    for (int y = 0; y < 20; ++y) {
        for (int x = 10; x < 20; ++x) {
            f.set(x, y, 20000.f, -1000.f, 300.f);
        }
    }
    f.set(10, 10, 32000.f, 0.f, 5000.f);
    // Taken once the outlier is in place, as the expected mean needs the values from before the
    // reduction.
    const LabPlanes before(f.lab);
    f.reduce(2.5);

    double weights = 0.0, sumL = 0.0, sumA = 0.0, sumB = 0.0;
    for (int y = 8; y <= 12; ++y) {
        for (int x = 8; x <= 12; ++x) {
            // The outlier is left out of its own mean. Its difference of 0 would give it a weight
            // of 1, which would drown the others at about 1e-8 or less.
            if (x == 10 && y == 10) {
                continue;
            }
            // Dark others differ by 27000 and bright ones by 12000, so a bright one weighs about 5
            // times as much. The mean lightness comes to about 18145, against 13750 with equal
            // weights.
            const double d = before.L[y][x] - 32000.0;
            const double w = 1.0 / (d * d + 1.0);
            weights += w;
            sumL += w * before.L[y][x];
            sumA += w * before.a[y][x];
            sumB += w * before.b[y][x];
        }
    }
    EXPECT_NEAR(f.lab.L[10][10], sumL / weights, 0.05);
    EXPECT_NEAR(f.lab.a[10][10], sumA / weights, 0.01);
    EXPECT_NEAR(f.lab.b[10][10], sumB / weights, 0.01);
    // The bright neighbours, nearer the outlier's lightness, weigh more.
    EXPECT_GT(f.lab.L[10][10], 0.5f * (5000.f + 20000.f) + 4000.f);
    // With the outlier put back, the picture must equal the one before, which shows that no other
    // pixel was changed.
    f.set(10, 10, 32000.f, 0.f, 5000.f);
    EXPECT_EQ(all(f.lab), all(before));
}

TEST(ImpulseNoise, PixelWhoseWholeWindowIsFlaggedKeepsItsValues)
{
    // Two pixels: each one's high-pass equals the other's, far above k times
    // it, so both are flagged and neither has a source.
    Field f(2, 1, 1000.f, 5.f, 6.f);
    f.set(1, 0, 9000.f, 7.f, 8.f);
    const std::vector<float> before = all(f.lab);
    f.reduce(2.5);
    EXPECT_EQ(all(f.lab), before);

    // The detector on its own: the factor for strength 2.5 is 0.125, so the limit is 0.125 * 4000
    // = 500 and both pixels are far above it.
    Plane highPass(2, 1, 4000.f);
    BytePlane flags(2, 1);
    detectImpulses(highPass.rows(), 2, 1, impulseFactorLab(2.5), flags.rows());
    EXPECT_EQ(flags.samples, (std::vector<unsigned char>{1, 1}));
}

TEST(ImpulseNoise, PixelExactlyAtTheLimitIsNotAnImpulse)
{
    // k = 0.125; the 24 others at 1 make the limit 3 exactly. Interior pixels
    // in a lane group and outside one, and a border pixel whose window holds
    // 8 others (limit 1).
    struct Case {
        const char* name;
        int x, y;
        float limit;
    };
    const Case cases[] = {{"lane column", 4, 4, 3.f}, {"last columns", 12, 4, 3.f}, {"corner", 0, 0, 1.f}};
    for (const Case& c : cases) {
        for (const bool above : {false, true}) {
            Plane highPass(15, 9, 1.f);
            // The next float above the limit must already be flagged, while the limit itself is
            // not. This works because 0.125 and sums of ones are exact in binary, so no rounding
            // blurs the edge.
            highPass.at(c.x, c.y) = above ? std::nextafter(c.limit, 10.f) : c.limit;
            BytePlane lanes(15, 9), scalar(15, 9);
            detectImpulses(highPass.rows(), 15, 9, 0.125f, lanes.rows());
            detectImpulsesScalar(highPass.rows(), 15, 9, 0.125f, scalar.rows());
            EXPECT_EQ(lanes.samples, scalar.samples) << c.name;
            EXPECT_EQ(lanes.rows()[c.y][c.x], above ? 1 : 0) << c.name << (above ? " above" : " at");
        }
    }
}

TEST(ImpulseNoise, FourLanesFlagWhatOneAtATimeFlags)
{
    // The sizes include one that just holds a single full 5 x 5 window and two that are narrower
    // than a window.
    for (const auto& [w, h] : {std::pair{31, 13}, std::pair{9, 6}, std::pair{5, 5}, std::pair{4, 8}, std::pair{1, 3}}) {
        Plane highPass = blurtest::randomPlane(w, h, static_cast<unsigned>(w * h), 0.f, 1.f);
        // Sparse tall spikes make flags of both kinds.
        for (std::size_t i = 0; i < highPass.samples.size(); i += 7) {
            highPass.samples[i] *= 40.f;
        }
        BytePlane lanes(w, h), scalar(w, h);
        detectImpulses(highPass.rows(), w, h, 1.f / 24.f, lanes.rows());
        detectImpulsesScalar(highPass.rows(), w, h, 1.f / 24.f, scalar.rows());
        EXPECT_EQ(lanes.samples, scalar.samples) << w << " x " << h;
        // The detector can also write its flags as floats. The plane starts at -1, so a sample it
        // did not write would not match 0 or 1.
        Plane floats(w, h, -1.f);
        detectImpulses(highPass.rows(), w, h, 1.f / 24.f, floats.rows());
        for (std::size_t i = 0; i < floats.samples.size(); ++i) {
            EXPECT_EQ(floats.samples[i], static_cast<float>(scalar.samples[i])) << i;
        }
    }
}

TEST(ImpulseNoise, StrengthGivesTheBlurAndTheFactor)
{
    struct Case {
        double strength;
        double sigma;
        float labFactor;
        float appearanceFactor;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {2.5, 2.0, 3.f / 24.f, 2.5f / 24.f}, {3.0, 2.0, 2.5f / 24.f, 2.f / 24.f}, {4.0, 3.0, 1.5f / 24.f, 1.f / 24.f},
        {4.5, 3.5, 1.f / 24.f, 1.f / 24.f},  {6.0, 5.0, 1.f / 24.f, 1.f / 24.f},  {0.0, 2.0, 5.5f / 24.f, 5.f / 24.f},
    };
    for (const Case& c : cases) {
        // The table fits simple rules for a strength s: the sigma is max(2, s - 1), the Lab factor
        // max(1, 5.5 - s) / 24 and the appearance factor max(1, 5 - s) / 24. For s = 4 that gives
        // 3, 1.5 / 24 and 1 / 24.
        EXPECT_EQ(impulseBlurSigma(c.strength), c.sigma) << c.strength;
        EXPECT_FLOAT_EQ(impulseFactorLab(c.strength), c.labFactor) << c.strength;
        EXPECT_FLOAT_EQ(impulseFactorAppearance(c.strength), c.appearanceFactor) << c.strength;
    }
    // A strength that is not a number falls back to the smallest sigma.
    EXPECT_EQ(impulseBlurSigma(nan), 2.0);
}

TEST(ImpulseNoise, AppearanceVariantReplacesLightnessAndChromaAndNormalisesHue)
{
    const int w = 13, h = 11;
    AppearancePlanes ap(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // J, Q and M get values of their own, so that a write to any of them is noticed.
            ap.J[y][x] = 40.f, ap.Q[y][x] = 41.f, ap.M[y][x] = 42.f;
            ap.sh[y][x] = 20000.f;
            ap.C[y][x] = 30.f;
            ap.h[y][x] = 350.f;
        }
    }
    ap.sh[5][6] = 31000.f;
    ap.C[5][6] = 80.f;
    ap.h[5][6] = 120.f;
    Plane work1(w, h), work2(w, h), work3(w, h);
    ProcessingSettings record;
    ImageOps(&record).reduceImpulseNoiseAppearance(&ap, 2.5, work1.rows(), work2.rows(), work3.rows());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_NEAR(ap.sh[y][x], 20000.f, 0.01f) << x << ", " << y;
            ASSERT_NEAR(ap.C[y][x], 30.f, 1e-4f) << x << ", " << y;
            // The field's hue of 350 comes back as 350 - 360 = -10, and the impulse loses its hue
            // of 120 for the same value.
            ASSERT_NEAR(ap.h[y][x], -10.f, 1e-3f) << x << ", " << y;
            ASSERT_EQ(ap.J[y][x], 40.f);
            ASSERT_EQ(ap.Q[y][x], 41.f);
            ASSERT_EQ(ap.M[y][x], 42.f);
        }
    }
    // The second work plane still holds the flags after the call: 1 at the impulse, in column 6 of
    // row 5, and 0 beside it.
    EXPECT_EQ(work2.at(6, 5), 1.f);
    EXPECT_EQ(work2.at(5, 5), 0.f);
}
