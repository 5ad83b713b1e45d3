// Calibration data and matrix steps of DNG camera profiles.
#include "kxengine/colour/dngcalibration.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kxengine/colour/colourtemperature.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/workingspaces.h"

namespace kxengine {

namespace {

// Kelvin by EXIF light-source code 0 … 24; later codes have none.
constexpr double illuminantKelvin[25] = {
    0,    5500, 4150, 2850, 5500, 0,    0,    0,    0,    5500, 6500, 7500, 6400,
    5050, 4150, 3525, 2925, 2850, 5500, 6500, 5500, 6500, 7500, 5000, 3200,
};

// Rows of the default curve that fix its shape: (index, value). Between them
// the curve follows the monotone cubic through these rows.
struct CurveRow {
    int index;
    double value;
};
// Indices must rise strictly, since buildDefaultToneCurve divides by their gaps, and must run from
// 0 to 1024 so that every curve sample falls between two rows.
constexpr CurveRow toneCurveRows[] = {
    {0, 0.0},        {1, 0.00078},    {2, 0.0016},     {3, 0.00242},     {64, 0.10433},  {128, 0.25961},
    {256, 0.52069},  {512, 0.80486},  {768, 0.93986},  {1023, 0.99987},  {1024, 1.0},
};
constexpr int toneCurveRowCount = static_cast<int>(sizeof toneCurveRows / sizeof toneCurveRows[0]);

// End slope of a monotone cubic from its two end intervals (h0 next to the
// end), kept to the data's direction.
double endSlope(double h0, double h1, double d0, double d1)
{
    // Three-point estimate that leans on the nearest interval. For the first rows h0 = h1 = 1, d0
    // = 0.00078 and d1 = 0.00082, giving (3 × 0.00078 − 0.00082) / 2 = 0.00076.
    double slope = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
    // A slope against the end interval's direction would make the curve overshoot its end row, so
    // the end is made flat.
    if (slope * d0 <= 0.0) {
        slope = 0.0;
    } else if (d0 * d1 <= 0.0 && std::fabs(slope) > std::fabs(3.0 * d0)) {
        // Where the data turn direction, three times the interval's own slope is the steepest end
        // that stays monotone.
        slope = 3.0 * d0;
    }
    return slope;
}

std::array<float, 1025> buildDefaultToneCurve()
{
    constexpr int n = toneCurveRowCount;
    double h[n - 1], d[n - 1], m[n];
    for (int k = 0; k + 1 < n; ++k) {
        // Slopes are per index step, so the Hermite terms below multiply them by h again.
        h[k] = toneCurveRows[k + 1].index - toneCurveRows[k].index;
        d[k] = (toneCurveRows[k + 1].value - toneCurveRows[k].value) / h[k];
    }
    m[0] = endSlope(h[0], h[1], d[0], d[1]);
    // The far end passes its intervals from the outside inward, mirroring the call for the start.
    m[n - 1] = endSlope(h[n - 2], h[n - 3], d[n - 2], d[n - 3]);
    for (int k = 1; k + 1 < n; ++k) {
        // Weighted harmonic mean of the neighbouring slopes keeps the curve monotone.
        const double w1 = 2.0 * h[k] + h[k - 1];
        const double w2 = h[k] + 2.0 * h[k - 1];
        // The sign test gives a flat tangent at a peak or level stretch and also keeps zero slopes
        // out of the divisions. At row 1 both weights are 3, so slopes 0.00078 and 0.00082 give
        // about 0.0008.
        m[k] = d[k - 1] * d[k] > 0.0 ? (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]) : 0.0;
    }
    std::array<float, 1025> curve{};
    int k = 0;
    for (int i = 0; i <= 1024; ++i) {
        // k only moves forward because i does. The strict comparison leaves a row's own index in
        // the interval ending there: i = 64 is evaluated with t = 1, and i = 65 starts the next
        // interval.
        while (k + 2 < n && i > toneCurveRows[k + 1].index) {
            ++k;
        }
        const double t = (i - toneCurveRows[k].index) / h[k];
        const double t2 = t * t, t3 = t2 * t;
        // Cubic Hermite form on t = 0 … 1. At i = 96, halfway from 64 to 128, both row values
        // weigh 0.5 and the two tangents enter with +0.125 h and −0.125 h.
        const double value = (2 * t3 - 3 * t2 + 1) * toneCurveRows[k].value + (t3 - 2 * t2 + t) * h[k] * m[k]
                             + (-2 * t3 + 3 * t2) * toneCurveRows[k + 1].value + (t3 - t2) * h[k] * m[k + 1];
        curve[i] = static_cast<float>(value);
    }
    return curve;
}

} // namespace

double calibrationIlluminantTemperature(int code)
{
    // The 0 for an unknown code fails the positive test in calibrationWeight, which then uses
    // calibration 1 alone.
    return code >= 0 && code < 25 ? illuminantKelvin[code] : 0.0;
}

double temperatureFromXy(double x, double y)
{
    // CIE 1960 u = 4x / (3 − 2x + 12y) and v = 6y / (3 − 2x + 12y), with every term halved. For x
    // = y = 1/3 the denominator is 3.1667, so u = 0.2105 and v = 0.3158.
    const double denominator = 1.5 - x + 6.0 * y;
    const double u = 2.0 * x / denominator;
    const double v = 3.0 * y / denominator;
    const auto& lines = robertsonTable();
    // The table's first reciprocal temperature stands in for 0.
    auto reciprocal = [&lines](int i) { return i == 0 ? 0.0 : lines[i].reciprocalTemperature; };
    double previous = 0.0;
    for (int i = 1; i <= 30; ++i) {
        const RobertsonLine& line = lines[i];
        const double length = std::sqrt(1.0 + line.t * line.t);
        const double du = 1.0 / length;
        const double dv = line.t / length;
        // Signed distance of the colour from this isotemperature line, taken along the unit
        // direction (du, dv). The first line where it is no longer positive closes the bracket
        // with the line before.
        double dt = (v - line.v) * du - (u - line.u) * dv;
        if (dt <= 0.0 || i == 30) {
            dt = -std::fmin(dt, 0.0);
            const double f = i == 1 ? 0.0 : dt / (previous + dt);
            return 1.0 / (reciprocal(i - 1) * f + reciprocal(i) * (1.0 - f));
        }
        previous = dt;
    }
    return 0.0;
}

double calibrationWeight(double T, double T1, double T2)
{
    // The negated comparisons also catch temperatures that are not numbers.
    if (!(T1 > 0.0) || !(T2 > 0.0) || T1 == T2 || std::isnan(T)) {
        return 1.0;
    }
    const double lo = std::fmin(T1, T2);
    const double hi = std::fmax(T1, T2);
    double weightOfLo;
    if (T <= lo) {
        weightOfLo = 1.0;
    } else if (T >= hi) {
        weightOfLo = 0.0;
    } else {
        // For 2850 K and 6500 K, T = 5000 K gives (0.0002 − 0.00015385) / (0.00035088 −
        // 0.00015385), about 0.234 for the cooler calibration.
        weightOfLo = (1.0 / T - 1.0 / hi) / (1.0 / lo - 1.0 / hi);
    }
    // The weight so far belongs to the cooler calibration; it is turned round when calibration 1
    // is the warmer.
    return T1 < T2 ? weightOfLo : 1.0 - weightOfLo;
}

DngMatrix blendMatrices(const DngMatrix& a, const DngMatrix& b, double weight)
{
    if (weight >= 1.0) {
        return a;
    }
    if (weight <= 0.0) {
        return b;
    }
    DngMatrix out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = weight * a[i][j] + (1.0 - weight) * b[i][j];
        }
    }
    return out;
}

DngMatrix dngMatrixFrom(const double (&m)[3][3])
{
    DngMatrix out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = m[i][j];
        }
    }
    return out;
}

void dngMatrixToFloat(const DngMatrix& m, float (&out)[3][3])
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = static_cast<float>(m[i][j]);
        }
    }
}

DngMatrix multiply(const DngMatrix& a, const DngMatrix& b)
{
    // Must start zeroed, since the loop accumulates into it. With column vectors the product
    // applies b first, then a.
    DngMatrix out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                out[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return out;
}

DngVector multiply(const DngMatrix& m, const DngVector& v)
{
    DngVector out;
    for (int i = 0; i < 3; ++i) {
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    return out;
}

DngMatrix diagonal(const DngVector& v)
{
    DngMatrix out{};
    for (int i = 0; i < 3; ++i) {
        out[i][i] = v[i];
    }
    return out;
}

bool matrixInverse3(const DngMatrix& m, DngMatrix& inverse)
{
    double plain[3][3], adjugate[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            plain[i][j] = m[i][j];
        }
    }
    const double determinant = ColorMath::adjugate(plain, adjugate);
    // Written as a negated test so that a determinant that is not a number fails too.
    if (!(std::fabs(determinant) >= 1e-10) || !std::isfinite(determinant)) {
        std::fputs("DCP matrix cannot be inverted! Profile skipped.\n", stderr);
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Written only after the check and from local copies, so inverse may be the same
            // object as m.
            inverse[i][j] = adjugate[i][j] / determinant;
        }
    }
    return true;
}

namespace {

const WorkingSpace& builtInSpace(const char* name)
{
    for (const WorkingSpace& space : workingSpaces) {
        // The match is exact and case-sensitive. Other names get the first working space without
        // any error, so callers must pass a name the table holds.
        if (std::strcmp(space.name, name) == 0) {
            return space;
        }
    }
    return workingSpaces[0];
}

} // namespace

const DngMatrix& xyzToProPhotoMatrix()
{
    // Built on the first call, under the language's thread-safe static initialisation, and kept
    // for the rest of the program, so the returned reference may be held.
    static const DngMatrix m = dngMatrixFrom(builtInSpace("ProPhoto").xyzToRgb);
    return m;
}

const DngMatrix& proPhotoToXyzMatrix()
{
    static const DngMatrix m = dngMatrixFrom(builtInSpace("ProPhoto").rgbToXyz);
    return m;
}

const DngMatrix& srgbToXyzD50Matrix()
{
    static const DngMatrix m = dngMatrixFrom(builtInSpace("sRGB").rgbToXyz);
    return m;
}

const DngMatrix& bradfordMatrix()
{
    static const DngMatrix m{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    return m;
}

const std::array<float, 1025>& defaultDngToneCurve()
{
    // The cubic is evaluated once; later calls share the same array.
    static const std::array<float, 1025> curve = buildDefaultToneCurve();
    return curve;
}

} // namespace kxengine
