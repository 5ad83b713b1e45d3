// Edge sharpening: the switches that leave the picture alone, a slow
// reference of one pass on L and on a chroma plane, lightness from L* 92 up
// kept, the two-pixel frame, passes as repeated single passes, and
// lightness-only mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/edgesharpeningrow.h"

#include "kxengine/filters/blurtestplane.h"

using namespace kxengine;

namespace {

// Without the two-pixel frame, 25 x 19 pixels remain to be sharpened. expectNear also uses kW to
// turn an index into coordinates, so it suits planes of this width only.
constexpr int kW = 29;
constexpr int kH = 23;

// Random texture over a diagonal step, so that every direction has edges
// and no comparison of the rules sits on a tie.
void fill(LabPlanes& lab)
{
    // The fixed seed makes two planes of equal size receive equal samples, which the test of
    // repeated passes depends on.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> texture(0.f, 40.f);
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            // L* stays between 20 and 90, below the ceiling of 92, so no pixel is skipped for its
            // lightness unless a test adds highlights. The chroma planes take both signs.
            lab.L[y][x] = 327.68f * (20.f + texture(rng) + (x + y > 25 ? 30.f : 0.f));
            lab.a[y][x] = 327.68f * (texture(rng) - 20.f);
            lab.b[y][x] = 327.68f * (2.f * texture(rng) - 50.f);
        }
    }
}

std::vector<float> plane(float* const* rows, int w, int h)
{
    std::vector<float> out;
    for (int y = 0; y < h; ++y) {
        // Goes through the row pointers, so it needs no assumption about how the rows lie in
        // memory.
        out.insert(out.end(), rows[y], rows[y] + w);
    }
    return out;
}

ProcessingSettings recordWith(double strength, int passes, bool lightnessOnly)
{
    ProcessingSettings record;
    record.edgeSharpening.Enabled = true;
    record.edgeSharpening.Strength = strength;
    record.edgeSharpening.Passes = passes;
    record.edgeSharpening.LightnessOnly = lightnessOnly;
    return record;
}

// One pass, written pixel by pixel in double from the rules.
std::vector<float> referencePass(const std::vector<float>& in, int W, int H, double strength, bool lightness)
{
    // Samples are stored as 327.68 times the L*, a* or b* value. The constants below, such as 92,
    // are in the unscaled units.
    auto P = [&](int x, int y) { return static_cast<double>(in[static_cast<std::size_t>(y) * W + x]) / 327.68; };
    // Sets how soon the correction reaches full strength: at a gradient of 8 for lightness and of
    // 3 for chroma.
    const double R = lightness ? 0.125 : 1.0 / 3.0;
    // Starting from a copy keeps the frame and skipped pixels as they were. Neighbours are read
    // from the input, so pixels already sharpened do not influence later ones.
    std::vector<float> out(in);
    // The estimates reach two pixels in each direction, so the outer two rows and columns cannot
    // be computed.
    for (int y = 2; y < H - 2; ++y) {
        for (int x = 2; x < W - 2; ++x) {
            const double c = P(x, y);
            if (lightness && c >= 92.0) {
                continue;
            }
            const double l = P(x - 1, y), r = P(x + 1, y), u = P(x, y - 1), d = P(x, y + 1);
            const double ul = P(x - 1, y - 1), ur = P(x + 1, y - 1), dl = P(x - 1, y + 1), dr = P(x + 1, y + 1);
            // The added 0.001 keeps the weights above zero on flat areas, where dA / dB would
            // otherwise be 0 / 0.
            const double wH = std::fabs(r - l) + 0.001, wV = std::fabs(d - u) + 0.001;
            // b0 is 1 when the horizontal and vertical differences are equal and falls as one
            // dominates: a gap of 18 gives 2 / 20 = 0.1.
            const double b0 = 2.0 / (std::fabs(wH - wV) + 2.0);
            const double dA = std::fabs(dr - ul) * b0 + 0.001, dB = std::fabs(dl - ur) * b0 + 0.001;
            // For lightness a gradient of 4 gives 0.5; from 8 on the result is capped at 1.
            const double v = std::min(1.0, std::hypot(r - l, d - u) * R);
            // Direction (ux, uy) through c with perpendicular (px, py).
            auto estimate = [&](int ux, int uy, int px, int py) {
                const double X = P(x - ux, y - uy), Y = P(x + ux, y + uy);
                const double XX = P(x - 2 * ux, y - 2 * uy), YY = P(x + 2 * ux, y + 2 * uy);
                const double p = P(x - px, y - py), q = P(x + px, y + py);
                const double pp = P(x - 2 * px, y - 2 * py), qq = P(x + 2 * px, y + 2 * py);
                // The product is squared, so the weight is never negative. It becomes 0 when n
                // equals the centre, one of the perpendicular neighbours or its own outer
                // neighbour.
                auto side = [&](double n, double nn) {
                    return std::fabs(nn - n) * std::pow((n - c) * (n - p) * (n - q), 2) *
                           std::sqrt(std::fabs((n - pp) * (n - qq)));
                };
                const double DX = side(X, XX), DY = side(Y, YY);
                // Only a centre strictly between its two neighbours lies on a slope that can be
                // steepened. A peak, a valley, a tie or a zero weight returns c, which also avoids
                // dividing by zero below.
                const bool between = std::min(X, Y) < c && c < std::max(X, Y);
                if (!between || DX <= 0 || DY <= 0) {
                    return c;
                }
                // Each neighbour is weighted by the other side's value, so the result leans
                // towards the side with the smaller one. With X = 10, Y = 20, DX = 1 and DY = 3
                // the mean is 50 / 4 = 12.5; for c = 12 and v = 0.5 the estimate is 12.25.
                return c + v * ((X * DY + Y * DX) / (DX + DY) - c);
            };
            const double eh = estimate(1, 0, 0, 1);
            const double ev = estimate(0, 1, 1, 0);
            const double ed = estimate(1, 1, 1, -1);
            const double ea = estimate(1, -1, 1, 1);
            const double hi = std::max(wH, wV), lo = std::min(wH, wV);
            // Where the weaker difference is between 5 and 45 percent of the stronger, only a
            // third of the strength applies. With hi = 10 and strength 80, lo = 2 gives 0.27 and
            // lo = 6 gives 0.8.
            const double s = (0.05 * hi < lo && lo < 0.45 * hi) ? strength / 300 : strength / 100;
            // Each estimate is weighted by the difference along its own direction. The diagonal
            // weights are reciprocal, for example 2 and 0.5, so their sum is at least 2 and the
            // divisor cannot vanish.
            const double mixed =
                (eh * wH + ev * wV + ed * dA / dB + ea * dB / dA) / (wH + wV + dA / dB + dB / dA);
            const double result = (c + s * (mixed - c)) * 327.68;
            // Lightness must not become negative, so its absolute value is stored; chroma keeps
            // its sign.
            out[static_cast<std::size_t>(y) * W + x] = static_cast<float>(lightness ? std::fabs(result) : result);
        }
    }
    return out;
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
    // A failed ASSERT_ leaves only this helper, not the calling test, but it does prevent reading
    // past the end of want. The tolerance of 0.05 is in stored units, about 0.00015 of an L* step.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i], want[i], 0.05f) << what << " at " << i % kW << ", " << i / kW;
    }
}

} // namespace

TEST(EdgeSharpening, TheFourLaneRowEqualsTheScalarOne)
{
    // Ties, the 92 ceiling and every remainder of four in the row length.
    blurtest::Plane P = blurtest::randomPlane(31, 9, 4, 60.f, 100.f);
    for (int x = 0; x < 31; x += 3) {
        // Every third sample copies its right neighbour to create ties. Column 30 has none, so it
        // copies itself.
        P.at(x, 4) = P.at(x + 1 < 31 ? x + 1 : x, 4);
        P.at(x, 5) = 92.f;
    }
    for (const bool lightness : {true, false}) {
        // The first value matches R in the reference, and 0.9 to 0.3 is the same three to one
        // ratio as its two strengths.
        const EdgeSharpeningPass pass{lightness ? 0.125f : 1.f / 3.f, 0.9f, 0.3f, lightness};
        // The end stops at 31 - 2 = 29 because the neighbours reach two columns further.
        for (int x1 = 6; x1 <= 29; ++x1) {
            for (int y = 2; y < 7; ++y) {
                // Both buffers start at -1, so a sample that one version writes outside the range,
                // or leaves out, shows up in the comparison.
                std::vector<float> fast(31, -1.f), slow(31, -1.f);
                edgeSharpenRow(P.rows(), y, 2, x1, pass, fast.data());
                edgeSharpenRowScalar(P.rows(), y, 2, x1, pass, slow.data());
                ASSERT_EQ(fast, slow) << (lightness ? "L" : "chroma") << ", row " << y << ", end " << x1;
            }
        }
    }
}

TEST(EdgeSharpening, DisabledOrStrengthZeroLeavesThePictureAlone)
{
    // Each pair sets one switch only: a usable strength with the group off, then the group on with
    // strength 0.
    for (const auto& [enabled, strength] : {std::pair{false, 50.0}, std::pair{true, 0.0}}) {
        ProcessingSettings record = recordWith(strength, 2, false);
        record.edgeSharpening.Enabled = enabled;
        ImageOps ops(&record);
        LabPlanes lab(kW, kH);
        fill(lab);
        const LabPlanes before(lab);
        ops.sharpenEdges(&lab);
        EXPECT_TRUE(std::equal(lab.data, lab.data + 3 * kW * kH, before.data));
    }
}

TEST(EdgeSharpening, OnePassMatchesASlowReferenceOnEveryPlane)
{
    const ProcessingSettings record = recordWith(80, 1, false);
    ImageOps ops(&record);
    LabPlanes lab(kW, kH);
    fill(lab);
    // Sharpening works in place, so the input for the reference has to be saved first.
    const LabPlanes before(lab);
    ops.sharpenEdges(&lab);

    const auto L = plane(before.L, kW, kH);
    const auto a = plane(before.a, kW, kH);
    const auto b = plane(before.b, kW, kH);
    expectNear(plane(lab.L, kW, kH), referencePass(L, kW, kH, 80, true), "L");
    expectNear(plane(lab.a, kW, kH), referencePass(a, kW, kH, 80, false), "a");
    expectNear(plane(lab.b, kW, kH), referencePass(b, kW, kH, 80, false), "b");
    // Guards against agreement by inaction: the planes must really have been changed.
    EXPECT_NE(plane(lab.L, kW, kH), L);
    EXPECT_NE(plane(lab.a, kW, kH), a);
}

TEST(EdgeSharpening, LightnessFromL92UpAndTheFrameAreKept)
{
    const ProcessingSettings record = recordWith(100, 3, true);
    ImageOps ops(&record);
    LabPlanes lab(kW, kH);
    fill(lab);
    // A band of highlights across the middle, textured too.
    for (int y = 9; y < 14; ++y) {
        for (int x = 0; x < kW; ++x) {
            // The remainder is 0 to 8, so the band covers L* 92 to 100.
            lab.L[y][x] = 327.68f * (92.f + static_cast<float>((x * 7 + y) % 9));
        }
    }
    const LabPlanes before(lab);
    ops.sharpenEdges(&lab);
    int changed = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const bool frame = x < 2 || y < 2 || x >= kW - 2 || y >= kH - 2;
            // Judged by the values before sharpening, and expected to hold through all three
            // passes.
            if (frame || before.L[y][x] / 327.68f >= 92.f) {
                ASSERT_EQ(lab.L[y][x], before.L[y][x]) << x << ", " << y;
            } else {
                ASSERT_GE(lab.L[y][x], 0.f);
                // Counts changed pixels. The interior of 475 less the band's 125 leaves 350
                // candidates, of which more than 50 have to change.
                changed += lab.L[y][x] != before.L[y][x];
            }
            // Lightness only: a and b untouched.
            ASSERT_EQ(lab.a[y][x], before.a[y][x]);
            ASSERT_EQ(lab.b[y][x], before.b[y][x]);
        }
    }
    EXPECT_GT(changed, 50);
}

TEST(EdgeSharpening, PassesAreSinglePassesInTurn)
{
    LabPlanes twice(kW, kH), once(kW, kH);
    fill(twice);
    fill(once);
    const ProcessingSettings two = recordWith(60, 2, false);
    const ProcessingSettings one = recordWith(60, 1, false);
    ImageOps opsTwo(&two), opsOne(&one);
    opsTwo.sharpenEdges(&twice);
    opsOne.sharpenEdges(&once);
    // Works on the output of the call before. The exact comparison requires that the two-pass run
    // carries nothing between passes beyond the stored floats.
    opsOne.sharpenEdges(&once);
    EXPECT_TRUE(std::equal(twice.data, twice.data + 3 * kW * kH, once.data));
}

TEST(EdgeSharpening, SmallPicturesAndFlatPlanes)
{
    const ProcessingSettings record = recordWith(100, 2, false);
    ImageOps ops(&record);
    // With a side of 4 or less, no pixel has two neighbours on both sides, so the frame covers the
    // whole picture.
    for (const auto& [w, h] : {std::pair{4, 30}, std::pair{30, 4}, std::pair{1, 1}}) {
        LabPlanes lab(w, h);
        fill(lab);
        const LabPlanes before(lab);
        ops.sharpenEdges(&lab);
        EXPECT_TRUE(std::equal(lab.data, lab.data + 3 * w * h, before.data)) << w << " x " << h;
    }
    LabPlanes flat(12, 12);
    // 9000 is about L* 27.5, so the ceiling does not exempt the lightness plane. No centre lies
    // strictly between equal neighbours, so only rounding may move a sample.
    std::fill(flat.data, flat.data + 3 * 144, 9000.f);
    ops.sharpenEdges(&flat);
    for (int i = 0; i < 3 * 144; ++i) {
        ASSERT_NEAR(flat.data[i], 9000.f, 0.01f);
    }
}
