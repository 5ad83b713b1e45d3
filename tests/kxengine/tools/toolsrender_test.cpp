// Shadows/highlights, local contrast, vibrance and soft light through whole
// renders (a processing job on its worker thread), switched on the way the
// presets and the panel switch them on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinetestsupport.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/renderjobsupport.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"

using namespace kxengine;

namespace {

class ToolsRender : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, since the renders need the engine ready.
    static void SetUpTestSuite() { initialiseEngine(); }

    static QImage render(const QImage& picture, const ProcessingSettings& record)
    {
        const QImage result = rendertest::renderPicture(picture, record);
        // EXPECT records a null result but does not stop, so a null image can reach the caller.
        // Tests that go on to scan pixels therefore assert the size first.
        EXPECT_FALSE(result.isNull());
        return result;
    }
};

QImage flatPicture(QRgb colour, int width = 48, int height = 32)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Samples that differ by more than a level.
int changedSamples(const QImage& a, const QImage& b)
{
    // Compares three bytes per pixel, which fits rows of packed 24-bit pixels. Both images must
    // have the same size, as the rows of b are read by the dimensions of a.
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < 3 * a.width(); ++i) {
            // A difference of one level is taken for rounding and not counted.
            count += std::abs(int(p[i]) - int(q[i])) > 1;
        }
    }
    return count;
}

bool isFlat(const QImage& picture)
{
    // Each pixel must equal the top left one exactly, so a change of one level anywhere makes the
    // picture not flat.
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

struct ToolRecord {
    const char* name;
    std::function<void(ProcessingSettings&)> on;      // as a preset sets it
    std::function<void(ProcessingSettings&)> neutral; // enabled, amounts 0
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for the loops over it.
const std::vector<ToolRecord>& toolRecords()
{
    static const std::vector<ToolRecord> records = {
        {"shadows/highlights",
         [](ProcessingSettings& s) {
             s.shadowsHighlights.Enabled = true;
             s.shadowsHighlights.Highlights = 60;
             s.shadowsHighlights.Shadows = 54;
             s.shadowsHighlights.ShadowTonalWidth = 40;
         },
         [](ProcessingSettings& s) { s.shadowsHighlights.Enabled = true; }},
        {"local contrast",
         [](ProcessingSettings& s) {
             s.localContrast.Enabled = true;
             s.localContrast.Radius = 20;
             s.localContrast.Amount = 0.6;
             s.localContrast.Darkness = 0.25;
             s.localContrast.Lightness = 1.7;
         },
         [](ProcessingSettings& s) {
             // The amount is set to 0 by hand here and for soft light. The neutral forms of
             // shadows/highlights and vibrance only enable the tool and rely on their default
             // amounts having no effect.
             s.localContrast.Enabled = true;
             s.localContrast.Amount = 0.0;
         }},
        {"vibrance",
         [](ProcessingSettings& s) {
             s.vibrance.Enabled = true;
             s.vibrance.Pastels = 60;
             s.vibrance.Saturated = 60;
         },
         [](ProcessingSettings& s) { s.vibrance.Enabled = true; }},
        {"soft light",
         [](ProcessingSettings& s) {
             s.softLight.Enabled = true;
             s.softLight.Strength = 60;
         },
         [](ProcessingSettings& s) {
             s.softLight.Enabled = true;
             s.softLight.Strength = 0;
         }},
    };
    return records;
}

} // namespace

TEST_F(ToolsRender, EachToolChangesThePictureAndNeutralAmountsDoNot)
{
    const QImage photo = pipelinetest::patternPicture(64, 48);
    // The baseline is a render with default settings and not the photo, so whatever the pipeline
    // itself does to the pixels cancels out.
    const QImage plain = render(photo, ProcessingSettings());
    ASSERT_FALSE(plain.isNull());
    for (const ToolRecord& tool : toolRecords()) {
        ProcessingSettings on;
        tool.on(on);
        const QImage changed = render(photo, on);
        ASSERT_EQ(changed.size(), photo.size()) << tool.name;
        // At least 768 of the 64 * 48 * 3 = 9216 samples must move, so a handful of stray pixels
        // is not enough.
        EXPECT_GT(changedSamples(changed, plain), 64 * 48 / 4) << tool.name;

        ProcessingSettings neutral;
        tool.neutral(neutral);
        // An enabled tool with neutral amounts must match the baseline exactly, without the
        // one-level allowance of changedSamples.
        EXPECT_EQ(render(photo, neutral), plain) << tool.name;
    }
}

TEST_F(ToolsRender, FlatPicturesStayFlat)
{
    // Two tinted colours and a grey. A tool that looks at neighbouring pixels could draw a
    // gradient at the picture's border, and isFlat would catch that.
    for (const QRgb colour : {qRgb(30, 40, 50), qRgb(200, 180, 120), qRgb(128, 128, 128)}) {
        const QImage flat = flatPicture(colour);
        for (const ToolRecord& tool : toolRecords()) {
            ProcessingSettings on;
            tool.on(on);
            const QImage out = render(flat, on);
            ASSERT_EQ(out.size(), flat.size()) << tool.name;
            EXPECT_TRUE(isFlat(out)) << tool.name << " on " << std::hex << colour;
        }
    }
}

TEST_F(ToolsRender, ShadowsBrightenDarkPicturesAndHighlightsDarkenBrightOnes)
{
    ProcessingSettings shadows;
    shadows.shadowsHighlights.Enabled = true;
    shadows.shadowsHighlights.Shadows = 80;
    const QImage dark = render(flatPicture(qRgb(40, 40, 40)), shadows);
    // The margin of ten levels asks for a visible effect: 40 must rise above 50 here, and 230 must
    // fall below 220 further down.
    EXPECT_GT(qGreen(dark.pixel(5, 5)), 40 + 10);

    ProcessingSettings highlights;
    highlights.shadowsHighlights.Enabled = true;
    highlights.shadowsHighlights.Highlights = 80;
    const QImage bright = render(flatPicture(qRgb(230, 230, 230)), highlights);
    EXPECT_LT(qGreen(bright.pixel(5, 5)), 230 - 10);
    // Each pass leaves the other end of the scale alone.
    EXPECT_NEAR(qGreen(render(flatPicture(qRgb(230, 230, 230)), shadows).pixel(3, 3)), 230, 2);
    // The settings are swapped here: the highlights record gets the dark picture, as the shadows
    // record got the bright one. Two levels of drift are allowed.
    EXPECT_NEAR(qGreen(render(flatPicture(qRgb(40, 40, 40)), highlights).pixel(3, 3)), 40, 2);
}

TEST_F(ToolsRender, SoftLightAtFullStrengthFollowsTheBlendCurve)
{
    ProcessingSettings record;
    record.softLight.Enabled = true;
    record.softLight.Strength = 100;
    for (const int level : {30, 64, 128, 190, 240}) {
        const QImage out = render(flatPicture(qRgb(level, level, level), 8, 8), record);
        const double x = level / 255.0;
        // The tool decodes its result again, so in picture levels only the S-curve remains. Level
        // 64 goes to about 40 and level 190 to about 214, while 128 hardly moves.
        const double expected = 255.0 * x * x * (3 - 2 * x);
        EXPECT_NEAR(qRed(out.pixel(2, 2)), expected, 3.0) << level;
        EXPECT_EQ(qRed(out.pixel(2, 2)), qBlue(out.pixel(2, 2))) << "a grey stays grey";
    }
}

TEST_F(ToolsRender, VibranceSaturatesPastelsAndKeepsGreys)
{
    ProcessingSettings record;
    record.vibrance.Enabled = true;
    record.vibrance.Pastels = 70;
    record.vibrance.Saturated = 70;
    const QImage pastel = render(flatPicture(qRgb(170, 150, 130)), record);
    const QRgb p = pastel.pixel(4, 4);
    // The input has a red to blue spread of 170 - 130 = 40, and the render must widen it by more
    // than eight levels.
    EXPECT_GT(qRed(p) - qBlue(p), 40 + 8);
    const QImage grey = render(flatPicture(qRgb(120, 120, 120)), record);
    const QRgb g = grey.pixel(4, 4);
    // Only the equality of the channels is required, so a small shift of the grey level itself
    // would pass.
    EXPECT_EQ(qRed(g), qGreen(g));
    EXPECT_EQ(qGreen(g), qBlue(g));
}

TEST_F(ToolsRender, LocalContrastSteepensAnEdge)
{
    QImage step(64, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The step lies between columns 31 and 32, so the samples read at 30 and 33 are each
            // one pixel away from the pixels that touch it.
            step.setPixel(x, y, x < 32 ? qRgb(80, 80, 80) : qRgb(160, 160, 160));
        }
    }
    ProcessingSettings record;
    record.localContrast.Enabled = true;
    record.localContrast.Radius = 6;
    record.localContrast.Amount = 0.8;
    const QImage out = render(step, record);
    EXPECT_LT(qGreen(out.pixel(30, 8)), 80 - 3);
    EXPECT_GT(qGreen(out.pixel(33, 8)), 160 + 3);
    // The outermost columns are 31 pixels from the step, far beyond the radius of 6, and must keep
    // their level within 2.
    EXPECT_NEAR(qGreen(out.pixel(0, 8)), 80, 2);
    EXPECT_NEAR(qGreen(out.pixel(63, 8)), 160, 2);
}
