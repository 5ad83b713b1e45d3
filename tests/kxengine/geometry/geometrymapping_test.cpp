// The geometry of the resampling transform: rotation matrices, the camera
// matrix, the point mapping through perspective, rotation and radial
// distortion, point lists, rectangles and the auto-fill scale.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/geometry/geometrymapping.h"
#include "kxengine/geometry/lenscorrection.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Counts the points it is asked to map and leaves them where they are.
class CountingCorrection : public LensCorrection {
public:
    void undistortPoint(double&, double&, int, int) const override { ++points; }
    bool isCACorrectionAvailable() const override { return false; }
    void shiftPointForChannel(double&, double&, int, int, int) const override {}
    void applyVignetteMono(int, int, float**) const override {}
    void applyVignetteRgb(int, int, float**) const override {}
    mutable int points = 0;
};

// Where the mapping takes one full-picture position (green channel).
PixelCoordinate mapOne(const ProcessingSettings& record, int W, int H, double x, double y, double scale = 1.0)
{
    const ImageOps ops(&record);
    PixelCoordinateList red;
    PixelCoordinateList green;
    PixelCoordinateList blue;
    ops.transformPointLists(W, H, {{x, y}}, red, green, blue, scale, nullptr);
    return green.at(0);
}

Matrix4 multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                m[4 * r + c] += a[4 * r + k] * b[4 * k + c];
            }
        }
    }
    return m;
}

} // namespace

TEST(RotationMatrix, QuarterTurnsAboutEachAxis)
{
    Matrix4 m;
    // Rz(90°) takes x to y; Rx(90°) takes y to z; Ry(90°) takes z to x.
    rotationMatrixAboutAxis(m, M_PI / 2, 2);
    EXPECT_NEAR(m[4 * 1 + 0], 1.0, 1e-15);
    EXPECT_NEAR(m[4 * 0 + 1], -1.0, 1e-15);
    rotationMatrixAboutAxis(m, M_PI / 2, 0);
    EXPECT_NEAR(m[4 * 2 + 1], 1.0, 1e-15);
    rotationMatrixAboutAxis(m, M_PI / 2, 1);
    EXPECT_NEAR(m[4 * 0 + 2], 1.0, 1e-15);
    // Orthonormal: R · Rᵀ = I.
    rotationMatrixAboutAxis(m, 0.37, 1);
    Matrix4 t{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            t[4 * r + c] = m[4 * c + r];
        }
    }
    const Matrix4 p = multiply(m, t);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(p[i], i % 5 == 0 ? 1.0 : 0.0, 1e-15) << i;
    }
}

TEST(CameraMatrix, AllZeroMapsEveryPointToItself)
{
    Matrix4 m;
    buildCameraPerspectiveMatrix(m, 1234.5, 0, 0, 0, 0, 0, -0.0, -0.0, 0, 0, 0, 1.0);
    for (const auto& p : {std::pair<double, double>{0, 0}, {-300, 120}, {999, -1}}) {
        const double q = m[12] * p.first + m[13] * p.second + m[15];
        EXPECT_NEAR((m[0] * p.first + m[1] * p.second + m[3]) / q, p.first, 1e-9);
        EXPECT_NEAR((m[4] * p.first + m[5] * p.second + m[7]) / q, p.second, 1e-9);
    }
    PerspectiveSettings perspective;
    perspective.Method = "camera_based";
    EXPECT_EQ(perspectiveMode(perspective), PerspectiveMode::None);
    perspective.CameraFocalLength = 50.0;
    EXPECT_EQ(perspectiveMode(perspective), PerspectiveMode::None);
    perspective.CameraYaw = std::nan("");
    EXPECT_EQ(perspectiveMode(perspective), PerspectiveMode::CameraBased);
}

TEST(PointMapping, CameraShiftAndCorrectionRotationMoveLikePlaneMotions)
{
    const int W = 3000;
    const int H = 2000;
    ProcessingSettings record;
    record.perspective.Method = "camera_based";
    // A camera shift of 10 % of the width moves the sampled point by it.
    record.perspective.CameraShiftHorizontal = 10.0;
    PixelCoordinate p = mapOne(record, W, H, 1000.0, 700.0);
    EXPECT_NEAR(p.x, 1000.0 - 300.0, 1e-6);
    EXPECT_NEAR(p.y, 700.0, 1e-6);
    // The correction rotation alone turns the plane about the centre.
    record.perspective.CameraShiftHorizontal = 0.0;
    record.perspective.ProjectionRotate = 10.0;
    const double angle = 10.0 * M_PI / 180.0;
    const double X = 1000.0 - 1499.5;
    const double Y = 700.0 - 999.5;
    p = mapOne(record, W, H, 1000.0, 700.0);
    EXPECT_NEAR(p.x - 1499.5, X * std::cos(angle) - Y * std::sin(angle), 1e-6);
    EXPECT_NEAR(p.y - 999.5, X * std::sin(angle) + Y * std::cos(angle), 1e-6);
    // A pitch tilts: the centre stays, rows off the centre move apart
    // unequally.
    record.perspective.ProjectionRotate = 0.0;
    record.perspective.ProjectionPitch = 5.0;
    const PixelCoordinate centre = mapOne(record, W, H, 1499.5, 999.5);
    EXPECT_NEAR(centre.x, 1499.5, 1e-6);
    const PixelCoordinate top = mapOne(record, W, H, 1499.5, 100.0);
    const PixelCoordinate bottom = mapOne(record, W, H, 1499.5, 1900.0);
    EXPECT_GT(std::fabs((top.y - 999.5) + (bottom.y - 999.5)), 1.0);
}

TEST(PointMapping, SimplePerspectiveKeepsTheCentreAndTapersOneSide)
{
    const int W = 3000;
    const int H = 2000;
    ProcessingSettings record;
    record.perspective.Vertical = 30.0;
    const PixelCoordinate centre = mapOne(record, W, H, 1499.5, 999.5);
    EXPECT_NEAR(centre.x, 1499.5, 1e-9);
    EXPECT_NEAR(centre.y, 999.5, 1e-9);
    // The top and the bottom rows are sampled over different widths, the
    // picture's vertical axis stays in place.
    const double topWidth = mapOne(record, W, H, 2999, 0).x - mapOne(record, W, H, 0, 0).x;
    const double bottomWidth = mapOne(record, W, H, 2999, 1999).x - mapOne(record, W, H, 0, 1999).x;
    EXPECT_GT(std::fabs(topWidth - bottomWidth), 50.0);
    EXPECT_NEAR(mapOne(record, W, H, 1499.5, 0).x, 1499.5, 1e-9);
}

TEST(PointMapping, RadialDistortionScalesByDistance)
{
    const int W = 3000;
    const int H = 2000;
    const double R = std::hypot(W, H) / 2.0;
    ProcessingSettings record;
    record.distortion.Amount = 0.1;
    for (const double r : {5.0, 200.0, 900.0, R}) {
        const double angle = 0.6;
        const double x = 1499.5 + r * std::cos(angle);
        const double y = 999.5 + r * std::sin(angle);
        const ImageOps ops(&record);
        PixelCoordinateList red;
        PixelCoordinateList green;
        PixelCoordinateList blue;
        ops.transformPointLists(W, H, {{x, y}}, red, green, blue, 1.0, nullptr);
        const double mapped = std::hypot(green[0].x - 1499.5, green[0].y - 999.5);
        if (r < R) {
            EXPECT_NEAR(mapped, r * (0.9 + 0.1 * r / R), 1e-9) << r;
        } else {
            // The corner is clamped into the picture; its radius is unchanged
            // before that.
            EXPECT_NEAR(std::hypot(x - 1499.5, y - 999.5), R, 1e-9);
        }
    }
}

TEST(PointLists, ChannelOffsetsAndClamping)
{
    const int W = 600;
    const int H = 400;
    ProcessingSettings record;
    record.caCorrection.Red = 0.01;
    record.caCorrection.Blue = -0.02;
    const ImageOps ops(&record);
    PixelCoordinateList red;
    PixelCoordinateList green;
    PixelCoordinateList blue;
    EXPECT_FALSE(ops.transformPointLists(W, H, {{499.5, 199.5}}, red, green, blue, 1.0, nullptr));
    EXPECT_NEAR(red[0].x - 299.5, 200.0 * 1.01, 1e-9);
    EXPECT_NEAR(green[0].x - 299.5, 200.0, 1e-9);
    EXPECT_NEAR(blue[0].x - 299.5, 200.0 * 0.98, 1e-9);
    // A red point pushed out of the picture is clamped and reported; a point
    // exactly on the bound is not.
    EXPECT_TRUE(ops.transformPointLists(W, H, {{599.0, 199.5}}, red, green, blue, 1.0, nullptr));
    EXPECT_EQ(red[0].x, 599.0);
    record.caCorrection.Red = 0.0;
    EXPECT_FALSE(ImageOps(&record).transformPointLists(W, H, {{599.0, 399.0}}, red, green, blue, 1.0, nullptr));
    EXPECT_EQ(red[0].x, 599.0);
    EXPECT_EQ(green[0].y, 399.0);
    // Empty input: false and three empty lists.
    red.assign(3, {1, 1});
    EXPECT_FALSE(ops.transformPointLists(W, H, {}, red, green, blue, 1.0, nullptr));
    EXPECT_TRUE(red.empty() && green.empty() && blue.empty());
}

TEST(PointLists, NonFiniteProjectionsAreClampedAndReported)
{
    ProcessingSettings record;
    record.perspective.Vertical = std::numeric_limits<double>::quiet_NaN();
    const ImageOps ops(&record);
    PixelCoordinateList red;
    PixelCoordinateList green;
    PixelCoordinateList blue;
    EXPECT_TRUE(ops.transformPointLists(600, 400, {{10, 10}}, red, green, blue, 1.0, nullptr));
    EXPECT_EQ(green[0].x, 0.0);
    EXPECT_EQ(green[0].y, 0.0);
}

TEST(AutoFill, QuarterTurnFitsTheLongSideIntoTheShortOne)
{
    ProcessingSettings record;
    record.rotation.Degree = 90.0;
    const ImageOps ops(&record);
    const double scale = ops.computeAutoFillScale(3000, 2000, nullptr);
    EXPECT_NEAR(scale, 999.5 / 1499.5, 0.001);
    EXPECT_LE(scale, 999.5 / 1499.5);
    EXPECT_NEAR(scale, 0.6657, 1e-3);
    // Every search step maps the rectangle's 132 border points.
    CountingCorrection counting;
    int outX;
    int outY;
    int outW;
    int outH;
    ops.transformRectangle(3000, 2000, 0, 0, 3000, 2000, outX, outY, outW, outH, 0.5, &counting);
    EXPECT_EQ(counting.points, 132);
}

TEST(AutoFill, NothingActiveIsExactlyOneWithoutMappingAPoint)
{
    ProcessingSettings record;
    record.lensProf.UseDistortion = false;
    const ImageOps ops(&record);
    CountingCorrection counting;
    EXPECT_EQ(ops.computeAutoFillScale(3000, 2000, &counting), 1.0);
    EXPECT_EQ(ops.computeAutoFillScale(3000, 2000, nullptr), 1.0);
    EXPECT_EQ(counting.points, 0);
    // With the correction's distortion in use the search runs.
    record.lensProf.UseDistortion = true;
    ImageOps(&record).computeAutoFillScale(3000, 2000, &counting);
    EXPECT_GT(counting.points, 0);
}

TEST(AutoFill, SmallRotationAndTheCornersInside)
{
    ProcessingSettings record;
    record.rotation.Degree = 0.5;
    const ImageOps ops(&record);
    const double scale = ops.computeAutoFillScale(600, 400, nullptr);
    EXPECT_LT(scale, 1.0);
    EXPECT_GT(scale, 0.98);
    int x;
    int y;
    int w;
    int h;
    EXPECT_FALSE(ops.transformRectangle(600, 400, 0, 0, 600, 400, x, y, w, h, scale, nullptr));
    EXPECT_TRUE(ops.transformRectangle(600, 400, 0, 0, 600, 400, x, y, w, h, scale + 0.002, nullptr));
}

TEST(Rectangle, BoundingBoxAndANarrowRectangle)
{
    ProcessingSettings record;
    record.rotation.Degree = 90.0;
    const ImageOps ops(&record);
    int x;
    int y;
    int w;
    int h;
    // A quarter turn of a centred 200 x 100 box gives a 100 x 200 box.
    EXPECT_FALSE(ops.transformRectangle(600, 400, 200, 150, 200, 100, x, y, w, h, 1.0, nullptr));
    EXPECT_NEAR(w, 100, 1);
    EXPECT_NEAR(h, 200, 1);
    EXPECT_NEAR(x + w / 2.0, 300, 1);
    EXPECT_NEAR(y + h / 2.0, 200, 1);
    // Width 1: no intermediate top or bottom points, the corners coincide
    // in x. Height 65 steps by 2 along the sides: rows 12 … 72.
    CountingCorrection counting;
    ops.transformRectangle(600, 400, 10, 10, 1, 65, x, y, w, h, 1.0, &counting);
    EXPECT_EQ(counting.points, 8 + 2 * 31);
}
