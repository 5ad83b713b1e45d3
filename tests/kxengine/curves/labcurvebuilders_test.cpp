// Lab and appearance curve builders: identity fallbacks, sampling with skip,
// the lightness steps and the histogram folds.
#include "kxengine/curves/labcurvebuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kxengine/curves/diagonalcurve.h"
#include "tests/kxengine/curves/curvetesting.h"

using namespace kxengine;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Straight segments (0, 0) - (0.5, 0.8) - (1, 1).
const std::vector<double> kLinear = {0, 0, 0, 0.5, 0.8, 1, 1};
// The slopes are 0.8 / 0.5 = 1.6 up to the kink and 0.2 / 0.5 = 0.4 after it.
double linearReference(double x)
{
    return x <= 0.5 ? 1.6 * x : 0.8 + 0.4 * (x - 0.5);
}

// The first number is the kind and x, y pairs follow. DiagonalCurve draws kind 0, as in kLinear,
// with straight segments, but the builders that take a list treat kind 0 as unused, so the tests
// use kLinear both ways.
const std::vector<double> kSpline = {1, 0, 0, 0.3, 0.5, 0.7, 0.8, 1, 1};
const std::vector<double> kNurbs = {3, 0, 0, 0.25, 0.1, 0.7, 0.9, 1, 1};
const std::vector<double> kCatmullRom = {4, 0, 0.1, 0.4, 0.6, 1, 0.9};
const std::vector<double> kIdentitySpline = {1, 0, 0, 0.5, 0.5, 1, 1};

LUTf table65536(unsigned flags = 0)
{
    return LUTf(65536, flags, true);
}

// Bins must start at zero, because the tests set a few of them and then compare totals.
LUTu histogramOf(int size)
{
    return LUTu(size, 0, true);
}

// The size is checked first so that the loop cannot read past the table. A failed ASSERT leaves
// only this helper, and the calling test goes on.
void expectIdentity(const LUTf& table, std::uint32_t entries)
{
    ASSERT_EQ(table.getSize(), entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        ASSERT_FLOAT_EQ(table.data[i], static_cast<float>(i)) << "entry " << i;
    }
}

std::uint32_t histogramTotal(const LUTu& histogram)
{
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < histogram.getSize(); ++i) {
        total += histogram.data[i];
    }
    return total;
}

TEST(SampleCurveIntoLutTest, NotNeededGivesTheIdentity)
{
    // The curve is far from the diagonal, so an identity table can only come from the false flag.
    const DiagonalCurve curve(kSpline, 1000);
    LUTf table = table65536();
    sampleCurveIntoLut(&curve, table, 1, false);
    expectIdentity(table, 65536);

    // A missing curve cannot be sampled: the identity as well.
    LUTf other = table65536();
    sampleCurveIntoLut(nullptr, other, 1, true);
    expectIdentity(other, 65536);
}

TEST(SampleCurveIntoLutTest, EveryEntryExactWithSkipOne)
{
    const DiagonalCurve curve(kLinear, 1000);
    LUTf table = table65536(LUT_CLIP_BELOW);
    // Kept to show that a table of the right size is written in place and not replaced by a new
    // one.
    const float* storage = table.data;
    sampleCurveIntoLut(&curve, table, 1, true);

    // The caller's table is filled in place, flags kept.
    EXPECT_EQ(table.data, storage);
    EXPECT_EQ(table.getClip(), LUT_CLIP_BELOW);
    for (int i = 0; i < 65536; ++i) {
        // x is formed in float and then widened. The tolerance of 0.02 is on the 0 to 65535 scale
        // of the table.
        const double x = static_cast<float>(i) / 65535.f;
        ASSERT_NEAR(table.data[i], 65535.0 * linearReference(x), 0.02) << "entry " << i;
    }
}

TEST(SampleCurveIntoLutTest, SkipInterpolatesBetweenExactSamples)
{
    // Straight segments with kinks between samples, one of them inside the
    // exact tail, so interpolated and exact entries differ there.
    const DiagonalCurve curve({0, 0, 0, 0.5, 0.8, 65533.5 / 65535, 0.9, 1, 1}, 1000);
    // Sampled with skip 1, so each entry is evaluated; the tables with larger skips are measured
    // against it.
    LUTf exact = table65536();
    sampleCurveIntoLut(&curve, exact, 1, true);

    for (const int skip : {2, 3, 7, 10}) {
        SCOPED_TRACE("skip " + std::to_string(skip));
        LUTf table = table65536();
        sampleCurveIntoLut(&curve, table, skip, true);
        // The last entries, from the first multiple of skip at or above
        // 65535 - skip, are evaluated one by one.
        int tail = 0;
        // Finds the start of the tail by stepping in multiples of skip. For skip 7 the limit is
        // 65528, so 65527 is not enough and the tail starts at 65534; for skip 3 the limit 65532
        // is itself a multiple and the tail starts there.
        while (tail < 65535 - skip) {
            tail += skip;
        }
        for (int i = 0; i < 65536; ++i) {
            if (i % skip == 0 || i >= tail) {
                ASSERT_FLOAT_EQ(table.data[i], exact.data[i]) << "entry " << i;
            } else {
                // The samples on either side of i. As i lies below the tail, and the tail is a
                // multiple of skip, lo + skip is at most the tail and stays inside the table.
                const int lo = i - i % skip;
                const double t = static_cast<double>(i - lo) / skip;
                const double expected = (1 - t) * exact.data[lo] + t * exact.data[lo + skip];
                ASSERT_NEAR(table.data[i], expected, 0.05) << "entry " << i;
            }
        }
    }
    // With skip 10 the tail is 65530 .. 65535.
    LUTf table = table65536();
    sampleCurveIntoLut(&curve, table, 10, true);
    // Starts after the sample at 65530. The next multiple, 65540, lies outside the table, so these
    // entries cannot be interpolated and have to be evaluated.
    for (int i = 65531; i <= 65535; ++i) {
        EXPECT_FLOAT_EQ(table.data[i], exact.data[i]);
    }
}

TEST(SampleCurveIntoLutTest, TableOfAnotherSizeIsReallocated)
{
    // A default-constructed table has no entries, so the builder has to allocate them.
    LUTf empty;
    sampleCurveIntoLut(nullptr, empty, 1, false);
    expectIdentity(empty, 65536);

    LUTf small(100, LUT_CLIP_ABOVE);
    const DiagonalCurve curve(kLinear, 1000);
    // A skip of 0 is accepted as well and still fills the table up to its last entry.
    sampleCurveIntoLut(&curve, small, 0, true);
    ASSERT_EQ(small.getSize(), 65536u);
    // The clip flags must survive the change of size.
    EXPECT_EQ(small.getClip(), LUT_CLIP_ABOVE);
    EXPECT_NEAR(small.data[65535], 65535.0, 0.02);
}

// A list that leads to no curve, with a label for the failure message. Used for both the single
// table and the appearance builders.
struct UnusedListCase {
    const char* name;
    std::vector<double> points;
};

TEST(BuildCurveLutTest, UnusedListsGiveTheIdentity)
{
    const std::vector<UnusedListCase> cases = {
        {"empty list", {}},
        {"kind zero", kLinear},
        {"identity spline", kIdentitySpline},
        {"identity NURBS", {3, 0, 0, 0.4, 0.4, 1, 1}},
        {"pass-through kind", {-1}},
    };
    for (const UnusedListCase& c : cases) {
        SCOPED_TRACE(c.name);
        LUTf table = table65536();
        // Differs from the identity value 5, so a builder that left the table alone would fail.
        table.data[5] = 123.f;
        bool inUse = true;
        // Any text the builder prints for these lists is captured and left unchecked; only the
        // flag and the table count here.
        curvetesting::printedBy([&] { inUse = buildCurveLut(c.points, table, 1); });
        EXPECT_FALSE(inUse);
        expectIdentity(table, 65536);
    }
}

TEST(BuildCurveLutTest, UsableListFillsTheCurve)
{
    for (const auto& points : {kSpline, kNurbs, kCatmullRom}) {
        SCOPED_TRACE("kind " + std::to_string(points[0]));
        const DiagonalCurve reference(points, 1000);
        LUTf table = table65536();
        EXPECT_TRUE(buildCurveLut(points, table, 1));
        // The stride of 97 keeps the run short while still visiting entries across the whole
        // range.
        for (int i = 0; i < 65536; i += 97) {
            const double x = static_cast<float>(i) / 65535.f;
            ASSERT_NEAR(table.data[i], 65535.0 * reference.valueAt(x), 0.02) << "entry " << i;
        }
    }
}

TEST(BuildCurveLutWithHistogramTest, FoldsTheFirst32768BinsForAUsableList)
{
    LUTu histogram = histogramOf(65536);
    histogram.data[0] = 5;
    histogram.data[16384] = 7;
    // 32766 * 255 / 32767 is just under 255, so the floor puts these counts in bin 254 and not in
    // the last bin.
    histogram.data[32766] = 11;
    histogram.data[32768] = 13; // beyond the fold
    histogram.data[60000] = 17;

    for (const auto& points : {kSpline, kIdentitySpline}) {
        LUTu preCurve = histogramOf(256);
        preCurve.data[3] = 99; // zeroed first
        LUTf table = table65536();
        const bool inUse = buildCurveLutWithHistogram(points, table, 1, histogram, preCurve);
        // The identity spline is reported as not in use, yet its counts are folded like those of
        // kSpline. The fold depends on the kind of the list, not on the shape of its curve.
        EXPECT_EQ(inUse, points == kSpline);
        // Bin i goes to floor(i * 255 / 32767).
        EXPECT_EQ(preCurve.data[0], 5u);
        EXPECT_EQ(preCurve.data[127], 7u);
        EXPECT_EQ(preCurve.data[254], 11u);
        // 5 + 7 + 11. The stale 99 and the counts at 32768 and 60000 are not part of it.
        EXPECT_EQ(histogramTotal(preCurve), 23u);
    }

    LUTu preCurve = histogramOf(256);
    preCurve.data[3] = 99;
    LUTf table = table65536();
    // Kind 0 folds nothing, but the pre-curve histogram is still cleared, so the old 99 must not
    // remain.
    EXPECT_FALSE(buildCurveLutWithHistogram({0}, table, 1, histogram, preCurve));
    EXPECT_EQ(histogramTotal(preCurve), 0u);
    expectIdentity(table, 65536);

    // No pre-curve histogram: the fold is off.
    LUTu off;
    EXPECT_TRUE(buildCurveLutWithHistogram(kSpline, table, 1, histogram, off));
    EXPECT_EQ(off.getSize(), 0u);
}

TEST(BuildLabColorCurvesTest, EachListFillsItsOwnTableAndFlag)
{
    // The flags b, cc and lc start at the opposite of the expected result, so the call has to set
    // them.
    bool a = true, b = true, cc = true, lc = false;
    LUTf aTable = table65536(), bTable = table65536(), ccTable = table65536(), lcTable = table65536();
    // The lists go to a, b, cc and lc in that order. Kind 0 and the identity spline stand between
    // two real curves, so a swapped table or flag would show.
    buildLabColorCurves(a, b, cc, lc, kSpline, kLinear, kIdentitySpline, kNurbs, aTable, bTable, ccTable, lcTable, 1);

    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(cc);
    EXPECT_TRUE(lc);
    expectIdentity(bTable, 65536);
    expectIdentity(ccTable, 65536);
    const DiagonalCurve spline(kSpline, 1000);
    const DiagonalCurve nurbs(kNurbs, 1000);
    for (int i = 0; i < 65536; i += 101) {
        const double x = static_cast<float>(i) / 65535.f;
        ASSERT_NEAR(aTable.data[i], 65535.0 * spline.valueAt(x), 0.02);
        ASSERT_NEAR(lcTable.data[i], 65535.0 * nurbs.valueAt(x), 0.02);
    }
}

// Lightness table: entries over 0..32767 plus the identity continuation.
LUTf lightnessTable()
{
    return LUTf(32770, 0, true);
}

// Entries 32768 and 32769 hold their own index whatever the curve does below them. The table must
// have at least 32770 entries before this is called.
void expectContinuation(const LUTf& table)
{
    EXPECT_EQ(table.data[32768], 32768.f);
    EXPECT_EQ(table.data[32769], 32769.f);
}

TEST(BuildLabLightnessCurveTest, NeutralSettingsGiveTheIdentity)
{
    LUTu histogram = histogramOf(65536);
    histogram.data[1000] = 4;
    LUTu preCurve = histogramOf(256);
    preCurve.data[7] = 3;
    LUTf table = lightnessTable();
    bool inUse = true;
    // A contrast of 0.000001 is small enough to count as none. With no brightness and a list of
    // kind 0 the table stays the identity, and the pre-curve histogram is cleared without being
    // filled from bin 1000.
    buildLabLightnessCurve(0.0, 0.000001, {0}, histogram, table, preCurve, 1, inUse);

    EXPECT_FALSE(inUse);
    expectIdentity(table, 32770);
    expectContinuation(table);
    EXPECT_EQ(histogramTotal(preCurve), 0u);
}

struct BrightnessCase {
    const char* name;
    double brightness;
    std::vector<double> polygon; // the NURBS polygon the slider means
};

TEST(BuildLabLightnessCurveTest, BrightnessFollowsItsPolygon)
{
    // Brightness moves the first inner point by a 150th of its size: 30 gives 0.1 + 30 / 150 =
    // 0.3. Brighter raises y and darker raises x by the same amount, so the polygons for 30 and
    // -30 mirror each other about the diagonal. At 100 or -100 the second inner point would pass 1
    // and is held there.
    const std::vector<BrightnessCase> cases = {
        {"brighter", 30.0, {3, 0, 0, 0.1, 0.3, 0.7, 0.8, 1, 1}},
        {"much brighter, point held at 1", 100.0, {3, 0, 0, 0.1, 0.1 + 100 / 150.0, 0.7, 1, 1, 1}},
        {"darker", -30.0, {3, 0, 0, 0.3, 0.1, 0.8, 0.7, 1, 1}},
        {"much darker, point held at x 1", -100.0, {3, 0, 0, 0.1 + 100 / 150.0, 0.1, 1, 0.7, 1, 1}},
    };
    const LUTu histogram = histogramOf(65536);
    for (const BrightnessCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DiagonalCurve reference(c.polygon, 1000);
        // Left without entries, so no pre-curve histogram is recorded.
        LUTu preCurve;
        LUTf table = lightnessTable();
        bool inUse = false;
        buildLabLightnessCurve(c.brightness, 0.0, {}, histogram, table, preCurve, 1, inUse);
        EXPECT_TRUE(inUse);
        for (int i = 0; i < 32768; i += 7) {
            // Lightness uses 32767 as full scale, and the curve is limited to 0..1 before it is
            // stored.
            const double y = std::min(1.0, std::max(0.0, reference.valueAt(i / 32767.0)));
            ASSERT_NEAR(table.data[i], 32767.0 * y, 0.01) << "entry " << i;
        }
        const float middle = table.data[16384];
        if (c.brightness > 0) {
            EXPECT_GT(middle, 16384.f);
        } else {
            EXPECT_LT(middle, 16384.f);
        }
        expectContinuation(table);
    }
}

TEST(BuildLabLightnessCurveTest, ContrastTurnsAroundTheHistogramMean)
{
    LUTu histogram = histogramOf(65536);
    histogram.data[8192] = 30;
    histogram.data[24576] = 10;
    histogram.data[40000] = 1000; // past lightness 32767: not counted
    // Mean lightness weighted by count: about (30 * 0.25 + 10 * 0.75) / 40 = 0.375. Were the 1000
    // counts at 40000 included, the mean and with it the whole polygon would move.
    const double m = (30 * (8192 / 32767.0) + 10 * (24576 / 32767.0)) / 40;
    const double c = 40.0;
    // The inner points lie on either side of the mean. With contrast 40 the shift is 40 / 250 =
    // 0.16, which puts them near (0.21, 0.09) and (0.65, 0.85): below the diagonal under the mean
    // and above it over the mean.
    const DiagonalCurve reference(
        {3, 0, 0, m * (0.4 + c / 250), m * (0.4 - c / 250), m + (1 - m) * (0.6 - c / 250), m + (1 - m) * (0.6 + c / 250), 1, 1},
        1000);

    LUTu preCurve;
    LUTf table = lightnessTable();
    bool inUse = false;
    buildLabLightnessCurve(0.0, c, {0}, histogram, table, preCurve, 1, inUse);
    EXPECT_TRUE(inUse);
    for (int i = 0; i < 32768; i += 5) {
        ASSERT_NEAR(table.data[i], 32767.0 * reference.valueAt(i / 32767.0), 0.02) << "entry " << i;
    }
    // More contrast: darker below the mean, brighter well above it.
    EXPECT_LT(table.data[4096], 4096.f);
    EXPECT_GT(table.data[28000], 28000.f);
    expectContinuation(table);
}

TEST(BuildLabLightnessCurveTest, ContrastWithoutCountsLeavesTheTableButIsInUse)
{
    const LUTu histogram = histogramOf(65536);
    LUTu preCurve;
    LUTf table = lightnessTable();
    bool inUse = false;
    // Without counts there is no mean to turn around, so the contrast step leaves the identity.
    // The flag is still true because it follows the setting, not the resulting table.
    buildLabLightnessCurve(0.0, 25.0, {}, histogram, table, preCurve, 1, inUse);
    EXPECT_TRUE(inUse);
    expectIdentity(table, 32770);
}

TEST(BuildLabLightnessCurveTest, UserCurveRecordsThePreCurveHistogram)
{
    LUTu histogram = histogramOf(65536);
    histogram.data[16384] = 7;
    // The last lightness bin, x = 1, which must land in the last pre-curve bin and not one past
    // it.
    histogram.data[32767] = 3;
    histogram.data[50000] = 100; // not a lightness bin

    const DiagonalCurve reference(kSpline, 1000);
    LUTu preCurve = histogramOf(256);
    preCurve.data[10] = 50;
    LUTf table = lightnessTable();
    bool inUse = false;
    buildLabLightnessCurve(0.0, 0.0, kSpline, histogram, table, preCurve, 1, inUse);
    EXPECT_TRUE(inUse);
    for (int i = 0; i < 32768; i += 3) {
        ASSERT_NEAR(table.data[i], 32767.0 * reference.valueAt(i / 32767.0), 0.01) << "entry " << i;
    }
    expectContinuation(table);
    // Bin floor(255 x) of the lightness x before the curve.
    EXPECT_EQ(preCurve.data[127], 7u);
    EXPECT_EQ(preCurve.data[255], 3u);
    EXPECT_EQ(histogramTotal(preCurve), 10u);

    // An identity curve still records, by value, into a histogram of any size.
    LUTu wide = histogramOf(1000);
    // Table and flag still hold the result of kSpline, so the call must bring the table back to
    // the identity and set the flag to false.
    buildLabLightnessCurve(0.0, 0.0, kIdentitySpline, histogram, table, wide, 1, inUse);
    EXPECT_FALSE(inUse);
    expectIdentity(table, 32770);
    // The scale is the histogram's size less one: 999 * 16384 / 32767 is about 499.5, so the
    // counts go to bin 499.
    EXPECT_EQ(wide.data[499], 7u);
    EXPECT_EQ(wide.data[999], 3u);
    EXPECT_EQ(histogramTotal(wide), 10u);
}

TEST(BuildLabLightnessCurveTest, ShortTableAndHistogramAreSafe)
{
    // Too short for the continuation entries: reallocated, flags kept.
    LUTf table(1000, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    LUTu histogram = histogramOf(10);
    histogram.data[9] = 4;
    LUTu preCurve = histogramOf(4);
    bool inUse = false;
    // Brightness, contrast and a user curve run together on a histogram of only 10 bins, which
    // must not be read beyond its end.
    buildLabLightnessCurve(10.0, 30.0, kSpline, histogram, table, preCurve, 1, inUse);
    EXPECT_TRUE(inUse);
    ASSERT_EQ(table.getSize(), 32770u);
    EXPECT_EQ(table.getClip(), LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    expectContinuation(table);
    // The four counts from bin 9 all arrive, even though brightness and contrast act before the
    // user curve.
    EXPECT_EQ(histogramTotal(preCurve), 4u);

    LUTf empty;
    const LUTu none;
    // Neither table nor histogram has entries. The table is still allocated at full length and,
    // with no mean for the contrast, holds the identity.
    buildLabLightnessCurve(0.0, 30.0, {}, none, empty, preCurve, 1, inUse);
    expectIdentity(empty, 32770);
}

TEST(BuildAppearanceCurvesTest, UsableCurvesFillEngineTables)
{
    const LUTu histogram = histogramOf(65536);
    // Both stay without entries, so this call builds the curves with the folds off.
    LUTu pre1, pre2;
    ColorAppearance c1, c2, c3;
    buildAppearanceCurves(kSpline, kCatmullRom, kNurbs, histogram, pre1, histogram, pre2, c1, c2, c3, 1);

    const std::vector<std::vector<double>> lists = {kSpline, kCatmullRom, kNurbs};
    // Same order as the lists above, so index k pairs a curve with the list it came from.
    const ColorAppearance* curves[] = {&c1, &c2, &c3};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("curve " + std::to_string(k + 1));
        const DiagonalCurve reference(lists[k], 1000);
        ASSERT_EQ(curves[k]->lutCurve.getSize(), 65536u);
        for (int i = 0; i < 65536; i += 89) {
            ASSERT_NEAR(curves[k]->lutCurve.data[i], 65535.0 * reference.valueAt(i / 65535.0), 0.01) << i;
        }
    }
}

TEST(BuildAppearanceCurvesTest, UnusableAndIdentityListsLeaveTablesEmpty)
{
    const std::vector<UnusedListCase> cases = {
        {"empty list", {}},
        {"kind zero", kLinear},
        {"kind five", {5, 0, 0, 0.5, 0.7, 1, 1}},
        {"negative kind", {-1, 0, 0, 0.5, 0.7, 1, 1}},
        {"kind not a number", {kNaN, 0, 0, 0.5, 0.7, 1, 1}},
        {"identity", kIdentitySpline},
    };
    const LUTu histogram = histogramOf(65536);
    for (const UnusedListCase& c : cases) {
        SCOPED_TRACE(c.name);
        LUTu pre1, pre2;
        ColorAppearance c1, c2, c3;
        // Filled before, so the builder has to empty them.
        buildAppearanceCurves(kSpline, kSpline, kSpline, histogram, pre1, histogram, pre2, c1, c2, c3, 1);
        buildAppearanceCurves(c.points, c.points, c.points, histogram, pre1, histogram, pre2, c1, c2, c3, 1);
        // Not in use here, where the single-table builder would give an identity table instead.
        EXPECT_FALSE(c1.isInUse());
        EXPECT_FALSE(c2.isInUse());
        EXPECT_FALSE(c3.isInUse());
    }
}

TEST(BuildAppearanceCurvesTest, HistogramFolds)
{
    LUTu histogram1 = histogramOf(65536);
    histogram1.data[16384] = 2;
    histogram1.data[32768] = 50; // beyond the first fold's 32768 bins
    LUTu histogram2 = histogramOf(65536);
    histogram2.data[24000] = 3;
    // 47998 * 255 / 47999 is just under 255, so these counts go to bin 254.
    histogram2.data[47998] = 5;
    histogram2.data[48000] = 70; // beyond the second fold's 48000 bins

    struct FoldCase {
        const char* name;
        std::vector<double> list1, list2, list3;
        std::uint32_t expected1, expected2;
    };
    // The first fold runs when list 1 or list 2 has a usable kind, and the second depends on list
    // 3 alone; an identity spline is enough for either. With lists 1 and 2 both usable the first
    // total is 2 and not 4, so the counts are folded once. The second total is 3 + 5 = 8.
    const std::vector<FoldCase> cases = {
        {"all usable", kSpline, kSpline, kSpline, 2, 8},
        {"third an identity still folds the second", {0}, {0}, kIdentitySpline, 0, 8},
        {"only the second list usable", {0}, kIdentitySpline, {}, 2, 0},
        {"only the first list usable", kNurbs, {}, {}, 2, 0},
        {"none usable", {}, {0}, {6, 0, 0, 1, 1}, 0, 0},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        LUTu pre1 = histogramOf(256);
        LUTu pre2 = histogramOf(256);
        pre1.data[1] = 9; // zeroed first
        pre2.data[1] = 9;
        ColorAppearance c1, c2, c3;
        buildAppearanceCurves(c.list1, c.list2, c.list3, histogram1, pre1, histogram2, pre2, c1, c2, c3, 1);
        EXPECT_EQ(histogramTotal(pre1), c.expected1);
        EXPECT_EQ(histogramTotal(pre2), c.expected2);
        // A total of 0 already shows that each bin is empty, so single bins are looked at only
        // when a fold took place.
        if (c.expected1) {
            EXPECT_EQ(pre1.data[127], 2u); // 16384 * 255 / 32767
        }
        if (c.expected2) {
            EXPECT_EQ(pre2.data[127], 3u); // 24000 * 255 / 47999
            EXPECT_EQ(pre2.data[254], 5u);
        }
    }
}

} // namespace
