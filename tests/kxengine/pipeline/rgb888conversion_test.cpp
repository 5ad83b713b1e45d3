// The float result's bytes: the per-sample formula at its defining points,
// and whole rows and pictures giving exactly the formula's bytes.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/core/blockpool.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/pipeline/rgb888conversion.h"

using namespace kxengine;

namespace {

// A float sample and the byte it must become.
struct ByteCase {
    float value;
    int expected;
};

// The formula written out as given: trunc, low 16 bits, + 128, (u - u>>8)>>8.
int referenceByte(float v)
{
    // The range check comes first because converting a float beyond int's range to int is
    // undefined. NaN fails both comparisons and falls through to 0.
    if (v > 65535.f) {
        return 255;
    }
    if (v > 0.f) {
        // With 128 the sum is 256, less 1 is 255, and the shift gives 0; with 129 it is 257 - 1 =
        // 256, which gives 1. At the top, 65535 gives 65663 - 256 = 65407 and so 255.
        const int u = (static_cast<int>(v) & 0xffff) + 128;
        return (u - (u >> 8)) >> 8;
    }
    return 0;
}

} // namespace

TEST(Rgb888Conversion, FormulaAtItsPoints)
{
    // The pairs sit on both sides of a step: 385 gives 513 - 2 = 511 and so 1, 386 gives 512 and
    // so 2. 128.9 is cut to 128 before the formula and stays 0, where rounding would give 1.
    const ByteCase cases[] = {
        {65535.f, 255},
        {65535.5f, 255},
        {1e30f, 255},
        {std::numeric_limits<float>::infinity(), 255},
        {0.f, 0},
        {-0.f, 0},
        {-1.f, 0},
        {-1e30f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {128.f, 0},
        {128.9f, 0},
        {129.f, 1},
        {257.f, 1},
        {385.f, 1},
        {386.f, 2},
        {32767.f, 127},
        {65406.f, 254},
        {65408.f, 255},
    };
    for (const ByteCase& c : cases) {
        EXPECT_EQ(rgb888Byte(c.value), c.expected) << c.value;
    }
}

TEST(Rgb888Conversion, IntegerSamplesRoundToTheNearestOf257)
{
    // 257 is odd, so no integer lies exactly halfway between two multiples and lround's rule for
    // ties doesn't matter. 65535 / 257 is exactly 255.
    for (int v = 0; v <= 65535; ++v) {
        ASSERT_EQ(rgb888Byte(static_cast<float>(v)), static_cast<int>(std::lround(v / 257.0))) << v;
    }
}

TEST(Rgb888Conversion, RowWriterGivesTheFormulaBytes)
{
    // Every integer level and half level, the specials, and values beyond.
    std::vector<float> values;
    for (int v = -2; v <= 65540; ++v) {
        values.push_back(static_cast<float>(v));
        values.push_back(static_cast<float>(v) + 0.5f);
    }
    values.push_back(std::numeric_limits<float>::quiet_NaN());
    values.push_back(std::numeric_limits<float>::infinity());
    values.push_back(-std::numeric_limits<float>::infinity());
    // Beyond int's range, so a conversion before the range check would show.
    values.push_back(3e9f);
    const int n = static_cast<int>(values.size());
    // Green runs backwards and blue is shuffled, so a writer that swaps channels or lanes gives
    // wrong bytes.
    std::vector<float> green(values.rbegin(), values.rend());
    std::vector<float> blue(n);
    for (int i = 0; i < n; ++i) {
        // n is 131090, which shares no factor with 7919, so blue takes each entry exactly once.
        // The largest product is about 1.04e9 and fits an int.
        blue[i] = values[(i * 7919) % n];
    }
    std::vector<LaneWidth> widths{LaneWidth::Sse};
    // The AVX2 writer is tried only where the processor can run it; the SSE one is tested on each
    // machine.
    if (avx2Available()) {
        widths.push_back(LaneWidth::Avx2);
    }
    // Every lane count's groups and tails, from several starts in the lists.
    for (const LaneWidth lanes : widths) {
        // The counts leave 2, 1, 7 and 5 samples over groups of eight and 2, 1, 3 and 1 over
        // groups of four. Moving the start also changes the alignment of the inputs.
        for (const int start : {0, 1, 3, 5}) {
            const int count = n - start;
            SCOPED_TRACE(::testing::Message() << "lanes " << static_cast<int>(lanes) << " start " << start);
            // One byte more than the row needs. It must still hold 0xab afterwards, or a vector
            // store has run past the end.
            std::vector<unsigned char> row(3 * count + 1, 0xab);
            writeRgb888Row(values.data() + start, green.data() + start, blue.data() + start, count, row.data(), lanes);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(row[3 * i], referenceByte(values[start + i])) << values[start + i];
                ASSERT_EQ(row[3 * i + 1], referenceByte(green[start + i])) << green[start + i];
                ASSERT_EQ(row[3 * i + 2], referenceByte(blue[start + i])) << blue[start + i];
            }
            EXPECT_EQ(row[3 * count], 0xab) << "wrote past the row";
        }
    }
}

TEST(Rgb888Conversion, PictureHasTheSizeFormatAndPixelBytes)
{
    Imagefloat image(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Multiples of 257 give the bytes x + 10 * y exactly, so a swapped row or column is
            // visible in red. Blue is -5, 295 and 595 by row, which gives 0, 1 and 2.
            image.r(y, x) = 257.f * (x + 10 * y);
            image.g(y, x) = 65535.f - 1000.f * x;
            image.b(y, x) = -5.f + 300.f * y;
        }
    }
    const QImage picture = toRgb888Image(image);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.width(), 5);
    EXPECT_EQ(picture.height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            EXPECT_EQ(qRed(pixel), referenceByte(image.r(y, x)));
            EXPECT_EQ(qGreen(pixel), referenceByte(image.g(y, x)));
            EXPECT_EQ(qBlue(pixel), referenceByte(image.b(y, x)));
        }
    }
}

TEST(Rgb888Conversion, EmptyImageGivesANullPicture)
{
    // A default-constructed image, with no size given.
    const Imagefloat empty;
    EXPECT_TRUE(toRgb888Image(empty).isNull());
}

TEST(Rgb888Conversion, ALargePictureLivesInAPooledBlockUntilItsLastCopyGoes)
{
    // 2901 x 2000: over the pool's smallest block, rows with padding.
    const int width = 2901;
    const int height = 2000;
    Imagefloat image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.r(y)[x] = static_cast<float>((x * 37 + y) % 65536);
            image.g(y)[x] = static_cast<float>((x + y * 11) % 65536);
            image.b(y)[x] = static_cast<float>((x * y) % 65536);
        }
    }
    // Made before this test gives the pool a limit, as the reference for the pooled picture.
    const QImage plain = toRgb888Image(image);
    ASSERT_FALSE(plain.isNull());

    // A kept block of garbage, larger than the picture.
    const std::size_t block = 3 * sizeof(float) * std::size_t(width) * height;
    blockpool::setLimit(2 * block);
    void* kept = blockpool::obtain(block);
    ASSERT_NE(kept, nullptr);
    // The fill leaves a block full of 0xa5 for the conversion to pick up, so bytes it doesn't
    // write itself can't pass for zeros.
    std::memset(kept, 0xa5, block);
    blockpool::giveBack(kept, block);
    {
        QImage pooled = toRgb888Image(image);
        // The same address shows that the pixels lie in the kept block, not in fresh memory.
        EXPECT_EQ(pooled.constBits(), static_cast<const uchar*>(kept));
        EXPECT_EQ(blockpool::statistics().keptBlocks, 0u);
        const QImage copy = pooled;
        // QImage shares its data between copies, so emptying this one leaves the block in use
        // through copy.
        pooled = QImage();
        EXPECT_EQ(blockpool::statistics().keptBlocks, 0u) << "a copy still holds it";
        EXPECT_EQ(copy, plain);
        for (int y = 0; y < height; y += 499) {
            const uchar* row = copy.constScanLine(y);
            // The comparison of the pictures doesn't cover padding, so it is read here byte by
            // byte, on rows 0, 499, 998, 1497 and 1996.
            for (int k = 3 * width; k < copy.bytesPerLine(); ++k) {
                EXPECT_EQ(row[k], 0) << "padding of row " << y;
            }
        }
    }
    EXPECT_EQ(blockpool::statistics().keptBlocks, 1u) << "back with the last copy";
    // The pool's limit holds beyond this test, so it is set to 0 at the end.
    blockpool::setLimit(0);
}
