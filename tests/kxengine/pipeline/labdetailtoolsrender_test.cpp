// Sharpening (also after the output resize) and impulse noise reduction
// switched on in the record of a whole render: what they change in the
// picture and what they must leave alone.

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "pipelinetestsupport.h"
#include "renderjobsupport.h"

using namespace kxengine;

namespace {

class LabDetailToolsRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    // The check here does not stop the test, so a failed render still returns a null image.
    // Callers therefore assert on the result before they read pixels or rely on a comparison.
    static QImage render(const QImage& picture, const ProcessingSettings& record, bool earlyResize = true)
    {
        const QImage result = rendertest::renderPicture(picture, record, earlyResize);
        EXPECT_FALSE(result.isNull());
        return result;
    }
};

using pipelinetest::flatPicture;

// Compares red, green and blue and leaves alpha out.
int largestChannelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

TEST_F(LabDetailToolsRender, SharpeningChangesTexturedPicturesOnly)
{
    const QImage textured = pipelinetest::patternPicture(64, 48);
    const QImage flat = flatPicture(64, 48, qRgb(90, 160, 200));
    const ProcessingSettings off;
    ProcessingSettings on;
    on.sharpening.Enabled = true;
    // Copied after Enabled was set, so this record differs from the sharpening one only in the
    // amount, which must be enough to switch the effect off.
    ProcessingSettings noAmount = on;
    noAmount.sharpening.Amount = 0;

    const QImage plain = render(textured, off);
    // Two null images compare equal, so failed renders could otherwise satisfy the equality below.
    ASSERT_FALSE(plain.isNull());
    EXPECT_NE(render(textured, on), plain);
    EXPECT_EQ(render(textured, noAmount), plain);
    // A picture without edges gives sharpening nothing to raise, so the result must be identical,
    // not just close.
    EXPECT_EQ(render(flat, on), render(flat, off));
}

TEST_F(LabDetailToolsRender, PostResizeSharpeningRunsAfterTheOutputResize)
{
    const QImage textured = pipelinetest::patternPicture(64, 48);
    ProcessingSettings resized;
    resized.resize.enabled = true;
    resized.resize.DataSpec = 0;
    // Half of 64 × 48 is the 32 × 24 expected below.
    resized.resize.Scale = 0.5;
    // Copies the resize settings, so a difference between the two renders can only come from the
    // sharpening.
    ProcessingSettings sharpened = resized;
    sharpened.postResizeSharpening.Enabled = true;

    // Without an early resize the output step resizes and sharpens.
    const QImage plain = render(textured, resized, false);
    ASSERT_EQ(plain.size(), QSize(32, 24));
    const QImage result = render(textured, sharpened, false);
    EXPECT_EQ(result.size(), QSize(32, 24));
    EXPECT_NE(result, plain);
}

TEST_F(LabDetailToolsRender, ImpulseNoiseReductionRemovesALoneOutlier)
{
    const QRgb field = qRgb(120, 140, 90);
    QImage picture = flatPicture(40, 30, field);
    // The outlier is 130, 120 and 150 away from the field in its channels, so it cannot pass for
    // rounding.
    picture.setPixel(17, 11, qRgb(250, 20, 240));
    ProcessingSettings on;
    on.impulseDenoise.Enabled = true;
    for (const int threshold : {50, 67, 72}) {
        on.impulseDenoise.Threshold = threshold;
        const QImage result = render(picture, on);
        ASSERT_EQ(result.size(), picture.size());
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Checks the neighbours too: the outlier must vanish without being smeared over
                // them. One step is left for rounding.
                ASSERT_LE(largestChannelDifference(result.pixel(x, y), field), 1) << x << ", " << y;
            }
        }
    }
    // The control render: with the default record the outlier must survive, which shows that the
    // impulse step is what removed it above.
    const QImage kept = render(picture, ProcessingSettings());
    EXPECT_GT(largestChannelDifference(kept.pixel(17, 11), field), 50);
}
