// Automatic exposure: the six exposure values of the tone-curve builder from
// a compressed histogram of the source's channel values (bin k counts 16-bit
// values v with v >> shift = k). Exposure in EV, black on the 16-bit scale.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "kxengine/colour/colortableset.h"
#include "kxengine/ops/imageops.h"

namespace kxengine {

namespace {

// int(v) for any double: NaN gives 0, values beyond the int range its ends.
int truncatedToInt(double v)
{
    if (!(v == v)) {
        return 0;
    }
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

struct AutoExposure {
    double exposureCompensation = 0.0;
    int brightness = 0;
    int contrast = 0;
    int black = 0;
    int highlightCompression = 0;
};

// The histogram read with every index clamped into the table.
class Bins {
public:
    explicit Bins(const LUTu& table) : table(table) {}
    unsigned operator[](long long i) const { return table[i]; }
    int size() const { return static_cast<int>(table.getSize()); }

private:
    const LUTu& table;
};

struct Octiles {
    float value[8] = {};
    float lowSum = 0.f;
    float highSum = 0.f;
};

// Eight-part walk of the first imax bins: each part ends (and becomes the
// log2 of its last bin + 1) once it holds an eighth of the total, the last
// one a sixteenth; the bins below the mean and from it on are summed apart.
Octiles walkOctiles(const Bins& bin, int imax, float total, float ave)
{
    Octiles o;
    const int lowEnd = std::min(imax, truncatedToInt(ave));
    int k = 0;
    for (int j = 0; j < imax; ++j) {
        if (k < 8) {
            o.value[k] += static_cast<float>(bin[j]);
            if (o.value[k] > total / 8.f || (k == 7 && o.value[k] > total / 16.f)) {
                o.value[k] = std::log2(static_cast<float>(j + 1));
                ++k;
            }
        }
        (j < lowEnd ? o.lowSum : o.highSum) += static_cast<float>(bin[j]);
    }
    return o;
}

// The mean relative distance between neighbouring octiles, measured from the
// middle one.
float octileSpread(const float oct[8])
{
    float spread = 0.f;
    for (int i = 1; i <= 5; ++i) {
        const float d = i <= 2 ? oct[3] - oct[i] : oct[i + 1] - oct[3];
        spread += (oct[i + 1] - oct[i]) / std::max(0.5f, d);
    }
    return spread / 5.f;
}

// The highest bin of the top part whose count from the top first passes
// clippable (never below bin 1).
int whiteClipBin(const Bins& bin, int imax, unsigned clippable)
{
    int wc = imax - 1;
    float clipped = 0.f;
    do {
        clipped += static_cast<float>(bin[wc]);
        if (clipped > static_cast<float>(clippable)) {
            break;
        }
        --wc;
    } while (wc > 1);
    return wc;
}

// The same from the bottom, below the white clip.
int blackClipBin(const Bins& bin, int wc, unsigned clippable)
{
    if (wc - 1 <= 0 || bin[0] > clippable) {
        return 0;
    }
    float clipped = static_cast<float>(bin[0]);
    int shc = 0;
    do {
        ++shc;
        if (shc == wc - 1) {
            break;
        }
        clipped += static_cast<float>(bin[shc]);
    } while (clipped <= static_cast<float>(clippable));
    return shc;
}

double srgbLikeEncode(double w)
{
    return w <= 0.00304 ? 12.9231 * w : 1.055 * std::pow(w, 1.0 / 2.4) - 0.055;
}

double srgbLikeDecode(double t)
{
    return t <= 0.03928 ? t / 12.9231 : std::pow((t + 0.055) / 1.055, 2.4);
}

// Zeros for every picture the walk cannot judge.
AutoExposure measure(const Bins& bin, int shift, double clip)
{
    const AutoExposure none;
    const int size = bin.size();
    if (size == 0 || shift < 0 || shift > 15) {
        return none;
    }
    const int imax = 65536 >> shift;

    float total = 0.f;
    float moment = 0.f;
    for (int i = 0; i < size; ++i) {
        total += static_cast<float>(bin[i]);
        moment += static_cast<float>(bin[i]) * static_cast<float>(i);
    }
    float ave = moment / total;

    // Every bin is summed before the end of the table, so the bound only
    // guards against counts the float total lost.
    std::uint64_t count = bin[0];
    int median = 0;
    while (static_cast<float>(count) < total / 2.f && median < size) {
        ++median;
        count += bin[median];
    }
    if (median == 0 || !(ave >= 1.f)) {
        return none;
    }

    Octiles octiles = walkOctiles(bin, imax, total, ave);
    if (octiles.lowSum == 0.f || octiles.highSum == 0.f) {
        return none;
    }
    float* oct = octiles.value;
    const float logLimit = std::log(1.f + static_cast<float>(imax));
    int overexposed = 0;
    if (oct[6] > logLimit) {
        oct[6] = 1.5f * oct[5] - 0.5f * oct[4];
        overexposed = 2;
    }
    if (oct[7] > logLimit) {
        oct[7] = 1.5f * oct[6] - 0.5f * oct[5];
        overexposed = 1;
    }
    const float o6 = oct[6];
    const float o7 = oct[7];
    for (int i = 1; i < 8; ++i) {
        if (oct[i] == 0.f) {
            oct[i] = oct[i - 1];
        }
    }
    const float spread = octileSpread(oct);
    if (!(spread > 0.f)) {
        return none;
    }

    int rawmax = imax - 1;
    while (bin[rawmax] == 0 && rawmax > 1) {
        --rawmax;
    }
    // The record's clip percentage is outside input: NaN or out of range counts as its nearest bound.
    const double clipShare = std::isfinite(clip) ? std::clamp(clip, 0.0, 100.0) : 0.0;
    const unsigned clippable = static_cast<unsigned>(clipShare * static_cast<double>(total) / 100.0);
    int wc = whiteClipBin(bin, imax, clippable);
    int shc = blackClipBin(bin, wc, clippable);

    rawmax <<= shift;
    wc <<= shift;
    shc <<= shift;
    ave *= static_cast<float>(1 << shift);

    const float e1 = std::log2(12071.731f / (ave - static_cast<float>(shc) + 0.1842f * static_cast<float>(shc)));
    const float x6 = overexposed == 0 ? o6 : oct[6];
    const float x7 = overexposed == 0 ? o7 : oct[7];
    const float e2 = 0.5f * ((15.5f - static_cast<float>(shift) - (2.f * x7 - x6)) +
                             std::log2(65536.f / static_cast<float>(rawmax)));
    // A mean at or below the black clip has no exposure to correct.
    if (!std::isfinite(e1) || !std::isfinite(e2)) {
        return none;
    }
    double ec;
    if (std::fabs(e1) - std::fabs(e2) <= 1.f) {
        ec = 0.5 * e1 + 0.5 * e2;
    } else {
        ec = (e2 * std::fabs(e1) + e1 * std::fabs(e2)) / (std::fabs(e1) + std::fabs(e2));
    }

    AutoExposure result;
    const float gain = std::exp2(static_cast<float>(ec));
    const float corr = std::sqrt(gain * 65536.f / static_cast<float>(rawmax));
    int black = truncatedToInt(static_cast<float>(shc) * corr);

    float comp = (static_cast<float>(wc) * gain / 65536.f - 1.f) * 2.3f * 100.f;
    if (ec > 0.0) {
        comp = static_cast<float>(comp / (ec + 1.0));
    }
    result.highlightCompression = std::clamp(truncatedToInt(comp), 0, 100);

    const float mid = gain * std::sqrt(static_cast<float>(median << shift) * ave) / 65536.f;
    const float q = mid < 0.1f ? mid : 0.10833f - 0.0833f * mid;
    const int b = truncatedToInt((0.1842f - mid) * 15.f / q);
    result.brightness = b > 0 ? truncatedToInt(b * 0.25) : 0;
    result.contrast = std::clamp(truncatedToInt((1.1f - spread) * 50.f), 0, 100);

    const double w = static_cast<double>(wc) * corr / 65536.0;
    int whiteG = truncatedToInt(srgbLikeEncode(w) * 65536.0);
    double encodedSum = 0.0;
    const float step = corr * static_cast<float>(1 << shift);
    float v = 0.f;
    for (int i = 0; i < imax; ++i) {
        encodedSum += static_cast<double>(bin[i]) * ColorMath::srgbEncodeClipTable[v];
        v += step;
    }
    const double gavg = encodedSum / total;
    if (black < gavg) {
        whiteG = std::max(whiteG, truncatedToInt((gavg - black) * 4.0 / 3.0 + black));
    }
    const double tl = srgbLikeDecode(whiteG / 65535.0);
    // A white point of 0 leaves the black where the clip put it.
    if (tl > 0.0) {
        black = truncatedToInt(black * 65535.0 / (tl * 65535.0));
    }
    result.black = black;
    result.exposureCompensation = std::clamp(ec, -5.0, 12.0);
    result.brightness = std::clamp(result.brightness, -100, 100);
    return result;
}

} // namespace

void ImageOps::computeAutoExposure(const LUTu& histogram, int shift, double clip, double& exposureCompensation,
                                   int& brightness, int& contrast, int& black, int& highlightCompression,
                                   int& highlightCompressionThreshold)
{
    const AutoExposure result = measure(Bins(histogram), shift, clip);
    exposureCompensation = result.exposureCompensation;
    brightness = result.brightness;
    contrast = result.contrast;
    black = result.black;
    highlightCompression = result.highlightCompression;
    highlightCompressionThreshold = 0;
}

} // namespace kxengine
