// Bad-pixel correction on Lab and on the appearance picture: the lightness
// impulse, the chroma outlier against a plain reference of the raster order
// with its groups of four, the radius and limit cases that change nothing,
// and the appearance variant's references and untouched pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Copies just the first w samples of each row through the row pointers, so the result is packed
// whatever the row spacing.
std::vector<float> plane(float* const* rows, int w, int h)
{
    std::vector<float> out;
    for (int y = 0; y < h; ++y) {
        out.insert(out.end(), rows[y], rows[y] + w);
    }
    return out;
}

// Lightness is a gentle ramp without impulses, and chroma is a jittered field around (300, -200),
// so the mean deviation is above zero even away from the speckles.
void speckledField(LabPlanes& lab, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-150.f, 150.f);
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            lab.L[y][x] = 15000.f + 10.f * x;
            lab.a[y][x] = 300.f + jitter(rng);
            lab.b[y][x] = -200.f + jitter(rng);
        }
    }
    // The pair at (6, 4) and (7, 4) tests the order of writes between neighbours, and (1, 1) has a
    // window cut off by the border. Points outside a small picture are skipped, such as (12, 9) in
    // a 9 x 9 one.
    for (const auto& [x, y] : {std::pair{6, 4}, std::pair{7, 4}, std::pair{12, 9}, std::pair{1, 1}}) {
        if (x >= lab.width || y >= lab.height) {
            continue;
        }
        lab.a[y][x] = 9000.f;
        lab.b[y][x] = 7000.f;
    }
}

// The Lab chroma pass, written plainly: raster order, the interior in groups
// of four whose sums are all taken before any is written.
void referenceChromaPass(LabPlanes& lab, double radius, int threshold, float chromaLimit)
{
    const int W = lab.width, H = lab.height;
    // The weight plane is used twice: first for the squared distance from the blurred chroma, then
    // for the reciprocal weight made from it.
    ContiguousRows2D ra(W, H), rb(W, H), weight(W, H);
    gaussianFilterPlane(lab.a, ra.rows, W, H, radius);
    gaussianFilterPlane(lab.b, rb.rows, W, H, radius);
    double sum = 0.0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float da = lab.a[y][x] - ra.rows[y][x], db = lab.b[y][x] - rb.rows[y][x];
            weight.rows[y][x] = da * da + db * db;
            sum += weight.rows[y][x];
        }
    }
    const float m = static_cast<float>(sum / (W * H));
    // Written as a negated test so that it catches a mean that is not a number as well as zero.
    // Uniform chroma gives zero, and 1 / (0 + 0) below would then be a division by zero.
    if (!(m > 0.f)) {
        return;
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            weight.rows[y][x] = 1.f / (weight.rows[y][x] + m);
        }
    }
    // A weight below this limit means a squared deviation d above threshold * m / 33. With
    // threshold 5 that is d > 0.15 m; with 33 it would be d > m.
    const float limit = 1.f / (threshold * m / 33.f + m);
    // Radius 0.4 gives a reach of 1 and a 3 x 3 window; 1.2 gives 3 and a 7 x 7 window.
    const int reach = static_cast<int>(std::ceil(2.0 * radius));
    // Chroma is stored at 327.68 per unit. A limit of 50 allows averages up to 16384, while a
    // limit of 1 lies below the plain field's own chroma of about 360 and so tests refusal.
    const float bound = 327.68f * chromaLimit;
    struct Sum {
        float w = 0.f, a = 0.f, b = 0.f;
    };
    // The window is cut at the borders. It reads the current a and b, so pixels already replaced
    // feed later sums, but the weights stay as first computed.
    const auto sums = [&](int y, int x) {
        Sum s;
        for (int r = std::max(0, y - reach); r <= std::min(H - 1, y + reach); ++r) {
            for (int c = std::max(0, x - reach); c <= std::min(W - 1, x + reach); ++c) {
                s.w += weight.rows[r][c];
                s.a += weight.rows[r][c] * lab.a[r][c];
                s.b += weight.rows[r][c] * lab.b[r][c];
            }
        }
        return s;
    };
    // Both conditions must hold: the pixel is an outlier and the average is within the bound.
    // Multiplying the bound by s.w compares squares without a division or a square root.
    const auto apply = [&](int y, int x, const Sum& s) {
        if (weight.rows[y][x] < limit && s.a * s.a + s.b * s.b < s.w * s.w * bound * bound) {
            lab.a[y][x] = s.a / s.w;
            lab.b[y][x] = s.b / s.w;
        }
    };
    for (int y = 0; y < H; ++y) {
        // Groups start at column reach + 1, and columns that do not fill a group are handled
        // singly. Width 26 with reach 1 gives 5 groups, columns 2 … 21; width 9 gives one, columns
        // 2 … 5. The max keeps the count from going negative in narrow pictures.
        const int groups = std::max(0, (W - reach - 2 - (reach + 1) + 1) / 4);
        for (int x = 0; x < W; ++x) {
            const bool grouped = x >= reach + 1 && x < reach + 1 + 4 * groups;
            if (!grouped) {
                apply(y, x, sums(y, x));
                continue;
            }
            // Taking all four sums first means that no pixel of a group sees another's
            // replacement. Columns 6 and 7 of the speckled pair share a group at width 26, so
            // merging the two loops would change their result.
            std::array<Sum, 4> group;
            for (int k = 0; k < 4; ++k) {
                group[static_cast<std::size_t>(k)] = sums(y, x + k);
            }
            for (int k = 0; k < 4; ++k) {
                apply(y, x + k, group[static_cast<std::size_t>(k)]);
            }
            // The loop's own increment adds the fourth step.
            x += 3;
        }
    }
}

class BadPixelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
    ProcessingSettings record;
};

} // namespace

TEST_F(BadPixelsTest, ChromaPassMatchesThePlainReference)
{
    // Radius 0.4: no lightness pass. Limits wide and narrow.
    for (const auto& [w, h, radius, limit] : {std::tuple{26, 15, 0.4, 50.f}, std::tuple{40, 12, 1.2, 50.f},
                                              std::tuple{9, 9, 0.4, 5.f}, std::tuple{26, 15, 0.4, 1.f}}) {
        LabPlanes lab(w, h), expected(w, h);
        speckledField(lab, 9);
        expected.copyFrom(lab);
        ImageOps(&record).removeBadPixelsLab(&lab, radius, 5, limit);
        referenceChromaPass(expected, radius, 5, limit);
        // The member pointer runs the same comparison on a and then b.
        for (float** LabPlanes::*channel : {&LabPlanes::a, &LabPlanes::b}) {
            const std::vector<float> a = plane(lab.*channel, w, h), e = plane(expected.*channel, w, h);
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_NEAR(a[i], e[i], 0.01f + 1e-5f * std::fabs(e[i])) << w << " x " << h << " at " << i;
            }
        }
    }
}

TEST_F(BadPixelsTest, ASaturatedPixelInANeutralFieldTakesTheNeutralChroma)
{
    LabPlanes lab(20, 20);
    speckledField(lab, 4);
    ImageOps(&record).removeBadPixelsLab(&lab, 4.0, 5, 50.f);
    // The speckle at column 12, row 9 starts with a chroma of about 11400, against about 360 in
    // the field around it.
    EXPECT_LT(std::hypot(lab.a[9][12], lab.b[9][12]), 1500.f);
}

TEST_F(BadPixelsTest, NothingChangesBelowTheSmallestRadiusOrWithoutALimit)
{
    LabPlanes lab(20, 14);
    speckledField(lab, 5);
    lab.L[7][7] = 30000.f;
    // The three planes lie one after another in data, 20 * 14 = 280 samples each, so a occupies
    // samples 280 … 559 in the later comparison.
    const std::vector<float> before(lab.data, lab.data + 3 * 20 * 14);
    ImageOps(&record).removeBadPixelsLab(&lab, 0.2, 5, 50.f);
    EXPECT_EQ(std::vector<float>(lab.data, lab.data + 3 * 20 * 14), before);

    // chromaLimit 0: no chroma replacement passes; the lightness pass runs.
    ImageOps(&record).removeBadPixelsLab(&lab, 3.0, 10, 0.f);
    EXPECT_EQ(plane(lab.a, 20, 14), std::vector<float>(before.begin() + 280, before.begin() + 560));
    // The ramp is 15070 at column 7, so a value below 16000 means that the impulse of 30000 was
    // replaced.
    EXPECT_LT(lab.L[7][7], 16000.f);
}

TEST_F(BadPixelsTest, ALightnessImpulseTakesItsNeighbours)
{
    LabPlanes lab(15, 15);
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 15; ++x) {
            lab.L[y][x] = 12000.f;
            lab.a[y][x] = 100.f;
            lab.b[y][x] = 100.f;
        }
    }
    // The field is flat, so a result of 12000 shows that the impulse had practically no part in
    // its own replacement.
    lab.L[7][7] = 25000.f;
    ImageOps(&record).removeBadPixelsLab(&lab, 4.0, 5, 50.f);
    EXPECT_FLOAT_EQ(lab.L[7][7], 12000.f);
    EXPECT_EQ(lab.L[7][8], 12000.f);
    EXPECT_EQ(lab.a[7][7], 100.f) << "uniform chroma: no chroma pass";
}

TEST_F(BadPixelsTest, AppearanceVariantCorrectsOnlyItsOutliers)
{
    for (const int referenceMode : {1, 2}) {
        AppearancePlanes picture(18, 14);
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 18; ++x) {
                picture.sh[y][x] = 9000.f;
                // The small pattern from 5 to 5.4 keeps the chroma from being uniform; at (1, 1)
                // it gives exactly 5.
                picture.C[y][x] = 5.f + 0.1f * ((x * 7 + y * 3) % 5);
                picture.h[y][x] = 350.f;
            }
        }
        picture.C[6][9] = 40.f;
        picture.h[6][9] = 100.f;
        ImageOps(&record).removeBadPixelsAppearance(&picture, 3.0, 10, referenceMode, 50.f, true);
        EXPECT_LT(picture.C[6][9], 20.f) << referenceMode;
        // A corrected hue is expected within -180 … 180, where 350 would read as -10. This
        // separates rewritten pixels from untouched ones, which keep 350.
        EXPECT_GT(picture.h[6][9], -180.f);
        EXPECT_LT(picture.h[6][9], 180.f);
        // A pixel far from the outlier keeps its stored hue, outside -180 .. 180.
        EXPECT_EQ(picture.h[1][1], 350.f) << referenceMode;
        EXPECT_EQ(picture.C[1][1], 5.f + 0.1f * (10 % 5));
    }
}

TEST_F(BadPixelsTest, AppearanceVariantWithoutAReferenceRunsTheLightnessPassOnly)
{
    // Either an unknown reference mode with the chroma pass on, or a known mode with it off, must
    // leave the chroma outlier in place.
    for (const auto& [referenceMode, chromaPass] : {std::pair{5, true}, std::pair{2, false}}) {
        AppearancePlanes picture(12, 12);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                picture.sh[y][x] = 9000.f;
                picture.C[y][x] = 5.f;
                picture.h[y][x] = 30.f;
            }
        }
        picture.C[6][6] = 60.f;
        picture.sh[4][4] = 20000.f;
        ImageOps(&record).removeBadPixelsAppearance(&picture, 4.0, 5, referenceMode, 50.f, chromaPass);
        EXPECT_EQ(picture.C[6][6], 60.f);
        EXPECT_FLOAT_EQ(picture.sh[4][4], 9000.f);
    }
}

TEST_F(BadPixelsTest, AChromaSampleThatIsNotANumberEndsTheChromaPass)
{
    // The mean deviation is then not a number: a and b stay as they are.
    LabPlanes lab(20, 14);
    speckledField(lab, 8);
    lab.b[3][10] = std::nanf("");
    const std::vector<float> a = plane(lab.a, 20, 14), b = plane(lab.b, 20, 14);
    ImageOps(&record).removeBadPixelsLab(&lab, 4.0, 5, 50.f);
    const std::vector<float> aAfter = plane(lab.a, 20, 14), bAfter = plane(lab.b, 20, 14);
    // Compared byte by byte because a value that is not a number never equals itself, so an
    // element comparison would fail on the planted sample.
    EXPECT_EQ(std::memcmp(aAfter.data(), a.data(), a.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(bAfter.data(), b.data(), b.size() * sizeof(float)), 0);
}
