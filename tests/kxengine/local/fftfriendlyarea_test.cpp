// The table of transform-friendly lengths and the fit of a spot's area.
#include <gtest/gtest.h>

#include <algorithm>

#include "kxengine/local/fftfriendlyarea.h"

using namespace kxengine;

namespace {

// Covers the table of transform lengths, the lookup in it, and the fitting of a spot's extents to
// those lengths. The helper fit first asks for the spot's area in the picture, then passes its
// size and edges to the fitting call, which may shorten the extents in the spot itself. The tests
// therefore read both the returned sizes and the changed spot, including areas clipped by an edge,
// taller than the picture, or outside it.
bool smallPrimes(int n)
{
    for (int p : {2, 3, 5, 7}) {
        // n must not be 0, which would stay divisible by every prime and keep this loop running.
        while (n % p == 0) {
            n /= p;
        }
    }
    int large = 0;
    for (int p : {11, 13}) {
        while (n % p == 0) {
            n /= p;
            ++large;
        }
    }
    // At most one factor of 11 or 13 is accepted. 143 = 11 * 13 and 1936 = 16 * 11 * 11 have two,
    // which is why the table test names them as exceptions.
    return n == 1 && large <= 1;
}

// A spot centred at (xc, yc) with the given extents, in a full picture that
// is the processed one (no offset).
SpotWorkingParameters spot(float xc, float yc, float left, float right, float top, float bottom)
{
    SpotWorkingParameters lp;
    lp.xc = xc;
    lp.yc = yc;
    lp.lxL = left;
    lp.lx = right;
    lp.lyT = top;
    lp.ly = bottom;
    return lp;
}

struct Fit {
    int bfh;
    int bfw;
    int bfhr;
    int bfwr;
    SpotArea area;
};

// Changes lp, so a second call with the same spot starts from the fitted extents. Heights come
// before widths in the fitting call, unlike in this signature.
Fit fit(SpotWorkingParameters& lp, int width, int height)
{
    SpotArea a = spotWorkingArea(lp, width, height, 0, 0);
    Fit f{a.height(), a.width(), 0, 0, a};
    fitSpotToFftSize(kFftFriendlyLengthCount, f.bfh, f.bfw, f.bfhr, f.bfwr, lp, height, width, f.area.xstart,
                     f.area.ystart, f.area.xend, f.area.yend, 0, 0);
    return f;
}

} // namespace

TEST(FftFriendlyLengths, TableByItsRuleAndExceptions)
{
    const std::vector<int>& table = fftFriendlyLengths();
    ASSERT_EQ(static_cast<int>(table.size()), kFftFriendlyLengthCount);
    EXPECT_EQ(table.front(), 18144);
    EXPECT_EQ(table.back(), 1);
    const auto holds = [&table](int n) { return std::find(table.begin(), table.end(), n) != table.end(); };
    EXPECT_FALSE(holds(5733));
    EXPECT_FALSE(holds(10500));
    EXPECT_TRUE(holds(1936));
    EXPECT_TRUE(holds(143));
    for (int n : table) {
        EXPECT_TRUE(smallPrimes(n) || n == 1936 || n == 143) << n;
    }
    const auto at = [&table](int n) { return std::find(table.begin(), table.end(), n) - table.begin(); };
    // The table is not strictly descending: 14336 stands before the larger 14406. The order is
    // checked because it decides what the lookup returns.
    EXPECT_EQ(std::vector<int>(table.begin() + at(14553), table.begin() + at(14553) + 5),
              (std::vector<int>{14553, 14336, 14406, 14400, 14256}));
    EXPECT_EQ(std::vector<int>(table.begin() + at(9900), table.begin() + at(9900) + 5),
              (std::vector<int>{9900, 9604, 9856, 9828, 9800}));
}

TEST(FftFriendlyLengths, Lookup)
{
    EXPECT_EQ(fftFriendlyLength(1000, kFftFriendlyLengthCount), 1000);
    EXPECT_EQ(fftFriendlyLength(1001, kFftFriendlyLengthCount), 1000);
    // The lookup takes the first entry that is not larger than the request. For 14500 it skips
    // 14553 and stops at 14336, though 14406 further on would also fit.
    EXPECT_EQ(fftFriendlyLength(14500, kFftFriendlyLengthCount), 14336);
    EXPECT_EQ(fftFriendlyLength(9850, kFftFriendlyLengthCount), 9604);
    EXPECT_EQ(fftFriendlyLength(18144, kFftFriendlyLengthCount), 18144);
    EXPECT_EQ(fftFriendlyLength(50000, kFftFriendlyLengthCount), 18144);
    EXPECT_EQ(fftFriendlyLength(18143, kFftFriendlyLengthCount), 18000);
    EXPECT_EQ(fftFriendlyLength(0, kFftFriendlyLengthCount), 1);
    EXPECT_EQ(fftFriendlyLength(500, 0), 1);
}

TEST(FftFriendlyArea, FriendlySizesStay)
{
    SpotWorkingParameters lp = spot(1500.f, 1500.f, 500.f, 500.f, 350.f, 350.f);
    const Fit f = fit(lp, 4000, 4000);
    EXPECT_EQ(f.bfw, 1000);
    EXPECT_EQ(f.bfh, 700);
    EXPECT_EQ(lp.lxL, 500.f);
    EXPECT_EQ(lp.ly, 350.f);
}

TEST(FftFriendlyArea, InsideTheTopExtentShrinks)
{
    // 1001 rows, top edge inside, lyT >= ly: lyT loses one row.
    SpotWorkingParameters lp = spot(1500.f, 1500.f, 500.f, 500.f, 501.f, 500.f);
    const Fit f = fit(lp, 4000, 4000);
    EXPECT_EQ(f.bfh, 1000);
    EXPECT_EQ(f.bfhr, 1000);
    EXPECT_EQ(lp.lyT, 500.f);
    EXPECT_EQ(lp.ly, 500.f);
    EXPECT_EQ(f.area.ystart, 1000);
    // Fitting again changes nothing.
    const Fit again = fit(lp, 4000, 4000);
    // The first fit left extents of 500 + 500 rows, already a table length, so nothing more is
    // taken off.
    EXPECT_EQ(again.bfh, 1000);
    EXPECT_EQ(lp.lyT, 500.f);
}

TEST(FftFriendlyArea, ClippedAtTheTopTheBottomExtentShrinks)
{
    SpotWorkingParameters lp = spot(500.f, 300.f, 200.f, 201.f, 400.f, 301.f);
    const Fit f = fit(lp, 2000, 2000);
    EXPECT_EQ(f.area.ystart, 0);
    EXPECT_EQ(f.bfh, fftFriendlyLength(601, kFftFriendlyLengthCount));
    // The spot begins 100 rows above the picture, so a shorter top extent would not remove a
    // visible row. Only the bottom extent can reduce the 300 + 301 = 601 rows.
    EXPECT_EQ(lp.lyT, 400.f);
    EXPECT_LT(lp.ly, 301.f);
}

TEST(FftFriendlyArea, TallerThanThePictureKeepsItsRows)
{
    SpotWorkingParameters lp = spot(500.f, 500.f, 100.f, 100.f, 900.f, 900.f);
    const Fit f = fit(lp, 1000, 1001);
    EXPECT_EQ(f.bfh, 1001);
    // The length for 1001 rows is reported as 1000, but the area and both extents stay as they
    // were.
    EXPECT_EQ(f.bfhr, 1000);
    EXPECT_EQ(lp.lyT, 900.f);
    EXPECT_EQ(lp.ly, 900.f);
}

TEST(FftFriendlyArea, AnAreaWithNoRowsIsNotGrown)
{
    SpotWorkingParameters lp = spot(500.f, 3000.f, 100.f, 100.f, 50.f, 50.f); // far below the picture
    const Fit f = fit(lp, 1000, 1000);
    // The lookup returns 1 for a length of 0, so fitting this side would add a row. The width is
    // still handled and stays at 200.
    EXPECT_LE(f.bfh, 0);
    EXPECT_EQ(lp.lyT, 50.f);
    EXPECT_EQ(lp.ly, 50.f);
    EXPECT_EQ(f.bfw, 200);
}
