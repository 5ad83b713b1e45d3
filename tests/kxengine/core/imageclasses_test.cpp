/*
 * Checks three image containers, with 8-bit, 16-bit and float samples, and the input/output base
 * they share, from row conversion and loading to colour transforms, copies, file results and
 * metadata. A typical test fills an image with a fixed pattern, runs one operation and reads the
 * samples back through a common accessor, so the checks don't depend on how the planes are stored.
 * An 8-bit value v appears as v * 257 in the two wider classes, because 255 * 257 = 65535. The
 * wider classes decode incoming rows by the sample format set beforehand, so that call has to come
 * first. An image without pixels is recognised by a width of -1, which is also how failed
 * allocations show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <QImage>
#include <lcms2.h>

#include "imagetestsupport.h"
#include "kxengine/core/halffloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/rowcodecs.h"
#include "kxengine/iimage.h"
#include "metadata/tagdirectory.h"

using namespace kxengine;
using imagetest::sample;

namespace {

// Converting a NaN to an integer is undefined in C++, so the float getter has to catch it before
// its cast; this value feeds that case.
const float nanF = std::numeric_limits<float>::quiet_NaN();

// sRGB transfer function by its definition, for checking a colour transform.
double srgbDecode(double v)
{
    // The linear piece near black and the power piece meet at about 0.0031. As a sample of the
    // upper branch, 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Uses the sRGB primaries with a gamma of 1.0, so going from sRGB to this profile leaves the
// colours in place and only undoes the transfer curve. That is what makes srgbDecode a valid
// reference, channel by channel. The caller owns the handle and has to close it.
cmsHPROFILE linearSrgbProfile()
{
    cmsCIExyY white;
    // 6504 K is the colour temperature of D65, the sRGB white, so greys stay neutral up to a small
    // difference that the tests' tolerances absorb.
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The same curve stands in all three slots, so it is freed once, not three times. The profile
    // holds its own copy by now.
    cmsFreeToneCurve(linear);
    return profile;
}

// sRGB-encoded to linear sRGB, in the given pixel format.
cmsHTRANSFORM decodeTransform(cmsUInt32Number format)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE linear = linearSrgbProfile();
    // Source and destination use one pixel format, so a row can be written back in the layout it
    // was read in. Without the one-pixel cache the transform keeps no changing state between calls
    // and may be shared by threads.
    cmsHTRANSFORM t = cmsCreateTransform(srgb, format, linear, format, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOCACHE);
    // A finished transform no longer needs its profiles, so both are closed here and the caller
    // only has to delete the transform.
    cmsCloseProfile(srgb);
    cmsCloseProfile(linear);
    return t;
}

// Makes one single-byte entry per id, in the order given and without filtering duplicates, so a
// test can ask for the same tag twice.
std::unique_ptr<kxexif::TagDirectory> directoryWith(std::vector<int> ids)
{
    auto root = std::make_unique<kxexif::TagDirectory>();
    for (int id : ids) {
        root->addEntry(std::make_unique<kxexif::TagEntry>(nullptr, static_cast<std::uint16_t>(id), kxexif::TAG_BYTE,
                                                          1, std::vector<unsigned char>{1}));
    }
    return root;
}

} // namespace

// ---- row codecs -------------------------------------------------------------

TEST(RowCodecs, SixteenToEightBitsRoundsToNearest)
{
    // Covers the whole 16-bit range. No input is a tie: u / 257 could end in .5 only if 2u were an
    // odd multiple of 257, and 2u is even. The nearest value is therefore unambiguous: 128 / 257 =
    // 0.498 gives 0 and 129 / 257 = 0.502 gives 1.
    for (std::uint32_t u = 0; u <= 65535; ++u) {
        ASSERT_EQ(rowcodecs::to8Bit(u), std::lround(u / 257.0)) << u;
    }
}

TEST(Image8Scanline, SetReadsTheToolkitRgbRowAndIgnoresTheTopByte)
{
    Image8 im(4, 2);
    // Each pixel is one 32-bit value with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
    // 7. The last one must give AB, CD, EF, with 0x12 dropped.
    const std::uint32_t row[4] = {0xFF336699u, 0x00000000u, 0x00FFFFFFu, 0x12ABCDEFu};
    // The zeros for bit depth and samples per pixel show that this class uses neither: its rows
    // have one fixed layout.
    im.setScanline(1, row, 0, 0);
    const int expected[4][3] = {{0x33, 0x66, 0x99}, {0, 0, 0}, {255, 255, 255}, {0xAB, 0xCD, 0xEF}};
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(sample(im, c, 1, x), expected[x][c]) << x << "," << c;
        }
    }
}

TEST(Image8Scanline, GetCopiesBytesOrScalesToSixteenBits)
{
    Image8 im(5, 3);
    imagetest::fillPattern(im);
    std::uint8_t bytes[15];
    std::uint16_t words[15];
    im.getScanline(2, bytes, 8);
    im.getScanline(2, words, 16);
    for (int x = 0; x < 5; ++x) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(bytes[3 * x + c], imagetest::pattern(c, 2, x));
            EXPECT_EQ(words[3 * x + c], imagetest::pattern(c, 2, x) * 257);
        }
    }
    std::uint8_t untouched[15];
    // A bit depth of 32 is not offered by this class. The fill value reveals any write, and the
    // 15-byte buffer would be too small for a row of that depth anyway.
    std::memset(untouched, 0xAB, sizeof untouched);
    im.getScanline(0, untouched, 32);
    for (std::uint8_t v : untouched) {
        EXPECT_EQ(v, 0xAB);
    }
}

TEST(Image16Scanline, GetAtEightBitsRoundsBy257)
{
    struct Case {
        unsigned short in;
        int out;
    };
    // The values sit on both sides of the rounding steps: 385 / 257 = 1.498 goes down to 1 and 386
    // / 257 = 1.502 goes up to 2, while 32896 is exactly 128 * 257.
    const Case cases[] = {{65535, 255}, {128, 0}, {129, 1}, {32896, 128}, {0, 0}, {385, 1}, {386, 2}};
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    Image16 im(n, 1);
    for (int x = 0; x < n; ++x) {
        im.r(0, x) = cases[x].in;
        im.g(0, x) = 65535 - cases[x].in;
        im.b(0, x) = cases[x].in;
    }
    std::vector<std::uint8_t> bytes(3 * n);
    std::vector<std::uint16_t> words(3 * n);
    im.getScanline(0, bytes.data(), 8);
    im.getScanline(0, words.data(), 16);
    for (int x = 0; x < n; ++x) {
        EXPECT_EQ(bytes[3 * x], cases[x].out) << cases[x].in;
        EXPECT_EQ(bytes[3 * x + 1], 255 - cases[x].out) << cases[x].in; // 65535 − u rounds to 255 − round(u/257)
        EXPECT_EQ(words[3 * x], cases[x].in);
        EXPECT_EQ(words[3 * x + 1], 65535 - cases[x].in);
    }
}

TEST(Image16Scanline, SetFollowsTheSampleFormat)
{
    struct Case {
        const char* name;
        int format;
        int samplesPerPixel;
        unsigned short expected[2][3];
    };
    const std::uint8_t bytes[6] = {2, 3, 4, 255, 0, 1};
    std::uint16_t words[6] = {1, 2, 3, 60000, 0, 65535};
    // With one sample per pixel a byte is spread over all three channels, so 2 becomes 514 three
    // times and the second pixel comes from the next byte, 3. With three samples the second pixel
    // starts at the fourth byte, 255. Word samples are taken over unscaled.
    const Case cases[] = {
        {"grey bytes", SAMPLEFORMAT_8, 1, {{514, 514, 514}, {771, 771, 771}}},
        {"rgb bytes", SAMPLEFORMAT_8, 3, {{514, 771, 1028}, {65535, 0, 257}}},
        {"16-bit samples", SAMPLEFORMAT_16, 3, {{1, 2, 3}, {60000, 0, 65535}}},
        {"unknown format reads nothing", SAMPLEFORMAT_FLOAT32, 3, {{7, 7, 7}, {7, 7, 7}}},
    };
    for (const Case& c : cases) {
        Image16 im(2, 1);
        // The 7s make a row that was not decoded distinguishable from one decoded to zeros.
        for (int x = 0; x < 2; ++x)
            for (int ch = 0; ch < 3; ++ch)
                imagetest::setSample(im, ch, 0, x, 7);
        im.setSampleFormat(c.format);
        const void* buffer = c.format == SAMPLEFORMAT_16 ? static_cast<const void*>(words) : bytes;
        // The bit depth of 99 is deliberately meaningless: the format set on the image alone
        // decides how the buffer is read.
        im.setScanline(0, buffer, 99, c.samplesPerPixel);
        for (int x = 0; x < 2; ++x)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(sample(im, ch, 0, x), c.expected[x][ch]) << c.name << " x=" << x << " c=" << ch;
    }
}

TEST(ImagefloatScanline, GetAsIntegersClampsAndTruncates)
{
    struct Case {
        float in;
        int as16;
        int as8;
    };
    // The 8-bit result comes from the value already cut to 16 bits. 128.5 shows it: 128.5 / 257 is
    // exactly 0.5 and would round up to 1, but cutting to 128 first gives 0. Values outside the
    // range, infinities included, end at the nearer limit, and NaN becomes 0.
    const Case cases[] = {
        {70000.f, 65535, 255}, {1.9f, 1, 0},       {-5.f, 0, 0},         {nanF, 0, 0},     {65535.5f, 65535, 255},
        {127.9f, 127, 0},      {128.5f, 128, 0},   {129.f, 129, 1},      {32896.f, 32896, 128},
        {65535.f, 65535, 255}, {0.f, 0, 0},        {-std::numeric_limits<float>::infinity(), 0, 0},
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    // Two rows, with only the second one filled and read, so a getter that ignored its row
    // argument would fail.
    Imagefloat im(n, 2);
    for (int x = 0; x < n; ++x) {
        for (int c = 0; c < 3; ++c) {
            imagetest::setSample(im, c, 1, x, cases[x].in);
        }
    }
    std::vector<std::uint16_t> words(3 * n);
    std::vector<std::uint8_t> bytes(3 * n);
    // The last argument asks for floating-point output. At 16 bits it decides between integer
    // words and half floats, so it matters even when the bit depth is right.
    im.getScanline(1, words.data(), 16, false);
    im.getScanline(1, bytes.data(), 8, false);
    for (int x = 0; x < n; ++x) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(words[3 * x + c], cases[x].as16) << cases[x].in;
            EXPECT_EQ(bytes[3 * x + c], cases[x].as8) << cases[x].in;
        }
    }
}

TEST(ImagefloatScanline, GetAsFloatsDividesBy65535)
{
    // Float output isn't clamped: -65535 must come out as -1 and 131070 as 2.
    const float values[] = {65535.f, 32767.5f, 0.f, 1000.f, -65535.f, 131070.f};
    const int n = 6;
    Imagefloat im(n, 1);
    for (int x = 0; x < n; ++x) {
        im.r(0, x) = values[x];
        im.g(0, x) = values[x] / 2;
        im.b(0, x) = values[x] / 4;
    }
    float floats[3 * n];
    std::uint16_t halves[3 * n];
    im.getScanline(0, floats, 32, true);
    im.getScanline(0, halves, 16, true);
    for (int x = 0; x < n; ++x) {
        for (int c = 0; c < 3; ++c) {
            // Dividing by 1, 2 and 4 mirrors how the red, green and blue samples were filled
            // above, so swapped channels would be noticed.
            const double expected = values[x] / (1 << c) / 65535.0;
            // The error allowed grows with the value; the small constant keeps the bound above
            // zero when the expected value is 0.
            EXPECT_NEAR(floats[3 * x + c], expected, 1e-7 * std::fabs(expected) + 1e-12);
            // Within half precision: a relative step of 2^-11.
            EXPECT_NEAR(halfToFloat(halves[3 * x + c]), expected, std::fabs(expected) / 2048 + 1e-12);
        }
    }
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_EQ(halves[0], 0x3C00); // 1.0
    EXPECT_EQ(halves[3], 0x3800); // 0.5
}

TEST(ImagefloatScanline, SetDecodesHalvesFloatsAndXyz)
{
    Imagefloat im(3, 1);
    // Besides ordinary numbers the row holds both infinities (0x7C00, 0xFC00), a NaN (0x7E00), the
    // smallest subnormal (0x0001) and negative zero (0x8000).
    const std::uint16_t halves[9] = {0x3C00, 0x7C00, 0x7E00, 0x3800, 0xFC00, 0x0000, 0x0001, 0x3400, 0x8000};
    im.setSampleFormat(SAMPLEFORMAT_FLOAT16);
    im.setScanline(0, halves, 16, 3);
    // Infinities become the largest finite half, 65504, with their sign, and NaN becomes 0, before
    // the factor 65535 is applied. No sample can then carry an infinity or a NaN into later
    // arithmetic.
    const double expectedHalves[9] = {65535, 65504.0 * 65535, 0, 32767.5, -65504.0 * 65535, 0,
                                      std::ldexp(1.0, -24) * 65535, 0.25 * 65535, 0};
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(sample(im, c, 0, x), expectedHalves[3 * x + c]) << x << "," << c;

    // Includes values below 0 and above 1, which have to be scaled like the others and not
    // clamped.
    const float floats[9] = {0.5f, 1.f, 0.f, -0.25f, 2.f, 1e-3f, 0.1f, 0.2f, 0.3f};
    im.setSampleFormat(SAMPLEFORMAT_FLOAT32);
    im.setScanline(0, floats, 32, 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(sample(im, i % 3, 0, i / 3), floats[i] * 65535.0);

    // XYZ: the D50 white is the sRGB white, black stays black; values unscaled.
    const float xyz[9] = {0.9642f, 1.f, 0.8249f, 0.f, 0.f, 0.f, 0.5f * 0.9642f, 0.5f, 0.5f * 0.8249f};
    // Both formats take three XYZ floats per pixel and convert them linearly, so half the white
    // gives 0.5 in each channel. Black is compared exactly, since a linear conversion of zeros
    // leaves no rounding error.
    for (int format : {SAMPLEFORMAT_LOGLUV24, SAMPLEFORMAT_LOGLUV32}) {
        im.setSampleFormat(format);
        im.setScanline(0, xyz, 32, 3);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(sample(im, c, 0, 0), 1.0, 1e-3);
            EXPECT_EQ(sample(im, c, 0, 1), 0.0);
            EXPECT_NEAR(sample(im, c, 0, 2), 0.5, 5e-4);
        }
    }

    // This class doesn't read integer rows, so the XYZ result stays. Had the floats been decoded,
    // red of the last pixel would be 0.1 * 65535, about 6553, instead of 0.5.
    im.setSampleFormat(SAMPLEFORMAT_16);
    im.setScanline(0, floats, 32, 3);
    EXPECT_NEAR(sample(im, 0, 0, 2), 0.5, 1e-4); // unchanged
}

TEST(ImageScanline, RoundTripsKeepSamples)
{
    Image16 a(9, 4);
    imagetest::fillPattern(a, 250.0);
    Image16 b(9, 4);
    // Only the receiving image needs a sample format: the getter takes its layout from its
    // arguments, the setter from this setting.
    b.setSampleFormat(SAMPLEFORMAT_16);
    std::vector<std::uint16_t> row(27);
    for (int y = 0; y < 4; ++y) {
        a.getScanline(y, row.data(), 16);
        b.setScanline(y, row.data(), 16);
    }
    Imagefloat f(9, 4);
    imagetest::fillPattern(f, 255.0);
    Imagefloat g(9, 4);
    g.setSampleFormat(SAMPLEFORMAT_FLOAT32);
    std::vector<float> frow(27);
    for (int y = 0; y < 4; ++y) {
        f.getScanline(y, frow.data(), 32, true);
        g.setScanline(y, frow.data(), 32);
    }
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) {
                // Words pass through unchanged and must match exactly. The float path divides by
                // 65535 and multiplies again, so it is allowed a rounding error.
                EXPECT_EQ(sample(b, c, y, x), sample(a, c, y, x));
                EXPECT_NEAR(sample(g, c, y, x), sample(f, c, y, x), 1e-6 * sample(f, c, y, x) + 1e-3);
            }
}

TEST(ImageScanline, RowsOutsideTheImageAndEmptyImagesAreIgnored)
{
    std::uint32_t pixels[4] = {0x00102030u, 0x00102030u, 0x00102030u, 0x00102030u};
    std::uint8_t out[12];
    std::memset(out, 0x5A, sizeof out);

    // A default-constructed image has no rows, so even row 0 is out of range, both for writing and
    // for reading.
    Image8 empty;
    empty.setScanline(0, pixels, 8, 3);
    empty.getScanline(0, out, 8);
    Imagefloat emptyFloat;
    emptyFloat.setSampleFormat(SAMPLEFORMAT_FLOAT32);
    emptyFloat.setScanline(0, pixels, 32, 3);
    emptyFloat.getScanline(0, out, 8);

    Image8 im(4, 2);
    imagetest::fillPattern(im);
    // Rows -1 and 2 are the nearest invalid ones around a height of 2. A null buffer must be
    // ignored even though row 0 exists.
    im.setScanline(-1, pixels, 8, 3);
    im.setScanline(2, pixels, 8, 3);
    im.setScanline(0, nullptr, 8, 3);
    im.getScanline(2, out, 8);
    im.getScanline(-1, out, 8);
    for (std::uint8_t v : out) {
        EXPECT_EQ(v, 0x5A);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(sample(im, 0, y, x), imagetest::pattern(0, y, x));
    EXPECT_EQ(empty.width, -1);
}

// ---- loading ------------------------------------------------------------------

namespace {

// Uses the same pattern function as the image filler, so channels, rows and columns all differ and
// a mix-up shows.
QImage patternQImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(imagetest::pattern(0, y, x), imagetest::pattern(1, y, x),
                                      imagetest::pattern(2, y, x)));
    return image;
}

// The reference is what source.pixel() returns, so the colours are compared as the picture's
// format really stores them. Pass a scale of 1 for 8-bit samples and 257 for the wider classes. A
// failed ASSERT leaves only this helper: the calling test goes on, which is why the message names
// the case.
template <typename Image>
void expectHoldsQImage(const Image& im, const QImage& source, double scale, const char* what)
{
    ASSERT_EQ(im.width, source.width()) << what;
    ASSERT_EQ(im.height, source.height()) << what;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            ASSERT_EQ(sample(im, 0, y, x), qRed(p) * scale) << what << " at " << x << "," << y;
            ASSERT_EQ(sample(im, 1, y, x), qGreen(p) * scale) << what << " at " << x << "," << y;
            ASSERT_EQ(sample(im, 2, y, x), qBlue(p) * scale) << what << " at " << x << "," << y;
        }
}

} // namespace

TEST(LoadFromQImage, ReadsEveryPixelFormatThroughItsColours)
{
    const QImage base = patternQImage(13, 7);
    const QImage::Format formats[] = {
        QImage::Format_RGB32,     QImage::Format_ARGB32,    QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGB888,    QImage::Format_BGR888,    QImage::Format_RGBA8888,
        QImage::Format_RGBX8888,  QImage::Format_Grayscale8, QImage::Format_Indexed8,
        QImage::Format_RGB16,     QImage::Format_RGB555,    QImage::Format_RGB444,
        QImage::Format_Mono,      QImage::Format_MonoLSB,   QImage::Format_RGB30,
        QImage::Format_A2BGR30_Premultiplied, QImage::Format_RGBX64, QImage::Format_Grayscale16,
    };
    for (QImage::Format format : formats) {
        // Narrow formats lose colour in this step, as RGB16 and Mono do, so the comparisons below
        // use the converted picture and not the base.
        const QImage input = base.convertToFormat(format);
        ASSERT_FALSE(input.isNull()) << format;
        Image8 im8;
        Image16 im16;
        Imagefloat imf;
        EXPECT_EQ(im8.loadFromQImage(input), IMAGEIO_SUCCESS) << format;
        EXPECT_EQ(im16.loadFromQImage(input), IMAGEIO_SUCCESS) << format;
        EXPECT_EQ(imf.loadFromQImage(input), IMAGEIO_SUCCESS) << format;
        const std::string what = "format " + std::to_string(format);
        expectHoldsQImage(im8, input, 1, what.c_str());
        // pixel() gives 8 bits per channel even for deeper formats such as RGBX64, so the expected
        // value is the 8-bit colour times 257 there too.
        expectHoldsQImage(im16, input, 257, what.c_str());
        expectHoldsQImage(imf, input, 257, what.c_str());
    }
}

TEST(LoadFromQImage, IgnoresAlphaOfA32BitPicture)
{
    // This format stores colour unmultiplied. A loader that blended or premultiplied would turn
    // the fully transparent pixel black; 10, 20, 30 have to survive.
    QImage input(2, 1, QImage::Format_ARGB32);
    input.setPixel(0, 0, qRgba(10, 20, 30, 0));
    input.setPixel(1, 0, qRgba(200, 100, 50, 128));
    Image8 im;
    ASSERT_EQ(im.loadFromQImage(input), IMAGEIO_SUCCESS);
    EXPECT_EQ(sample(im, 0, 0, 0), 10);
    EXPECT_EQ(sample(im, 2, 0, 0), 30);
    EXPECT_EQ(sample(im, 0, 0, 1), 200);
    EXPECT_EQ(sample(im, 1, 0, 1), 100);
}

TEST(LoadFromQImage, ReportsANullPictureAndAFailedAllocation)
{
    Image8 im;
    EXPECT_EQ(im.loadFromQImage(QImage()), IMAGEIO_READ_ERROR);
    EXPECT_EQ(im.width, -1);

    // Built before the limit starts, so that only the loads run short of memory.
    const QImage input = patternQImage(100, 100);
    Image8 small;
    Imagefloat smallFloat;
    {
        // The limit is tied to this scope and ends at the closing brace, which lets the later load
        // succeed. 100 x 100 pixels with three samples each need far more than 1000.
        imagetest::AllocationLimit limit(1000);
        EXPECT_EQ(small.loadFromQImage(input), IMAGEIO_READ_ERROR);
        EXPECT_EQ(smallFloat.loadFromQImage(input), IMAGEIO_READ_ERROR);
    }
    EXPECT_EQ(small.width, -1);
    EXPECT_EQ(small.height, -1);
    EXPECT_EQ(smallFloat.width, -1);
    // Once memory is there again the same call succeeds.
    EXPECT_EQ(small.loadFromQImage(input), IMAGEIO_SUCCESS);
    expectHoldsQImage(small, input, 1, "after the limit");
}

TEST(LoadFromRowBuffer, SwapsBytePairsOfWideRowsOnTheHeap)
{
    // A row of 12 MB: more than a thread's stack holds.
    const int w = 2000000;
    std::vector<unsigned char> rows(static_cast<std::size_t>(w) * 6);
    for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
            // Keeps the low 16 bits, so the values wrap and use both bytes. At x = 12345 red is
            // 382695 & 0xffff = 55015, stored as 0xD6, 0xE7; without the swap a little-endian
            // machine would read 0xE7D6.
            const unsigned v = static_cast<unsigned>((x * 31 + c * 1000) & 0xffff);
            rows[6 * static_cast<std::size_t>(x) + 2 * c] = static_cast<unsigned char>(v >> 8); // big-endian
            rows[6 * static_cast<std::size_t>(x) + 2 * c + 1] = static_cast<unsigned char>(v);
        }
    }
    Image16 im;
    im.setSampleFormat(SAMPLEFORMAT_16);
    ASSERT_EQ(im.loadFromRowBuffer(rows.data(), w, 1, true, 16), IMAGEIO_SUCCESS);
    ASSERT_EQ(im.width, w);
    // The first and last pixels catch a row that was cut short; checking a few positions avoids
    // six million assertions.
    for (int x : {0, 1, 12345, w - 1}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(sample(im, c, 0, x), (x * 31 + c * 1000) & 0xffff) << x;
        }
    }
}

TEST(LoadFromRowBuffer, ReadsRowsInTheSampleFormat)
{
    const unsigned char bytes[2 * 2 * 3] = {0, 1, 2, 3, 4, 5, 250, 251, 252, 253, 254, 255};
    Image16 im;
    im.setSampleFormat(SAMPLEFORMAT_8);
    ASSERT_EQ(im.loadFromRowBuffer(bytes, 2, 2, true, 8), IMAGEIO_SUCCESS); // no swap at 8 bits
    for (int i = 0; i < 12; ++i) {
        // Rows are packed without padding: six bytes per row, three per pixel. Index 10 is green
        // of the second pixel in the second row, so 254 must load as 254 * 257 = 65278.
        EXPECT_EQ(sample(im, i % 3, i / 6, (i / 3) % 2), bytes[i] * 257);
    }

    const float floats[6] = {0.f, 0.25f, 0.5f, 0.75f, 1.f, 2.f};
    Imagefloat f;
    f.setSampleFormat(SAMPLEFORMAT_FLOAT32);
    ASSERT_EQ(f.loadFromRowBuffer(reinterpret_cast<const unsigned char*>(floats), 1, 2, false, 32), IMAGEIO_SUCCESS);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(sample(f, i % 3, i / 3, 0), floats[i] * 65535.f);
    }
}

TEST(LoadFromRowBuffer, RejectsRowsItWouldMisreadOrOverRead)
{
    // Far larger than a 4 x 4 picture needs in any of these formats, so a refusal that fails to
    // happen still reads valid memory and shows up as a wrong result, not a crash.
    std::vector<unsigned char> rows(64 * 64 * 12);
    Image8 im8;
    EXPECT_EQ(im8.loadFromRowBuffer(rows.data(), 4, 4, false, 8), IMAGEIO_VARIANT_NOT_SUPPORTED) << "Image8 reads 32-bit pixels";
    EXPECT_EQ(im8.width, -1);
    Image16 im16;
    im16.setSampleFormat(SAMPLEFORMAT_16);
    // The bit depth must agree with the sample format. Reading words from 8-bit rows would take 24
    // bytes where a row of four pixels has only 12.
    EXPECT_EQ(im16.loadFromRowBuffer(rows.data(), 4, 4, false, 8), IMAGEIO_VARIANT_NOT_SUPPORTED);
    Imagefloat imf;
    imf.setSampleFormat(SAMPLEFORMAT_FLOAT32);
    EXPECT_EQ(imf.loadFromRowBuffer(rows.data(), 4, 4, false, 16), IMAGEIO_VARIANT_NOT_SUPPORTED);
    imf.setSampleFormat(SAMPLEFORMAT_UNKNOWN);
    EXPECT_EQ(imf.loadFromRowBuffer(rows.data(), 4, 4, false, 32), IMAGEIO_VARIANT_NOT_SUPPORTED);
    imf.setSampleFormat(SAMPLEFORMAT_FLOAT16);
    // Missing data and an empty size give a read error, apart from the code for a layout that
    // doesn't fit. The last call shows that the refusals leave the object usable.
    EXPECT_EQ(imf.loadFromRowBuffer(nullptr, 4, 4, false, 16), IMAGEIO_READ_ERROR);
    EXPECT_EQ(imf.loadFromRowBuffer(rows.data(), 0, 4, false, 16), IMAGEIO_READ_ERROR);
    EXPECT_EQ(imf.loadFromRowBuffer(rows.data(), 4, 4, false, 16), IMAGEIO_SUCCESS);
}

// ---- range scaling --------------------------------------------------------------

TEST(Imagefloat, StretchRange)
{
    Imagefloat im(3, 2);
    imagetest::fillPattern(im, 257.0);
    std::unique_ptr<Imagefloat> before(im.copy());

    // Mapping the full range onto itself must be exact, without even a rounding error.
    im.stretchRange(0.f, 65535.f);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(sample(im, c, y, x), sample(*before, c, y, x));

    im.r(0, 0) = 2048.f;
    im.g(0, 0) = 1024.f;
    im.b(0, 0) = 3072.f;
    im.r(1, 2) = 0.f;
    // Each sample becomes (v - 1024) * 65535 / 2048. The middle value 2048 gives 32767.5, and 0
    // gives -32767.5 because results below the range are not clamped.
    im.stretchRange(1024.f, 3072.f);
    EXPECT_EQ(im.r(0, 0), 32767.5f);
    EXPECT_EQ(im.g(0, 0), 0.f);
    EXPECT_EQ(im.b(0, 0), 65535.f);
    EXPECT_EQ(im.r(1, 2), -32767.5f);

    // An empty range has no scale: the samples stay as they are, no NaN appears.
    std::unique_ptr<Imagefloat> held(im.copy());
    im.stretchRange(500.f, 500.f);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(sample(im, c, y, x), sample(*held, c, y, x));

    Imagefloat empty;
    empty.stretchRange(0.f, 1.f);
    EXPECT_EQ(empty.width, -1);
}

TEST(Imagefloat, UnitRangeScalingsAreInverse)
{
    Imagefloat im(17, 3);
    imagetest::fillPattern(im, 257.0);
    im.r(0, 0) = 65535.f;
    // One sample below and one above the range: clamping in either direction would make the round
    // trip lose them.
    im.g(0, 0) = -100.f;
    im.b(0, 0) = 80000.f;
    std::unique_ptr<Imagefloat> before(im.copy());
    im.scaleToUnitRange();
    EXPECT_EQ(im.r(0, 0), 1.f);
    EXPECT_EQ(im.r(0, 1), before->r(0, 1) / 65535.f);
    im.scaleToFullRange();
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 17; ++x)
                EXPECT_NEAR(sample(im, c, y, x), sample(*before, c, y, x), 1e-6 * std::fabs(sample(*before, c, y, x)));
}

// ---- colour transforms -------------------------------------------------------------

TEST(ColorTransform, FloatRowsRunThroughTheTransform)
{
    cmsHTRANSFORM t = decodeTransform(TYPE_RGB_FLT);
    ASSERT_NE(t, nullptr);
    Imagefloat im(11, 3);
    // The library's float RGB format expects 0 to 1, so the 8-bit pattern is divided by 255.
    imagetest::fillPattern(im, 1.0 / 255.0);
    std::unique_ptr<Imagefloat> before(im.copy());
    im.applyColorTransform(t);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x)
                EXPECT_NEAR(sample(im, c, y, x), srgbDecode(sample(*before, c, y, x)), 2e-3) << c << y << x;

    // A null transform changes nothing.
    std::unique_ptr<Imagefloat> held(im.copy());
    im.applyColorTransform(nullptr);
    EXPECT_EQ(im.r(2, 10), held->r(2, 10));
    Imagefloat empty;
    // There is no result to check here: the call only has to return without touching pixel memory
    // that doesn't exist.
    empty.applyColorTransform(t);
    // Applying a transform doesn't take ownership. The test made it and deletes it after the last
    // use.
    cmsDeleteTransform(t);
}

TEST(ColorTransform, SixteenBitRowsRunThroughTheTransform)
{
    cmsHTRANSFORM t = decodeTransform(TYPE_RGB_16);
    ASSERT_NE(t, nullptr);
    Image16 im(11, 3);
    imagetest::fillPattern(im, 257.0);
    std::unique_ptr<Image16> before(im.copy());
    im.applyColorTransform(t);
    // The reference works on 0 to 1, so samples are divided by 65535, decoded and scaled back. The
    // tolerance of 150 is about 0.0023 of the range, close to the one for floats.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x)
                EXPECT_NEAR(sample(im, c, y, x), 65535.0 * srgbDecode(sample(*before, c, y, x) / 65535.0), 150.0);
    cmsDeleteTransform(t);
}

TEST(ColorTransform, FromLabReadsTheWindowAndScalesLab)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Lab to the same Lab leaves the values alone, so what the test sees is just the window and
    // the scaling done around the transform.
    cmsHTRANSFORM identity = cmsCreateTransform(lab, TYPE_Lab_FLT, lab, TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                                cmsFLAGS_NOCACHE);
    cmsCloseProfile(lab);
    ASSERT_NE(identity, nullptr);

    LabPlanes planes(6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // The planes hold Lab times 327.68. L depends on both x and y, a only on x and b only
            // on y, so a shifted or swapped offset changes a known channel.
            planes.L[y][x] = 327.68f * (10 * y + x);
            planes.a[y][x] = 327.68f * (x - 3) * 5;
            planes.b[y][x] = -327.68f * y * 7;
        }
    Imagefloat im(4, 3);
    // The offsets are left 2, top 1, so the first pixel comes from row 1, column 2: L = 12, a =
    // -5, b = -7. The window ends exactly at the right edge, 2 + 4 = 6.
    im.applyColorTransformFromLab(identity, planes, 2, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(im.r(y, x), 10 * (y + 1) + (x + 2), 1e-3);
            EXPECT_NEAR(im.g(y, x), (x + 2 - 3) * 5, 1e-3);
            EXPECT_NEAR(im.b(y, x), -(y + 1) * 7, 1e-3);
        }

    // A window reaching outside the Lab image is refused, not read.
    std::unique_ptr<Imagefloat> held(im.copy());
    // Each pair breaks one limit: 3 + 4 exceeds the width of 6, 3 + 3 exceeds the height of 5, and
    // the last two start before the first column or row.
    for (auto offset : {std::make_pair(3, 1), std::make_pair(2, 3), std::make_pair(-1, 0), std::make_pair(0, -1)}) {
        im.applyColorTransformFromLab(identity, planes, offset.first, offset.second);
        EXPECT_EQ(im.r(2, 3), held->r(2, 3));
        EXPECT_EQ(im.r(0, 0), held->r(0, 0));
    }
    cmsDeleteTransform(identity);
}

// ---- identity, copies, files, metadata ------------------------------------------------

TEST(ImageClasses, TypeNamesAndSampleSizes)
{
    Image8 a, a2;
    Image16 b;
    Imagefloat c;
    EXPECT_STREQ(a.getTypeName(), "Image8");
    EXPECT_STREQ(b.getTypeName(), "Image16");
    EXPECT_STREQ(c.getTypeName(), "Imagefloat");
    EXPECT_EQ(a.getTypeName(), a2.getTypeName()); // one text, compared by address
    EXPECT_EQ(a.getBitsPerSample(), 8);
    EXPECT_EQ(b.getBitsPerSample(), 16);
    EXPECT_EQ(c.getBitsPerSample(), 32);
    // Through the base class the call must still reach the concrete type's name.
    const ImageIO& io = c;
    EXPECT_EQ(io.getTypeName(), c.getTypeName());
}

TEST(ImageClasses, CopyIsIndependentAndFailsEmpty)
{
    Image8 im(5, 4);
    imagetest::fillPattern(im);
    std::unique_ptr<Image8> copy(im.copy());
    ASSERT_EQ(copy->width, 5);
    ASSERT_EQ(copy->height, 4);
    EXPECT_NE(copy->data, im.data);
    // Changing the original after the copy shows that no pixel memory is shared. The check of the
    // last pixel below catches a copy that stops early.
    im.r(1, 1) = 99;
    EXPECT_EQ(copy->r(1, 1), imagetest::pattern(0, 1, 1));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(sample(*copy, c, 3, 4), imagetest::pattern(c, 3, 4));

    Imagefloat big(200, 200);
    // Placed after the big image so that only the copy fails. It stays in force until the test
    // ends.
    imagetest::AllocationLimit limit(1000);
    testing::internal::CaptureStdout();
    std::unique_ptr<Imagefloat> failed(big.copy());
    const std::string printed = testing::internal::GetCapturedStdout();
    // A failed copy still returns an object, an empty one, so callers have to look at its width
    // and not for a null pointer.
    EXPECT_EQ(failed->width, -1);
    EXPECT_NE(printed.find("allocation failed"), std::string::npos);
}

TEST(ImageClasses, CopyOfAnEmptyImageIsEmptyAndQuiet)
{
    Image16 empty;
    testing::internal::CaptureStdout();
    std::unique_ptr<Image16> copy(empty.copy());
    // Nothing to copy is not a failure, so the allocation message must not be printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(copy->width, -1);
    EXPECT_EQ(copy->height, -1);
}

TEST(ImageClasses, ConstructorThatCannotAllocateLeavesAnEmptyImage)
{
    imagetest::AllocationLimit limit(1000);
    // The constructor neither throws nor reports: the size of -1 and the null data pointer are the
    // only signs of failure.
    Imagefloat f(100, 100);
    Image16 s(100, 100);
    Image8 e(100, 100);
    EXPECT_EQ(f.width, -1);
    EXPECT_EQ(s.height, -1);
    EXPECT_EQ(e.width, -1);
    EXPECT_EQ(f.data, nullptr);
}

TEST(ImageClasses, FileOperationsAnswerWithCodesAndWriteNothing)
{
    struct Case {
        const char* name;
        int result;
    };
    // The extension selects the answer without regard to case, so PNG and png agree. An unknown
    // extension and a missing one share a different code.
    const Case cases[] = {{"out.png", 5}, {"out.PNG", 5}, {"out.tiff", 5}, {"out.tif", 5},
                          {"out.jpg", 5}, {"out.jpeg", 5}, {"out.bmp", 6}, {"out", 6}};
    Imagefloat im(2, 2);
    const std::string dir = testing::TempDir();
    for (const Case& c : cases) {
        const std::string path = dir + "kx_imageclasses_" + c.name;
        EXPECT_EQ(im.saveToFile(path), c.result) << c.name;
        // Opening the path for reading must fail, which proves that no empty file was left behind
        // either.
        EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr) << c.name;
    }
    Image8 im8(2, 2);
    EXPECT_EQ(im8.saveAsPng(dir + "kx_a.png"), 5);
    EXPECT_EQ(im8.saveAsJpeg(dir + "kx_a.jpg"), 5);
    EXPECT_EQ(im8.saveAsTiff(dir + "kx_a.tif"), 5);
    EXPECT_EQ(im8.loadPng("missing.png"), 5);
    // Set to 0 beforehand to show that these calls leave both outputs alone.
    int format = 0, arrangement = 0;
    EXPECT_EQ(ImageIO::readPngSampleFormat("x.png", format, arrangement), 5);
    EXPECT_EQ(ImageIO::readTiffSampleFormat("x.tif", format, arrangement), 1);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(arrangement, 0);
    EXPECT_STREQ(imageIOResultText(IMAGEIO_VARIANT_NOT_SUPPORTED), "Image format not supported.");
    EXPECT_EQ(imageIOResultText(IMAGEIO_FILETYPE_NOT_SUPPORTED), nullptr);
}

TEST(ImageIO, SetMetadataKeepsADeepCopyWithIptcAndXmpKept)
{
    Imagefloat im(1, 1);
    EXPECT_EQ(im.getMetadataRoot(), nullptr);
    {
        // The source directory is destroyed at the end of this block, before the stored one is
        // examined, so a shallow copy would be caught. Tag 700 is listed twice and both entries
        // have to survive.
        auto root = directoryWith({271, 33723, 700, 306, 700});
        im.setMetadata(root.get());
        EXPECT_NE(im.getMetadataRoot(), root.get());
    }
    const kxexif::TagDirectory* held = im.getMetadataRoot();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->entryCount(), 5);
    EXPECT_EQ(held->parent(), nullptr);
    for (int i = 0; i < held->entryCount(); ++i) {
        const int id = held->entryAt(i)->id();
        // 33723 is the IPTC tag and 700 the XMP tag; the others must not be marked.
        EXPECT_EQ(held->entryAt(i)->isKept(), id == 33723 || id == 700) << id;
    }

    auto second = directoryWith({1, 2});
    // A second call replaces the stored directory and doesn't merge: two entries remain, not
    // seven.
    im.setMetadata(second.get());
    ASSERT_NE(im.getMetadataRoot(), nullptr);
    EXPECT_EQ(im.getMetadataRoot()->entryCount(), 2);
    EXPECT_NE(im.getMetadataRoot()->tagById(2), nullptr);

    im.setMetadataWithChanges(second.get(), {{"Exif.Photo.UserComment", "x"}}, {});
    EXPECT_EQ(im.getMetadataRoot()->entryCount(), 2);

    im.setMetadata(nullptr);
    EXPECT_EQ(im.getMetadataRoot(), nullptr);
}

TEST(ImageIO, ProfileBytesAreCopied)
{
    Image8 im;
    const char bytes[4] = {'a', 'c', 's', 'p'};
    im.setProfileBytes(bytes, 4);
    ASSERT_NE(im.getProfileBytes(), nullptr);
    EXPECT_NE(im.getProfileBytes(), bytes);
    EXPECT_EQ(std::memcmp(im.getProfileBytes(), bytes, 4), 0);
    EXPECT_EQ(im.getProfileByteCount(), 4);
    im.setProfileBytes(nullptr, 7);
    EXPECT_EQ(im.getProfileBytes(), nullptr);
    EXPECT_EQ(im.getProfileByteCount(), 7);

    int length = -1;
    // The outputs start as -1 and a non-null pointer, so the checks prove that the call overwrites
    // both when no profile was loaded. The bytes set above don't count as a loaded profile.
    char* loaded = const_cast<char*>(bytes);
    im.getLoadedProfileBytes(length, loaded);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(im.getEmbeddedProfile(), nullptr);
    EXPECT_EQ(im.getSampleFormat(), SAMPLEFORMAT_UNKNOWN);
    im.setSampleFormat(SAMPLEFORMAT_8);
    im.setSampleArrangement(SAMPLEARRANGEMENT_INTERLEAVED);
    // Compared with plain numbers to pin the constants' values, not only the round trip through
    // the setters.
    EXPECT_EQ(im.getSampleFormat(), 1);
    EXPECT_EQ(im.getSampleArrangement(), 1);
}
