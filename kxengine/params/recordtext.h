// A plain text form of a processing record for tests and benchmarks: one
// "group.Field=value" line per field, so a test helper can write a record
// that a benchmark program reads back. Flags are 0/1, numbers are written
// to round-trip exactly (always with a dot), texts as they stand, lists and
// fixed arrays as comma-separated numbers. Fields of other types (threshold
// pairs, spot lists, metadata maps, Lab regions) are neither written nor
// read: they keep their defaults.
#pragma once

#include <array>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "kxengine/params/processingsettings.h"

namespace recordtext {

namespace detail {

inline std::string number(double v)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << v;
    return out.str();
}

template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T parsed{};
    in >> parsed;
    if (in.fail() || !(in >> std::ws).eof()) {
        return false;
    }
    value = parsed;
    return true;
}

inline std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

// Text of a value; false for a type without a text form.
inline bool toText(bool v, std::string& out) { return out = v ? "1" : "0", true; }
inline bool toText(int v, std::string& out) { return out = std::to_string(v), true; }
inline bool toText(double v, std::string& out) { return out = number(v), true; }
inline bool toText(const std::string& v, std::string& out)
{
    // A text with a line end has no line of its own.
    if (v.find('\n') != std::string::npos) {
        return false;
    }
    out = v;
    return true;
}
template <typename Sequence>
bool sequenceText(const Sequence& v, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
        out += (i ? "," : "") + number(static_cast<double>(v[i]));
    }
    return true;
}
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
bool toText(const std::vector<T>& v, std::string& out)
{
    return sequenceText(v, out);
}
template <typename T, std::size_t N, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
bool toText(const std::array<T, N>& v, std::string& out)
{
    return sequenceText(v, out);
}
template <typename T>
bool toText(const T&, std::string&)
{
    return false;
}

inline bool fromText(const std::string& text, bool& v)
{
    if (text != "0" && text != "1") {
        return false;
    }
    v = text == "1";
    return true;
}
inline bool fromText(const std::string& text, int& v) { return parseNumber(text, v); }
inline bool fromText(const std::string& text, double& v) { return parseNumber(text, v); }
inline bool fromText(const std::string& text, std::string& v) { return v = text, true; }
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
bool fromText(const std::string& text, std::vector<T>& v)
{
    std::vector<T> values;
    for (const std::string& part : splitList(text)) {
        T value{};
        if (!parseNumber(part, value)) {
            return false;
        }
        values.push_back(value);
    }
    v = values;
    return true;
}
template <typename T, std::size_t N, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
bool fromText(const std::string& text, std::array<T, N>& v)
{
    std::vector<T> values;
    if (!fromText(text, values) || values.size() != N) {
        return false;
    }
    std::copy(values.begin(), values.end(), v.begin());
    return true;
}
template <typename T>
bool fromText(const std::string&, T&)
{
    return false;
}

#define RECORDTEXT_VISIT_FIELD(type, name, init, policy) visit(prefix + #name, group.name);
#define RECORDTEXT_GROUP(Group, FIELDS)                                        \
    template <typename Visitor, typename G>                                    \
    void visitGroup(G& group, const std::string& prefix, const Group*, Visitor& visit) \
    {                                                                          \
        FIELDS(RECORDTEXT_VISIT_FIELD)                                         \
    }

RECORDTEXT_GROUP(kxengine::ExposureSettings, KX_EXPOSURE_FIELDS)
RECORDTEXT_GROUP(kxengine::LabAdjustmentSettings, KX_LAB_ADJUSTMENT_FIELDS)
RECORDTEXT_GROUP(kxengine::LocalContrastSettings, KX_LOCAL_CONTRAST_FIELDS)
RECORDTEXT_GROUP(kxengine::RgbCurvesSettings, KX_RGB_CURVES_FIELDS)
RECORDTEXT_GROUP(kxengine::ColorToningSettings, KX_COLOR_TONING_FIELDS)
RECORDTEXT_GROUP(kxengine::SharpeningSettings, KX_SHARPENING_FIELDS)
RECORDTEXT_GROUP(kxengine::EdgeSharpeningSettings, KX_EDGE_SHARPENING_FIELDS)
RECORDTEXT_GROUP(kxengine::MicroContrastSettings, KX_MICRO_CONTRAST_FIELDS)
RECORDTEXT_GROUP(kxengine::VibranceSettings, KX_VIBRANCE_FIELDS)
RECORDTEXT_GROUP(kxengine::WhiteBalanceSettings, KX_WHITE_BALANCE_FIELDS)
RECORDTEXT_GROUP(kxengine::ColorAppearanceSettings, KX_COLOR_APPEARANCE_FIELDS)
RECORDTEXT_GROUP(kxengine::DefringeSettings, KX_DEFRINGE_FIELDS)
RECORDTEXT_GROUP(kxengine::ImpulseDenoiseSettings, KX_IMPULSE_DENOISE_FIELDS)
RECORDTEXT_GROUP(kxengine::NoiseReductionSettings, KX_NOISE_REDUCTION_FIELDS)
RECORDTEXT_GROUP(kxengine::EpdSettings, KX_EPD_FIELDS)
RECORDTEXT_GROUP(kxengine::FattalSettings, KX_FATTAL_FIELDS)
RECORDTEXT_GROUP(kxengine::ShadowsHighlightsSettings, KX_SHADOWS_HIGHLIGHTS_FIELDS)
RECORDTEXT_GROUP(kxengine::CropSettings, KX_CROP_FIELDS)
RECORDTEXT_GROUP(kxengine::RotationSettings, KX_ROTATION_FIELDS)
RECORDTEXT_GROUP(kxengine::DistortionSettings, KX_DISTORTION_FIELDS)
RECORDTEXT_GROUP(kxengine::LensProfileSettings, KX_LENS_PROFILE_FIELDS)
RECORDTEXT_GROUP(kxengine::PerspectiveSettings, KX_PERSPECTIVE_FIELDS)
RECORDTEXT_GROUP(kxengine::GraduatedFilterSettings, KX_GRADUATED_FILTER_FIELDS)
RECORDTEXT_GROUP(kxengine::PcVignetteSettings, KX_PC_VIGNETTE_FIELDS)
RECORDTEXT_GROUP(kxengine::CaCorrectionSettings, KX_CA_CORRECTION_FIELDS)
RECORDTEXT_GROUP(kxengine::VignettingSettings, KX_VIGNETTING_FIELDS)
RECORDTEXT_GROUP(kxengine::ChannelMixerSettings, KX_CHANNEL_MIXER_FIELDS)
RECORDTEXT_GROUP(kxengine::BlackWhiteSettings, KX_BLACK_WHITE_FIELDS)
RECORDTEXT_GROUP(kxengine::ResizeSettings, KX_RESIZE_FIELDS)
RECORDTEXT_GROUP(kxengine::ColorManagementSettings, KX_COLOR_MANAGEMENT_FIELDS)
RECORDTEXT_GROUP(kxengine::WaveletSettings, KX_WAVELET_FIELDS)
RECORDTEXT_GROUP(kxengine::DetailLevelsSettings, KX_DETAIL_LEVELS_FIELDS)
RECORDTEXT_GROUP(kxengine::HsvCurvesSettings, KX_HSV_CURVES_FIELDS)
RECORDTEXT_GROUP(kxengine::SoftLightSettings, KX_SOFT_LIGHT_FIELDS)
RECORDTEXT_GROUP(kxengine::DehazeSettings, KX_DEHAZE_FIELDS)

#undef RECORDTEXT_GROUP
#undef RECORDTEXT_VISIT_FIELD

// Every group with a text form, under its record name.
template <typename Record, typename Visitor>
void visitRecord(Record& s, Visitor& visit)
{
#define RECORDTEXT_MEMBER(member) visitGroup(s.member, #member ".", &s.member, visit);
    RECORDTEXT_MEMBER(exposure)
    RECORDTEXT_MEMBER(labAdjustments)
    RECORDTEXT_MEMBER(localContrast)
    RECORDTEXT_MEMBER(rgbCurves)
    RECORDTEXT_MEMBER(colorToning)
    RECORDTEXT_MEMBER(sharpening)
    RECORDTEXT_MEMBER(postResizeSharpening)
    RECORDTEXT_MEMBER(edgeSharpening)
    RECORDTEXT_MEMBER(microContrast)
    RECORDTEXT_MEMBER(vibrance)
    RECORDTEXT_MEMBER(whiteBalance)
    RECORDTEXT_MEMBER(colorAppearance)
    RECORDTEXT_MEMBER(defringe)
    RECORDTEXT_MEMBER(impulseDenoise)
    RECORDTEXT_MEMBER(noiseReduction)
    RECORDTEXT_MEMBER(edgePreservingToneMap)
    RECORDTEXT_MEMBER(fattalToneMapping)
    RECORDTEXT_MEMBER(shadowsHighlights)
    RECORDTEXT_MEMBER(crop)
    RECORDTEXT_MEMBER(rotation)
    RECORDTEXT_MEMBER(distortion)
    RECORDTEXT_MEMBER(lensProf)
    RECORDTEXT_MEMBER(perspective)
    RECORDTEXT_MEMBER(graduatedFilter)
    RECORDTEXT_MEMBER(pcVignette)
    RECORDTEXT_MEMBER(caCorrection)
    RECORDTEXT_MEMBER(vignetting)
    RECORDTEXT_MEMBER(channelMixer)
    RECORDTEXT_MEMBER(blackWhite)
    RECORDTEXT_MEMBER(resize)
    RECORDTEXT_MEMBER(colorManagement)
    RECORDTEXT_MEMBER(wavelet)
    RECORDTEXT_MEMBER(detailLevels)
    RECORDTEXT_MEMBER(hsvCurves)
    RECORDTEXT_MEMBER(softLight)
    RECORDTEXT_MEMBER(dehaze)
#undef RECORDTEXT_MEMBER
}

struct Writer {
    std::string text;
    template <typename T>
    void operator()(const std::string& key, const T& value)
    {
        std::string valueText;
        if (toText(value, valueText)) {
            text += key + "=" + valueText + "\n";
        }
    }
};

struct Reader {
    const std::string& key;
    const std::string& valueText;
    bool known = false;
    bool parsed = false;
    template <typename T>
    void operator()(const std::string& fieldKey, T& value)
    {
        if (!known && fieldKey == key) {
            known = true;
            parsed = fromText(valueText, value);
        }
    }
};

} // namespace detail

// The whole text, first line "# Lumivex processing record".
inline std::string recordText(const kxengine::ProcessingSettings& settings)
{
    detail::Writer writer{"# Lumivex processing record\n"};
    detail::visitRecord(settings, writer);
    return writer.text;
}

// Starts from the defaults and applies every "key=value" line; blank lines
// and lines starting with '#' are skipped, so a text may list only the
// fields it changes. False (with the line in error) for an unknown key or a
// value that does not parse.
inline bool readRecordText(const std::string& text, kxengine::ProcessingSettings& settings,
                           std::string* error = nullptr)
{
    kxengine::ProcessingSettings record;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            if (error) {
                *error = "no '=' in: " + line;
            }
            return false;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        detail::Reader reader{key, value};
        detail::visitRecord(record, reader);
        if (!reader.known || !reader.parsed) {
            if (error) {
                *error = (reader.known ? "bad value in: " : "unknown field in: ") + line;
            }
            return false;
        }
    }
    settings = record;
    return true;
}

inline bool writeRecordFile(const std::string& path, const kxengine::ProcessingSettings& settings)
{
    std::ofstream out(path, std::ios::binary);
    out << recordText(settings);
    return static_cast<bool>(out);
}

inline bool readRecordFile(const std::string& path, kxengine::ProcessingSettings& settings,
                           std::string* error = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot open " + path;
        }
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    return readRecordText(all.str(), settings, error);
}

} // namespace recordtext
