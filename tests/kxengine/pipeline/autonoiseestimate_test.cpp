// The automatic noise estimate of the preparation step: which form runs,
// how many sample entries it allocates, which regions it reads (never
// outside the picture, also on a 184 × 100 thumbnail), its timing line, and
// the rules behind it.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/previewregion.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/autonoiseestimate.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "pipelinetestsupport.h"

using namespace kxengine;

namespace {

// Runs the real preparation step on small generated pictures and checks what the noise estimate
// read, allocated, printed and wrote. A recording source stands in for the picture source and
// notes each region before passing the call on. The fixture builds source, job and run, captures
// standard output around the preparation, and keeps the recorded regions apart from the
// whole-picture read that follows them. Engine options are shared by all tests, so a test that
// changes them holds a guard and sets them before preparing. The last group of tests calls the
// choosing, sizing and clipping functions directly, without a run.
struct Fetch {
    PreviewRegion region;
    int outWidth;
    int outHeight;
};

// A standard source that records every region it is asked for and the size
// of every picture it converts to the working space.
class RecordingSource : public StdImageSource {
public:
    void fetchImage(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* out,
                    const PreviewRegion& region, const ExposureSettings& exposure,
                    const RawSettings& raw) const override
    {
        // The size is that of the picture the caller has already allocated, noted before the base
        // class fills it, so a mismatch between region and buffer shows up in the tests.
        fetches.push_back({region, out->getWidth(), out->getHeight()});
        StdImageSource::fetchImage(whiteBalance, transform, out, region, exposure, raw);
    }
    void convertToWorkingSpace(Imagefloat* image, const ColorManagementSettings& colorManagement,
                               const WhiteBalanceModel& whiteBalance) const override
    {
        // Noted before converting. This list covers the whole preparation, so tests look only at
        // its first entries.
        conversions.push_back({image->getWidth(), image->getHeight()});
        StdImageSource::convertToWorkingSpace(image, colorManagement, whiteBalance);
    }

    // Mutable because both overrides are const and must still record.
    mutable std::vector<Fetch> fetches;
    mutable std::vector<std::pair<int, int>> conversions;
};

// Restores the engine options a test changes.
class OptionsGuard {
public:
    // Keeps a copy of the whole options object, so any option can be changed. The destructor puts
    // it back even when a failed ASSERT leaves the test early.
    OptionsGuard() : saved(*engineOptions) {}
    ~OptionsGuard() { *engineOptions = saved; }

private:
    EngineOptions saved;
};

class AutoNoiseEstimateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
    // The run was built on a bare pointer to the job, so it goes first, then the job, and the
    // fixture's own reference to the source last. The source pointer is not cleared here: a test
    // that calls this itself must set it anew before the next call, or the same reference would be
    // released twice.
    void TearDown() override
    {
        run.reset();
        job.reset();
        if (source) {
            source->releaseReference();
        }
    }

    // Prepares a run; the fetches of the estimate are those before the last
    // one (prepare reads the whole picture after the estimate).
    PipelineRun& prepared(int width, int height, const ProcessingSettings& record)
    {
        source = new RecordingSource;
        QImage picture = pipelinetest::patternPicture(width, height);
        EXPECT_EQ(source->loadFromQImage(&picture, "pattern.png"), 0);
        job = std::make_unique<ProcessingJobImpl>(source, record, true);
        // The run is given the address of the flag, which is why the flag is a member and not a
        // local of this method.
        run = std::make_unique<PipelineRun>(job.get(), &errorFlag);
        // Capturing starts only now, so the text holds what the preparation prints and nothing
        // from loading the picture.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(run->prepare());
        printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(source->fetches.empty());
        // Assigning replaces the entries of an earlier call. An estimate that reads nine regions
        // leaves ten fetches, of which nine are kept; one that reads nothing leaves this list
        // empty.
        estimateFetches.assign(source->fetches.begin(), source->fetches.end() - 1);
        return *run;
    }

    void expectSampleCounts(const PipelineRun& r, std::size_t samples)
    {
        for (int slot = 0; slot < NoiseStatSlotCount; ++slot) {
            // These two slots have nine entries whatever form runs; the others follow the form,
            // for example 2 for a picture of two tiles.
            const bool nine = slot == NoiseNineA || slot == NoiseNineB;
            EXPECT_EQ(r.noiseStats[slot].size(), nine ? 9u : samples) << "slot " << slot;
        }
    }

    RecordingSource* source = nullptr;
    std::unique_ptr<ProcessingJobImpl> job;
    std::unique_ptr<PipelineRun> run;
    int errorFlag = 0;
    std::string printed;
    std::vector<Fetch> estimateFetches;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int countOf(const std::string& text, const std::string& line)
{
    int count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

// With the default settings the nine-region form is still chosen, so its entries and its timing
// line appear although noise reduction is off and nothing is read.
TEST_F(AutoNoiseEstimateTest, DefaultsAllocateNineEntriesAndReadNoRegion)
{
    const ProcessingSettings record;
    PipelineRun& r = prepared(40, 30, record);
    expectSampleCounts(r, 9);
    EXPECT_TRUE(estimateFetches.empty());
    // The measured time differs from run to run, so only the text before and after it is compared.
    EXPECT_EQ(countOf(printed, "Info denoise auto performed in "), 1);
    EXPECT_NE(printed.find(" usec:\n"), std::string::npos);
    // Nothing measured, nothing written.
    EXPECT_EQ(job->settings.noiseReduction, record.noiseReduction);
}

TEST_F(AutoNoiseEstimateTest, NineRegionsAreReadWhenNoiseReductionIsOn)
{
    ProcessingSettings record;
    record.noiseReduction.Enabled = true;
    PipelineRun& r = prepared(400, 300, record);
    expectSampleCounts(r, 9);
    // Half a tile step (the whole picture) each way: 200 × 150.
    ASSERT_EQ(estimateFetches.size(), 9u);
    // The starts are 50 from the near edge, centred, and 50 from the far edge. Across: 50, (400 −
    // 200) / 2 = 100, 400 − 200 − 50 = 150. Down: 50, (300 − 150) / 2 = 75, 300 − 150 − 50 = 100.
    const int xs[3] = {50, 100, 150};
    const int ys[3] = {50, 75, 100};
    for (int xi = 0; xi < 3; ++xi) {
        for (int yi = 0; yi < 3; ++yi) {
            // x is the outer loop.
            const Fetch& f = estimateFetches[3 * xi + yi];
            EXPECT_EQ(f.region.x, xs[xi]);
            EXPECT_EQ(f.region.y, ys[yi]);
            EXPECT_EQ(f.region.width, 200);
            EXPECT_EQ(f.region.height, 150);
            EXPECT_EQ(f.region.skip, 1);
            EXPECT_EQ(f.outWidth, 200);
            EXPECT_EQ(f.outHeight, 150);
        }
    }
    // Each region's half-size copy goes to the working space.
    ASSERT_GE(source->conversions.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(source->conversions[i], std::make_pair(100, 75));
    }
    EXPECT_EQ(countOf(printed, "Info denoise auto performed in "), 1);
}

TEST_F(AutoNoiseEstimateTest, RegionEntriesRunAcrossThenDown)
{
    ProcessingSettings record;
    record.noiseReduction.Enabled = true;
    // Set up by hand because prepared() always loads the pattern picture, and this test needs a
    // known slope of brightness.
    source = new RecordingSource;
    // Brighter to the right, the same all the way down.
    QImage picture(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 600; ++x) {
            // Integer steps from 20 at the left to 219 at x = 599, so no value reaches 255 and the
            // slope is never flattened. Regions 300 wide, centred at columns 200, 300 and 400,
            // average about 86, 120 and 153.
            const int v = 20 + x * 200 / 600;
            picture.setPixel(x, y, qRgb(v, v, v));
        }
    }
    ASSERT_EQ(source->loadFromQImage(&picture, "steps.png"), 0);
    job = std::make_unique<ProcessingJobImpl>(source, record, true);
    run = std::make_unique<PipelineRun>(job.get(), &errorFlag);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run->prepare());
    testing::internal::GetCapturedStdout();
    // Region (xi, yi) is entry xi + 3 yi: the mean lightness rises along
    // each triple and repeats from triple to triple.
    const std::vector<float>& lightness = run->noiseStats[NoiseStatistic1];
    ASSERT_EQ(lightness.size(), 9u);
    for (int yi = 0; yi < 3; ++yi) {
        EXPECT_LT(lightness[3 * yi], lightness[3 * yi + 1]);
        EXPECT_LT(lightness[3 * yi + 1], lightness[3 * yi + 2]);
        // Rows of the picture are identical, so moving a region down must not change its mean; the
        // margin only absorbs small differences.
        EXPECT_NEAR(lightness[3 * yi], lightness[0], 1.f);
    }
    EXPECT_GT(job->settings.noiseReduction.Chroma, 0.0);
}

// Unlike the nine-region form, the tiled form prints no timing line when noise reduction is off,
// yet it still allocates one entry for each of the two tiles.
TEST_F(AutoNoiseEstimateTest, PonderatedFormWithNoiseReductionOffPrintsNothing)
{
    OptionsGuard guard;
    engineOptions->autoNoiseMode = 1;
    ProcessingSettings record;
    record.noiseReduction.ChromaSubMethod = "PON";
    PipelineRun& r = prepared(1100, 40, record);
    expectSampleCounts(r, 2);
    EXPECT_TRUE(estimateFetches.empty());
    EXPECT_EQ(printed.find("Info denoise"), std::string::npos);
}

TEST_F(AutoNoiseEstimateTest, RegionsAreClippedToAThumbnail)
{
    OptionsGuard guard;
    ProcessingSettings record;
    record.noiseReduction.Enabled = true;
    // Region sizes 100², 250², half a tile and a tile less 10: the first two
    // start outside or reach beyond a 184 × 100 picture.
    for (int area : {0, 1, 2, 3}) {
        // Area 0 on this picture gives starts down of 50, 0 and −50 for a height of 100, which
        // clip to heights of 50, 100 and 50.
        engineOptions->noiseEstimateArea = area;
        // Releases the previous pass's run, job and source before prepared() replaces them. On the
        // first pass there is nothing to release.
        TearDown();
        source = nullptr;
        PipelineRun& r = prepared(184, 100, record);
        expectSampleCounts(r, 9);
        EXPECT_FALSE(estimateFetches.empty()) << "area " << area;
        // Fewer than nine is allowed, since a region left empty by clipping has nothing to read.
        EXPECT_LE(estimateFetches.size(), 9u);
        for (const Fetch& f : estimateFetches) {
            const PreviewRegion& g = f.region;
            EXPECT_GE(g.x, 0) << "area " << area;
            EXPECT_GE(g.y, 0) << "area " << area;
            EXPECT_GT(g.width, 0) << "area " << area;
            EXPECT_GT(g.height, 0) << "area " << area;
            EXPECT_LE(g.x + g.width, 184) << "area " << area;
            EXPECT_LE(g.y + g.height, 100) << "area " << area;
            // The picture read into has the clipped size.
            EXPECT_EQ(f.outWidth, g.width);
            EXPECT_EQ(f.outHeight, g.height);
        }
    }
}

TEST_F(AutoNoiseEstimateTest, RegionOfTwoHundredFiftyOnAThumbnail)
{
    OptionsGuard guard;
    engineOptions->noiseEstimateArea = 1;
    ProcessingSettings record;
    record.noiseReduction.Enabled = true;
    prepared(184, 100, record);
    // x from {50, −33, −116}, y from {50, −75, −200}, each 250 long.
    ASSERT_EQ(estimateFetches.size(), 9u);
    // Pairs of start and length after clipping. From 50, 184 − 50 = 134 remain; from −33 the
    // region ends at 217 and is cut to the full 184; from −116 it ends at 134. Down, the ends for
    // −75 and −200 are 175, cut to 100, and 50.
    const int xs[3][2] = {{50, 134}, {0, 184}, {0, 134}};
    const int ys[3][2] = {{50, 50}, {0, 100}, {0, 50}};
    for (int xi = 0; xi < 3; ++xi) {
        for (int yi = 0; yi < 3; ++yi) {
            const PreviewRegion& g = estimateFetches[3 * xi + yi].region;
            EXPECT_EQ(g.x, xs[xi][0]);
            EXPECT_EQ(g.width, xs[xi][1]);
            EXPECT_EQ(g.y, ys[yi][0]);
            EXPECT_EQ(g.height, ys[yi][1]);
        }
    }
}

TEST_F(AutoNoiseEstimateTest, TiledFormReadsOneRegionPerTile)
{
    OptionsGuard guard;
    engineOptions->autoNoiseMode = 1;
    ProcessingSettings record;
    record.noiseReduction.ChromaSubMethod = "PON";
    record.noiseReduction.Enabled = true;
    // 1100 wide: two tiles across of 1024 with 128 overlap, one down.
    PipelineRun& r = prepared(1100, 40, record);
    int across = 0, down = 0, tileWidth = 0, tileHeight = 0, stepAcross = 0, stepDown = 0;
    // The expected step comes from the same planning function, so the test follows the tile layout
    // and does not fix its numbers.
    ImageOps::planDenoiseTiles(1024, 128, 2, 1100, 40, across, down, tileWidth, tileHeight, stepAcross, stepDown);
    ASSERT_EQ(across, 2);
    ASSERT_EQ(down, 1);
    expectSampleCounts(r, 2);
    ASSERT_EQ(estimateFetches.size(), 2u);
    for (int col = 0; col < 2; ++col) {
        const PreviewRegion& g = estimateFetches[col].region;
        const int regionWidth = stepAcross / 2;
        // Each region is half a step wide and centred in its tile's step. With a step of 400,
        // column 1 would start at 400 + 200 − 100 = 500. The sum is done in float and then cut to
        // a whole number.
        EXPECT_EQ(g.x, static_cast<int>(col * stepAcross + 0.5f * stepAcross - 0.5f * regionWidth));
        EXPECT_LE(g.x + g.width, 1100);
    }
    EXPECT_EQ(countOf(printed, "Info denoise ponderated performed in "), 1);
    // The tiled form leaves the record alone.
    EXPECT_EQ(job->settings.noiseReduction, record.noiseReduction);
}

// Noise reduction is on in all three cases, so it is the chosen form alone that prevents reading.
// The entries then follow the tile count, 2 here, and not the nine of the region form.
TEST_F(AutoNoiseEstimateTest, NoEstimateStillAllocatesOneEntryPerTile)
{
    OptionsGuard guard;
    struct Case {
        const char* name;
        int mode;
        const char* autoMode;
        const char* subMode;
    };
    for (const Case c : {Case{"manual", 0, "MANU", "MAN"}, Case{"mode 1 manual", 1, "AUTO", "MAN"},
                         Case{"unknown mode", 2, "AUTO", "AUT"}}) {
        engineOptions->autoNoiseMode = c.mode;
        ProcessingSettings record;
        record.noiseReduction.Enabled = true;
        record.noiseReduction.ChromaMethod = c.autoMode;
        record.noiseReduction.ChromaSubMethod = c.subMode;
        TearDown();
        source = nullptr;
        PipelineRun& r = prepared(1100, 40, record);
        expectSampleCounts(r, 2);
        EXPECT_TRUE(estimateFetches.empty()) << c.name;
        EXPECT_EQ(printed.find("Info denoise"), std::string::npos) << c.name;
    }
}

TEST(AutoNoiseRules, FormByModeAndTexts)
{
    struct Case {
        int mode;
        const char* autoMode;
        const char* subMode;
        AutoNoiseForm form;
    };
    // Mode 0 looks at the first text only and mode 1 at the second only, so the other text is set
    // to a value that would mislead if it were read. Modes such as 3 give no estimate whatever the
    // texts say.
    const Case cases[] = {
        {0, "AUTO", "MAN", AutoNoiseForm::NineRegions}, {0, "MANU", "PON", AutoNoiseForm::None},
        {1, "AUTO", "PON", AutoNoiseForm::Tiles},       {1, "MANU", "AUT", AutoNoiseForm::NineRegions},
        {1, "AUTO", "MAN", AutoNoiseForm::None},        {3, "AUTO", "AUT", AutoNoiseForm::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseAutoNoiseForm(c.mode, c.autoMode, c.subMode), c.form) << c.mode << c.autoMode << c.subMode;
    }
}

TEST(AutoNoiseRules, RegionSizeByMode)
{
    struct Case {
        int mode;
        int width;
        int height;
    };
    for (const Case c : {Case{1, 250, 250}, Case{2, 448, 300}, Case{3, 886, 590}, Case{0, 100, 100},
                         Case{7, 100, 100}}) {
        int w = 0, h = 0;
        // Only modes 2 and 3 depend on the 896 × 600 passed in: half of it, and 10 less each way.
        // Mode 7 shows that an unlisted mode falls back to the size of mode 0.
        autoNoiseRegionSize(c.mode, 896, 600, w, h);
        EXPECT_EQ(w, c.width) << c.mode;
        EXPECT_EQ(h, c.height) << c.mode;
    }
}

TEST(AutoNoiseRules, ProfileFactor)
{
    struct Case {
        const char* profile;
        float factor;
    };
    // The factors below one are 1/1.3, 1/1.1 and 1/1.2 in single precision. They are compared
    // exactly, and an unknown name must give 1, which leaves a product unchanged.
    for (const Case c : {Case{"ProPhoto", 1.f}, Case{"Adobe RGB", 0.7692308f}, Case{"sRGB", 0.7692308f},
                         Case{"WideGamut", 0.9090909f}, Case{"Rec2020", 0.9090909f}, Case{"Beta RGB", 0.8333333f},
                         Case{"BestRGB", 0.8333333f}, Case{"BruceRGB", 0.8333333f}, Case{"ACESp0", 1.f},
                         Case{"no such space", 1.f}}) {
        EXPECT_EQ(autoNoiseProfileFactor(c.profile), c.factor) << c.profile;
    }
}

TEST(AutoNoiseRules, ClippingToThePicture)
{
    struct Case {
        const char* name;
        int x, y, w, h;
        bool inside;
        int cx, cy, cw, ch;
    };
    // The picture is 184 × 100, so y = 100 is the first row outside it. In the last case
    // 2147483000 + 2000 exceeds the largest 32-bit int, so the right edge cannot be formed in
    // plain int arithmetic.
    const Case cases[] = {
        {"inside", 10, 20, 30, 40, true, 10, 20, 30, 40},
        {"starts left and above", -33, -75, 250, 250, true, 0, 0, 184, 100},
        {"reaches beyond", 50, 50, 250, 250, true, 50, 50, 134, 50},
        {"wholly left", -300, 10, 250, 10, false, 0, 0, 0, 0},
        {"wholly below", 10, 100, 10, 10, false, 0, 0, 0, 0},
        {"empty", 10, 10, 0, 10, false, 0, 0, 0, 0},
        {"far off, no overflow", 2147483000, 10, 2000, 10, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Copies, because the function clips its arguments in place.
        int x = c.x, y = c.y, w = c.w, h = c.h;
        EXPECT_EQ(clipRegionToPicture(x, y, w, h, 184, 100), c.inside) << c.name;
        if (c.inside) {
            EXPECT_EQ(x, c.cx) << c.name;
            EXPECT_EQ(y, c.cy) << c.name;
            EXPECT_EQ(w, c.cw) << c.name;
            EXPECT_EQ(h, c.ch) << c.name;
        } else {
            // A region outside the picture must come back with both sizes zero; its position is
            // not checked, so callers cannot count on it.
            EXPECT_EQ(w, 0) << c.name;
            EXPECT_EQ(h, 0) << c.name;
        }
    }
}
