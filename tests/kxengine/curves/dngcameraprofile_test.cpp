// Reading camera profiles from small DCP files in both byte orders: the
// values of every tag, the calibration cases, the tone-curve rules, each
// malformed tag rejected with its report, and the store's cache of loaded
// and failed files.
#include "kxengine/curves/dngcameraprofile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/curves/dngcameraprofilestore.h"
#include "tests/kxengine/curves/dngprofilefiles.h"

using namespace kxengine;
using namespace dngtest;

namespace {

// Writes small DCP files with DcpBuilder, loads them from disk and compares the fields of the
// resulting DngCameraProfile, and the text printed while loading, with known values. The
// parameterised tests run once per byte order. Their valid and malformed cases are table rows
// whose functions add tags to a builder, which a loop then saves and loads. Reports come out while
// the profile is being constructed, so a capture of stdout or stderr has to start before that. The
// store test replaces the global engineOptions, whose verbose flag switches the loading message.
class DngCameraProfileReading : public testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { ColorMath::initTables(); }
    bool bigEndian() const { return GetParam(); }
    // The suffix keeps the files of the two byte orders apart: saveBytes builds the path from the
    // process id and this name alone, so "full" has to become "full-mm" or "full-ii".
    std::string name(const std::string& base) const { return base + (bigEndian() ? "-mm" : "-ii"); }
};

// Four decimals at most, because DcpBuilder::matrix stores each value as a rational over 10000:
// 0.6722 becomes 6722/10000 with nothing lost, which is what lets expectMatrix ask for 1e-12.
const Nine cm1{0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};
const Nine cm2{0.7024, -0.1554, -0.0476, -0.4123, 1.1652, 0.2751, -0.0587, 0.1542, 0.6066};
const Nine fm1{0.7978, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0000, 0.0000, 0.8251};

// The nine values are row-major, so element 5 is compared with m[1][2].
void expectMatrix(const DngMatrix& m, const Nine& values, const char* what)
{
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(m[k / 3][k % 3], values[k], 1e-12) << what << " element " << k;
    }
}

TEST_P(DngCameraProfileReading, EveryTagOfAFullProfile)
{
    // Hue/saturation maps 3 × 2 × 1, look table 2 × 2 × 2.
    std::vector<float> map1, map2, look;
    // The hue shift carries the entry's index, with the sign turned in the second map, so a
    // swapped map or a wrong entry order shows up in the checks below.
    for (int i = 0; i < 6; ++i) {
        map1.insert(map1.end(), {float(i), 1.f + 0.1f * i, 1.f});
        map2.insert(map2.end(), {-float(i), 1.f, 0.9f});
    }
    for (int i = 0; i < 8; ++i) {
        look.insert(look.end(), {2.f * i, 0.5f, 1.25f});
    }
    // The dims tag is written once, by table(), and serves both hue/saturation maps.
    // ForwardMatrix2 and HueSatMapEncoding are left out on purpose of the checks: their absence
    // must read as no second forward matrix and no sRGB gamma.
    const std::string path = DcpBuilder(bigEndian())
                                 .matrix(ColorMatrix1, cm1)
                                 .matrix(ColorMatrix2, cm2)
                                 .shortValue(CalibrationIlluminant1, 17)
                                 .shortValue(CalibrationIlluminant2, 21)
                                 .matrix(ForwardMatrix1, fm1)
                                 .table(HueSatMapDims, HueSatMapData1, 3, 2, 1, map1)
                                 .floats(HueSatMapData2, map2)
                                 .table(LookTableDims, LookTableData, 2, 2, 2, look)
                                 .longs(LookTableEncoding, {1})
                                 .signedRational(BaselineExposureOffset, -1, 2)
                                 .floats(ProfileToneCurve, {0.f, 0.f, 0.5f, 0.6f, 1.f, 1.f})
                                 .save(name("full"));
    const DngCameraProfile profile(path);
    ASSERT_TRUE(profile.isValid());
    expectMatrix(profile.colorMatrix1, cm1, "colour matrix 1");
    expectMatrix(profile.colorMatrix2, cm2, "colour matrix 2");
    expectMatrix(profile.forwardMatrix1, fm1, "forward matrix 1");
    EXPECT_TRUE(profile.hasForwardMatrix1);
    EXPECT_FALSE(profile.hasForwardMatrix2);
    EXPECT_TRUE(profile.colorMatrix1Present());
    EXPECT_TRUE(profile.hasColorMatrix2);

    const DngProfileIlluminants illuminants = profile.illuminants();
    EXPECT_EQ(illuminants.lightSource1, 17);
    EXPECT_EQ(illuminants.lightSource2, 21);
    // Code 17 is standard light A and code 21 is D65; the profile turns them into 2850 K and 6500
    // K, compared exactly because they are fixed values and not computed ones.
    EXPECT_EQ(illuminants.temperature1, 2850.0);
    EXPECT_EQ(illuminants.temperature2, 6500.0);
    EXPECT_TRUE(illuminants.willInterpolate);

    ASSERT_TRUE(profile.hueSatMapPresent());
    ASSERT_EQ(profile.hueSatMap1.size(), 6u);
    ASSERT_EQ(profile.hueSatMap2.size(), 6u);
    EXPECT_FLOAT_EQ(profile.hueSatMap1[4].hueShift, 4.f);
    // Entry 4 was written with a saturation scale of 1 + 0.1 × 4 = 1.4.
    EXPECT_FLOAT_EQ(profile.hueSatMap1[4].satScale, 1.4f);
    EXPECT_FLOAT_EQ(profile.hueSatMap2[5].hueShift, -5.f);
    EXPECT_FLOAT_EQ(profile.hueSatMap2[5].valScale, 0.9f);
    const HueSatTableInfo& hs = profile.hueSatInfo;
    EXPECT_EQ(hs.hueDivisions, 3);
    EXPECT_EQ(hs.entryCount, 6u);
    EXPECT_FALSE(hs.srgbGamma);
    EXPECT_FLOAT_EQ(hs.hueFactor, 0.5f);
    // Steps count entries. Saturation varies fastest, so the next hue lies 2 entries on and the
    // next value division 3 × 2 = 6 entries on.
    EXPECT_EQ(hs.hueStep, 2);
    EXPECT_EQ(hs.valStep, 6);

    ASSERT_TRUE(profile.lookTablePresent());
    EXPECT_EQ(profile.lookTable.size(), 8u);
    EXPECT_FLOAT_EQ(profile.lookTable[7].hueShift, 14.f);
    EXPECT_TRUE(profile.lookInfo.srgbGamma);
    // Two value divisions have one interval between them, so 0 is the highest index that still has
    // a neighbour above it.
    EXPECT_EQ(profile.lookInfo.maxValIndex, 0);

    EXPECT_TRUE(profile.baselineExposureOffsetPresent());
    EXPECT_DOUBLE_EQ(profile.baselineExposureOffset, -0.5);

    ASSERT_TRUE(profile.toneCurvePresent());
    ASSERT_EQ(profile.toneCurve.lutToneCurve.getSize(), 65536u);
    // The curve's middle point is (0.5, 0.6). Input 0.5 sits at index 65535 × 0.5 = 32767.5, and
    // the stored output is on the 0 to 65535 scale, hence the division.
    EXPECT_NEAR(profile.toneCurve.lutToneCurve[32767.5f] / 65535.f, 0.6f, 1e-3f);
    EXPECT_NEAR(profile.toneCurve.lutToneCurve[65535], 65535.f, 0.5f);
}

TEST_P(DngCameraProfileReading, CalibrationAndToneCurveCases)
{
    // add puts tags on top of the ColorMatrix1 that the loop writes for every row; check sees the
    // loaded profile once it is known to be valid.
    struct Row {
        const char* name;
        std::function<void(DcpBuilder&)> add;
        std::function<void(const DngCameraProfile&)> check;
    };
    const Row rows[] = {
        {"one calibration illuminant", [](DcpBuilder& b) { b.shortValue(CalibrationIlluminant1, 21); },
         [](const DngCameraProfile& p) {
             EXPECT_FALSE(p.hasColorMatrix2);
             EXPECT_FALSE(p.illuminants().willInterpolate);
             // An absent second illuminant reads as -1, which keeps it apart from code 0, a value
             // a file can really hold.
             EXPECT_EQ(p.lightSource2, -1);
             EXPECT_EQ(p.temperature1, 6500.0);
         }},
        {"second illuminant without its matrix",
         [](DcpBuilder& b) { b.shortValue(CalibrationIlluminant1, 17).shortValue(CalibrationIlluminant2, 21); },
         [](const DngCameraProfile& p) {
             EXPECT_TRUE(p.hasColorMatrix2);
             // The first matrix stands in for the missing second one. Blending two equal matrices
             // changes nothing, so willInterpolate stays false although 2850 K and 6500 K differ.
             EXPECT_EQ(p.colorMatrix2, p.colorMatrix1);
             EXPECT_FALSE(p.willInterpolate);
         }},
        {"codes without a temperature",
         [](DcpBuilder& b) { b.shortValue(CalibrationIlluminant1, 0).shortValue(CalibrationIlluminant2, 255); },
         [](const DngCameraProfile& p) {
             // Neither code names a light with a known temperature. The result is 0 and the
             // profile still loads.
             EXPECT_EQ(p.temperature1, 0.0);
             EXPECT_EQ(p.temperature2, 0.0);
         }},
        {"tone curve on the diagonal", [](DcpBuilder& b) { b.floats(ProfileToneCurve, {0, 0, 1, 1}); },
         [](const DngCameraProfile& p) { EXPECT_FALSE(p.toneCurvePresent()); }},
        {"Adobe's default curve", [](DcpBuilder& b) { b.text(Copyright, "Copyright 2012 Adobe Systems, Inc."); },
         [](const DngCameraProfile& p) {
             ASSERT_TRUE(p.toneCurvePresent());
             // The curve brightens strongly: input 0.25 gives about 0.52 and 0.5 gives about 0.80.
             // The tolerance of 2e-5 is little more than one step of 1/65535.
             EXPECT_NEAR(p.toneCurve.lutToneCurve[65535.f * 0.25f] / 65535.f, 0.52069f, 2e-5f);
             EXPECT_NEAR(p.toneCurve.lutToneCurve[65535.f * 0.5f] / 65535.f, 0.80486f, 2e-5f);
         }},
        {"another maker's copyright", [](DcpBuilder& b) { b.text(Copyright, "Copyright Someone Else"); },
         [](const DngCameraProfile& p) { EXPECT_FALSE(p.toneCurvePresent()); }},
        {"no baseline exposure offset", [](DcpBuilder&) {},
         [](const DngCameraProfile& p) {
             EXPECT_FALSE(p.baselineExposureOffsetPresent());
             EXPECT_EQ(p.baselineExposureOffset, 0.0);
             EXPECT_FALSE(p.lookTablePresent());
             EXPECT_FALSE(p.hueSatMapPresent());
         }},
        {"second map read with its own count",
         [](DcpBuilder& b) {
             // Divisions of 2 × 2 × 1 need 4 entries. The first map holds 6 and the second 4, so
             // surplus entries are accepted and each map keeps its own length.
             b.shortValue(CalibrationIlluminant1, 17)
                 .shortValue(CalibrationIlluminant2, 21)
                 .table(HueSatMapDims, HueSatMapData1, 2, 2, 1, identityEntries(6))
                 .floats(HueSatMapData2, identityEntries(4));
         },
         [](const DngCameraProfile& p) {
             EXPECT_EQ(p.hueSatMap1.size(), 6u);
             EXPECT_EQ(p.hueSatMap2.size(), 4u);
             // The file has no second colour matrix, so here it is the pair of maps that calls for
             // interpolation.
             EXPECT_TRUE(p.willInterpolate);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DcpBuilder builder(bigEndian());
        builder.matrix(ColorMatrix1, cm1);
        row.add(builder);
        // All rows of one byte order save to the same path, so a profile has to be loaded before
        // the next row overwrites the file.
        const DngCameraProfile profile(builder.save(name("case")));
        // A fatal check, so that the row's function never looks at the fields of a rejected
        // profile.
        ASSERT_TRUE(profile.isValid());
        row.check(profile);
    }
}

TEST_P(DngCameraProfileReading, MalformedTagsRejectTheProfileWithTheirName)
{
    // Unlike the table above, build writes the whole file, ColorMatrix1 included, because that tag
    // is itself malformed in some rows. tag is the name the report must give.
    struct Row {
        const char* name;
        std::function<void(DcpBuilder&)> build;
        const char* tag;
    };
    const Row rows[] = {
        {"colour matrix of six values", [](DcpBuilder& b) { b.matrix(ColorMatrix1, {1, 0, 0, 0, 1, 0}); },
         "ColorMatrix1"},
        {"colour matrix of longs",
         [](DcpBuilder& b) { b.longs(ColorMatrix1, {1, 0, 0, 0, 1, 0, 0, 0, 1}); }, "ColorMatrix1"},
        {"forward matrix of ten values",
         [](DcpBuilder& b) { b.matrix(ColorMatrix1, cm1).matrix(ForwardMatrix1, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}); },
         "ForwardMatrix1"},
        {"second colour matrix of three values",
         [](DcpBuilder& b) {
             // The matrix is well formed as rationals, but three values cannot fill a 3 × 3
             // matrix. The second illuminant makes the file claim a second calibration.
             b.matrix(ColorMatrix1, cm1).shortValue(CalibrationIlluminant2, 21).matrix(ColorMatrix2, {1, 2, 3});
         },
         "ColorMatrix2"},
        {"dims without data",
         [](DcpBuilder& b) { b.matrix(ColorMatrix1, cm1).longs(HueSatMapDims, {2, 2, 1}); },
         "ProfileHueSatMapData1"},
        {"fewer entries than the divisions",
         [](DcpBuilder& b) {
             // Divisions of 3 × 2 × 2 need 12 entries, and 11 are given.
             b.matrix(ColorMatrix1, cm1).table(HueSatMapDims, HueSatMapData1, 3, 2, 2, identityEntries(11));
         },
         "ProfileHueSatMapData1"},
        {"second map shorter than the divisions",
         [](DcpBuilder& b) {
             // The first map has exactly the 3 × 2 × 1 = 6 entries required, so the fault lies in
             // the second map's 5 and the report has to name that tag.
             b.matrix(ColorMatrix1, cm1)
                 .shortValue(CalibrationIlluminant2, 21)
                 .table(HueSatMapDims, HueSatMapData1, 3, 2, 1, identityEntries(6))
                 .floats(HueSatMapData2, identityEntries(5));
         },
         "ProfileHueSatMapData2"},
        {"one saturation division",
         [](DcpBuilder& b) {
             // The four entries match 4 × 1 × 1, so the count is right and the single saturation
             // division is the reason for rejection. The report therefore names the dims and not
             // the data.
             b.matrix(ColorMatrix1, cm1).table(LookTableDims, LookTableData, 4, 1, 1, identityEntries(4));
         },
         "ProfileLookTableDims"},
        {"two dims values", [](DcpBuilder& b) { b.matrix(ColorMatrix1, cm1).longs(LookTableDims, {4, 2}); },
         "ProfileLookTableDims"},
        {"table data not floats",
         [](DcpBuilder& b) {
             // Six values are the right number for 1 × 2 × 1 entries of three; the type, long
             // where float is wanted, is the one thing wrong.
             b.matrix(ColorMatrix1, cm1).longs(LookTableDims, {1, 2, 1}).longs(LookTableData, {0, 1, 1, 0, 1, 1});
         },
         "ProfileLookTableData"},
        {"a table entry not a number",
         [](DcpBuilder& b) {
             // Count and type are right again, and the NaN is the hue shift of the second entry,
             // so the values have to be examined past the first entry.
             b.matrix(ColorMatrix1, cm1).table(LookTableDims, LookTableData, 1, 2, 1, {0, 1, 1, NAN, 1, 1});
         },
         "ProfileLookTableData"},
        {"tone curve of an odd count",
         [](DcpBuilder& b) { b.matrix(ColorMatrix1, cm1).floats(ProfileToneCurve, {0, 0, 0.5f, 0.6f, 1}); },
         "ProfileToneCurve"},
        {"tone curve of one point", [](DcpBuilder& b) { b.matrix(ColorMatrix1, cm1).floats(ProfileToneCurve, {0.5f, 0.6f}); },
         "ProfileToneCurve"},
        {"tone curve point at infinity",
         [](DcpBuilder& b) { b.matrix(ColorMatrix1, cm1).floats(ProfileToneCurve, {0, 0, 0.5f, INFINITY, 1, 1}); },
         "ProfileToneCurve"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DcpBuilder builder(bigEndian());
        row.build(builder);
        const std::string path = builder.save(name("bad"));
        // Started after the file is saved and before the constructor runs, so it holds the loading
        // report and nothing else.
        testing::internal::CaptureStderr();
        const DngCameraProfile profile(path);
        // Comparing the whole text also proves that there is a single report: reading on after the
        // bad tag and reporting another would fail here.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "DCP '" + path + "' has a bad '" + row.tag + "'. Skipped.\n");
        EXPECT_FALSE(profile.isValid());
    }
}

TEST_P(DngCameraProfileReading, MissingColourMatrixIsReported)
{
    // An illuminant is present, so the directory is not empty and the missing matrix is the cause.
    const std::string path = DcpBuilder(bigEndian()).shortValue(CalibrationIlluminant1, 21).save(name("nocm"));
    testing::internal::CaptureStderr();
    const DngCameraProfile profile(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DCP '" + path + "' is missing 'ColorMatrix1'. Skipped.\n");
    EXPECT_FALSE(profile.isValid());
}

// Without the name function the two instances would be called 0 and 1. GoogleTest needs these
// names to be unique and free of characters such as dashes or spaces.
INSTANTIATE_TEST_SUITE_P(ByteOrders, DngCameraProfileReading, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("BigEndian") : std::string("LittleEndian");
                         });

TEST(DngCameraProfileFiles, UnreadableAndForeignFiles)
{
    const std::string missing = "/nonexistent/lumivex/profile.dcp";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(DngCameraProfile(missing).isValid());
    // A file that cannot be opened is reported on stdout and without a line end, unlike the
    // malformed files, whose reports go to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to load DCP profile '" + missing + "' !");

    // No bytes at all leave no header to read, which gets a report of its own, different from that
    // of a directory without the matrix.
    const std::string empty = DcpBuilder::saveBytes("empty", Bytes{});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DngCameraProfile(empty).isValid());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DCP '" + empty + "' holds no TIFF directory. Skipped.\n");

    // Another file's bytes read as an empty directory.
    const std::string notTiff = DcpBuilder::saveBytes("not-tiff", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 1, 2});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DngCameraProfile(notTiff).isValid());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DCP '" + notTiff + "' is missing 'ColorMatrix1'. Skipped.\n");
}

TEST(DngCameraProfileFiles, StoreKeepsLoadedProfilesAndRemembersFailures)
{
    EngineOptions options;
    EngineOptions* previous = engineOptions;
    // The store's loading message depends on the verbose flag found through this pointer. The
    // options' default is expected to be verbose, as the first load below must print.
    engineOptions = &options;
    // A store of the test's own starts with an empty cache, whatever the shared instance has
    // loaded.
    DngCameraProfileStore store;

    const std::string good = DcpBuilder().matrix(ColorMatrix1, cm1).save("store-good");
    testing::internal::CaptureStdout();
    const DngCameraProfile* first = store.profileFor(good);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DCP profile '" + good + "' loaded from disk\n");
    ASSERT_NE(first, nullptr);
    testing::internal::CaptureStdout();
    // The same pointer and no output together show that the second request was answered from the
    // cache.
    EXPECT_EQ(store.profileFor(good), first);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A failed file is reported once, however often it is asked for.
    const std::string bad = DcpBuilder().shortValue(CalibrationIlluminant1, 21).save("store-bad");
    // One capture spans all three requests, so a repeated report would make the text longer than
    // the single line expected.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.profileFor(bad), nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DCP '" + bad + "' is missing 'ColorMatrix1'. Skipped.\n");

    options.verbose = false;
    // A path not yet requested is needed here: a cached profile would be silent even with verbose
    // on.
    const std::string quiet = DcpBuilder().matrix(ColorMatrix1, cm2).save("store-quiet");
    testing::internal::CaptureStdout();
    EXPECT_NE(store.profileFor(quiet), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    engineOptions = previous;

    EXPECT_EQ(&DngCameraProfileStore::instance(), &DngCameraProfileStore::instance());
}

} // namespace
