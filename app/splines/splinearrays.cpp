// Array helpers of the spline library.
#include "app/splines/splinearrays.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/splines/splinediagnostics.h"

// Helpers that find intervals, classify and sort arrays, and build small vectors. The three
// searches expect ascending knots: two scan from the left, while R8VEC_BRACKET3 starts at a hint
// and falls back on bisection. No state is kept here; the hint lives in the caller's variable.
// Arrays from evenlySpaced and indicatorVector belong to the caller, who frees them with delete[].
int splineIntervalIndex(int n, const double* t, double tval)
{
    for (int i = 1; i < n; ++i) {
        if (tval < t[i]) {
            return i - 1;
        }
    }
    return n - 2;
}

// Picks the same interval as splineIntervalIndex but counts from 1: for x = 0, 1, 2, 3 and xval =
// 1.5, left is 2 and right 3, where the other returns 1.
void bracketIndex(int n, const double* x, double xval, int* left, int* right)
{
    *left = n - 1;
    for (int k = 1; k <= n - 2; ++k) {
        if (xval < x[k]) {
            *left = k;
            break;
        }
    }
    *right = *left + 1;
}

int R8VEC_BRACKET3(int n, const double* t, double tval, int* left)
{
    if (n < 2) {
        splineFatalError("R8VEC_BRACKET3") << "  N must be at least 2.\n";
        return 1;
    }
    // Interval k is [t[k − 1], t[k]); the first reaches left without end,
    // the last right. The answer is the largest k whose left end tval has
    // reached, which bisection keeps inside [low, high].
    const auto holds = [&](int k) { return (k == 1 || tval >= t[k - 1]) && (k == n - 1 || tval < t[k]); };
    // NaN fails every comparison, so it is sent to the last interval, as in splineIntervalIndex.
    if (std::isnan(tval)) {
        *left = n - 1;
        return 0;
    }
    int k = *left;
    if (k < 1 || k > n - 1) {
        k = (n + 1) / 2;
    }
    if (holds(k)) {
        *left = k;
        return 0;
    }
    int low;
    int high;
    if (tval < t[k - 1]) {
        // k is at least 2 here, since interval 1 has no lower limit and can fail only on its upper
        // end. In the same way k is at most n − 2 in the other branch.
        if (holds(k - 1)) {
            *left = k - 1;
            return 0;
        }
        low = 1;
        high = k - 2;
    } else {
        if (holds(k + 1)) {
            *left = k + 1;
            return 0;
        }
        low = k + 2;
        high = n - 1;
    }
    while (low < high) {
        // Rounds up so that the range always shrinks: with low = 2 and high = 3, rounding down
        // would give 2 and low = middle would loop forever.
        const int middle = (low + high + 1) / 2;
        if (tval >= t[middle - 1]) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    *left = std::min(std::max(low, 1), n - 1);
    return 0;
}

int orderType(int n, const double* x, int* order)
{
    *order = -1;
    if (n <= 0) {
        return 0;
    }
    int i = 1;
    while (i < n && x[i] == x[0]) {
        ++i;
    }
    if (i == n) {
        *order = 0;
        return n - 1;
    }
    // Neither equal, greater nor less: one of the two is NaN, and there is no order.
    if (!(x[i] > x[0]) && !(x[i] < x[0])) {
        return i;
    }
    const bool ascending = x[i] > x[0];
    // A repeated first value already rules out strict order: 1, 1, 2 gives order 1, while 1, 2, 3
    // gives 2.
    bool strict = i == 1;
    for (int j = i + 1; j < n; ++j) {
        if (x[j] == x[j - 1]) {
            strict = false;
        } else if (ascending ? !(x[j] > x[j - 1]) : !(x[j] < x[j - 1])) {
            return j;
        }
    }
    *order = ascending ? (strict ? 2 : 1) : (strict ? 4 : 3);
    return n - 1;
}

int distinctCount(int n, const double* x, double tol)
{
    int count = 0;
    for (int i = 0; i < n; ++i) {
        bool distinct = true;
        // Compares with all earlier values, counted or not. With tol = 1, the values 0, 1, 2 count
        // as 1, because 2 lies within 1 of the uncounted 1.
        for (int j = 0; j < i && distinct; ++j) {
            distinct = std::fabs(x[i] - x[j]) > tol;
        }
        count += distinct ? 1 : 0;
    }
    return count;
}

void bubbleSortAscending(int n, double* a)
{
    for (int pass = 0; pass + 1 < n; ++pass) {
        // Each pass moves the largest remaining value to the end, so the last pass entries are
        // already in place.
        for (int j = 0; j + 1 < n - pass; ++j) {
            if (a[j + 1] < a[j]) {
                std::swap(a[j], a[j + 1]);
            }
        }
    }
}

double* evenlySpaced(int n, double a, double b)
{
    if (n < 1) {
        return nullptr;
    }
    double* values = new double[n];
    if (n == 1) {
        values[0] = 0.5 * (a + b);
        return values;
    }
    for (int i = 0; i < n; ++i) {
        // Computed from i rather than by adding a step repeatedly, so rounding errors do not build
        // up.
        values[i] = (double(n - 1 - i) * a + double(i) * b) / double(n - 1);
    }
    return values;
}

double* indicatorVector(int n)
{
    if (n < 1) {
        return nullptr;
    }
    double* values = new double[n];
    for (int i = 0; i < n; ++i) {
        values[i] = double(i + 1);
    }
    return values;
}

void zeroVector(int n, double* a)
{
    for (int i = 0; i < n; ++i) {
        a[i] = 0.0;
    }
}

int signProductTest(double a, double b)
{
    if (a == 0.0 || b == 0.0) {
        return 0;
    }
    // Compares signs instead of multiplying, since the product of two tiny values could underflow
    // to 0.
    return (a < 0.0) != (b < 0.0) ? -1 : 1;
}

int maxInt(int a, int b)
{
    return a > b ? a : b;
}

int minInt(int a, int b)
{
    return a < b ? a : b;
}

double maxDouble(double a, double b)
{
    return a > b ? a : b;
}

double minDouble(double a, double b)
{
    return a < b ? a : b;
}

int trimmedLength(const char* s)
{
    if (!s) {
        return 0;
    }
    int length = 0;
    while (s[length] != '\0') {
        ++length;
    }
    while (length > 0 && s[length - 1] == ' ') {
        --length;
    }
    return length;
}
