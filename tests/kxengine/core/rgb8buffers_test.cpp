// 8-bit RGB buffer helpers, against slow references and their identities.
#include "kxengine/core/rgb8buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kxengine;

namespace {

using Buffer = std::vector<unsigned char>;

// Byte i is (37 * i + 11) mod 256, so the first pixel is 11, 48, 85. As 37 is odd, values repeat
// only after 256 bytes, and a misplaced pixel or swapped channel shows up.
Buffer pattern(int w, int h)
{
    Buffer b(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<unsigned char>((i * 37 + 11) % 256);
    }
    return b;
}

// Takes the row before the column. In a picture 5 wide, row 1 and column 2 give byte (5 + 2) * 3 =
// 21.
const unsigned char* pixel(const Buffer& b, int w, int y, int x) { return &b[(std::size_t(y) * w + x) * 3]; }

} // namespace

TEST(Rgb8BuffersTest, QuarterTurnsAgainstReference)
{
    // Far from square, so mixing up width and height cannot go unnoticed.
    const int w = 70, h = 3;
    const Buffer source = pattern(w, h);
    Buffer turned = source;
    int tw = w, th = h;
    // The turn works in the buffer itself and updates the sizes through its arguments: 70x3
    // becomes 3x70.
    ASSERT_TRUE(rotateRgb8(turned.data(), tw, th, 90));
    ASSERT_EQ(tw, h);
    ASSERT_EQ(th, w);
    // A clockwise turn takes new (y, x) from old (h - 1 - x, y), so the new top left pixel is the
    // old bottom left one, row 2, column 0.
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            ASSERT_EQ(std::memcmp(pixel(turned, tw, y, x), pixel(source, w, h - 1 - x, y), 3), 0);
    // The opposite turn starts from the swapped sizes and must restore both the bytes and the 70x3
    // shape.
    ASSERT_TRUE(rotateRgb8(turned.data(), tw, th, 270));
    EXPECT_EQ(turned, source);
    EXPECT_EQ(tw, w);
}

TEST(Rgb8BuffersTest, OtherAnglesAndIdentities)
{
    const int w = 5, h = 4;
    const Buffer source = pattern(w, h);
    Buffer b = source;
    int bw = w, bh = h;
    rotateRgb8(b.data(), bw, bh, 0);
    EXPECT_EQ(b, source);

    // Any other angle is a half turn, which equals mirror plus flip.
    Buffer half = source;
    rotateRgb8(half.data(), bw, bh, 45);
    Buffer both = source;
    mirrorRgb8(both.data(), w, h);
    flipRgb8(both.data(), w, h);
    EXPECT_EQ(half, both);
    EXPECT_EQ(bw, w);
    // Checks the half turn directly as well, since mirror and flip could share an error: new (0,
    // 0) must be old (3, 4).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(std::memcmp(pixel(half, w, y, x), pixel(source, w, h - 1 - y, w - 1 - x), 3), 0);

    mirrorRgb8(b.data(), w, h);
    mirrorRgb8(b.data(), w, h);
    flipRgb8(b.data(), w, h);
    flipRgb8(b.data(), w, h);
    EXPECT_EQ(b, source);
    // A width of zero or a negative height must leave the buffer untouched.
    mirrorRgb8(b.data(), 0, h);
    flipRgb8(b.data(), w, -1);
    EXPECT_EQ(b, source);
}

TEST(Rgb8BuffersTest, NearestResampling)
{
    // Shrinks across and grows down in one call, so both directions are covered.
    const int sw = 7, sh = 5, dw = 3, dh = 9;
    const Buffer source = pattern(sw, sh);
    Buffer dest(std::size_t(dw) * dh * 3, 0);
    resampleRgb8Nearest(source.data(), sw, sh, dest.data(), dw, dh);
    // The source index is rounded down: the last column reads 2 * 7 / 3 = 4 and the last row 8 * 5
    // / 9 = 4, both inside the source.
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            ASSERT_EQ(std::memcmp(pixel(dest, dw, y, x), pixel(source, sw, y * sh / dh, x * sw / dw), 3), 0);
}

TEST(Rgb8BuffersTest, BilinearResampling)
{
    // Same size is the identity; a flat picture stays flat.
    const Buffer source = pattern(6, 4);
    Buffer same(source.size());
    resampleRgb8Bilinear(source.data(), 6, 4, same.data(), 6, 4);
    EXPECT_EQ(same, source);

    const Buffer flat(2 * 2 * 3, 77);
    Buffer up(5 * 3 * 3, 0);
    resampleRgb8Bilinear(flat.data(), 2, 2, up.data(), 5, 3);
    EXPECT_EQ(up, Buffer(up.size(), 77));

    // Two pixels 0 and 200 stretched to four: positions 0, 0.5, 1, 1.5.
    const Buffer ramp = {0, 0, 0, 200, 100, 50};
    // Filled with 1 so that an unwritten byte would show. The second pixel lies halfway and gets
    // 100, 50, 25. The last, at 1.5, has no right neighbour and repeats the edge pixel.
    Buffer wide(4 * 3, 1);
    resampleRgb8Bilinear(ramp.data(), 2, 1, wide.data(), 4, 1);
    EXPECT_EQ(wide, (Buffer{0, 0, 0, 100, 50, 25, 200, 100, 50, 200, 100, 50}));
}

TEST(Rgb8BuffersTest, ReversedWrites)
{
    unsigned char bytes[32] = {};
    unsigned char* cursor = bytes;
    // Writes the three values last to first, then a zero byte. The cursor moves past all four
    // bytes, and the returned pointer is the address of the zero.
    unsigned char* zero = putReversedBytes(cursor, 1, 2, 3);
    EXPECT_EQ(zero, bytes + 3);
    EXPECT_EQ(cursor, bytes + 4);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[2], 1);

    // Puts a non-zero byte where the terminator belongs, after 4 bytes and three floats, so the
    // check below proves that the zero was written.
    bytes[4 + 12] = 0xff;
    zero = putReversedFloats(cursor, 1.f, 2.f, 3.f);
    EXPECT_EQ(zero, bytes + 4 + 12);
    EXPECT_EQ(*zero, 0);
    float f[3];
    std::memcpy(f, bytes + 4, sizeof f);
    EXPECT_EQ(f[0], 3.f);
    EXPECT_EQ(f[2], 1.f);

    unsigned char big[32] = {};
    cursor = big;
    zero = putReversedDoubles(cursor, 1.5, 2.5, 3.5);
    // Three doubles take 24 bytes and the zero one more. The first argument ends up last, at
    // offset 16.
    EXPECT_EQ(cursor, big + 25);
    double d;
    std::memcpy(&d, big + 16, sizeof d);
    EXPECT_EQ(d, 1.5);
}
