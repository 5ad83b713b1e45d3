/*
 * Tests the process-wide ICC profile store: its built-in working spaces, the profiles it loads on
 * request from "file:" names, and its static helpers for opening, serialising and describing
 * Little CMS profiles. Tests that need files build profile bytes in memory, write them to a
 * temporary directory and look them up by "file:" plus the path. The store remembers the outcome
 * of each such lookup, success or failure, so the order of writing, looking up and deleting a file
 * matters. Handles obtained from the store stay open, while those a test opens itself are closed
 * by that test.
 */
#include "kxengine/core/iccstore.h"

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/matrixprofile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace kxengine;

namespace {

namespace fs = std::filesystem;

// A fresh directory per test: the store is process-wide and remembers every
// "file:" name it has seen, so no two tests may share a path.
class TempDir {
public:
    TempDir()
    {
        static std::atomic<int> counter{0};
        // The test info exists only while a test runs, so a TempDir has to be created inside a
        // test body.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The counter separates several directories made within one test, where the test name
        // alone would repeat.
        path_ = fs::path(::testing::TempDir()) /
                ("iccstore_" + std::string(info->name()) + "_" + std::to_string(counter++));
        // Clears what an earlier run of the program may have left, since the counter starts again
        // at 0 in each process.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload reports failure without a filesystem exception, which must not
        // leave a destructor.
        fs::remove_all(path_, ec);
    }
    // Writes the bytes, replacing an existing file of that name, and returns the full path. The
    // stream closes as the function returns, so the content is flushed before the caller hands the
    // path to the store.
    std::string file(const std::string& name, const std::string& bytes) const
    {
        const std::string p = (path_ / name).string();
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Temporarily publishes an options record, restoring the previous one after.
class ScopedOptions {
public:
    explicit ScopedOptions(bool verbose) : saved_(engineOptions)
    {
        options_.verbose = verbose;
        // The global points into this object, so code reading the options must run before the
        // scope ends. Nested scopes unwind correctly because each restores the pointer it found.
        engineOptions = &options_;
    }
    ~ScopedOptions() { engineOptions = saved_; }

private:
    EngineOptions options_;
    EngineOptions* saved_;
};

std::string srgbProfileBytes()
{
    // The description differs from the working space's plain "sRGB", so a test can tell that a
    // profile came from the file.
    return matrixProfileBytes(workingSpaces[0].rgbToXyz, false, "sRGB file");
}

// A Little CMS RGB profile with the given class, version and texts, serialised.
std::string lcmsRgbProfile(cmsProfileClassSignature deviceClass, double version, const char* desc,
                           const char* manufacturer)
{
    // D65 white with the Rec. 709 primaries, all given as xyY chromaticities.
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    // One curve serves all three channels and is freed once; the profile holds its own copy by
    // then.
    cmsFreeToneCurve(linear);
    // Class and version are changed after creation because cmsCreateRGBProfile picks its own, and
    // before serialising so that they reach the header.
    cmsSetDeviceClass(p, deviceClass);
    cmsSetProfileVersion(p, version);
    cmsMLU* d = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(d, "en", "US", desc);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, d);
    cmsMLUfree(d);
    // Without a manufacturer the tag is left out altogether, which is a different case from a tag
    // with other text.
    if (manufacturer) {
        cmsMLU* m = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(m, "en", "US", manufacturer);
        cmsWriteTag(p, cmsSigDeviceMfgDescTag, m);
        cmsMLUfree(m);
    }
    const std::string bytes = ICCStore::profileToBytes(p);
    cmsCloseProfile(p);
    return bytes;
}

std::string grayDisplayProfile()
{
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    const std::string bytes = ICCStore::profileToBytes(p);
    cmsCloseProfile(p);
    return bytes;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

// ICC files store numbers with the most significant byte first, so 477 (0x1DD) is written as 00 00
// 01 DD. The caller must leave four bytes of room from the given position.
void setBigEndian32(std::string& b, std::size_t at, std::uint32_t v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// Compares exactly, without a tolerance: the store is expected to hand out the table's numbers
// unchanged.
bool sameMatrix(const Matrix3x3& a, const Matrix3x3& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a[i][j] != b[i][j])
                return false;
    return true;
}

} // namespace

TEST(ICCStore, InstanceIsOneStore)
{
    ICCStore* a = ICCStore::instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, ICCStore::instance());
}

TEST(ICCStore, MatricesAreTheWorkingSpacesOwn)
{
    const ICCStore* store = ICCStore::instance();
    for (const WorkingSpace& space : workingSpaces) {
        EXPECT_TRUE(sameMatrix(store->rgbToXyzMatrix(space.name), space.rgbToXyz)) << space.name;
        EXPECT_TRUE(sameMatrix(store->xyzToRgbMatrix(space.name), space.xyzToRgb)) << space.name;
    }
    const Matrix3x3& rec2020 = store->rgbToXyzMatrix("Rec2020");
    // Literal values pin the table itself, which the loop above cannot do because it compares the
    // store with that same table.
    EXPECT_EQ(rec2020[0][0], 0.6734241);
    EXPECT_EQ(rec2020[2][0], -0.00193);
    EXPECT_EQ(rec2020[2][2], 0.797333);
}

TEST(ICCStore, UnknownWorkingSpaceFallsBackToSrgb)
{
    const ICCStore* store = ICCStore::instance();
    // Lookup is an exact match: a change of case, a trailing space or an added dot already counts
    // as unknown.
    for (const char* name : {"", "srgb", "sRGB ", "output", "file:/nowhere", "Rec.2020"}) {
        // Comparing addresses shows that the fallback returns the sRGB entry itself and not an
        // equal copy.
        EXPECT_EQ(&store->rgbToXyzMatrix(name), &store->rgbToXyzMatrix("sRGB")) << name;
        EXPECT_EQ(&store->xyzToRgbMatrix(name), &store->xyzToRgbMatrix("sRGB")) << name;
        EXPECT_EQ(store->workingSpaceProfile(name), store->workingSpaceProfile("sRGB")) << name;
    }
    EXPECT_EQ(store->rgbToXyzMatrix("nonsense")[1][1], 0.7168786);
}

TEST(ICCStore, WorkingSpaceNamesAreInByteOrder)
{
    // Capitals sort before small letters in byte order, which puts "ACESp0" before "Adobe RGB" and
    // "sRGB" last.
    const std::vector<std::string> expected = {"ACESp0",   "ACESp1",   "Adobe RGB", "BestRGB",   "Beta RGB",
                                               "BruceRGB", "ProPhoto", "Rec2020",   "WideGamut", "sRGB"};
    EXPECT_EQ(ICCStore::instance()->workingSpaceNames(), expected);
}

TEST(ICCStore, WorkingSpaceProfilesAreTheGeneratedOnes)
{
    const ICCStore* store = ICCStore::instance();
    for (const WorkingSpace& space : workingSpaces) {
        cmsHPROFILE p = store->workingSpaceProfile(space.name);
        ASSERT_NE(p, nullptr) << space.name;
        EXPECT_EQ(ICCStore::getProfileDescription(p), space.name);
        // The encoded version holds the major number in the top byte and the minor in the next
        // four bits, so this is 2.1.
        EXPECT_EQ(cmsGetEncodedICCversion(p), 0x02100000u) << space.name;
        EXPECT_EQ(cmsGetDeviceClass(p), cmsSigDisplayClass) << space.name;
        const auto* green = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigGreenColorantTag));
        ASSERT_NE(green, nullptr) << space.name;
        // ICC stores XYZ values as fixed-point numbers with 16 fraction bits, so one step of
        // 1/65536 is allowed. The green colorant's Y is row 1, column 1 of the RGB to XYZ matrix.
        EXPECT_NEAR(green->Y, space.rgbToXyz[1][1], 1.0 / 65536) << space.name;
    }
}

TEST(ICCStore, XyzProfileHasIdentityColorants)
{
    cmsHPROFILE p = ICCStore::instance()->xyzProfile();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ICCStore::getProfileDescription(p), "XYZ");
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tags[c]));
        ASSERT_NE(xyz, nullptr);
        const double v[3] = {xyz->X, xyz->Y, xyz->Z};
        // Exact equality is possible here because 0 and 1 have exact fixed-point forms.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(v[i], i == c ? 1.0 : 0.0) << "colorant " << c << " component " << i;
    }
}

TEST(ICCStore, SrgbProfileIsAnRgbDisplayProfile)
{
    cmsHPROFILE p = ICCStore::instance()->srgbProfile();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
    // The store keeps a handle for this profile apart from the sRGB working space's one.
    EXPECT_NE(p, ICCStore::instance()->workingSpaceProfile("sRGB"));
}

TEST(ICCStore, NamesThatAreNotFilesYieldNone)
{
    ICCStore* store = ICCStore::instance();
    // The prefix must be exactly "file:" in small letters. Other names, including that of a valid
    // working space, are not looked up as files.
    for (const char* name : {"sRGB", "output", "", "file", "fil:", "File:/x", "(embedded)"}) {
        EXPECT_EQ(store->profileByName(name), nullptr) << name;
        EXPECT_FALSE(store->hasFileProfile(name)) << name;
        EXPECT_TRUE(store->fileProfileBytes(name).empty()) << name;
    }
    // The prefix alone leaves an empty path, which yields no profile either.
    EXPECT_EQ(store->profileByName("file:"), nullptr);
    EXPECT_FALSE(store->hasFileProfile("file:"));
}

TEST(ICCStore, FileProfileIsLoadedOnceAndCached)
{
    TempDir dir;
    const std::string bytes = srgbProfileBytes();
    const std::string name = "file:" + dir.file("display.icc", bytes);
    ICCStore* store = ICCStore::instance();
    // Asking whether a profile is present does not load it: the file already exists here, yet the
    // answer is still no.
    EXPECT_FALSE(store->hasFileProfile(name));

    cmsHPROFILE p = store->profileByName(name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ICCStore::getProfileDescription(p), "sRGB file");
    EXPECT_TRUE(store->hasFileProfile(name));
    EXPECT_EQ(store->fileProfileBytes(name), bytes);

    // Dropping the five characters of "file:" leaves the path. With the file gone, the same handle
    // can only come from the store's memory.
    fs::remove(name.substr(5));
    EXPECT_EQ(store->profileByName(name), p);
}

TEST(ICCStore, BadProfileFilesYieldNone)
{
    TempDir dir;
    const std::string good = srgbProfileBytes();
    std::string sizeTooLarge = good;
    // Bytes 0 to 3 of an ICC header hold the profile's total size. This case claims more than the
    // file has, and the next claims 100, less than the 128-byte header.
    setBigEndian32(sizeTooLarge, 0, 477);
    std::string sizeTooSmall = good;
    setBigEndian32(sizeTooSmall, 0, 100);
    // Length and size field agree here, so the refusal has to come from the content.
    std::string notAProfile(476, 'x');
    setBigEndian32(notAProfile, 0, 476);

    struct Case {
        const char* label;
        std::string path;
    };
    const Case cases[] = {
        {"missing file", dir.path("missing.icc")},
        {"empty file", dir.file("empty.icc", "")},
        {"shorter than a header", dir.file("short.icc", good.substr(0, 127))},
        {"truncated after the header", dir.file("truncated.icc", good.substr(0, 300))},
        {"size field past the end", dir.file("large.icc", sizeTooLarge)},
        {"size field below a header", dir.file("small.icc", sizeTooSmall)},
        {"not a profile", dir.file("text.icc", notAProfile)},
        {"a directory", dir.path("")},
#ifdef __linux__
        {"an endless device", "/dev/zero"},
#endif
    };
    ICCStore* store = ICCStore::instance();
    // A refused file must leave no trace: no handle, no entry counted as loaded and no bytes kept.
    // The endless device also requires that reading stops at some bound.
    for (const Case& c : cases) {
        const std::string name = "file:" + c.path;
        EXPECT_EQ(store->profileByName(name), nullptr) << c.label;
        EXPECT_FALSE(store->hasFileProfile(name)) << c.label;
        EXPECT_TRUE(store->fileProfileBytes(name).empty()) << c.label;
    }
}

TEST(ICCStore, PaddedProfileFileStillLoads)
{
    TempDir dir;
    // Bytes after the end given by the size field are tolerated, whereas a file shorter than that
    // field is refused.
    const std::string name = "file:" + dir.file("padded.icc", srgbProfileBytes() + std::string(64, '\0'));
    EXPECT_NE(ICCStore::instance()->profileByName(name), nullptr);
}

TEST(ICCStore, TagPointingPastTheEndIsDropped)
{
    TempDir dir;
    std::string bytes = srgbProfileBytes();
    setBigEndian32(bytes, 132 + 4, 0x7FFFFFF0);
    cmsHPROFILE p = ICCStore::instance()->profileByName("file:" + dir.file("tag.icc", bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(cmsIsTag(p, cmsSigCopyrightTag));
    // Only the broken entry is lost; the remaining tags are still readable.
    EXPECT_EQ(ICCStore::getProfileDescription(p), "sRGB file");
}

TEST(ICCStore, FailedFileIsNotReadAgain)
{
    TempDir dir;
    const std::string path = dir.file("later.icc", "not yet a profile");
    const std::string name = "file:" + path;
    ICCStore* store = ICCStore::instance();
    EXPECT_EQ(store->profileByName(name), nullptr);

    // The same path now holds a valid profile, but the earlier failure is remembered under this
    // name, so the lookup still yields none.
    dir.file("later.icc", srgbProfileBytes());
    EXPECT_EQ(store->profileByName(name), nullptr);
    EXPECT_FALSE(store->hasFileProfile(name));

    // The same file under another name is a new entry.
    EXPECT_NE(store->profileByName("file:" + dir.path("./later.icc")), nullptr);
}

TEST(ICCStore, OverlappingJobsShareOneHandle)
{
    TempDir dir;
    const std::string name = "file:" + dir.file("shared.icc", srgbProfileBytes());
    constexpr int threadCount = 8;
    // Each thread writes its own element, and the main thread reads them after joining, so no lock
    // is needed.
    std::vector<cmsHPROFILE> seen(threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            ICCStore* store = ICCStore::instance();
            for (int i = 0; i < 20; ++i) {
                cmsHPROFILE p = store->profileByName(name);
                // The first lookup fixes this thread's handle. A later mismatch sets the element
                // to null, and it stays null because the non-null handles that follow differ from
                // it.
                if (i == 0)
                    seen[t] = p;
                else if (p != seen[t])
                    seen[t] = nullptr;
                // The results are ignored; these calls are here to run against lookups in the
                // other threads.
                store->hasFileProfile(name);
                store->fileProfileNames(2);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (int t = 1; t < threadCount; ++t)
        EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
}

TEST(ICCStore, FileProfileNamesFilterByUsage)
{
    TempDir dir;
    struct Case {
        const char* label;
        std::string bytes;
        bool usage0, usage1, usage2;
    };
    // Usage 0 selects display profiles, 1 printer profiles, and 2 display, printer and scanner
    // profiles alike. The grey display profile is in no list, so being RGB is a condition as well
    // as the class.
    const Case cases[] = {
        {"rgb display", lcmsRgbProfile(cmsSigDisplayClass, 2.1, "d", nullptr), true, false, true},
        {"rgb printer", lcmsRgbProfile(cmsSigOutputClass, 2.1, "p", nullptr), false, true, true},
        {"rgb scanner", lcmsRgbProfile(cmsSigInputClass, 2.1, "s", nullptr), false, false, true},
        {"rgb colour space", lcmsRgbProfile(cmsSigColorSpaceClass, 4.3, "c", nullptr), false, false, false},
        {"grey display", grayDisplayProfile(), false, false, false},
    };
    ICCStore* store = ICCStore::instance();
    std::vector<std::string> names;
    for (const Case& c : cases) {
        names.push_back("file:" + dir.file(std::string(c.label) + ".icc", c.bytes));
        // Loading comes first because the lists are drawn from profiles the store already holds.
        ASSERT_NE(store->profileByName(names.back()), nullptr) << c.label;
    }
    const std::vector<std::string> byUsage[3] = {store->fileProfileNames(0), store->fileProfileNames(1),
                                                 store->fileProfileNames(2)};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Membership is tested instead of whole lists, since files loaded by other tests in the
        // same process may appear too.
        EXPECT_EQ(contains(byUsage[0], names[i]), cases[i].usage0) << cases[i].label;
        EXPECT_EQ(contains(byUsage[1], names[i]), cases[i].usage1) << cases[i].label;
        EXPECT_EQ(contains(byUsage[2], names[i]), cases[i].usage2) << cases[i].label;
    }
    EXPECT_TRUE(store->fileProfileNames(3).empty());
    EXPECT_TRUE(store->fileProfileNames(-1).empty());
}

TEST(ICCStore, IntentMasks)
{
    ICCStore* store = ICCStore::instance();
    cmsHPROFILE matrixShaper = store->workingSpaceProfile("ProPhoto");
    // The mask has one bit per ICC rendering intent, 0 to 3, so 15 means all four. The second
    // argument is the direction: 0 input, 1 output, 2 proof; values outside that range give 0.
    EXPECT_EQ(ICCStore::intentSupportMask(matrixShaper, 0), 15);
    EXPECT_EQ(ICCStore::inputIntents(matrixShaper), 15);
    EXPECT_EQ(ICCStore::outputIntents(matrixShaper), 15);
    EXPECT_EQ(ICCStore::proofIntents(matrixShaper), 15);
    EXPECT_EQ(ICCStore::intentSupportMask(matrixShaper, 3), 0);
    EXPECT_EQ(ICCStore::intentSupportMask(matrixShaper, -1), 0);
    EXPECT_EQ(ICCStore::inputIntents(nullptr), 0);

    // Little CMS's Lab profile is table-based with only the perceptual tables.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    ASSERT_NE(lab, nullptr);
    ASSERT_FALSE(cmsIsMatrixShaper(lab));
    // Bit 0 stands for the perceptual intent, so this mask means perceptual alone.
    EXPECT_EQ(ICCStore::inputIntents(lab), 1);
    cmsCloseProfile(lab);

    TempDir dir;
    const std::string name = "file:" + dir.file("intents.icc", srgbProfileBytes());
    EXPECT_EQ(store->inputIntentsByName(name), 15);
    EXPECT_EQ(store->outputIntentsByName(name), 15);
    EXPECT_EQ(store->proofIntentsByName(name), 15);
    // The by-name variants resolve only "file:" names, so even a valid working space gives an
    // empty mask.
    EXPECT_EQ(store->inputIntentsByName("sRGB"), 0);
    EXPECT_EQ(store->outputIntentsByName("output"), 0);
}

TEST(ICCStore, ProfileBytesRoundTrip)
{
    cmsHPROFILE p = ICCStore::instance()->workingSpaceProfile("BestRGB");
    const std::string bytes = ICCStore::profileToBytes(p);
    // The reopened handle belongs to the test and is closed below; p belongs to the store and must
    // stay open for later tests.
    cmsHPROFILE q = ICCStore::openProfileFromBytes(bytes);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(ICCStore::getProfileDescription(q), "BestRGB");
    // Little CMS may re-encode the description on saving, so compare what
    // the profile means rather than its bytes.
    for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag,
                                cmsSigMediaWhitePointTag}) {
        const auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tag));
        const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(q, tag));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_DOUBLE_EQ(a->X, b->X);
        EXPECT_DOUBLE_EQ(a->Y, b->Y);
        EXPECT_DOUBLE_EQ(a->Z, b->Z);
    }
    cmsCloseProfile(q);

    EXPECT_TRUE(ICCStore::profileToBytes(nullptr).empty());
    EXPECT_EQ(ICCStore::openProfileFromBytes(""), nullptr);
}

TEST(ICCStore, DescriptionOfNoProfileOrNoTagIsEmpty)
{
    EXPECT_EQ(ICCStore::getProfileDescription(nullptr), "");
    // A placeholder profile has no tags, so the description tag is absent here and not merely
    // empty.
    cmsHPROFILE bare = cmsCreateProfilePlaceholder(nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(ICCStore::getProfileDescription(bare), "");
    cmsCloseProfile(bare);
}

TEST(ICCStore, KexmaraVersion2ProfileReportsMissingGammaWhenVerbose)
{
    struct Case {
        const char* label;
        double version;
        const char* manufacturer;
        bool verbose;
        bool printed;
    };
    // The message needs three things at once: verbose output, a version 2 profile and exactly this
    // manufacturer text. "Kexmara Inc" shows that a matching beginning is not enough.
    const Case cases[] = {
        {"v2 Kexmara verbose", 2.1, "Kexmara", true, true},
        {"v2 Kexmara quiet", 2.1, "Kexmara", false, false},
        {"v4 Kexmara verbose", 4.3, "Kexmara", true, false},
        {"v2 other maker", 2.1, "Kexmara Inc", true, false},
        {"v2 no maker", 2.1, nullptr, true, false},
    };
    for (const Case& c : cases) {
        const std::string bytes = lcmsRgbProfile(cmsSigDisplayClass, c.version, "KXv2_Test", c.manufacturer);
        // Set after the profile is built and before the capture starts, so only opening the bytes
        // can print into the captured text.
        ScopedOptions options(c.verbose);
        ::testing::internal::CaptureStdout();
        cmsHPROFILE p = ICCStore::openProfileFromBytes(bytes);
        // The capture ends before any assertion, so a failing ASSERT cannot return with standard
        // output still redirected.
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(p, nullptr) << c.label;
        EXPECT_EQ(ICCStore::getProfileDescription(p), "KXv2_Test") << c.label;
        cmsCloseProfile(p);
        EXPECT_EQ(out, c.printed ? "ICCStore: no gamma/slope info found for KXv2 profile KXv2_Test\n" : "")
            << c.label;
    }
}

TEST(ICCStore, KexmaraFileReportsOncePerLoad)
{
    TempDir dir;
    const std::string name =
        "file:" + dir.file("kx.icc", lcmsRgbProfile(cmsSigDisplayClass, 2.1, "KXv2_Once", "Kexmara"));
    ScopedOptions options(true);
    ::testing::internal::CaptureStdout();
    ICCStore::instance()->profileByName(name);
    // This lookup is answered from the store without opening the profile again, so the expected
    // text has the line once.
    ICCStore::instance()->profileByName(name);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ICCStore: no gamma/slope info found for KXv2 profile KXv2_Once\n");
}

TEST(ICCStore, LoadFileBytesReadsTheWholeFileOrNothing)
{
    TempDir dir;
    std::string binary;
    // Multiplying by 7 runs through all 256 byte values, as 7 and 256 share no factor. Zeros and
    // line ends are therefore included, which a text-mode or string-based read could alter.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>(i * 7);
    EXPECT_EQ(ICCStore::loadFileBytes(dir.file("binary", binary)), binary);
    EXPECT_TRUE(ICCStore::loadFileBytes(dir.file("empty", "")).empty());
    EXPECT_TRUE(ICCStore::loadFileBytes(dir.path("missing")).empty());
    EXPECT_TRUE(ICCStore::loadFileBytes("").empty());
    EXPECT_TRUE(ICCStore::loadFileBytes(dir.path("")).empty());

    // Sparse files, so the size cap costs no disk space.
    const std::string atCap = dir.file("at-cap", "");
    // The cap is inclusive: a file of exactly this size is read in full, and one byte more gives
    // an empty result instead of a cut-off one.
    fs::resize_file(atCap, ICCStore::maxProfileFileSize);
    EXPECT_EQ(ICCStore::loadFileBytes(atCap).size(), ICCStore::maxProfileFileSize);
    const std::string overCap = dir.file("over-cap", "");
    fs::resize_file(overCap, ICCStore::maxProfileFileSize + 1);
    EXPECT_TRUE(ICCStore::loadFileBytes(overCap).empty());
}
