// Medians by the fixed comparator networks, four neighbouring output samples
// at a time in vector lanes and the rest of a row one at a time; both run the
// same network, so they agree bit for bit.
#include "kxengine/filters/medianfilter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/filters/mediannetworks.h"

namespace kxengine {

namespace {

// Position of a window sample relative to the centre. The largest radius used here is 4, so a
// signed byte holds each offset.
struct Offset {
    std::int8_t dy;
    std::int8_t dx;
};

// Lists a square window row by row at compile time: R = 1 gives 9 offsets, from {-1, -1} through
// {0, 0} to {1, 1}.
template <int R>
constexpr auto squareWindow()
{
    std::array<Offset, (2 * R + 1) * (2 * R + 1)> window{};
    std::size_t k = 0;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            window[k++] = Offset{static_cast<std::int8_t>(dy), static_cast<std::int8_t>(dx)};
        }
    }
    return window;
}

constexpr std::array<Offset, 5> kCross3x3 = {{{-1, 0}, {0, -1}, {0, 0}, {0, 1}, {1, 0}}};
constexpr std::array<Offset, 13> kDiamond5x5 = {
    {{-2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1}, {0, 0}, {0, 1}, {0, 2}, {1, -1}, {1, 0}, {1, 1}, {2, 0}}};
constexpr auto kSquare3x3 = squareWindow<1>();
constexpr auto kSquare5x5 = squareWindow<2>();
constexpr auto kSquare7x7 = squareWindow<3>();
constexpr auto kSquare9x9 = squareWindow<4>();

// What differs between the two filters: which samples take the median.
struct EveryValue {
    static bool takes(float) { return true; }
    // Every lane is all ones, the form a vector comparison gives, so filterRow can treat the masks
    // of both rules alike.
    static vmask takes(vfloat) { return vmask{-1, -1, -1, -1}; }
};

struct ValuesNotAbove {
    float bound;
    // NaN compares false here and stays as it is; written as !(v > bound), the test would replace
    // a NaN centre by the median.
    bool takes(float v) const { return v <= bound; }
    vmask takes(vfloat v) const { return v <= F2V(bound); }
};

// One interior row y of in into out, columns R .. width - R - 1. window[i]
// is row y - R + i of in.
template <int R, const auto& Window, const auto& Net, typename Rule>
void filterRow(const float* const* window, float* out, int width, const Rule& rule)
{
    constexpr std::size_t N = Window.size();
    const float* centre = window[R];
    const int end = width - R;
    int x = R;
    // With R = 2 and width 21, end is 19: groups start at 2, 6, 10 and 14, and column 18 is left
    // to the scalar loop. The rightmost sample read is x + 3 + R, which the loop condition keeps
    // within width - 1.
    for (; x + 4 <= end; x += 4) {
        const vfloat c = LVFU(centre + x);
        const vmask takes = rule.takes(c);
        if (!vanyTrue(takes)) {
            STVFU(out + x, c);
            continue;
        }
        std::array<vfloatElement, N> values;
        for (std::size_t k = 0; k < N; ++k) {
            // Element k gathers sample k of four adjacent windows, so lane j works on the window
            // centred at column x + j.
            values[k] = LVFU(window[R + Window[k].dy] + x + Window[k].dx);
        }
        const vfloat median = mediannet::runNetwork<Net>(values);
        STVFU(out + x, vself(takes, median, c));
    }
    for (; x < end; ++x) {
        if (!rule.takes(centre[x])) {
            out[x] = centre[x];
            continue;
        }
        std::array<float, N> values;
        for (std::size_t k = 0; k < N; ++k) {
            values[k] = window[R + Window[k].dy][x + Window[k].dx];
        }
        out[x] = mediannet::runNetwork<Net>(values);
    }
}

void copyRows(const float* const* in, float** out, int first, int last, int width)
{
    for (int y = first; y < last; ++y) {
        // Rows shared by both tables already hold the values, and std::copy must not be given a
        // destination that starts inside its source range.
        if (in[y] != out[y]) {
            std::copy(in[y], in[y] + width, out[y]);
        }
    }
}

// One pass from in to out; the first pass also writes the border rows.
template <int R, const auto& Window, const auto& Net, typename Rule>
void filterPass(float** in, float** out, int width, int height, bool first, const Rule& rule)
{
    // Later passes swap the same two sets of rows. The source has its border rows from the start
    // and the other set gets them here, so one copy serves all passes.
    if (first) {
        copyRows(in, out, 0, R, width);
        copyRows(in, out, height - R, height, width);
    }
    for (int y = R; y < height - R; ++y) {
        std::copy(in[y], in[y] + R, out[y]);
        std::copy(in[y] + width - R, in[y] + width, out[y] + width - R);
        // The table is shifted so that its entry R is row y, which lets filterRow index it with R
        // + dy from 0 to 2R.
        filterRow<R, Window, Net>(in + y - R, out[y], width, rule);
    }
}

template <typename Rule>
using PassFunction = void (*)(float**, float**, int, int, bool, const Rule&);

// Turns the run-time code into a fully instantiated pass. Each network must have as many wires as
// its window has samples, because the median is read from the middle wire. An unknown code gives
// null, which the caller answers with a plain copy.
template <typename Rule>
PassFunction<Rule> passFor(MedianKernel kernel)
{
    using mediannet::kMedian13;
    using mediannet::kMedian25;
    using mediannet::kPrunedMergeExchange;
    switch (kernel) {
    case MedianKernel::Cross3x3:
        return filterPass<1, kCross3x3, kPrunedMergeExchange<5>, Rule>;
    case MedianKernel::Square3x3:
        return filterPass<1, kSquare3x3, kPrunedMergeExchange<9>, Rule>;
    case MedianKernel::Diamond5x5:
        return filterPass<2, kDiamond5x5, kMedian13, Rule>;
    case MedianKernel::Square5x5:
        return filterPass<2, kSquare5x5, kMedian25, Rule>;
    case MedianKernel::Square7x7:
        return filterPass<3, kSquare7x7, kPrunedMergeExchange<49>, Rule>;
    case MedianKernel::Square9x9:
        return filterPass<4, kSquare9x9, kPrunedMergeExchange<81>, Rule>;
    }
    return nullptr;
}

// Two different tables may list the same rows, so the first row pointers are compared too. This
// needs at least one row.
bool sameRows(float** a, float** b) { return a == b || a[0] == b[0]; }

template <typename Rule>
void runMedianFilter(float** source, float** destination, int width, int height, MedianKernel kernel,
                     int iterations, float** buffer, const Rule& rule)
{
    if (width < 1 || height < 1) {
        return;
    }
    const int r = medianKernelRadius(kernel);
    const PassFunction<Rule> pass = passFor<Rule>(kernel);
    if (!pass || width <= 2 * r || height <= 2 * r) {
        copyRows(source, destination, 0, height, width);
        return;
    }
    iterations = std::max(iterations, 1);

    ContiguousRows2D own(0, 0);
    float** second = nullptr;
    // A pass reads neighbouring rows of its input while writing, so it needs a second set of rows.
    // The destination can be that set only for a single pass with distinct rows; otherwise the
    // work buffer or an allocated plane is used.
    if (!sameRows(source, destination) && iterations == 1) {
        second = destination;
    } else if (buffer) {
        second = buffer;
    } else {
        own = ContiguousRows2D(width, height);
        second = own.rows;
    }

    float** in = source;
    float** out = second;
    for (int i = 0; i < iterations; ++i) {
        pass(in, out, width, height, i == 0, rule);
        std::swap(in, out);
    }
    // in now holds the last pass's rows.
    if (!sameRows(in, destination)) {
        // One pass in place ends in the second rows and is copied back; two passes in place end in
        // the source, which is the destination, and need no copy.
        copyRows(in, destination, 0, height, width);
    }
}

} // namespace

int medianKernelRadius(MedianKernel kernel)
{
    static constexpr int radii[4] = {2, 2, 3, 4};
    // The unsigned subtraction wraps codes 0 and 1 to huge values, so one comparison rejects both
    // ends of the range: code 5 gives index 3 and radius 4, code 1 gives radius 1.
    const unsigned index = static_cast<unsigned>(kernel) - 2u;
    return index < 4u ? radii[index] : 1;
}

void medianFilterPlane(float** source, float** destination, int width, int height, MedianKernel kernel,
                       int iterations, float** buffer)
{
    runMedianFilter(source, destination, width, height, kernel, iterations, buffer, EveryValue{});
}

void medianFilterBelow(float** source, float** destination, float bound, int width, int height,
                       MedianKernel kernel, int iterations, float** buffer)
{
    runMedianFilter(source, destination, width, height, kernel, iterations, buffer, ValuesNotAbove{bound});
}

} // namespace kxengine
