// The tone equalizer of a spot.
#include "kxengine/local/toneequalizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/fastmath.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/local/spotworkingparameters.h"

namespace kxengine {

namespace {

constexpr float kLn2 = 0.6931472f;
constexpr int kTableSize = 65536;

float pow2(float x) { return fastExpf(x * kLn2); }
float log2Fast(float x) { return fastLogf(x) / kLn2; }

// The bands overlap: at a band's centre its own weight is 1, a neighbour 2 EV away adds e^-1
// (about 0.37) and one 4 EV away e^-4 (about 0.02), so changing one gain also moves the bands
// beside it.
float bandSum(const ToneEqualizerGains& gains, float x)
{
    float sum = 0.f;
    for (int k = 0; k < kToneEqualizerBands; ++k) {
        const float d = x - toneEqualizerBandCentre(k);
        sum += fastExpf(-d * d / 4.f) * gains[static_cast<std::size_t>(k)];
    }
    return sum;
}

// 0 EV is the centre of band 9, so the sum is 1 + 2 e^-1 + 2 e^-4 + e^-9 and smaller terms, about
// 1.772.
float normaliser()
{
    ToneEqualizerGains ones;
    ones.fill(1.f);
    return bandSum(ones, 0.f);
}

// Entry i: the gain at luminance i / 65535.
std::vector<float> gainTable(const ToneEqualizerGains& gains)
{
    std::vector<float> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        table[static_cast<std::size_t>(i)] = toneEqualizerGain(gains, static_cast<float>(i) / 65535.f);
    }
    return table;
}

// The table at u x 65535, linear between entries; entry 0 below 0 (and for
// NaN), the last entry above 65534.
float tableGain(const std::vector<float>& table, float u)
{
    const float p = u * 65535.f;
    // Written as a negated test because NaN fails every comparison; p < 0 would let it through to
    // the integer conversion.
    if (!(p >= 0.f)) {
        return table.front();
    }
    // Keeps i + 1 inside the table: p = 65534 still interpolates, between the last two entries.
    if (p > 65534.f) {
        return table.back();
    }
    const int i = static_cast<int>(p);
    const float lo = table[static_cast<std::size_t>(i)];
    return lo + (p - static_cast<float>(i)) * (table[static_cast<std::size_t>(i) + 1] - lo);
}

// The second stage: the luminance quantised to fifths of an EV, filtered
// under the guide of the luminance before.
void quantisedStage(array2D<float>& Y, int radius, float epsilon)
{
    // Must be taken before the loop overwrites Y with its steps, so that the filter follows the
    // edges of the unquantised luminance.
    const array2D<float> guide(Y);
    const int w = static_cast<int>(Y.getWidth());
    const int h = static_cast<int>(Y.getHeight());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The floor keeps the logarithm's argument above 0; the clamp then limits the result
            // to the span of the band centres.
            const float ev = std::clamp(log2Fast(std::max(Y[y][x], 1e-9f)), -18.f, 4.f);
            const float k = std::round(5.f * ev);
            // A luminance of 0.2 is -2.32 EV, k = -12, and comes back as 2^-2.4, about 0.19.
            Y[y][x] = pow2(k / 5.f);
        }
    }
    guidedFilterPlane(guide, Y, Y, radius, epsilon, 0);
}

} // namespace

ToneEqualizerGains toneEqualizerBandGains(const std::array<int, 5>& settings)
{
    // With factors 2 and 3, a setting of -100 gives a gain of 1/4 and +100 a gain of 8; 0 gives 1
    // with either factor.
    const auto gain = [](int setting, float negativeFactor, float positiveFactor) {
        const float f = setting < 0 ? negativeFactor : positiveFactor;
        return pow2(static_cast<float>(setting) / 100.f * f);
    };
    ToneEqualizerGains g{};
    const float deepShadows = gain(settings[0], 2.f, 3.f);
    for (int k = 0; k < 6; ++k) {
        g[static_cast<std::size_t>(k)] = deepShadows;
    }
    g[6] = gain(settings[1], 2.f, 3.f);
    g[7] = gain(settings[2], 2.5f, 2.5f);
    g[8] = gain(settings[3], 3.f, 2.f);
    const float highlights = gain(settings[4], 3.f, 2.f);
    g[9] = highlights;
    g[10] = highlights;
    g[11] = highlights;
    return g;
}

float toneEqualizerGain(const ToneEqualizerGains& gains, float u)
{
    // Computed once, on the first call; it depends on no gains, so all spots can share it.
    static const float N = normaliser();
    // Zero, negative and NaN luminances read at -18 EV, as log2(0) does.
    const float x = u > 0.f ? std::max(log2Fast(u), -18.f) : -18.f;
    return bandSum(gains, x) / N;
}

ToneEqualizerSmoothing toneEqualizerSmoothing(int regularization, double scale)
{
    // The radii below divide by s, and a zero or NaN would make their conversion to int undefined.
    const double s = scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
    const int r = regularization;
    ToneEqualizerSmoothing out;
    if (r > 0) {
        // Scale 1 gives 5 and scale 2 gives 3; above scale 10 it reaches 0 and toneEqualizer skips
        // this filter.
        out.radius = static_cast<int>(5.0 / s + 0.5);
        out.epsilon = 0.014f;
        out.secondStage = true;
        out.secondRadius = static_cast<int>(350.0 / s);
        // The cap on r holds the divisor within 1 .. 5: r = 1 gives 0.004, r = 5 and above 0.02.
        out.secondEpsilon = 0.02f / static_cast<float>(6 - std::min(r, 5));
    } else if (r >= -4) {
        out.radius = static_cast<int>((r + 5) / s + 0.5);
        // r = 0 gives 0.014, the epsilon of the positive settings' first stage; from r = -2 down
        // it stays at 0.01.
        out.epsilon = static_cast<float>(std::max(r + 2, 0)) * 0.002f + 0.01f;
    }
    return out;
}

void toneEqualizer(array2D<float>& R, array2D<float>& G, array2D<float>& B, const SpotWorkingParameters& lp,
                   const std::string& workingProfile, double scale)
{
    const int w = static_cast<int>(R.getWidth());
    const int h = static_cast<int>(R.getHeight());
    if (w <= 0 || h <= 0 || G.getWidth() != w || B.getWidth() != w || G.getHeight() != h || B.getHeight() != h) {
        return;
    }
    const Matrix3x3& toXyz = ICCStore::instance()->rgbToXyzMatrix(workingProfile);
    const float wr = static_cast<float>(toXyz[1][0]);
    const float wg = static_cast<float>(toXyz[1][1]);
    const float wb = static_cast<float>(toXyz[1][2]);
    array2D<float> Y(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Y[y][x] = wr * R[y][x] + wg * G[y][x] + wb * B[y][x];
        }
    }

    const ToneEqualizerSmoothing smoothing = toneEqualizerSmoothing(lp.toneEqualizerRegularization, scale);
    if (smoothing.radius > 0) {
        guidedFilterPlaneLogForward(10.f, Y, smoothing.radius, smoothing.epsilon, 0);
    }
    // Runs on the output of the first filter, which therefore serves as both its input and its
    // guide.
    if (smoothing.secondStage) {
        quantisedStage(Y, smoothing.secondRadius, smoothing.secondEpsilon);
    }

    const ToneEqualizerGains gains = toneEqualizerBandGains(lp.toneEqualizerBands);
    // Replaces twelve exponentials and a logarithm per pixel by one interpolated read.
    const std::vector<float> table = gainTable(gains);
    // One factor for all three channels keeps their ratios.
    const auto apply = [&](int y, int x, float gain) {
        R[y][x] *= gain;
        G[y][x] *= gain;
        B[y][x] *= gain;
    };
    for (int y = 0; y < h; ++y) {
        const float* u = Y[y];
        int x = 0;
        // Groups of four: a group with a luminance above 1 is computed
        // directly for all four, as the table ends at 1.
        for (; x + 4 <= w; x += 4) {
            // One bright pixel switches its neighbours too: luminances 0.5, 0.5, 1.2, 0.5 all take
            // the direct form, so the groups must keep starting at column 0 for the same output.
            const bool direct = u[x] > 1.f || u[x + 1] > 1.f || u[x + 2] > 1.f || u[x + 3] > 1.f;
            for (int i = x; i < x + 4; ++i) {
                apply(y, i, direct ? toneEqualizerGain(gains, u[i]) : tableGain(table, u[i]));
            }
        }
        // The last w % 4 pixels choose one by one: a width of 10 leaves two here.
        for (; x < w; ++x) {
            apply(y, x, u[x] > 1.f ? toneEqualizerGain(gains, u[x]) : tableGain(table, u[x]));
        }
    }
}

} // namespace kxengine
