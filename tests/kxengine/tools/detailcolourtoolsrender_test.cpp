// Edge sharpening, micro-contrast, haze removal and the Lab regions switched
// on in the record of a whole render: each changes the picture it should,
// and leaves alone what it must.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/pipelinetestsupport.h"
#include "kxengine/pipeline/renderjobsupport.h"

using namespace kxengine;

namespace {

// The engine is initialised once, before the first test of the suite. Each test renders the same
// picture under two records and compares the results. It reads the engine's printed lines from
// lastLines, which holds the latest render only, so a check on them has to come before the next
// call to render().
class DetailColourToolsRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    // Keeps what the render printed in lastLines.
    static QImage render(const QImage& picture, const ProcessingSettings& record)
    {
        // GoogleTest allows one stdout capture at a time, so the capture is closed straight after
        // the render, before any check that could print.
        testing::internal::CaptureStdout();
        const QImage result = rendertest::renderPicture(picture, record);
        lastLines = testing::internal::GetCapturedStdout();
        // ASSERT_ macros need a function returning void, so this only records the failure. A null
        // image still reaches the caller, which is why the tests compare sizes before reading
        // pixels.
        EXPECT_FALSE(result.isNull());
        return result;
    }

    static inline std::string lastLines;
};

QImage flatPicture(int w, int h, QRgb colour)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Soft texture under a veil: low contrast, every channel well above black.
QImage veiledPicture(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // t takes the values 0 to 39, so below the top quarter red runs from 150 to 189 and
            // green from 140 to 159, while blue stays at 130.
            const int t = (x * 3 + y * 5) % 40;
            picture.setPixel(x, y, y < h / 4 ? qRgb(215, 220, 225) : qRgb(150 + t, 140 + t / 2, 130));
        }
    }
    return picture;
}

} // namespace

TEST_F(DetailColourToolsRender, EdgeSharpeningAndMicroContrastChangeTextureOnly)
{
    const QImage textured = pipelinetest::patternPicture(64, 48);
    const QImage flat = flatPicture(64, 48, qRgb(90, 160, 200));
    ProcessingSettings edges;
    edges.edgeSharpening.Enabled = true;
    ProcessingSettings micro;
    micro.microContrast.Enabled = true;
    micro.microContrast.Strength = 60;
    const ProcessingSettings off;

    const QImage plain = render(textured, off);
    ASSERT_FALSE(plain.isNull());
    for (const ProcessingSettings* record : {&edges, &micro}) {
        const QImage result = render(textured, *record);
        ASSERT_EQ(result.size(), plain.size());
        EXPECT_GT(rendertest::largestDifference(result, plain), 3);
        // The flat picture is compared with its own plain render, not with its input, so a change
        // common to both renders does not count.
        EXPECT_LE(rendertest::largestDifference(render(flat, *record), render(flat, off)), 1);
    }
    // The loop ended on a flat picture, so the textured one is rendered again to put its output
    // into lastLines.
    render(textured, micro);
    // The two lines are searched as one string, so they have to be printed next to each other and
    // in this order.
    EXPECT_NE(lastLines.find("Micro-contrast amount 0.040000\nMicro-contrast uniformity 5\n"), std::string::npos);
}

TEST_F(DetailColourToolsRender, HazeRemovalDeepensAVeiledPicture)
{
    const QImage veiled = veiledPicture(80, 60);
    ProcessingSettings dehaze;
    dehaze.dehaze.Enabled = true;
    dehaze.dehaze.Strength = 80;
    const QImage plain = render(veiled, ProcessingSettings());
    // This has to stand before the next render, which overwrites lastLines. A record with default
    // settings must not mention the tool.
    EXPECT_EQ(lastLines.find("dehaze"), std::string::npos);
    const QImage result = render(veiled, dehaze);
    ASSERT_EQ(result.size(), plain.size());
    EXPECT_NE(lastLines.find("dehaze: ambient light is "), std::string::npos) << lastLines;
    // Below the sky every pixel comes out darker: the veil is lifted.
    int darker = 0, pixels = 0;
    // The bright band covers rows 0 to 14 (60 / 4 = 15). Starting at row 20 leaves a margin of
    // five rows below it.
    for (int y = 20; y < 60; ++y) {
        for (int x = 0; x < 80; ++x, ++pixels) {
            // The comparison adds 0 or 1, and a pixel counts only when it is more than 10 grey
            // levels darker. Of 80 * 40 = 3200 pixels, more than 2880 have to pass.
            darker += qGray(result.pixel(x, y)) < qGray(plain.pixel(x, y)) - 10;
        }
    }
    EXPECT_GT(darker, pixels * 9 / 10);

    const QImage black = flatPicture(40, 30, qRgb(0, 0, 0));
    EXPECT_EQ(render(black, dehaze), render(black, ProcessingSettings()));
    EXPECT_NE(lastLines.find("dehaze: no haze detected\n"), std::string::npos) << lastLines;
}

TEST_F(DetailColourToolsRender, ARegionOfSaturationMinus100RendersGrey)
{
    const QImage textured = pipelinetest::patternPicture(64, 48);
    ProcessingSettings grey;
    grey.colorToning.Enabled = true;
    // Only the first region is changed; the other settings of the group keep their defaults.
    grey.colorToning.LabRegions[0].Saturation = -100;
    const QImage result = render(textured, grey);
    ASSERT_EQ(result.size(), textured.size());
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb p = result.pixel(x, y);
            // Red and blue are each held within 2 of green, so they can differ from each other by
            // 4 at most.
            ASSERT_LE(std::abs(qRed(p) - qGreen(p)), 2) << x << ", " << y;
            ASSERT_LE(std::abs(qBlue(p) - qGreen(p)), 2) << x << ", " << y;
        }
    }
    // The default group itself changes nothing.
    ProcessingSettings neutral;
    neutral.colorToning.Enabled = true;
    EXPECT_LE(rendertest::largestDifference(render(textured, neutral), render(textured, ProcessingSettings())), 1);
}
