// Black-and-white channel mixer: weights from method, preset, filter and
// colour sliders; per-channel gammas of the grey with the 4-lane log and exp.
#include "kxengine/colour/blackandwhitemixer.h"

#include <string_view>

#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

namespace {

// The weights need not sum to 100, because blackWhiteChannelWeights divides them by their sum:
// HighContrast sums to 134, so its red share is 40 / 134, about 0.30.
struct FilmPreset {
    std::string_view name;
    float red, green, blue;
};

constexpr FilmPreset filmPresets[] = {
    {"NormalContrast", 43.f, 33.f, 30.f},   {"Panchromatic", 33.3f, 33.3f, 33.3f},
    {"HyperPanchromatic", 41.f, 25.f, 34.f}, {"LowSensitivity", 27.f, 27.f, 46.f},
    {"HighSensitivity", 30.f, 28.f, 42.f},  {"Orthochromatic", 0.f, 42.f, 58.f},
    {"HighContrast", 40.f, 34.f, 60.f},     {"Luminance", 30.f, 59.f, 11.f},
    {"Landscape", 66.f, 24.f, 10.f},        {"Portrait", 54.f, 44.f, 12.f},
    {"InfraRed", -40.f, 200.f, -17.f},
};

struct ColourFilter {
    std::string_view name;
    float gain, red, green, blue;
};

constexpr ColourFilter colourFilters[] = {
    {"None", 1.f, 1.f, 1.f, 1.f},         {"Red", 1.08f, 1.f, 0.05f, 0.f},   {"Orange", 1.35f, 1.f, 0.6f, 0.f},
    {"Yellow", 1.23f, 1.f, 1.f, 0.05f},   {"YellowGreen", 1.32f, 0.6f, 1.f, 0.3f},
    {"Green", 1.41f, 0.2f, 1.f, 0.3f},    {"Cyan", 1.23f, 0.05f, 1.f, 1.f},  {"Blue", 1.2f, 0.f, 0.05f, 1.f},
    {"Purple", 1.23f, 1.f, 0.05f, 1.f},
};

// Fallback for a filter name that is not in the table: it leaves the weights alone and has gain 1.
constexpr ColourFilter noFilter = {"", 1.f, 1.f, 1.f, 1.f};

// Sums near zero are not divided by: they keep their sign and size.
float smallSumGuard(float s)
{
    // The result is meant as a divisor: 0.4 and 0 give 1, -0.4 gives -1, and dividing by either
    // leaves the size of the weights unchanged.
    if (s >= 0.f && s < 1.f) {
        return 1.f;
    }
    if (s > -1.f && s < 0.f) {
        return -1.f;
    }
    return s;
}

enum class Algorithm { sp, li, other };

// The amounts one colour slider adds to red, green and blue.
struct SliderAmounts {
    float red, green, blue;
};

// Orange and purple: a main channel and a second one.
void firstKind(Algorithm alg, float x, float gain, float& main, float& second)
{
    switch (alg) {
    case Algorithm::sp:
        // Both branches reach 0 at the neutral 33, so the curve has no jump there. At gain 1, x =
        // 53 gives main 0.134 and second -0.033, while x = 13 gives main 0.06 and second -0.08:
        // main rises on either side of 33 and second falls.
        if (x > 33.f) {
            main = (0.67f * x - 22.11f) * gain / 100.f;
            second = (-0.164f * x + 5.412f) * gain / 100.f;
        } else {
            main = (-0.3f * x + 9.9f) * gain / 100.f;
            second = (0.4f * x - 13.2f) * gain / 100.f;
        }
        break;
    case Algorithm::li:
        // A straight line through 0 at 33, with second half of main: x = 53 at gain 1 gives 0.2
        // and 0.1.
        main = (x - 33.f) * gain / 100.f;
        second = (0.5f * x - 16.5f) * gain / 100.f;
        break;
    case Algorithm::other:
        main = 0.f;
        second = 0.f;
        break;
    }
}

// Yellow, magenta and cyan.
void secondKind(Algorithm alg, float x, float gain, float& main, float& second)
{
    // Set before the switch because it is the same for every algorithm, so these sliders still act
    // under Algorithm::other, where firstKind yields nothing.
    main = (0.5f * x - 16.5f) * gain / 100.f;
    switch (alg) {
    case Algorithm::sp:
        second = (-0.134f * x + 4.422f) * gain / 100.f;
        break;
    case Algorithm::li:
        second = (0.5f * x - 16.5f) * gain / 100.f;
        break;
    case Algorithm::other:
        second = 0.f;
        break;
    }
}

} // namespace

// The mixer arguments come in as slider values and go out as weights that sum to filterGain. The
// steps run in a fixed order: preset, division by the sum, colour sliders, filter, final scaling.
// k is written only for the two -Abs settings; otherwise the caller's value stays.
void blackWhiteChannelWeights(const std::string& setting, const std::string& filter, const std::string& algorithm,
                              float& filterGain, float& mixerRed, float& mixerGreen, float& mixerBlue, float orange,
                              float yellow, float cyan, float magenta, float purple, bool automatic, bool enhanced,
                              float& k, double& shownRed, double& shownGreen, double& shownBlue)
{
    const bool rgbAbs = setting == "RGB-Abs";
    const bool colourAbs = setting == "ROYGCBPM-Abs";
    const bool colourSliders = colourAbs || setting == "ROYGCBPM-Rel";
    const bool absolute = rgbAbs || colourAbs;

    // Taken before a preset or the division below changes the weights, so k reflects the caller's
    // own sliders; a sum of 100 gives k = 1.
    const float k0 = smallSumGuard(mixerRed + mixerGreen + mixerBlue);
    if (absolute) {
        k = k0 / 100.f;
    }

    if (!automatic) {
        for (const FilmPreset& p : filmPresets) {
            if (setting == p.name) {
                mixerRed = p.red;
                mixerGreen = p.green;
                mixerBlue = p.blue;
                break;
            }
        }
    }

    // Copied after the preset but before the division, so the shown values stay on the slider
    // scale.
    shownRed = mixerRed;
    shownGreen = mixerGreen;
    shownBlue = mixerBlue;

    const float s1 = smallSumGuard(mixerRed + mixerGreen + mixerBlue);
    mixerRed /= s1;
    mixerGreen /= s1;
    mixerBlue /= s1;

    if (colourSliders) {
        const Algorithm alg = algorithm == "SP" ? Algorithm::sp : algorithm == "LI" ? Algorithm::li : Algorithm::other;
        float gain = 1.f;
        if (enhanced) {
            gain = alg == Algorithm::sp ? 3.f : alg == Algorithm::li ? 1.5f : 1.f;
        }
        // Compensation of the channel a slider otherwise leaves alone; 0 at
        // the neutral 33.
        const auto third = [enhanced](float x) { return enhanced ? (-0.492f * x + 16.236f) / 100.f : 0.f; };

        float total = 0.f;
        // SliderAmounts is in red, green, blue order, so the position of main, second and third in
        // each call below decides which channel gets which amount. total collects the same amounts
        // for k.
        const auto add = [&](SliderAmounts m) {
            mixerRed += m.red;
            mixerGreen += m.green;
            mixerBlue += m.blue;
            total += m.red + m.green + m.blue;
        };
        float main, second;
        // A slider at exactly 33 is skipped, so rounding in the formulas cannot leave a small
        // residue in the weights.
        if (orange != 33.f) {
            firstKind(alg, orange, gain, main, second);
            add({main, second, third(orange)});
        }
        if (yellow != 33.f) {
            secondKind(alg, yellow, gain, main, second);
            add({second, main, third(yellow)});
        }
        if (purple != 33.f) {
            firstKind(alg, purple, gain, main, second);
            add({main, third(purple), second});
        }
        if (magenta != 33.f) {
            secondKind(alg, magenta, gain, main, second);
            add({second, third(magenta), main});
        }
        if (cyan != 33.f) {
            secondKind(alg, cyan, gain, main, second);
            add({third(cyan), second, main});
        }
        if (colourAbs) {
            // Replaces the k set earlier. Sliders summing to 100 with only orange moved, to 53,
            // under LI and not enhanced, give 1 + 0.2 + 0.1 = 1.3.
            k = k0 / 100.f + total;
        }
    }

    const ColourFilter* f = &noFilter;
    for (const ColourFilter& c : colourFilters) {
        if (filter == c.name) {
            f = &c;
            break;
        }
    }
    mixerRed *= f->red;
    mixerGreen *= f->green;
    mixerBlue *= f->blue;
    filterGain = f->gain;

    float s2 = mixerRed + mixerGreen + mixerBlue;
    // Keeps the division below from dividing by zero: all-zero weights become 1, 0, 0, a grey made
    // from red alone.
    if (s2 == 0.f) {
        mixerRed += 1.f;
        s2 = mixerRed + mixerGreen + mixerBlue;
    }
    // Equal thirds through the Red filter become 0.333, 0.0167 and 0 with sum 0.35, and end here
    // as about 1.029, 0.051 and 0, which sum to the gain 1.08.
    mixerRed = mixerRed * filterGain / s2;
    mixerGreen = mixerGreen * filterGain / s2;
    mixerBlue = mixerBlue * filterGain / s2;

    if (filter != "None") {
        // The weights now sum to the filter's gain, so k grows by that factor. A sum that rounding
        // left just under 1 counts as 1.
        const float k3 = smallSumGuard(mixerRed + mixerGreen + mixerBlue);
        if (absolute) {
            k *= k3;
        }
    }
}

namespace {

// x^g as exp(g·log x); an exponent of 0 is x^0 = 1 even where log x is −∞.
inline float unitPower(float x, float g)
{
    const float t = g == 0.f ? 0.f : g * fastLogf(x);
    return fastExpf(t);
}

inline vfloat unitPower(vfloat x, vfloat g, vmask gIsZero)
{
    // The product is worked out in all lanes, and the select then discards it where g is 0, so a
    // NaN from 0 times −∞ does not get through.
    return fastExpf(vself(gIsZero, F2V(0.f), g * fastLogf(x)));
}

} // namespace

void applyChannelGammasToGray(float* r, float* g, float* b, float gammaR, float gammaG, float gammaB)
{
    // Only r is read, as the pixel is grey; g and b are pure outputs. The value must be taken
    // before r is overwritten. An input of 16383.75 is 0.25 here, and a gamma of 0.5 turns it into
    // about 32767.5.
    const float q = *r / 65535.f;
    // Written as a compare so that NaN becomes 0, as in the 4-lane form.
    const float x = q > 0.f ? q : 0.f;
    *r = 65535.f * unitPower(x, gammaR);
    *g = 65535.f * unitPower(x, gammaG);
    *b = 65535.f * unitPower(x, gammaB);
}

void applyChannelGammasToGrayRow(float* r, float* g, float* b, int count, float gammaR, float gammaG, float gammaB)
{
    const vfloat scale = F2V(65535.f);
    const vfloat gr = F2V(gammaR);
    const vfloat gg = F2V(gammaG);
    const vfloat gb = F2V(gammaB);
    // The gammas are the same for the whole row, so the zero tests are done once, outside the
    // loop.
    const vmask zr = gr == F2V(0.f);
    const vmask zg = gg == F2V(0.f);
    const vmask zb = gb == F2V(0.f);
    int i = 0;
    // Runs only while four whole pixels remain: with count = 10 it handles 0 to 7 and leaves 8 and
    // 9 to the scalar loop, so nothing past the end is read or written.
    for (; i + 3 < count; i += 4) {
        const vfloat x = vmaxf(LVFU(r + i) / scale, F2V(0.f));
        STVFU(r + i, scale * unitPower(x, gr, zr));
        STVFU(g + i, scale * unitPower(x, gg, zg));
        STVFU(b + i, scale * unitPower(x, gb, zb));
    }
    for (; i < count; ++i) {
        applyChannelGammasToGray(r + i, g + i, b + i, gammaR, gammaG, gammaB);
    }
}

} // namespace ColorMath
} // namespace kxengine
