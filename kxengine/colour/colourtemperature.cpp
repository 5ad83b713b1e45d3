// Robertson's correlated temperature and the CAT02 adaptation matrix.
#include "kxengine/colour/colourtemperature.h"

#include <cmath>
#include <limits>

#include "kxengine/colour/cietables.h"
#include "kxengine/colour/matrixconversions.h"

namespace kxengine {

namespace {

// Derives two things from a white's XYZ: its correlated temperature and the matrix that adapts it
// to a fixed destination white. For the temperature, the white's u, v is tested against successive
// Robertson lines until it lies between two, and their reciprocal temperatures are interpolated.
// The adaptation scales CAT02 cone responses and returns to XYZ. The line table and the inverse
// CAT02 matrix are function-local statics, built once on first use and then only read.
std::array<RobertsonLine, 31> buildRobertsonTable()
{
    static_assert(cie::robertsonLineCount == 31, "Robertson's table has 31 lines");
    std::array<RobertsonLine, 31> table;
    for (int i = 0; i < 31; ++i) {
        const double* row = cie::robertsonLines[i];
        table[i] = {row[0] * 1e-6, row[1], row[2], row[3]};
    }
    // The 0 K⁻¹ line would give an infinite temperature.
    table[0].reciprocalTemperature = std::numeric_limits<double>::min();
    return table;
}

constexpr double cat02[3][3] = {
    {0.7328, 0.4296, -0.1624},
    {-0.7036, 1.6975, 0.0061},
    {0.003, 0.0136, 0.9834},
};

using Matrix = AdaptationMatrix;

// Divides by the determinant without a test, so m must be invertible; the constant cat02 is.
Matrix inverse(const double (&m)[3][3])
{
    double adj[3][3];
    const double det = ColorMath::adjugate(m, adj);
    Matrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = adj[i][j] / det;
        }
    }
    return r;
}

Matrix identity()
{
    Matrix i{};
    i[0][0] = i[1][1] = i[2][2] = 1.0;
    return i;
}

} // namespace

const std::array<RobertsonLine, 31>& robertsonTable()
{
    static const std::array<RobertsonLine, 31> table = buildRobertsonTable();
    return table;
}

double correlatedTemperatureFromXyz(double X, double Y, double Z)
{
    // Black has no chromaticity, and the divisions below would be 0/0.
    if (X < 1e-20 && Y < 1e-20 && Z < 1e-20) {
        return -1.0;
    }
    const double denominator = X + 15.0 * Y + 3.0 * Z;
    const double u = 4.0 * X / denominator;
    const double v = 6.0 * Y / denominator;

    const auto& lines = robertsonTable();
    double previous = 0.0;
    for (int i = 0; i < 31; ++i) {
        const RobertsonLine& line = lines[i];
        // Offset in v from a line of slope t, not yet the perpendicular distance. The missing
        // divisor is positive, so the sign test works without it.
        const double d = (v - line.v) - line.t * (u - line.u);
        // A NaN distance is neither < 0 nor ≥ 0, so it never brackets.
        const bool crossed = i > 0 && ((d < 0.0 && previous >= 0.0) || (d >= 0.0 && previous < 0.0));
        if (crossed) {
            const RobertsonLine& before = lines[i - 1];
            const double di = d / std::sqrt(1.0 + line.t * line.t);
            const double dp = previous / std::sqrt(1.0 + before.t * before.t);
            // dp and di lie on opposite sides, so dp − di cannot be zero. With dp = 0.003 and di =
            // −0.001 the fraction is 0.75; between 200e-6 and 250e-6 that gives 237.5e-6, about
            // 4211 K.
            const double r = before.reciprocalTemperature
                             + (line.reciprocalTemperature - before.reciprocalTemperature) * dp / (dp - di);
            return 1.0 / r;
        }
        previous = d;
    }
    return -1.0;
}

AdaptationMatrix cat02AdaptationMatrix(double X, double Y, double Z, double degree)
{
    static const Matrix cat02Inverse = inverse(cat02);
    double gain[3];
    for (int c = 0; c < 3; ++c) {
        const double cone = cat02[c][0] * X + cat02[c][1] * Y + cat02[c][2] * Z;
        // Written as a negation so that NaN is caught too. One unusable cone drops the adaptation
        // for all three channels.
        if (!(cone > 0.0) || !std::isfinite(cone)) {
            return identity();
        }
        gain[c] = cat02DestinationCone[c] / cone;
    }
    // A = M⁻¹ · diag(gain) · M
    Matrix result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double a = 0.0;
            for (int k = 0; k < 3; ++k) {
                a += cat02Inverse[r][k] * gain[k] * cat02[k][c];
            }
            const double unit = r == c ? 1.0 : 0.0;
            // Blends from identity at degree 0 to the full matrix at 1: a diagonal term of 1.2
            // becomes 1.1 at degree 0.5.
            result[r][c] = degree * (a - unit) + unit;
        }
    }
    return result;
}

} // namespace kxengine
