// Sharpening of lightness: the switches that leave it alone, flat pictures,
// the four-point threshold on the difference, halo control, the flat-area
// blur, deconvolution and its damping, the mask view, and the appearance and
// spot variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/filters/contrastmask.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/tools/deconvolution.h"
#include "kxengine/tools/unsharpmask.h"

#include "kxengine/filters/blurtestplane.h"

using namespace kxengine;
using blurtest::Plane;

namespace {

using Shape = std::function<float(int x, int y)>;

// Writes through row pointers alone, so the same helper fills Plane, LabPlanes and
// AppearancePlanes rows.
void fillPlane(float** rows, int w, int h, const Shape& shape)
{
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rows[y][x] = shape(x, y);
        }
    }
}

// Copies w samples from each row pointer, so the result is packed with pixel (x, y) at index y * w
// + x, however the source rows are spaced. Several tests index their vectors by that rule.
std::vector<float> samples(float* const* rows, int w, int h)
{
    std::vector<float> out;
    for (int y = 0; y < h; ++y) {
        out.insert(out.end(), rows[y], rows[y] + w);
    }
    return out;
}

// Texture of every strength over a ramp.
Shape textured(unsigned seed)
{
    // The returned lambda shares ownership of the table, so the shape stays usable after this
    // function returns. One seed gives one table, which lets a test call textured(1) twice and
    // compare the two pictures exactly.
    auto noise = std::make_shared<std::vector<float>>(4096);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-2500.f, 2500.f);
    for (float& v : *noise) {
        v = d(rng);
    }
    // The modulo keeps the index inside the 4096 entries for non-negative coordinates. The lowest
    // possible sample is 9000 - 2500 = 6500, so the lightness stays positive.
    return [noise](int x, int y) { return 9000.f + 150.f * x + 90.f * y + (*noise)[(x * 61 + y * 17) % 4096]; };
}

// A vertical edge from 8000 to 24000, blurred with sigma 0.75 (a soft photo edge).
Plane softEdge(int w, int h)
{
    // The step lies between columns w / 2 - 1 and w / 2, so between 11 and 12 for a width of 24.
    // The blur runs in place, with the same rows as input and output.
    Plane p(w, h);
    fillPlane(p.rows(), w, h, [w](int x, int) { return x < w / 2 ? 8000.f : 24000.f; });
    gaussianFilterPlane(p.rows(), p.rows(), w, h, 0.75);
    return p;
}

// Sums the absolute distance of each pixel from the step that softEdge had before its blur. An
// ideal step gives 0, and a smaller sum means a sharper edge.
double distanceToStep(const Plane& p)
{
    double sum = 0.0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            sum += std::fabs(p.at(x, y) - (x < p.width / 2 ? 8000.f : 24000.f));
        }
    }
    return sum;
}

// The other fields keep their defaults, and expected values below rest on them, such as the amount
// of 200 in the threshold test.
SharpeningSettings enabledSharpening()
{
    SharpeningSettings s;
    s.Enabled = true;
    return s;
}

struct Lab {
    LabPlanes planes;
    Lab(int w, int h, const Shape& shape) : planes(w, h, true) { fillPlane(planes.L, w, h, shape); }
    std::vector<float> L() const { return samples(planes.L, planes.width, planes.height); }
};

// Builds a fresh picture and a default record on each call, so no call sees the result of an
// earlier one. The settings go in as an argument; the record is there because ImageOps takes a
// pointer to one.
std::vector<float> sharpened(int w, int h, const Shape& shape, const SharpeningSettings& s, bool showMask = false)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    Lab lab(w, h, shape);
    ops.sharpenLab(&lab.planes, s, showMask);
    return lab.L();
}

} // namespace

TEST(Sharpening, SwitchesThatLeaveTheLightnessAlone)
{
    struct Case {
        const char* name;
        int w, h;
        std::function<void(SharpeningSettings&)> set;
    };
    const Case cases[] = {
        {"disabled", 32, 24, [](SharpeningSettings& s) { s.Enabled = false; }},
        {"amount 0", 32, 24, [](SharpeningSettings& s) { s.Amount = 0; }},
        {"negative amount", 32, 24, [](SharpeningSettings& s) { s.Amount = -5; }},
        {"amount 0 with deconvolution", 32, 24, [](SharpeningSettings& s) { s.Amount = 0, s.Method = "rld"; }},
        {"deconvolution amount 0, no flat area", 32, 24,
         [](SharpeningSettings& s) { s.Method = "rld", s.DeconvAmount = 0; }},
        {"7 pixels wide", 7, 24, [](SharpeningSettings&) {}},
        {"7 pixels high", 32, 7, [](SharpeningSettings&) {}},
    };
    for (const Case& c : cases) {
        SharpeningSettings s = enabledSharpening();
        // The case starts from enabled default settings and changes one condition, so an untouched
        // picture can be put down to that condition.
        c.set(s);
        const Lab original(c.w, c.h, textured(1));
        // The comparison is exact: leaving the lightness alone means not a single sample may be
        // rewritten with a rounded value.
        EXPECT_EQ(sharpened(c.w, c.h, textured(1), s), original.L()) << c.name;
    }
    // The smallest size that is sharpened.
    EXPECT_NE(sharpened(8, 8, textured(1), enabledSharpening()), Lab(8, 8, textured(1)).L());
}

TEST(Sharpening, FlatPictureStaysFlat)
{
    struct Case {
        const char* name;
        std::function<void(SharpeningSettings&)> set;
    };
    const Case cases[] = {
        {"unsharp mask", [](SharpeningSettings&) {}},
        {"halo control", [](SharpeningSettings& s) { s.HalocontrolEnabled = true; }},
        {"only edges", [](SharpeningSettings& s) { s.OnlyEdges = true; }},
        {"flat-area blur", [](SharpeningSettings& s) { s.BlurRadius = 1.0; }},
        {"no contrast threshold", [](SharpeningSettings& s) { s.Contrast = 0; }},
        {"deconvolution", [](SharpeningSettings& s) { s.Method = "rld"; }},
        {"damped deconvolution", [](SharpeningSettings& s) { s.Method = "rld", s.DeconvDamping = 20; }},
    };
    for (const Case& c : cases) {
        SharpeningSettings s = enabledSharpening();
        c.set(s);
        // The blur and the deconvolution may round, hence the small tolerance. The ASSERT ends the
        // whole test at the first bad pixel instead of reporting up to 29 * 19 = 551 of them.
        for (const float v : sharpened(29, 19, [](int, int) { return 12000.f; }, s)) {
            ASSERT_NEAR(v, 12000.f, 0.01f) << c.name;
        }
    }
}

TEST(Sharpening, ThresholdShapesTheDifferenceFromTheBlur)
{
    // One pixel, blurred value 10000, mask 1 unless said; amount 200.
    struct Case {
        const char* name;
        float difference;
        float mask;
        bool rightPointsEqual;
        float expected;  // change of the pixel
    };
    const Case cases[] = {
        {"below the first point", 15.f, 1.f, false, 0.f},
        {"on the rising ramp", 50.f, 1.f, false, 2.f * 50.f * 0.5f},
        {"full response", 100.f, 1.f, false, 200.f},
        {"negative difference", -100.f, 1.f, false, -200.f},
        {"on the falling ramp", 1500.f, 1.f, false, 3000.f * 0.625f},
        {"at 2000", 2000.f, 1.f, false, 0.f},
        {"beyond 2000", 2600.f, 1.f, false, 0.f},
        {"at 2000 with equal right points", 2000.f, 1.f, true, 4000.f},
        {"beyond 2000 with equal right points", 3000.f, 1.f, true, 6000.f},
        {"half mask", 100.f, 0.5f, false, 100.f},
        {"no mask", 100.f, 0.f, false, 0.f},
    };
    for (const Case& c : cases) {
        // The change is amount / 100 * difference * response * mask. The response rises from 20 to
        // 80 and falls from 1200 to 2000. A difference of 50 gives (50 - 20) / 60 = 0.5, so 2 * 50
        // * 0.5 = 50. A difference of 1500 gives (2000 - 1500) / 800 = 0.625, so 3000 * 0.625 =
        // 1875.
        SharpeningSettings s = enabledSharpening();
        if (c.rightPointsEqual) {
            // With both right points equal there is no falling ramp, and large differences keep
            // the full response: 2000 gives 4000 instead of 0.
            s.Threshold.TopRight = s.Threshold.BottomRight;
        }
        // The destination starts as the source pixel itself, so destination minus source
        // afterwards is the change the mask made.
        Plane destination(1, 1, 10000.f + c.difference), blurred(1, 1, 10000.f), mask(1, 1, c.mask);
        const Plane source(destination);
        // The temporary copy of the source lives until the end of this statement, so its rows stay
        // valid for the whole call.
        applyUnsharpMask(destination.rows(), blurred.rows(), Plane(source).rows(), mask.rows(), 1, 1, s);
        EXPECT_NEAR(destination.at(0, 0) - source.at(0, 0), c.expected, 1e-3f) << c.name;
    }
}

TEST(Sharpening, FourLanesOfTheUnsharpMaskEqualOneAtATime)
{
    // An open gate sends every pixel through the one-at-a-time loop.
    const int w = 23, h = 5;
    // A width of 23 is five groups of four and a tail of three, so the grouped form has to handle
    // a remainder in each row.
    Plane source = blurtest::randomPlane(w, h, 1, 0.f, 32768.f);
    Plane blurred = blurtest::randomPlane(w, h, 2, 0.f, 32768.f);
    Plane mask = blurtest::randomPlane(w, h, 3, 0.f, 1.f);
    // The gate value 50 lies between the limits 8 and 92 that the appearance test uses, so it lets
    // each pixel be sharpened and the two forms can be compared.
    Plane open(w, h, 50.f);
    // Row 1 gets positive differences from 0 to 90 * 22 = 1980, which cross both ramps. The other
    // rows, apart from row 2, keep random differences.
    for (int x = 0; x < w; ++x) {
        // Differences around every point of the threshold.
        blurred.at(x, 1) = source.at(x, 1) - 90.f * x;
        // Here the blurred value is the larger one, so the differences are negative and sit at or
        // next to the points 20, 80, 1200 and 2000, where the response changes its formula.
        blurred.at(x, 2) = source.at(x, 2) + std::vector<float>{0.f, 20.f, 80.f, 1200.f, 2000.f}[x % 5];
    }
    // Both destinations start from the same noise, so a pixel written by only one of the two forms
    // shows up as a difference.
    Plane lanes = blurtest::randomPlane(w, h, 4, 0.f, 32768.f);
    Plane single(lanes);
    SharpeningSettings s = enabledSharpening();
    applyUnsharpMask(lanes.rows(), blurred.rows(), source.rows(), mask.rows(), w, h, s);
    applyUnsharpMask(single.rows(), blurred.rows(), source.rows(), mask.rows(), w, h, s, open.rows());
    // Comparing bytes is stricter than comparing floats, as it also tells 0 from -0.
    EXPECT_EQ(0, std::memcmp(lanes.samples.data(), single.samples.data(), sizeof(float) * lanes.samples.size()));
}

TEST(Sharpening, SteepensASoftEdge)
{
    SharpeningSettings s = enabledSharpening();
    s.Radius = 1.0;
    Plane edge = softEdge(24, 12);
    LabPlanes lab(24, 12, true);
    fillPlane(lab.L, 24, 12, [&edge](int x, int y) { return edge.at(x, y); });
    ProcessingSettings record;
    ImageOps(&record).sharpenLab(&lab, s, false);
    for (int y = 0; y < 12; ++y) {
        // Darker before the edge, brighter after it, flat sides untouched.
        EXPECT_LT(lab.L[y][11], edge.at(11, y) - 100.f) << y;
        EXPECT_GT(lab.L[y][12], edge.at(12, y) + 100.f) << y;
        // Columns 2 and 21 are more than nine pixels from the step, beyond the reach of the edge's
        // own blur and of the radius 1 used here.
        EXPECT_NEAR(lab.L[y][2], 8000.f, 0.5f) << y;
        EXPECT_NEAR(lab.L[y][21], 24000.f, 0.5f) << y;
    }
}

TEST(Sharpening, HaloControlLeavesTheFrameAndLimitsOvershoot)
{
    const Plane edge = softEdge(24, 12);
    const Shape shape = [&edge](int x, int y) { return edge.at(x, y); };
    SharpeningSettings plain = enabledSharpening();
    plain.Radius = 1.0;
    // A contrast of 0 makes the mask 1 everywhere, so the plain and the halo result differ through
    // halo control alone.
    plain.Contrast = 0;
    SharpeningSettings halo = plain;
    halo.HalocontrolEnabled = true;
    halo.HalocontrolAmount = 100;
    const std::vector<float> free = sharpened(24, 12, shape, plain);
    const std::vector<float> limited = sharpened(24, 12, shape, halo);
    const std::vector<float> original = Lab(24, 12, shape).L();

    // Without this the limits checked below could hold simply because nothing overshoots.
    EXPECT_GT(*std::max_element(free.begin(), free.end()), 24100.f);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 24; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 24 + x;
            // Halo control leaves a frame of two pixels as it was, here rows 0, 1, 10 and 11 and
            // columns 0, 1, 22 and 23. Columns 2 and 3 are inside the frame but get no range check
            // in this loop.
            if (y < 2 || y >= 10 || x < 2 || x >= 22) {
                EXPECT_EQ(limited[i], original[i]) << x << ", " << y;
            } else if (x >= 4) {
                // Nothing left beyond the smoothed neighbourhood's range.
                EXPECT_LE(limited[i], 24000.f + 0.01f) << x << ", " << y;
                EXPECT_GE(limited[i], 8000.f - 0.01f) << x << ", " << y;
            }
        }
    }

    // Keeping all of the overshoot is the plain unsharp mask inside the frame.
    halo.HalocontrolAmount = 0;
    // The amount says how much overshoot is taken away: 100 leaves none, 0 leaves it all. The
    // frame is left out of the comparison because the plain mask does sharpen it.
    const std::vector<float> kept = sharpened(24, 12, shape, halo);
    for (int y = 2; y < 10; ++y) {
        for (int x = 2; x < 22; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 24 + x;
            EXPECT_NEAR(kept[i], free[i], 0.01f) << x << ", " << y;
        }
    }
}

TEST(Sharpening, FlatAreaBlurStartsAtAQuarterPixel)
{
    // Faint noise stays below the contrast threshold: a flat area.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-30.f, 30.f);
    std::vector<float> noise(40 * 30);
    for (float& v : noise) {
        v = d(rng);
    }
    // The noise is captured by reference and indexed with a stride of 40, so this shape fits only
    // pictures 40 wide and at most 30 high, while the vector lives.
    const Shape shape = [&noise](int x, int y) { return 15000.f + noise[static_cast<std::size_t>(y) * 40 + x]; };
    SharpeningSettings s = enabledSharpening();
    s.BlurRadius = 0.0;
    const std::vector<float> none = sharpened(40, 30, shape, s);
    s.BlurRadius = 0.2;
    // 0.2 is below a quarter pixel, so the blur must not run at all and the result must match
    // radius 0 exactly.
    EXPECT_EQ(sharpened(40, 30, shape, s), none);

    // Standard deviation as the root of mean square minus squared mean. The sums are double
    // because the squares are near 2.25e8 while the variance of noise within 30 either way is only
    // about 300, which float sums would lose.
    auto spread = [](const std::vector<float>& v) {
        double sum = 0.0, squares = 0.0;
        for (const float x : v) {
            sum += x;
            squares += double(x) * x;
        }
        const double mean = sum / v.size();
        return std::sqrt(squares / v.size() - mean * mean);
    };
    s.BlurRadius = 1.0;
    EXPECT_LT(spread(sharpened(40, 30, shape, s)), 0.5 * spread(none));
}

TEST(Sharpening, AnyMethodButRldIsTheUnsharpMask)
{
    const std::vector<float> usm = sharpened(30, 20, textured(2), enabledSharpening());
    // The choice is made on the exact string "rld"; an empty, unknown or similar name falls back
    // to the unsharp mask.
    for (const char* method : {"", "USM", "rl", "deconvolution"}) {
        SharpeningSettings s = enabledSharpening();
        s.Method = method;
        EXPECT_EQ(sharpened(30, 20, textured(2), s), usm) << method;
    }
    SharpeningSettings rld = enabledSharpening();
    rld.Method = "rld";
    // Shows that the picture can tell the two methods apart, so the equalities above mean
    // something.
    EXPECT_NE(sharpened(30, 20, textured(2), rld), usm);
}

TEST(Sharpening, DeconvolutionWithoutIterationsOnlyLiftsNegativeLightness)
{
    SharpeningSettings s = enabledSharpening();
    s.Method = "rld";
    s.Contrast = 0;  // mask 1
    s.DeconvIterations = 0;
    s.DeconvAmount = 50;
    const Shape shape = [](int x, int y) { return (x + y) % 3 == 0 ? -400.f : 1000.f + 37.f * x; };
    const std::vector<float> out = sharpened(16, 12, shape, s);
    const std::vector<float> in = Lab(16, 12, shape).L();
    for (std::size_t i = 0; i < in.size(); ++i) {
        // With no iterations the outcome for -400 is halfway between the input and 0 at amount 50,
        // so -200. Samples from 0 up must come back exactly.
        EXPECT_EQ(out[i], in[i] < 0.f ? in[i] * 0.5f : in[i]) << i;
    }
}

TEST(Sharpening, DeconvolutionRestoresASoftEdge)
{
    const Plane edge = softEdge(32, 16);
    const Shape shape = [&edge](int x, int y) { return edge.at(x, y); };
    for (const int damping : {0, 10}) {
        SharpeningSettings s = enabledSharpening();
        s.Method = "rld";
        s.Contrast = 0;
        s.DeconvDamping = damping;
        // With the contrast at 0 the whole picture is deconvolved, so the summed distance measures
        // the method and not the mask.
        const std::vector<float> out = sharpened(32, 16, shape, s);
        Plane result(32, 16);
        result.samples = out;
        EXPECT_LT(distanceToStep(result), 0.6 * distanceToStep(edge)) << "damping " << damping;
    }
}

TEST(Sharpening, DampedRatioOfTheDeconvolution)
{
    struct Case {
        float observed, estimate, delta;
    };
    const Case cases[] = {
        {0.f, 100.f, 2.f},   {-5.f, 100.f, 2.f},   {100.f, 0.f, 2.f},      {100.f, -3.f, 2.f},
        {2000.f, 1000.f, 1.f}, {1000.f, 1000.f, 4.f}, {1000.f, 1000.5f, 10.f}, {1000.f, 1003.f, 100.f},
        {500.f, 480.f, 8.f},
    };
    for (const Case& c : cases) {
        // The ratio plane is both input and output: it enters holding the estimate and leaves
        // holding the damped ratio.
        Plane ratio(1, 1, c.estimate), observed(1, 1, c.observed);
        deconvolutionDamping(ratio.rows(), observed.rows(), c.delta, 1, 1);
        // An observed value or an estimate of 0 or less gives a ratio of 0, which also keeps the
        // logarithm and the division away from such input.
        double expected = 0.0;
        if (c.observed > 0.f && c.estimate > 0.f) {
            const double I = c.observed, B = c.estimate;
            // u measures how far estimate and observation are apart in units of delta. For 2000,
            // 1000 and delta 1 it is about 773, so there is no damping and the ratio is 2. For
            // 500, 480 and delta 8 it is about 0.013, and the ratio stays practically 1.
            const double u = 2.0 / (double(c.delta) * c.delta) * (I * std::log(I / B) - I + B);
            // The polynomial reaches 1 at u = 1, as 1 * (5 - 4) = 1, so the damping joins the
            // undamped range without a jump.
            const double damp = u > 1.0 ? 1.0 : std::pow(u, 4) * (5.0 - 4.0 * u);
            expected = 1.0 + (I - B) / B * damp;
        }
        EXPECT_NEAR(ratio.at(0, 0), expected, 2e-6) << c.observed << " / " << c.estimate << " delta " << c.delta;
    }
}

TEST(Sharpening, MaskViewShowsTheContrastMask)
{
    const Lab original(30, 20, textured(4));
    std::vector<float> mask(30 * 20);
    std::vector<float*> rows(20);
    for (int y = 0; y < 20; ++y) {
        // The row pointers look into the mask's buffer, so the vector must not be resized while
        // they are in use.
        rows[static_cast<std::size_t>(y)] = mask.data() + y * 30;
    }
    // This has to agree with the default contrast that enabledSharpening leaves in place, because
    // the masks are compared exactly.
    float threshold = 0.2f;
    contrastBlendMask(original.planes.L, rows.data(), 30, 20, threshold, false);
    const std::vector<float> shown = sharpened(30, 20, textured(4), enabledSharpening(), true);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // Scaling by 32768, a power of two, adds no rounding, so exact equality is a fair demand.
        EXPECT_EQ(shown[i], mask[i] * 32768.f) << i;
    }
}

TEST(Sharpening, OnlyEdgesSharpensFromTheFilteredPlane)
{
    SharpeningSettings s = enabledSharpening();
    const std::vector<float> plain = sharpened(30, 20, textured(5), s);
    s.OnlyEdges = true;
    const std::vector<float> edges = sharpened(30, 20, textured(5), s);
    // Two inequalities are needed: the result must differ from the plain mask and also from the
    // unsharpened picture, or a switch that turned sharpening off would pass.
    EXPECT_NE(edges, plain);
    EXPECT_NE(edges, Lab(30, 20, textured(5)).L());
}

TEST(Sharpening, AppearanceVariantGatesByLightnessAndSkipsTheFlatArea)
{
    const int w = 30, h = 20;
    ProcessingSettings record;
    record.sharpening = enabledSharpening();
    ImageOps ops(&record);
    const Shape lightness = textured(6);
    // J (0 .. 100) in vertical bands: 5, 50, 95, 50, 8, 92.
    const float bands[] = {5.f, 50.f, 95.f, 50.f, 8.f, 92.f};
    auto run = [&](const SharpeningSettings& s, std::vector<float>* blurred) {
        // sharpenAppearance takes no settings argument, so they go through the record that ops
        // points to and must be set before the call.
        record.sharpening = s;
        AppearancePlanes appearance(w, h);
        fillPlane(appearance.sh, w, h, lightness);
        fillPlane(appearance.J, w, h, [&bands](int x, int) { return bands[x / 5]; });
        // The scratch plane starts at -1 and is handed back so the test can see what the call left
        // there: the lightness blurred with sigma 0.5.
        Plane scratch(w, h, -1.f);
        ops.sharpenAppearance(&appearance, scratch.rows(), false);
        if (blurred) {
            *blurred = scratch.samples;
        }
        return samples(appearance.sh, w, h);
    };

    std::vector<float> blurred;
    const std::vector<float> out = run(enabledSharpening(), &blurred);
    Plane unblurred(w, h), expectedBlur(w, h);
    fillPlane(unblurred.rows(), w, h, lightness);
    gaussianFilterPlane(unblurred.rows(), expectedBlur.rows(), w, h, 0.5);
    EXPECT_EQ(blurred, expectedBlur.samples);

    int changedInGate = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float J = bands[x / 5];
            const float before = lightness(x, y);
            const float after = out[static_cast<std::size_t>(y) * w + x];
            // The gate is open strictly between 8 and 92, so the bands at exactly 8 and 92 must
            // stay untouched like those at 5 and 95.
            if (J > 8.f && J < 92.f) {
                changedInGate += after != before;
            } else {
                EXPECT_EQ(after, before) << x << ", " << y;
            }
        }
    }
    // Two bands of five columns are inside the gate, 2 * 5 * 20 = 200 pixels, and more than half
    // must change.
    EXPECT_GT(changedInGate, 100);

    SharpeningSettings flatArea = enabledSharpening();
    flatArea.BlurRadius = 1.5;
    EXPECT_EQ(run(flatArea, nullptr), out);

    // Halo control ignores the gate.
    SharpeningSettings halo = enabledSharpening();
    halo.HalocontrolEnabled = true;
    const std::vector<float> haloOut = run(halo, nullptr);
    int changedOutside = 0;
    for (int y = 2; y < h - 2; ++y) {
        // Columns 2 to 4 belong to the band with J = 5, which the gate would keep out. Starting at
        // 2 also avoids the frame that halo control leaves alone.
        for (int x = 2; x < 5; ++x) {
            changedOutside += haloOut[static_cast<std::size_t>(y) * w + x] != lightness(x, y);
        }
    }
    EXPECT_GT(changedOutside, 0);
}

TEST(Sharpening, SpotDeconvolvesIntoItsDestination)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    Plane source = softEdge(32, 16);
    // Smaller than one tile of the automatic threshold: the mask is 1.
    const Plane original(source);
    Plane buffer(32, 16), destination(32, 16, -7.f);

    // With 0 in the amount's place the call returns without writing, so the destination keeps its
    // marker of -7.
    ops.sharpenSpot(source.rows(), buffer.rows(), 32, 16, destination.rows(), 0, 0.75, 30, 0, 20, 0.2, 1);
    EXPECT_TRUE(std::all_of(destination.samples.begin(), destination.samples.end(), [](float v) { return v == -7.f; }));

    // The same call with 100 in that place fills the destination, while the source must stay as it
    // was.
    ops.sharpenSpot(source.rows(), buffer.rows(), 32, 16, destination.rows(), 0, 0.75, 30, 100, 20, 0.2, 1);
    EXPECT_EQ(source.samples, original.samples);
    EXPECT_LT(distanceToStep(destination), 0.6 * distanceToStep(source));
}
