// Defringe on Lab and on the appearance picture: against a plain reference
// of the raster-order correction, the hue curve (a hue the curve sets to 0
// is never a fringe), the cases that change nothing, and the appearance
// variant's hue round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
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

// A neutral field with a coloured vertical edge and a few saturated pixels.
void fringedField(LabPlanes& lab, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-200.f, 200.f);
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            lab.L[y][x] = 16000.f;
            lab.a[y][x] = (x < lab.width / 2 ? 0.f : 3000.f) + jitter(rng);
            lab.b[y][x] = (x < lab.width / 2 ? 500.f : -2000.f) + jitter(rng);
        }
    }
    // Fixed places, given as row then column, so the field must be at least 5 wide and 4 high. The
    // smallest one used here is 8 x 8.
    lab.a[3][4] = 12000.f;
    lab.b[3][4] = -9000.f;
    lab.a[lab.height - 2][1] = -8000.f;
}

std::vector<float> samplesOf(const LabPlanes& lab)
{
    // Reads the three planes as one run of 3 * width * height floats from lab.data. The cast makes
    // the product a size_t, so it does not overflow int.
    return std::vector<float>(lab.data, lab.data + 3 * static_cast<std::size_t>(lab.width) * lab.height);
}

// Defringe without a hue curve, as plainly as it can be written.
void referenceDefringe(LabPlanes& lab, double radius, int threshold)
{
    const int W = lab.width, H = lab.height;
    ContiguousRows2D blurA(W, H), blurB(W, H), weight(W, H);
    gaussianFilterPlane(lab.a, blurA.rows, W, H, radius);
    gaussianFilterPlane(lab.b, blurB.rows, W, H, radius);
    double sum = 0.0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float da = lab.a[y][x] - blurA.rows[y][x];
            const float db = lab.b[y][x] - blurB.rows[y][x];
            // The plane first holds each pixel's squared chroma distance from the blur; once the
            // mean is known it is overwritten with the averaging weights.
            weight.rows[y][x] = da * da + db * db;
            sum += weight.rows[y][x];
        }
    }
    const float m = static_cast<float>(sum / (W * H));
    // Written as a negation so that a NaN mean returns as well as a mean of 0. Past this point m
    // is positive, so the divisions below have a positive divisor.
    if (!(m > 0.f)) {
        return;
    }
    const float t = threshold / 33.f;
    // A weight 1 / (d + m) is below this limit when d > 5 t^2 m. Threshold 13 gives t = 0.394, so
    // a pixel is corrected when its squared distance exceeds about 0.78 of the mean; threshold 0
    // picks every pixel with a measurable distance.
    const float limit = 1.f / (m + t * t * m * 5.f);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The further a pixel departs, the less it counts in its neighbours' averages: a
            // distance of 0 weighs 1 / m, one of 3 m only a quarter of that.
            weight.rows[y][x] = 1.f / (weight.rows[y][x] + m);
        }
    }
    // The window reaches 4 pixels for radius 2.0, 3 for 1.2 and 6 for 3.0.
    const int reach = static_cast<int>(std::ceil(2.0 * radius));
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (!(weight.rows[y][x] < limit)) {
                continue;
            }
            float sw = 0.f, sa = 0.f, sb = 0.f;
            for (int r = std::max(0, y - reach); r <= std::min(H - 1, y + reach); ++r) {
                for (int c = std::max(0, x - reach); c <= std::min(W - 1, x + reach); ++c) {
                    sw += weight.rows[r][c];
                    sa += weight.rows[r][c] * lab.a[r][c];
                    sb += weight.rows[r][c] * lab.b[r][c];
                }
            }
            // The result goes straight back into the plane, so pixels further along average values
            // already corrected. Writing to a copy would give different numbers.
            lab.a[y][x] = sa / sw;
            lab.b[y][x] = sb / sw;
        }
    }
}

// The engine is initialised once, before the first test of the suite. Each test gets a new record,
// so a hue curve set in one does not reach the next.
class DefringeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
    ProcessingSettings record;
};

} // namespace

TEST_F(DefringeTest, WithoutACurveMatchesThePlainReference)
{
    for (const auto& [w, h, radius, threshold] : {std::tuple{30, 20, 2.0, 13}, std::tuple{8, 8, 2.0, 13},
                                                  std::tuple{25, 17, 1.2, 0}, std::tuple{19, 11, 3.0, 40}}) {
        // A list of three numbers has to act like an empty one: both are compared with the
        // reference that has no curve.
        for (const std::vector<double>& curve : {std::vector<double>{}, std::vector<double>{0.0, 1.0, 2.0}}) {
            record.defringe.HueCurve = curve;
            LabPlanes lab(w, h), expected(w, h);
            fringedField(lab, 3);
            expected.copyFrom(lab);
            const std::vector<float> before = samplesOf(lab);
            ImageOps(&record).reduceFringesLab(&lab, radius, threshold);
            // Guards against a false pass, where neither the code nor the reference corrects
            // anything.
            EXPECT_NE(samplesOf(lab), before) << w << " x " << h;
            referenceDefringe(expected, radius, threshold);
            const std::vector<float> a = samplesOf(lab), e = samplesOf(expected);
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_NEAR(a[i], e[i], 0.02f + 1e-5f * std::fabs(e[i])) << w << " x " << h << " at " << i;
            }
        }
    }
}

TEST_F(DefringeTest, UniformChromaChangesNothing)
{
    LabPlanes lab(16, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Only the lightness varies. It must not make a fringe, even at threshold 0, the most
            // sensitive setting.
            lab.L[y][x] = 1000.f * (x % 5);
            lab.a[y][x] = 2500.f;
            lab.b[y][x] = -1200.f;
        }
    }
    const std::vector<float> before = samplesOf(lab);
    ImageOps(&record).reduceFringesLab(&lab, 2.0, 0);
    EXPECT_EQ(samplesOf(lab), before);
}

TEST_F(DefringeTest, TheHueCurveChoosesWhichHuesAreFringes)
{
    // The default curve is 0 everywhere but around -0.53 radians: a purple
    // outlier there is corrected, a green one (hue 2.5) never is.
    LabPlanes lab(21, 21);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
            lab.L[y][x] = 20000.f;
            // The background is weak, with a chroma of 100, but its hue turns from pixel to pixel.
            // The two outliers share the radius 9000 and differ only in hue, and at 10 pixels
            // apart neither lies in the other's window of reach 4.
            lab.a[y][x] = 100.f * std::cos(0.3f * (x + y));
            lab.b[y][x] = 100.f * std::sin(0.3f * (x + y));
        }
    }
    const float r = 9000.f;
    lab.a[5][5] = r * std::cos(-0.53f);
    lab.b[5][5] = r * std::sin(-0.53f);
    lab.a[15][15] = r * std::cos(2.5f);
    lab.b[15][15] = r * std::sin(2.5f);
    ImageOps(&record).reduceFringesLab(&lab, 2.0, 13);
    EXPECT_LT(std::hypot(lab.a[5][5], lab.b[5][5]), 0.5f * r);
    // Exact equality: the green pixel must not be rewritten at all, not even with nearly the same
    // value.
    EXPECT_EQ(lab.a[15][15], r * std::cos(2.5f));
    EXPECT_EQ(lab.b[15][15], r * std::sin(2.5f));
    EXPECT_EQ(lab.L[5][5], 20000.f);
}

TEST_F(DefringeTest, AppearanceVariantNormalisesHuesAndCorrectsFringes)
{
    AppearancePlanes picture(12, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            picture.C[y][x] = 20.f;
            picture.h[y][x] = 350.f;
            picture.J[y][x] = 50.f;
            picture.sh[y][x] = 1234.f;
        }
    }
    // Uniform: every hue only comes back normalised.
    ImageOps(&record).reduceFringesAppearance(&picture, 2.0, 13);
    EXPECT_NEAR(picture.h[4][4], -10.f, 1e-3f);
    EXPECT_NEAR(picture.C[4][4], 20.f, 1e-3f);
    EXPECT_EQ(picture.sh[4][4], 1234.f);
    EXPECT_EQ(picture.J[4][4], 50.f);

    // Without a curve every hue counts: a strong pixel is pulled in.
    record.defringe.HueCurve = {};
    // The first call has left the field at hue -10 and chroma 20, so this pixel stands out in both
    // hue and strength.
    picture.C[5][6] = 90.f;
    picture.h[5][6] = 120.f;
    ImageOps(&record).reduceFringesAppearance(&picture, 2.0, 13);
    EXPECT_LT(picture.C[5][6], 60.f);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            ASSERT_GE(picture.h[y][x], -180.f);
            ASSERT_LE(picture.h[y][x], 180.f);
        }
    }
}

TEST_F(DefringeTest, ASampleThatIsNotANumberLeavesTheChroma)
{
    // The mean departure is then not a number: no pixel can be judged.
    LabPlanes lab(16, 12);
    fringedField(lab, 6);
    lab.a[5][7] = std::nanf("");
    const std::vector<float> before = samplesOf(lab);
    ImageOps(&record).reduceFringesLab(&lab, 2.0, 13);
    const std::vector<float> after = samplesOf(lab);
    // memcmp reads the same number of bytes from both vectors, so a difference in size has to stop
    // the test here.
    ASSERT_EQ(after.size(), before.size());
    // Compared as bytes because NaN is not equal to itself: comparing the vectors with == would
    // fail even on an untouched picture.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(float)), 0);
}
