// The lens database on a small database of its own: camera and lens search
// with the splitting of lens names, the modifier and its corrections, the
// lookup of a picture's correction with its memory of unmatched names, and
// loading once.

#include <lensfun.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/geometry/lensdatabase.h"
#include "kxengine/params/coarsetransformsettings.h"
#include "kxengine/params/lensprofilesettings.h"

using namespace kxengine;

namespace {

// Each test gets a fresh object: SetUp writes a small database file into a temporary folder, loads
// it and fills shot with names that match one camera and one lens. Tests then either ask the
// database directly or change fields of shot and go through lookup. A fresh database has no
// remembered failures, which is why the tests can check exact values of unmatchedCount.
class LensDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test searches a
        // database that did not load.
        ASSERT_TRUE(folder.isValid());
        geometrytest::writeFile(folder.filePath("test.xml").toStdString(), geometrytest::testLensDatabase());
        ASSERT_TRUE(database.load(folder.path().toStdString()));
        // Tests that build a modifier for comparison repeat the numbers below as literals (24, 2.8
        // and 3), so a change here has to be made there too.
        shot.make = "Testmaker";
        shot.model = "Cam One";
        shot.lens = "Alpha Beta Gamma Delta";
        shot.focalLength = 24.0;
        shot.fNumber = 2.8;
        shot.focusDistance = 3.f;
    }

    // An unmatched lens comes back as an invalid object whose text is "---", so found and not
    // found can both be checked by comparing one string.
    std::string lensFound(const std::string& name, bool withCamera = true)
    {
        const LensDatabaseCamera camera = withCamera ? database.findCamera("Testmaker", "Cam One") : LensDatabaseCamera();
        const LensDatabaseLens lens = database.findLens(camera, name);
        return lens.displayName();
    }

    // Mode 1 searches with the names in the shot, mode 2 with those in the settings. Both get the
    // same names here, so a differing result comes from the mode itself. The picture is 600 by 400
    // before turning, both rotations are in degrees, and null means that no modifier was made.
    std::unique_ptr<LFModifier> lookup(int mode, int rawRotation = 0, int coarse = 0)
    {
        LensProfileSettings lensProf;
        lensProf.LcMode = mode;
        lensProf.CameraMake = shot.make;
        lensProf.CameraModel = shot.model;
        lensProf.Lens = shot.lens;
        CoarseTransformSettings coarseTransform;
        coarseTransform.Rotate = coarse;
        return lookupLensModifier(database, lensProf, &shot, 600, 400, coarseTransform, rawRotation);
    }

    QTemporaryDir folder;
    LensDatabase database;
    geometrytest::ShotMetadata shot;
};

} // namespace

TEST(LensDatabaseEmpty, NothingWithoutADatabase)
{
    LensDatabase database;
    EXPECT_FALSE(database.findCamera("Testmaker", "Cam One").isValid());
    EXPECT_FALSE(database.findLens(LensDatabaseCamera(), "Gamma Delta").isValid());
    // Invalid camera and lens objects are accepted as arguments and give null, so callers may pass
    // on a failed search without checking it first.
    EXPECT_EQ(database.createModifier(LensDatabaseCamera(), LensDatabaseLens(), 24, 2.8f, 1, 600, 400, false),
              nullptr);
    EXPECT_TRUE(database.listCameras().empty());
    EXPECT_TRUE(database.listLenses().empty());
    EXPECT_EQ(LensDatabaseCamera().displayName(), "---");
    EXPECT_EQ(LensDatabaseLens().displayName(), "---");
    EXPECT_EQ(LensDatabaseCamera().cropFactor(), 0.f);
    EXPECT_FALSE(LensDatabaseCamera().isFixedLens());
    // The flags 43 would name several corrections, but without a library modifier behind them the
    // summary stays "NONE": the pointer decides, not the flags.
    EXPECT_EQ(LFModifier(nullptr, false, 43).correctionSummary(), "NONE");
    EXPECT_FALSE(LFModifier(nullptr, false, 43).hasModifier());
}

// The first call to load settles the answer for the object's lifetime. Later calls repeat that
// answer whatever folder they name.
TEST(LensDatabaseEmpty, LoadsOnceAndAFailedLoadAnswersAgain)
{
    QTemporaryDir empty;
    LensDatabase database;
    EXPECT_FALSE(database.load(empty.filePath("missing").toStdString()));
    QTemporaryDir full;
    geometrytest::writeFile(full.filePath("db.xml").toStdString(), geometrytest::testLensDatabase());
    // This folder holds a good database, yet the earlier failure stands and the lists stay empty.
    EXPECT_FALSE(database.load(full.path().toStdString()));
    EXPECT_TRUE(database.listCameras().empty());

    LensDatabase loaded;
    EXPECT_TRUE(loaded.load(full.path().toStdString()));
    // The second folder is empty; true and the unchanged counts below show that the first content
    // is kept and not replaced.
    EXPECT_TRUE(loaded.load(empty.path().toStdString()));
    EXPECT_EQ(loaded.listCameras().size(), 2u);
    EXPECT_EQ(loaded.listLenses().size(), 6u);
}

TEST_F(LensDatabaseTest, CamerasAndLensesAndTheirTexts)
{
    const LensDatabaseCamera camera = database.findCamera("Testmaker", "Cam One");
    ASSERT_TRUE(camera.isValid());
    EXPECT_EQ(camera.make(), "Testmaker");
    EXPECT_EQ(camera.model(), "Cam One");
    EXPECT_FLOAT_EQ(camera.cropFactor(), 1.5f);
    EXPECT_FALSE(camera.isFixedLens());
    EXPECT_EQ(camera.displayName(), "Testmaker Cam One");
    // Whether a lens is fixed is a property of the camera; it opens the fallback tested in
    // FixedLensCamerasFallBackToTheirLens.
    EXPECT_TRUE(database.findCamera("Pocketco", "Pocket One").isFixedLens());
    EXPECT_FALSE(database.findCamera("Nobody", "Nothing").isValid());

    const LensDatabaseLens lens = database.findLens(camera, "Alpha Beta Gamma Delta");
    ASSERT_TRUE(lens.isValid());
    EXPECT_EQ(lens.make(), "Alpha Beta");
    EXPECT_TRUE(lens.hasDistortionCorrection());
    EXPECT_TRUE(lens.hasCACorrection());
    EXPECT_TRUE(lens.hasVignettingCorrection());
    // This lens is the one without chromatic data, and ModifierCorrectionsByAperture relies on
    // that.
    EXPECT_FALSE(database.findLens(camera, "One Two Three Four").hasCACorrection());
}

TEST_F(LensDatabaseTest, LensNamesSplitOneMoreWordIntoTheMakerEachTry)
{
    // Whole name first, then maker "w1", "w1 w2", "w1 w2 w3": the first
    // match wins.
    EXPECT_EQ(lensFound("Gamma Delta"), "Alpha Beta Gamma Delta");
    // The whole name matches no model, nor does the maker "Alpha"; with the maker "Alpha Beta" the
    // rest "Gamma Delta" matches. The text joins maker and model again, so it equals the one found
    // by "Gamma Delta" alone.
    EXPECT_EQ(lensFound("Alpha Beta Gamma Delta"), "Alpha Beta Gamma Delta");
    EXPECT_EQ(lensFound("One Two Three Four"), "One Two Three Four");
    EXPECT_EQ(lensFound("Uno Dos Tres"), "Uno Dos Tres");
    // The display name reads the same wherever the split fell, so the maker is checked by itself:
    // one word, leaving "Dos Tres" as the model.
    EXPECT_EQ(database.findLens(database.findCamera("Testmaker", "Cam One"), "Uno Dos Tres").make(), "Uno");
    // A name that starts with "f/" is only tried whole.
    EXPECT_EQ(lensFound("f/2.8 Epsilon"), "---");
    EXPECT_EQ(lensFound("Nothing Like It"), "---");
}

TEST_F(LensDatabaseTest, FixedLensCamerasFallBackToTheirLens)
{
    const LensDatabaseCamera pocket = database.findCamera("Pocketco", "Pocket One");
    // No split of this name matches, so the fixed-lens camera supplies its own lens instead.
    EXPECT_EQ(database.findLens(pocket, "Whatever it says").displayName(), "Pocketco Fixed lens");
    // Without a camera there is no fallback.
    EXPECT_FALSE(database.findLens(LensDatabaseCamera(), "Whatever it says").isValid());
    shot.make = "Pocketco";
    shot.model = "Pocket One";
    shot.lens = "Whatever it says";
    EXPECT_NE(lookup(1), nullptr);
    // The same names fail in mode 2 because the fallback is not applied to names chosen by hand.
    EXPECT_EQ(lookup(2), nullptr);
    // The manual failure is remembered apart from the automatic success.
    EXPECT_NE(lookup(1), nullptr);
}

TEST_F(LensDatabaseTest, ModifierCorrectionsByAperture)
{
    const LensDatabaseCamera camera = database.findCamera("Testmaker", "Cam One");
    const LensDatabaseLens lens = database.findLens(camera, "Gamma Delta");
    const auto without = database.createModifier(camera, lens, 24, 0.f, 0.f, 600, 400, false);
    ASSERT_NE(without, nullptr);
    // An aperture of 0 means unknown and drops vignetting, which depends on it. The flags 41 here
    // and 43 below differ by 2, just as the two summaries differ by the one word.
    EXPECT_EQ(without->correctionFlags(), 41);
    EXPECT_EQ(without->correctionSummary(), "distortion, CA, autoscaling");
    EXPECT_TRUE(without->isCACorrectionAvailable());
    const auto with = database.createModifier(camera, lens, 24, 2.8f, 0.f, 600, 400, false);
    EXPECT_EQ(with->correctionFlags(), 43);
    EXPECT_EQ(with->correctionSummary(), "distortion, vignetting, CA, autoscaling");
    EXPECT_EQ(database.createModifier(camera, LensDatabaseLens(), 24, 2.8f, 1.f, 600, 400, false), nullptr);
    // A picture without width gives null, like a missing lens, and not a modifier for an empty
    // area.
    EXPECT_EQ(database.createModifier(camera, lens, 24, 2.8f, 1.f, 0, 400, false), nullptr);
    // A lens without chromatic data offers no chromatic pass.
    const auto plain = database.createModifier(camera, database.findLens(camera, "One Two Three Four"), 50, 0.f,
                                               1.f, 600, 400, false);
    EXPECT_FALSE(plain->isCACorrectionAvailable());
}

TEST_F(LensDatabaseTest, PointsMoveThroughTheLibraryAndBack)
{
    const auto modifier = lookup(2);
    ASSERT_NE(modifier, nullptr);
    double x = 10.0;
    double y = 10.0;
    modifier->undistortPoint(x, y, 0, 0);
    // The point must move by more than a tenth of a pixel; otherwise a modifier that does nothing
    // would pass the comparisons that follow.
    EXPECT_GT(std::hypot(x - 10.0, y - 10.0), 0.1);
    // The offset of a window is added and taken away again.
    double wx = 10.0 - 4;
    double wy = 10.0 - 3;
    // The window point (6, 7) with the offset (4, 3) is the picture point (10, 10) again, so the
    // result plus the offset must equal x and y from above.
    modifier->undistortPoint(wx, wy, 4, 3);
    EXPECT_NEAR(wx + 4, x, 1e-4);
    EXPECT_NEAR(wy + 3, y, 1e-4);
    // Red and blue land on either side of green (red scaled out, blue in).
    double channels[3][2];
    for (int c = 0; c < 3; ++c) {
        channels[c][0] = 10.0;
        channels[c][1] = 10.0;
        modifier->shiftPointForChannel(channels[c][0], channels[c][1], 0, 0, c);
    }
    EXPECT_NEAR(channels[1][0], 10.0, 1e-3);
    // The product is negative only if red and blue lie on opposite sides of green, so the check
    // holds whichever way each of them moves.
    EXPECT_LT((channels[0][0] - channels[1][0]) * (channels[2][0] - channels[1][0]), 0.0);
    EXPECT_LT((channels[0][1] - channels[1][1]) * (channels[2][1] - channels[1][1]), 0.0);
}

TEST_F(LensDatabaseTest, QuarterTurnsExchangeTheSizeAndTheAxes)
{
    const LensDatabaseCamera camera = database.findCamera("Testmaker", "Cam One");
    const LensDatabaseLens lens = database.findLens(camera, "Gamma Delta");
    // The expected modifier is made directly with the size and swap flag that lookup should have
    // worked out. Both run the same calculation on the same input, so the points are compared for
    // exact equality.
    const auto check = [&](const LFModifier& got, int width, int height, bool swap) {
        const auto expected = database.createModifier(camera, lens, 24, 2.8f, 3.f, width, height, swap);
        for (const auto& p : {std::pair<double, double>{5, 7}, {590, 12}, {300, 390}}) {
            double gx = p.first;
            double gy = p.second;
            double ex = p.first;
            double ey = p.second;
            got.undistortPoint(gx, gy, 0, 0);
            expected->undistortPoint(ex, ey, 0, 0);
            EXPECT_EQ(gx, ex);
            EXPECT_EQ(gy, ey);
        }
    };
    check(*lookup(1, 90, 0), 400, 600, true);
    check(*lookup(1, 0, -90), 400, 600, true);
    // Raw and coarse rotation add up: 90 and 90 make a half turn, which leaves width, height and
    // axes as they were.
    check(*lookup(1, 90, 90), 600, 400, false);
    // With a raw rotation of -1 even a coarse quarter turn exchanges nothing.
    check(*lookup(1, -1, 90), 600, 400, false);
}

TEST_F(LensDatabaseTest, VignettingRowByRowOnPaddedRows)
{
    const auto modifier = lookup(1);
    ASSERT_NE(modifier, nullptr);
    // 37 floats a row: the rows of the plane are padded apart.
    auto picture = geometrytest::flatPicture(37, 9, 1000.f);
    // This makes sure that the rows really are apart. On a plane without gaps, code that ignores
    // the row pointers would pass too.
    ASSERT_NE(picture->r(1), picture->r(0) + 37);
    modifier->applyVignetteMono(37, 9, picture->r.ptrs);

    const lfCamera* camera = database.findCamera("Testmaker", "Cam One").data();
    const lfLens* lens = database.findLens(database.findCamera("Testmaker", "Cam One"), "Gamma Delta").data();
    // The reference uses the library directly with the values lookup takes from the shot, one
    // pixel at a time, so it does not depend on any row layout.
    lfModifier reference(lens, camera->CropFactor, 600, 400);
    reference.Initialize(lens, LF_PF_F32, 24.f, 2.8f, 3.f, 0.f, LF_RECTILINEAR, 43, false);
    // Steps of 2 and 6 reach the last row (8) and the last float of a row (36), where a loop
    // working in groups would go wrong first.
    for (int y = 0; y < 9; y += 2) {
        for (int x = 0; x < 37; x += 6) {
            alignas(16) float pixel[4] = {1000.f, 0.f, 0.f, 0.f};
            reference.ApplyColorModification(pixel, float(x), float(y), 1, 1, LF_CR_1(INTENSITY), 4);
            EXPECT_FLOAT_EQ(picture->r(y)[x], pixel[0]) << x << "," << y;
        }
    }
    // The first and last rows must differ, which rules out a picture left flat.
    EXPECT_NE(picture->r(0)[0], picture->r(8)[0]);
}

TEST_F(LensDatabaseTest, LookupNeedsNamesAndAFocalLength)
{
    shot.focalLength = 0.0;
    EXPECT_EQ(lookup(1), nullptr);
    // Incomplete shot data is not a failed match, so it must leave no entry in the memory.
    EXPECT_EQ(database.unmatchedCount(), 0u);
    // The manual names do not need the shot's focal length.
    EXPECT_NE(lookup(2), nullptr);
    shot.focalLength = 24.0;
    shot.lens = "";
    EXPECT_EQ(lookup(1), nullptr);
    EXPECT_EQ(database.unmatchedCount(), 0u);
}

TEST_F(LensDatabaseTest, VerboseBlockAndTheMemoryOfFailures)
{
    {
        geometrytest::VerboseOutput verbose;
        EXPECT_NE(lookup(1), nullptr);
        EXPECT_EQ(verbose.text(), "LENSFUN:\n  camera: Testmaker Cam One\n  lens: Alpha Beta Gamma Delta\n"
                                  "  correction: distortion, vignetting, CA, autoscaling\n");
    }
    shot.lens = "No such lens";
    {
        geometrytest::VerboseOutput verbose;
        EXPECT_EQ(lookup(1), nullptr);
        // The first failure is reported in full, with the camera found and the lens missing.
        EXPECT_EQ(verbose.text(),
                  "LENSFUN:\n  camera: Testmaker Cam One\n  lens: ---\n  correction: NONE\n");
    }
    {
        geometrytest::VerboseOutput verbose;
        EXPECT_EQ(lookup(1), nullptr);
        // The second lookup is answered from the memory before any search, so it prints nothing,
        // and the count below stays at one entry.
        EXPECT_EQ(verbose.text(), "");
    }
    EXPECT_EQ(database.unmatchedCount(), 1u);
}

TEST_F(LensDatabaseTest, UnmatchedNamesNeverCollide)
{
    // Joined without a separator these two pairs would read the same.
    shot.make = "Testmake";
    // "Testmake" with "rCam One" and "Testmaker" with "Cam One" both join to "TestmakerCam One".
    // With such a key the failure below would also block the valid names that follow.
    shot.model = "rCam One";
    shot.lens = "Gamma Delta";
    EXPECT_EQ(lookup(1), nullptr);
    shot.make = "Testmaker";
    shot.model = "Cam One";
    EXPECT_NE(lookup(1), nullptr);
    // The memory is bounded.
    for (std::size_t i = 0; i < LensDatabase::maxUnmatched + 50; ++i) {
        // The running number makes each key new, so the 50 entries beyond the limit would show in
        // the count if they were kept.
        database.rememberUnmatched({1, "m", std::to_string(i), "l"});
    }
    EXPECT_EQ(database.unmatchedCount(), LensDatabase::maxUnmatched);
}

TEST_F(LensDatabaseTest, LookupsFromSeveralThreads)
{
    std::atomic<int> found{0};
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run. The shot is only read, and the database is the object under test that they
        // share.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                geometrytest::ShotMetadata mine;
                mine.make = shot.make;
                mine.model = shot.model;
                mine.focalLength = shot.focalLength;
                mine.lens = (i + t) % 3 == 0 ? "Nothing " + std::to_string(i % 7) : "Gamma Delta";
                // The names in the settings stay empty, since mode 1 takes them from the shot.
                LensProfileSettings lensProf;
                lensProf.LcMode = 1;
                const auto modifier =
                    lookupLensModifier(database, lensProf, &mine, 600, 400, CoarseTransformSettings(), 0);
                (modifier ? found : missing) += 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(found + missing, 240);
    // Of 40 rounds, i + t is divisible by 3 in 14, 13 and 13 for t = 0, 1 and 2, and the same
    // again for t = 3 to 5: 2 * 40 = 80.
    EXPECT_EQ(missing, 80);
    // i % 7 yields the names "Nothing 0" to "Nothing 6", so 80 failures from six threads must
    // leave seven entries, without duplicates.
    EXPECT_EQ(database.unmatchedCount(), 7u);
}
