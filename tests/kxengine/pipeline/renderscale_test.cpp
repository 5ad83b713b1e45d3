// Jobs at a render scale: a picture smaller than the full-size photo by a
// factor renders its pixel-reach tools over the share of the picture the
// full-size render covers, and a job at scale 1 (an export) runs them as
// they are.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <QImage>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/tools/edgepreservingtonemapping.h"
#include "renderjobsupport.h"

using namespace kxengine;

namespace {

// Both sides divide by the factor without a remainder (480 / 4 = 120, 320 / 4 = 80), so the scaled
// picture and the block means have the same size. meanDifference() relies on that when it walks
// both in step.
constexpr int kFactor = 4;
constexpr int kWidth = 480;
constexpr int kHeight = 320;

// A bright sky over a dark ground, a bright disc and a dark block: large
// shapes for the tone maps and local contrast to act on, with a fine texture
// that the smaller picture averages away.
QImage scenePhoto()
{
    QImage photo(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // Integer arithmetic: the sky fills rows 0 to 175 (320 x 11 / 20 = 176) and falls from
            // 230 to 198, the ground from 49 to 41.
            int v = y < kHeight * 11 / 20 ? 230 - 60 * y / kHeight : 60 - 20 * y / kHeight;
            const int dx = x - kWidth * 3 / 4;
            const int dy = y - kHeight / 4;
            // The disc has radius 40 around (360, 80), wholly inside the sky.
            if (dx * dx + dy * dy < 40 * 40) {
                v = 250;
            }
            // Columns 81 to 159 and rows 107 to 255, so the block crosses the horizon at row 176
            // and has an edge against both brightnesses.
            if (x > kWidth / 6 && x < kWidth / 3 && y > kHeight / 3 && y < kHeight * 4 / 5) {
                v = 25;
            }
            // The masked bits give 0 to 15, so the texture moves a pixel by -8 to 7. On the disc
            // that can reach 257, hence the clamp that follows.
            v += (((x * 37) ^ (y * 91)) & 15) - 8;
            v = std::min(255, std::max(0, v));
            // Green is a little above and blue a little below red, so the picture isn't neutral
            // grey and the channels differ.
            row[x] = qRgb(v, std::min(255, v + 10), std::max(0, v - 15));
        }
    }
    return photo;
}

// The mean of each kFactor x kFactor block: the full-size render as the
// smaller picture's pixels see it.
QImage shrunk(const QImage& picture)
{
    // Three bytes per pixel make the index 3 * x + c below valid whatever format the render came
    // in.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QImage out(rgb.width() / kFactor, rgb.height() / kFactor, QImage::Format_RGB888);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < kFactor; ++j) {
                    for (int i = 0; i < kFactor; ++i) {
                        sum += rgb.constScanLine(y * kFactor + j)[3 * (x * kFactor + i) + c];
                    }
                }
                // Adding 8 before dividing by 16 rounds to the nearest level: a sum of 40 (mean
                // 2.5) gives 48 / 16 = 3. The largest sum, 16 x 255 + 8, still gives 255 and fits
                // the byte.
                out.scanLine(y)[3 * x + c] = static_cast<uchar>((sum + kFactor * kFactor / 2) / (kFactor * kFactor));
            }
        }
    }
    return out;
}

// Mean absolute difference per channel sample, in 8-bit levels. The loops take their bounds from
// the first picture, so the second must be at least as large.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage p = a.convertToFormat(QImage::Format_RGB888);
    const QImage q = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0.0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < 3 * p.width(); ++x) {
            sum += std::abs(int(p.constScanLine(y)[x]) - int(q.constScanLine(y)[x]));
        }
    }
    return sum / (3.0 * p.width() * p.height());
}

// The renders compared below all go through here, so they can differ in picture, record and scale
// alone.
QImage render(const QImage& picture, const ProcessingSettings& record, double scale)
{
    return rendertest::renderPicture(picture, record, true, scale);
}

// apply is a plain function pointer, which the lambdas in the table convert to because they
// capture nothing.
struct ToolCase {
    const char* name;
    void (*apply)(ProcessingSettings&);
};

// Each entry switches on one tool in a record that is otherwise at its defaults. Taken in pixels,
// a radius of 80 is a sixth of the 480 wide photo but two thirds of the 120 wide one, which is the
// gap the scale has to close.
const ToolCase toolCases[] = {
    {"edge-preserving tone map",
     [](ProcessingSettings& s) {
         s.edgePreservingToneMap.Enabled = true;
         s.edgePreservingToneMap.Strength = 1.0;
         s.edgePreservingToneMap.EdgeStopping = 1.4;
     }},
    {"local contrast",
     [](ProcessingSettings& s) {
         s.localContrast.Enabled = true;
         s.localContrast.Radius = 80;
         s.localContrast.Amount = 0.6;
     }},
    {"shadows and highlights",
     [](ProcessingSettings& s) {
         s.shadowsHighlights.Enabled = true;
         s.shadowsHighlights.Highlights = 60;
         s.shadowsHighlights.Shadows = 60;
         s.shadowsHighlights.Radius = 8;
     }},
};

class RenderScale : public ::testing::Test {
protected:
    // googletest calls this once before the first test of the suite, so the renders find the
    // engine started.
    static void SetUpTestSuite() { initialiseEngine(); }
};

TEST_F(RenderScale, ASmallerPictureAtItsScaleComesCloseToTheShrunkFullSizeRender)
{
    const QImage photo = scenePhoto();
    const QImage small = photo.scaled(kWidth / kFactor, kHeight / kFactor, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    for (const ToolCase& c : toolCases) {
        SCOPED_TRACE(c.name);
        ProcessingSettings record;
        c.apply(record);
        const QImage full = render(photo, record, 1.0);
        const QImage atScale = render(small, record, kFactor);
        // The same small picture without its scale is the yardstick: its tools reach too far
        // across the picture.
        const QImage atOne = render(small, record, 1.0);
        ASSERT_FALSE(full.isNull());
        ASSERT_FALSE(atScale.isNull());
        ASSERT_FALSE(atOne.isNull());
        const QImage reference = shrunk(full);
        const double gapAtScale = meanDifference(atScale, reference);
        const double gapAtOne = meanDifference(atOne, reference);
        // The bound is relative, so no tool needs its own tolerance. If the scale had no effect
        // the two gaps would be equal and this would fail.
        EXPECT_LT(gapAtScale, 0.5 * gapAtOne) << "at scale " << gapAtScale << ", at 1 " << gapAtOne;
    }
}

TEST_F(RenderScale, TheJobsScaleBecomesTheRunsScaleAndOneLeavesTheToneMapAsItIs)
{
    struct Case {
        double asked;
        double runs;
    };
    // A scale below 1, a negative one and NaN all end up as 1. A value above 1 passes through
    // unchanged.
    const Case cases[] = {
        {1.0, 1.0}, {6.0, 6.0}, {0.5, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}, {-3.0, 1.0}};
    ProcessingSettings record;
    record.edgePreservingToneMap.Enabled = true;
    record.edgePreservingToneMap.EdgeStopping = 1.4;
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(qRgb(90, 120, 150));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        QImage copy = picture;
        int error = -1;
        StdImageSource* source = openImageSource(&copy, "photo.png", false, &error);
        ASSERT_NE(source, nullptr);
        auto* job = new ProcessingJobImpl(source, record, true, c.asked);
        // The test gives up its own reference as soon as the job has been built with the source,
        // and uses the job alone from here on.
        source->releaseReference();
        EXPECT_EQ(job->scale, c.runs);
        {
            int errorFlag = 0;
            // The run is built on the job pointer, so it lives in an inner block and is gone
            // before the job is deleted.
            PipelineRun run(job, &errorFlag);
            ASSERT_TRUE(run.prepare());
            EXPECT_EQ(run.ops->scale, c.runs);
            const EdgePreservingReach reach = run.ops->edgePreservingReach();
            if (c.runs == 1.0) {
                EXPECT_EQ(reach.iterates, 0) << "the count from the edge stopping, as for an export";
                EXPECT_EQ(reach.skip, 1.0);
            } else {
                // 21 / 6 = 3.5 rounds up to 4.
                EXPECT_EQ(reach.iterates, 4) << "21 iterates over 6";
                // The skip is the scale to the power 1.5, here about 14.7.
                EXPECT_DOUBLE_EQ(reach.skip, 6.0 * std::sqrt(6.0));
            }
        }
        delete job;
    }
}

TEST(EdgePreservingReach, FollowsTheScaleAndKeepsOneIterate)
{
    struct Case {
        double scale;
        int fullSize;
        int iterates;
        double skip;
    };
    // Iterates are the full-size count over the scale, rounded, and at least 1: 43 / 4 = 10.75
    // gives 11, 21 / 9 = 2.33 gives 2, 21 / 400 gives 1. The skip is scale to the power 1.5: 8,
    // 27, 8000. Scale 1, a scale below it and infinity give 0 iterates, which stands for no
    // override, and a skip of 1.
    const Case cases[] = {
        {1.0, 21, 0, 1.0},  {0.25, 21, 0, 1.0}, {std::numeric_limits<double>::infinity(), 21, 0, 1.0},
        {4.0, 43, 11, 8.0}, {9.0, 21, 2, 27.0}, {400.0, 21, 1, 8000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const EdgePreservingReach reach = edgePreservingReachAt(c.scale, c.fullSize);
        EXPECT_EQ(reach.iterates, c.iterates);
        EXPECT_DOUBLE_EQ(reach.skip, c.skip);
    }
}

} // namespace
