// Black-and-white mixer: weights of the methods, presets, filters and colour
// sliders against hand-worked values and the invariants (weights sum to the
// filter gain, a grey stays grey), and the channel gammas against std::pow.
#include "kxengine/colour/blackandwhitemixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace kxengine;

namespace {

// Inputs of one mixer call, with defaults that leave a neutral case: equal weights, no filter, and
// each of the five colour sliders at 33, the value at which a slider adds nothing. A test changes
// only the fields it is about, so changing a default here shifts the expected numbers of many
// tests.
struct Settings {
    std::string setting = "RGB-Rel";
    std::string filter = "None";
    std::string algorithm = "SP";
    float red = 33.f, green = 33.f, blue = 33.f;
    float orange = 33.f, yellow = 33.f, cyan = 33.f, magenta = 33.f, purple = 33.f;
    bool automatic = false;
    bool enhanced = true;
};

// Results of one mixer call. The weights share one normalised scale, k carries the overall
// strength separately, and shown holds the percentages before normalisation, for example 43, 33,
// 30 for NormalContrast.
struct Weights {
    float red, green, blue;
    float gain;
    float k;
    double shown[3];
};

// Runs the mixer once. The weights are passed in and come back changed through the same variables,
// so they are copied into the result first and the settings stay untouched.
Weights mix(const Settings& s)
{
    // The gain and the shown values start at -1, which no test expects back, so an output the
    // mixer fails to write makes the checks on it fail.
    Weights w{s.red, s.green, s.blue, -1.f, 1.f, {-1.0, -1.0, -1.0}};
    ColorMath::blackWhiteChannelWeights(s.setting, s.filter, s.algorithm, w.gain, w.red, w.green, w.blue, s.orange,
                                        s.yellow, s.cyan, s.magenta, s.purple, s.automatic, s.enhanced, w.k,
                                        w.shown[0], w.shown[1], w.shown[2]);
    return w;
}

// Builds settings from a method or preset name and three percentages. Everything else keeps its
// default, including algorithm SP with enhanced on, so tests that depend on those set them
// afterwards.
Settings weights(const char* setting, float r, float g, float b)
{
    Settings s;
    s.setting = setting;
    s.red = r;
    s.green = g;
    s.blue = b;
    return s;
}

// Checks the three weights and k, but neither the gain nor the shown values, which callers test
// themselves. The name identifies the table row, since a failed EXPECT does not stop the loop.
void expectWeights(const Weights& w, double r, double g, double b, double k, const std::string& name,
                   double tol = 1e-5)
{
    EXPECT_NEAR(w.red, r, tol) << name;
    EXPECT_NEAR(w.green, g, tol) << name;
    EXPECT_NEAR(w.blue, b, tol) << name;
    EXPECT_NEAR(w.k, k, tol) << name;
}

// Relative methods expect k = 1, while RGB-Abs expects the percentage sum over 100: 50 + 50 + 50
// gives 1.5.
TEST(BlackWhiteChannelWeights, Methods)
{
    struct Row {
        const char* name;
        Settings s;
        double r, g, b, k;
    };
    // The edge rows fix what happens near a zero sum. All zeros fall back to pure red. A sum of
    // 0.5 still normalises to 0.4, 0.4, 0.2, but k is held at 0.01 instead of 0.005. A sum of -0.5
    // gives the same positive weights, because the signs cancel in the division, and k becomes
    // -0.01.
    const Row rows[] = {
        {"relative thirds", weights("RGB-Rel", 33, 33, 33), 1 / 3., 1 / 3., 1 / 3., 1},
        {"absolute 150 percent", weights("RGB-Abs", 50, 50, 50), 1 / 3., 1 / 3., 1 / 3., 1.5},
        {"relative unbalanced", weights("RGB-Rel", 10, 30, 60), 0.1, 0.3, 0.6, 1},
        {"all zero", weights("RGB-Rel", 0, 0, 0), 1, 0, 0, 1},
        {"small positive sum, absolute", weights("RGB-Abs", 0.2f, 0.2f, 0.1f), 0.4, 0.4, 0.2, 0.01},
        {"small negative sum, absolute", weights("RGB-Abs", -0.2f, -0.2f, -0.1f), 0.4, 0.4, 0.2, -0.01},
        {"unknown setting normalises", weights("Sepia", 20, 20, 60), 0.2, 0.2, 0.6, 1},
    };
    for (const Row& row : rows) {
        const Weights w = mix(row.s);
        expectWeights(w, row.r, row.g, row.b, row.k, row.name);
        EXPECT_FLOAT_EQ(w.gain, 1.f) << row.name;
    }
}

TEST(BlackWhiteChannelWeights, FilmPresets)
{
    struct Row {
        const char* name;
        double r, g, b;
    };
    // Preset percentages need not add up to 100. HighContrast sums to 134, so its red weight is 40
    // / 134, about 0.299, while shown still reports 40.
    const Row rows[] = {
        {"NormalContrast", 43, 33, 30},      {"Panchromatic", 33.3, 33.3, 33.3}, {"HyperPanchromatic", 41, 25, 34},
        {"LowSensitivity", 27, 27, 46},      {"HighSensitivity", 30, 28, 42},    {"Orthochromatic", 0, 42, 58},
        {"HighContrast", 40, 34, 60},        {"Luminance", 30, 59, 11},          {"Landscape", 66, 24, 10},
        {"Portrait", 54, 44, 12},            {"InfraRed", -40, 200, -17},
    };
    for (const Row& row : rows) {
        // The passed 5, 5, 5 must be replaced by the preset. If it leaked through, the weights
        // would all be 1/3 and shown would not match the row.
        const Weights w = mix(weights(row.name, 5, 5, 5));
        const double sum = row.r + row.g + row.b;
        expectWeights(w, row.r / sum, row.g / sum, row.b / sum, 1.0, row.name);
        EXPECT_NEAR(w.shown[0], row.r, 1e-5) << row.name;
        EXPECT_NEAR(w.shown[1], row.g, 1e-5) << row.name;
        EXPECT_NEAR(w.shown[2], row.b, 1e-5) << row.name;
    }
    // InfraRed has negative parts: -40, 200 and -17 sum to 143, giving -0.280, 1.399 and -0.119.
    // The passed weights differ from the loop's 5, 5, 5 and must make no difference.
    const Weights ir = mix(weights("InfraRed", 33, 33, 33));
    EXPECT_NEAR(ir.red, -0.280, 1e-3);
    EXPECT_NEAR(ir.green, 1.399, 1e-3);
    EXPECT_NEAR(ir.blue, -0.119, 1e-3);
}

// With automatic on, a preset name no longer replaces the weights: 20, 30, 50 are normalised as
// passed and also come back as the shown values, not Portrait's 54, 44, 12.
TEST(BlackWhiteChannelWeights, AutomaticKeepsThePassedWeights)
{
    Settings s = weights("Portrait", 20, 30, 50);
    s.automatic = true;
    const Weights w = mix(s);
    expectWeights(w, 0.2, 0.3, 0.5, 1.0, "automatic portrait");
    EXPECT_NEAR(w.shown[0], 20, 1e-6);
    EXPECT_NEAR(w.shown[1], 30, 1e-6);
    EXPECT_NEAR(w.shown[2], 50, 1e-6);
}

TEST(BlackWhiteChannelWeights, FiltersSumToTheirGain)
{
    struct Row {
        const char* name;
        float gain, r, g, b;
    };
    // Each row holds the filter's gain, then its factors for red, green and blue. The last name is
    // deliberately unknown and must act like None.
    const Row rows[] = {
        {"None", 1.f, 1, 1, 1},          {"Red", 1.08f, 1, 0.05f, 0},       {"Orange", 1.35f, 1, 0.6f, 0},
        {"Yellow", 1.23f, 1, 1, 0.05f},  {"YellowGreen", 1.32f, 0.6f, 1, 0.3f}, {"Green", 1.41f, 0.2f, 1, 0.3f},
        {"Cyan", 1.23f, 0.05f, 1, 1},    {"Blue", 1.2f, 0, 0.05f, 1},       {"Purple", 1.23f, 1, 0.05f, 1},
        {"Magenta?", 1.f, 1, 1, 1},
    };
    for (const Row& row : rows) {
        for (const char* method : {"RGB-Rel", "RGB-Abs"}) {
            Settings s = weights(method, 20, 30, 50);
            s.filter = row.name;
            const Weights w = mix(s);
            // The filter multiplies the normalised weights, which are then rescaled to sum to the
            // gain. For Red, 0.2, 0.015 and 0 sum to 0.215, so red becomes 0.2 * 1.08 / 0.215,
            // about 1.005, and green about 0.075.
            const double r = 0.2 * row.r, g = 0.3 * row.g, b = 0.5 * row.b;
            const double sum = r + g + b;
            const std::string name = std::string(row.name) + " " + method;
            // The percentages sum to 100, so the absolute k would be 1 without a filter and equals
            // the gain with one. The relative method keeps k at 1 although its weights carry the
            // gain.
            const double k = std::string(method) == "RGB-Abs" ? row.gain : 1.0;
            expectWeights(w, r * row.gain / sum, g * row.gain / sum, b * row.gain / sum, k, name);
            EXPECT_FLOAT_EQ(w.gain, row.gain) << name;
        }
    }
    // The red filter on equal weights.
    Settings s = weights("RGB-Abs", 100 / 3.f, 100 / 3.f, 100 / 3.f);
    s.filter = "Red";
    // Factors 1, 0.05 and 0 on equal weights leave shares of 1 / 1.05 = 20/21 and 0.05 / 1.05 =
    // 1/21, each then multiplied by the gain of 1.08.
    expectWeights(mix(s), 20.0 / 21 * 1.08, 1.0 / 21 * 1.08, 0.0, 1.08, "red filter on thirds");
}

// A grey pixel mixed with weights that sum to one stays the same grey.
TEST(BlackWhiteChannelWeights, GreyStaysGrey)
{
    // None of these is an absolute setting, for which k could differ from 1 and scale the grey.
    // InfraRed covers negative weights, and the last entry covers sliders away from neutral.
    const char* settings[] = {"RGB-Rel", "NormalContrast", "Luminance", "InfraRed", "ROYGCBPM-Rel"};
    for (const char* setting : settings) {
        Settings s = weights(setting, 12, 40, 71);
        s.orange = 50;
        s.cyan = 10;
        s.magenta = 60;
        const Weights w = mix(s);
        const float grey = 23456.f;
        // The tolerance leaves room for float rounding: near 23456 adjacent floats are about 0.002
        // apart.
        EXPECT_NEAR((grey * w.red + grey * w.green + grey * w.blue) * w.k, grey, 0.05f) << setting;
    }
}

TEST(BlackWhiteChannelWeights, NeutralSlidersChangeNothing)
{
    for (const char* algorithm : {"SP", "LI", "other"}) {
        for (bool enhanced : {false, true}) {
            for (const char* setting : {"ROYGCBPM-Rel", "ROYGCBPM-Abs"}) {
                Settings s = weights(setting, 25, 35, 45);
                s.algorithm = algorithm;
                s.enhanced = enhanced;
                const Weights with = mix(s);
                const bool absolute = std::string(setting) == "ROYGCBPM-Abs";
                // The reference is the plain RGB method with the same percentages. They sum to
                // 105, so in the absolute case both sides must also agree on k = 1.05, not just on
                // the weights.
                const Weights plain = mix(weights(absolute ? "RGB-Abs" : "RGB-Rel", 25, 35, 45));
                const std::string name = std::string(setting) + " " + algorithm + (enhanced ? " enhanced" : "");
                expectWeights(with, plain.red, plain.green, plain.blue, plain.k, name, 1e-6);
            }
        }
    }
}

// Slider amounts worked by hand from the amount tables.
TEST(BlackWhiteChannelWeights, ColourSliders)
{
    struct Row {
        const char* name;
        const char* setting;
        const char* algorithm;
        bool enhanced;
        float orange, yellow, cyan, magenta, purple;
        double addR, addG, addB; // added to weights of 1/3 each
        bool absolute;
    };
    const Row rows[] = {
        // LI, plain: yellow 53 adds (53 − 33)/200 to red and green.
        {"LI yellow", "ROYGCBPM-Rel", "LI", false, 33, 53, 33, 33, 33, 0.1, 0.1, 0, false},
        // LI, plain: orange 43 adds 0.1 to red and 0.05 to green.
        {"LI orange", "ROYGCBPM-Rel", "LI", false, 43, 33, 33, 33, 33, 0.1, 0.05, 0, false},
        // SP, enhanced (gain 3): orange 43 adds 0.201, −0.0492 and −0.0492.
        {"SP orange enhanced", "ROYGCBPM-Abs", "SP", true, 43, 33, 33, 33, 33, 0.201, -0.0492, -0.0492, true},
        // SP, plain, below neutral: orange 23 adds 0.03 to red, −0.04 to green.
        {"SP orange low", "ROYGCBPM-Rel", "SP", false, 23, 33, 33, 33, 33, 0.03, -0.04, 0, false},
        // SP, plain: purple 43 adds 0.067 to red and −0.0164 to blue.
        {"SP purple", "ROYGCBPM-Rel", "SP", false, 33, 33, 33, 33, 43, 0.067, 0, -0.0164, false},
        // SP, plain: cyan 43 adds −0.0134 to green and 0.05 to blue.
        {"SP cyan", "ROYGCBPM-Rel", "SP", false, 33, 33, 43, 33, 33, 0, -0.0134, 0.05, false},
        // Other algorithm, enhanced (gain 1): magenta 53 adds 0.1 to blue and
        // −0.0984 to green.
        {"other magenta enhanced", "ROYGCBPM-Abs", "XX", true, 33, 33, 33, 53, 33, 0, -0.0984, 0.1, true},
        // LI, enhanced (gain 1.5): yellow 53 adds 0.15, 0.15 and −0.0984.
        {"LI yellow enhanced", "ROYGCBPM-Rel", "LI", true, 33, 53, 33, 33, 33, 0.15, 0.15, -0.0984, false},
        // Two sliders add up.
        {"LI yellow and magenta", "ROYGCBPM-Rel", "LI", false, 33, 53, 33, 53, 33, 0.2, 0.1, 0.1, false},
    };
    for (const Row& row : rows) {
        Settings s = weights(row.setting, 33, 33, 33);
        s.algorithm = row.algorithm;
        s.enhanced = row.enhanced;
        s.orange = row.orange;
        s.yellow = row.yellow;
        s.cyan = row.cyan;
        s.magenta = row.magenta;
        s.purple = row.purple;
        const Weights w = mix(s);
        // The sliders add to the normalised weights, and the result is normalised again. For "LI
        // yellow", 0.433, 0.433 and 0.333 sum to 1.2, giving about 0.361, 0.361 and 0.278.
        const double r = 1 / 3. + row.addR, g = 1 / 3. + row.addG, b = 1 / 3. + row.addB;
        const double sum = r + g + b;
        // Three times 33 percent is 0.99, and the slider amounts move k by their sum. "SP orange
        // enhanced" adds 0.201 - 0.0492 - 0.0492 = 0.1026, so k is 1.0926.
        const double k = row.absolute ? 0.99 + row.addR + row.addG + row.addB : 1.0;
        expectWeights(w, r / sum, g / sum, b / sum, k, row.name);
    }
}

// Weights summing to less than 1 are not scaled up before the sliders add to
// them; a sum of 50 is scaled to 1 like its tenth-of-a-percent twin.
TEST(BlackWhiteChannelWeights, SmallSumsAreNotNormalisedBeforeTheSliders)
{
    // Yellow at 53 with plain LI adds 0.1 to red and green, so the size of the weights before that
    // addition shows in the final ratios.
    const auto withSlider = [](float r, float g, float b) {
        Settings s = weights("ROYGCBPM-Rel", r, g, b);
        s.algorithm = "LI";
        s.enhanced = false;
        s.yellow = 53;
        return mix(s);
    };
    const Weights fifty = withSlider(20, 20, 10);
    const Weights one = withSlider(0.4f, 0.4f, 0.2f);
    const Weights half = withSlider(0.2f, 0.2f, 0.1f);
    // Sums 50 and 1 both reach the slider step as 0.4, 0.4, 0.2. Scaling the sum of 0.5 up as well
    // would give red 0.5 / 1.2 = 0.417 instead of the 0.429 expected below.
    expectWeights(fifty, one.red, one.green, one.blue, 1.0, "sum 50 against sum 1");
    // 0.2 + 0.1, 0.2 + 0.1, 0.1 over 0.7.
    expectWeights(half, 0.3 / 0.7, 0.3 / 0.7, 0.1 / 0.7, 1.0, "sum 0.5");
}

// ---- channel gammas --------------------------------------------------------------

TEST(ApplyChannelGammasToGray, SinglePixel)
{
    struct Row {
        const char* name;
        float grey;
        float gr, gg, gb;
        double r, g, b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Negative and NaN greys count as 0 before the power is taken. An exponent of 0 gives 1 even
    // for black, so those channels come out at 65535.
    const Row rows[] = {
        {"unit exponents", 12345.f, 1, 1, 1, 12345, 12345, 12345},
        {"white stays white", 65535.f, 0.5f, 1.3f, 2.f, 65535, 65535, 65535},
        {"black stays black", 0.f, 0.5f, 1.3f, 2.f, 0, 0, 0},
        {"negative is black", -100.f, 0.5f, 1.f, 2.f, 0, 0, 0},
        {"NaN is black", nan, 0.5f, 1.f, 2.f, 0, 0, 0},
        {"zero exponent is one", 0.f, 0.f, 1.f, 0.f, 65535, 0, 65535},
        {"mid grey", 16384.f, 0.5f, 1.5f, 2.f, 65535 * std::pow(16384 / 65535.0, 0.5),
         65535 * std::pow(16384 / 65535.0, 1.5), 65535 * std::pow(16384 / 65535.0, 2.0)},
    };
    for (const Row& row : rows) {
        // The grey enters through r, which is also the red output, so the green and blue results
        // must be based on the grey and not on the new red.
        float r = row.grey, g = -1.f, b = -1.f;
        ColorMath::applyChannelGammasToGray(&r, &g, &b, row.gr, row.gg, row.gb);
        EXPECT_NEAR(r, row.r, 1e-5 * 65535) << row.name;
        EXPECT_NEAR(g, row.g, 1e-5 * 65535) << row.name;
        EXPECT_NEAR(b, row.b, 1e-5 * 65535) << row.name;
    }
}

TEST(ApplyChannelGammasToGray, RowMatchesPowAndThePixelForm)
{
    const float gammas[][3] = {{0.6f, 1.f, 1.4f}, {1.f, 1.f, 1.f}, {0.f, 2.f, 0.2f}};
    for (const auto& gm : gammas) {
        // A count of 0 gives empty vectors whose data() may be null, so the row form must then
        // touch nothing. Only 16 reaches i = 15, where the grey is full white.
        for (int count : {0, 1, 3, 4, 5, 11, 16}) {
            std::vector<float> r(count), g(count, -1.f), b(count, -1.f);
            for (int i = 0; i < count; ++i) {
                // Every fifth pixel is negative to test the clamp inside a row; the others climb
                // from 0 in steps of 1/15 of full scale.
                r[i] = (i % 5 == 4) ? -5.f : 65535.f * i / 15.f;
            }
            // The copies must be taken before the row call, which overwrites the greys in r with
            // the red results.
            std::vector<float> pr = r, pg = g, pb = b;
            ColorMath::applyChannelGammasToGrayRow(r.data(), g.data(), b.data(), count, gm[0], gm[1], gm[2]);
            for (int i = 0; i < count; ++i) {
                ColorMath::applyChannelGammasToGray(&pr[i], &pg[i], &pb[i], gm[0], gm[1], gm[2]);
                // The two forms must agree exactly, without tolerance, so a change to the
                // arithmetic of one has to be made in the other too.
                EXPECT_EQ(r[i], pr[i]) << i;
                EXPECT_EQ(g[i], pg[i]) << i;
                EXPECT_EQ(b[i], pb[i]) << i;
                // The expected input is rebuilt from i because r now holds output. Clamping to 0
                // matters for the 0 exponent, where pow(0, 0) = 1 makes red 65535 for black and
                // negative pixels alike.
                const double x = std::max(0.0, (i % 5 == 4) ? -5.0 / 65535 : i / 15.0);
                EXPECT_NEAR(r[i], 65535 * std::pow(x, gm[0]), 1e-5 * 65535) << i;
                EXPECT_NEAR(g[i], 65535 * std::pow(x, gm[1]), 1e-5 * 65535) << i;
                EXPECT_NEAR(b[i], 65535 * std::pow(x, gm[2]), 1e-5 * 65535) << i;
            }
        }
    }
}

} // namespace
