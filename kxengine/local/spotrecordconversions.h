// The conversions of the spot's record map (spotrecordmap.h): each takes a
// record value and gives the working value. Texts become codes by exact,
// case-sensitive comparison with the rows of their table; a text no row
// holds gives 0. Numbers keep float rules; a double that becomes an int is
// truncated toward zero, saturated at the int range, and a NaN gives 0.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>

namespace kxengine {
namespace spotconvert {

// A double as an int: truncated toward zero and saturated, NaN 0.
inline int truncatedInt(double v)
{
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

// Stores a converted value in a working field of another arithmetic type.
template <typename To, typename From>
void store(To& to, const From& v)
{
    if constexpr (std::is_same_v<To, int> && std::is_floating_point_v<From>) {
        to = truncatedInt(static_cast<double>(v));
    } else {
        to = static_cast<To>(v);
    }
}

template <typename T>
T copy(const T& v)
{
    return v;
}

inline float percent(int v) { return static_cast<float>(v) / 100.f; }
inline float hundredth(int v) { return static_cast<float>(v) * 0.01f; }
inline float hundredth(double v) { return static_cast<float>(v) * 0.01f; }
inline double doubleHundredth(double v) { return v * 0.01; }
inline double doublePercent(int v) { return v / 100.0; }
// Through a float and back: exact for every int the sliders give.
inline int throughFloat(int v) { return truncatedInt(static_cast<float>(v)); }
inline int throughFloat(double v) { return truncatedInt(static_cast<float>(v)); }
inline float floatTenth(double v) { return static_cast<float>(v) / 10.f; }

// Outside 0.2 .. 4 (or NaN) the exponent of the scope ramp falls back to 2.
inline double rampExponentOrTwo(double v) { return (v >= 0.2 && v <= 4.0) ? v : 2.0; }
// Outside 0 .. 8 (or NaN) the decay of the scope bounds falls back to 2.
inline double decayOrTwo(double v) { return (v >= 0.0 && v <= 8.0) ? v : 2.0; }
inline double unitInterval(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// The colour lightness slider: the few steps around 0 count a fifth.
inline float colorLightnessScaled(int v)
{
    const float f = static_cast<float>(v);
    return (v >= -2 && v <= 2) ? f / 5.f : f;
}

// Exposure compensation within -2 .. 4 EV with a soft knee below 0.6 EV.
inline double compensationKneed(double v)
{
    if (v > 4.0) {
        return 4.0;
    }
    if (v <= -2.0) {
        return -2.0;
    }
    const double m = std::fabs(v);
    if (m < 0.6) {
        const double r = m / 0.6;
        return v * r * r * r;
    }
    return v;
}

// Deconvolution radius 0.42 .. 3.5 and blur 0.2 .. 3, through a float.
inline double sharpenRadiusLimited(double v)
{
    if (v > 3.5) {
        return 3.5;
    }
    return v > 0.42 ? static_cast<double>(static_cast<float>(v)) : static_cast<double>(0.42f);
}
inline double sharpenBlurLimited(double v)
{
    if (v > 3.0) {
        return 3.0;
    }
    return v > 0.2 ? static_cast<double>(static_cast<float>(v)) : static_cast<double>(0.2f);
}

inline std::array<float, 6> levelMultipliersLimited(const std::array<double, 6>& v)
{
    std::array<float, 6> out{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double m = v[i] < 0.0 ? 0.0 : (v[i] > 4.0 ? 4.0 : v[i]);
        out[i] = static_cast<float>(m != m ? 0.0 : m);
    }
    return out;
}

inline std::array<int, 5> bandsThroughFloat(const std::array<int, 5>& v)
{
    std::array<int, 5> out{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        out[i] = throughFloat(v[i]);
    }
    return out;
}

// ---- Option texts

struct OptionCode {
    const char* text;
    int code;
};

template <std::size_t N>
int codeOf(const OptionCode (&table)[N], const std::string& text)
{
    for (const OptionCode& row : table) {
        if (text == row.text) {
            return row.code;
        }
    }
    return 0;
}

inline constexpr OptionCode kQualityCodes[] = {{"enh", 1}, {"enhden", 2}};
inline constexpr OptionCode kColorCurveModeCodes[] = {{"none", 0}, {"std", 1}};
inline constexpr OptionCode kColorCurveCountCodes[] = {{"one", 0}, {"two", 1}};
inline constexpr OptionCode kSoftLightMethodCodes[] = {{"soft", 0}, {"reti", 1}};
inline constexpr OptionCode kBlurMethodCodes[] = {{"blur", 0}, {"med", 1}, {"guid", 2}};
inline constexpr OptionCode kBlurMaskTargetCodes[] = {{"blur", 0}, {"nois", 1}, {"all", 2}};
inline constexpr OptionCode kBlurChannelsCodes[] = {{"lum", 0}, {"chr", 1}, {"all", 2}};
inline constexpr OptionCode kBlurQualityCodes[] = {{"cons", 0}, {"agre", 1}};
inline constexpr OptionCode kShadowsHighlightsMethodCodes[] = {{"std", 0}, {"tone", 1}};
inline constexpr OptionCode kMedianSizeCodes[] = {{"none", -1}, {"33", 0}, {"55", 1}, {"77", 2}, {"99", 3}};
inline constexpr OptionCode kLocalContrastMethodCodes[] = {{"loc", 0}, {"wav", 1}};
inline constexpr OptionCode kSpotMethodCodes[] = {{"norm", 0}, {"exc", 1}};
inline constexpr OptionCode kColorMergeMethodCodes[] = {{"mone", 0}, {"mtwo", 1}, {"mthr", 2}, {"mfou", 3},
                                                         {"mfiv", 4}};
inline constexpr OptionCode kColorBlendModeCodes[] = {
    {"one", 0},  {"two", 1},  {"thr", 2},  {"fou", 3},   {"fiv", 4},  {"six", 5},  {"sev", 6},
    {"sev0", 7}, {"sev1", 8}, {"sev2", 9}, {"hei", 10},  {"nin", 11}, {"ten", 12}, {"ele", 13},
    {"twe", 14}, {"thi", 15}, {"for", 16}, {"hue", 17},  {"sat", 18}, {"col", 19}, {"lum", 20}};
inline constexpr OptionCode kWaveletEdgeMethodCodes[] = {{"fir", 0}, {"sec", 1}, {"thr", 2}};
inline constexpr OptionCode kWaveletEdgeNeighbourCodes[] = {{"none", -1}, {"low", 0}, {"high", 1}};
inline constexpr OptionCode kEdgeSmoothingCodes[] = {{"none", 0}, {"low", 1}, {"high", 1}};
inline constexpr OptionCode kWaveletFilterLengths[] = {{"D2", 4}, {"D4", 6}, {"D6", 8}, {"D10", 12}, {"D14", 16}};

inline int qualityCodeOf(const std::string& t) { return codeOf(kQualityCodes, t); }
inline int colorCurveModeCodeOf(const std::string& t) { return codeOf(kColorCurveModeCodes, t); }
inline int colorCurveCountCodeOf(const std::string& t) { return codeOf(kColorCurveCountCodes, t); }
inline int softLightMethodCodeOf(const std::string& t) { return codeOf(kSoftLightMethodCodes, t); }
inline int blurMethodCodeOf(const std::string& t) { return codeOf(kBlurMethodCodes, t); }
inline int blurMaskTargetCodeOf(const std::string& t) { return codeOf(kBlurMaskTargetCodes, t); }
inline int blurChannelsCodeOf(const std::string& t) { return codeOf(kBlurChannelsCodes, t); }
inline int blurQualityCodeOf(const std::string& t) { return codeOf(kBlurQualityCodes, t); }
inline int shadowsHighlightsMethodCodeOf(const std::string& t) { return codeOf(kShadowsHighlightsMethodCodes, t); }
inline int medianSizeCodeOf(const std::string& t) { return codeOf(kMedianSizeCodes, t); }
inline int localContrastMethodCodeOf(const std::string& t) { return codeOf(kLocalContrastMethodCodes, t); }
inline int spotMethodCodeOf(const std::string& t) { return codeOf(kSpotMethodCodes, t); }
inline int colorMergeMethodCodeOf(const std::string& t) { return codeOf(kColorMergeMethodCodes, t); }
inline int colorBlendModeCodeOf(const std::string& t) { return codeOf(kColorBlendModeCodes, t); }
inline int waveletEdgeMethodCodeOf(const std::string& t) { return codeOf(kWaveletEdgeMethodCodes, t); }
inline int waveletEdgeNeighbourCodeOf(const std::string& t) { return codeOf(kWaveletEdgeNeighbourCodes, t); }
inline bool edgeSmoothingOf(const std::string& t) { return codeOf(kEdgeSmoothingCodes, t) != 0; }
inline int waveletFilterLengthOf(const std::string& t) { return codeOf(kWaveletFilterLengths, t); }
// Any shape text but "ELI" (the ellipse) is the rectangle.
inline int rectangleUnlessEllipse(const std::string& t) { return t == "ELI" ? 0 : 1; }

} // namespace spotconvert
} // namespace kxengine
