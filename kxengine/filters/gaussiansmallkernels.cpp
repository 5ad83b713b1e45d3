// Direct Gaussian kernels for small sigma: the fixed 3 x 3 kernel
// (0.25 <= sigma < 0.6, every mode) and the circular 5 x 5 and 7 x 7 kernels
// of the multiply and divide modes. Each pixel formula is one template over
// float and the 4-lane vector, so the vector body and the scalar tail of a
// row round alike.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kxengine/core/laneforms.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/filters/filterscratch.h"
#include "kxengine/filters/gaussianblur.h"
#include "kxengine/filters/gaussianpaths.h"

namespace kxengine {

namespace {

using namespace lanes;

// Both the quotient and the fallback are computed and one is chosen per lane, so a lane with g = 0
// discards its division. Examples: q = 3, g = 0 keeps 3; q = -1, g = 0.5 gives -2, which the
// second select turns into 0.
template<typename T>
inline T guardedQuotient(T q, T g)
{
    const T zero = splat(0.f, T{});
    const T r = select(g > zero, q / g, q);
    return select(r > zero, r, zero); // NaN fails the test and becomes 0
}

// Combines the blurred value with the mode (plain, multiply, divide).
template<GaussianFilterMode Mode, typename T>
inline void finish(float* d, const float* q, T g)
{
    // Mode is a template constant, so the choice is fixed for each instantiation. q is loaded only
    // in the divide branch, which lets the other modes pass null.
    if (Mode == GaussianFilterMode::Multiply) {
        store(d, load(d, T{}) * g);
    } else if (Mode == GaussianFilterMode::Divide) {
        store(d, guardedQuotient(load(q, T{}), g));
    } else {
        store(d, g);
    }
}

// Runs fn(x, T{}) over [begin, end): four at a time, then singly.
template<typename Fn>
inline void spanOf(int begin, int end, Fn fn)
{
    // Vectors run only while four whole elements remain, so no store passes end: [1, 10) takes
    // vectors at 1 and 5, then the scalar 9. An empty or reversed range, such as [1, 0) from a
    // one-pixel row, calls nothing.
    int x = begin;
    for (; x + 4 <= end; x += 4) {
        fn(x, vfloat{});
    }
    for (; x < end; ++x) {
        fn(x, 0.f);
    }
}

struct Weights3 {
    float side1, centre1;             // along one axis
    float centre2, edge2, diagonal2;  // the outer product
};

Weights3 weights3(double sigma)
{
    const double e = std::exp(-1.0 / (2.0 * sigma * sigma));
    const double edge = std::exp(-0.5 / (sigma * sigma));
    const double diagonal = std::exp(-1.0 / (sigma * sigma));
    const double d = 1.0 + 4.0 * (edge + diagonal);
    Weights3 w;
    w.side1 = static_cast<float>(e / (1.0 + 2.0 * e));
    w.centre1 = static_cast<float>(1.0 / (1.0 + 2.0 * e));
    w.centre2 = static_cast<float>(1.0 / d);
    w.edge2 = static_cast<float>(edge / d);
    w.diagonal2 = static_cast<float>(diagonal / d);
    return w;
}

// The neighbours come in as pointers, so one formula serves both directions: x - 1 and x + 1 for a
// row, the rows above and below for a column.
template<typename T>
inline T along(const float* prev, const float* here, const float* next, const Weights3& w)
{
    return splat(w.centre1, T{}) * load(here, T{}) + splat(w.side1, T{}) * (load(prev, T{}) + load(next, T{}));
}

// Needs distinct planes: row y + 1 still reads the source samples of row y after row y of dst has
// been written.
template<GaussianFilterMode Mode>
void filter3x3(const float* const* src, float** dst, int width, int height, const Weights3& w,
               const float* const* divisor)
{
    // Forms no offset from a null divisor; finish ignores the pointer outside the divide mode.
    const auto qAt = [divisor](int y, int x) { return divisor ? divisor[y] + x : nullptr; };
    for (int y = 0; y < height; ++y) {
        const float* s = src[y];
        float* d = dst[y];
        // With a height of 1 or 2 every row takes this branch, so the code below can rely on a row
        // above and a row below.
        if (y == 0 || y == height - 1) {
            // First and last rows: along the row only, the ends keep the source.
            spanOf(1, width - 1, [&](int x, auto lane) {
                using T = decltype(lane);
                finish<Mode>(d + x, qAt(y, x), along<T>(s + x - 1, s + x, s + x + 1, w));
            });
            // Corner samples are not blurred but still pass through the mode: multiply gives D *
            // S, divide gives Q / S under the guard.
            finish<Mode>(d, qAt(y, 0), s[0]);
            // In a one-pixel row the first sample is also the last. Without this test finish would
            // run on it twice, and the multiply mode would apply the factor twice.
            if (width > 1) {
                finish<Mode>(d + width - 1, qAt(y, width - 1), s[width - 1]);
            }
            continue;
        }
        const float* up = src[y - 1];
        const float* down = src[y + 1];
        // First and last columns: along the column only.
        finish<Mode>(d, qAt(y, 0), along<float>(up, s, down, w));
        if (width > 1) {
            const int x = width - 1;
            finish<Mode>(d + x, qAt(y, x), along<float>(up + x, s + x, down + x, w));
        }
        spanOf(1, width - 1, [&](int x, auto lane) {
            using T = decltype(lane);
            // Equal-weight neighbours are summed before scaling. The parentheses fix the order of
            // additions, which the rounding depends on.
            const T edges = (load(up + x, T{}) + load(down + x, T{})) + (load(s + x - 1, T{}) + load(s + x + 1, T{}));
            const T corners = (load(up + x - 1, T{}) + load(up + x + 1, T{})) +
                              (load(down + x - 1, T{}) + load(down + x + 1, T{}));
            const T g = (splat(w.centre2, T{}) * load(s + x, T{}) + splat(w.edge2, T{}) * edges) +
                        splat(w.diagonal2, T{}) * corners;
            finish<Mode>(d + x, qAt(y, x), g);
        });
    }
}

// Circular kernels as classes of equal weight: each class lists its offsets
// (i, j) and the kernel applies its weight to the sum of their samples.
struct Offset {
    int i, j;
};

// The number in each class name is i * i + j * j for its offsets, so all members lie at one
// distance from the centre and share one weight. Class 5, for example, holds the eight
// arrangements of 1 and 2 with either sign.
constexpr Offset kClass1[] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
constexpr Offset kClass2[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
constexpr Offset kClass4[] = {{0, -2}, {-2, 0}, {2, 0}, {0, 2}};
constexpr Offset kClass5[] = {{-1, -2}, {1, -2}, {-2, -1}, {2, -1}, {-2, 1}, {2, 1}, {-1, 2}, {1, 2}};
constexpr Offset kClass8[] = {{-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
constexpr Offset kClass9[] = {{0, -3}, {-3, 0}, {3, 0}, {0, 3}};
constexpr Offset kClass10[] = {{-1, -3}, {1, -3}, {-3, -1}, {3, -1}, {-3, 1}, {3, 1}, {-1, 3}, {1, 3}};

template<typename T, std::size_t N>
inline T classSum(const float* const* rows, int x, const Offset (&offsets)[N])
{
    // rows[0] is the centre row; rows are addressed by their offset j.
    T sum = load(rows[offsets[0].j] + x + offsets[0].i, T{});
    for (std::size_t n = 1; n < N; ++n) {
        sum = sum + load(rows[offsets[n].j] + x + offsets[n].i, T{});
    }
    return sum;
}

// Writes only pixels at least Radius away from every border, so no sample outside the plane is
// read; at Radius 2 a row of 7 gets x = 2 to 4. In the multiply mode the frame of dst stays as it
// was. src and dst must be distinct, because later rows reread the rows above them.
template<int Radius, GaussianFilterMode Mode>
void filterCircular(const float* const* src, float** dst, int width, int height, const float* kernel,
                    const float* const* divisor)
{
    constexpr int side = 2 * Radius + 1;
    constexpr int centre = Radius * side + Radius;
    const auto weight = [kernel](int i, int j) { return kernel[centre + j * side + i]; };
    const float w0 = weight(0, 0), w1 = weight(1, 0), w2 = weight(1, 1), w4 = weight(2, 0), w5 = weight(2, 1);
    // The test keeps the lookup inside the kernel's row. In the 5 x 5 table weight(3, 0) would
    // land on index 15, which belongs to offset (-2, 1).
    const float w8 = Radius >= 3 ? weight(2, 2) : 0.f;
    const float w9 = Radius >= 3 ? weight(3, 0) : 0.f;
    const float w10 = Radius >= 3 ? weight(3, 1) : 0.f;

    for (int y = Radius; y < height - Radius; ++y) {
        const float* window[2 * Radius + 1];
        for (int j = -Radius; j <= Radius; ++j) {
            window[j + Radius] = src[y + j];
        }
        // Points at the middle entry, so rows[j] is valid for j from -Radius to Radius, negative
        // values included.
        const float* const* rows = window + Radius;
        float* d = dst[y];
        const float* q = divisor ? divisor[y] : nullptr;
        spanOf(Radius, width - Radius, [&](int x, auto lane) {
            using T = decltype(lane);
            T g = splat(w0, T{}) * load(rows[0] + x, T{});
            g = g + splat(w1, T{}) * classSum<T>(rows, x, kClass1);
            g = g + splat(w2, T{}) * classSum<T>(rows, x, kClass2);
            g = g + splat(w4, T{}) * classSum<T>(rows, x, kClass4);
            g = g + splat(w5, T{}) * classSum<T>(rows, x, kClass5);
            // These sums are compiled for Radius 2 as well but must not run there: classes 9 and
            // 10 would index rows[-3] and rows[3], outside the five window entries.
            if (Radius >= 3) {
                g = g + splat(w8, T{}) * classSum<T>(rows, x, kClass8);
                g = g + splat(w9, T{}) * classSum<T>(rows, x, kClass9);
                g = g + splat(w10, T{}) * classSum<T>(rows, x, kClass10);
            }
            if (Mode == GaussianFilterMode::Multiply) {
                store(d + x, load(d + x, T{}) * g);
            } else {
                // The divisor has a floor here instead of a fallback to q: g = 0 with q = 0.5
                // gives about 50000.
                store(d + x, load(q + x, T{}) / larger(g, splat(0.00001f, T{})));
            }
        });
    }

    if (Mode == GaussianFilterMode::Divide) {
        // The frame the kernel cannot reach divides by its own blur: 1.
        for (int y = 0; y < height; ++y) {
            float* d = dst[y];
            // Rows with no pixel that the kernel can reach are filled whole. The width test also
            // keeps d + width - Radius from pointing before the row, as it would for width 1.
            if (y < Radius || y >= height - Radius || width <= 2 * Radius) {
                std::fill(d, d + width, 1.f);
            } else {
                std::fill(d, d + Radius, 1.f);
                std::fill(d + width - Radius, d + width, 1.f);
            }
        }
    }
}

template<int Radius>
void circularKernel(float sigma, float limit, float* kernel)
{
    constexpr int side = 2 * Radius + 1;
    // Holds the negated value, so the division below already yields the negative exponent.
    const float twoSigmaSquared = -2.f * sigma * sigma;
    float sum = 0.f;
    for (int j = -Radius; j <= Radius; ++j) {
        for (int i = -Radius; i <= Radius; ++i) {
            const float d2 = static_cast<float>(i * i + j * j);
            const float w = d2 <= limit ? static_cast<float>(std::exp(static_cast<double>(d2) / twoSigmaSquared)) : 0.f;
            kernel[(j + Radius) * side + i + Radius] = w;
            sum += w;
        }
    }
    // The centre contributes exp(0) = 1, so for the sigmas gaussianFilterPlane passes the sum is
    // above 1 and the division is well defined.
    for (int n = 0; n < side * side; ++n) {
        kernel[n] /= sum;
    }
}

} // namespace

void gaussianKernel5x5(float sigma, float (&kernel)[25])
{
    circularKernel<2>(sigma, 6.3504f, kernel);
}

void gaussianKernel7x7(float sigma, float (&kernel)[49])
{
    circularKernel<3>(sigma, 11.9025f, kernel);
}

namespace gaussian_detail {

// Turns the run-time mode into a template argument. A divide call without a divisor, or a value
// outside the three modes, leaves dst untouched.
void gaussian3x3(const float* const* src, float** dst, int width, int height, double sigma, GaussianFilterMode mode,
                 const float* const* divisor)
{
    const Weights3 w = weights3(sigma);
    switch (mode) {
    case GaussianFilterMode::Plain:
        filter3x3<GaussianFilterMode::Plain>(src, dst, width, height, w, nullptr);
        break;
    case GaussianFilterMode::Multiply:
        filter3x3<GaussianFilterMode::Multiply>(src, dst, width, height, w, nullptr);
        break;
    case GaussianFilterMode::Divide:
        if (divisor) {
            filter3x3<GaussianFilterMode::Divide>(src, dst, width, height, w, divisor);
        }
        break;
    }
}

// Blurs along the rows first, then down the columns of that result. Outer columns skip the first
// pass and outer rows the second, which gives the same border treatment as filter3x3: edges
// blurred along themselves, corners kept.
void gaussian3x3InPlace(float** plane, int width, int height, double sigma)
{
    const Weights3 w = weights3(sigma);
    const std::size_t rowBytes = sizeof(float) * static_cast<std::size_t>(width);
    FilterScratch scratch(FilterScratch::bytesFor(2 * static_cast<std::size_t>(width), sizeof(float)));
    float* previous = scratch.as<float>();
    float* current = previous + width;

    if (width >= 3) {
        for (int y = 0; y < height; ++y) {
            float* row = plane[y];
            // The row is read from a copy because each store overwrites the left neighbour of the
            // next group: writing x to x + 3 would spoil the sample that x + 4 needs.
            std::memcpy(current, row, rowBytes);
            spanOf(1, width - 1, [&](int x, auto lane) {
                using T = decltype(lane);
                store(row + x, along<T>(current + x - 1, current + x, current + x + 1, w));
            });
        }
    }
    if (height >= 3) {
        // Down the columns, keeping the previous row's pre-update samples.
        std::memcpy(previous, plane[0], rowBytes);
        for (int y = 1; y < height - 1; ++y) {
            float* row = plane[y];
            // Read straight from the plane, since row y + 1 has had its row pass but is not yet
            // changed by the column pass.
            const float* next = plane[y + 1];
            std::memcpy(current, row, rowBytes);
            spanOf(0, width, [&](int x, auto lane) {
                using T = decltype(lane);
                store(row + x, along<T>(previous + x, current + x, next + x, w));
            });
            // current holds row y from before its update, which is the upper neighbour row y + 1
            // needs. Swapping the pointers hands it on without a copy, and the old previous buffer
            // is overwritten next.
            std::swap(previous, current);
        }
    }
}

void gaussianCircularKernel(const float* const* src, float** dst, int width, int height, float sigma,
                            bool sevenBySeven, GaussianFilterMode mode, const float* const* divisor)
{
    // Checked before dispatch because the divide form of filterCircular loads from the divisor row
    // without testing it.
    if (mode == GaussianFilterMode::Divide && !divisor) {
        return;
    }
    if (mode != GaussianFilterMode::Multiply && mode != GaussianFilterMode::Divide) {
        return;
    }
    const bool divide = mode == GaussianFilterMode::Divide;
    if (sevenBySeven) {
        float k[49];
        gaussianKernel7x7(sigma, k);
        divide ? filterCircular<3, GaussianFilterMode::Divide>(src, dst, width, height, k, divisor)
               : filterCircular<3, GaussianFilterMode::Multiply>(src, dst, width, height, k, nullptr);
    } else {
        float k[25];
        gaussianKernel5x5(sigma, k);
        divide ? filterCircular<2, GaussianFilterMode::Divide>(src, dst, width, height, k, divisor)
               : filterCircular<2, GaussianFilterMode::Multiply>(src, dst, width, height, k, nullptr);
    }
}

} // namespace gaussian_detail

} // namespace kxengine
