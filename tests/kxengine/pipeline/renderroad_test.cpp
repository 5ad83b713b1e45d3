// The whole render road with a default record: an sRGB photo, as the
// thumbnail, preview and full-size sources the application builds, renders
// back to itself within a few levels.

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "renderjobsupport.h"
#include "support/photosources.h"

using namespace kxengine;

namespace {

// Smooth colour fields with fine texture, across most of the 8-bit range.
QImage photo(int width, int height)
{
    // Format_RGB32 keeps one 32-bit QRgb per pixel, which is what allows each row to be written
    // through a QRgb pointer.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A repeating value from 0 to 31: at x = 3, y = 2 it is 15 ^ 6 = 9, which adds 4 to
            // red and 3 to green and takes 2 from blue.
            const int texture = ((x * 5) ^ (y * 3)) & 31;
            // The constants keep every channel inside 0 to 255, since qRgb would wrap a larger
            // value into a hard edge. Red ends at most at 10 + 219 + 15 = 244, green at 15 + 199 +
            // 10 = 224, and blue stays between 235 - 179 - 7 = 49 and 235.
            const int r = 10 + (220 * x) / width + texture / 2;
            const int g = 15 + (200 * y) / height + texture / 3;
            const int b = 235 - (180 * (x + y)) / (width + height) - texture / 4;
            row[x] = qRgb(r, g, b);
        }
    }
    return picture;
}

struct Difference {
    int largest = 0;
    double mean = 0.0;
};

// Compares sample by sample. The caller must already know that actual is Format_RGB888 and has the
// size of expected, because its rows are read as raw bytes without a check.
Difference compare(const QImage& expected, const QImage& actual)
{
    Difference d;
    const QImage a = expected.convertToFormat(QImage::Format_RGB888);
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes; a
        // 1-pixel RGB888 row holds 3 bytes of samples.
        const uchar* p = a.constScanLine(y);
        const uchar* q = actual.constScanLine(y);
        for (int i = 0; i < 3 * a.width(); ++i) {
            const int diff = std::abs(int(p[i]) - int(q[i]));
            d.largest = std::max(d.largest, diff);
            sum += diff;
        }
    }
    // The mean is per channel sample, not per pixel.
    d.mean = static_cast<double>(sum) / (3.0 * a.width() * a.height());
    return d;
}

class RenderRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    // A failed ASSERT returns from this helper only, so the calling test still goes on to its next
    // picture; what tells the failures apart.
    static void expectNeutral(const QImage& picture, const char* what)
    {
        QImage copy = picture;
        int error = -1;
        StdImageSource* source = openImageSource(&copy, "photo.png", false, &error);
        ASSERT_NE(source, nullptr) << what;
        const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, ProcessingSettings(), true));
        // Released before the assertions, so that an early return cannot leak the source.
        source->releaseReference();
        ASSERT_EQ(outcome.pictures.size(), 1u) << what;
        const QImage& result = outcome.pictures[0];
        ASSERT_EQ(result.size(), picture.size()) << what;
        // Needed before compare, which reads three bytes per pixel from the result.
        ASSERT_EQ(result.format(), QImage::Format_RGB888) << what;
        const Difference d = compare(picture, result);
        // The limit of 2 catches a single bad sample, the mean a small shift spread over the whole
        // picture.
        EXPECT_LE(d.largest, 2) << what;
        EXPECT_LT(d.mean, 0.5) << what;
    }
};

} // namespace

TEST_F(RenderRoad, DefaultRecordRendersThePhotoBackAtEverySize)
{
    const QImage full = photo(1280, 960);
    const QImage thumbnail = photosources::thumbnailPicture(full);
    const QImage preview = photosources::previewPicture(full);
    // The thumbnail has other proportions than the 4 to 3 photo, while the preview keeps them.
    ASSERT_EQ(thumbnail.size(), QSize(184, 100));
    ASSERT_EQ(preview.size(), QSize(1000, 750));
    expectNeutral(thumbnail, "thumbnail");
    expectNeutral(preview, "preview");
    expectNeutral(full, "full size");
}

TEST_F(RenderRoad, TinyAndOddPicturesRenderWholeAtTheirSize)
{
    // One pixel, single rows and columns, a row one pixel past a tile, and
    // an early resize to half size on each (rounded, at least one pixel).
    struct Case {
        int width;
        int height;
        bool halve;
        QSize expected;
    };
    // Halves round up: 113 gives 56.5 and so 57, 7 x 3 gives 4 x 2, and a side of 1 stays 1.
    const Case cases[] = {
        {1, 1, false, {1, 1}},    {1, 1, true, {1, 1}},     {1, 113, false, {1, 113}}, {113, 1, false, {113, 1}},
        {113, 1, true, {57, 1}},  {7, 3, false, {7, 3}},    {7, 3, true, {4, 2}},      {225, 113, true, {113, 57}},
    };
    for (const Case& c : cases) {
        QImage picture(c.width, c.height, QImage::Format_RGB32);
        picture.fill(qRgb(200, 100, 50));
        int error = -1;
        StdImageSource* source = openImageSource(&picture, "flat.png", false, &error);
        ASSERT_NE(source, nullptr);
        ProcessingSettings record;
        if (c.halve) {
            record.resize.enabled = true;
            record.resize.DataSpec = 0;
            record.resize.Scale = 0.5;
        }
        const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
        source->releaseReference();
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.halve ? " halved" : "");
        ASSERT_EQ(outcome.pictures.size(), 1u) << what;
        const QImage& result = outcome.pictures[0];
        ASSERT_EQ(result.size(), c.expected) << what;
        // A flat picture stays flat and keeps its colour.
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                const QRgb p = result.pixel(x, y);
                // ASSERT stops the test at the first wrong pixel instead of reporting each one.
                ASSERT_LE(std::abs(qRed(p) - 200), 1) << what << " at " << x << "," << y;
                ASSERT_LE(std::abs(qGreen(p) - 100), 1) << what << " at " << x << "," << y;
                ASSERT_LE(std::abs(qBlue(p) - 50), 1) << what << " at " << x << "," << y;
            }
        }
    }
}
