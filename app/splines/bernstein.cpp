// Bernstein values by the triangular recurrence
// B(j, i) = x·B(j − 1, i − 1) + (1 − x)·B(j, i − 1), which needs no
// binomial coefficients and stays within [0, 1] on [0, 1].
#include "app/splines/bernstein.h"

#include "app/splines/splinediagnostics.h"

namespace {

// B(0..n) of the affine map with weights (1 − s, s) for one step.
double* bernsteinByRecurrence(int n, double s)
{
    if (n < 0) {
        return nullptr;
    }
    double* values = new double[n + 1];
    values[0] = 1.0;
    for (int i = 1; i <= n; ++i) {
        values[i] = s * values[i - 1];
        for (int j = i - 1; j >= 1; --j) {
            values[j] = s * values[j - 1] + (1.0 - s) * values[j];
        }
        values[0] *= 1.0 - s;
    }
    return values;
}

double weightedSum(int n, const double* weights, const double* y)
{
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        sum += y[i] * weights[i];
    }
    return sum;
}

} // namespace

double* bernsteinValues01(int n, double x)
{
    return bernsteinByRecurrence(n, x);
}

void bezierCurveValue(int n, double t, const double* xcon, const double* ycon, double* x, double* y)
{
    double* weights = bernsteinValues01(n, t);
    if (!weights) {
        return;
    }
    *x = weightedSum(n, weights, xcon);
    *y = weightedSum(n, weights, ycon);
    delete[] weights;
}

int BEZ_VAL(int n, double x, double a, double b, const double* y, double* value)
{
    if (a == b) {
        splineFatalError("BEZ_VAL") << "  Null interval, A = B = " << a << "\n";
        return 1;
    }
    double* weights = bernsteinValues01(n, (x - a) / (b - a));
    if (!weights) {
        return 1;
    }
    *value = weightedSum(n, weights, y);
    delete[] weights;
    return 0;
}

double* BPAB(int n, double a, double b, double x)
{
    if (a == b) {
        splineFatalError("BPAB") << "  A = B = " << a << "\n";
        return nullptr;
    }
    // (b − x)/(b − a) and (x − a)/(b − a) are 1 − s and s.
    return bernsteinByRecurrence(n, (x - a) / (b - a));
}

int bernsteinPolynomialValue(int n, double a, double b, const double* y, double x, double* value)
{
    double* weights = BPAB(n, a, b, x);
    if (!weights) {
        return 1;
    }
    *value = weightedSum(n, weights, y);
    delete[] weights;
    return 0;
}
