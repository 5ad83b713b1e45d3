/*
 * Builds ICC profiles from RGB-to-XYZ matrices and checks them in two ways. The first tests read
 * big-endian words straight from the returned bytes at fixed offsets, which pins header, tag
 * table, curves, colorants and name handling. The later ones hand the same bytes to Little CMS and
 * compare what it reads, and the colours it computes, with the source matrix. The byte offsets are
 * tied together, so a change in the length of one tag moves the expected numbers of the tags after
 * it.
 */
#include "kxengine/core/matrixprofile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace kxengine;

namespace {

// The cast to an unsigned byte comes first because plain char may be signed: a byte such as 0xDC
// would otherwise widen to a negative number and overwrite the higher bytes.
std::uint32_t be32(const std::string& b, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// Packs four characters in file order, so "XYZ " becomes 0x58595A20. Shorter names need their
// trailing space, as four bytes are read.
std::uint32_t sig(const char* s)
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Takes the first table entry, so the literal colorant words expected for it below depend on the
// order of that table.
const Matrix3x3& srgbMatrix()
{
    return workingSpaces[0].rgbToXyz;
}

const Matrix3x3& rec2020Matrix()
{
    for (const WorkingSpace& s : workingSpaces)
        if (std::string(s.name) == "Rec2020")
            return s.rgbToXyz;
    // Without a match the first space stands in, and the negative word expected for Rec2020 then
    // fails the test.
    return workingSpaces[0].rgbToXyz;
}

// Owns the opened profile and closes it on scope exit, also when an ASSERT leaves the test early.
// Little CMS copies a memory block opened for reading, so the bytes may be a temporary.
struct ProfileHandle {
    explicit ProfileHandle(const std::string& bytes)
        : p(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())))
    {
    }
    ~ProfileHandle()
    {
        if (p)
            cmsCloseProfile(p);
    }
    cmsHPROFILE p;
};

std::string description(cmsHPROFILE p)
{
    // Zeroed so that a failed lookup reads as an empty string.
    char text[256] = {};
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

} // namespace

TEST(MatrixProfile, HeaderFieldsSitAtTheirOffsets)
{
    const std::string b = matrixProfileBytes(srgbMatrix(), false, "sRGB");
    ASSERT_EQ(b.size(), 476u);
    struct Field {
        std::size_t offset;
        std::uint32_t value;
    };
    // Words 68, 72 and 76 are fixed-point numbers with 16 fraction bits: 0xF6D6 / 65536 is about
    // 0.9642 and 0xD32D / 65536 about 0.8249, the D50 illuminant of the ICC format. Offset 128
    // holds the number of tags.
    const Field fields[] = {
        {0, 476},          {4, 0},           {8, 0x02100000},  {12, sig("mntr")}, {16, sig("RGB ")},
        {20, sig("XYZ ")}, {24, 0},          {36, sig("acsp")}, {40, 0},          {64, 0},
        {68, 0x0000F6D6},  {72, 0x00010000}, {76, 0x0000D32D}, {80, 0},           {128, 10},
    };
    for (const Field& f : fields)
        EXPECT_EQ(be32(b, f.offset), f.value) << "offset " << f.offset;
    // Compares raw bytes without be32, so a byte-order mistake in the helper cannot hide one in
    // the profile: 476 is 0x01DC.
    EXPECT_EQ(b.substr(0, 4), std::string("\x00\x00\x01\xDC", 4));
}

TEST(MatrixProfile, TagTableListsTenTagsBackToBack)
{
    const std::string b = matrixProfileBytes(srgbMatrix(), false, "sRGB");
    struct Tag {
        const char* signature;
        std::uint32_t offset, size;
        const char* type;
    };
    // Ten entries of 12 bytes after offset 132 end at 252, where the first tag starts. Tags begin
    // on multiples of four: a curve at 368 with 14 bytes ends at 382, so the next starts at 384.
    // The last ends at 456 + 20 = 476, the file size.
    const Tag tags[] = {
        {"cprt", 252, 36, "text"}, {"desc", 288, 40, "desc"}, {"wtpt", 328, 20, "XYZ "}, {"bkpt", 348, 20, "XYZ "},
        {"rTRC", 368, 14, "curv"}, {"gTRC", 384, 14, "curv"}, {"bTRC", 400, 14, "curv"}, {"rXYZ", 416, 20, "XYZ "},
        {"gXYZ", 436, 20, "XYZ "}, {"bXYZ", 456, 20, "XYZ "},
    };
    for (int i = 0; i < 10; ++i) {
        const std::size_t entry = 132 + 12 * i;
        EXPECT_EQ(be32(b, entry), sig(tags[i].signature)) << tags[i].signature;
        EXPECT_EQ(be32(b, entry + 4), tags[i].offset) << tags[i].signature;
        EXPECT_EQ(be32(b, entry + 8), tags[i].size) << tags[i].signature;
        EXPECT_EQ(be32(b, tags[i].offset), sig(tags[i].type)) << tags[i].signature;
        EXPECT_EQ(be32(b, tags[i].offset + 4), 0u) << tags[i].signature;
    }
    EXPECT_EQ(std::string(&b[260]), "--kexmara profile--");
    // The count includes the terminating zero: four letters plus one.
    EXPECT_EQ(be32(b, 296), 5u);
    EXPECT_EQ(std::string(&b[300]), "sRGB");
    EXPECT_EQ(be32(b, 336), 0x0000F351u);
    EXPECT_EQ(be32(b, 340), 0x00010000u);
    EXPECT_EQ(be32(b, 344), 0x000116CCu);
    for (std::size_t at : {356u, 360u, 364u})
        EXPECT_EQ(be32(b, at), 0u);
}

TEST(MatrixProfile, CurvesHoldOneGammaValue)
{
    struct Case {
        const char* name;
        bool gamma;
        std::uint32_t word;
    };
    // The gamma is a 16-bit number with 8 fraction bits, read here together with the two padding
    // bytes behind it. 0x0100 is 1.0, and 0x0239 is 569 / 256, about 2.22.
    for (const Case& c : {Case{"linear", false, 0x01000000u}, Case{"gamma", true, 0x02390000u}}) {
        const std::string b = matrixProfileBytes(srgbMatrix(), c.gamma, "x");
        for (std::size_t curve : {368u, 384u, 400u}) {
            EXPECT_EQ(be32(b, curve + 8), 1u) << c.name;
            EXPECT_EQ(be32(b, curve + 12), c.word) << c.name;
        }
    }
}

TEST(MatrixProfile, ColorantsAreMatrixColumnsRoundedToFixedPoint)
{
    const std::string s = matrixProfileBytes(srgbMatrix(), false, "sRGB");
    EXPECT_EQ(be32(s, 424), 0x00006FA3u);
    EXPECT_EQ(be32(s, 428), 0x000038F6u);
    EXPECT_EQ(be32(s, 432), 0x00000391u);
    const std::string r = matrixProfileBytes(rec2020Matrix(), false, "Rec2020");
    // As a signed number this is -125, about -0.0019, so it also checks that negative colorants
    // are stored in two's complement.
    EXPECT_EQ(be32(r, 432), 0xFFFFFF83u);

    for (const WorkingSpace& space : workingSpaces) {
        const std::string b = matrixProfileBytes(space.rgbToXyz, false, space.name);
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row) {
                const double v = space.rgbToXyz[row][c];
                // Adding a half and then cutting toward zero treats signs differently: 125.6
                // becomes 126, but -125.6 becomes -125.1 and then -125.
                const auto expected = static_cast<std::int32_t>(std::trunc(v * 65536.0 + 0.5));
                // The three colorant tags lie 20 bytes apart with their values 8 bytes in, so
                // column 2, row 1 is read at 424 + 40 + 4 = 468.
                EXPECT_EQ(static_cast<std::int32_t>(be32(b, 424 + 20 * c + 4 * row)), expected)
                    << space.name << " column " << c << " row " << row;
            }
    }
}

TEST(MatrixProfile, LongNameIsCutToTheDescriptionTag)
{
    const std::string name(60, 'N');
    const std::string b = matrixProfileBytes(srgbMatrix(), false, name);
    ASSERT_EQ(b.size(), 476u);
    // The 40-byte tag spends 12 bytes on type, reserved word and count. The remaining 28 hold 27
    // letters and the terminating zero.
    EXPECT_EQ(be32(b, 296), 28u);
    EXPECT_EQ(std::string(&b[300]), std::string(27, 'N'));
    // The tag after the description is untouched.
    EXPECT_EQ(be32(b, 328), sig("XYZ "));
    EXPECT_EQ(be32(b, 336), 0x0000F351u);

    ProfileHandle p(b);
    ASSERT_NE(p.p, nullptr);
    EXPECT_EQ(description(p.p), std::string(27, 'N'));
}

TEST(MatrixProfile, EmptyNameGivesEmptyDescription)
{
    const std::string b = matrixProfileBytes(srgbMatrix(), false, "");
    EXPECT_EQ(be32(b, 296), 1u);
    ProfileHandle p(b);
    ASSERT_NE(p.p, nullptr);
    EXPECT_EQ(description(p.p), "");
}

TEST(MatrixProfile, UnrepresentableValuesSaturate)
{
    // Row 0 feeds the X value of each colorant, found at 424, 444 and 464: too large gives the
    // highest 32-bit integer, too small the lowest, and NaN gives 0.
    const Matrix3x3 extreme = {{1e12, -1e12, NAN}, {0, 1, 0}, {0, 0, 1}};
    const std::string b = matrixProfileBytes(extreme, false, "extreme");
    EXPECT_EQ(be32(b, 424), 0x7FFFFFFFu);
    EXPECT_EQ(be32(b, 444), 0x80000000u);
    EXPECT_EQ(be32(b, 464), 0u);
}

// Little CMS must read back what was written: the version, class, the name
// and the colorants, and its transform must equal the matrix product.
TEST(MatrixProfile, LittleCmsReadsEveryWorkingSpaceBack)
{
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    ASSERT_NE(xyz, nullptr);
    for (const WorkingSpace& space : workingSpaces) {
        SCOPED_TRACE(space.name);
        ProfileHandle p(matrixProfileBytes(space.rgbToXyz, false, space.name));
        ASSERT_NE(p.p, nullptr);
        EXPECT_EQ(cmsGetEncodedICCversion(p.p), 0x02100000u);
        EXPECT_EQ(cmsGetDeviceClass(p.p), cmsSigDisplayClass);
        EXPECT_EQ(cmsGetColorSpace(p.p), cmsSigRgbData);
        EXPECT_EQ(cmsGetPCS(p.p), cmsSigXYZData);
        EXPECT_EQ(description(p.p), space.name);
        EXPECT_TRUE(cmsIsMatrixShaper(p.p));

        const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        // Rounding is half-up then toward zero, so a negative value may sit up
        // to 1.5 steps off.
        const double step = 1.5 / 65536;
        for (int c = 0; c < 3; ++c) {
            // The returned pointer belongs to the profile and must not be freed here.
            const auto* xyzTag = static_cast<const cmsCIEXYZ*>(cmsReadTag(p.p, colorants[c]));
            ASSERT_NE(xyzTag, nullptr);
            EXPECT_NEAR(xyzTag->X, space.rgbToXyz[0][c], step);
            EXPECT_NEAR(xyzTag->Y, space.rgbToXyz[1][c], step);
            EXPECT_NEAR(xyzTag->Z, space.rgbToXyz[2][c], step);
        }
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(p.p, cmsSigRedTRCTag));
        ASSERT_NE(curve, nullptr);
        EXPECT_TRUE(cmsIsToneCurveLinear(curve));

        // The flags turn off pipeline optimisation and the pixel cache, so the numbers come from
        // the curves and matrix as stored.
        cmsHTRANSFORM t = cmsCreateTransform(p.p, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_NE(t, nullptr);
        const double rgb[4][3] = {{1, 1, 1}, {1, 0, 0}, {0.2, 0.5, 0.8}, {0.9, 0.05, 0.4}};
        for (const auto& in : rgb) {
            double out[3];
            cmsDoTransform(t, in, out, 1);
            for (int i = 0; i < 3; ++i) {
                const double ref =
                    space.rgbToXyz[i][0] * in[0] + space.rgbToXyz[i][1] * in[1] + space.rgbToXyz[i][2] * in[2];
                // Each coefficient may be off by 1.5 / 65536, and three inputs of at most 1 add
                // that up to about 7e-5, still below the tolerance.
                EXPECT_NEAR(out[i], ref, 1e-4) << "component " << i;
            }
        }
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(xyz);
}

TEST(MatrixProfile, GammaFlagGivesGammaOfAboutTwoPointTwo)
{
    ProfileHandle p(matrixProfileBytes(srgbMatrix(), true, "g"));
    ASSERT_NE(p.p, nullptr);
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(p.p, cmsSigGreenTRCTag));
    ASSERT_NE(curve, nullptr);
    // 569 / 256 is the exact stored gamma, about 2.2227, which maps 0.5 to about 0.214.
    EXPECT_NEAR(cmsEstimateGamma(curve, 0.001), 569.0 / 256.0, 1e-3);
    EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), std::pow(0.5, 569.0 / 256.0), 1e-4);
}
