// The resampling transform against plain double-precision interpolation at
// the positions the point mapping gives, its identities, the logarithmic
// mode, the quality switch and the offsets of a window.

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "kxengine/core/allocationfailure.h"
#include "support/addressspacelimit.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/geometry/geometrymapping.h"
#include "kxengine/geometry/logarithmiccopy.h"
#include "kxengine/geometry/resamplingkernels.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;
using geometrytest::at;
using geometrytest::makePicture;
using geometrytest::smoothSample;

namespace {

// Pixel centres are whole numbers, so the middle of this picture lies at (79.5, 59.5), and its
// half diagonal is exactly 100.
constexpr int W = 160;
constexpr int H = 120;

// Repeats the edge samples outside the picture: in a picture 160 wide, column 160 reads column 159
// and column -1 reads column 0. The references can therefore ask for neighbours beyond the border.
double sampleAt(const Imagefloat& p, int plane, int x, int y)
{
    x = std::min(std::max(x, 0), p.getWidth() - 1);
    y = std::min(std::max(y, 0), p.getHeight() - 1);
    return at(p, plane, x, y);
}

// Truncation goes towards zero, not down, so a position between -1 and 0 extrapolates from the
// first two samples. At u = -0.5, x is 0 and fx is -0.5, which weights column 0 by 1.5 and column
// 1 by -0.5. Using floor here would give other values along the left and top borders.
double referenceBilinear(const Imagefloat& p, int plane, double u, double v)
{
    const int x = static_cast<int>(std::trunc(u));
    const int y = static_cast<int>(std::trunc(v));
    const double fx = u - x;
    const double fy = v - y;
    return sampleAt(p, plane, x, y) * (1 - fx) * (1 - fy) + sampleAt(p, plane, x + 1, y) * fx * (1 - fy) +
           sampleAt(p, plane, x, y + 1) * (1 - fx) * fy + sampleAt(p, plane, x + 1, y + 1) * fx * fy;
}

double keys(double t)
{
    // Keys kernel with a = −0.85, by distance.
    const double a = -0.85;
    // The kernel is 1 at distance 0 and 0 at distances 1 and 2, so whole positions return the
    // sample itself. Halfway between samples the near two weigh 0.60625 each and the outer two
    // -0.10625 each, which adds up to 1.
    t = std::fabs(t);
    if (t <= 1) {
        return (a + 2) * t * t * t - (a + 3) * t * t + 1;
    }
    if (t < 2) {
        return a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a;
    }
    return 0.0;
}

// Sums the 4 x 4 samples from one before the truncated position to two after it, with the product
// of the two one-dimensional weights. Unlike the bilinear reference it is meant for positions at
// least one sample inside the border, where no neighbour has to be clamped.
double referenceCubic(const Imagefloat& p, int plane, double u, double v)
{
    const int x = static_cast<int>(std::trunc(u));
    const int y = static_cast<int>(std::trunc(v));
    double sum = 0.0;
    for (int j = -1; j <= 2; ++j) {
        for (int i = -1; i <= 2; ++i) {
            sum += keys(u - (x + i)) * keys(v - (y + j)) * sampleAt(p, plane, x + i, y + j);
        }
    }
    return sum;
}

// Where output pixel (x, y) of a W x H transform samples, per channel.
void sourcePositions(const ProcessingSettings& record, double scale, int x, int y, PixelCoordinate out[3])
{
    const ImageOps ops(&record);
    PixelCoordinateList red;
    PixelCoordinateList green;
    PixelCoordinateList blue;
    // One point goes in, so each list holds its answer at index 0. The scale is passed in
    // explicitly: it must be the auto-fill scale when the transform under comparison fills, and
    // 1.0 when it does not.
    ops.transformPointLists(W, H, {{double(x), double(y)}}, red, green, blue, scale, nullptr);
    out[0] = red[0];
    out[1] = green[0];
    out[2] = blue[0];
}

// Runs the whole W x H picture through the transform without window offsets. The source is copied
// first, so callers can go on using theirs as the reference.
std::unique_ptr<Imagefloat> transform(const ProcessingSettings& record, const Imagefloat& source,
                                      bool highQuality = true)
{
    auto copy = makePicture(source.getWidth(), source.getHeight(),
                            [&](int plane, int x, int y) { return at(source, plane, x, y); });
    // Filled with -1, a value none of the tests expects, so a pixel the transform leaves unwritten
    // shows up in the comparisons.
    auto out = geometrytest::flatPicture(W, H, -1.f);
    const ImageOps ops(&record);
    ops.transformGeometry(highQuality, copy.get(), out.get(), 0, 0, 0, 0, W, H, W, H, nullptr, false);
    return out;
}

} // namespace

TEST(CubicKernel, WeightsSumToOneAndLanesMatchTheScalarForm)
{
    float w[4];
    // A fraction of 0 must give exactly 0, 1, 0, 0; the exact comparison of the identity test
    // relies on whole positions returning their sample unchanged.
    resampling::cubicWeights(0.f, w);
    EXPECT_EQ(w[0], 0.f);
    EXPECT_EQ(w[1], 1.f);
    EXPECT_EQ(w[2], 0.f);
    EXPECT_EQ(w[3], 0.f);
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::uniform_real_distribution<float> value(-100.f, 70000.f);
    std::vector<std::vector<float>> planes(3, std::vector<float>(8 * 8));
    for (auto& plane : planes) {
        for (float& v : plane) {
            v = value(random);
        }
    }
    // Row pointers into planes, and below them a table of those pointers for each plane. The
    // vectors must not grow after this point, or the pointers would dangle.
    std::vector<const float*> rows[3];
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < 8; ++y) {
            rows[c].push_back(planes[c].data() + 8 * y);
        }
    }
    const float* const* tables[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    for (int i = 0; i < 500; ++i) {
        float wx[4];
        float wy[4];
        resampling::cubicWeights(unit(random), wx);
        resampling::cubicWeights(unit(random), wy);
        EXPECT_NEAR(wx[0] + wx[1] + wx[2] + wx[3], 1.f, 2e-7f);
        // Both centres run from 1 to 5, and together they pass through all 25 pairs. With
        // neighbours from one before to two after, that touches indices 0 to 7, just filling the 8
        // x 8 planes.
        const int xc = 1 + i % 5;
        const int yc = 1 + (i / 5) % 5;
        float lanes[3];
        resampling::cubicThreePlanes(tables, xc, yc, wx, wy, lanes);
        for (int c = 0; c < 3; ++c) {
            // Compared for equality, not within a tolerance: the three-plane form has to round
            // exactly as the scalar one does.
            ASSERT_EQ(lanes[c], resampling::cubicPlane(tables[c], xc, yc, wx, wy)) << i << " " << c;
        }
    }
}

TEST(LogarithmicCopy, LogarithmsAboveOneAndSpecialValuesKept)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {2.f, 1.f, 0.5f, -3.f, std::nanf(""), inf, 65535.f, 1.0001f, 0.f};
    // Each row holds all nine values once, and the shift by plane and row moves a value to other
    // columns, so the result is checked at several places in a row.
    auto picture = makePicture(9, 2, [&](int plane, int x, int y) { return values[(x + plane + y) % 9]; });
    auto copy = geometrytest::flatPicture(9, 2, 5.f);
    logarithmicCopy(picture.get(), copy.get());
    // The in-place call must come second, since it overwrites the samples the first call reads.
    logarithmicCopy(picture.get(), picture.get());
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 9; ++x) {
                const float v = values[(x + plane + y) % 9];
                const float got = at(*copy, plane, x, y);
                // Tested first because NaN is not greater than 1 and would otherwise fall into the
                // branch that expects 0.
                if (std::isnan(v)) {
                    EXPECT_TRUE(std::isnan(got));
                } else if (std::isinf(v)) {
                    EXPECT_EQ(got, v);
                } else if (v > 1.f) {
                    // The tolerance is relative for logarithms above 1 and absolute below: about
                    // 4.4e-6 for 65535, whose logarithm is 11.09, but 4e-7 for 1.0001.
                    EXPECT_NEAR(got, std::log(v), 4e-7f * std::fmax(1.f, std::log(v)));
                } else {
                    // Everything from 1 downwards becomes 0, negative values included, so no
                    // negative logarithm is ever stored.
                    EXPECT_EQ(got, 0.f);
                }
                // NaN does not equal itself, so the in-place result is compared only for the other
                // values.
                if (!std::isnan(v)) {
                    EXPECT_EQ(at(*picture, plane, x, y), got);
                }
            }
        }
    }
}

TEST(Resample, IdentityGeometryReturnsTheSource)
{
    const auto source = makePicture(W, H, smoothSample);
    ProcessingSettings record;
    // Without the logarithm and exponential the samples pass through unaltered, which is why
    // equality can be demanded here.
    record.transformOptions.InterpolationSpace = "linear";
    auto out = transform(record, *source);
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(at(*out, plane, x, y), at(*source, plane, x, y)) << x << "," << y;
            }
        }
    }
    // On logarithms the round trip costs a few units in the last place.
    record.transformOptions.InterpolationSpace = "log";
    out = transform(record, *source);
    for (int y = 0; y < H; y += 3) {
        for (int x = 0; x < W; x += 3) {
            const float v = at(*source, 1, x, y);
            EXPECT_NEAR(at(*out, 1, x, y), v, 2e-6f * v);
        }
    }
}

// The logarithmic copy stores 0 for a sample of 0, and the exponential of 0 is 1, so black comes
// back as 1. The record is left at its defaults, which shows that this mode is the default one.
TEST(Resample, LogarithmicModeTurnsBlackIntoOnes)
{
    ProcessingSettings record;
    const auto black = geometrytest::flatPicture(W, H, 0.f);
    auto out = transform(record, *black);
    for (int y = 0; y < H; y += 7) {
        for (int x = 0; x < W; x += 5) {
            EXPECT_EQ(at(*out, 0, x, y), 1.f);
        }
    }
    // Low quality never interpolates on logarithms.
    const auto dim = geometrytest::flatPicture(W, H, 0.5f);
    // On logarithms 0.5 would also come back as 1, so an unchanged 0.5 tells the two paths apart.
    out = transform(record, *dim, false);
    EXPECT_EQ(at(*out, 2, 40, 30), 0.5f);
}

TEST(Resample, SourceBecomesLogarithmsOnlyWhenItMayBeOverwritten)
{
    ProcessingSettings record;
    record.rotation.Degree = 2.0;
    const ImageOps ops(&record);
    auto source = geometrytest::flatPicture(W, H, 100.f);
    auto out = geometrytest::flatPicture(W, H, 0.f);
    // The last argument says whether the source may be overwritten. The call with false comes
    // first, because the one with true leaves logarithms in the source and spoils it for further
    // use.
    ops.transformGeometry(true, source.get(), out.get(), 0, 0, 0, 0, W, H, W, H, nullptr, false);
    EXPECT_EQ(at(*source, 0, 10, 10), 100.f);
    ops.transformGeometry(true, source.get(), out.get(), 0, 0, 0, 0, W, H, W, H, nullptr, true);
    EXPECT_NEAR(at(*source, 0, 10, 10), std::log(100.f), 1e-6f);
    // The destination still holds linear values: only the source keeps its logarithms, about 4.605
    // for 100.
    EXPECT_NEAR(at(*out, 0, 80, 60), 100.f, 1e-3f);
}

TEST(Resample, SmallRotationFillsTheCornersOnlyWithAutoFill)
{
    const int w = 1200;
    const int h = 800;
    ProcessingSettings record;
    // Half a degree about the middle moves a corner of this picture by roughly 3.5 pixels along
    // one axis and 5.2 along the other, so each of the four corners samples outside the source
    // unless the picture is scaled to fill.
    record.rotation.Degree = 0.5;
    record.transformOptions.InterpolationSpace = "linear";
    // Captures the record by reference, so the change to AutoFill below reaches the second run.
    // Each run makes its own source because the transform is allowed to overwrite it.
    const auto run = [&] {
        auto source = geometrytest::flatPicture(w, h, 1000.f);
        auto out = geometrytest::flatPicture(w, h, -1.f);
        ImageOps(&record).transformGeometry(true, source.get(), out.get(), 0, 0, 0, 0, w, h, w, h, nullptr, true);
        return out;
    };
    const std::pair<int, int> corners[] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
    auto filled = run();
    for (const auto& corner : corners) {
        EXPECT_NEAR(at(*filled, 0, corner.first, corner.second), 1000.f, 1e-2f);
    }
    record.transformOptions.AutoFill = false;
    auto plain = run();
    for (const auto& corner : corners) {
        EXPECT_EQ(at(*plain, 0, corner.first, corner.second), 0.f);
    }
    // The middle keeps its value, so the black corners come from the missing fill and not from an
    // empty picture.
    EXPECT_NEAR(at(*plain, 0, w / 2, h / 2), 1000.f, 1e-2f);
}

TEST(Resample, InteriorCubicAndBorderBilinearAtTheMappedPositions)
{
    const auto source = makePicture(W, H, smoothSample);
    ProcessingSettings record;
    record.rotation.Degree = 3.0;
    record.distortion.Amount = 0.05;
    record.transformOptions.InterpolationSpace = "linear";
    record.transformOptions.AutoFill = false;
    auto out = transform(record, *source);
    const ImageOps ops(&record);
    // The scale of 1.0 agrees with AutoFill being off in the record; with filling on, the mapping
    // would need the scale the transform computes.
    const GeometryMapping mapping(ops, W, H, 1.0, nullptr);
    int interior = 0;
    int border = 0;
    for (int y = 0; y < H; y += 3) {
        for (int x = 0; x < W; x += 2) {
            // The position as the transform sees it, before any clamping.
            double dx = x;
            double dy = y;
            double f;
            // Replaces dx and dy in place and returns a factor in f, which sourceX and sourceY
            // need to finish the position. Their last argument is 0.0 because no aberration is
            // corrected here.
            mapping.mapPoints(&dx, &dy, &f, 1);
            const double u = mapping.sourceX(dx, f, 0.0);
            const double v = mapping.sourceY(dy, f, 0.0);
            const int xc = static_cast<int>(std::trunc(u));
            const int yc = static_cast<int>(std::trunc(v));
            const float got = at(*out, 1, x, y);
            // Checked after truncation, so u = -0.5 still counts as inside and is extrapolated,
            // while u = -1 or u = 160 gives black.
            if (xc < 0 || yc < 0 || xc >= W || yc >= H) {
                EXPECT_EQ(got, 0.f);
                continue;
            }
            // True when the whole 4 x 4 neighbourhood lies in the source: columns 1 to 157
            // qualify, as 157 + 2 is the last column, 159. The remaining positions in the picture
            // use the bilinear form.
            const bool inside = yc > 0 && yc < H - 2 && xc > 0 && xc < W - 2;
            const double expected = inside ? referenceCubic(*source, 1, u, v) : referenceBilinear(*source, 1, u, v);
            EXPECT_NEAR(got, expected, 2e-3 + 2e-6 * std::fabs(expected)) << x << "," << y;
            (inside ? interior : border) += 1;
        }
    }
    // Guards against a geometry that leaves one of the two branches nearly untested.
    EXPECT_GT(interior, 1000);
    EXPECT_GT(border, 20);
}

TEST(Resample, LowQualityIsBilinearWithOnePositionForAllChannels)
{
    const auto source = makePicture(W, H, [](int, int x, int y) { return smoothSample(0, x, y); });
    ProcessingSettings record;
    record.rotation.Degree = 3.0;
    // A red correction that high quality would apply; low quality must ignore it, which the equal
    // planes below reveal.
    record.caCorrection.Red = 0.01;
    auto out = transform(record, *source, false);
    for (int y = 10; y < H - 10; y += 9) {
        for (int x = 10; x < W - 10; x += 7) {
            // The planes hold the same samples, so one position gives one value.
            EXPECT_EQ(at(*out, 0, x, y), at(*out, 1, x, y));
            PixelCoordinate p[3];
            ProcessingSettings plain = record;
            plain.caCorrection.Red = 0.0;
            // The position comes from a record without the red correction, but the scale from the
            // one that has it, since the transform computes its fill scale from the record it was
            // given.
            sourcePositions(plain, ImageOps(&record).computeAutoFillScale(W, H, nullptr), x, y, p);
            EXPECT_NEAR(at(*out, 1, x, y), referenceBilinear(*source, 1, p[1].x, p[1].y), 2e-3);
        }
    }
}

TEST(Resample, ChromaticAberrationScalesTheRedRadius)
{
    const auto source = makePicture(W, H, [](int, int x, int y) { return smoothSample(1, x, y); });
    ProcessingSettings record;
    record.caCorrection.Red = 0.001;
    record.transformOptions.InterpolationSpace = "linear";
    record.transformOptions.AutoFill = false;
    auto out = transform(record, *source);
    int differing = 0;
    for (int y = 5; y < H - 5; y += 11) {
        for (int x = 5; x < W - 5; x += 13) {
            PixelCoordinate p[3];
            sourcePositions(record, 1.0, x, y, p);
            // The red distance from the middle grows by the factor 1 + Red. For x = 5 it goes from
            // -74.5 to -74.5745, so red samples at 4.9255.
            EXPECT_NEAR(p[0].x - (W / 2.0 - 0.5), (x - (W / 2.0 - 0.5)) * 1.001, 1e-9);
            EXPECT_NEAR(at(*out, 0, x, y), referenceCubic(*source, 0, p[0].x, p[0].y), 2e-3);
            // Green is not displaced, so it returns the source exactly even while red is
            // interpolated.
            EXPECT_EQ(at(*out, 1, x, y), at(*source, 1, x, y));
            // The shifts stay below a tenth of a pixel, so the count makes sure that red really
            // differs from green and the checks above are not met by an identity.
            differing += at(*out, 0, x, y) != at(*out, 1, x, y);
        }
    }
    EXPECT_GT(differing, 10);
}

TEST(Resample, VignettingTakesItsDistanceFromTheOutputPosition)
{
    // On a flat source interpolation changes nothing, so the output shows the vignetting gain
    // alone.
    const auto source = geometrytest::flatPicture(W, H, 1000.f);
    ProcessingSettings record;
    record.rotation.Degree = 1.0;
    record.vignetting.Amount = -80;
    record.vignetting.Radius = 30;
    // Moves the vignette's centre 40 columns off the middle. With both at the middle, a rotation
    // would keep every distance and the two ways of measuring it could not be told apart.
    record.vignetting.CenterX = 25;
    record.transformOptions.InterpolationSpace = "linear";
    const double a = ImageOps(&record).computeAutoFillScale(W, H, nullptr);
    auto out = transform(record, *source);
    const double R = std::hypot(W, H) / 2.0;
    const double cx = 0.25 * W + W / 2.0 - 0.5;
    const double cy = H / 2.0 - 0.5;
    // With these settings v is 1.6 and b is 3.1. The gain below is then 1 at the centre and 1 /
    // 1.6 = 0.625 at distance R = 100, so 1000 falls to 625 there.
    const double v = 80 * 3.0 / 400.0 + 1.0;
    const double b = 30 * 7.0 / 100.0 + 1.0;
    const auto gain = [&](double d) { return 1.0 / (v + (1 - v) / std::tanh(b) * std::tanh((R - d) * b / R)); };
    double largestShift = 0.0;
    for (int y = 2; y < H - 2; y += 6) {
        for (int x = 2; x < W - 2; x += 6) {
            // The distance is taken in the output and multiplied by the fill scale, without the
            // rotation; fromSource measures the rotated position instead and serves only for
            // contrast.
            const double fromOutput = gain(std::hypot(x - cx, y - cy) * a);
            PixelCoordinate p[3];
            sourcePositions(record, a, x, y, p);
            const double fromSource = gain(std::hypot(p[1].x - cx, p[1].y - cy));
            EXPECT_NEAR(at(*out, 0, x, y), 1000.0 * fromOutput, 1e-3) << x << "," << y;
            largestShift = std::max(largestShift, std::fabs(fromOutput - fromSource) * 1000.0);
        }
    }
    // The two distances give measurably different pictures.
    EXPECT_GT(largestShift, 0.5);
}

TEST(Resample, NonFiniteMappingGivesBlack)
{
    const auto source = geometrytest::flatPicture(W, H, 1000.f);
    ProcessingSettings record;
    // One NaN setting makes the mapped positions NaN. The expected value is 0 although the record
    // interpolates on logarithms, where interpolated black would come back as 1.
    record.perspective.Horizontal = std::numeric_limits<double>::quiet_NaN();
    auto out = transform(record, *source);
    for (int y = 0; y < H; y += 13) {
        for (int x = 0; x < W; x += 11) {
            EXPECT_EQ(at(*out, 0, x, y), 0.f);
        }
    }
    // A projection far beyond the int range lies outside as well.
    record.perspective.Horizontal = 0.0;
    record.perspective.Method = "camera_based";
    record.perspective.CameraYaw = 89.999999;
    record.transformOptions.AutoFill = false;
    out = transform(record, *source);
    // Accepts black or a sampled value, but rejects both the -1 the destination started with and
    // NaN, for which the comparison is false.
    EXPECT_GE(at(*out, 0, 0, 0), 0.f);
}

TEST(Resample, WindowOffsetsMatchTheFullTransform)
{
    const int FW = 200;
    const int FH = 150;
    const auto full = makePicture(FW, FH, smoothSample);
    ProcessingSettings record;
    record.rotation.Degree = -4.0;
    record.vignetting.Amount = 30;
    record.transformOptions.InterpolationSpace = "linear";
    const ImageOps ops(&record);
    auto fullCopy = makePicture(FW, FH, smoothSample);
    auto whole = geometrytest::flatPicture(FW, FH, 0.f);
    ops.transformGeometry(true, fullCopy.get(), whole.get(), 0, 0, 0, 0, FW, FH, FW, FH, nullptr, false);
    // The source window (sx, sy) holds every position the output window
    // (cx, cy) samples.
    const int sx = 40;
    const int sy = 30;
    const int cx = 60;
    const int cy = 50;
    auto window = makePicture(120, 90, [&](int plane, int x, int y) { return smoothSample(plane, x + sx, y + sy); });
    auto part = geometrytest::flatPicture(60, 40, 0.f);
    // The full size is passed in both calls, so the rotation's middle, the fill scale and the
    // vignette refer to the whole picture and not to the window.
    ops.transformGeometry(true, window.get(), part.get(), cx, cy, sx, sy, FW, FH, FW, FH, nullptr, false);
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                ASSERT_EQ(at(*part, plane, x, y), at(*whole, plane, x + cx, y + cy)) << x << "," << y;
            }
        }
    }
}

TEST(Resample, WideRowsGiveTheSameBitsAsNarrowWindows)
{
    // Wider than the transform's strips: the whole row against windows of
    // 100 columns, each read from the full source.
    const int FW = 1300;
    const int FH = 40;
    ProcessingSettings record;
    record.rotation.Degree = 1.5;
    record.vignetting.Amount = -30;
    for (const char* space : {"log", "linear"}) {
        record.transformOptions.InterpolationSpace = space;
        const ImageOps ops(&record);
        auto source = makePicture(FW, FH, smoothSample);
        auto whole = geometrytest::flatPicture(FW, FH, -1.f);
        // The source must not be overwritten: the window calls below read it again, and logarithms
        // left in it would be converted a second time.
        ops.transformGeometry(true, source.get(), whole.get(), 0, 0, 0, 0, FW, FH, FW, FH, nullptr, false);
        // 1300 columns make exactly 13 windows, so no window reaches past the picture.
        for (int cx = 0; cx < FW; cx += 100) {
            auto part = geometrytest::flatPicture(100, FH, -1.f);
            ops.transformGeometry(true, source.get(), part.get(), cx, 0, 0, 0, FW, FH, FW, FH, nullptr, false);
            for (int plane = 0; plane < 3; ++plane) {
                for (int y = 0; y < FH; ++y) {
                    for (int x = 0; x < 100; ++x) {
                        ASSERT_EQ(at(*part, plane, x, y), at(*whole, plane, x + cx, y)) << space << " " << x + cx;
                    }
                }
            }
        }
    }
}

namespace {

// In a child: room for the pictures but not for the logarithmic copy of the
// source. 0 when the render's failure was raised and the source left as it
// was.
int rotationWithoutRoomForTheLogarithms()
{
    addressspace::largeBlocksUnpooled();
    const int side = 2048;
    ProcessingSettings record;
    record.rotation.Degree = 2.0;
    const ImageOps ops(&record);
    auto source = geometrytest::flatPicture(side, side, 500.f);
    auto destination = geometrytest::flatPicture(side, side, 0.f);
    // Set only once both pictures exist. The margin is 16 MiB, the size of a single 2048 x 2048
    // plane of floats, while a copy of all three planes takes 48 MiB. A result of 3 means the
    // limit could not be set, which keeps that case apart from a wrong outcome of the render.
    if (!addressspace::limitToCurrentPlus(16u << 20)) {
        return 3;
    }
    try {
        // With false the logarithms cannot go into the source, so the transform has to allocate a
        // copy.
        ops.transformGeometry(true, source.get(), destination.get(), 0, 0, 0, 0, side, side, side, side, nullptr,
                              false);
    } catch (const AllocationFailure& failure) {
        // The message is checked because an allocation elsewhere in the render could raise the
        // same type.
        const bool named = std::string(failure.what()).find("logarithmic copy") != std::string::npos;
        return named && at(*source, 1, 100, 100) == 500.f ? 0 : 1;
    }
    // Reached when the render finished without raising the failure.
    return 2;
}

} // namespace

TEST(ResampleDeathTest, LogarithmicCopyWithoutMemoryEndsTheRender)
{
    if (!addressspace::addressSpaceLimitWorks) {
        GTEST_SKIP() << "the sanitizer's allocator does not return null under an address-space limit";
    }
    // The statement runs in a child process, so the address-space limit ends with it and cannot
    // starve later tests. The function's result becomes the exit code, and only 0 passes.
    EXPECT_EXIT(std::exit(rotationWithoutRoomForTheLogarithms()), ::testing::ExitedWithCode(0), "");
}
