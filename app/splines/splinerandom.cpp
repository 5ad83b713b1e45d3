// The minimal-standard generator: seed·16807 mod (2³¹ − 1) without overflow.
#include "app/splines/splinerandom.h"

double uniformRandom01(int* seed)
{
    // 127773 and 2836 are the quotient and remainder of 2³¹ − 1 by 16807, which keeps both
    // products within int for a seed from 0 to 2³¹ − 2. Seed 127773 gives k = 1, then −2836, and
    // the correction below makes it 2147480811.
    const int k = *seed / 127773;
    *seed = 16807 * (*seed - k * 127773) - k * 2836;
    if (*seed < 0) {
        *seed += 2147483647;
    }
    return double(*seed) * 4.656612875e-10;
}

double* uniformRandomVector(int n, double a, double b, int* seed)
{
    if (n < 1) {
        return nullptr;
    }
    double* values = new double[n];
    for (int i = 0; i < n; ++i) {
        values[i] = a + (b - a) * uniformRandom01(seed);
    }
    return values;
}

double* randomTridiagonal(int n, int* seed)
{
    if (n < 1) {
        return nullptr;
    }
    double* a = new double[3 * n];
    a[0] = 0.0;
    // Uses 3n − 2 draws in all. Reordering these loops would change the matrix that a given seed
    // produces.
    for (int j = 1; j < n; ++j) {
        a[3 * j] = uniformRandom01(seed);
    }
    for (int j = 0; j < n; ++j) {
        a[3 * j + 1] = uniformRandom01(seed);
    }
    for (int j = 0; j + 1 < n; ++j) {
        a[3 * j + 2] = uniformRandom01(seed);
    }
    a[3 * (n - 1) + 2] = 0.0;
    return a;
}
