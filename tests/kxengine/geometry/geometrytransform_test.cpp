// The transform stage as the render runs it: which path it takes (nothing,
// shading in place, resampling into a new picture), and the second pass of
// a lens correction's own chromatic aberration.

#include <cmath>
#include <memory>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/geometry/lensdatabase.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/pipelinetestsupport.h"
#include "kxengine/pipeline/processingjob.h"

using namespace kxengine;
using geometrytest::at;

namespace {

// vignettingFactor reads both sizes directly, so its results hold only for pictures of 48 by 32
// samples.
constexpr int W = 48;
constexpr int H = 32;

struct StageResult {
    // The working picture is still the object preparation made.
    bool inPlace;
    // A copy of the samples, so it stays valid after the pipeline run and its working picture are
    // gone.
    std::unique_ptr<Imagefloat> picture;
};

// Copies sample by sample through the const form of at(). The lambda refers to p, which is enough
// because makePicture has finished with it before returning.
std::unique_ptr<Imagefloat> copyOf(const Imagefloat& p)
{
    return geometrytest::makePicture(p.getWidth(), p.getHeight(), [&](int plane, int x, int y) {
        return at(p, plane, x, y);
    });
}

// The lens database of this process, loaded once from the test database.
bool loadProcessDatabase()
{
    // Static, so the folder lasts until the process ends; QTemporaryDir removes its directory when
    // destroyed.
    static QTemporaryDir folder;
    // The static initialiser runs on the first call only, and later calls return its stored
    // result. The file has to be written before load, which is given the folder and not the file.
    static const bool loaded = [] {
        geometrytest::writeFile(folder.filePath("test.xml").toStdString(), geometrytest::testLensDatabase());
        return LensDatabase::instance().load(folder.path().toStdString());
    }();
    return loaded;
}

// Runs the transform block on a prepared pipeline and records whether the working picture was
// replaced. The engine is initialised once for the suite, while each test gets a new source
// picture.
class TransformStage : public testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
    void SetUp() override { source = pipelinetest::patternSource(W, H); }
    // Drops the reference held by the fixture. Each run deletes its own job before returning, so
    // no job from run() is left by then.
    void TearDown() override { source->releaseReference(); }

    StageResult run(const ProcessingSettings& record)
    {
        auto* job = new ProcessingJobImpl(source, record, true);
        int flag = 0;
        StageResult result;
        {
            // The pipeline is given the job and the address of flag, so the inner scope destroys
            // it before the job is deleted.
            PipelineRun pipeline(job, &flag);
            EXPECT_TRUE(pipeline.prepare());
            // Kept only for comparing addresses. It must not be dereferenced after the transform
            // block, which may have replaced the picture.
            const Imagefloat* prepared = pipeline.workingImage.get();
            pipeline.runTransformBlock();
            result.inPlace = pipeline.workingImage.get() == prepared;
            // Copied while the pipeline still exists, since the working picture belongs to it.
            result.picture = copyOf(*pipeline.workingImage);
        }
        delete job;
        return result;
    }

    // The working picture as the stage receives it.
    std::unique_ptr<Imagefloat> untransformed() { return run(ProcessingSettings()).picture; }

    StdImageSource* source = nullptr;
};

// Evaluates the vignetting curve in double precision. R is half the diagonal, about 28.84 here,
// and d is the distance from the centre at (23.5, 15.5). At d = 0 the tanh terms cancel and f is
// 1; at d = R the last tanh is 0 and f equals strength.
double vignettingFactor(const VignettingSettings& v, double x, double y)
{
    const double R = std::hypot(W, H) / 2.0;
    // For example, Amount -40 with Strength 50 gives 40 * 50 * 3 / 400 + 1 = 16. The sign of
    // Amount plays no part until the return.
    const double strength = std::abs(v.Amount) * v.Strength * 3.0 / 400.0 + 1.0;
    const double b = v.Radius * 7.0 / 100.0 + 1.0;
    const double d = std::hypot(x - (W / 2.0 - 0.5), y - (H / 2.0 - 0.5));
    const double f = strength + (1.0 - strength) / std::tanh(b) * std::tanh((R - d) * b / R);
    // A positive Amount brightens towards the corners and a negative one darkens by the
    // reciprocal. For Amount 0 strength is 1, so f is 1 and both branches agree.
    return v.Amount > 0 ? f : 1.0 / f;
}

// Every sample is the reference's times the vignetting multiplier there.
void expectVignetted(const Imagefloat& got, const Imagefloat& reference, const VignettingSettings& v)
{
    // Steps of three rows and two columns check 11 * 24 = 264 positions in each plane.
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < H; y += 3) {
            for (int x = 0; x < W; x += 2) {
                const double expected = at(reference, plane, x, y) * vignettingFactor(v, x, y);
                // The absolute part covers small samples, the relative part float rounding in
                // large ones: an expected 20000 may be off by 0.021.
                EXPECT_NEAR(at(got, plane, x, y), expected, 1e-3 + 1e-6 * expected)
                    << x << "," << y;
            }
        }
    }
}

} // namespace

// Vignetting needs only the sample at its own position, so no second picture is required. The
// negative amount exercises the darkening branch.
TEST_F(TransformStage, OnlyVignettingWorksInPlace)
{
    const auto reference = untransformed();
    ProcessingSettings record;
    record.vignetting.Amount = -40;
    const StageResult result = run(record);
    EXPECT_TRUE(result.inPlace);
    expectVignetted(*result.picture, *reference, record.vignetting);
}

// Being enabled is not enough for the shading to count as a change: with strength 0 the query
// answers false and the sample has to come back bit for bit.
TEST_F(TransformStage, ShadingOfStrengthZeroDoesNotRun)
{
    const auto reference = untransformed();
    ProcessingSettings record;
    record.pcVignette.Enabled = true;
    record.pcVignette.Strength = 0.0;
    const ImageOps ops(&record);
    EXPECT_FALSE(ops.hasAnyGeometryChange(W, H, 0, nullptr));
    const StageResult result = run(record);
    EXPECT_TRUE(result.inPlace);
    EXPECT_EQ(at(*result.picture, 0, 7, 9), at(*reference, 0, 7, 9));
}

// The file name alone makes the stage resample, although no profile is found for it. The tolerance
// is relative because values pass through a logarithm and back: a sample of 1000 may differ by
// 0.004, while one of 0.2 is expected as 1.
TEST_F(TransformStage, ProfileFileWithoutAProfileResamplesTheSamePicture)
{
    const auto reference = untransformed();
    ProcessingSettings record;
    record.lensProf.LcMode = 3;
    record.lensProf.LcpFile = "missing.lcp";
    EXPECT_TRUE(ImageOps(&record).hasAnyGeometryChange(W, H, 0, nullptr));
    const StageResult result = run(record);
    EXPECT_FALSE(result.inPlace);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float v = at(*reference, 2, x, y);
            // Identity geometry, on logarithms: samples up to 1 become 1.
            EXPECT_NEAR(at(*result.picture, 2, x, y), std::max(v, 1.f), 4e-6f * std::max(v, 1.f)) << x << "," << y;
        }
    }
}

TEST_F(TransformStage, LensDatabaseModeResamplesEvenWithoutALens)
{
    const auto reference = untransformed();
    ProcessingSettings record;
    record.lensProf.LcMode = 2;
    record.lensProf.CameraMake = "Nobody";
    record.lensProf.CameraModel = "Nothing";
    record.lensProf.Lens = "None";
    // Asked before the vignetting is set, so the answer concerns the lens settings alone: names
    // that match no lens are not a geometry change. The stage below still resamples.
    EXPECT_FALSE(ImageOps(&record).hasAnyGeometryChange(W, H, 0, nullptr));
    record.vignetting.Amount = 25;
    // Without logarithms, samples below 1 are not raised to 1, so the plain vignetting formula can
    // be compared with the reference everywhere.
    record.transformOptions.InterpolationSpace = "linear";
    const StageResult result = run(record);
    EXPECT_FALSE(result.inPlace);
    expectVignetted(*result.picture, *reference, record.vignetting);
}

// Compares the complete transform with its steps called one by one, with and without the lens's
// own channel shifts.
TEST(TransformStageLens, ChromaticAberrationOfTheLensIsASecondPass)
{
    // Fatal, because the lens lookups below need the loaded database.
    ASSERT_TRUE(loadProcessDatabase());
    geometrytest::ShotMetadata shot;
    // Focal length and aperture equal the calibration points of "Gamma Delta", the one test lens
    // that has tca data.
    shot.focalLength = 24.0;
    shot.fNumber = 2.8;
    shot.make = "Testmaker";
    shot.model = "Cam One";
    shot.lens = "Gamma Delta";
    ProcessingSettings record;
    record.lensProf.LcMode = 1;
    // Stays set in both runs, so useCA is the only setting that differs between them.
    record.caCorrection.Red = 0.0005;
    const int w = 120;
    const int h = 80;
    EXPECT_TRUE(ImageOps(&record).hasAnyGeometryChange(w, h, 0, &shot));

    const auto run = [&](const ProcessingSettings& r) {
        auto input = geometrytest::makePicture(w, h, geometrytest::smoothSample);
        // The input never falls below 500, so a sample left at -1 is recognisable as unwritten.
        auto output = geometrytest::flatPicture(w, h, -1.f);
        ImageOps(&r).applyGeometryTransform(input.get(), output.get(), 0, 0, 0, 0, w, h, w, h, &shot, 0, true);
        return output;
    };
    // The same steps by hand: the resampling into an intermediate picture,
    // then the correction's own channel shifts.
    const auto byHand = [&](const ProcessingSettings& r, bool secondPass) {
        const ImageOps ops(&r);
        const auto correction = lookupLensModifier(LensDatabase::instance(), r.lensProf, &shot, w, h,
                                                   r.coarseTransform, 0);
        // Non-fatal because the lambda returns a value; a fatal assertion would not compile here.
        EXPECT_NE(correction, nullptr);
        auto input = geometrytest::makePicture(w, h, geometrytest::smoothSample);
        auto first = geometrytest::flatPicture(w, h, -1.f);
        ops.transformGeometry(true, input.get(), first.get(), 0, 0, 0, 0, w, h, w, h, correction.get(), true);
        if (!secondPass) {
            return first;
        }
        auto second = geometrytest::flatPicture(w, h, -1.f);
        // Reads the finished first picture and writes a separate one, so shifted samples are never
        // taken from already corrected data.
        ops.correctLensChromaticAberration(first.get(), second.get(), 0, 0, correction.get(), true);
        return second;
    };

    record.lensProf.useCA = true;
    const auto twoPasses = run(record);
    const auto expectedTwo = byHand(record, true);
    record.lensProf.useCA = false;
    const auto onePass = run(record);
    const auto expectedOne = byHand(record, false);
    int differing = 0;
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Exact equality holds because both sides make the same calls on the same input. A
                // tolerance could hide a step that was left out or run twice.
                ASSERT_EQ(at(*twoPasses, plane, x, y), at(*expectedTwo, plane, x, y));
                ASSERT_EQ(at(*onePass, plane, x, y), at(*expectedOne, plane, x, y));
                differing += at(*twoPasses, plane, x, y) != at(*onePass, plane, x, y);
            }
        }
    }
    // Guards against a second pass that does nothing, in which case the equalities above would
    // prove little. More than 9600 of the 28800 compared samples must differ.
    EXPECT_GT(differing, w * h);
}
