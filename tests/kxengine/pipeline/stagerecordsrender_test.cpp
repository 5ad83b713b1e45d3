// Automatic exposure, the Lab curves, edge-preserving tone mapping and the
// colour-appearance stage switched on in the record of a whole render: each
// changes the picture the way its sliders say, renders every pixel, and
// leaves what it must alone.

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

class StageRecordsRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

using pipelinetest::flatPicture;
using rendertest::renderPicture;

// A dim version of the pattern: every channel scaled down.
QImage dimPicture(int w, int h)
{
    QImage picture = pipelinetest::patternPicture(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            row[x] = qRgb(qRed(row[x]) / 4, qGreen(row[x]) / 4, qBlue(row[x]) / 4);
        }
    }
    return picture;
}

double meanLevel(const QImage& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum += qRed(p) + qGreen(p) + qBlue(p);
        }
    }
    return sum / (3.0 * image.width() * image.height());
}

// Mean of max - min over the channels of each pixel: how colourful.
double meanSpread(const QImage& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
        }
    }
    return sum / (image.width() * image.height());
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

TEST_F(StageRecordsRender, AutomaticExposureBrightensADimPicture)
{
    const QImage dim = dimPicture(48, 32);
    ProcessingSettings automatic;
    automatic.exposure.Auto = true;
    const QImage plain = renderPicture(dim, ProcessingSettings());
    const QImage brighter = renderPicture(dim, automatic);
    ASSERT_EQ(brighter.size(), dim.size());
    EXPECT_GT(meanLevel(brighter), meanLevel(plain) + 10.0);
    // A black picture cannot be judged: all six values are 0, as in the
    // default record.
    const QImage black = flatPicture(48, 32, qRgb(0, 0, 0));
    EXPECT_EQ(renderPicture(black, automatic), renderPicture(black, ProcessingSettings()));
}

TEST_F(StageRecordsRender, LabChromaticitySaturatesAndNeutralCurvesKeepThePicture)
{
    const QImage picture = pipelinetest::patternPicture(48, 32);
    const QImage plain = renderPicture(picture, ProcessingSettings());
    ProcessingSettings neutral;
    neutral.labAdjustments.Enabled = true;
    EXPECT_LE(largestDifference(renderPicture(picture, neutral), plain), 1);
    ProcessingSettings saturated = neutral;
    saturated.labAdjustments.Chromaticity = 60;
    EXPECT_GT(meanSpread(renderPicture(picture, saturated)), meanSpread(plain) * 1.2);
    ProcessingSettings grey = neutral;
    grey.labAdjustments.Chromaticity = -100;
    EXPECT_LT(meanSpread(renderPicture(picture, grey)), 2.0);
}

TEST_F(StageRecordsRender, EdgePreservingToneMappingBringsShadowsUp)
{
    // A dark field with a bright block: the mapping compresses the range.
    QImage picture = flatPicture(64, 48, qRgb(20, 22, 18));
    for (int y = 10; y < 38; ++y) {
        for (int x = 30; x < 60; ++x) {
            picture.setPixel(x, y, qRgb(230, 225, 235));
        }
    }
    ProcessingSettings mapped;
    mapped.edgePreservingToneMap.Enabled = true;
    mapped.edgePreservingToneMap.Strength = 1.0;
    const QImage plain = renderPicture(picture, ProcessingSettings());
    const QImage result = renderPicture(picture, mapped);
    ASSERT_EQ(result.size(), picture.size());
    EXPECT_GT(qGreen(result.pixel(5, 5)), qGreen(plain.pixel(5, 5)) + 5);
    // A flat picture stays flat.
    const QImage flat = renderPicture(flatPicture(40, 30, qRgb(90, 110, 130)), mapped);
    EXPECT_EQ(largestDifference(flat, flatPicture(40, 30, flat.pixel(0, 0))), 0);
}

TEST_F(StageRecordsRender, ColourAppearanceRendersAndItsToneMappingReplacesTheLabOne)
{
    const QImage picture = pipelinetest::patternPicture(48, 32);
    const QImage plain = renderPicture(picture, ProcessingSettings());
    ProcessingSettings appearance;
    appearance.colorAppearance.Enabled = true;
    const QImage result = renderPicture(picture, appearance);
    ASSERT_EQ(result.size(), picture.size());
    EXPECT_NE(result, plain);

    // Sliders of the appearance group act: hue rotation turns colours.
    ProcessingSettings turned = appearance;
    turned.colorAppearance.HueRotation = 90.0;
    EXPECT_GT(largestDifference(renderPicture(picture, turned), result), 20);

    // An unknown surround renders like "Average" instead of failing.
    ProcessingSettings odd = appearance;
    odd.colorAppearance.SceneSurround = "Moonlit";
    EXPECT_EQ(renderPicture(picture, odd), result);

    // With the tone mapping moved into the stage, the Lab one does not run.
    ProcessingSettings inStage = appearance;
    inStage.edgePreservingToneMap.Enabled = true;
    inStage.edgePreservingToneMap.Strength = 1.0;
    inStage.colorAppearance.ToneMapping = true;
    ProcessingSettings labOnly = inStage;
    labOnly.colorAppearance.ToneMapping = false;
    const QImage stageMapped = renderPicture(picture, inStage);
    ASSERT_FALSE(stageMapped.isNull());
    EXPECT_NE(stageMapped, renderPicture(picture, labOnly));
    EXPECT_NE(stageMapped, result);
}
