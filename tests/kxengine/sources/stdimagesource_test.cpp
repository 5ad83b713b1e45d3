// The standard source and the picture loader: load, pixels in the working
// space, sizes, histogram and the cached automatic white balance.

#include <array>
#include <atomic>
#include <memory>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kxengine/LUT.h"
#include "kxengine/core/histogramcurve.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/previewregion.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/pictureloader.h"
#include "sourcetestsupport.h"

using namespace kxengine;
using sourcetest::InjectableSource;
using sourcetest::randomPicture;

namespace {

// Follows a picture through the standard source: openImageSource turns a QImage into a
// reference-counted source holding an Image8, fetchImage writes its bytes as floats on the 16-bit
// scale, and convertToWorkingSpace then changes that result in place. Expected values are computed
// from the QImage itself through byteAt. Sources made by load live in a SourcePtr, which gives
// back the caller's reference instead of deleting the object. Where a test needs NaN samples or a
// counted statistic, InjectableSource takes an image built by hand.
struct SourceRelease {
    void operator()(StdImageSource* s) const { s->releaseReference(); }
};
using SourcePtr = std::unique_ptr<StdImageSource, SourceRelease>;

SourcePtr load(QImage picture, const std::string& path = "picture.png")
{
    // Starts at a value that is not success, so a 0 afterwards must have been written by the
    // loader.
    int error = 99;
    StdImageSource* s = openImageSource(&picture, path, false, &error);
    // Not an ASSERT, since those can only be used in functions returning void. On failure the
    // pointer may be null, and unique_ptr does not call its deleter for null.
    EXPECT_EQ(error, 0);
    return SourcePtr(s);
}

// Stored byte of channel c at (x, y).
int byteAt(const QImage& picture, int x, int y, int c)
{
    const QRgb p = picture.pixel(x, y);
    return c == 0 ? qRed(p) : (c == 1 ? qGreen(p) : qBlue(p));
}

// Takes x before y like byteAt, while the image's own accessors take the row first.
float planeAt(const Imagefloat& image, int c, int x, int y)
{
    return c == 0 ? image.r(y, x) : (c == 1 ? image.g(y, x) : image.b(y, x));
}

// Image8 whose grey-world statistic is slow and counted, or forced to NaN.
class ProbeImage : public Image8 {
public:
    ProbeImage(int w, int h, bool nan) : Image8(w, h), nan(nan) {}
    void averageUnclipped(double& r, double& g, double& b) const override
    {
        ++calls;
        // The delay widens the time in which other threads can arrive while the first is still
        // computing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (nan) {
            r = g = b = std::nan("");
        } else {
            r = 1000.0, g = 2000.0, b = 3000.0;
        }
    }
    // Mutable because the counted method is const, and atomic because several threads may enter it
    // at once.
    mutable std::atomic<int> calls{0};

private:
    bool nan;
};

} // namespace

TEST(PictureLoader, RawAndNullPicturesAreRefused)
{
    QImage picture = randomPicture(4, 3, 1);
    int error = 0;
    // The third argument asks for a raw file. The picture itself is valid here, so the refusal
    // with −1 comes from that flag alone.
    EXPECT_EQ(openImageSource(&picture, "a.png", true, &error), nullptr);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(openImageSource(nullptr, "a.png", false, &error), nullptr);
    // A null pointer and a QImage without pixels share the code 6.
    EXPECT_EQ(error, 6);
    QImage empty;
    EXPECT_EQ(openImageSource(&empty, "a.png", false, &error), nullptr);
    EXPECT_EQ(error, 6);
    StdImageSource source;
    EXPECT_EQ(source.loadFromQImage(&empty, "kept.png"), 6);
    // The name is kept although the load failed, while the image stays null.
    EXPECT_EQ(source.sourceName(), "kept.png");
    EXPECT_EQ(source.getImage(), nullptr);
}

// Pictures decoded into other formats than 32-bit RGB are converted, not refused.
TEST(PictureLoader, EveryOpaqueFormatLoadsWithItsBytes)
{
    // A width of 13 gives RGB888 rows of 39 bytes, which QImage pads to 40. A reader that took the
    // rows as tightly packed would drift from the second row on.
    const QImage reference = randomPicture(13, 7, 2);
    // Turning colour into grey changes the bytes, so the greyscale case needs a reference that has
    // already been reduced.
    const QImage grey = reference.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
    struct Case {
        const char* name;
        QImage picture;
        QImage expected;
    };
    const Case cases[] = {
        {"RGB32", reference, reference},
        {"ARGB32", reference.convertToFormat(QImage::Format_ARGB32), reference},
        {"ARGB32 premultiplied", reference.convertToFormat(QImage::Format_ARGB32_Premultiplied), reference},
        {"RGB888", reference.convertToFormat(QImage::Format_RGB888), reference},
        {"RGBA8888", reference.convertToFormat(QImage::Format_RGBA8888), reference},
        {"Grayscale8", grey.convertToFormat(QImage::Format_Grayscale8), grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourcePtr source = load(c.picture);
        ASSERT_TRUE(source);
        // The caller receives exactly one reference, the one SourcePtr gives back.
        EXPECT_EQ(source->referenceCountNow(), 1);
        // getImage returns a base type; the cast is null if the loader stored some other kind of
        // image.
        const auto* image = dynamic_cast<const Image8*>(source->getImage());
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->getWidth(), 13);
        ASSERT_EQ(image->getHeight(), 7);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 13; ++x) {
                ASSERT_EQ(image->r(y, x), byteAt(c.expected, x, y, 0)) << x << "," << y;
                ASSERT_EQ(image->g(y, x), byteAt(c.expected, x, y, 1)) << x << "," << y;
                ASSERT_EQ(image->b(y, x), byteAt(c.expected, x, y, 2)) << x << "," << y;
            }
        }
    }
}

TEST(PictureLoader, PngWithTransparencyRenders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage withAlpha(6, 4, QImage::Format_ARGB32);
    withAlpha.fill(qRgba(10, 200, 30, 255));
    // One transparent pixel makes the alpha channel matter; the remaining pixels are opaque and
    // must keep their colour.
    withAlpha.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const QString path = dir.filePath("alpha.png");
    ASSERT_TRUE(withAlpha.save(path));
    QImage decoded(path);
    // Confirms that the decoded picture really needs converting; an RGB32 result would leave that
    // step untested.
    ASSERT_NE(decoded.format(), QImage::Format_RGB32);
    SourcePtr source = load(decoded, path.toStdString());
    ASSERT_TRUE(source);
    int w = 0, h = 0;
    source->fullDimensions(w, h, 0);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    const auto* image = dynamic_cast<const Image8*>(source->getImage());
    ASSERT_NE(image, nullptr);
    // The bottom right pixel, row 3 and column 5, which is opaque. The transparent corner is not
    // checked.
    EXPECT_EQ(image->r(3, 5), 10);
    EXPECT_EQ(image->g(3, 5), 200);
    EXPECT_EQ(image->b(3, 5), 30);
    // A PNG carries no frames and is never turned.
    ASSERT_NE(source->frameMetadata(), nullptr);
    EXPECT_EQ(source->frameMetadata()->frameCount(), 0u);
}

TEST(StdImageSource, ConstantAnswers)
{
    SourcePtr source = load(randomPicture(5, 3, 3));
    EXPECT_EQ(source->frameCount(), 1);
    EXPECT_EQ(source->sensorLayout(), 0);
    EXPECT_EQ(source->rotationDegrees(), 0);
    EXPECT_FALSE(source->holdsRawData());
    EXPECT_TRUE(source->reservedQuery28());
    EXPECT_FALSE(source->reservedQuery20());
    EXPECT_EQ(source->colorMatrices(), nullptr);
    EXPECT_EQ(source->inputIccProfile(), nullptr);
    EXPECT_TRUE(std::isinf(source->denoiseExposureCompensation));
    // Start at 1 to show that the standard source writes zeros, where the raw source leaves the
    // values alone.
    int r = 1, g = 1, b = 1;
    source->rawValuesAt(1, 1, 0, r, g, b);
    EXPECT_EQ(r + g + b, 0);
    // Unit multipliers: a daylight-like neutral model, not the unset one.
    const WhiteBalanceModel wb = source->cameraWhiteBalance();
    EXPECT_EQ(wb.method, "Custom");
    double rm, gm, bm;
    // Goes back from the stored temperature and green to multipliers, hence a tolerance rather
    // than equality.
    wb.multipliersFromTemperature(rm, gm, bm);
    EXPECT_NEAR(rm, 1.0, 1e-3);
    EXPECT_NEAR(gm, 1.0, 1e-3);
    EXPECT_NEAR(bm, 1.0, 1e-3);
}

TEST(StdImageSource, Sizes)
{
    SourcePtr source = load(randomPicture(40, 25, 4));
    int w = 0, h = 0;
    source->fullDimensions(w, h, 0);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 25);
    // Bit 1 is a quarter turn and swaps the sides; the mirror bit 8 set with it must not hide
    // that. The half turn, 2, keeps them.
    source->fullDimensions(w, h, 1 | 8);
    EXPECT_EQ(w, 25);
    EXPECT_EQ(h, 40);
    source->fullDimensions(w, h, 2);
    EXPECT_EQ(w, 40);

    struct Case {
        int width, height, skip, expectW, expectH;
    };
    // Division rounds up: 1000 / 3 gives 334 and 667 / 3 gives 223, while 9 / 3 stays 3. An empty
    // region stays empty, and a skip of 0 or below counts as 1.
    const Case cases[] = {{1000, 667, 3, 334, 223}, {10, 10, 1, 10, 10}, {9, 9, 3, 3, 3},
                          {0, 0, 2, 0, 0},          {7, 5, 0, 7, 5},     {7, 5, -4, 7, 5}};
    for (const Case& c : cases) {
        source->scaledDimensions(PreviewRegion(0, 0, c.width, c.height, c.skip), w, h);
        EXPECT_EQ(w, c.expectW) << c.width << "/" << c.skip;
        EXPECT_EQ(h, c.expectH) << c.height << "/" << c.skip;
    }
}

TEST(StdImageSource, FetchServesSamplesOnTheSixteenBitScaleWithMirrors)
{
    sourcetest::ensureEngine();
    const QImage picture = randomPicture(9, 6, 5);
    SourcePtr source = load(picture);
    const ProcessingSettings settings;
    for (int mask : {0, 4, 8, 12}) {
        SCOPED_TRACE(mask);
        Imagefloat out(9, 6);
        source->fetchImage(WhiteBalanceModel(), mask, &out, PreviewRegion(0, 0, 9, 6, 1), settings.exposure,
                           settings.raw);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 9; ++x) {
                // Bit 8 of the mask mirrors columns. The 8 in 8 − x is the last column of a
                // picture 9 wide, and the 5 below is the last of 6 rows.
                const int sx = (mask & 8) ? 8 - x : x;
                const int sy = (mask & 4) ? 5 - y : y;
                for (int c = 0; c < 3; ++c) {
                    // Multiplying by 257 stretches a byte over 16 bits, 255 becoming 65535. Whole
                    // numbers of this size are exact in float, so equality can be asked for.
                    ASSERT_EQ(planeAt(out, c, x, y), float(byteAt(picture, sx, sy, c) * 257)) << x << "," << y;
                }
            }
        }
    }
    // One row: the row reversal has nothing to exchange.
    const QImage row = randomPicture(5, 1, 6);
    SourcePtr single = load(row);
    Imagefloat out(5, 1);
    single->fetchImage(WhiteBalanceModel(), 4, &out, PreviewRegion(0, 0, 5, 1, 1), settings.exposure, settings.raw);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(out.r(0, x), float(byteAt(row, x, 0, 0) * 257));
    }
    // Nothing to write into: no crash, nothing happens.
    single->fetchImage(WhiteBalanceModel(), 0, nullptr, PreviewRegion(0, 0, 5, 1, 1), settings.exposure,
                       settings.raw);
}

TEST(StdImageSource, WorkingSpaceConversionLinearisesSrgb)
{
    sourcetest::ensureEngine();
    QImage picture(4, 1, QImage::Format_RGB32);
    // 10 / 255 = 0.039 lies on the straight part of the sRGB curve, below 0.04045, and 128 on the
    // power part. The expected values are about 199 and 14146; 0 and 255 pin the ends.
    const int greys[4] = {0, 10, 128, 255};
    for (int x = 0; x < 4; ++x) {
        picture.setPixel(x, 0, qRgb(greys[x], greys[x], greys[x]));
    }
    SourcePtr source = load(picture);
    const ProcessingSettings settings;
    Imagefloat out(4, 1);
    source->fetchImage(WhiteBalanceModel(), 0, &out, PreviewRegion(0, 0, 4, 1, 1), settings.exposure, settings.raw);
    // Changes out in place, so the samples must have been fetched into it first.
    source->convertToWorkingSpace(&out, settings.colorManagement, WhiteBalanceModel());
    for (int x = 0; x < 4; ++x) {
        const double v = greys[x] / 255.0;
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        for (int c = 0; c < 3; ++c) {
            // The allowance is 131 on the 65535 scale, the same for dark and bright samples.
            EXPECT_NEAR(planeAt(out, c, x, 0), linear * 65535.0, 65535.0 * 2e-3) << greys[x] << " channel " << c;
        }
    }
    // "(none)" converts nothing.
    ColorManagementSettings none;
    none.InputProfile = "(none)";
    Imagefloat kept(4, 1);
    source->fetchImage(WhiteBalanceModel(), 0, &kept, PreviewRegion(0, 0, 4, 1, 1), settings.exposure,
                       settings.raw);
    source->convertToWorkingSpace(&kept, none, WhiteBalanceModel());
    // Column 2 holds grey 128, which must still be 32896 and not its linear value.
    EXPECT_EQ(kept.g(0, 2), float(128 * 257));
}

TEST(StdImageSource, ExposureHistogramMatchesPerSampleReference)
{
    sourcetest::ensureEngine();
    const LUT<float>& curve = getHistogramCurve();
    // An empty table would make the reference below meaningless, so the test stops here.
    ASSERT_TRUE(curve);
    {
        QImage black(7, 5, QImage::Format_RGB32);
        black.fill(qRgb(0, 0, 0));
        SourcePtr source = load(black);
        // Passed in without a size; the source must bring it to 8192 bins itself. The later
        // histogram of 10 entries checks the same for a wrong size.
        LUT<unsigned> histogram;
        int compression = 0;
        source->exposureHistogram(histogram, compression);
        // Each bin covers 2³ = 8 levels, which is how 65536 levels fit into 8192 bins.
        EXPECT_EQ(compression, 3);
        ASSERT_EQ(histogram.getSize(), 8192u);
        EXPECT_EQ(histogram[0], 3u * 7u * 5u);
    }
    const QImage picture = randomPicture(31, 17, 7);
    SourcePtr source = load(picture);
    LUT<unsigned> histogram(10);
    int compression = 0;
    source->exposureHistogram(histogram, compression);
    ASSERT_EQ(histogram.getSize(), 8192u);
    std::vector<unsigned> expected(8192, 0u);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 31; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The curve value is cut to an integer before the shift, as rounding could move a
                // sample into the next bin. 65535 >> 3 is 8191, the last bin.
                const int bin = std::min(8191, std::max(0, int(curve[float(byteAt(picture, x, y, c) * 257)]) >> 3));
                ++expected[bin];
            }
        }
    }
    unsigned long long total = 0;
    for (int i = 0; i < 8192; ++i) {
        ASSERT_EQ(histogram[i], expected[i]) << i;
        total += histogram[i];
    }
    EXPECT_EQ(total, 3ull * 31 * 17);
}

TEST(StdImageSource, FloatImageHistogramTakesNanAsZero)
{
    sourcetest::ensureEngine();
    InjectableSource source;
    // Must come from new: the source takes the pointer over, and replaceImage deletes the image it
    // held before.
    auto* image = new Imagefloat(2, 1);
    // Converting NaN to an integer is undefined in C++, so it has to be replaced before a bin is
    // computed. NaN, 0 and −5 all land in bin 0.
    image->r(0, 0) = std::nanf("");
    image->g(0, 0) = 0.f;
    image->b(0, 0) = -5.f;
    // Far above the scale, so all three samples must be held to the last bin instead of indexing
    // past it.
    image->r(0, 1) = image->g(0, 1) = image->b(0, 1) = 1e9f;
    source.replaceImage(image);
    LUT<unsigned> histogram;
    int compression = 0;
    source.exposureHistogram(histogram, compression);
    ASSERT_EQ(histogram.getSize(), 8192u);
    EXPECT_EQ(histogram[0], 3u);
    EXPECT_EQ(histogram[8191], 3u);
}

TEST(StdImageSource, AutoWhiteBalanceIsTheUnclippedMeanAndIsCached)
{
    QImage picture = randomPicture(23, 11, 8);
    // Pixels with a sample above 64000 (byte 250 and up) do not count.
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    double sum[3] = {0, 0, 0};
    int counted = 0;
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 23; ++x) {
            // One sample over the limit removes the whole pixel, so the three channels are
            // averaged over the same pixels.
            if (byteAt(picture, x, y, 0) * 257 <= 64000 && byteAt(picture, x, y, 1) * 257 <= 64000 &&
                byteAt(picture, x, y, 2) * 257 <= 64000) {
                for (int c = 0; c < 3; ++c) {
                    sum[c] += byteAt(picture, x, y, c) * 257.0;
                }
                ++counted;
            }
        }
    }
    ASSERT_GT(counted, 0);
    SourcePtr source = load(picture);
    double r = 0, g = 0, b = 0;
    source->autoWhiteBalanceMultipliers(r, g, b);
    EXPECT_NEAR(r, sum[0] / counted, 1e-9);
    EXPECT_NEAR(g, sum[1] / counted, 1e-9);
    EXPECT_NEAR(b, sum[2] / counted, 1e-9);
    // The extended form reads the same cache.
    WhiteBalanceEstimateInputs inputs;
    double r2 = 0, g2 = 0, b2 = 0;
    source->autoWhiteBalanceMultipliersExtended(inputs, r2, g2, b2);
    EXPECT_EQ(r2, r);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(b2, b);

    // Extended first fixes 1, 1, 1 for both.
    SourcePtr other = load(picture);
    other->autoWhiteBalanceMultipliersExtended(inputs, r2, g2, b2);
    other->autoWhiteBalanceMultipliers(r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(b, 1.0);
}

TEST(StdImageSource, NanWhiteBalanceFallsBackToNeutral)
{
    InjectableSource source;
    auto* image = new ProbeImage(3, 3, true);
    source.replaceImage(image);
    double r = 0, g = 0, b = 0;
    source.autoWhiteBalanceMultipliers(r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(b, 1.0);
    source.autoWhiteBalanceMultipliers(r, g, b);
    EXPECT_EQ(r, 1.0);
    // The neutral fallback is cached like a proper result, so the NaN image is not averaged a
    // second time.
    EXPECT_EQ(image->calls.load(), 1);
}

TEST(StdImageSource, AutoWhiteBalanceIsComputedOnceUnderConcurrency)
{
    InjectableSource source;
    auto* image = new ProbeImage(3, 3, false);
    source.replaceImage(image);
    constexpr int threadCount = 8;
    // Each thread writes only to its own element, so the results need no lock.
    std::vector<std::array<double, 3>> results(threadCount);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Threads wait here until all of them exist; otherwise the first could finish before
            // the last was started.
            while (!go.load()) {
            }
            // Odd threads use the plain form and even ones the extended form, so either may be the
            // first.
            if (t % 2) {
                source.autoWhiteBalanceMultipliers(results[t][0], results[t][1], results[t][2]);
            } else {
                WhiteBalanceEstimateInputs inputs;
                source.autoWhiteBalanceMultipliersExtended(inputs, results[t][0], results[t][1], results[t][2]);
            }
        });
    }
    go = true;
    for (std::thread& t : threads) {
        // Joining comes before the results are read and before the source, which the threads hold
        // by reference, goes out of scope.
        t.join();
    }
    // Whichever ran first decided: all threads see one complete triple.
    for (int t = 1; t < threadCount; ++t) {
        EXPECT_EQ(results[t], results[0]) << t;
    }
    EXPECT_LE(image->calls.load(), 1);
    // A mixture such as 1000, 1, 1 matches neither triple and fails, which catches a cache read
    // while half written.
    const bool grey = results[0] == std::array<double, 3>{1000.0, 2000.0, 3000.0};
    const bool unit = results[0] == std::array<double, 3>{1.0, 1.0, 1.0};
    EXPECT_TRUE(grey || unit);
    // If the plain form won, the mean was computed once; if the extended form won, it was not
    // computed at all.
    EXPECT_EQ(image->calls.load(), grey ? 1 : 0);
}

TEST(StdImageSource, ReleaseWorkBuffersEmptiesThePicture)
{
    SourcePtr source = load(randomPicture(4, 4, 9));
    source->releaseWorkBuffers();
    int w = 1, h = 1;
    source->fullDimensions(w, h, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    const ProcessingSettings settings;
    Imagefloat out(4, 4);
    // The region still asks for 4 by 4 pixels of a picture that now has none. The test passes if
    // the call returns without reading the released samples.
    source->fetchImage(WhiteBalanceModel(), 0, &out, PreviewRegion(0, 0, 4, 4, 1), settings.exposure, settings.raw);
}
