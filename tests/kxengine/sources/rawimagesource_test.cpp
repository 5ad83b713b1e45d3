// The dormant raw image source: its construction, its answers to the
// image-source interface, frame selection, the work buffers and the
// reduced planes. The class is abstract, so the tests use a subclass that
// only adds the missing capture sharpening and opens the fields.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "kxengine/LUT.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/core/previewregion.h"
#include "kxengine/params/exposuresettings.h"
#include "kxengine/sources/rawimagesource.h"

using namespace kxengine;

namespace {

// Drives a raw source without reading a file: the tests set its frame table, planes and sizes
// directly, call an operation and read the fields back. giveFrames fills the table for the
// selection, release and ownership tests, and fillPlanes supplies the pixels for the reduced
// planes. The frame count and the raw size are fields apart from the buffers they describe, so a
// test can set them at odds to reach the limits. Tests of highlight recovery and of plane
// reduction need initialiseEngine first.
class OpenRawSource : public RawImageSource {
public:
    void sharpenAtCapture(const SourceSharpeningSettings&, bool, double&, double&) override {}

    using RawImageSource::auxiliaryPlane;
    using RawImageSource::blue;
    using RawImageSource::cameraProfile;
    using RawImageSource::currentFrameBuffer;
    using RawImageSource::currentFrameIndex;
    using RawImageSource::edgeMargin;
    using RawImageSource::embeddedProfile;
    using RawImageSource::frameBuffers;
    using RawImageSource::frameRecords;
    using RawImageSource::frameTotal;
    using RawImageSource::green;
    using RawImageSource::rawHeight;
    using RawImageSource::rawWidth;
    using RawImageSource::red;
    using RawImageSource::reducedBlue;
    using RawImageSource::reducedGreen;
    using RawImageSource::reducedPlaneStep;
    using RawImageSource::reducedRed;

    // Frames with a one-sample buffer each, records from the second on.
    void giveFrames(int count)
    {
        frameTotal = count;
        for (int i = 0; i < frameSlots; ++i) {
            // Each buffer holds its own index, so a test can tell from one sample which frame was
            // selected. Slots past the count are reset to null, which also frees what an earlier
            // call left there.
            frameBuffers[std::size_t(i)].reset(i < count ? new float[1]{float(i)} : nullptr);
            frameRecords[std::size_t(i)].reset(i >= 1 && i < count ? new RawFrameRecord{{1.f}, {2.f}} : nullptr);
        }
    }
};

TEST(RawImageSource, ConstructionAndInterfaceAnswers)
{
    OpenRawSource source;
    EXPECT_EQ(source.referenceCountNow(), 1);
    EXPECT_TRUE(source.holdsRawData());
    EXPECT_EQ(source.frameCount(), 0);
    EXPECT_EQ(source.sensorLayout(), 0);
    EXPECT_EQ(source.reservedQuery27(), 0);
    EXPECT_EQ(source.rotationDegrees(), 0);
    EXPECT_FALSE(source.reservedQuery20());
    EXPECT_EQ(source.reservedQuery24(), 0);
    EXPECT_FALSE(source.reservedQuery28());
    EXPECT_EQ(source.reservedRealQuery36(), 0.0);
    // The raw source does not load from a picture: a null one still returns 0, and the name passed
    // with it is not kept.
    EXPECT_EQ(source.loadFromQImage(nullptr, "photo.raw"), 0);
    EXPECT_EQ(source.sourceName(), "");
    EXPECT_EQ(source.denoiseExposureCompensation, std::numeric_limits<double>::infinity());
    EXPECT_EQ(source.edgeMargin, 4);
    source.setEdgeMargin(7);
    EXPECT_EQ(source.edgeMargin, 7);

    const ColorMatrix* matrices = source.colorMatrices();
    ASSERT_NE(matrices, nullptr);
    for (int m = 0; m < 4; ++m) {
        for (const auto& row : matrices[m]) {
            for (double v : row) {
                EXPECT_EQ(v, 0.0);
            }
        }
    }
    // Both queries answer with the same model, temperature and green at −1, so there is no
    // measured balance to read from it.
    for (const WhiteBalanceModel& model : {source.cameraWhiteBalance(), source.spotWhiteBalance({}, {}, {}, 0, 1.0)}) {
        EXPECT_EQ(model.temperature, -1.0);
        EXPECT_EQ(model.green, -1.0);
        EXPECT_EQ(model.equal, 1.0);
        EXPECT_EQ(model.method, "Custom");
    }

    // The pixel operations leave their outputs alone.
    double r = 5.0, g = 6.0, b = 7.0;
    source.autoWhiteBalanceMultipliers(r, g, b);
    EXPECT_EQ(r, 5.0);
    int w = 3, h = 4;
    source.fullDimensions(w, h, 0);
    EXPECT_EQ(w, 3);
    LUT<unsigned> histogram(16, 0, true);
    histogram[2] = 9;
    int compression = -1;
    source.exposureHistogram(histogram, compression);
    LUT<unsigned> other(16, 0, true);
    source.channelHistograms(histogram, other, other);
    EXPECT_EQ(histogram[2], 9u);
    EXPECT_EQ(compression, -1);
    int ri = 1, gi = 2, bi = 3;
    source.rawValuesAt(0, 0, 0, ri, gi, bi);
    EXPECT_EQ(ri + gi + bi, 6);
}

TEST(RawImageSource, SelectFrame)
{
    struct Case {
        const char* name;
        int frames;
        unsigned index;
        int selected;
        int buffer;  // whose buffer, -1 for none
    };
    // Index 5 of three frames falls back to 2, the last one. Index 2 of two frames is a case of
    // its own: the index stays 2 while the samples come from frame 0. With nine frames, index 8
    // exists by count but is held to 5 by the table.
    const Case cases[] = {
        {"beyond the last frame", 3, 5, 2, 2},
        {"frame 2 of two", 2, 2, 2, 0},
        {"an existing frame", 2, 1, 1, 1},
        {"no frames", 0, 100, 0, -1},
        {"more frames than the table", 9, 8, 5, 5},
    };
    for (const Case& c : cases) {
        OpenRawSource source;
        source.giveFrames(std::min(c.frames, RawImageSource::frameSlots));
        // giveFrames has just set the count to the capped number, so the real one must be put back
        // afterwards. For the last case this leaves nine frames announced and fewer stored.
        source.frameTotal = c.frames;
        source.selectFrame(c.index);
        EXPECT_EQ(source.currentFrameIndex, c.selected) << c.name;
        if (c.buffer < 0) {
            EXPECT_EQ(source.currentFrameBuffer, nullptr) << c.name;
        } else {
            // Fatal on failure, because the next line reads through the pointer.
            ASSERT_NE(source.currentFrameBuffer, nullptr) << c.name;
            EXPECT_EQ(source.currentFrameBuffer[0], float(c.buffer)) << c.name;
        }
        // The count is reported as it stands, nine in the last case, and is not cut to the table
        // size.
        EXPECT_EQ(source.frameCount(), c.frames);
    }
}

TEST(RawImageSource, ColourPropagationRunsOnce)
{
    initialiseEngine();
    // The printed message is how this test counts runs, so it depends on verbose output being on.
    ASSERT_TRUE(engineOptions->verbose);
    ExposureSettings exposure;
    exposure.HighlightReconstruction = true;
    exposure.HighlightReconstructionMethod = "Blend";
    OpenRawSource source;
    testing::internal::CaptureStdout();
    // "Blend" is not the whole-picture method: the call prints nothing and leaves the flag behind
    // reservedQuery20 unset.
    source.recoverHighlights(exposure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(source.reservedQuery20());

    exposure.HighlightReconstructionMethod = "Color";
    testing::internal::CaptureStdout();
    // Two calls but one captured line: the second finds the propagation already done and skips it.
    source.recoverHighlights(exposure);
    source.recoverHighlights(exposure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Applying Highlight Recovery: Color propagation...\n");
    EXPECT_TRUE(source.reservedQuery20());

    // A fresh source is needed, since the flag of the first is already set. The method is still
    // "Color", so the switch alone decides here.
    OpenRawSource off;
    exposure.HighlightReconstruction = false;
    off.recoverHighlights(exposure);
    EXPECT_FALSE(off.reservedQuery20());
}

TEST(RawImageSource, ReleaseWorkBuffersFreesRecordsAndPlanes)
{
    OpenRawSource source;
    source.giveFrames(3);
    // A record past the frame count stays: only frames 1 … count − 1 are released.
    source.frameRecords[4].reset(new RawFrameRecord);
    source.auxiliaryPlane.resize(4, 3);
    source.red.resize(4, 3);
    source.green.resize(4, 3);
    source.blue.resize(4, 3);
    // True while the planes hold samples and false once they are released, as checked again
    // further down.
    EXPECT_TRUE(source.reservedQuery28());
    source.releaseWorkBuffers();
    EXPECT_EQ(source.frameRecords[1], nullptr);
    EXPECT_EQ(source.frameRecords[2], nullptr);
    EXPECT_NE(source.frameRecords[4], nullptr);
    // Width, row pointers and samples must go together; a row pointer left behind would refer to
    // freed memory.
    for (const array2D<float>* plane : {&source.auxiliaryPlane, &source.red, &source.green, &source.blue}) {
        EXPECT_EQ(plane->width, 0);
        EXPECT_TRUE(plane->rows.empty());
        EXPECT_TRUE(plane->samples.empty());
    }
    EXPECT_FALSE(source.reservedQuery28());
    // Releasing work buffers drops the records of the frames but keeps their samples.
    EXPECT_NE(source.frameBuffers[0], nullptr);
}

void fillPlanes(OpenRawSource& source, int width, int height, unsigned seed)
{
    // A fixed seed repeats the same samples on each run, so a failure can be reproduced.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> sample(0.f, 40000.f);
    for (array2D<float>* plane : {&source.red, &source.green, &source.blue}) {
        plane->resize(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                (*plane)[y][x] = sample(rng);
            }
        }
    }
    // The raw size has to agree with the planes, because prepareRawBuffers skips planes smaller
    // than it. The test of small planes changes rawWidth after this call for that reason.
    source.rawWidth = width;
    source.rawHeight = height;
}

TEST(RawImageSource, ReducedPlanesAgainstAPlainComputation)
{
    initialiseEngine();
    OpenRawSource source;
    fillPlanes(source, 23, 17, 11);
    // A plane of the wrong size is remade rather than overrun.
    source.reducedGreen.resize(2, 2);
    source.prepareRawBuffers();

    std::vector<double> luminance;
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 23; ++x) {
            // Read after prepareRawBuffers, so the comparison also relies on the full planes being
            // left unchanged. The statistics cover all 391 pixels, not just the ones that reach
            // the reduced planes.
            luminance.push_back(0.299 * source.red[y][x] + 0.587 * source.green[y][x] + 0.114 * source.blue[y][x]);
        }
    }
    double mean = 0.0;
    for (double l : luminance) {
        mean += l / double(luminance.size());
    }
    double variance = 0.0;
    for (double l : luminance) {
        variance += (l - mean) * (l - mean) / double(luminance.size());
    }
    // Maps the mean plus two standard deviations to 60000. A mean of 20000 with a deviation of
    // 5000 would give a scale of 2. One scale serves all three channels, which keeps their ratios.
    const double scale = 60000.0 / (2.0 * std::sqrt(variance) + mean);

    const array2D<float>* full[] = {&source.red, &source.green, &source.blue};
    const array2D<float>* reduced[] = {&source.reducedRed, &source.reducedGreen, &source.reducedBlue};
    for (int c = 0; c < 3; ++c) {
        // Every fifth sample from 0 is taken: columns 0, 5, 10, 15 and 20, rows 0, 5, 10 and 15.
        // Sizes therefore round up, 23 / 5 to 5 and 17 / 5 to 4.
        ASSERT_EQ(reduced[c]->width, 5);
        ASSERT_EQ(reduced[c]->rows.size(), 4u);
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 5; ++i) {
                const double expected = (*full[c])[j * 5][i * 5] * scale;
                // The relative part covers float rounding; the small constant keeps the tolerance
                // above zero for samples close to 0.
                EXPECT_NEAR((*reduced[c])[j][i], expected, expected * 1e-6 + 1e-3) << c << " " << j << " " << i;
            }
        }
    }
}

TEST(RawImageSource, ReducedPlaneStepAndUnusablePlanes)
{
    // The step is not simply the argument: of the values tried, those below 5 give 3, 5 gives 5
    // and 6 gives 9.
    EXPECT_EQ(OpenRawSource::reducedPlaneStep(5), 5);
    EXPECT_EQ(OpenRawSource::reducedPlaneStep(4), 3);
    EXPECT_EQ(OpenRawSource::reducedPlaneStep(-1), 3);
    EXPECT_EQ(OpenRawSource::reducedPlaneStep(6), 9);

    initialiseEngine();
    // A black picture has no spread: the reduced planes are black, not NaN.
    OpenRawSource black;
    fillPlanes(black, 10, 10, 1);
    for (array2D<float>* plane : {&black.red, &black.green, &black.blue}) {
        // Going through 0 by 0 drops the random samples, so that the second resize starts from new
        // ones.
        plane->resize(0, 0);
        plane->resize(10, 10);
    }
    black.prepareRawBuffers();
    // With mean and deviation both 0 the scale would be 60000 / 0, and a black sample times that
    // is NaN. The width is asserted first because the next line indexes the plane.
    ASSERT_EQ(black.reducedRed.width, 2);
    EXPECT_EQ(black.reducedRed[1][1], 0.f);

    // Full planes smaller than the raw size are not read.
    OpenRawSource small;
    fillPlanes(small, 10, 10, 2);
    // The planes are still 10 wide, so reading 20 columns would run past each row. The reduced
    // planes are then not made at all.
    small.rawWidth = 20;
    small.prepareRawBuffers();
    EXPECT_EQ(small.reducedRed.width, 0);
}

TEST(RawImageSource, ScaledDimensionsAsTheStandardSource)
{
    OpenRawSource source;
    int width = 0;
    int height = 0;
    // Sizes are divided by the skip and rounded up: 10 / 3 gives 4 and 7 / 3 gives 3. A skip of 0
    // counts as 1.
    source.scaledDimensions(PreviewRegion(0, 0, 10, 7, 3), width, height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    source.scaledDimensions(PreviewRegion(0, 0, 10, 7, 0), width, height);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 7);
}

// The source owns its embedded and camera profiles (a leak check sees
// whether they are closed) and goes with its last reference.
TEST(RawImageSource, LastReferenceDeletesItWithItsProfiles)
{
    // On the heap, because the last releaseReference deletes the object.
    auto* source = new OpenRawSource;
    // The handles are handed over and must not be closed here, or they would be closed twice.
    source->embeddedProfile = cmsCreate_sRGBProfile();
    source->cameraProfile = cmsCreate_sRGBProfile();
    source->giveFrames(2);
    source->addReference();
    source->releaseReference();
    EXPECT_EQ(source->referenceCountNow(), 1);
    // The count went from 1 to 2 and back; this call takes it to 0, and the pointer must not be
    // used afterwards.
    source->releaseReference();
}

} // namespace
