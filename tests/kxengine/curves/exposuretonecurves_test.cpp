/*
 * Checks the builders of the exposure, shadow, tone and user curve tables against formulas worked
 * out again here in double precision. A test fills an ExposureSettings, sends it with a histogram
 * through build() into an ExposureTables, and compares the entries with toeReference,
 * decodeReference or a DiagonalCurve made from points computed by hand. The highlight and shadow
 * tables hold factors, whereas the tone table holds output values. Some tests deliberately fill
 * tables with old contents or build twice into the same ones, because a build must not let earlier
 * results through. The reference values read the engine's encode tables, so the fixture has the
 * colour tables set up before the first test.
 */
#include "kxengine/curves/exposuretonecurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/curves/diagonalcurve.h"
#include "tonecurvetesting.h"

using namespace kxengine;
using tonecurvetesting::FunctionCurve;

namespace {

// The base shape of toes, with the library's pow instead of the engine's.
double toeShape(double x, double m1, double m2)
{
    // The curve runs from (0, 0) to (1, 1) with slope m1 at the top, and this k makes its second
    // derivative 0 there, so it joins a straight line smoothly. It needs m1 of at least 1 and m2
    // below 1. For m1 = 2 and m2 = 0, k is 1 and l is 3, so x = 0.5 gives 1.5 × 0.125 = 0.1875.
    const double k = std::sqrt((m1 - 1) * (m1 - m2) / 2) / (1 - m2);
    const double l = (m1 - m2) / (1 - m2) + k;
    return m2 * x + (1 - m2) * (2 - std::pow(x, k)) * std::pow(x, l);
}

// The black-point toe from its definition.
double toeReference(double x, double b, double s)
{
    if (b == 0) {
        return x;
    }
    if (b < 0) {
        // For a negative b the upper half is a line of slope 1 + b through (0.5, y) and (1, 1).
        // With b = -0.2, y is 0.6 and the slope 0.8, so white gives 0.6 + 0.5 × 0.8 = 1.
        const double k = 1 + b, y = (1 + b) / 2 - b;
        if (x > 0.5) {
            return y + (x - 0.5) * k;
        }
        // The lower half is rescaled so that u runs from 0 to 1, and m is the line's slope in
        // those units. A larger s lowers x1 and so shortens the part that bends.
        const double u = 2 * x, x1 = (2 - s) / 1.5 + 0.00001, m = ((1 + b) / 2) / y;
        if (u > x1 || 2 - s < 0.001) {
            return y * (1 - m * (1 - u));
        }
        // At u = x1 the w term is 0 and the bracket equals the line's 1 - m(1 - x1), so the two
        // parts meet. At u = 0 w is 1 and everything cancels, so black stays at 0 even though the
        // tones above it are lifted.
        const double w = 1 - u / x1;
        return y * (m * (u - x1) + (1 - (1 - x1) * m) - std::pow(w, 4) * (1 - m));
    }
    // For a positive b the upper part is the line through (b, 0) and (1, 1), used down to the
    // point (m, 0.25). With b = 0.2, k is 1.25 and m is 0.4.
    const double k = 1 / (1 - b), m = b + (1 - b) / 4, y = 0.25;
    if (x > m) {
        return y + (x - m) * k;
    }
    // u measures the way down from m towards 0 as a fraction of m. In those units the line's slope
    // is (1 + 3b) / (1 - b), which is above 1 for a positive b below 1, as toeShape requires.
    const double u = 1 - x / m, slope = k * m / y;
    // Going down from m: first the line, then a curve of width s, then black. For b = 0.2 and s =
    // 0.5, x = 0.2 gives u = 0.5, x1 = 0.25 and v = 0.5. With s = 0 one of the first two returns
    // applies, so the division by s is not reached.
    if (s <= 1) {
        const double x1 = (1 - s) / slope;
        if (u >= x1 + s) {
            return 0;
        }
        if (u < x1) {
            return y * (1 - slope * u);
        }
        const double v = 1 - (u - x1) / s;
        return v == 0 ? 0 : y * s * toeShape(v, slope, 0);
    }
    // Beyond s = 1 the curve fills the whole stretch below m and starts with a slope above 0. The
    // tests go up to s = 1.5, which keeps 2(s - 1) / slope under 1 and so toeShape's divisor above
    // 0.
    return x == 0 ? 0 : y * toeShape(x / m, slope, 2 * (s - 1) / slope);
}

// 65535 times the builder's decode of an encoded value.
double decodeReference(double x)
{
    // The sRGB decode, linear near black and a power above, computed without the engine's tables
    // so that an error in them would show.
    return 65535 * (x <= 0.03928573 ? x / 12.923217 : std::pow((x + 0.055) / 1.055, 2.4));
}

// The same construction with a different offset and exponent, for the tone table of the spot
// builder.
double gamma22DecodeReference(double x)
{
    return 65535 * (x <= 0.07819672 ? x / 4.6693664 : std::pow((x + 0.0954) / 1.0954, 2.22));
}

// Takes the encoded value from the engine's table instead of a formula, so the table must have
// been initialised before this is called.
double encodedAt(int i)
{
    return ColorMath::srgbEncodeUnitTable.data[i];
}

// Everything one exposure build writes.
struct ExposureTables {
    // The three float tables start without defined contents, while the histogram starts at 0.
    // Tests that want leftovers write them in before calling build().
    LUTf highlight{65536};
    LUTf shadow{65536};
    LUTf tone{65536};
    LUTu preCurve{256, 0, true};
    ToneCurve custom1;
    ToneCurve custom2;
};

// The defaults are the neutral setting, so a test sets only the fields it is about. Exposure
// counts in stops; the compressions, brightness and contrast are given on a scale of 100.
struct ExposureSettings {
    double ecomp = 0, black = 0, hlcompr = 0, hlcomprthresh = 0, shcompr = 0, brightness = 0, contrast = 0;
    std::vector<double> list1, list2;
    int skip = 1;
};

// Keeps the long argument list in one place. The first seven arguments are all doubles, so two
// swapped ones would compile without a warning.
void build(const ExposureSettings& s, const LUTu& histogram, ExposureTables& t)
{
    buildExposureToneCurves(s.ecomp, s.black, s.hlcompr, s.hlcomprthresh, s.shcompr, s.brightness, s.contrast,
                            s.list1, s.list2, histogram, t.highlight, t.shadow, t.tone, t.preCurve, t.custom1,
                            t.custom2, s.skip);
}

// Bins not named stay 0, and an empty list gives a histogram without any counts. Indices must lie
// in 0 to 65535, as they are not checked, and a bin named twice keeps the last count instead of
// the sum.
LUTu histogramWith(std::initializer_list<std::pair<int, unsigned>> bins)
{
    LUTu h(65536, 0, true);
    for (const auto& bin : bins) {
        h.data[bin.first] = bin.second;
    }
    return h;
}

// A tone curve sampled on encoded values, from an independent double path.
void expectEncodedCurve(const LUTf& table, const std::function<double(double)>& curve, const char* what)
{
    // A failed assertion in here leaves only this helper; the calling test carries on with its
    // next statement.
    ASSERT_EQ(table.getSize(), 65536u) << what;
    for (int i = 0; i < 65536; i += 61) {
        // The curve is clamped to 0 to 1 before decoding, so control points that overshoot can't
        // produce an expected value outside the table's range.
        const double want = decodeReference(std::min(std::max(curve(encodedAt(i)), 0.0), 1.0));
        ASSERT_NEAR(table.data[i], want, 0.05 + 2e-5 * want) << what << " at " << i;
    }
}

class ExposureToneCurvesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tonecurvetesting::ensureColourTables(); }
};

} // namespace

TEST_F(ExposureToneCurvesTest, NeutralSettingsGiveIdentityTablesAndNoCurves)
{
    ExposureTables t;
    // Puts counts and a curve into the outputs first. The checks at the end then show that the
    // build cleared them, not that they were never filled.
    std::fill_n(t.preCurve.data, 256, 5u);
    t.custom1.sampleCurve(FunctionCurve([](double x) { return x * x; }), 0.f);
    build(ExposureSettings{}, histogramWith({{1000, 3}, {40000, 9}}), t);

    EXPECT_EQ(t.highlight.getClip(), LUT_CLIP_BELOW);
    EXPECT_EQ(t.shadow.getClip(), LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        // A factor of 1 leaves a sample alone, while the neutral tone table maps each value to
        // itself. The latter goes through an encode and a decode, hence a tolerance instead of
        // equality.
        ASSERT_EQ(t.highlight.data[i], 1.f) << i;
        ASSERT_EQ(t.shadow.data[i], 1.f) << i;
        ASSERT_NEAR(t.tone.data[i], i, 0.02 + 2e-6 * i) << i;
    }
    EXPECT_FALSE(t.custom1.lutToneCurve);
    EXPECT_FALSE(t.custom2.lutToneCurve);
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(t.preCurve.data[k], 0u) << k;
    }
}

TEST_F(ExposureToneCurvesTest, HighlightCurveIsTheExposureBentAboveTheShoulder)
{
    struct Row {
        const char* name;
        double ecomp, hlcompr, threshold;
    };
    const Row rows[] = {
        {"plus one EV, no compression", 1, 0, 0},
        {"full compression from the bottom", 0, 100, 0},
        {"plus one EV, half compression above half", 1, 50, 50},
        {"minus one EV", -1, 80, 30},
        {"threshold at the top", 0.5, 60, 100},
    };
    for (const Row& row : rows) {
        ExposureSettings s;
        s.ecomp = row.ecomp;
        s.hlcompr = row.hlcompr;
        s.hlcomprthresh = row.threshold;
        ExposureTables t;
        build(s, histogramWith({{100, 1}}), t);

        const double a = std::pow(2.0, row.ecomp);
        // Brightening strengthens the compression: 50 at plus one stop gives 50 × 2 / 100 = 1. A
        // negative exposure counts as 0 here.
        const double comp = row.hlcompr * (std::max(row.ecomp, 0.0) + 1) / 100;
        // The shoulder is a share of the input range that exposure brings up to 65536. At plus one
        // stop and threshold 50 it is 0.25 × 32768 + 0.1 = 8192.1, so entry 8192 still holds the
        // plain factor and 8193 is the first to bend.
        const double shoulder = row.threshold / 200 * (a > 1 ? 65536 / a : 65536) + 0.1;
        for (int i = 0; i < 65536; ++i) {
            double want = a;
            if (comp > 0 && i >= std::floor(shoulder + 1)) {
                const double r = (i - shoulder) * comp / (65536 - shoulder);
                // For small r this tends to a, so the factor leaves the flat part without a step
                // and falls from there. In the row with plus one stop and half compression it ends
                // near ln 3, about 1.099, instead of 2.
                want = std::log(1 + r * a) / r;
            }
            ASSERT_NEAR(t.highlight.data[i], want, 2e-6 * a) << row.name << " at " << i;
            if (i > 0) {
                ASSERT_LE(t.highlight.data[i], t.highlight.data[i - 1]) << row.name << " at " << i;
            }
        }
    }

    ExposureSettings s;
    s.hlcompr = 100;
    ExposureTables t;
    build(s, histogramWith({{100, 1}}), t);
    // Full compression with threshold 0 puts the shoulder at 0.1, so entry 1 has r = 0.9 /
    // 65535.9. At the last entry r is almost 1, which gives ln 2.
    const double r1 = 0.9 / 65535.9;
    EXPECT_NEAR(t.highlight.data[1], std::log(1 + r1) / r1, 1e-6);
    EXPECT_NEAR(t.highlight.data[65535], std::log(2.0), 1e-4);
}

TEST_F(ExposureToneCurvesTest, NegativeHighlightThresholdBendsFromTheFirstEntry)
{
    ExposureSettings s;
    s.hlcompr = 70;
    s.hlcomprthresh = -100;
    ExposureTables t;
    build(s, histogramWith({{100, 1}}), t);
    // The shoulder falls at -32767.9, below the table, so even entry 0 has r = 32767.9 × 0.7 /
    // 98303.9, about 0.233, and a factor of about 0.899.
    const double shoulder = -100.0 / 200 * 65536 + 0.1;
    for (int i : {0, 1, 30000, 65535}) {
        const double r = (i - shoulder) * 0.7 / (65536 - shoulder);
        EXPECT_NEAR(t.highlight.data[i], std::log(1 + r) / r, 2e-6) << i;
    }
}

TEST_F(ExposureToneCurvesTest, ShadowCurveIsTheBlackPointToeOverTheValue)
{
    struct Row {
        const char* name;
        double black, shcompr;
    };
    const Row rows[] = {
        {"raised black, half compression", 0.01, 50},
        {"raised black, no compression", 0.03, 0},
        {"raised black, strong compression", 0.02, 100},
        {"lifted black", -0.05, 50},
        {"lifted black, no compression", -0.1, 0},
    };
    for (const Row& row : rows) {
        ExposureSettings s;
        s.black = row.black;
        s.shcompr = row.shcompr;
        ExposureTables t;
        build(s, histogramWith({{100, 1}}), t);
        // Turns the slider's 0 to 100 into the toe's s: 50 becomes 0.75 and 100 becomes 1.5.
        const double sc = 0.015 * row.shcompr;
        // The factor is toe(x) / x, which has no value at x = 0, so entry 0 is expected to hold
        // the factor for x = 1/65535.
        EXPECT_NEAR(t.shadow.data[0], toeReference(1.0 / 65535, row.black, sc) * 65535, 1e-5) << row.name;
        double previous = 0;
        for (int i = 1; i < 65536; ++i) {
            // The division is done in float and widened afterwards, so the reference starts from a
            // float-rounded x and not from the exact quotient.
            const double x = static_cast<float>(i) / 65535.f;
            const double want = toeReference(x, row.black, sc) / x;
            ASSERT_NEAR(t.shadow.data[i], want, 1e-5 + 1e-5 * std::fabs(want)) << row.name << " at " << i;
            // Multiplying the factor by x gives the toe back. It must not fall as x rises, or a
            // brighter input would come out darker; the 1e-6 covers float rounding.
            const double toe = t.shadow.data[i] * x;
            ASSERT_GE(toe, previous - 1e-6) << row.name << " at " << i;
            previous = toe;
        }
        EXPECT_NEAR(t.shadow.data[65535], 1.0, 1e-6) << row.name;
    }
}

TEST_F(ExposureToneCurvesTest, BlackPointToeAtKnownPoints)
{
    // Calls the toe directly without a table in between, which allows a tolerance of 1e-12. The
    // line above m gives 0.25 + 0.5 / 0.8 = 0.875 at x = 0.9, and the lifted black gives 0.8 at x
    // = 0.75.
    struct Row {
        const char* name;
        double x, b, s, expected;
    };
    // m = b + (1 - b) / 4 = 0.4 and slope 2 for b = 0.2.
    const Row rows[] = {
        {"no black is the identity", 0.3, 0, 0.75, 0.3},
        {"above m a straight line", 0.9, 0.2, 0.75, 0.25 + 0.5 / 0.8},
        {"white stays white", 1.0, 0.2, 0.75, 1.0},
        {"hard toe, linear part", 0.3, 0.2, 0, 0.125},
        {"hard toe, cut to black", 0.1, 0.2, 0, 0},
        {"soft toe, curved part", 0.2, 0.2, 0.5, 0.25 * 0.5 * 0.1875},
        {"strong compression at 0", 0, 0.2, 1.5, 0},
        {"strong compression at m", 0.4, 0.2, 1.5, 0.25},
        {"lifted black keeps white", 1.0, -0.2, 0.75, 1.0},
        {"lifted black, upper line", 0.75, -0.2, 0.75, 0.6 + 0.25 * 0.8},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(blackPointToe(row.x, row.b, row.s), row.expected, 1e-12) << row.name;
    }
    // Continuous where the pieces meet. (A lifted black with s below 0.5
    // keeps a small step at x = 0.5, from the w^4 term.)
    for (double b : {0.01, 0.2, -0.05, -0.3}) {
        for (double s : {0.0, 0.3, 0.75, 1.2, 1.5}) {
            if (b < 0 && s < 0.5) {
                continue;
            }
            // The pieces meet at b + (1 - b) / 4 for a positive b, for instance 0.2575 for 0.01,
            // and at 0.5 for a negative one. Values 1e-9 to either side must agree to 1e-7, which
            // leaves room for the slope but not for a step.
            const double m = b > 0 ? b + (1 - b) / 4 : 0.5;
            EXPECT_NEAR(blackPointToe(m - 1e-9, b, s), blackPointToe(m + 1e-9, b, s), 1e-7) << b << " " << s;
        }
    }
}

TEST_F(ExposureToneCurvesTest, BrightnessBendsTheToneCurve)
{
    struct Row {
        const char* name;
        double brightness;
        std::vector<double> points;
    };
    // Each list starts with the curve kind, followed by x, y pairs. Brightness 40 raises y at x =
    // 0.1 by 40 / 150 and at x = 0.7 by 40 / 300. A negative value moves x by these amounts
    // instead, which bends the curve down. At 100 the second point would reach 1.033 and is held
    // at 1.
    const Row rows[] = {
        {"brighter", 40, {3, 0, 0, 0.1, 0.1 + 40 / 150.0, 0.7, 0.7 + 40 / 300.0, 1, 1}},
        {"brightest", 100, {3, 0, 0, 0.1, 0.1 + 100 / 150.0, 0.7, 1.0, 1, 1}},
        {"darker", -30, {3, 0, 0, 0.1 + 30 / 150.0, 0.1, 0.7 + 30 / 300.0, 0.7, 1, 1}},
        // The second point is held at the white point, so x stays ascending.
        {"darkest", -100, {3, 0, 0, 0.1 + 100 / 150.0, 0.1, 1.0, 0.7, 1, 1}},
    };
    for (const Row& row : rows) {
        ExposureSettings s;
        s.brightness = row.brightness;
        ExposureTables t;
        build(s, histogramWith({{100, 1}}), t);
        const DiagonalCurve curve(row.points, 1000);
        expectEncodedCurve(t.tone, [&curve](double x) { return curve.valueAt(x); }, row.name);
        for (int i = 1; i < 65536; ++i) {
            ASSERT_GE(t.tone.data[i], t.tone.data[i - 1]) << row.name << " at " << i;
            // Brightening may not darken an entry, nor darkening brighten one, by more than 0.05,
            // the slack for rounding in the encode and decode.
            if (row.brightness > 0) {
                ASSERT_GE(t.tone.data[i], i - 0.05) << row.name << " at " << i;
            } else {
                ASSERT_LE(t.tone.data[i], i + 0.05) << row.name << " at " << i;
            }
        }
        EXPECT_NEAR(t.tone.data[65535], 65535, 0.5) << row.name;
    }
}

TEST_F(ExposureToneCurvesTest, ContrastTurnsAroundTheHistogramMean)
{
    // With a single occupied bin the mean is simply that bin's encoded value, whatever its count.
    const int bin = 30000;
    for (double contrast : {50.0, -30.0}) {
        ExposureSettings s;
        s.contrast = contrast;
        ExposureTables t;
        build(s, histogramWith({{bin, 1000}}), t);
        const double m = static_cast<float>(encodedAt(bin));
        // Two control points lie on either side of (m, m). Contrast 50 gives lo = 0.4 and hi =
        // 0.8; for m = 0.5 that would be the points (0.3, 0.1) and (0.7, 0.9). A negative contrast
        // makes lo the larger one and flattens the curve.
        const double lo = 0.6 - contrast / 250, hi = 0.6 + contrast / 250;
        const DiagonalCurve curve({3, 0, 0, m - m * lo, m - m * hi, m + (1 - m) * lo, m + (1 - m) * hi, 1, 1}, 1000);
        expectEncodedCurve(t.tone, [&curve](double x) { return curve.valueAt(x); }, "contrast");
        for (int i = 1; i < 65536; ++i) {
            ASSERT_GE(t.tone.data[i], t.tone.data[i - 1]) << contrast << " at " << i;
        }
        // More contrast darkens the shadows and brightens the highlights.
        const double sign = contrast > 0 ? 1 : -1;
        // The two probes lie well below and well above the bin at 30000, so they fall on opposite
        // sides of the mean. The sign lets one pair of checks serve both directions.
        EXPECT_LT(sign * (t.tone.data[3000] - 3000), 0) << contrast;
        EXPECT_GT(sign * (t.tone.data[60000] - 60000), 0) << contrast;
    }
}

TEST_F(ExposureToneCurvesTest, ContrastMeanFollowsExposureAndBlackPoint)
{
    // Two bins weigh the mean; exposure and black move where they land.
    ExposureSettings s;
    // Highlight compression stays 0, so exposure is the plain factor a, and landing() needs only
    // that factor and the toe.
    s.contrast = 40;
    s.ecomp = 0.5;
    s.black = 0.01;
    s.shcompr = 50;
    const double a = std::pow(2.0, 0.5);
    // Where bin i lands; bins are moved off an integer landing point.
    auto landing = [a](int i) { return 65535 * toeReference(i * a / 65535, 0.01, 0.75); };
    // The expected mean truncates the landing point to an index. Near a whole number a rounding
    // difference of the builder could pick the neighbouring entry, so bins move up until the
    // fraction lies between 0.05 and 0.95.
    auto offBoundary = [&landing](int i) {
        while (landing(i) - std::floor(landing(i)) < 0.05 || landing(i) - std::floor(landing(i)) > 0.95) {
            ++i;
        }
        return i;
    };
    const int dark = offBoundary(8000), mid = offBoundary(20000);
    ExposureTables t;
    build(s, histogramWith({{dark, 300}, {mid, 100}}), t);

    // The mean is taken over encoded values, not linear ones, and weighted by count: the dark bin
    // makes up 300 of 400, so three quarters of it.
    const double weighted = 300 * encodedAt(static_cast<int>(landing(dark))) +
                            100 * encodedAt(static_cast<int>(landing(mid)));
    const double m = weighted / 400;
    const double lo = 0.6 - 40 / 250.0, hi = 0.6 + 40 / 250.0;
    const DiagonalCurve curve({3, 0, 0, m - m * lo, m - m * hi, m + (1 - m) * lo, m + (1 - m) * hi, 1, 1}, 1000);
    expectEncodedCurve(t.tone, [&curve](double x) { return curve.valueAt(x); }, "mean");
}

TEST_F(ExposureToneCurvesTest, AnEmptyHistogramSkipsTheContrast)
{
    // Without counts the mean would be 0 / 0. Brightness is set so that the tone curve is not
    // neutral: the contrast has to drop out while the brightness bend stays, entry for entry.
    ExposureSettings s;
    s.brightness = 20;
    ExposureTables plain;
    build(s, histogramWith({}), plain);
    s.contrast = 60;
    ExposureTables contrasted;
    build(s, histogramWith({}), contrasted);
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(contrasted.tone.data[i], plain.tone.data[i]) << i;
    }
}

TEST_F(ExposureToneCurvesTest, UserCurvesAreSampledOnEncodedValues)
{
    const std::vector<double> spline = {1, 0, 0, 0.5, 0.7, 1, 1};
    const std::vector<double> catmull = {4, 0, 0.1, 0.4, 0.3, 1, 0.9};
    ExposureSettings s;
    s.list1 = spline;
    s.list2 = catmull;
    ExposureTables t;
    build(s, histogramWith({{100, 1}}), t);
    const DiagonalCurve c1(spline, 1000), c2(catmull, 1000);
    ASSERT_TRUE(t.custom1.lutToneCurve);
    ASSERT_TRUE(t.custom2.lutToneCurve);
    for (int i = 0; i < 65536; i += 113) {
        // The input is encoded, sent through the curve and decoded again. Sampling the curve on
        // linear values instead would place its control points at quite different brightnesses.
        const double want1 = 65535 * tonecurvetesting::srgbDecode(c1.valueAt(tonecurvetesting::srgbEncode(i / 65535.0)));
        const double want2 = 65535 * tonecurvetesting::srgbDecode(c2.valueAt(tonecurvetesting::srgbEncode(i / 65535.0)));
        ASSERT_NEAR(t.custom1.lutToneCurve.data[i], want1, 0.1 + 1e-3 * want1) << i;
        ASSERT_NEAR(t.custom2.lutToneCurve.data[i], want2, 0.1 + 1e-3 * want2) << i;
    }

    // The next render without lists leaves no curve behind.
    build(ExposureSettings{}, histogramWith({{100, 1}}), t);
    EXPECT_FALSE(t.custom1.lutToneCurve);
    EXPECT_FALSE(t.custom2.lutToneCurve);
}

TEST_F(ExposureToneCurvesTest, WhichListsTurnTheHistogramOn)
{
    struct Row {
        const char* name;
        std::vector<double> list;
        bool curve;
        bool histogram;
    };
    // Having a curve and filling the histogram are separate outcomes. The identity spline yields
    // no curve, yet its kind still turns the histogram on; kinds 0 and 5 do neither.
    const Row rows[] = {
        {"empty list", {}, false, false},
        {"linear kind", {0, 0, 0.2, 1, 0.8}, false, false},
        {"kind 5", {5, 0, 0.2, 1, 0.8}, false, false},
        {"identity spline", {1, 0, 0, 1, 1}, false, true},
        {"spline", {1, 0, 0, 0.5, 0.6, 1, 1}, true, true},
        {"NURBS", {3, 0, 0, 0.3, 0.5, 1, 1}, true, true},
    };
    // Bins chosen away from a bin boundary of floor(255 x).
    const int inputs[] = {1000, 20000, 50000};
    const unsigned counts[] = {7, 11, 13};
    for (const Row& row : rows) {
        // Puts the same list first in one slot and then in the other, leaving the second slot
        // empty, so a mix-up between the two outputs would show.
        for (int which = 1; which <= 2; ++which) {
            ExposureSettings s;
            (which == 1 ? s.list1 : s.list2) = row.list;
            ExposureTables t;
            build(s, histogramWith({{inputs[0], counts[0]}, {inputs[1], counts[1]}, {inputs[2], counts[2]}}), t);
            const ToneCurve& filled = which == 1 ? t.custom1 : t.custom2;
            const ToneCurve& other = which == 1 ? t.custom2 : t.custom1;
            EXPECT_EQ(static_cast<bool>(filled.lutToneCurve), row.curve) << row.name << " in list " << which;
            EXPECT_FALSE(other.lutToneCurve) << row.name;
            unsigned total = 0;
            for (int k = 0; k < 256; ++k) {
                total += t.preCurve.data[k];
            }
            // All three counts must arrive, 7 + 11 + 13 = 31, or none of them.
            EXPECT_EQ(total, row.histogram ? 31u : 0u) << row.name;
            if (row.histogram) {
                for (int n = 0; n < 3; ++n) {
                    const double x = 255 * tonecurvetesting::srgbEncode(inputs[n] / 65535.0);
                    // These two guard the test's own inputs: an input too near a bin boundary
                    // could be counted next door through rounding alone.
                    ASSERT_GT(x - std::floor(x), 0.01);
                    ASSERT_LT(x - std::floor(x), 0.99);
                    EXPECT_EQ(t.preCurve.data[static_cast<int>(x)], counts[n]) << row.name << " bin of " << inputs[n];
                }
            }
        }
    }
}

TEST_F(ExposureToneCurvesTest, HistogramSeesExposureBeforeTheUserCurve)
{
    ExposureSettings s;
    s.ecomp = 1;
    // This curve lifts 0.5 to 0.9, so counting after it would move the first bin's 5 samples to a
    // much higher place than the one expected.
    s.list1 = {1, 0, 0, 0.5, 0.9, 1, 1};
    ExposureTables t;
    // 20000 doubled is 40000; 50000 doubled is past white.
    build(s, histogramWith({{20000, 5}, {50000, 9}}), t);
    const int bin = static_cast<int>(255 * tonecurvetesting::srgbEncode(40000 / 65535.0));
    EXPECT_EQ(t.preCurve.data[bin], 5u);
    // 100000 lies past the end of the range and must be counted in the last bin instead of being
    // dropped or written beyond it.
    EXPECT_EQ(t.preCurve.data[255], 9u);
}

TEST_F(ExposureToneCurvesTest, EmptyPreCurveHistogramAndBadSkipAreHarmless)
{
    ExposureSettings s;
    s.list1 = {1, 0, 0, 0.5, 0.7, 1, 1};
    s.brightness = 30;
    // Built with the default skip of 1. Skips of 0 and -3 must give exactly these entries, and the
    // emptied histogram must not keep the other tables from being built.
    ExposureTables reference;
    build(s, histogramWith({{100, 1}}), reference);
    for (int skip : {0, -3}) {
        s.skip = skip;
        ExposureTables t;
        t.preCurve.reset();
        build(s, histogramWith({{100, 1}}), t);
        ASSERT_TRUE(t.custom1.lutToneCurve);
        for (int i = 0; i < 65536; i += 7) {
            ASSERT_EQ(t.tone.data[i], reference.tone.data[i]) << i;
            ASSERT_EQ(t.custom1.lutToneCurve.data[i], reference.custom1.lutToneCurve.data[i]) << i;
        }
    }
}

TEST_F(ExposureToneCurvesTest, TablesOfTheWrongShapeAreRemade)
{
    ExposureTables t;
    // Each table starts off differently: one is empty, one is too short and carries both flags,
    // and the tone table has the right size with a flag of its own. The first two are made anew,
    // while the tone table has to keep its flag.
    t.highlight.reset();
    t.shadow = LUTf(10, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    t.tone = LUTf(65536, LUT_CLIP_BELOW);
    build(ExposureSettings{}, histogramWith({{100, 1}}), t);
    EXPECT_EQ(t.highlight.getSize(), 65536u);
    EXPECT_EQ(t.shadow.getSize(), 65536u);
    EXPECT_EQ(t.shadow.getClip(), LUT_CLIP_ABOVE);
    // The index lies past the last entry, so the lookup relies on the upper clip flag to return
    // the last factor.
    EXPECT_EQ(t.shadow[70000.f], 1.f);
    EXPECT_EQ(t.tone.getClip(), LUT_CLIP_BELOW);
}

TEST_F(ExposureToneCurvesTest, SpotBuilderWithoutSliders)
{
    LUTf highlight(65536), shadow(65536), tone(65536), lightness(32770);
    // Exposure, black and both compressions are set but brightness and contrast are 0, so
    // lightness and tone have to stay neutral while the highlight and shadow tables do not. The
    // histogram passed in is empty.
    buildSpotToneCurves(0.7, 0.02, 40, 20, 30, 0, 0, LUTu(), highlight, shadow, tone, lightness, 0.5f, 1);
    for (int i = 0; i < 32768; ++i) {
        ASSERT_NEAR(lightness.data[i], i, 1e-2) << i;
    }
    // The two entries past 32767 are not part of the curve; they hold their own index.
    EXPECT_EQ(lightness.data[32768], 32768.f);
    EXPECT_EQ(lightness.data[32769], 32769.f);
    for (int i = 0; i < 65536; i += 17) {
        // The table's scale is 65536 here, not 65535, and the quotient is capped at 1 before
        // decoding.
        const double x = std::min(1.0, ColorMath::gamma22EncodeTable.data[i] / 65536.0);
        const double want = gamma22DecodeReference(x);
        ASSERT_NEAR(tone.data[i], want, 0.02 + 2e-5 * want) << i;
    }

    // Highlight and shadow tables are those of the whole picture.
    ExposureSettings s;
    s.ecomp = 0.7;
    s.black = 0.02;
    s.hlcompr = 40;
    s.hlcomprthresh = 20;
    s.shcompr = 30;
    ExposureTables t;
    build(s, histogramWith({{100, 1}}), t);
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(highlight.data[i], t.highlight.data[i]) << i;
        ASSERT_EQ(shadow.data[i], t.shadow.data[i]) << i;
    }
    EXPECT_EQ(highlight.getClip(), LUT_CLIP_BELOW);
    EXPECT_EQ(shadow.getClip(), LUT_CLIP_ABOVE);
}

TEST_F(ExposureToneCurvesTest, SpotBrightnessAndContrastShapeTheLightness)
{
    struct Row {
        const char* name;
        double brightness, contrast;
        float avg;
        std::vector<double> brightnessPoints;  // empty: none
    };
    // A positive brightness works at a quarter of its strength on points at 0.2 and 0.6: 40 counts
    // as 10 and gives 0.24 and 0.65. A negative one is not reduced: -60 moves x from 0.1 to 0.5
    // and from 0.7 to 0.9.
    const Row rows[] = {
        {"brighter (a quarter as strong)", 40, 0, 0.5f, {3, 0, 0, 0.2, 0.2 + 10 / 250.0, 0.6, 0.6 + 10 / 200.0, 1, 1}},
        {"darker", -60, 0, 0.5f, {3, 0, 0, 0.1 + 60 / 150.0, 0.1, 0.7 + 60 / 300.0, 0.7, 1, 1}},
        {"darkest, point held at white", -100, 0, 0.5f, {3, 0, 0, 0.1 + 100 / 150.0, 0.1, 1.0, 0.7, 1, 1}},
        {"contrast around the mean", 0, 30, 0.25f, {}},
        {"both", 20, -20, 0.75f, {3, 0, 0, 0.2, 0.2 + 5 / 250.0, 0.6, 0.6 + 5 / 200.0, 1, 1}},
    };
    for (const Row& row : rows) {
        LUTf highlight(65536), shadow(65536), tone(65536), lightness(32770);
        buildSpotToneCurves(0, 0, 0, 0, 0, row.brightness, row.contrast, LUTu(), highlight, shadow, tone, lightness,
                            row.avg, 1);
        std::vector<double> expected(32768);
        if (row.brightnessPoints.empty()) {
            for (int i = 0; i < 32768; ++i) {
                expected[i] = i / 32767.0;
            }
        } else {
            const DiagonalCurve curve(row.brightnessPoints, 1000);
            for (int i = 0; i < 32768; ++i) {
                expected[i] = curve.valueAt(i / 32767.0);
            }
        }
        if (row.contrast != 0) {
            // The mean is looked up after brightness has been applied, so the order matters in the
            // row with both. An average of 0.25 reads entry 8192, and 0.75 reads entry 24576.
            const double m = expected[static_cast<int>(row.avg * 32768)];
            const double lo = 0.6 - row.contrast / 250, hi = 0.6 + row.contrast / 250;
            const DiagonalCurve curve({3, 0, 0, m - m * lo, m - m * hi, m + (1 - m) * lo, m + (1 - m) * hi, 1, 1},
                                      1000);
            // Contrast works on the result of the brightness curve, not on the original lightness.
            for (double& e : expected) {
                e = curve.valueAt(e);
            }
        }
        for (int i = 0; i < 32768; i += 7) {
            ASSERT_NEAR(lightness.data[i], 32767 * expected[i], 0.05) << row.name << " at " << i;
        }
        EXPECT_EQ(lightness.data[32769], 32769.f) << row.name;
    }
}

TEST_F(ExposureToneCurvesTest, SpotMeanAtTheTopAndOddTablesStaySafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float avg : {1.0f, 2.0f, -1.0f, nan}) {
        // Entries 32768 and up hold whatever an earlier use left; they must
        // not become the mean.
        LUTf results[2];
        // The two runs differ only in the leftover at entry 32768. If it were used as the mean,
        // the results would differ, and the NaN beside it would spread.
        for (int run = 0; run < 2; ++run) {
            LUTf highlight(65536), shadow(65536), tone(65536);
            results[run] = LUTf(32770);
            results[run].data[32768] = run == 0 ? 0.3f : 0.7f;
            results[run].data[32769] = nan;
            buildSpotToneCurves(0, 0, 0, 0, 0, 0, 40, LUTu(), highlight, shadow, tone, results[run], avg, 1);
        }
        for (int i = 0; i < 32770; ++i) {
            ASSERT_TRUE(std::isfinite(results[0].data[i])) << avg << " at " << i;
            ASSERT_EQ(results[0].data[i], results[1].data[i]) << avg << " at " << i;
        }
    }
    // An average of 0.9 points to entry 29491, far beyond this table's 100. The last entry gets
    // 32769 whatever the size, and an empty table stays empty.
    LUTf highlight(65536), shadow(65536), tone(65536), small(100), empty;
    buildSpotToneCurves(0, 0, 0, 0, 0, 20, 40, LUTu(), highlight, shadow, tone, small, 0.9f, 1);
    EXPECT_EQ(small.data[99], 32769.f);
    EXPECT_NEAR(small.data[50], 32767 * DiagonalCurve({3, 0, 0, 0.2, 0.2 + 5 / 250.0, 0.6, 0.6 + 5 / 200.0, 1, 1},
                                                       1000)
                                           .valueAt(50 / 32767.0),
                50);
    buildSpotToneCurves(0, 0, 0, 0, 0, 20, 40, LUTu(), highlight, shadow, tone, empty, 0.5f, 1);
    EXPECT_FALSE(empty);
}

TEST_F(ExposureToneCurvesTest, ChannelCurveLutTable)
{
    struct Row {
        const char* name;
        std::vector<double> list;
        bool filled;
    };
    const Row rows[] = {
        {"empty list", {}, false},
        {"linear kind", {0, 0, 0.2, 1, 0.8}, false},
        {"identity spline", {1, 0, 0, 0.5, 0.5, 1, 1}, false},
        {"unknown kind", {9, 0, 0.2, 1, 0.8}, false},
        {"spline", {1, 0, 0, 0.4, 0.6, 1, 1}, true},
    };
    for (const Row& row : rows) {
        LUTf table(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
        // The table holds no meaningful contents yet but does have a size and flags, so a list
        // without a curve has to take both away: no data and no flags may remain.
        buildChannelCurveLut(row.list, table, 1);
        EXPECT_EQ(static_cast<bool>(table), row.filled) << row.name;
        if (!row.filled) {
            EXPECT_EQ(table.data, nullptr) << row.name;
            EXPECT_EQ(table.getClip(), 0u) << row.name;
            continue;
        }
        // A filled table is reused with its flags; a new one gets none.
        EXPECT_EQ(table.getClip(), LUT_CLIP_BELOW | LUT_CLIP_ABOVE) << row.name;
        // Building into an empty table must give the same entries as reusing one, so old contents
        // have no influence.
        LUTf fresh;
        buildChannelCurveLut(row.list, fresh, 1);
        ASSERT_EQ(fresh.getSize(), 65536u);
        EXPECT_EQ(fresh.getClip(), 0u);
        const DiagonalCurve curve(row.list, 1000);
        for (int i = 0; i < 65536; i += 101) {
            const double want = 65535 * tonecurvetesting::srgbDecode(curve.valueAt(tonecurvetesting::srgbEncode(i / 65535.0)));
            ASSERT_NEAR(fresh.data[i], want, 0.1 + 1e-3 * want) << i;
            ASSERT_EQ(fresh.data[i], table.data[i]) << i;
        }
    }

    // Emptying a view leaves the viewed entries alone.
    LUTf shared(65536, 0, true);
    LUTf view;
    view.shareDataFrom(shared, 0);
    buildChannelCurveLut({}, view, 1);
    EXPECT_EQ(view.data, nullptr);
    // Reads the entry after the view was emptied: releasing or overwriting the shared data through
    // the view would spoil it.
    EXPECT_EQ(shared.data[3], 0.f);
}

TEST_F(ExposureToneCurvesTest, BlackWhiteCurvesAndTheirHistogram)
{
    // The bins are chosen at the edges of the fold: 0 goes to 0, 12345 × 255 / 32767 is 96.07 and
    // goes to 96, and 32767 goes to 255. Bin 40000 lies past the limit, so its 100 must not be
    // counted.
    LUTu histogram = histogramWith({{0, 2}, {12345, 3}, {32767, 5}, {40000, 100}});
    const std::vector<double> spline = {1, 0, 0, 0.5, 0.3, 1, 1};

    LUTu pre(256, 0, true);
    // Old counts of 1 in each bin would show in the total if the function added to them without
    // clearing first.
    std::fill_n(pre.data, 256, 1u);
    ToneCurve c1, c2;
    buildBlackWhiteToneCurves(spline, {}, histogram, pre, c1, c2, 1);
    ASSERT_TRUE(c1.lutToneCurve);
    EXPECT_FALSE(c2.lutToneCurve);
    const DiagonalCurve curve(spline, 1000);
    const double want = 65535 * tonecurvetesting::srgbDecode(curve.valueAt(tonecurvetesting::srgbEncode(0.2)));
    EXPECT_NEAR(c1.lutToneCurve[0.2f * 65535], want, 0.1 + 1e-3 * want);
    // Only the first 32768 bins are folded, bin i into floor(i * 255 / 32767).
    EXPECT_EQ(pre.data[0], 2u);
    EXPECT_EQ(pre.data[96], 3u);
    EXPECT_EQ(pre.data[255], 5u);
    unsigned total = 0;
    for (int k = 0; k < 256; ++k) {
        total += pre.data[k];
    }
    // 2 + 3 + 5, without the 100 and without the old counts.
    EXPECT_EQ(total, 10u);

    // No usable list: both curves cleared and the histogram left at 0.
    buildBlackWhiteToneCurves({0, 0, 0, 1, 1}, {7, 1}, histogram, pre, c1, c2, 1);
    EXPECT_FALSE(c1.lutToneCurve);
    EXPECT_FALSE(c2.lutToneCurve);
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(pre.data[k], 0u);
    }
}
