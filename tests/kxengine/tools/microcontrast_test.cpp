// Micro-contrast: the switches that leave the plane alone and print nothing,
// the two diagnostic lines, the untouched frame, a slow reference of the
// whole kernel at uniformity 5, the tone limits near white, the uniformity
// outside its table, and the Lab and appearance entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

#include "kxengine/filters/blurtestplane.h"

using namespace kxengine;
using blurtest::Plane;

namespace {

class MicroContrast : public ::testing::Test {
protected:
    // gtest calls this once before the first test of the suite, so each test can build its
    // ImageOps on an initialised engine.
    static void SetUpTestSuite() { initialiseEngine(); }
};

// Lightness texture over lo .. hi (L* units), engine scale.
Plane texture(int w, int h, unsigned seed, float lo, float hi)
{
    // Planes hold L* times 327.68, so L* 100 is 32768. Scaling the bounds here lets the tests
    // state their ranges in L*.
    return blurtest::randomPlane(w, h, seed, lo * 327.68f, hi * 327.68f);
}

ProcessingSettings recordWith(double strength, double contrast, bool small, int uniformity = 5)
{
    ProcessingSettings record;
    record.microContrast.Enabled = true;
    record.microContrast.Strength = strength;
    record.microContrast.Contrast = contrast;
    record.microContrast.Matrix3x3 = small;
    record.microContrast.Uniformity = uniformity;
    return record;
}

// Boosts the plane in place and returns what was printed meanwhile. gtest allows one stdout
// capture at a time, so a caller must not have a capture of its own open.
std::string run(const ProcessingSettings& record, Plane& plane)
{
    ImageOps ops(&record);
    testing::internal::CaptureStdout();
    ops.boostMicroContrast(plane.rows(), plane.width, plane.height);
    return testing::internal::GetCapturedStdout();
}

// Uniformity column 5 of the weight table, written out: tone rows 0 .. 10
// and edge rows 11 .. 16.
constexpr float kTone5[11] = {0.008f, 0.05f, 0.13f, 0.15f, 0.25f, 0.3f, 0.4f, 0.6f, 0.8f, 0.9f, 1.f};
constexpr float kEdge5[6] = {0.4f, 0.6f, 0.85f, 0.9f, 1.05f, 1.4f};

// The checks go from the ends of the scale inwards and the first hit wins: 93 fails the first,
// passes the second and gets 0.6. The comparisons are strict, so exactly 95 gets 0.6 as well, and
// 50 falls through to 1.4.
float edgeWeight5(float v)
{
    // Rows 11 .. 16 by how far v lies from the middle.
    if (v > 95.f || v < 5.f) return kEdge5[0];
    if (v > 90.f || v < 10.f) return kEdge5[1];
    if (v > 80.f || v < 20.f) return kEdge5[2];
    if (v > 70.f || v < 30.f) return kEdge5[3];
    if (v > 60.f || v < 40.f) return kEdge5[4];
    return kEdge5[5];
}

// The bounds fall, and the first one that v exceeds picks the row: 85 does not exceed 87 but does
// exceed 83, so it takes row 5, weight 0.3. Row -1 marks the weight 0 above 98, and values of 5 or
// less run off the end to 0 too.
float brighten5(float v)
{
    const float bounds[] = {98, 95, 92, 90, 87, 83, 80, 75, 70, 63, 42, 37, 30, 25, 20, 17, 13, 10, 5};
    const int rows[] = {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 1};
    for (int i = 0; i < 19; ++i) {
        if (v > bounds[i]) return rows[i] < 0 ? 0.f : kTone5[rows[i]];
    }
    return 0.f;
}

// Here the bounds rise and the first one above v picks the row: 50 passes 37, stops at 58 and
// takes row 10, weight 1. From 95 upwards no bound matches and the weight is 0, which is why light
// tones are never darkened.
float darken5(float v)
{
    const float bounds[] = {2, 5, 8, 10, 13, 17, 20, 25, 30, 37, 58, 63, 70, 75, 80, 83, 87, 90, 95};
    const int rows[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 1};
    for (int i = 0; i < 19; ++i) {
        if (v < bounds[i]) return kTone5[rows[i]];
    }
    return 0.f;
}

// The whole kernel, one pixel at a time in double, from the copy P (L*)
// and the mask.
std::vector<float> reference(const Plane& in, const Plane& mask, double strength, bool small)
{
    const int W = in.width, H = in.height;
    const int k = small ? 1 : 2;
    // Strength 30 gives 0.02 for the 5 x 5 window and 30 * 2.7 / 1500 = 0.054 for the 3 x 3 one.
    const double a = (small ? strength * 2.7 : strength) / 1500.0;
    auto P = [&](int x, int y) { return static_cast<double>(in.at(x, y)) / 327.68; };
    // Starting from a copy of the input leaves the frame of k pixels, which the loops skip, at its
    // original values. Neighbours are read from the input, so no result feeds into another pixel.
    std::vector<float> out(in.samples);
    for (int y = k; y < H - k; ++y) {
        for (int x = k; x < W - k; ++x) {
            const double v = P(x, y);
            double lap = 0, diag = 0, axis2 = 0, knight = 0, corners = 0;
            for (int dy = -k; dy <= k; ++dy) {
                for (int dx = -k; dx <= k; ++dx) {
                    const int ax = std::abs(dx), ay = std::abs(dy);
                    const double n = P(x + dx, y + dy);
                    // Neighbours are summed by distance from the centre: 4 at 1, 4 at the square
                    // root of 2, 4 at 2, 8 a knight's move away and 4 in the far corners. The
                    // centre itself matches no branch.
                    if (ax + ay == 1) lap += n;
                    else if (ax == 1 && ay == 1) diag += n;
                    else if ((ax == 2 && ay == 0) || (ax == 0 && ay == 2)) axis2 += n;
                    else if (ax + ay == 3) knight += n;
                    else if (ax == 2 && ay == 2) corners += n;
                }
            }
            double g2 = std::pow(P(x + 1, y) - P(x - 1, y), 2) + std::pow(P(x, y + 1) - P(x, y - 1), 2);
            double sharp = v + a * (4 * v - lap) + a * std::sqrt(2.0) * (4 * v - diag);
            if (k == 2) {
                g2 += std::pow(P(x + 2, y) - P(x - 2, y), 2) + std::pow(P(x, y + 2) - P(x, y - 2), 2);
                // This is the sum of the outer ring's weights: 4 axis pixels at 1, 8 knight pixels
                // and 4 corners. Taking v that many times makes the term vanish where the window
                // is flat.
                const double centre = 4 + 8 * std::sqrt(1.25) + 4 * std::sqrt(2.0);
                sharp += 2 * a * (centre * v - axis2 - std::sqrt(1.25) * knight - std::sqrt(2.0) * corners);
            }
            sharp = std::max(0.0, sharp);
            // Local contrast on a scale that stops at 1. In the 3 x 3 window a horizontal
            // difference of 4 with no vertical one gives 4 / 8 = 0.5.
            const double c = std::min(1.0, std::sqrt(g2) / (k == 1 ? 8.0 : 16.0));
            bool limited = false;
            for (int i = y - k; i <= y + k && !limited; ++i) {
                for (int j = x - k; j <= x + k && !limited; ++j) {
                    const double n = P(j, i);
                    // Only the first neighbour in row order that lies strictly between the old and
                    // the sharpened value limits the overshoot, so the scan order is part of the
                    // result. With v 50, sharp 60 and a neighbour of 56 the value becomes 56 +
                    // 0.75 * 4 = 59.
                    if ((v < n && n < sharp) || (sharp < n && n < v)) {
                        sharp = n + 0.75 * (sharp - n);
                        limited = true;
                    }
                }
            }
            // The weight pulls the sharpened value back towards v, so strong edges gain least.
            // Contrast 0.5 at a middle tone gives 0.5 * 1.4 = 0.7 and leaves 0.3 of the change;
            // weight 1 leaves none.
            const double w = std::min(1.0, c * edgeWeight5(static_cast<float>(v)));
            sharp += w * (v - sharp);
            const double p = in.at(x, y);
            const double m = mask.at(x, y);
            double result = p;
            if (sharp > v) {
                // Applied as a ratio to the plane's own value: v 50 and sharp 55 give f = 0.1, and
                // with tone weight 1 and full mask p grows by a tenth. The cap at 1.7 also holds
                // when v is 0 and the ratio is infinite.
                const double f = std::min(sharp / v, 1.7) - 1;
                result = p + ((brighten5(static_cast<float>(v)) * f + 1) * p - p) * m;
            } else if (v / sharp > 1) {
                // Darkening divides instead: v 50 and sharp 40 give f = 0.25, so p / 1.25. A sharp
                // of 0 gives an infinite ratio that the cap brings to 1.7, while 0 / 0 fails the
                // test above and leaves p as it was.
                const double f = std::min(v / sharp, 1.7) - 1;
                result = p + (p / (darken5(static_cast<float>(v)) * f + 1) - p) * m;
            }
            out[static_cast<std::size_t>(y) * W + x] = static_cast<float>(result);
        }
    }
    return out;
}

} // namespace

TEST_F(MicroContrast, SwitchesThatLeaveThePlaneAloneAndPrintNothing)
{
    struct Case {
        const char* name;
        bool enabled;
        double strength;
        double contrast;
    };
    const Case cases[] = {
        {"disabled", false, 20, 20},
        {"contrast exactly 100", true, 20, 100},
        {"strength below 1", true, 0.99, 20},
        {"strength not a number", true, std::nan(""), 20},
    };
    for (const Case& c : cases) {
        ProcessingSettings record = recordWith(c.strength, c.contrast, false);
        record.microContrast.Enabled = c.enabled;
        Plane plane = texture(20, 16, 3, 10, 90);
        const std::vector<float> before = plane.samples;
        EXPECT_EQ(run(record, plane), "") << c.name;
        EXPECT_EQ(plane.samples, before) << c.name;
    }
}

TEST_F(MicroContrast, PrintsItsAmountAndTheUniformityItUses)
{
    struct Case {
        bool small;
        int uniformity;
        const char* lines;
    };
    // The amounts are 20 / 1500 = 0.013333 and 20 * 2.7 / 1500 = 0.036. The last two rows expect
    // the clamped uniformity in the printed line, not the requested one.
    const Case cases[] = {
        {false, 5, "Micro-contrast amount 0.013333\nMicro-contrast uniformity 5\n"},
        {true, 5, "Micro-contrast amount 0.036000\nMicro-contrast uniformity 5\n"},
        {false, -4, "Micro-contrast amount 0.013333\nMicro-contrast uniformity 0\n"},
        {false, 1000, "Micro-contrast amount 0.013333\nMicro-contrast uniformity 10\n"},
    };
    for (const Case& c : cases) {
        Plane plane = texture(12, 12, 1, 20, 80);
        EXPECT_EQ(run(recordWith(20, 20, c.small, c.uniformity), plane), c.lines);
    }
}

TEST_F(MicroContrast, MatchesASlowReferenceAndKeepsTheFrame)
{
    for (const bool small : {false, true}) {
        for (const double contrast : {0.0, 20.0}) {
            const Plane original = texture(31, 27, small ? 11 : 12, 2, 99);
            Plane mask(31, 27);
            float threshold = static_cast<float>(contrast / 100.0);
            Plane lightness(original);
            // The reference gets its mask from the engine's own function, so the comparison below
            // is about the kernel and not about how the mask is made. The mask is built from a
            // copy, which keeps the original for the comparisons.
            contrastBlendMask(lightness.rows(), mask.rows(), 31, 27, threshold, false);
            const std::vector<float> expected = reference(original, mask, 30, small);

            Plane plane(original);
            run(recordWith(30, contrast, small), plane);
            const int k = small ? 1 : 2;
            int changed = 0;
            for (int y = 0; y < 27; ++y) {
                for (int x = 0; x < 31; ++x) {
                    const float want = expected[static_cast<std::size_t>(y) * 31 + x];
                    const bool frame = x < k || y < k || x >= 31 - k || y >= 27 - k;
                    if (frame) {
                        ASSERT_EQ(plane.at(x, y), original.at(x, y)) << x << ", " << y;
                        continue;
                    }
                    // The tolerance is relative, 0.2 at a value of 20000, because the reference
                    // works in double; it never drops below 1e-5.
                    ASSERT_NEAR(plane.at(x, y), want, 1e-5f * std::max(1.f, std::fabs(want)))
                        << (small ? "3x3 " : "5x5 ") << contrast << " at " << x << ", " << y;
                    changed += plane.at(x, y) != original.at(x, y);
                }
            }
            // Without this count a kernel that did nothing could hide behind small expected
            // changes. The frame leaves 29 * 25 = 725 pixels in the 3 x 3 case and 27 * 23 = 621
            // in the 5 x 5 one.
            EXPECT_GT(changed, 100);
        }
    }
}

// The 5 x 5 high-pass sums to zero only to its constants' seven digits.
TEST_F(MicroContrast, AFlatPlaneStaysFlat)
{
    for (const bool small : {false, true}) {
        Plane plane(16, 16, 15000.f);
        run(recordWith(100, 0, small), plane);
        for (float v : plane.samples) {
            ASSERT_NEAR(v, 15000.f, 0.01f);
        }
    }
}

TEST_F(MicroContrast, NearWhiteNothingDarkensAndAbove98NothingBrightens)
{
    Plane plane = texture(40, 40, 7, 95.f, 100.f);
    const Plane before(plane);
    run(recordWith(100, 0, false), plane);
    int brightened = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const float v = before.at(x, y) / 327.68f;
            ASSERT_GE(plane.at(x, y), before.at(x, y)) << x << ", " << y;
            if (v > 98.f) {
                // Exact equality is possible because a tone weight of 0 makes the factor exactly
                // 1.
                ASSERT_EQ(plane.at(x, y), before.at(x, y)) << x << ", " << y;
            }
            brightened += plane.at(x, y) > before.at(x, y);
        }
    }
    EXPECT_GT(brightened, 50);
}

TEST_F(MicroContrast, UniformityOutsideItsTableUsesTheNearestColumn)
{
    const Plane original = texture(24, 20, 5, 5, 95);
    for (const auto& [outside, inside] : {std::pair{-3, 0}, std::pair{11, 10}, std::pair{1 << 30, 10}}) {
        Plane a(original), b(original);
        run(recordWith(40, 0, false, outside), a);
        run(recordWith(40, 0, false, inside), b);
        EXPECT_EQ(a.samples, b.samples) << outside;
        // Equal results would prove little if both runs had left the plane alone, so the boost
        // must also have changed something.
        EXPECT_NE(a.samples, original.samples) << outside;
    }
}

TEST_F(MicroContrast, LabAndAppearanceEntriesWorkOnTheirLightnessPlaneOnly)
{
    const ProcessingSettings record = recordWith(40, 0, false);
    ImageOps ops(&record);
    const Plane original = texture(18, 14, 9, 10, 90);

    Plane expected(original);
    // One capture spans all three calls, which keeps their diagnostic lines out of the test
    // output; the text is dropped.
    testing::internal::CaptureStdout();
    ops.boostMicroContrast(expected.rows(), 18, 14);

    LabPlanes lab(18, 14);
    AppearancePlanes appearance(18, 14);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 18; ++x) {
            lab.L[y][x] = appearance.sh[y][x] = original.at(x, y);
            // The other planes get ramps, by column in Lab and by row in the appearance planes, so
            // a write to one of the planes compared below shows up as a changed value.
            lab.a[y][x] = lab.b[y][x] = 100.f * x;
            appearance.J[y][x] = appearance.C[y][x] = appearance.h[y][x] = 7.f * y;
        }
    }
    ops.boostMicroContrastLab(&lab);
    ops.boostMicroContrastAppearance(&appearance);
    testing::internal::GetCapturedStdout();
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 18; ++x) {
            ASSERT_EQ(lab.L[y][x], expected.at(x, y));
            ASSERT_EQ(appearance.sh[y][x], expected.at(x, y));
            ASSERT_EQ(lab.a[y][x], 100.f * x);
            ASSERT_EQ(lab.b[y][x], 100.f * x);
            ASSERT_EQ(appearance.J[y][x], 7.f * y);
            ASSERT_EQ(appearance.C[y][x], 7.f * y);
        }
    }
}
