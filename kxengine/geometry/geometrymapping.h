// The geometry of the resampling transform apart from its pixel loop: the
// perspective modes, the camera matrix, and the point mapping that takes an
// output position back to a source position through perspective, lens
// distortion, rotation and radial distortion.
//
// Common rules: positions are full-picture pixels of a W x H picture with
// centre (w2, h2) = (W/2 − 0.5, H/2 − 0.5) and half diagonal R; angles in the
// record are degrees, shifts per cent of the picture; everything is double
// precision. Matrices are 4 x 4, row-major (m[4r + c]), acting on column
// vectors (x, y, z, w).
#pragma once

#include <array>

namespace kxengine {

class ImageOps;
class LensCorrection;
struct PerspectiveSettings;

enum class PerspectiveMode { None, Simple, CameraBased };

// "simple" with a keystone amount that is not 0 (NaN counts), "camera_based"
// with any of its ten rotations and shifts not 0; none otherwise.
PerspectiveMode perspectiveMode(const PerspectiveSettings& perspective);

// Chromatic aberration, distortion, rotation or perspective applies.
bool geometricToolApplies(const ImageOps& ops);

using Matrix4 = std::array<double, 16>;

// Rx for axis 0, Ry for 1, Rz for 2 (angle in radians).
Matrix4& rotationMatrixAboutAxis(Matrix4& matrix, double angle, int axis);
// The projective matrix of the "camera_based" method: focal length F in
// pixels, camera shift (sx, sy), camera roll, pitch and yaw, then the
// correction yaw and pitch (both passed negated, as the transform passes
// them), the correction rotation and shift (tx, ty), and the projection
// scale. With every angle and shift 0 it maps each point to itself.
Matrix4& buildCameraPerspectiveMatrix(Matrix4& matrix, double F, double sx, double sy, double roll, double pitch,
                                      double yaw, double negatedCorrectionYaw, double negatedCorrectionPitch,
                                      double correctionRotate, double tx, double ty, double projectionScale);

// The mapping set-up of one call for W x H and the output scale a, and the
// point mapping itself. The correction (may be null) is only used with the
// record's UseDistortion; it must outlive the mapping.
class GeometryMapping {
public:
    GeometryMapping(const ImageOps& ops, int W, int H, double scale, const LensCorrection* correction);

    // count positions (x[i], y[i]) in, the rotated source offsets (Dx, Dy)
    // from the centre out in place, with the radial distortion factor f.
    void mapPoints(double* x, double* y, double* f, int count) const;

    // Where channel offset k puts a mapped point: (Dx · (f + k) + w2, ...).
    double sourceX(double dx, double f, double k) const { return dx * (f + k) + centreX; }
    double sourceY(double dy, double f, double k) const { return dy * (f + k) + centreY; }

    double rotationCos() const { return cosine; }
    double rotationSin() const { return sine; }

private:
    void applyPerspective(double* x, double* y, int count) const;

    double centreX;
    double centreY;
    double halfDiagonal;
    double scale;
    double cosine = 1.0;
    double sine = 0.0;
    double verticalCos = 1.0;
    double verticalTan = 0.0;
    double horizontalCos = 1.0;
    double horizontalTan = 0.0;
    Matrix4 camera{};
    PerspectiveMode mode = PerspectiveMode::None;
    double distortion = 0.0;
    bool distorts = false;
    const LensCorrection* lens = nullptr;
    int lensCentreX = 0;
    int lensCentreY = 0;
};

} // namespace kxengine
