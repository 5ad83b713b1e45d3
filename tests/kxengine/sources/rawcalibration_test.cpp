// The raw source's calibration helpers: the 3 × 3 inverse, the channel
// scales and the profile tone hints.
#include <string>

#include <lcms2.h>

#include <gtest/gtest.h>

#include "kxengine/sources/rawcalibration.h"

using namespace kxengine;

namespace {

TEST(Invert3x3, IdentityAndRoundTrip)
{
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double inverse[3][3];
    ASSERT_TRUE(invert3x3(identity, inverse));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Exact equality is asked for here; the general matrix below is allowed rounding
            // errors.
            EXPECT_EQ(inverse[i][j], identity[i][j]);
        }
    }
    const double m[3][3] = {{0.41, 0.36, 0.18}, {0.21, 0.72, 0.07}, {0.02, 0.12, 0.95}};
    ASSERT_TRUE(invert3x3(m, inverse));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double product = 0.0;
            for (int k = 0; k < 3; ++k) {
                // Multiplies the matrix by its inverse, row by column. The result must be the
                // identity: 1 where i equals j, 0 elsewhere, each within 1e-12.
                product += m[i][k] * inverse[k][j];
            }
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-12);
        }
    }
}

// A singular matrix is reported, not answered with infinities.
TEST(Invert3x3, SingularMatrixIsReported)
{
    // The second row is twice the first, so the determinant is exactly zero: 1·(4 − 6) − 2·(2 − 0)
    // + 3·(2 − 0) = −2 − 4 + 6.
    const double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
    // Filled with 7 so that the check of the middle element can tell an untouched result from an
    // overwritten one.
    double result[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(invert3x3(singular, result));
    EXPECT_EQ(result[1][1], 7.0);
}

TEST(ChannelScales, Table)
{
    // The first members are the arguments of computeChannelScales; `scales` and `ratio` are the
    // expected output array and return value.
    struct Case {
        const char* name;
        float pre[4];
        float white[4];
        float black[4];
        bool mono;
        int colours;
        float scales[4];
        float ratio;
    };
    // In the third case the multipliers are divided by the largest: 2/2 = 1, 1/2 = 0.5 and 1.5/2 =
    // 0.75. The fourth is 0 and takes the second's 0.5. In the mono case every scale is
    // 65535/16383, about 4.0002, despite the first multiplier of 2. Where white equals black in
    // one channel, or all multipliers are 0, every scale is 1 and the ratio is 0, so no division
    // by zero reaches the caller.
    const Case cases[] = {
        {"one colour, full range", {2, 1, 1, 1}, {65535, 65535, 65535, 65535}, {0, 0, 0, 0}, false, 1, {1, 1, 1, 1}, 1.f},
        {"mono ignores the multipliers", {2, 1, 1, 1}, {16383, 16383, 16383, 16383}, {0, 0, 0, 0}, true, 3,
         {65535.f / 16383, 65535.f / 16383, 65535.f / 16383, 65535.f / 16383}, 1.f},
        {"colour, fourth taken from the second", {2, 1, 1.5f, 0}, {65535, 65535, 65535, 65535}, {0, 0, 0, 0}, false,
         3, {1.f, 0.5f, 0.75f, 0.5f}, 2.f},
        {"white equal to black", {1, 1, 1, 1}, {1000, 1000, 1000, 1000}, {1000, 0, 0, 0}, false, 3, {1, 1, 1, 1}, 0.f},
        {"no multiplier", {0, 0, 0, 0}, {65535, 65535, 65535, 65535}, {0, 0, 0, 0}, false, 3, {1, 1, 1, 1}, 0.f},
    };
    for (const Case& c : cases) {
        // Starts at −1, which no case expects, so a channel left unwritten is caught. All four are
        // checked even when there are fewer colours.
        float scales[4] = {-1, -1, -1, -1};
        EXPECT_FLOAT_EQ(computeChannelScales(scales, c.pre, c.white, c.black, c.mono, c.colours), c.ratio) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(scales[i], c.scales[i]) << c.name << " channel " << i;
        }
    }
}

cmsHPROFILE profileWithCopyright(const char* text)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", text);
    cmsWriteTag(profile, cmsSigCopyrightTag, copyright);
    // cmsWriteTag stores a copy of its own, so the text object can be freed while the profile
    // lives on.
    cmsMLUfree(copyright);
    return profile;
}

TEST(CameraProfileToneHints, ByTheCopyrightText)
{
    struct Case {
        const char* copyright;
        bool found;
        float a;
        float b;
        float c;
    };
    const Case cases[] = {
        {"Copyright Phase One A/S", true, 0.55556f, 1.f, 0.f},
        {"(c) Nikon Corporation 2019", true, 0.5f, -0.4f, 1.35f},
        {"Some other maker", false, 0.f, 1.f, 0.f},
    };
    for (const Case& c : cases) {
        cmsHPROFILE profile = profileWithCopyright(c.copyright);
        // None of the expected results is 9, so this also proves that all three values are written
        // when the text is not recognised: they become 0, 1 and 0.
        float a = 9.f, b = 9.f, cc = 9.f;
        EXPECT_EQ(cameraProfileToneHints(profile, a, b, cc), c.found) << c.copyright;
        // Compared exactly, without tolerance: the hints must be the very same float values as in
        // the table.
        EXPECT_EQ(a, c.a) << c.copyright;
        EXPECT_EQ(b, c.b) << c.copyright;
        EXPECT_EQ(cc, c.c) << c.copyright;
        cmsCloseProfile(profile);
    }
    float a = 9.f, b = 9.f, c = 9.f;
    // A null profile is answered with false, and the neutral values are still written, as `b`
    // shows.
    EXPECT_FALSE(cameraProfileToneHints(nullptr, a, b, c));
    EXPECT_EQ(b, 1.f);
    // A profile without a copyright text.
    cmsHPROFILE bare = cmsCreateXYZProfile();
    // Writing a null pointer removes the tag, which the library's XYZ profile would otherwise
    // carry.
    cmsWriteTag(bare, cmsSigCopyrightTag, nullptr);
    EXPECT_FALSE(cameraProfileToneHints(bare, a, b, c));
    cmsCloseProfile(bare);
}

} // namespace
