/*
 * Checks the working spaces' RGB and XYZ matrices against ones derived here from published
 * chromaticities. The derivation turns primaries and white into XYZ, scales the primaries so that
 * they add up to the white, and adapts the result to D50 with the Bradford method. Each published
 * space is a test parameter and finds its table entry by name. The parameterised tests compare the
 * forward matrix with the derived one, check that forward and inverse cancel, and check where
 * white lands. A last test covers the table itself, its first entry and the distinctness of its
 * names, on which the lookup depends.
 */
#include "kxengine/core/workingspaces.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

using namespace kxengine;

namespace {

struct Chromaticity {
    double x, y;
};

struct PublishedSpace {
    const char* name;
    Chromaticity red, green, blue, white;
    // Published matrices differ in their rounding and in the D50 they adapt
    // to; most agree with the textbook derivation to 1e-4.
    double tolerance;
};

constexpr Chromaticity d65{0.3127, 0.3290};
constexpr Chromaticity d50{0.3457, 0.3585};
constexpr Chromaticity acesWhite{0.32168, 0.33767};

// Primaries and white points as their standards publish them.
const PublishedSpace publishedSpaces[] = {
    {"sRGB", {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, d65, 1e-4},
    {"Adobe RGB", {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, d65, 1e-4},
    {"ProPhoto", {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, d50, 1e-4},
    {"WideGamut", {0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177}, d50, 1e-3},
    {"BruceRGB", {0.64, 0.33}, {0.28, 0.65}, {0.15, 0.06}, d65, 1e-4},
    {"Beta RGB", {0.6888, 0.3112}, {0.1986, 0.7551}, {0.1265, 0.0352}, d50, 1e-4},
    {"BestRGB", {0.7347, 0.2653}, {0.2150, 0.7750}, {0.1300, 0.0350}, d50, 1e-4},
    {"Rec2020", {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, d65, 5e-4},
    {"ACESp0", {0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.0770}, acesWhite, 1e-4},
    {"ACESp1", {0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}, acesWhite, 5e-4},
};

// Indexed row first and applied to column vectors, so column j is the XYZ of primary j.
struct M3 {
    double m[3][3];
};

M3 multiply(const M3& a, const M3& b)
{
    // The braces zero the result, which the inner loop adds to.
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Cofactors divided by the determinant. The matrix must not be singular: three primaries on one
// line would give a determinant of 0 and no usable result.
M3 inverse(const M3& a)
{
    const auto& m = a.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    M3 r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Gives the XYZ of a chromaticity at luminance Y = 1. D65 becomes 0.3127 / 0.3290 = 0.9505, 1 and
// 0.3583 / 0.3290 = 1.0891. y must not be 0, but it may be tiny or negative, as for some of the
// blue primaries above.
void toXyz(Chromaticity c, double out[3])
{
    out[0] = c.x / c.y;
    out[1] = 1.0;
    out[2] = (1.0 - c.x - c.y) / c.y;
}

// D50 as its 2° chromaticity gives it; the matrices are adapted to this white
// (Z 0.82521), a little off the ICC header's rounded 0.8249.
constexpr double d50White[3] = {0.96422, 1.0, 0.82521};

// RGB-to-XYZ from primaries and white, then Bradford-adapted to D50.
M3 referenceRgbToXyzD50(const PublishedSpace& s)
{
    double r[3], g[3], b[3], w[3];
    toXyz(s.red, r);
    toXyz(s.green, g);
    toXyz(s.blue, b);
    toXyz(s.white, w);
    // One primary per column, each still at Y = 1; their true strengths follow from the white.
    M3 primaries{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    const M3 inv = inverse(primaries);
    double scale[3];
    // Solves primaries × scale = white, so that RGB (1, 1, 1) yields exactly the white point.
    for (int i = 0; i < 3; ++i)
        scale[i] = inv.m[i][0] * w[0] + inv.m[i][1] * w[1] + inv.m[i][2] * w[2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            primaries.m[i][j] *= scale[j];

    // The Bradford matrix takes XYZ to cone-like responses, in which a change of white is a plain
    // gain per component.
    const M3 bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    M3 gain{};
    for (int i = 0; i < 3; ++i) {
        double src = 0, dst = 0;
        for (int k = 0; k < 3; ++k) {
            src += bradford.m[i][k] * w[k];
            dst += bradford.m[i][k] * d50White[k];
        }
        // Target response over source response. A space whose white is already close to D50 gets
        // gains near 1.
        gain.m[i][i] = dst / src;
    }
    // Read from right to left: into the responses, apply the gains, back to XYZ. It stands left of
    // the primaries because it acts on their XYZ.
    const M3 adapt = multiply(inverse(bradford), multiply(gain, bradford));
    return multiply(adapt, primaries);
}

// The match is exact, including case and blanks, and the first hit wins. Callers must check for
// nullptr before they use the result.
const WorkingSpace* findSpace(const std::string& name)
{
    for (const WorkingSpace& s : workingSpaces)
        if (name == s.name)
            return &s;
    return nullptr;
}

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing parameter
// instead of its raw bytes.
void PrintTo(const PublishedSpace& s, std::ostream* os)
{
    *os << s.name;
}

} // namespace

class PublishedPrimaries : public ::testing::TestWithParam<PublishedSpace> {};

TEST_P(PublishedPrimaries, MatrixMatchesPrimariesAdaptedToD50)
{
    const WorkingSpace* space = findSpace(GetParam().name);
    ASSERT_NE(space, nullptr);
    const M3 ref = referenceRgbToXyzD50(GetParam());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(space->rgbToXyz[i][j], ref.m[i][j], GetParam().tolerance) << "row " << i << " column " << j;
}

TEST_P(PublishedPrimaries, MatrixTimesInverseIsIdentity)
{
    const WorkingSpace* space = findSpace(GetParam().name);
    ASSERT_NE(space, nullptr);
    M3 a, b;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a.m[i][j] = space->rgbToXyz[i][j];
            b.m[i][j] = space->xyzToRgb[i][j];
        }
    const M3 p = multiply(a, b);
    // Both orders are checked because rounded matrices are not exact inverses, and the leftover
    // error differs between the two products.
    const M3 q = multiply(b, a);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The published inverses carry 7 to 8 digits; ACES AP0's is the coarsest.
            EXPECT_NEAR(p.m[i][j], i == j ? 1.0 : 0.0, 1e-4) << "row " << i << " column " << j;
            EXPECT_NEAR(q.m[i][j], i == j ? 1.0 : 0.0, 1e-4) << "row " << i << " column " << j;
        }
}

TEST_P(PublishedPrimaries, WhiteMapsToD50)
{
    const WorkingSpace* space = findSpace(GetParam().name);
    ASSERT_NE(space, nullptr);
    for (int i = 0; i < 3; ++i) {
        // A row's sum is that row applied to RGB (1, 1, 1). The first row must therefore add up to
        // the white's X, 0.96422, within the space's tolerance.
        const double sum = space->rgbToXyz[i][0] + space->rgbToXyz[i][1] + space->rgbToXyz[i][2];
        EXPECT_NEAR(sum, d50White[i], GetParam().tolerance) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(WorkingSpaces, PublishedPrimaries, ::testing::ValuesIn(publishedSpaces),
                         [](const ::testing::TestParamInfo<PublishedSpace>& info) {
                             // GoogleTest does not accept blanks in parameter names, so "Adobe
                             // RGB" becomes AdobeRGB. The shortened names must still differ from
                             // each other.
                             std::string n;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     n += *c;
                             return n;
                         });

TEST(WorkingSpaces, SrgbComesFirstAndNamesAreDistinct)
{
    EXPECT_STREQ(workingSpaces[0].name, "sRGB");
    // Starting j at i + 1 compares each pair once and no entry with itself. With a duplicate name,
    // findSpace() would never reach the later entry.
    for (int i = 0; i < workingSpaceCount; ++i)
        for (int j = i + 1; j < workingSpaceCount; ++j)
            EXPECT_STRNE(workingSpaces[i].name, workingSpaces[j].name);
}
