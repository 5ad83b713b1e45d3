/*
 * Checks the tone curve class end to end: filling its 65536-entry table from a function, clearing
 * and sharing that table, and applying it to pixels in several colour modes. Most apply tests
 * build a table directly with curveFrom, run a mode through a member pointer, and compare the
 * floats with a double-precision reference that reads the same table. The single-pixel forms are
 * held to the references within a tolerance, and the row forms are then held to exact equality
 * with the single-pixel forms. Random inputs come from fixed seeds, so a failure repeats. The last
 * tests cover the assertions on unusable curves and one path from sampling to applying.
 */
#include "kxengine/curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kxengine/curves/satandvalueblendingcurve.h"
#include "tonecurvetesting.h"

using namespace kxengine;
using tonecurvetesting::AlignedRow;
using tonecurvetesting::clippedLookup;
using tonecurvetesting::FunctionCurve;
using tonecurvetesting::literalPattern;

namespace {

const double kPi = 3.14159265358979323846;

// A filled curve whose entries are 65535 f(i / 65535), set directly so the
// apply tests do not depend on sampling.
ToneCurve curveFrom(const std::function<double(double)>& f)
{
    ToneCurve c;
    // Both clip flags matter: applyWeightedRows stops on a curve without the above flag, and
    // applyKeepingHueRows on one without the below flag.
    c.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        // The value of f is stored without clamping, so f itself has to stay within 0 to 1 if the
        // entries are to stay within 0 to 65535.
        c.lutToneCurve.data[i] = static_cast<float>(65535.0 * f(i / 65535.0));
    }
    return c;
}

// Darkens below the middle and lifts above it, so one curve drives both branches of the saturation
// and value blend: 0.25 goes to 0.15625, 0.5 stays, and 0.75 goes to 0.84375.
ToneCurve sCurve()
{
    return curveFrom([](double x) { return x * x * (3.0 - 2.0 * x); });
}

// Lies above the diagonal everywhere below 1, and takes 0 to 0.1, which is 6553.5 in the table.
// Black therefore has a non-zero entry, which shows up any mode that clamps a pixel it should have
// left alone.
ToneCurve liftingCurve()
{
    return curveFrom([](double x) { return 0.1 + 0.9 * std::sqrt(x); });
}

ToneCurve identityCurve()
{
    ToneCurve c;
    c.lutToneCurve.allocate(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        // Every integer up to 65535 is exact in a float, so the table reproduces its index without
        // rounding.
        c.lutToneCurve.data[i] = static_cast<float>(i);
    }
    return c;
}

struct Triple {
    double r, g, b;
};

// Written as x > 0 rather than as a plain max so that NaN fails the test and becomes 0; -5 also
// gives 0, and 70000 gives 65535.
double clamp65535(double x)
{
    return x > 0 ? std::min(x, 65535.0) : 0.0;
}

// The ends 0 and 65535 count as inside. NaN fails both comparisons, so it counts as inside too,
// and a pixel with a NaN channel is processed rather than skipped.
bool outside(double x)
{
    return x < 0 || x > 65535;
}

// One channel in range is enough to make the whole pixel eligible: {-5, 70000, 100} is processed
// because of its 100.
bool allOutside(const Triple& t)
{
    return outside(t.r) && outside(t.g) && outside(t.b);
}

// Double-precision references of the modes, from their definitions.
Triple referenceWeighted(const LUTf& t, Triple in)
{
    if (allOutside(in)) {
        return in;
    }
    const double r = clamp65535(in.r), g = clamp65535(in.g), b = clamp65535(in.b);
    // Gives the value channel c takes when channel a moves to a2. The shift shrinks linearly to
    // nothing at 0 and at 65535, so those ends stay put. With a = 40000 and a2 = 50000, c = 20000
    // is halfway up to a and gets half the shift, 25000; c = 52767.5 is halfway from a to the top
    // and becomes 57767.5.
    auto cross = [](double a, double a2, double c) {
        // Handling equality first also keeps the divisions below defined: c < a implies a > 0, and
        // c > a implies a < 65535.
        if (c == a) {
            return a2;
        }
        return c < a ? c + (a2 - a) * c / a : c + (a2 - a) * (65535 - c) / (65535 - a);
    };
    const double r1 = clippedLookup(t, r), g1 = cross(r, r1, g), b1 = cross(r, r1, b);
    const double g2 = clippedLookup(t, g), r2 = cross(g, g2, r), b2 = cross(g, g2, b);
    const double b3 = clippedLookup(t, b), r3 = cross(b, b3, r), g3 = cross(b, b3, g);
    // Each channel takes half its weight from its own lookup and a quarter from each of the other
    // two. The weights add up to 1, so a grey pixel comes out as the plain lookup of its value.
    return {clamp65535(0.5 * r1 + 0.25 * r2 + 0.25 * r3), clamp65535(0.25 * g1 + 0.5 * g2 + 0.25 * g3),
            clamp65535(0.25 * b1 + 0.25 * b2 + 0.5 * b3)};
}

Triple referenceKeepHue(const LUTf& t, Triple in)
{
    if (allOutside(in)) {
        return in;
    }
    const double v[3] = {clamp65535(in.r), clamp65535(in.g), clamp65535(in.b)};
    const double hi = std::max({v[0], v[1], v[2]});
    const double lo = std::min({v[0], v[1], v[2]});
    // Only the largest and smallest channels go through the table; the third is placed between
    // their results.
    const double hiOut = clippedLookup(t, hi);
    const double loOut = clippedLookup(t, lo);
    double out[3];
    for (int k = 0; k < 3; ++k) {
        // The middle channel keeps its relative position: in {60000, 30000, 10000} it sits at
        // 20000 / 50000 = 0.4, and it ends 0.4 of the way from loOut to hiOut. Equal extremes
        // would give 0 / 0, so a grey pixel takes the lookup directly.
        out[k] = hi == lo ? hiOut : loOut + (hiOut - loOut) * (v[k] - lo) / (hi - lo);
    }
    return {out[0], out[1], out[2]};
}

// HSV with the hue in degrees, the textbook way.
void hsvOf(double r, double g, double b, double& h, double& s, double& v)
{
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double d = mx - mn;
    v = mx / 65535;
    // The threshold also covers black. With channels that are not negative, a difference of at
    // least 0.00001 means mx is above zero, so the division is defined.
    s = d < 0.00001 ? 0 : d / mx;
    if (d < 0.00001) {
        h = 0;
    } else if (mx == r) {
        // Adding 6 before fmod keeps the hue from going negative when blue exceeds green: {50000,
        // 10000, 20000} gives -0.25 + 6 = 5.75, or 345 degrees.
        h = 60 * std::fmod((g - b) / d + 6, 6);
    } else if (mx == g) {
        h = 60 * ((b - r) / d + 2);
    } else {
        h = 60 * ((r - g) / d + 4);
    }
}

Triple rgbOfHsv(double h, double s, double v)
{
    // One formula serves all six hue sectors, with n shifting the phase for each channel. For h =
    // 15, s = 0.8 and v = 50000 / 65535, red has k = 5.25 and loses nothing (50000), green has k =
    // 3.25 and loses 0.75 of s (20000), and blue has k = 1.25 and loses all of s (10000).
    auto channel = [&](double n) {
        const double k = std::fmod(n + h / 60, 6);
        return 65535 * v * (1 - s * std::max(0.0, std::min({k, 4 - k, 1.0})));
    };
    return {channel(5), channel(3), channel(1)};
}

Triple referenceSatValue(const LUTf& t, Triple in)
{
    if (allOutside(in)) {
        return in;
    }
    const double r = clamp65535(in.r), g = clamp65535(in.g), b = clamp65535(in.b);
    const double lum = (r + g + b) / 3;
    const double target = clippedLookup(t, lum);
    // Returns the pixel as it came in, not the clamped copy, so out-of-range channels survive when
    // the mean maps onto itself.
    if (target == lum) {
        return in;
    }
    double h, s, v;
    hsvOf(r, g, b, h, s, v);
    if (target > lum) {
        // Moves value and saturation the same fraction of the way to white. A mean of 5535 with a
        // target of 35535 gives c = 30000 / 60000 = 0.5, so v = 0.4 rises to 0.7 and s = 0.8 falls
        // to 0.4.
        const double c = (target - lum) / (65535 - lum);
        v += (1 - v) * c;
        s *= 1 - c;
    } else {
        // Darkening scales the value by target / lum and leaves saturation alone: a mean going
        // from 40000 to 30000 takes v = 0.8 to 0.6.
        v += v * (target - lum) / lum;
    }
    return rgbOfHsv(h, s, v);
}

Triple referenceLuminance(const LUTf& t, Triple in)
{
    if (allOutside(in)) {
        return in;
    }
    const double r = clamp65535(in.r), g = clamp65535(in.g), b = clamp65535(in.b);
    double y = 0.2126729 * r + 0.7151521 * g + 0.072175 * b;
    const double y2 = clippedLookup(t, y);
    // This comes after the lookup, so the table is still read at 0. Without it, black would
    // compute 0 times an infinite or undefined ratio and turn into NaN; with it, the ratio is
    // finite and 0 stays 0.
    if (y == 0) {
        y = 0.00001;
    }
    // One factor for all three channels keeps their ratios, until the clamp on the next line cuts
    // a channel that passes 65535.
    const double k = y2 / y;
    return {clamp65535(r * k), clamp65535(g * k), clamp65535(b * k)};
}

using SingleForm = void (ToneCurve::*)(float&, float&, float&) const;

// Pairs a single-pixel form with its reference so that one loop can test every mode; the name only
// labels failures.
struct ModeCase {
    const char* name;
    SingleForm apply;
    Triple (*reference)(const LUTf&, Triple);
};

// The order matters: GrayStaysGray picks the first three entries by index.
const ModeCase kModes[] = {
    {"weighted", &ToneCurve::applyWeighted, referenceWeighted},
    {"keep hue", &ToneCurve::applyKeepingHue, referenceKeepHue},
    {"saturation and value", &ToneCurve::applySaturationValueBlend, referenceSatValue},
    {"luminance", &ToneCurve::applyLuminance, referenceLuminance},
};

// The forms change their arguments in place, so the input is narrowed into local floats and the
// caller's triple stays available for comparison.
Triple applied(const ToneCurve& c, SingleForm f, Triple in)
{
    float r = static_cast<float>(in.r), g = static_cast<float>(in.g), b = static_cast<float>(in.b);
    (c.*f)(r, g, b);
    return {r, g, b};
}

// Values over and beyond the range, avoiding (65534, 65535), where the batch
// and single lookups differ by design.
float randomValue(std::mt19937& rng)
{
    // About 8 percent of the draws fall outside 0 to 65535, so clamping of single channels is
    // exercised often. All three channels miss together only about once in 2200 triples, which is
    // why that case also has a test with fixed rows.
    std::uniform_real_distribution<float> d(-3000.f, 68000.f);
    float v;
    do {
        v = d(rng);
    } while (v > 65534.f && v < 65535.f);
    return v;
}

class ToneCurveTest : public ::testing::Test {
protected:
    // googletest runs this once, before the first test of the suite, so the tests need not do it
    // themselves.
    static void SetUpTestSuite() { tonecurvetesting::ensureColourTables(); }
};

} // namespace

TEST_F(ToneCurveTest, SamplingFillsTheTableDescribedAndFollowsTheCurve)
{
    // Reference for a gamma curve with a linear toe and offset 0.055.
    auto gammaReference = [](double g, const std::function<double(double)>& f, double x) {
        // The point where a line through the origin is tangent to the power curve 1.055 x^(1/g) -
        // 0.055. It needs g > 1, since otherwise the base of the power is not positive. For g =
        // 2.2 it is about 0.0057.
        const double start = std::pow(-0.055 / ((1 / g - 1) * 1.055), g);
        // The encoded value at the junction divided by start, which makes the toe meet the power
        // curve without a step; about 8.02 for g = 2.2.
        const double slope = 1.055 * std::pow(start, 1 / g - 1) - 0.055 / start;
        const double e = x <= start ? x * slope : 1.055 * std::pow(x, 1 / g) - 0.055;
        const double y = f(e);
        // Undoes the encoding after f has acted on the encoded value. The branch is chosen on the
        // encoded side of the junction, slope * start, because f may have moved the value from one
        // segment to the other.
        return 65535 * (y <= slope * start ? y / slope : std::pow((y + 0.055) / 1.055, g));
    };
    const std::function<double(double)> square = [](double x) { return x * x; };
    // The max keeps a negative argument from turning into NaN.
    const std::function<double(double)> root = [](double x) { return std::sqrt(std::max(x, 0.0)); };
    struct Row {
        const char* name;
        float gamma;
        std::function<double(double)> f;
        std::function<double(double)> expected;  // of x = i / 65535
        double relTol, absTol;
    };
    const Row rows[] = {
        {"gamma 0 is linear", 0.f, square, [&](double x) { return 65535 * x * x; }, 1e-6, 1e-3},
        {"gamma 1 is linear", 1.f, root, [&](double x) { return 65535 * std::sqrt(x); }, 1e-6, 1e-3},
        {"negative gamma is linear", -2.f, square, [&](double x) { return 65535 * x * x; }, 1e-6, 1e-3},
        {"gamma 2.4 works on sRGB-encoded values", 2.4f, square,
         [&](double x) { return 65535 * tonecurvetesting::srgbDecode(square(tonecurvetesting::srgbEncode(x))); },
         2e-3, 0.05},
        {"gamma 2.2 with a linear toe", 2.2f, square, [&](double x) { return gammaReference(2.2, square, x); },
         1e-4, 0.01},
        {"gamma 1.8 with a linear toe", 1.8f, root, [&](double x) { return gammaReference(1.8, root, x); }, 1e-4,
         0.01},
    };
    for (const Row& row : rows) {
        ToneCurve c;
        c.sampleCurve(FunctionCurve(row.f), row.gamma);
        // Fatal on failure, because the loop below indexes the table up to its end.
        ASSERT_EQ(c.lutToneCurve.getSize(), 65536u) << row.name;
        EXPECT_EQ(c.lutToneCurve.getClip(), LUT_CLIP_BELOW | LUT_CLIP_ABOVE) << row.name;
        // 65534 is the last index that still has an entry after it to interpolate towards.
        EXPECT_EQ(c.lutToneCurve.maxIndex, 65534) << row.name;
        EXPECT_EQ(c.lutToneCurve.getUpperBound(), 65535u) << row.name;
        EXPECT_TRUE(c.lutToneCurve.owner) << row.name;
        // A stride of 97 checks 676 entries spread over the table, from 0 to 65475.
        for (int i = 0; i < 65536; i += 97) {
            const double want = row.expected(i / 65535.0);
            // The absolute part carries the check near zero, where the relative part vanishes. For
            // the sRGB row, an expected 30000 allows 0.05 + 60.
            EXPECT_NEAR(c.lutToneCurve.data[i], want, row.absTol + row.relTol * want) << row.name << " at " << i;
        }
    }
}

// With an encoding gamma the identity only survives if encoding and decoding cancel, so this
// checks that the pair are inverses at every entry. The relative part of the tolerance reaches
// about 0.13 at the top.
TEST_F(ToneCurveTest, SamplingTheIdentityGivesTheIdentity)
{
    const FunctionCurve identity([](double x) { return x; });
    struct Row {
        const char* name;
        float gamma;
        double tolerance;  // plus 2e-6 relative
    };
    const Row rows[] = {{"linear", 0.f, 1e-3}, {"sRGB-encoded", 2.4f, 0.03}, {"gamma 2.2", 2.2f, 0.03}};
    for (const Row& row : rows) {
        ToneCurve c;
        c.sampleCurve(identity, row.gamma);
        for (int i = 0; i < 65536; ++i) {
            ASSERT_NEAR(c.lutToneCurve.data[i], i, row.tolerance + 2e-6 * i) << row.name << " at " << i;
        }
    }
}

TEST_F(ToneCurveTest, ResamplingReplacesTheEntries)
{
    ToneCurve c;
    c.sampleCurve(FunctionCurve([](double x) { return x; }), 0.f);
    // A falling curve swaps the two ends, so any entry left from the first sampling would show up
    // as 0 at the bottom or 65535 at the top.
    c.sampleCurve(FunctionCurve([](double x) { return 1.0 - x; }), 0.f);
    EXPECT_NEAR(c.lutToneCurve.data[0], 65535.f, 1e-2);
    EXPECT_NEAR(c.lutToneCurve.data[65535], 0.f, 1e-2);
    EXPECT_EQ(c.lutToneCurve.getClip(), LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
}

TEST_F(ToneCurveTest, SamplingIntoAViewLeavesTheViewedEntriesAlone)
{
    LUTf shared(65536, 0, true);
    ToneCurve c;
    c.lutToneCurve.shareDataFrom(shared, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    c.sampleCurve(FunctionCurve([](double) { return 0.5; }), 0.f);
    // A different pointer means the curve got storage of its own. Writing through the view would
    // have put 32767.5 into the table that other curves may share.
    EXPECT_NE(c.lutToneCurve.data, shared.data);
    EXPECT_EQ(shared.data[100], 0.f);
    EXPECT_NEAR(c.lutToneCurve.data[100], 32767.5f, 1e-2);
}

TEST_F(ToneCurveTest, ClearEmptiesOwnedTablesAndNeverFreesAView)
{
    ToneCurve owned = sCurve();
    owned.clear();
    EXPECT_EQ(owned.lutToneCurve.data, nullptr);
    EXPECT_EQ(owned.lutToneCurve.getSize(), 0u);
    EXPECT_EQ(owned.lutToneCurve.getUpperBound(), 0u);
    EXPECT_EQ(owned.lutToneCurve.maxIndex, 0);
    EXPECT_EQ(owned.lutToneCurve.getClip(), 0u);
    // An emptied curve counts as the owner of its table, and the view below must come back to that
    // same state.
    EXPECT_TRUE(owned.lutToneCurve.owner);
    owned.clear();  // clearing an empty curve is harmless
    EXPECT_FALSE(owned.lutToneCurve);

    // A view must survive both the clear and the curve's destruction; the
    // sanitizer build reports a wrong free.
    LUTf shared(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
    shared.data[7] = 7.f;
    {
        AdobeToneCurve view;
        view.lutToneCurve.shareDataFrom(shared, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
        view.clear();
        EXPECT_EQ(view.lutToneCurve.data, nullptr);
        EXPECT_TRUE(view.lutToneCurve.owner);
        // Shared again so that the destructor at the closing brace meets a live view instead of an
        // already empty curve.
        view.lutToneCurve.shareDataFrom(shared, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    }
    // Read after the view is destroyed, so a wrongly freed table is touched here.
    EXPECT_EQ(shared.data[7], 7.f);
}

TEST_F(ToneCurveTest, EveryModeMatchesItsReference)
{
    const ToneCurve curves[] = {sCurve(), liftingCurve()};
    // The generator runs on across modes and curves, so each combination sees different triples,
    // yet every run repeats the same ones.
    std::mt19937 rng(1234);
    for (const ModeCase& mode : kModes) {
        for (const ToneCurve& c : curves) {
            for (int n = 0; n < 3000; ++n) {
                const Triple in{randomValue(rng), randomValue(rng), randomValue(rng)};
                const Triple got = applied(c, mode.apply, in);
                const Triple want = mode.reference(c.lutToneCurve, in);
                // Half a unit on a scale of 65535, which leaves room for the float arithmetic of
                // the forms against the double arithmetic of the references.
                const double tol = 0.5;
                ASSERT_NEAR(got.r, want.r, tol) << mode.name << " r of " << in.r << ", " << in.g << ", " << in.b;
                ASSERT_NEAR(got.g, want.g, tol) << mode.name << " g of " << in.r << ", " << in.g << ", " << in.b;
                ASSERT_NEAR(got.b, want.b, tol) << mode.name << " b of " << in.r << ", " << in.g << ", " << in.b;
            }
        }
    }
}

TEST_F(ToneCurveTest, TriplesOutsideTheRangeAreUntouched)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Every channel is outside, including values only just beyond an end such as -0.25 and
    // 65535.5, mixtures of both sides, and infinities.
    const Triple rows[] = {
        {-1, -2, -3}, {70000, 80000, 65536}, {-5, 70000, -0.25}, {-inf, inf, 65535.5}, {1e30, -1e30, 65540},
    };
    const ToneCurve c = liftingCurve();
    for (const ModeCase& mode : kModes) {
        for (const Triple& in : rows) {
            const Triple got = applied(c, mode.apply, in);
            // Compared with the narrowed input, because 1e30 is not exact in a float.
            EXPECT_EQ(got.r, static_cast<float>(in.r)) << mode.name;
            EXPECT_EQ(got.g, static_cast<float>(in.g)) << mode.name;
            EXPECT_EQ(got.b, static_cast<float>(in.b)) << mode.name;
        }
    }
    // Eight pixels make two groups of four, so the skip is checked across whole groups as well as
    // in the single-pixel forms.
    AlignedRow r(8), g(8), b(8);
    for (int i = 0; i < 8; ++i) {
        const Triple& in = rows[i % 5];
        r[i] = static_cast<float>(in.r);
        g[i] = static_cast<float>(in.g);
        b[i] = static_cast<float>(in.b);
    }
    const std::vector<float> r0(r.data(), r.data() + 8), g0(g.data(), g.data() + 8), b0(b.data(), b.data() + 8);
    // The three forms can run in turn on the same rows because each has to leave them exactly as
    // they were.
    c.applyStandardRows(0, 8, r.data(), g.data(), b.data());
    c.applyWeightedRows(0, 8, r.data(), g.data(), b.data());
    c.applyKeepingHueRows(0, 8, r.data(), g.data(), b.data());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r[i], r0[i]);
        EXPECT_EQ(g[i], g0[i]);
        EXPECT_EQ(b[i], b0[i]);
    }
}

TEST_F(ToneCurveTest, OneChannelInRangeWritesAllThreeFromTheClampedValues)
{
    const ToneCurve c = sCurve();
    for (const ModeCase& mode : kModes) {
        const Triple got = applied(c, mode.apply, {-5, 70000, 100});
        // The reference is given the clamped values explicitly: a form that kept -5 or 70000
        // because those channels lie outside would fail here.
        const Triple want = mode.reference(c.lutToneCurve, {0, 65535, 100});
        EXPECT_NEAR(got.r, want.r, 0.5) << mode.name;
        EXPECT_NEAR(got.g, want.g, 0.5) << mode.name;
        EXPECT_NEAR(got.b, want.b, 0.5) << mode.name;
    }
}

TEST_F(ToneCurveTest, GrayStaysGray)
{
    const ToneCurve c = sCurve();
    // Luminance, the fourth mode, scales by a ratio and has its own test for black and for colour.
    const ModeCase* grayModes[] = {&kModes[0], &kModes[1], &kModes[2]};
    for (const ModeCase* mode : grayModes) {
        for (float v : {0.f, 1000.f, 20000.f, 32767.5f, 60000.f, 65535.f}) {
            const Triple got = applied(c, mode->apply, {v, v, v});
            // In the saturation and value blend a grey has s = 0, and both its branches then bring
            // 65535 v to the looked-up mean, so the plain lookup is the right answer there too.
            const double want = clippedLookup(c.lutToneCurve, v);
            EXPECT_NEAR(got.r, want, 0.05) << mode->name << " at " << v;
            EXPECT_FLOAT_EQ(got.r, got.g) << mode->name << " at " << v;
            EXPECT_FLOAT_EQ(got.g, got.b) << mode->name << " at " << v;
        }
    }
}

TEST_F(ToneCurveTest, KeepHueKeepsTheHueRatio)
{
    const ToneCurve curves[] = {sCurve(), liftingCurve()};
    const Triple rows[] = {{60000, 30000, 10000}, {100, 5000, 40000}, {12000, 65000, 33333}};
    for (const ToneCurve& c : curves) {
        for (const Triple& in : rows) {
            const Triple out = applied(c, &ToneCurve::applyKeepingHue, in);
            const double hi = std::max({in.r, in.g, in.b}), lo = std::min({in.r, in.g, in.b});
            // Matching the output extremes to the input extremes relies on the curves rising; a
            // falling curve would swap them and turn each ratio into 1 minus itself.
            const double hiOut = std::max({out.r, out.g, out.b}), loOut = std::min({out.r, out.g, out.b});
            EXPECT_NEAR((out.r - loOut) / (hiOut - loOut), (in.r - lo) / (hi - lo), 1e-5);
            EXPECT_NEAR((out.g - loOut) / (hiOut - loOut), (in.g - lo) / (hi - lo), 1e-5);
            EXPECT_NEAR((out.b - loOut) / (hiOut - loOut), (in.b - lo) / (hi - lo), 1e-5);
        }
    }
    const Triple out = applied(sCurve(), &ToneCurve::applyKeepingHue, {60000, 30000, 10000});
    // (30000 - 10000) / (60000 - 10000) = 0.4 must survive the curve.
    EXPECT_NEAR((out.g - out.b) / (out.r - out.b), 0.4, 1e-6);
}

TEST_F(ToneCurveTest, SaturationValueBlendMovesTowardsWhiteOrBlackKeepingHue)
{
    // Hue 15 degrees, saturation 0.8 and a mean of about 26667, well away from both ends, so the
    // blend has room to move either way.
    const Triple in{50000, 20000, 10000};
    double h0, s0, v0;
    hsvOf(in.r, in.g, in.b, h0, s0, v0);

    const Triple up = applied(liftingCurve(), &ToneCurve::applySaturationValueBlend, in);
    double h1, s1, v1;
    hsvOf(up.r, up.g, up.b, h1, s1, v1);
    EXPECT_NEAR(h1, h0, 1e-3);
    EXPECT_GT(v1, v0);
    EXPECT_LT(s1, s0);

    // x * x lies below the diagonal between 0 and 1, which forces the darkening branch, where
    // saturation must not change.
    const ToneCurve darkening = curveFrom([](double x) { return x * x; });
    const Triple down = applied(darkening, &ToneCurve::applySaturationValueBlend, in);
    double h2, s2, v2;
    hsvOf(down.r, down.g, down.b, h2, s2, v2);
    EXPECT_NEAR(h2, h0, 1e-3);
    EXPECT_LT(v2, v0);
    EXPECT_NEAR(s2, s0, 1e-5);
}

TEST_F(ToneCurveTest, SaturationValueBlendLeavesAPixelWhoseMeanMapsOntoItself)
{
    const ToneCurve c = identityCurve();
    // The first row has a channel in range, so it is processed, yet -5 and 70000 must come back
    // unclamped because the mean maps onto itself.
    const Triple rows[] = {{-5, 70000, 100}, {1234.5, 40000, 65535}, {3, 2, 1}};
    for (const Triple& in : rows) {
        const Triple got = applied(c, &ToneCurve::applySaturationValueBlend, in);
        EXPECT_EQ(got.r, static_cast<float>(in.r));
        EXPECT_EQ(got.g, static_cast<float>(in.g));
        EXPECT_EQ(got.b, static_cast<float>(in.b));
    }
}

// The HSV step divides by 65535 - mean when brightening and by the mean when
// darkening; pure white and pure black must come back finite and unchanged.
TEST_F(ToneCurveTest, SaturationValueBlendKeepsWhiteAndBlackFinite)
{
    // Pushing the end entries past the range gives white a target above its mean of 65535 and
    // black a target below its mean of 0 unless the lookup limits them. Those are the cases where
    // the divisors are zero.
    ToneCurve beyond = identityCurve();
    beyond.lutToneCurve.data[65535] = 70000.f;
    beyond.lutToneCurve.data[0] = -100.f;

    Triple white = applied(beyond, &ToneCurve::applySaturationValueBlend, {65535, 65535, 65535});
    EXPECT_EQ(white.r, 65535.f);
    EXPECT_EQ(white.g, 65535.f);
    EXPECT_EQ(white.b, 65535.f);
    // Red is in range, so the pixel is processed, and clamping the other two channels makes it
    // pure white.
    white = applied(beyond, &ToneCurve::applySaturationValueBlend, {65535, 70000, 66000});
    EXPECT_EQ(white.r, 65535.f);
    EXPECT_EQ(white.b, 65535.f);

    // The -3 must come back as 0: the two zeros are in range, so the pixel is not skipped.
    const Triple black = applied(beyond, &ToneCurve::applySaturationValueBlend, {0, 0, -3});
    EXPECT_EQ(black.r, 0.f);
    EXPECT_EQ(black.g, 0.f);
    EXPECT_EQ(black.b, 0.f);

    float r = 65535.f, g = 65535.f, b = 65535.f;
    // Calls the blend directly with a target beyond the top, so no table lookup can limit it
    // first.
    blendSaturationAndValue(65535.f, 80000.f, r, g, b);
    EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b));
    r = g = b = 0.f;
    blendSaturationAndValue(0.f, -1.f, r, g, b);
    // NaN compares unequal to everything, so this also fails if any channel is not a number.
    EXPECT_EQ(r + g + b, 0.f);
}

TEST_F(ToneCurveTest, LuminanceKeepsChromaticityAndBlack)
{
    const ToneCurve c = liftingCurve();
    // Makes sure the curve really lifts black; otherwise the zeros below would prove nothing about
    // the ratio.
    ASSERT_GT(c.lutToneCurve.data[0], 0.f);
    const Triple black = applied(c, &ToneCurve::applyLuminance, {0, 0, 0});
    EXPECT_EQ(black.r, 0.f);
    EXPECT_EQ(black.g, 0.f);
    EXPECT_EQ(black.b, 0.f);

    // The luminance of about 4706 maps to about 22360, a factor near 4.75, which puts red near
    // 38000. No channel reaches the clamp, so the 2 to 1 ratios can be checked exactly.
    const Triple in{8000, 4000, 2000};
    const Triple out = applied(c, &ToneCurve::applyLuminance, in);
    EXPECT_NEAR(out.r / out.g, 2.0, 1e-5);
    EXPECT_NEAR(out.g / out.b, 2.0, 1e-5);
    const double y = 0.2126729 * out.r + 0.7151521 * out.g + 0.072175 * out.b;
    EXPECT_NEAR(y, clippedLookup(c.lutToneCurve, 0.2126729 * 8000 + 0.7151521 * 4000 + 0.072175 * 2000), 0.5);
}

TEST_F(ToneCurveTest, BatchFormsEqualTheSingleTripleForms)
{
    const ToneCurve c = sCurve();
    const LUTf& lut = c.lutToneCurve;
    using RowForm = void (ToneCurve::*)(std::size_t, std::size_t, float*, float*, float*) const;
    struct Row {
        const char* name;
        RowForm rows;
        std::function<void(float&, float&, float&)> single;
    };
    // The standard mode is written out as three separate lookups behind the same skip as the other
    // modes, which gives its row form something to be compared with.
    const Row forms[] = {
        {"standard", &ToneCurve::applyStandardRows,
         [&lut](float& r, float& g, float& b) {
             if (!(allOutside({r, g, b}))) {
                 r = lut[r];
                 g = lut[g];
                 b = lut[b];
             }
         }},
        {"weighted", &ToneCurve::applyWeightedRows, [&c](float& r, float& g, float& b) { c.applyWeighted(r, g, b); }},
        {"keep hue", &ToneCurve::applyKeepingHueRows,
         [&c](float& r, float& g, float& b) { c.applyKeepingHue(r, g, b); }},
        {"saturation and value", &ToneCurve::applySaturationValueBlendRows,
         [&c](float& r, float& g, float& b) { c.applySaturationValueBlend(r, g, b); }},
    };
    std::mt19937 rng(99);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Row& form : forms) {
        // The starts and lengths cover empty ranges, rows shorter than a group of four, exact
        // groups, and leftovers before and after them.
        for (std::size_t start = 0; start < 5; ++start) {
            for (std::size_t length : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 37u}) {
                const std::size_t end = start + length;
                // The four extra elements past the end are there to reveal writes beyond the
                // range.
                AlignedRow r(end + 4), g(end + 4), b(end + 4);
                for (std::size_t i = 0; i < end + 4; ++i) {
                    r[i] = randomValue(rng);
                    g[i] = randomValue(rng);
                    b[i] = randomValue(rng);
                    // Some exact duplicates exercise the keep-hue ties.
                    if (i % 7 == 3) {
                        g[i] = r[i];
                    }
                    // NaN is written after the duplicates, in one channel at a time, so other
                    // channels of the same pixel keep ordinary values.
                    if (i % 11 == 5) {
                        b[i] = nan;
                    }
                    if (i % 13 == 6) {
                        r[i] = nan;
                    }
                }
                std::vector<float> wr(r.data(), r.data() + end + 4), wg(g.data(), g.data() + end + 4),
                    wb(b.data(), b.data() + end + 4);
                // Only start to end is processed; the rest of the expected rows keeps the input.
                for (std::size_t i = start; i < end; ++i) {
                    form.single(wr[i], wg[i], wb[i]);
                }
                (c.*form.rows)(start, end, r.data(), g.data(), b.data());
                // Runs over the whole buffer, so a change before start or after end fails as well.
                for (std::size_t i = 0; i < end + 4; ++i) {
                    const auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
                    ASSERT_TRUE(same(r[i], wr[i]) && same(g[i], wg[i]) && same(b[i], wb[i]))
                        << form.name << " start " << start << " length " << length << " index " << i;
                }
            }
        }
    }
}

// The 4-lane saturation-and-value form against the single-pixel form, bit
// for bit, over many pixels of every kind: random colours in and beyond the
// range, greys, one or two channels equal to the largest, the top segment of
// the table, black and white, NaN, and curves that lift, darken, keep or
// cross the diagonal.
TEST_F(ToneCurveTest, SaturationValueRowsAreTheSinglePixelFormBitForBit)
{
    // In order: one that crosses the diagonal, one that lifts, one that keeps, one that darkens,
    // and one that lifts with a flat top.
    const ToneCurve curves[] = {sCurve(), liftingCurve(), identityCurve(),
                                curveFrom([](double x) { return x * x; }),
                                curveFrom([](double x) { return x < 0.5 ? 2 * x : 1.0; })};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.f, 65535.f, 65534.5f, 65534.99f, 1e-6f, 0.00001f, 32768.f, -1.f, 65536.f, nan,
                              std::numeric_limits<float>::infinity(), 1.f};
    const std::size_t n = 200003;  // odd: a scalar tail
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> wide(-2000.f, 67535.f);
    std::uniform_real_distribution<float> near(0.f, 3.f);
    std::uniform_int_distribution<int> pick(0, 15);
    AlignedRow r(n + 8), g(n + 8), b(n + 8);
    for (std::size_t i = 0; i < n + 8; ++i) {
        r[i] = wide(rng);
        g[i] = wide(rng);
        b[i] = wide(rng);
        // Seven of the sixteen equally likely picks plant a special case; the other nine leave the
        // random colour.
        switch (pick(rng)) {
        case 0: g[i] = b[i] = r[i]; break;                               // grey
        case 1: g[i] = r[i]; break;                                      // two at the top or bottom
        // Above 32768 floats are 1/256 apart, so adding at most 0.003 rounds to the same value or
        // to the next one up.
        case 2: b[i] = r[i] + near(rng) * 1e-3f; break;                  // nearly equal
        case 3: r[i] = specials[i % 12]; break;
        // Dividing the index by 3 and by 7 makes the two lists advance at different speeds, so
        // green and blue meet in many combinations.
        case 4: g[i] = specials[(i / 3) % 12]; b[i] = specials[(i / 7) % 12]; break;
        case 5: r[i] = 65534.f + near(rng) / 3.f; g[i] = 65535.f; b[i] = 65534.9f; break;
        case 6: r[i] = near(rng); g[i] = near(rng); b[i] = 0.f; break;  // near black
        default: break;
        }
    }
    // Compares the bits, so unlike == it tells -0 from 0; two NaNs match whatever their bits.
    const auto same = [](float x, float y) {
        std::uint32_t a, c;
        std::memcpy(&a, &x, 4);
        std::memcpy(&c, &y, 4);
        return a == c || (std::isnan(x) && std::isnan(y));
    };
    for (const ToneCurve& curve : curves) {
        // From 0 there are 200003 pixels, three more than whole groups of four; from 3 there are
        // exactly 200000, but starting off a group boundary.
        for (const std::size_t start : {std::size_t(0), std::size_t(3)}) {
            // Both forms work in place, so every curve and start gets fresh copies, and r, g and b
            // keep the input for the failure message.
            std::vector<float> wr(r.data(), r.data() + n + 8), wg(g.data(), g.data() + n + 8),
                wb(b.data(), b.data() + n + 8);
            std::vector<float> vr = wr, vg = wg, vb = wb;
            AlignedRow ar(n + 8), ag(n + 8), ab(n + 8);
            std::copy(vr.begin(), vr.end(), ar.data());
            std::copy(vg.begin(), vg.end(), ag.data());
            std::copy(vb.begin(), vb.end(), ab.data());
            for (std::size_t i = start; i < n; ++i) {
                curve.applySaturationValueBlend(wr[i], wg[i], wb[i]);
            }
            curve.applySaturationValueBlendRows(start, n, ar.data(), ag.data(), ab.data());
            for (std::size_t i = 0; i < n + 8; ++i) {
                ASSERT_TRUE(same(ar[i], wr[i]) && same(ag[i], wg[i]) && same(ab[i], wb[i]))
                    << "index " << i << " in " << r[i] << " " << g[i] << " " << b[i] << " -> rows " << ar[i] << " "
                    << ag[i] << " " << ab[i] << ", single " << wr[i] << " " << wg[i] << " " << wb[i];
            }
        }
    }
}

// Between 65534 and 65535 the 4-lane lookup interpolates the last segment
// while the single lookup gives the last entry.
TEST_F(ToneCurveTest, BatchGroupsInterpolateTheTopSegment)
{
    ToneCurve c = identityCurve();
    // Entries far apart make the two lookups distinguishable: halfway between 100 and 200 the row
    // form gives 150, the single form 200.
    c.lutToneCurve.data[65534] = 100.f;
    c.lutToneCurve.data[65535] = 200.f;

    // Equal channels make keep-hue return the lookup itself, with no ratio mixed in.
    float r = 65534.5f, g = 65534.5f, b = 65534.5f;
    c.applyKeepingHue(r, g, b);
    EXPECT_EQ(r, 200.f);

    AlignedRow rr(4), gg(4), bb(4);
    for (int i = 0; i < 4; ++i) {
        rr[i] = gg[i] = bb[i] = 65534.5f;
    }
    c.applyKeepingHueRows(0, 4, rr.data(), gg.data(), bb.data());
    EXPECT_EQ(rr[0], 150.f);
    EXPECT_EQ(bb[3], 150.f);
}

TEST_F(ToneCurveTest, FormsStopOnAnEmptyOrMisdescribedCurve)
{
    ToneCurve empty;
    float r = 1.f, g = 2.f, b = 3.f;
    // The death tests match the text the C library prints for a failed assert, so they need a
    // build with asserts enabled. Each statement runs in a child process, and the curves and rows
    // here stay unchanged.
    const std::string noTable = literalPattern("Assertion `lutToneCurve' failed");
    EXPECT_DEATH(empty.applyWeighted(r, g, b), noTable);
    EXPECT_DEATH(empty.applyKeepingHue(r, g, b), noTable);
    EXPECT_DEATH(empty.applySaturationValueBlend(r, g, b), noTable);
    EXPECT_DEATH(empty.applyLuminance(r, g, b), noTable);
    AlignedRow rr(8), gg(8), bb(8);
    EXPECT_DEATH(empty.applyStandardRows(0, 4, rr.data(), gg.data(), bb.data()), noTable);

    // Each curve lacks just one of the two flags, so the message shows which check stopped it.
    ToneCurve belowOnly = sCurve();
    belowOnly.lutToneCurve.setClip(LUT_CLIP_BELOW);
    EXPECT_DEATH(belowOnly.applyWeightedRows(0, 4, rr.data(), gg.data(), bb.data()),
                 literalPattern("lutToneCurve.getClip() & LUT_CLIP_ABOVE"));
    ToneCurve aboveOnly = sCurve();
    aboveOnly.lutToneCurve.setClip(LUT_CLIP_ABOVE);
    EXPECT_DEATH(aboveOnly.applyKeepingHueRows(0, 4, rr.data(), gg.data(), bb.data()),
                 literalPattern("lutToneCurve.getClip() & LUT_CLIP_BELOW"));

    const ToneCurve c = sCurve();
    // One float further is 4 bytes, so green no longer has the same offset within 16 bytes as red.
    // The second call shifts blue by 8 bytes to reach the check between green and blue.
    EXPECT_DEATH(c.applyStandardRows(0, 4, rr.data(), gg.data() + 1, bb.data()),
                 literalPattern("reinterpret_cast<uintptr_t>(r) % 16 == reinterpret_cast<uintptr_t>(g) % 16"));
    EXPECT_DEATH(c.applyStandardRows(0, 4, rr.data(), gg.data(), bb.data() + 2),
                 literalPattern("reinterpret_cast<uintptr_t>(g) % 16 == reinterpret_cast<uintptr_t>(b) % 16"));
}

TEST_F(ToneCurveTest, SampledCurveAppliesLikeItsFunction)
{
    // A whole path: an sRGB-encoded contrast curve sampled, then applied in
    // the standard mode.
    const auto f = [](double x) { return 0.5 - 0.5 * std::cos(kPi * x); };
    ToneCurve c;
    c.sampleCurve(FunctionCurve(f), 2.4f);
    AlignedRow r(16), g(16), b(16);
    for (int i = 0; i < 16; ++i) {
        // The inputs run from 100 to 60100, clear of the segment above 65534 where the row and
        // single lookups differ.
        r[i] = g[i] = b[i] = 4000.f * i + 100.f;
    }
    c.applyStandardRows(0, 16, r.data(), g.data(), b.data());
    for (int i = 0; i < 16; ++i) {
        const double x = (4000.0 * i + 100.0) / 65535.0;
        const double want = 65535 * tonecurvetesting::srgbDecode(f(tonecurvetesting::srgbEncode(x)));
        // The relative part equals the tolerance of the sRGB row in the sampling test, since
        // errors of the sampled table carry straight through; the extra 0.5 covers the dark end.
        EXPECT_NEAR(r[i], want, 0.5 + 2e-3 * want) << i;
    }
}
