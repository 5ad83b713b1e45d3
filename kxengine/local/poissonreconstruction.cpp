// Thresholded Laplacian, Poisson solve in the cosine domain and statistics
// matching of a lightness plane.
#include "kxengine/local/poissonreconstruction.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "kxengine/core/fftwplans.h"

namespace kxengine {

namespace {

// Rebuilds a lightness plane from its strong local differences. One transform buffer is reworked
// in place through a fixed order: thresholded Laplacian, forward cosine transform, division,
// inverse transform, matching of mean and deviation; a clamped copy then goes to the output.
// Matching has to follow the inverse because the division drops the mean. The plain variant takes
// its statistics from a separate reference plane, and the tone curve on a triple is independent of
// the solve.
constexpr double kPi = 3.14159265358979323846;

std::size_t planeSize(int width, int height)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

float clampLightness(float v) { return v < 0.f ? 0.f : (v > 32767.f ? 32767.f : v); }

// Laplacian of in at threshold into a new transform block, transformed by
// the forward plan.
bool laplacianSpectrum(const float* in, int width, int height, float threshold, const DctPlanPair& plans,
                       FftwFloatBuffer& block)
{
    if (!block.allocate(planeSize(width, height)) || !laplacianThreshold(block.data(), in, width, height, threshold)) {
        return false;
    }
    plans.forward->execute(block.data(), block.data());
    return true;
}

void copyBlock(float* to, const float* from, std::size_t count) { std::memcpy(to, from, count * sizeof(float)); }

// Works in its own buffers and writes out only in the last loop, so every failure return leaves
// out untouched, and in and out may be the same plane.
bool reconstruct(const float* in, float* out, int width, int height, float threshold, float multiplier,
                 const float* colourDistance, PoissonView view, bool mixByColourDistance, bool normalise)
{
    const std::size_t count = planeSize(width, height);
    DctPlanPair plans;
    if (!cachedDctPlanPair(width, height, plans)) {
        return false;
    }
    FftwFloatBuffer viewPlane;
    // These three views show a stage that later steps overwrite in F, so they need a plane of
    // their own. The two reconstruction views read F itself at the end.
    const bool separateView = view == PoissonView::Laplacian || view == PoissonView::Spectrum ||
                              view == PoissonView::Divided;
    if (separateView && !viewPlane.allocate(count)) {
        return false;
    }
    FftwFloatBuffer F;
    if (!F.allocate(count) || !laplacianThreshold(F.data(), in, width, height, threshold)) {
        return false;
    }
    if (view == PoissonView::Laplacian) {
        copyBlock(viewPlane.data(), F.data(), count);
    }
    plans.forward->execute(F.data(), F.data());
    if (mixByColourDistance) {
        if (colourDistance == nullptr) {
            return false;
        }
        FftwFloatBuffer F4;
        if (!laplacianSpectrum(in, width, height, 0.4f * threshold, plans, F4)) {
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const float c = colourDistance[k];
            // The weight is c to the power 4.5, with c = 0 kept away from the logarithm. At c = 1
            // the main spectrum stays; at c = 0.5 the weight is about 0.044, so the spectrum of
            // the lower threshold, which keeps weaker differences too, nearly replaces it.
            const float w = c > 0.f ? std::exp(4.5f * std::log(c)) : 0.f;
            F.data()[k] = F4.data()[k] + (F.data()[k] - F4.data()[k]) * w;
        }
    }
    if (view == PoissonView::Spectrum) {
        copyBlock(viewPlane.data(), F.data(), count);
    }
    // The cast makes the product a double, so width x height cannot overflow an int here.
    dividePoissonSpectrum(F.data(), width, height, 1.0 / (static_cast<double>(width) * height));
    if (view == PoissonView::Divided) {
        copyBlock(viewPlane.data(), F.data(), count);
    }
    plans.inverse->execute(F.data(), F.data());
    if (normalise && view != PoissonView::Unnormalised) {
        matchMeanAndDeviation(F.data(), in, static_cast<int>(count), 1.f, 1.f);
    }
    const float* result = separateView ? viewPlane.data() : F.data();
    // The multiplier is applied before the clamp, and to the intermediate views as well, so their
    // negative values are written as 0.
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = clampLightness(result[k] * multiplier);
    }
    return true;
}

} // namespace

// The comparison is strict: with v = 100, threshold 5 and neighbours 90, 70, 95 and 100, only 10
// and 30 count and the sum is 40. A neighbour beyond the border adds nothing. Working in place
// would fail because the pixels to the right and below would read sums instead of lightness.
bool laplacianThreshold(float* out, const float* in, int width, int height, float threshold)
{
    if (out == nullptr || in == nullptr) {
        return false;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const float* row = in + y * w;
        float* target = out + y * w;
        for (int x = 0; x < width; ++x) {
            const float v = row[x];
            float sum = 0.f;
            const auto add = [&sum, v, threshold](float neighbour) {
                const float d = v - neighbour;
                if (std::fabs(d) > threshold) {
                    sum += d;
                }
            };
            if (x > 0) {
                add(row[x - 1]);
            }
            if (x + 1 < width) {
                add(row[x + 1]);
            }
            if (y > 0) {
                // The signed cast keeps the offset to the row above negative; with the unsigned w
                // the index would wrap.
                add(row[x - static_cast<std::ptrdiff_t>(w)]);
            }
            if (y + 1 < height) {
                add(row[x + w]);
            }
            target[x] = sum;
        }
    }
    return true;
}

// For n = 4 the entries are about 1, 0.707, 0 and -0.707; n of 0 or less gives an empty table.
std::vector<float> cosineTable(int n)
{
    std::vector<float> table(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        table[static_cast<std::size_t>(i)] = static_cast<float>(std::cos(i * kPi / n));
    }
    return table;
}

// The factor equals norm / (4 - 2 cosX - 2 cosY). That divisor is what a four-neighbour Laplacian
// without a threshold multiplies each cosine mode by, so dividing by it inverts the Laplacian.
void dividePoissonSpectrum(float* coefficients, int width, int height, double norm)
{
    const std::vector<float> cosX = cosineTable(width);
    const std::vector<float> cosY = cosineTable(height);
    const float half = static_cast<float>(0.5 * norm);
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        float* row = coefficients + y * w;
        for (int x = 0; x < width; ++x) {
            // Both cosines are 1 here and the divisor would be 0.
            if (x == 0 && y == 0) {
                row[0] = 0.f; // the mean: the Laplacian does not know it
                continue;
            }
            row[x] *= half / (2.f - cosX[static_cast<std::size_t>(x)] - cosY[static_cast<std::size_t>(y)]);
        }
    }
}

void meanAndDeviation(const float* values, int count, double& mean, double& deviation)
{
    mean = deviation = 0.0;
    if (values == nullptr || count <= 0) {
        return;
    }
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += values[i];
        squares += static_cast<double>(values[i]) * values[i];
    }
    mean = sum / count;
    const double variance = squares / count - mean * mean;
    // Rounding can push the variance of a nearly flat plane slightly below 0, which must not reach
    // the square root.
    deviation = variance > 0.0 ? std::sqrt(variance) : 0.0;
}

bool matchMeanAndDeviation(float* values, const float* reference, int count, float mix, float offsetFactor)
{
    if (values == nullptr || reference == nullptr) {
        return false;
    }
    double m;
    double d;
    double mr;
    double dr;
    meanAndDeviation(values, count, m, d);
    meanAndDeviation(reference, count, mr, dr);
    // Example with mix and offsetFactor 1: m = 10, d = 2, mr = 50, dr = 4 give k = 2 and offset
    // 30, so 12, one deviation above its mean, becomes 54, one above the new mean.
    const float k = d > 0.0 ? static_cast<float>(dr / d) : 1.f;
    const float gain = mix * k;
    const float offset = static_cast<float>(mr - k * m) * (offsetFactor * mix);
    const float keep = 1.f - mix;
    for (int i = 0; i < count; ++i) {
        values[i] = values[i] * gain + offset + reference[i] * keep;
    }
    return true;
}

bool poissonReconstruct(const float* in, float* out, int width, int height, float threshold, float multiplier,
                        const float* colourDistance, PoissonView view, bool mixByColourDistance, bool normalise)
{
    if (in == nullptr || out == nullptr) {
        return false;
    }
    if (width <= 0 || height <= 0) {
        return true;
    }
    // The cosine tables are vectors and can throw; the catch turns that into the same false return
    // as a failed buffer.
    try {
        return reconstruct(in, out, width, height, threshold, multiplier, colourDistance, view, mixByColourDistance,
                           normalise);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool poissonReconstructPlain(const float* reference, const float* in, float* out, int width, int height,
                             float threshold, float mix)
{
    if (reference == nullptr || in == nullptr || out == nullptr) {
        return false;
    }
    if (width <= 0 || height <= 0) {
        return true;
    }
    const std::size_t count = planeSize(width, height);
    try {
        DctPlanPair plans;
        FftwFloatBuffer R;
        if (!cachedDctPlanPair(width, height, plans) || !laplacianSpectrum(in, width, height, threshold, plans, R)) {
            return false;
        }
        dividePoissonSpectrum(R.data(), width, height, 1.0 / (static_cast<double>(width) * height));
        plans.inverse->execute(R.data(), R.data());
        // With offsetFactor 1 the mean lands on the reference's mean for any mix, apart from
        // rounding and the clamp below; mix only sets how much of the detail comes from the solve
        // rather than the reference.
        matchMeanAndDeviation(R.data(), reference, static_cast<int>(count), mix, 1.f);
        for (std::size_t k = 0; k < count; ++k) {
            out[k] = clampLightness(R.data()[k]);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void toneCurveOnOrderedTriple(float& largest, float& middle, float& smallest, const LUTf& table)
{
    const float newLargest = table[largest];
    const float newSmallest = table[smallest];
    const float span = largest - smallest;
    // Uses the old ends, so they are overwritten afterwards. For 300, 150, 100 with ends mapped to
    // 600 and 200, the middle becomes 50 x 400 / 200 + 200 = 300.
    middle = span != 0.f ? (middle - smallest) * (newLargest - newSmallest) / span + newSmallest : newLargest;
    largest = newLargest;
    smallest = newSmallest;
}

} // namespace kxengine
