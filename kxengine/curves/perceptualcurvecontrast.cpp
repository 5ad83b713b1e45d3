// The perceptual mode's constants and contrast figure: the viewing conditions
// with their derived values, the contrast-to-chroma table, and how a curve's
// mid-tone contrast is measured on sRGB-encoded values.
#include "kxengine/curves/perceptualtonecurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/colour/appearancemodel.h"

namespace kxengine {

namespace {

// (contrast, chroma scale): a straight curve keeps chroma, flatter curves
// lower it, steeper ones raise it.
constexpr int kHandleCount = 12;
// Paired by index with the chroma values below. The contrasts must stay strictly increasing,
// because the spline divides by the gaps between them.
constexpr float kHandleContrast[kHandleCount] = {0.6f, 0.7f, 0.9f, 0.99f, 1.0f, 1.07f,
                                                 1.08f, 1.11f, 1.2f, 1.3f, 1.8f, 2.0f};
constexpr float kHandleChroma[kHandleCount] = {0.7f, 0.8f, 0.94f, 1.0f, 1.0f, 1.0f,
                                               1.0f, 1.02f, 1.08f, 1.12f, 1.2f, 1.22f};

PerceptualCurveConstants buildConstants()
{
    PerceptualCurveConstants k;
    AppearanceModel::initViewConditions(k.yb, k.dRequest, k.f, k.la, k.whiteX, k.whiteY, k.whiteZ, k.n, k.d, k.nbb,
                                        k.ncb, k.z, k.aw, k.wh, k.flPow025, k.fl, k.c);
    // Reads k.n, so it has to follow the view-condition call that is handed the same field.
    k.chromaExponentTerm = AppearanceModel::chromaExponentTermFor(k.n);

    const int entries = PerceptualCurveConstants::contrastChromaEntries;
    const float lo = k.contrastChromaRange[0];
    const float hi = k.contrastChromaRange[1];
    std::vector<float> xs(entries);
    for (int j = 0; j < entries; ++j) {
        // Even steps with lo at j = 0 and hi at the last entry, the spacing lookupChromaScale
        // assumes when it turns a contrast back into an index. The range has to stay within
        // 0.6..2.0, as the spline yields 0 outside its handles.
        xs[j] = lo + static_cast<float>(j) * (hi - lo) / static_cast<float>(entries - 1);
    }
    sampleNaturalCubicSpline(kHandleCount, kHandleContrast, kHandleChroma, entries, xs.data(), k.contrastChromaTable);
    return k;
}

const PerceptualCurveConstants& constantsOnce()
{
    // A function-local static is built on the first call, once even when several threads arrive
    // together, and stays valid until the program ends.
    static const PerceptualCurveConstants constants = buildConstants();
    return constants;
}

// sRGB-style transfer of the mode (slope 12.9231, thresholds 0.00304 and
// 0.03928), in double with the C library.
double encodeSrgb(double y) { return y <= 0.00304 ? 12.9231 * y : 1.055 * std::exp(std::log(y) / 2.4) - 0.055; }
double decodeSrgb(double x) { return x <= 0.03928 ? x / 12.9231 : std::pow((x + 0.055) / 1.055, 2.4); }

// The curve seen on encoded values.
double curveOnEncoded(const LUTf& lut, double x)
{
    // The table is indexed by linear values 0..65535, so x is decoded and scaled on the way in,
    // and the result is unscaled and encoded on the way out.
    const float linear = static_cast<float>(65535.0 * decodeSrgb(x));
    return encodeSrgb(lut[linear] / 65535.0);
}

// Largest of the four mid-tone slopes around the centres (and 0), relative
// to the fitted line of slope k.
double largestSlope(const LUTf& lut, double k, const double (&centres)[4])
{
    // Starting from 0 means a curve that falls at all four centres scores 0, not a negative slope.
    double m = 0.0;
    for (double t : centres) {
        const double x0 = t - 0.07;
        const double x1 = t + 0.07;
        // Amounts to 1 + slope - k, so a curve lying on the fitted line scores 1. With k = 1.2 and
        // a measured slope of 1.5 the result is 1.3.
        const double slope =
            1.0 + ((curveOnEncoded(lut, x1) - k * x1) - (curveOnEncoded(lut, x0) - k * x0)) / (x1 - x0);
        m = std::max(m, slope);
    }
    return m;
}

} // namespace

// Forces the constants to be built now, so that the first use does not bear the cost.
void initPerceptualToneCurve() { (void)constantsOnce(); }

const PerceptualCurveConstants& perceptualCurveConstants() { return constantsOnce(); }

// Needs x strictly increasing and room for m values in ys. The second derivatives at the knots are
// solved first, then each position is evaluated on its own interval.
void sampleNaturalCubicSpline(int n, const float* x, const float* y, int m, const float* xs, float* ys)
{
    if (m <= 0) {
        return;
    }
    if (n < 2) {
        std::fill(ys, ys + m, 0.f);
        return;
    }
    std::vector<double> h(n - 1), s(n - 1), second(n, 0.0);
    for (int j = 0; j + 1 < n; ++j) {
        h[j] = static_cast<double>(x[j + 1]) - x[j];
        s[j] = (static_cast<double>(y[j + 1]) - y[j]) / h[j];
    }
    // Tridiagonal system of the inner second derivatives (the ends are 0):
    // forward elimination, then back substitution.
    const int inner = n - 2;
    // Two knots leave nothing to solve: the second derivatives stay 0 and the spline is a straight
    // line.
    if (inner > 0) {
        std::vector<double> diag(inner), rhs(inner);
        for (int i = 0; i < inner; ++i) {
            const int j = i + 1;
            diag[i] = 2.0 * (h[j - 1] + h[j]);
            rhs[i] = 6.0 * (s[j] - s[j - 1]);
        }
        for (int i = 1; i < inner; ++i) {
            // Row i belongs to knot i + 1 and is coupled to the row before it through h[i].
            // Positive gaps keep every pivot above zero.
            const double f = h[i] / diag[i - 1];
            diag[i] -= f * h[i];
            rhs[i] -= f * rhs[i - 1];
        }
        second[inner] = rhs[inner - 1] / diag[inner - 1];
        for (int i = inner - 2; i >= 0; --i) {
            second[i + 1] = (rhs[i] - h[i + 1] * second[i + 2]) / diag[i];
        }
    }
    for (int k = 0; k < m; ++k) {
        const double X = xs[k];
        // Written as a negated range test so that a NaN position also yields 0.
        if (!(X >= x[0] && X <= x[n - 1])) {
            ys[k] = 0.f;
            continue;
        }
        // The last interval that starts at or below X.
        int j = n - 2;
        while (j > 0 && x[j] > X) {
            --j;
        }
        const double t = X - x[j];
        const double mj = second[j];
        const double mk = second[j + 1];
        // Cubic in the distance from the left knot: t = 0 returns y[j], and zero second
        // derivatives leave plain linear interpolation.
        const double v = y[j] + (s[j] - h[j] * (2.0 * mj + mk) / 6.0) * t + (mj / 2.0) * t * t +
                         ((mk - mj) / (6.0 * h[j])) * t * t * t;
        ys[k] = static_cast<float>(v);
    }
}

// For n = 5 and a range of 1 to 2, v = 1.3125 gives t = 1.25, hence 0.75 * table[1] + 0.25 *
// table[2]. Values beyond the range take the end entries, a NaN the first one, and an empty table
// gives the neutral 1.
float lookupChromaScale(float v, const float range[2], const float* table, int n)
{
    if (n <= 0) {
        return 1.f;
    }
    const float t = (v - range[0]) / (range[1] - range[0]) * static_cast<float>(n - 1);
    if (!(t > 0.f)) {
        return table[0];
    }
    // Tested before the conversion, so no huge t is turned into an int.
    if (t >= static_cast<float>(n - 1)) {
        return table[n - 1];
    }
    const int i = static_cast<int>(t);
    if (i >= n - 1) {
        return table[n - 1];
    }
    const float f = t - static_cast<float>(i);
    return table[i] * (1.f - f) + table[i + 1] * f;
}

float perceptualContrastError(float k, void* userData)
{
    // userData is the address of a pointer to the curve, not of the curve itself, hence the double
    // dereference.
    const ToneCurve& curve = **static_cast<const ToneCurve* const*>(userData);
    const LUTf& lut = curve.lutToneCurve;
    float sum = 0.f;
    for (int i = 0; i < 10; ++i) {
        // Ten positions on the encoded scale, from 0.1 at i = 0 to 0.6 at i = 9.
        const float x = static_cast<float>(0.1 + 0.5 * static_cast<double>(static_cast<float>(i) / 9.f));
        float v;
        if (x <= 0.03928f) {
            v = x / 12.9231f;
        } else {
            v = static_cast<float>(std::exp(static_cast<double>(2.4f * std::log((0.055f + x) / 1.055f))));
        }
        const float c = lut[v * 65535.f];
        const double d = c / 65535.0;
        // A zero table value takes the linear piece, so the logarithm is not evaluated at 0.
        const double e = d <= 0.00304 ? 12.9231 * d : 1.055 * std::exp(std::log(d) / 2.4) - 0.055;
        // The line is capped at white: k = 2 at x = 0.6 gives 1, not 1.2.
        const float target = std::min(1.f, x * k);
        const float diff = static_cast<float>(e) - target;
        sum += diff * diff;
    }
    return sum;
}

// Assumes a single minimum between a and b. Every pass that does not return halves the interval
// and keeps x at its centre, at a price of two or three cost calls.
float minimiseByIntervalHalving(float (*cost)(float, void*), void* userData, float a, float b, float tolerance,
                                int maxIterations)
{
    float x = (a + b) / 2.f;
    float length = b - a;
    if (maxIterations <= 0) {
        return x;
    }
    for (int pass = 0; pass < maxIterations; ++pass) {
        const float fx = cost(x, userData);
        if (static_cast<double>(length) / 2.0 < static_cast<double>(tolerance)) {
            return x;
        }
        const float x1 = a + length / 4.f;
        if (cost(x1, userData) < fx) {
            b = x;
            x = x1;
        } else {
            const float x2 = b - length / 4.f;
            if (cost(x2, userData) < fx) {
                a = x;
                x = x2;
            } else {
                // Neither quarter point beats the centre, so the middle half is kept and x stays
                // where it is.
                a = x1;
                b = x2;
            }
        }
        length = b - a;
    }
    return x;
}

float measureCurveContrast(const ToneCurve& curve)
{
    const LUTf& lut = curve.lutToneCurve;
    if (lut.getSize() == 0) {
        // No table counts as a straight curve, whose contrast is 1.
        return 1.f;
    }
    const ToneCurve* location = &curve;
    // The interval of 4.9 falls below twice the tolerance after eight halvings (4.9 / 256 =
    // 0.019), well inside the 20 passes.
    const double k = minimiseByIntervalHalving(perceptualContrastError, &location, 0.1f, 5.0f, 0.01f, 20);
    static const double midTones[4] = {0.30, 0.35, 0.40, 0.45};
    static const double outerTones[4] = {0.20, 0.25, 0.50, 0.55};
    const double m1 = largestSlope(lut, k, midTones);
    const double m2 = largestSlope(lut, k, outerTones);
    // The inner mid-tones dominate: m1 = 1.4 and m2 = 1.2 give 0.98 + 0.36 = 1.34.
    return static_cast<float>(0.7 * m1 + 0.3 * m2);
}

} // namespace kxengine
