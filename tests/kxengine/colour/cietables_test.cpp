// The generated CIE tables against the published check values and against
// identities the CIE data obey (formula of illuminant A, interpolated daylight
// rows, the Planckian locus of Robertson's lines).
#include "kxengine/colour/cietables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kxengine {
namespace {

// One entry names a wavelength, not a row, so the loop can find the row itself. The table pointer
// has rows of three doubles, so only tables with three columns fit here.
struct RowCheck {
    const char* name;
    const double (*table)[3];
    int firstNm;
    int nm;
    double expected[3];
};

TEST(CieTables, ThreeColumnTablesHoldThePublishedCheckValues)
{
    const RowCheck checks[] = {
        {"1931 at 450 nm", cie::observer1931, cie::observer1931FirstNm, 450, {0.3362, 0.038, 1.77211}},
        {"1931 at 555 nm", cie::observer1931, cie::observer1931FirstNm, 555, {0.5120501, 1, 0.005749999}},
        {"1964 at 450 nm", cie::observer1964, cie::observer1964FirstNm, 450, {0.370702, 0.089456, 1.9948}},
        {"1964 at 550 nm", cie::observer1964, cie::observer1964FirstNm, 550, {0.529826, 0.991761, 0.003988}},
        {"1964 at 555 nm", cie::observer1964, cie::observer1964FirstNm, 555, {0.616053, 0.99911, 0.001091}},
        {"daylight at 350 nm", cie::daylightS012, cie::daylightS012FirstNm, 350, {61.8, 41.6, 6.7}},
        {"daylight at 400 nm", cie::daylightS012, cie::daylightS012FirstNm, 400, {94.8, 43.4, -1.1}},
    };
    for (const RowCheck& c : checks) {
        // With the 5 nm step, 450 nm in the 1931 table is row (450 − 360) / 5 = 18. The division
        // is on integers, so a wavelength between two grid points would silently read the row
        // below it.
        const double* row = c.table[(c.nm - c.firstNm) / cie::gridStepNm];
        for (int k = 0; k < 3; ++k) {
            // Exact equality holds because the same decimal literal gives the same double in table
            // and test, so one altered digit fails.
            EXPECT_EQ(row[k], c.expected[k]) << c.name << " column " << k;
        }
    }
}

TEST(CieTables, GridsSpanThePublishedRanges)
{
    struct Grid {
        const char* name;
        int firstNm;
        int rows;
        int lastNm;
    };
    const Grid grids[] = {
        {"1931 observer", cie::observer1931FirstNm, cie::observer1931Rows, 830},
        {"1964 observer", cie::observer1964FirstNm, cie::observer1964Rows, 830},
        {"daylight components", cie::daylightS012FirstNm, cie::daylightS012Rows, 830},
        {"fluorescent lamps", cie::fluorescentFFirstNm, cie::fluorescentFRows, 780},
        {"illuminant A", cie::illuminantAFirstNm, cie::illuminantARows, 830},
        {"illuminant D65", cie::illuminantD65FirstNm, cie::illuminantD65Rows, 830},
        {"test-colour samples", cie::testColourSamplesFirstNm, cie::testColourSamplesRows, 830},
    };
    for (const Grid& g : grids) {
        // The last wavelength is rows − 1 steps past the first: the 1931 observer needs 95 rows,
        // as 360 + 94 · 5 = 830.
        EXPECT_EQ(g.firstNm + (g.rows - 1) * cie::gridStepNm, g.lastNm) << g.name;
    }
    // The sum above holds for any matching pair of start and row count. Fixing the start as well
    // fixes the count.
    EXPECT_EQ(cie::observer1931FirstNm, 360);
    EXPECT_EQ(cie::daylightS012FirstNm, 300);
    EXPECT_EQ(cie::fluorescentFFirstNm, 380);
}

TEST(CieTables, StandardIlluminantsHoldTheirSampleValues)
{
    // The start of 300 nm is written in here, so the lambda only suits tables that begin there;
    // 560 nm is row 52.
    auto at = [](const double* table, int nm) { return table[(nm - 300) / cie::gridStepNm]; };
    EXPECT_EQ(at(cie::illuminantA, 300), 0.930483);
    EXPECT_EQ(at(cie::illuminantA, 560), 100.0);
    EXPECT_EQ(at(cie::illuminantA, 830), 261.602);
    EXPECT_EQ(at(cie::illuminantD65, 300), 0.0341);
    EXPECT_EQ(at(cie::illuminantD65, 560), 100.0);
    EXPECT_EQ(at(cie::illuminantD65, 830), 60.3125);
}

TEST(CieTables, IlluminantAFollowsTheCieFormula)
{
    // S_A(λ) = 100 (560/λ)⁵ (e^(c2/(2848·560e-9)) − 1) / (e^(c2/(2848 λ)) − 1), c2 = 1.435e-2.
    const double c2 = 1.435e-2;
    for (int row = 0; row < cie::illuminantARows; ++row) {
        const double nm = cie::illuminantAFirstNm + cie::gridStepNm * row;
        // The ratio 560 / nm has no unit, but c2 is in metre kelvin, so wavelengths inside the
        // exponentials are converted to metres.
        const double expected = 100.0 * std::pow(560.0 / nm, 5) * std::expm1(c2 / (2848.0 * 560e-9))
                                / std::expm1(c2 / (2848.0 * nm * 1e-9));
        // The bound is relative because the values run from about 0.93 to 262. Rounding to six
        // significant digits alone can cost up to 5e-6 of the value.
        EXPECT_NEAR(cie::illuminantA[row], expected, 6e-6 * expected) << nm << " nm";
    }
}

TEST(CieTables, OddDaylightRowsAreMeansOfTheirNeighbours)
{
    // Row 1 is 305 nm, between 300 and 310 nm. The condition on row + 1 keeps the upper neighbour
    // inside the table.
    for (int row = 1; row + 1 < cie::daylightS012Rows; row += 2) {
        for (int k = 0; k < 3; ++k) {
            const double mean = 0.5 * (cie::daylightS012[row - 1][k] + cie::daylightS012[row + 1][k]);
            // The tolerance only absorbs binary rounding of decimal table values.
            EXPECT_NEAR(cie::daylightS012[row][k], mean, 1e-9) << "row " << row << " column " << k;
        }
    }
}

// Plain 5 nm sums of a spectrum with the 1931 observer.
struct Sums {
    // The sums are neither normalised nor multiplied by the step. Each caller forms ratios of
    // them, in which such a factor cancels.
    double X, Y, Z;
};

Sums sums1931(const std::vector<double>& spectrum, int firstNm)
{
    Sums s{0, 0, 0};
    for (int row = 0; row < cie::observer1931Rows; ++row) {
        // Shifts from the observer's grid to that of the spectrum. Observer row 0 is 360 nm, which
        // is index 12 in a spectrum from 300 nm and −4 in one from 380 nm.
        const int i = (cie::observer1931FirstNm + cie::gridStepNm * row - firstNm) / cie::gridStepNm;
        // Wavelengths the spectrum does not cover count as zero power. For the lamps, which span
        // 380 to 780 nm, this drops both ends of the observer.
        if (i < 0 || i >= static_cast<int>(spectrum.size())) {
            continue;
        }
        s.X += cie::observer1931[row][0] * spectrum[i];
        s.Y += cie::observer1931[row][1] * spectrum[i];
        s.Z += cie::observer1931[row][2] * spectrum[i];
    }
    return s;
}

TEST(CieTables, IlluminantsIntegrateToTheirPublishedWhites)
{
    const std::vector<double> a(cie::illuminantA, cie::illuminantA + cie::illuminantARows);
    const Sums sa = sums1931(a, cie::illuminantAFirstNm);
    // Scaling by 100 / Y gives the white point with Y = 100, whatever the level of the spectrum.
    EXPECT_NEAR(100.0 * sa.X / sa.Y, 109.850, 1e-3);
    EXPECT_NEAR(100.0 * sa.Z / sa.Y, 35.585, 1e-3);

    const std::vector<double> d65(cie::illuminantD65, cie::illuminantD65 + cie::illuminantD65Rows);
    const Sums sd = sums1931(d65, cie::illuminantD65FirstNm);
    const double n = sd.X + sd.Y + sd.Z;
    EXPECT_NEAR(sd.X / n, 0.31271, 1e-5);
    EXPECT_NEAR(sd.Y / n, 0.32901, 1e-5);

    struct Lamp {
        // Columns count from zero, so column 1 is F2 and column 10 is F11; the failure messages
        // add the one back.
        int column;
        double x, y;
    };
    // CIE 015 chromaticities of F2 and F11 (four decimals).
    for (const Lamp& lamp : {Lamp{1, 0.3721, 0.3751}, Lamp{10, 0.3805, 0.3769}}) {
        std::vector<double> s;
        for (int row = 0; row < cie::fluorescentFRows; ++row) {
            // The table is stored by wavelength, so one lamp's column has to be gathered before it
            // can be summed.
            s.push_back(cie::fluorescentF[row][lamp.column]);
        }
        const Sums f = sums1931(s, cie::fluorescentFFirstNm);
        const double m = f.X + f.Y + f.Z;
        // Four printed decimals leave a rounding error of up to 5e-5; the bound adds 1e-5 for the
        // sums.
        EXPECT_NEAR(f.X / m, lamp.x, 6e-5) << "F" << lamp.column + 1;
        EXPECT_NEAR(f.Y / m, lamp.y, 6e-5) << "F" << lamp.column + 1;
    }
}

TEST(CieTables, RobertsonLinesLieOnThePlanckianLocus)
{
    // Planck's law with c2 = 1.4388e-2 m·K over the 1931 observer; the 5 nm sums
    // land within 1e-5 of the lines' u, v (which came from the 1 nm table).
    EXPECT_EQ(cie::robertsonLines[0][0], 0.0);
    EXPECT_EQ(cie::robertsonLines[cie::robertsonLineCount - 1][0], 600.0);
    for (int i = 1; i < cie::robertsonLineCount; ++i) {
        // Reciprocal megakelvin to kelvin: 600 gives about 1667 K.
        const double t = 1e6 / cie::robertsonLines[i][0];
        std::vector<double> planck;
        for (int row = 0; row < cie::observer1931Rows; ++row) {
            const double l = (cie::observer1931FirstNm + cie::gridStepNm * row) * 1e-9;
            // Planck's constant factor is left out, since u and v are ratios. Wavelength is in
            // metres to match c2.
            planck.push_back(1.0 / std::pow(l, 5) / std::expm1(1.4388e-2 / (l * t)));
        }
        const Sums s = sums1931(planck, cie::observer1931FirstNm);
        // Common denominator of the CIE 1960 coordinates, u = 4X / d and v = 6Y / d.
        const double d = s.X + 15.0 * s.Y + 3.0 * s.Z;
        EXPECT_NEAR(4.0 * s.X / d, cie::robertsonLines[i][1], 1e-5) << cie::robertsonLines[i][0] << " MK^-1";
        EXPECT_NEAR(6.0 * s.Y / d, cie::robertsonLines[i][2], 1e-5) << cie::robertsonLines[i][0] << " MK^-1";
    }
    // The corrected 325 MK^-1 line (printed as 0.24702).
    int found = 0;
    for (int i = 0; i < cie::robertsonLineCount; ++i) {
        if (cie::robertsonLines[i][0] == 325.0) {
            EXPECT_EQ(cie::robertsonLines[i][1], 0.24792);
            ++found;
        }
    }
    // Without the count, a table that lacks this line would pass, because the comparison inside
    // the loop would never run.
    EXPECT_EQ(found, 1);
}

TEST(CieTables, TestColourSamplesAreReflectanceFactors)
{
    for (int row = 0; row < cie::testColourSamplesRows; ++row) {
        // One column for each of the samples TCS01 to TCS14, so the last one is index 13.
        for (int k = 0; k < 14; ++k) {
            EXPECT_GE(cie::testColourSamples[row][k], 0.0);
            EXPECT_LE(cie::testColourSamples[row][k], 1.0);
        }
    }
    // First row of the CIE file, TCS01 and TCS14.
    EXPECT_EQ(cie::testColourSamples[0][0], 0.116);
    EXPECT_EQ(cie::testColourSamples[0][13], 0.036);
}

} // namespace
} // namespace kxengine
