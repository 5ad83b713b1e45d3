/*
 * Repairs isolated outlier pixels in three float planes that share one flag map. Both entry points
 * blur the lightness into a scratch plane, turn that plane in place into high-pass magnitudes,
 * flag the pixels that stand out from their neighbourhood and rebuild those from unflagged
 * neighbours. Detection covers the whole picture before replacement starts, so a repaired value
 * never influences which pixels are flagged. The appearance variant averages chroma as a cartesian
 * pair, because hue angles cannot be averaged across their wrap. Its scratch planes come from the
 * caller, while the Lab variant allocates its own.
 */
#include "kxengine/denoise/impulsenoisefilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kxengine/core/contiguousrows2d.h"
#include "kxengine/denoise/appearancechroma.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/filters/gaussianblur.h"

namespace kxengine {

namespace {

// Half the window width, so 2 gives 5 x 5; it is also the width of the border band that
// detectLanes leaves to the scalar code.
constexpr int kReach = 2;

template <typename Flag>
inline Flag flagValue(bool impulse);
template <>
inline unsigned char flagValue<unsigned char>(bool impulse)
{
    return impulse ? 1 : 0;
}
template <>
inline float flagValue<float>(bool impulse)
{
    return impulse ? 1.f : 0.f;
}

// The clipped 5 x 5 sum at (i, j), row by row.
inline float windowSum(const float* const* h, int W, int H, int i, int j)
{
    float sum = 0.f;
    for (int r = std::max(0, i - kReach); r <= std::min(H - 1, i + kReach); ++r) {
        for (int c = std::max(0, j - kReach); c <= std::min(W - 1, j + kReach); ++c) {
            sum += h[r][c];
        }
    }
    return sum;
}

// The sum includes the centre, which is taken out here. With factor 1/24 a full window compares h
// with the mean of its 24 neighbours: h = 10 and sum = 100 give 90 / 24 = 3.75, an impulse. The
// comparison is strict, so an all-zero window flags nothing.
inline bool isImpulse(float h, float sum, float factor)
{
    return h > (sum - h) * factor;
}

template <typename Flag>
void detectRange(const float* const* h, int W, int H, float factor, Flag* const* flags, int y, int x0, int x1)
{
    for (int x = x0; x < x1; ++x) {
        flags[y][x] = flagValue<Flag>(isImpulse(h[y][x], windowSum(h, W, H, y, x), factor));
    }
}

template <typename Flag>
void detectScalar(const float* const* h, int W, int H, float factor, Flag* const* flags)
{
    for (int y = 0; y < H; ++y) {
        detectRange(h, W, H, factor, flags, y, 0, W);
    }
}

// Interior rows: groups of four columns from column 2 whose last column is
// at most W - 3, the same sums in the same order per lane.
template <typename Flag>
void detectLanes(const float* const* h, int W, int H, float factor, Flag* const* flags)
{
    const vfloat k = F2V(factor);
    for (int y = 0; y < H; ++y) {
        // Rows whose window would leave the picture need the clipped sum; with H below 5 that is
        // every row.
        if (y < kReach || y >= H - kReach) {
            detectRange(h, W, H, factor, flags, y, 0, W);
            continue;
        }
        int x = kReach;
        detectRange(h, W, H, factor, flags, y, 0, std::min(x, W));
        // The last lane's window ends at column x + 5, which this bound keeps at or below W - 1,
        // so no load runs past the row. With W = 10 one group covers columns 2 to 5, and columns 6
        // to 9 fall to the scalar call below.
        for (; x + 3 <= W - 1 - kReach; x += 4) {
            vfloat sum = F2V(0.f);
            for (int r = y - kReach; r <= y + kReach; ++r) {
                for (int c = -kReach; c <= kReach; ++c) {
                    sum += LVFU(h[r] + x + c);
                }
            }
            const vfloat centre = LVFU(h[y] + x);
            const vmask impulse = centre > (sum - centre) * k;
            for (int lane = 0; lane < 4; ++lane) {
                flags[y][x + lane] = flagValue<Flag>(impulse[lane] != 0);
            }
        }
        // In a picture one column wide x is still 2 here; the clamp makes this range empty instead
        // of starting beyond W.
        detectRange(h, W, H, factor, flags, y, std::min(x, W), W);
    }
}

// Every flagged pixel from the unflagged ones of its window, weighted by
// lightness similarity; flagged pixels are never read as sources.
template <typename Flag>
void replaceImpulses(float** L, float** a, float** b, const Flag* const* flags, int W, int H)
{
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            if (flags[i][j] == Flag(0)) {
                continue;
            }
            const float centre = L[i][j];
            float weights = 0.f, sumL = 0.f, sumA = 0.f, sumB = 0.f;
            for (int r = std::max(0, i - kReach); r <= std::min(H - 1, i + kReach); ++r) {
                for (int c = std::max(0, j - kReach); c <= std::min(W - 1, j + kReach); ++c) {
                    if (flags[r][c] != Flag(0)) {
                        continue;
                    }
                    const float d = L[r][c] - centre;
                    // An equal lightness weighs 1, a difference of 10 only 1/101; the added 1 also
                    // prevents a division by zero.
                    const float w = 1.f / (d * d + 1.f);
                    weights += w;
                    sumL += w * L[r][c];
                    sumA += w * a[r][c];
                    sumB += w * b[r][c];
                }
            }
            // No unflagged neighbour means a zero weight sum, and dividing by it would store NaN.
            if (weights != 0.f) {
                L[i][j] = sumL / weights;
                a[i][j] = sumA / weights;
                b[i][j] = sumB / weights;
            }
        }
    }
}

} // namespace

void highPassMagnitude(const float* const* L, float** lowPass, int W, int H)
{
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            lowPass[y][x] = std::fabs(L[y][x] - lowPass[y][x]);
        }
    }
}

// The row pointers point into samples and stay valid because the vector is not resized after
// construction.
ImpulseFlags::ImpulseFlags(int W, int H)
    : samples(static_cast<std::size_t>(W) * static_cast<std::size_t>(H)), rowTable(static_cast<std::size_t>(H))
{
    for (int y = 0; y < H; ++y) {
        rowTable[static_cast<std::size_t>(y)] = samples.data() + static_cast<std::size_t>(y) * W;
    }
}

double impulseBlurSigma(double strength)
{
    const double sigma = strength - 1.0;
    return sigma > 2.0 ? sigma : 2.0;
}

// A smaller factor flags more pixels: strength 2 gives 3.5 / 24, and from 4.5 upwards the factor
// stays at 1 / 24.
float impulseFactorLab(double strength)
{
    const double c = 5.5 - strength;
    return c > 1.0 ? static_cast<float>(c) / 24.f : 1.f / 24.f;
}

float impulseFactorAppearance(double strength)
{
    const float c = 5.f - static_cast<float>(strength);
    return c > 1.f ? c / 24.f : 1.f / 24.f;
}

void detectImpulses(const float* const* highPass, int W, int H, float factor, unsigned char* const* flags)
{
    detectLanes(highPass, W, H, factor, flags);
}

// Float flags let a caller's work plane serve as the flag map.
void detectImpulses(const float* const* highPass, int W, int H, float factor, float* const* flags)
{
    detectLanes(highPass, W, H, factor, flags);
}

void detectImpulsesScalar(const float* const* highPass, int W, int H, float factor, unsigned char* const* flags)
{
    detectScalar(highPass, W, H, factor, flags);
}

void removeImpulseNoise(float** L, float** a, float** b, int W, int H, double strength)
{
    if (W < 1 || H < 1) {
        return;
    }
    ContiguousRows2D lowPass(W, H);
    ImpulseFlags flags(W, H);

    gaussianFilterPlane(L, lowPass.rows, W, H, impulseBlurSigma(strength));
    highPassMagnitude(L, lowPass.rows, W, H);
    detectImpulses(lowPass.rows, W, H, impulseFactorLab(strength), flags.rows());
    replaceImpulses(L, a, b, flags.rows(), W, H);
}

void removeImpulseNoiseAppearance(float** s, float** C, float** h, int W, int H, double strength, float** work1,
                                  float** work2, float** work3)
{
    if (W < 1 || H < 1) {
        return;
    }
    gaussianFilterPlane(s, work1, W, H, impulseBlurSigma(strength));
    highPassMagnitude(s, work1, W, H);
    detectImpulses(work1, W, H, impulseFactorAppearance(strength), work2);

    // The magnitudes in work1 are no longer needed once work2 holds the flags, so work1 can take
    // the first chroma component; work2 must stay untouched until replaceImpulses is done.
    chromaToCartesian(C, h, work1, work3, W, H);
    replaceImpulses(s, work1, work3, work2, W, H);
    cartesianToChroma(work1, work3, C, h, W, H);
}

} // namespace kxengine
