/*
 * Compares region extraction from the three image classes with a slow reference built on a plain
 * picture of doubles. A test fills an image, reads it back into that picture, applies turn,
 * mirror, block mean, white balance and clamp in simple loops, and then checks the target pixel by
 * pixel. The region mapping is tested on its own, because the block-sampling reference takes its
 * starting corner from it. Extraction delivers the turned region without mirroring it, so a test
 * that wants the displayed picture flips the target afterwards. Small hand-checked cases cover
 * edges, clamping and unusable input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imagetestsupport.h"
#include "kxengine/colour/whitebalance.h"
#include "kxengine/iimage.h"
#include "kxengine/params/coarsetransformsettings.h"

using namespace kxengine;
using imagetest::sample;

namespace {

// Negative, so no clamped result can equal it: a pixel that still holds it was not written.
const float sentinel = -12345.f;

// A three-channel picture of doubles: the slow, plain side of every comparison.
struct Pic {
    int w = 0;
    int h = 0;
    std::vector<std::array<double, 3>> px;
    // The width is widened before the multiplication, so the product is not formed in int.
    Pic(int w, int h) : w(w), h(h), px(static_cast<std::size_t>(w) * h) {}
    // Row first, then column, in the same order as the image accessors.
    std::array<double, 3>& at(int y, int x) { return px[static_cast<std::size_t>(y) * w + x]; }
    const std::array<double, 3>& at(int y, int x) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// Works from the samples as the image stores them, so both sides of a comparison start from the
// same numbers. The widening to double is exact.
template <typename Image>
Pic picOf(const Image& im)
{
    Pic p(im.width, im.height);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            for (int c = 0; c < 3; ++c)
                p.at(y, x)[c] = sample(im, c, y, x);
    return p;
}

// One clockwise quarter turn: the new top row is the old left column read upwards.
Pic turnClockwise(const Pic& in)
{
    // The sides swap. For a picture 4 wide and 2 high, out row 3, column 0 reads in row 2 - 1 - 0
    // = 1, column 3.
    Pic out(in.h, in.w);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            out.at(y, x) = in.at(in.h - 1 - x, y);
    return out;
}

// Takes its picture by value and turns it one quarter at a time; zero quarters return it
// unchanged.
Pic turn(Pic p, int quarters)
{
    for (int i = 0; i < quarters; ++i) {
        p = turnClockwise(p);
    }
    return p;
}

// Looks only at the two flip bits and works on the axes of the picture it is given. It has to
// follow the turn: done before a quarter turn, a horizontal flip would show up as a vertical one.
Pic mirror(Pic p, int mask)
{
    Pic out = p;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const int sx = (mask & TRANSFORM_FLIP_HORIZONTAL) ? p.w - 1 - x : x;
            const int sy = (mask & TRANSFORM_FLIP_VERTICAL) ? p.h - 1 - y : y;
            out.at(y, x) = p.at(sy, sx);
        }
    return out;
}

// The picture as displayed under a mask: turned, then mirrored.
Pic displayed(const Pic& stored, int mask) { return mirror(turn(stored, mask & 3), mask); }

struct Multipliers {
    double m[3];
};

Multipliers referenceMultipliers(const WhiteBalanceModel& wb)
{
    // Written as a negated comparison so that NaN takes this branch too, along with negative
    // temperatures.
    if (!(wb.temperature >= 0)) {
        return {{1, 1, 1}};
    }
    double mr, mg, mb;
    wb.multipliersFromTemperature(wb.temperature, wb.green, wb.equal, mr, mg, mb);
    // The model's multipliers are inverted and then divided by their weighted sum. As 0.299 * r +
    // 0.587 * g + 0.114 * b over lum is 1, a grey pixel keeps its luminance whatever the
    // temperature.
    const double r = 1 / mr, g = 1 / mg, b = 1 / mb;
    const double lum = 0.299 * r + 0.587 * g + 0.114 * b;
    return {{r / lum, g / lum, b / lum}};
}

// Integer sources are limited to 0 to 65535, float sources only from below. With 0.0 as the first
// argument of std::max, NaN also comes out as 0.
double clampFor(double v, bool integer)
{
    if (integer) {
        return std::min(65535.0, std::max(0.0, v));
    }
    return std::max(0.0, v);
}

void fillTarget(Imagefloat& t, float v)
{
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            for (int c = 0; c < 3; ++c)
                imagetest::setSample(t, c, y, x, v);
}

// What the standard image source does after extractRegion.
void mirrorTarget(Imagefloat& t, int mask)
{
    // The flip bits affect which stored pixels extraction reads, but the target arrives unflipped.
    // These flips complete the displayed picture.
    if (mask & TRANSFORM_FLIP_HORIZONTAL) {
        t.hflip();
    }
    if (mask & TRANSFORM_FLIP_VERTICAL) {
        t.vflip();
    }
}

// The tolerance grows with the value: at 65535 it is about 0.2, at the sentinel about 0.04. A
// failing ASSERT leaves this helper only, so the calling loop goes on with its next case.
void expectNearPic(const Imagefloat& got, const Pic& want, const std::string& what)
{
    ASSERT_EQ(got.width, want.w) << what;
    ASSERT_EQ(got.height, want.h) << what;
    for (int y = 0; y < want.h; ++y)
        for (int x = 0; x < want.w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double e = want.at(y, x)[c];
                ASSERT_NEAR(sample(got, c, y, x), e, 3e-6 * std::fabs(e) + 1e-3)
                    << what << " at row " << y << " col " << x << " channel " << c;
            }
}

// Per image class: the factor that brings samples to the 16-bit range, whether results are cut at
// 65535, and a name for messages. For 8 bits the factor is 257, as 255 * 257 = 65535.
template <typename Image>
struct Traits;
template <>
struct Traits<Image8> {
    static constexpr double scale = 257;
    static constexpr bool integer = true;
    static const char* name() { return "Image8"; }
};
template <>
struct Traits<Image16> {
    static constexpr double scale = 1;
    static constexpr bool integer = true;
    static const char* name() { return "Image16"; }
};
template <>
struct Traits<Imagefloat> {
    static constexpr double scale = 1;
    static constexpr bool integer = false;
    static const char* name() { return "Imagefloat"; }
};

template <typename Image>
void fillSource(Image& im)
{
    // Float and 16-bit sources get values beyond the 8-bit grid, some above 65535.
    const double scale = Traits<Image>::scale == 257 ? 1.0 : 260.0;
    imagetest::fillPattern(im, scale);
}

WhiteBalanceModel testWhiteBalance() { return WhiteBalanceModel(4300.0, 1.12, 1.0, "Camera"); }

// ---- skip 1: the region of the displayed picture, white-balanced ----------------

template <typename Image>
void checkSkipOneEveryMask(int W, int H)
{
    Image im(W, H);
    fillSource(im);
    const Pic stored = picOf(im);
    const WhiteBalanceModel wb = testWhiteBalance();
    const Multipliers mul = referenceMultipliers(wb);

    // The low two bits count quarter turns, and running to 15 combines each count with every
    // setting of the two bits above.
    for (int mask = 0; mask < 16; ++mask) {
        const Pic shown = displayed(stored, mask);
        // Regions are given in the displayed picture. The third reaches column 4 and row 3, and
        // quarter turns swap the sides, so W and H must both be at least 5. The last leaves one
        // column free on either side, two rows above and one below.
        const PreviewRegion regions[] = {{0, 0, shown.w, shown.h, 1}, {1, 1, 3, 2, 1}, {2, 0, 3, 4, 1},
                                         {1, 2, shown.w - 2, shown.h - 3, 1}};
        for (const PreviewRegion& region : regions) {
            Imagefloat target(region.width, region.height);
            fillTarget(target, sentinel);
            // Extraction has to come before the flips, since it fills the target in unflipped
            // order.
            im.extractRegion(wb, mask, &target, region);
            mirrorTarget(target, mask);
            // The clamp comes last, after scale and multiplier, so an integer sample is cut only
            // if its balanced value leaves the range.
            Pic want(region.width, region.height);
            for (int y = 0; y < region.height; ++y)
                for (int x = 0; x < region.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        want.at(y, x)[c] = clampFor(shown.at(region.y + y, region.x + x)[c] * Traits<Image>::scale *
                                                        mul.m[c],
                                                    Traits<Image>::integer);
            expectNearPic(target, want,
                          std::string(Traits<Image>::name()) + " mask " + std::to_string(mask) + " region " +
                              std::to_string(region.x) + "," + std::to_string(region.y));
        }
    }
}

// ---- skip s: block means in the stored picture, then turned ------------------------

// Lines run down the stored rows from sy1, pixels along the stored columns
// from sx1; a source column past the right edge is the last column.
Pic blockMeans(const Pic& stored, int sx1, int sy1, int s, int lines, int pixels, const Multipliers& mul,
               double scale, bool integer)
{
    Pic out(pixels, lines);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < pixels; ++j) {
            // Computed in 64 bits because line number times step can exceed int for large steps.
            const long long sy = sy1 + static_cast<long long>(i) * s;
            if (sy >= stored.h) {
                out.at(i, j) = {sentinel, sentinel, sentinel};
                continue;
            }
            // Columns behave differently from rows: past the right edge the last column is used.
            // For a width of 7 and step 2, pixel 4 starts at 8 and is moved to 6.
            const int sx = static_cast<int>(std::min<long long>(sx1 + static_cast<long long>(j) * s, stored.w - 1));
            // Blocks shrink at the borders. In a 5 by 5 picture with step 2, the block at row 4,
            // column 4 is a single pixel.
            const int rows = std::min<int>(s, stored.h - static_cast<int>(sy));
            const int cols = std::min(s, stored.w - sx);
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int by = 0; by < rows; ++by)
                    for (int bx = 0; bx < cols; ++bx)
                        sum += stored.at(static_cast<int>(sy) + by, sx + bx)[c];
                // Divides by the pixels really summed, not by s * s, so cut blocks do not turn
                // darker. Clamping follows the averaging.
                out.at(i, j)[c] = clampFor(sum / (rows * cols) * scale * mul.m[c], integer);
            }
        }
    return out;
}

// One sampling setup, described for the unrotated picture. The test swaps picture and target sides
// for odd quarter turns.
struct SkipCase {
    const char* name;
    int w, h;     // stored picture
    int skip;
    int tw, th;   // target as displayed for an even rotation (swapped for odd ones)
};

const SkipCase skipCases[] = {
    {"full blocks", 5, 5, 2, 2, 2},
    {"blocks cut by the right and bottom edges", 5, 5, 2, 3, 3},
    {"reduced copy of a wide picture", 11, 7, 3, 3, 2},
    {"target wider and taller than the picture", 7, 5, 2, 6, 4},
    {"skip larger than the picture", 3, 2, 4, 2, 2},
    {"many tiles", 800, 131, 3, 270, 45},
};

template <typename Image>
void checkBlockSamplingEveryMask()
{
    const WhiteBalanceModel wb = testWhiteBalance();
    const Multipliers mul = referenceMultipliers(wb);
    for (const SkipCase& sc : skipCases) {
        Image im(sc.w, sc.h);
        fillSource(im);
        const Pic stored = picOf(im);
        for (int mask = 0; mask < 16; ++mask) {
            const int rotation = mask & 3;
            const bool odd = rotation & 1;
            const int tw = odd ? sc.th : sc.tw;
            const int th = odd ? sc.tw : sc.th;
            // Always the whole picture, with the sides as displayed.
            const PreviewRegion region(0, 0, odd ? sc.h : sc.w, odd ? sc.w : sc.h, sc.skip);
            Imagefloat target(tw, th);
            fillTarget(target, sentinel);
            im.extractRegion(wb, mask, &target, region);

            int sx1, sy1, sx2, sy2;
            // Only the start corner is used. The mapping has its own test, so sharing it here does
            // not leave it unchecked.
            transformRegion(im, region, mask, sx1, sy1, sx2, sy2);
            // Lines follow stored rows, which become target columns after an odd turn. A 6 by 4
            // case then has a target 4 wide and 6 high, still with 4 lines of 6 pixels.
            const int lines = odd ? tw : th;
            const int pixels = odd ? th : tw;
            const Pic lineImage = blockMeans(stored, sx1, sy1, sc.skip, lines, pixels, mul, Traits<Image>::scale,
                                             Traits<Image>::integer);
            // Turned but not mirrored, because this test does not flip the target after
            // extraction.
            expectNearPic(target, turn(lineImage, rotation),
                          std::string(Traits<Image>::name()) + " " + sc.name + " mask " + std::to_string(mask));
        }
    }
}

} // namespace

// ---- the transform mask and the region mapping -------------------------------------

TEST(TransformRegion, CoversExactlyTheStoredPixelsUnderTheRegion)
{
    const int W = 6, H = 4;
    // Stored picture whose samples name their own position.
    Pic stored(W, H);
    // Each sample holds its own stored column and row, so after turning and mirroring a displayed
    // pixel still tells where it came from.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            stored.at(y, x) = {static_cast<double>(x), static_cast<double>(y), 0};
    // Serves only to give the mapping its width and height; the pixels are not filled.
    Image8 im(W, H);
    for (int mask = 0; mask < 16; ++mask) {
        const Pic shown = displayed(stored, mask);
        // Tries every start position with odd region sizes that still fit, which keeps the number
        // of combinations small.
        for (int rx = 0; rx < shown.w; ++rx)
            for (int ry = 0; ry < shown.h; ++ry)
                for (int rw = 1; rx + rw <= shown.w; rw += 2)
                    for (int rh = 1; ry + rh <= shown.h; rh += 2) {
                        // Collects the smallest box of stored positions under the region. The
                        // mapped ends are exclusive, hence the + 1 in the checks below.
                        int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
                        for (int y = ry; y < ry + rh; ++y)
                            for (int x = rx; x < rx + rw; ++x) {
                                minX = std::min(minX, static_cast<int>(shown.at(y, x)[0]));
                                maxX = std::max(maxX, static_cast<int>(shown.at(y, x)[0]));
                                minY = std::min(minY, static_cast<int>(shown.at(y, x)[1]));
                                maxY = std::max(maxY, static_cast<int>(shown.at(y, x)[1]));
                            }
                        int sx1, sy1, sx2, sy2;
                        transformRegion(im, PreviewRegion(rx, ry, rw, rh, 1), mask, sx1, sy1, sx2, sy2);
                        ASSERT_EQ(sx1, minX) << "mask " << mask;
                        ASSERT_EQ(sy1, minY) << "mask " << mask;
                        ASSERT_EQ(sx2, maxX + 1) << "mask " << mask;
                        ASSERT_EQ(sy2, maxY + 1) << "mask " << mask;
                    }
    }
}

TEST(TransformRegion, RaisesANegativeStartToZeroAndNeverWraps)
{
    Image8 im(6, 4);
    int sx1, sy1, sx2, sy2;
    // The end is computed from the original start, not the raised one: -2 + 4 = 2 and -3 + 4 = 1.
    transformRegion(im, PreviewRegion(-2, -3, 4, 4, 1), 0, sx1, sy1, sx2, sy2);
    EXPECT_EQ(sx1, 0);
    EXPECT_EQ(sy1, 0);
    EXPECT_EQ(sx2, 2);
    EXPECT_EQ(sy2, 1);
    // With mask 8 over the whole picture the start stays at column 0.
    transformRegion(im, PreviewRegion(0, 0, 6, 4, 1), TRANSFORM_FLIP_HORIZONTAL, sx1, sy1, sx2, sy2);
    EXPECT_EQ(sx1, 0);
    EXPECT_EQ(sx2, 6);
    // Extreme regions saturate rather than wrap around into the picture.
    transformRegion(im, PreviewRegion(INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1), 0, sx1, sy1, sx2, sy2);
    // The start plus the width would exceed int, so both ends stay at INT_MAX.
    EXPECT_EQ(sx1, INT_MAX);
    EXPECT_EQ(sx2, INT_MAX);
    transformRegion(im, PreviewRegion(INT_MIN, 0, INT_MAX, 4, 1), TRANSFORM_ROTATE_90, sx1, sy1, sx2, sy2);
    // Checks the sign only: a wrapped sum would show as a negative start row.
    EXPECT_GE(sy1, 0);
}

TEST(PreviewRegion, KeepsItsFields)
{
    // Five different values, so swapped constructor arguments would be noticed.
    const PreviewRegion region(3, 4, 50, 60, 2);
    EXPECT_EQ(region.x, 3);
    EXPECT_EQ(region.y, 4);
    EXPECT_EQ(region.getWidth(), 50);
    EXPECT_EQ(region.getHeight(), 60);
    EXPECT_EQ(region.getSkip(), 2);
}

// ---- extractRegion ------------------------------------------------------------------

TEST(ExtractRegion, SkipOneMatchesTheDisplayedPictureUnderEveryMask)
{
    checkSkipOneEveryMask<Image8>(7, 5);
    checkSkipOneEveryMask<Image16>(7, 5);
    checkSkipOneEveryMask<Imagefloat>(7, 5);
    // Larger than one tile of the quarter-turn writer in both directions.
    checkSkipOneEveryMask<Image8>(300, 37);
    checkSkipOneEveryMask<Imagefloat>(37, 300);
}

TEST(ExtractRegion, BlockSamplingMatchesTurnedBlockMeansUnderEveryMask)
{
    checkBlockSamplingEveryMask<Image8>();
    checkBlockSamplingEveryMask<Image16>();
    checkBlockSamplingEveryMask<Imagefloat>();
}

TEST(ExtractRegion, QuarterTurnOfASmallPicture)
{
    // Mask 1, 4 × 2 picture: target row 0 is the stored left column read upwards.
    Image8 im(4, 2);
    imagetest::fillPattern(im);
    Imagefloat target(2, 4);
    im.extractRegion(WhiteBalanceModel(), TRANSFORM_ROTATE_90, &target, PreviewRegion(0, 0, 2, 4, 1));
    // Target row 0 holds stored rows 1 and 0 of column 0, and target row 3 starts with row 1 of
    // column 3. Exact comparison works because 257 times a sample is a whole number of at most
    // 65535: in channel 0, row 1, column 0, 11 * 257 = 2827.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(sample(target, c, 0, 0), 257.0 * imagetest::pattern(c, 1, 0));
        EXPECT_EQ(sample(target, c, 0, 1), 257.0 * imagetest::pattern(c, 0, 0));
        EXPECT_EQ(sample(target, c, 3, 0), 257.0 * imagetest::pattern(c, 1, 3));
    }
}

TEST(ExtractRegion, PixelsPastTheRightEdgeTakeTheLastColumnAndRowsPastTheBottomAreLeft)
{
    for (int skip : {1, 2}) {
        Image16 im(4, 3);
        // At most 255 * 200 = 51000, which fits 16 bits.
        imagetest::fillPattern(im, 200.0);
        Imagefloat target(6, 5);
        // NaN marks unwritten pixels, and a written pixel cannot be NaN since the source holds
        // integers.
        fillTarget(target, std::numeric_limits<float>::quiet_NaN());
        im.extractRegion(WhiteBalanceModel(), 0, &target, PreviewRegion(0, 0, 6, 5, skip));
        // With skip 2 the lines start at rows 0, 2 and 4, and row 4 lies outside the 3 rows of the
        // picture.
        const int linesInside = skip == 1 ? 3 : 2;
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double v = sample(target, c, y, x);
                    if (y >= linesInside) {
                        EXPECT_TRUE(std::isnan(v)) << "skip " << skip << " row " << y;
                    } else {
                        EXPECT_FALSE(std::isnan(v)) << "skip " << skip << " row " << y << " col " << x;
                    }
                }
        // Skip 1: columns 4 and 5 repeat column 3.
        if (skip == 1) {
            for (int y = 0; y < 3; ++y)
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(sample(target, c, y, 4), sample(im, c, y, 3));
                    EXPECT_EQ(sample(target, c, y, 5), sample(im, c, y, 3));
                }
        }
    }
}

TEST(ExtractRegion, WhiteBalanceKeepsGreyLuminanceAndClampsIntegerSources)
{
    const WhiteBalanceModel warm(3000.0, 1.0, 1.0, "Camera");
    const Multipliers mul = referenceMultipliers(warm);
    const int strongest = static_cast<int>(std::max_element(mul.m, mul.m + 3) - mul.m);
    // The strongest channel must be raised clearly, or the checks above 65535 and at the clamp
    // would prove nothing.
    ASSERT_GT(mul.m[strongest], 1.1);

    Imagefloat grey(2, 1);
    for (int c = 0; c < 3; ++c) {
        imagetest::setSample(grey, c, 0, 0, 1000.0);
        imagetest::setSample(grey, c, 0, 1, 65535.0);
    }
    Imagefloat target(2, 1);
    grey.extractRegion(warm, 0, &target, PreviewRegion(0, 0, 2, 1, 1));
    // The multipliers are normalised with these same weights, so the grey level of 1000 must
    // survive the colour shift.
    const double weighted = 0.299 * target.r(0, 0) + 0.587 * target.g(0, 0) + 0.114 * target.b(0, 0);
    EXPECT_NEAR(weighted, 1000.0, 1e-2);
    // A float source keeps values above 65535.
    EXPECT_NEAR(sample(target, strongest, 0, 1), 65535.0 * mul.m[strongest], 0.05);
    EXPECT_GT(sample(target, strongest, 0, 1), 65535.0);

    Image8 white(1, 1);
    // 255 scales to 65535 already, so a multiplier above 1.1 must run into the upper limit.
    white.r(0, 0) = white.g(0, 0) = white.b(0, 0) = 255;
    white.extractRegion(warm, 0, &target, PreviewRegion(0, 0, 1, 1, 1));
    EXPECT_EQ(sample(target, strongest, 0, 0), 65535.0);

    // No white balance: samples unscaled.
    Image8 im(3, 2);
    imagetest::fillPattern(im);
    Imagefloat plain(3, 2);
    im.extractRegion(WhiteBalanceModel(), 0, &plain, PreviewRegion(0, 0, 3, 2, 1));
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(sample(plain, c, y, x), 257.0 * imagetest::pattern(c, y, x));
}

TEST(ExtractRegion, BadInputsLeaveTheTargetAloneOrDegradeSafely)
{
    Image8 im(4, 4);
    imagetest::fillPattern(im);
    Imagefloat target(4, 4);
    fillTarget(target, sentinel);
    const WhiteBalanceModel none;

    // A null target has nothing to inspect; the test is that the call returns.
    im.extractRegion(none, 0, nullptr, PreviewRegion(0, 0, 4, 4, 1));
    Image8 empty;
    empty.extractRegion(none, 0, &target, PreviewRegion(0, 0, 4, 4, 1));
    Imagefloat emptyTarget;
    im.extractRegion(none, 0, &emptyTarget, PreviewRegion(0, 0, 4, 4, 1));
    // A default-built image reports a width of -1, and extraction must not give it a size.
    EXPECT_EQ(emptyTarget.width, -1);
    // A region far outside: every line's source row lies below the picture.
    im.extractRegion(none, TRANSFORM_ROTATE_270, &target, PreviewRegion(INT_MAX, INT_MAX, 4, 4, INT_MAX));
    // Covers two earlier calls at once: neither the empty source nor the far region may have
    // replaced the fill.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.r(y, x), sentinel);

    // A step below 1 samples every pixel.
    for (int skip : {0, -3}) {
        im.extractRegion(none, 0, &target, PreviewRegion(0, 0, 4, 4, skip));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(target.g(y, x), 257.f * imagetest::pattern(1, y, x));
    }

    // A huge step: one block clipped to the picture, then the last column.
    Imagefloat one(2, 1);
    // The step exceeds the picture, so pixel 0 averages all 16 samples of the 4 by 4 block. Pixel
    // 1 would start at column INT_MAX and falls back to column 3.
    im.extractRegion(none, 0, &one, PreviewRegion(0, 0, 4, 4, INT_MAX));
    double mean = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            mean += 257.0 * imagetest::pattern(0, y, x) / 16;
    EXPECT_NEAR(one.r(0, 0), mean, 1e-2);
}

TEST(CoarseTransformMask, DrivesTheExtraction)
{
    // A rotation group of 180 degrees gives the stored picture turned by a half turn.
    CoarseTransformSettings settings;
    // The angle reaches extraction through transformMask. Target row 0, column 0 must then show
    // stored row 1, column 2.
    settings.Rotate = 180;
    Imagefloat im(3, 2);
    imagetest::fillPattern(im, 100.0);
    Imagefloat target(3, 2);
    im.extractRegion(WhiteBalanceModel(), settings.transformMask(), &target, PreviewRegion(0, 0, 3, 2, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(target.b(y, x), im.b(1 - y, 2 - x));
}
