// Perspective modes, the camera matrix and the point mapping of the
// resampling transform (double precision, full-picture pixels).
#include "kxengine/geometry/geometrymapping.h"

#include <cmath>

#include "kxengine/geometry/lenscorrection.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double radiansPerDegree = pi / 180.0;
// Half the diagonal of a 36 x 24 mm frame, in mm.
constexpr double fullFrameHalfDiagonal = 21.633307652783937;

// Matrices are row-major, element (r, c) at 4 * r + c, and multiply column vectors.
Matrix4 identity()
{
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

Matrix4 product(const Matrix4& a, const Matrix4& b)
{
    // Summed into a separate matrix, so the caller may assign the result to one of the operands.
    Matrix4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[4 * r + k] * b[4 * k + c];
            }
            m[4 * r + c] = sum;
        }
    }
    return m;
}

Matrix4 translation(double a, double b, double c)
{
    Matrix4 m = identity();
    m[3] = a;
    m[7] = b;
    m[11] = c;
    return m;
}

// Perspective projection with focal distance z.
Matrix4 projection(double z)
{
    // The last row copies the incoming depth into w, so dividing by w scales x and y by z / depth:
    // a point at depth z keeps its position, one at twice that depth moves halfway to the axis.
    Matrix4 m{};
    m[0] = m[5] = m[10] = z;
    m[14] = 1.0;
    return m;
}

Matrix4 rotation(double angle, int axis)
{
    // May stay uninitialised, since rotationMatrixAboutAxis overwrites the whole matrix.
    Matrix4 m;
    return rotationMatrixAboutAxis(m, angle, axis);
}

// v = m · (x, y, z, w).
std::array<double, 4> transformed(const Matrix4& m, const std::array<double, 4>& v)
{
    std::array<double, 4> r{};
    for (int i = 0; i < 4; ++i) {
        r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2] + m[4 * i + 3] * v[3];
    }
    return r;
}

// Keystone constants of one "simple" amount against the side it tilts
// (the width for the vertical amount, the height for the horizontal one).
void keystoneConstants(double amount, double side, double R, double& cosine, double& tangent)
{
    // An amount of 100 means 45 degrees, making theta0 45 degrees; 0 gives 90 and -100 gives 135.
    const double e = amount / 100.0 * 45.0;
    const double theta0 = (90.0 - e) / 180.0 * pi;
    // tan(theta0) grows without bound near 90 degrees, so amounts within about 0.038 of zero skip
    // the formula below and get no tilt.
    if (std::fabs(theta0 - pi / 2.0) < 3e-4) {
        tangent = 0.0;
        cosine = e < 0.0 ? -1.0 : 1.0;
        return;
    }
    const double sign = e > 0.0 ? 1.0 : -1.0;
    // sign * st is positive for either sign of the amount, which keeps the root real. With side =
    // 8, R = 5 and amount 100, st = 8 and the outer root is about 0.736, so theta is about 42.6
    // degrees. Amount -100 gives 137.4 degrees; negating its cosine yields 0.736 again, while the
    // tangent changes from 0.92 to -0.92.
    const double st = side * std::tan(theta0);
    const double theta =
        std::acos(sign * std::sqrt((sign * st * std::sqrt(16.0 * R * R + st * st) - st * st) / (8.0 * R * R)));
    cosine = e < 0.0 ? -std::cos(theta) : std::cos(theta);
    tangent = std::tan(theta);
}

bool notZero(double v) { return v != 0.0; }

} // namespace

// Looks just at the settings of the selected method; values left over from the other one have no
// effect, and an unknown method name gives None.
PerspectiveMode perspectiveMode(const PerspectiveSettings& p)
{
    if (p.Method == "simple") {
        return notZero(p.Horizontal) || notZero(p.Vertical) ? PerspectiveMode::Simple : PerspectiveMode::None;
    }
    if (p.Method == "camera_based") {
        // The focal length and crop factor describe the camera; alone they
        // correct nothing.
        const bool any = notZero(p.CameraPitch) || notZero(p.CameraRoll) || notZero(p.CameraShiftHorizontal) ||
                         notZero(p.CameraShiftVertical) || notZero(p.CameraYaw) || notZero(p.ProjectionPitch) ||
                         notZero(p.ProjectionRotate) || notZero(p.ProjectionShiftHorizontal) ||
                         notZero(p.ProjectionShiftVertical) || notZero(p.ProjectionYaw);
        return any ? PerspectiveMode::CameraBased : PerspectiveMode::None;
    }
    return PerspectiveMode::None;
}

// Does not cover the lens profile: callers test UseDistortion and the correction pointer
// themselves.
bool geometricToolApplies(const ImageOps& ops)
{
    return ops.hasChromaticAberrationCorrection() || ops.hasDistortionCorrection() || ops.hasRotation() ||
           ops.hasPerspectiveCorrection();
}

// Angle in radians; axis 0 is x, 1 is y and any other value z. About z, 90 degrees takes (1, 0, 0)
// to (0, 1, 0).
Matrix4& rotationMatrixAboutAxis(Matrix4& matrix, double angle, int axis)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Starting from identity lets each case write just its four cells, whatever the matrix held
    // before.
    matrix = identity();
    switch (axis) {
    case 0:
        matrix[5] = c;
        matrix[6] = -s;
        matrix[9] = s;
        matrix[10] = c;
        break;
    case 1:
        matrix[0] = c;
        matrix[2] = s;
        matrix[8] = -s;
        matrix[10] = c;
        break;
    default:
        matrix[0] = c;
        matrix[1] = -s;
        matrix[4] = s;
        matrix[5] = c;
        break;
    }
    return matrix;
}

// Angles are in radians; F and the shifts are in pixels. projectionScale must not be zero, as it
// is divided by.
Matrix4& buildCameraPerspectiveMatrix(Matrix4& matrix, double F, double sx, double sy, double roll, double pitch,
                                      double yaw, double negatedCorrectionYaw, double negatedCorrectionPitch,
                                      double correctionRotate, double tx, double ty, double projectionScale)
{
    const double correctionYaw = -negatedCorrectionYaw;
    const double correctionPitch = -negatedCorrectionPitch;
    const std::array<double, 4> camera{0.0, 0.0, F, 1.0};
    // v1 and v2 are the point (0, 0, F) turned by the camera and by the correction angles; the
    // translations and the second focal distance below come from them.
    const std::array<double, 4> v1 = transformed(product(rotation(yaw, 1), rotation(pitch, 0)), camera);
    const std::array<double, 4> v2 =
        transformed(product(rotation(correctionYaw, 1), rotation(correctionPitch, 0)), camera);

    Matrix4 scaleDown = identity();
    scaleDown[0] = scaleDown[5] = 1.0 / projectionScale;

    // Read from the right: scale, lift to z = F, undo the correction
    // rotations, project, move back by the correction centre, rotate and
    // shift by the correction, move to the camera centre, undo the camera
    // rotations, project, roll and shift by the camera.
    const Matrix4 factors[] = {translation(-sx, -sy, -F),
                               rotation(roll, 2),
                               projection(F),
                               rotation(-pitch, 0),
                               rotation(-yaw, 1),
                               translation(v1[0], v1[1], v1[2] - F),
                               translation(-tx, -ty, 0.0),
                               rotation(correctionRotate, 2),
                               translation(v2[0], v2[1], F - v2[2]),
                               projection(v2[2]),
                               rotation(-correctionYaw, 1),
                               rotation(-correctionPitch, 0),
                               translation(0.0, 0.0, F),
                               scaleDown};
    // Order matters, as these products do not commute. With all angles and shifts zero and
    // projectionScale 1, (x, y, 0, 1) is lifted to z = F, and the two projections leave (F²x, F²y,
    // F³, F²). The final translation clears z, and dividing by w returns (x, y).
    Matrix4 m = identity();
    for (const Matrix4& factor : factors) {
        m = product(m, factor);
    }
    matrix = m;
    return matrix;
}

// Works out everything that does not depend on the point, so mapPoints can run on many points. The
// centre lies between pixels for even sizes: W = 100 gives 49.5. The correction is kept by pointer
// and must outlive the mapping.
GeometryMapping::GeometryMapping(const ImageOps& ops, int W, int H, double outputScale,
                                 const LensCorrection* correction)
    : centreX(W * 0.5 - 0.5), centreY(H * 0.5 - 0.5),
      halfDiagonal(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H) / 2.0), scale(outputScale)
{
    const ProcessingSettings& s = *ops.settings;
    const double angle = s.rotation.Degree * radiansPerDegree;
    cosine = std::cos(angle);
    sine = std::sin(angle);

    const PerspectiveSettings& p = s.perspective;
    const double R = halfDiagonal;
    keystoneConstants(p.Vertical, W, R, verticalCos, verticalTan);
    keystoneConstants(p.Horizontal, H, R, horizontalCos, horizontalTan);

    double focal = p.CameraFocalLength > 0.0 ? p.CameraFocalLength : 24.0;
    if (p.CameraCropFactor > 0.0) {
        focal *= p.CameraCropFactor;
    }
    // Converts the focal length from millimetres to pixels by matching half diagonals: R = 2500
    // and 24 mm give about 2773.
    const double F = R / fullFrameHalfDiagonal * focal;
    // Shifts are percentages of the picture: 10 with W = 4000 is 400 pixels. The minus on
    // projection yaw and pitch cancels the negation inside the builder.
    buildCameraPerspectiveMatrix(camera, F, p.CameraShiftHorizontal * W / 100.0, -p.CameraShiftVertical * H / 100.0,
                                 p.CameraRoll * radiansPerDegree, p.CameraPitch * radiansPerDegree,
                                 p.CameraYaw * radiansPerDegree, -p.ProjectionYaw * radiansPerDegree,
                                 -p.ProjectionPitch * radiansPerDegree, p.ProjectionRotate * radiansPerDegree,
                                 p.ProjectionShiftHorizontal * W / 100.0, -p.ProjectionShiftVertical * H / 100.0,
                                 1.0);
    // Both sets of constants are computed regardless; the mode decides which one applyPerspective
    // uses.
    mode = perspectiveMode(p);

    distortion = s.distortion.Amount;
    distorts = ops.hasDistortionCorrection();
    if (correction && s.lensProf.UseDistortion) {
        lens = correction;
        // The lens centre is truncated to whole pixels, 49.5 to 49, unlike the centre used for the
        // mapping.
        lensCentreX = static_cast<int>(centreX);
        lensCentreY = static_cast<int>(centreY);
    }
}

// Works in place on coordinates relative to the picture centre; mode None leaves them alone.
void GeometryMapping::applyPerspective(double* x, double* y, int count) const
{
    const double R = halfDiagonal;
    if (mode == PerspectiveMode::Simple) {
        for (int i = 0; i < count; ++i) {
            const double X = x[i];
            const double Y = y[i];
            // The horizontal tilt comes first and the vertical one acts on its result. An unused
            // tilt has tangent 0 and cosine 1, so its divisor equals R and the step changes
            // nothing.
            const double h = R + X * horizontalTan;
            const double y1 = Y * R / h;
            const double x1 = X * R * horizontalCos / h;
            const double v = R - y1 * verticalTan;
            x[i] = x1 * R / v;
            y[i] = y1 * R * verticalCos / v;
        }
    } else if (mode == PerspectiveMode::CameraBased) {
        const Matrix4& m = camera;
        for (int i = 0; i < count; ++i) {
            const double X = x[i];
            const double Y = y[i];
            // The picture lies in the plane z = 0 and the resulting depth is not needed, so the
            // third column and row of the matrix are left out.
            const double q = m[12] * X + m[13] * Y + m[15];
            x[i] = (m[0] * X + m[1] * Y + m[3]) / q;
            y[i] = (m[4] * X + m[5] * Y + m[7]) / q;
        }
    }
}

// Takes output pixels in x and y and replaces them with rotated, centre-relative source positions;
// f receives the radial factor, which is not yet applied to them. The steps must keep this order,
// since each works on the previous one's result.
void GeometryMapping::mapPoints(double* x, double* y, double* f, int count) const
{
    for (int i = 0; i < count; ++i) {
        // The scale multiplies output coordinates, so a larger one reaches further into the
        // source, which the auto-fill search relies on.
        x[i] = (x[i] - centreX) * scale;
        y[i] = (y[i] - centreY) * scale;
    }
    applyPerspective(x, y, count);
    if (lens) {
        lens->undistortPoints(x, y, count, lensCentreX, lensCentreY);
    }
    const double R = halfDiagonal;
    for (int i = 0; i < count; ++i) {
        // Copies are needed because both results use the old x and y.
        const double X = x[i];
        const double Y = y[i];
        const double dx = X * cosine - Y * sine;
        const double dy = X * sine + Y * cosine;
        x[i] = dx;
        y[i] = dy;
        // The factor is 1 at the half diagonal, so corners keep their distance: an amount of 0.1
        // gives 0.9 at the centre, 0.95 halfway and 1.0 at the corner.
        f[i] = distorts ? 1.0 - distortion + distortion * std::sqrt(dx * dx + dy * dy) / R : 1.0;
    }
}

} // namespace kxengine
