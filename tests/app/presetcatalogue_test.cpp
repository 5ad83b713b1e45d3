// The preset catalogue against its reference tables: names in order, and each
// preset's record is the default record with exactly the tabulated fields
// written (also over a record whose every preset-group field was changed
// first, so a builder that writes an unlisted field shows up even when it
// writes that field's default).
#include "app/presetcatalogue.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The group field lists name their types unqualified.
using namespace kxengine;

// One table per parameter group; "–" leaves the default. Headers name fields
// as group.Field; channelMixer.Red[n] is element n of the red row.
const char* const presetTables = R"(
| Index | Preset | exposure.exposure_Compensation | exposure.Brightness | exposure.Black | exposure.Contrast | exposure.Saturation | exposure.ShadowCompr | exposure.HighlightCompr | exposure.HighlightComprThreshold |
| 0 | "Begonie" | – | -4 | – | 16 | 50 | – | – | – |
| 1 | "Chrunchy" | – | – | – | – | 27 | – | – | – |
| 2 | "DynamicHollow" | – | – | – | – | 20 | – | – | – |
| 3 | "TheElder" | – | – | – | 19 | 36 | – | – | – |
| 4 | "Vacuous" | – | – | – | – | 12 | – | – | – |
| 5 | "Piazza" | – | – | – | 16 | -8 | – | – | – |
| 6 | "Aozora" | 0.08 | -4 | -394 | 2 | 4 | 50 | 0 | 0 |
| 7 | "Chesky" | -0.19 | 22 | -16384 | 16 | 16 | 50 | 38 | 0 |
| 8 | "DarkMetropolitan" | 0.15 | -45 | 386 | 11 | -21 | 50 | 40 | 0 |
| 9 | "Fronzone" | 0.22 | -30 | 8380 | -5 | 24 | 50 | 66 | 0 |
| 10 | "GlamourNude" | 0.0 | 2 | 191 | 0 | 3 | 50 | 0 | 0 |
| 11 | "GreenLily" | -0.06 | 0 | 2141 | 0 | 0 | 50 | 0 | 0 |
| 12 | "Harmal" | 0.08 | -3 | -9 | -23 | 70 | 50 | 10 | 0 |
| 13 | "MateGrey" | -0.06 | -38 | 6431 | 0 | 0 | 50 | 0 | 0 |
| 14 | "StrongHoney" | -0.19 | 4 | 386 | -20 | 23 | 50 | 10 | 0 |
| 15 | "TwoTone" | 0.08 | -30 | -394 | 2 | 4 | 50 | 0 | 0 |
| 16 | "BlackKokoro" | 0.0 | -22 | 1364 | -6 | 4 | – | 0 | – |
| 17 | "BrightHikari" | 0.0 | 7 | 8380 | 0 | 100 | – | 0 | – |
| 18 | "DeepAvocado" | 0.0 | -8 | -4 | 0 | 16 | – | 0 | – |
| 19 | "Dramatica" | – | – | – | 20 | – | – | – | – |
| 20 | "FortisEnhanced" | 0.42 | 3 | 1751 | 7 | 35 | – | 0 | – |
| 21 | "Freya" | -0.12 | 0 | -199 | 17 | 27 | – | 0 | – |
| 22 | "Namaewa" | – | – | – | – | 61 | – | – | – |
| 23 | "StrongHold" | – | – | 6041 | – | 70 | – | – | – |
| 24 | "VignetFairye" | – | 3 | – | -1 | 23 | – | – | – |

| Index | Preset | localContrast.Enabled | localContrast.Radius | localContrast.Amount | localContrast.Darkness | localContrast.Lightness |
| 0 | "Begonie" | true | 92 | 0.2 | 0.78 | 1.09 |
| 1 | "Chrunchy" | true | 40 | 0.2 | 0.13 | 0.14 |
| 2 | "DynamicHollow" | true | – | – | 0.25 | 1.7 |
| 3 | "TheElder" | true | – | – | 2.51 | 1.37 |
| 4 | "Vacuous" | true | – | – | 0.33 | 0.16 |
| 5 | "Piazza" | true | 80 | 0.2 | 2.01 | 2.04 |
| 14 | "StrongHoney" | true | 80 | 0.27 | 1.51 | 0.72 |
| 24 | "VignetFairye" | true | 37 | 0.2 | 0.1 | 1.11 |

| Index | Preset | sharpening.Enabled | sharpening.Contrast | sharpening.BlurRadius | sharpening.Radius | sharpening.Amount |
| 0 | "Begonie" | true | – | – | – | – |
| 3 | "TheElder" | true | 200.0 | – | – | – |
| 5 | "Piazza" | true | 33.0 | 0.2 | 0.5 | 200 |

| Index | Preset | vibrance.Enabled | vibrance.Pastels | vibrance.Saturated |
| 0 | "Begonie" | true | 21 | 21 |
| 1 | "Chrunchy" | true | -3 | -3 |
| 2 | "DynamicHollow" | true | 24 | 24 |
| 3 | "TheElder" | true | -43 | -43 |
| 4 | "Vacuous" | true | 14 | 14 |
| 5 | "Piazza" | true | -20 | -20 |
| 6 | "Aozora" | true | -10 | -10 |
| 10 | "GlamourNude" | true | 62 | 62 |
| 11 | "GreenLily" | true | 8 | 8 |
| 14 | "StrongHoney" | true | 12 | 12 |
| 15 | "TwoTone" | true | -10 | -10 |
| 16 | "BlackKokoro" | true | -45 | -45 |
| 17 | "BrightHikari" | true | 12 | 12 |
| 18 | "DeepAvocado" | true | 3 | 3 |
| 20 | "FortisEnhanced" | true | 16 | 16 |
| 22 | "Namaewa" | true | 30 | 30 |
| 23 | "StrongHold" | true | -36 | -36 |
| 24 | "VignetFairye" | true | 66 | 66 |

| Index | Preset | impulseDenoise.Enabled | impulseDenoise.Threshold |
| 0 | "Begonie" | true | 50 |
| 3 | "TheElder" | true | 50 |
| 5 | "Piazza" | true | 72 |
| 18 | "DeepAvocado" | true | 69 |
| 22 | "Namaewa" | true | 67 |
| 23 | "StrongHold" | true | 67 |

| Index | Preset | edgePreservingToneMap.Enabled | edgePreservingToneMap.Strength | edgePreservingToneMap.Gamma | edgePreservingToneMap.EdgeStopping | edgePreservingToneMap.Scale | edgePreservingToneMap.ReweightingIterates |
| 0 | "Begonie" | true | 0.76 | – | – | – | – |
| 1 | "Chrunchy" | true | 1.13 | 1.42 | – | – | – |
| 2 | "DynamicHollow" | true | 1.39 | 1.23 | 1.13 | – | – |
| 3 | "TheElder" | true | 0.75 | – | – | – | – |
| 4 | "Vacuous" | true | 0.5 | – | 1.5 | 1.52 | – |
| 5 | "Piazza" | true | 1.14 | 1.33 | 2.9 | 1.0 | – |
| 14 | "StrongHoney" | true | 0.2 | 1.0 | 1.0 | 1.0 | – |
| 16 | "BlackKokoro" | true | 0.5 | 1.14 | 2.48 | 7.36 | – |
| 19 | "Dramatica" | true | 0.7 | 1.0 | 1.4 | 1.0 | 1 |
| 21 | "Freya" | true | 0.86 | 1.0 | 1.4 | 1.0 | – |
| 23 | "StrongHold" | true | 0.47 | 1.0 | 1.4 | 1.0 | – |

| Index | Preset | fattalToneMapping.Enabled | fattalToneMapping.Threshold | fattalToneMapping.Amount | fattalToneMapping.Anchor |
| 0 | "Begonie" | true | 0 | 30 | 50 |
| 2 | "DynamicHollow" | true | 7 | 1 | 11 |
| 3 | "TheElder" | true | 117 | 6 | 69 |
| 5 | "Piazza" | true | 259 | 5 | 36 |
| 20 | "FortisEnhanced" | true | 93 | 35 | 61 |
| 21 | "Freya" | true | -9 | 35 | 49 |
| 23 | "StrongHold" | true | 0 | 28 | 50 |

| Index | Preset | shadowsHighlights.Enabled | shadowsHighlights.Highlights | shadowsHighlights.HighlightTonalWidth | shadowsHighlights.Shadows | shadowsHighlights.ShadowTonalWidth | shadowsHighlights.Radius |
| 0 | "Begonie" | true | – | – | 54 | 40 | – |
| 3 | "TheElder" | true | 10 | – | – | 40 | – |
| 5 | "Piazza" | true | – | 70 | 14 | 35 | 40 |
| 14 | "StrongHoney" | true | 11 | 70 | 0 | 40 | 37 |
| 22 | "Namaewa" | true | 77 | 70 | 0 | 40 | 40 |
| 23 | "StrongHold" | true | 77 | 70 | 0 | 40 | 40 |

| Index | Preset | channelMixer.Enabled | channelMixer.Red[0] | channelMixer.Red[1] | channelMixer.Red[2] | channelMixer.Green[0] | channelMixer.Green[1] | channelMixer.Green[2] | channelMixer.Blue[0] | channelMixer.Blue[1] | channelMixer.Blue[2] |
| 0 | "Begonie" | true | – | – | – | – | 936 | – | -100 | – | – |
| 1 | "Chrunchy" | true | – | -20 | 200 | – | 1056 | – | – | – | – |
| 2 | "DynamicHollow" | true | – | 657 | – | – | – | – | – | – | 1135 |
| 3 | "TheElder" | true | – | – | – | – | – | – | – | – | – |
| 4 | "Vacuous" | true | – | – | 100 | – | – | -100 | 100 | 100 | – |
| 6 | "Aozora" | true | 1000 | 0 | 0 | 0 | 1000 | 0 | 10 | 458 | 1096 |
| 7 | "Chesky" | true | 1135 | -219 | 100 | 60 | 1135 | 0 | 737 | -60 | 2610 |
| 9 | "Fronzone" | true | 1534 | -20 | -299 | 0 | 1056 | -60 | -20 | 458 | 1494 |
| 10 | "GlamourNude" | true | 1000 | -60 | -60 | 20 | 1000 | 0 | 100 | 100 | 1000 |
| 11 | "GreenLily" | true | 1175 | 0 | 0 | 0 | 1000 | 0 | 0 | 0 | 697 |
| 12 | "Harmal" | true | 1000 | 0 | 0 | -2 | 1000 | 0 | 0 | 0 | 1000 |
| 14 | "StrongHoney" | true | 976 | 6 | 2 | 0 | 1016 | 20 | 60 | 0 | 1016 |
| 15 | "TwoTone" | true | 1000 | 0 | 0 | 0 | 1000 | 0 | 100 | 458 | 1096 |
| 17 | "BrightHikari" | true | 1056 | 0 | 0 | 0 | 1000 | 0 | 0 | 0 | 1000 |
| 18 | "DeepAvocado" | true | 1614 | 0 | 0 | 0 | 1000 | 2604 | 0 | 0 | 1000 |
| 20 | "FortisEnhanced" | true | 1056 | 100 | 0 | 0 | 1000 | 0 | 20 | 0 | 1000 |
| 21 | "Freya" | true | 857 | 100 | 0 | 179 | 1000 | 0 | -20 | 0 | 1000 |

| Index | Preset | softLight.Enabled | softLight.Strength |
| 1 | "Chrunchy" | true | 34 |
| 2 | "DynamicHollow" | true | 49 |
| 3 | "TheElder" | true | 38 |
| 4 | "Vacuous" | true | 38 |
| 5 | "Piazza" | true | 18 |
| 6 | "Aozora" | true | 30 |
| 14 | "StrongHoney" | true | 49 |
| 15 | "TwoTone" | true | 30 |
| 18 | "DeepAvocado" | true | 9 |
| 20 | "FortisEnhanced" | true | 24 |
| 24 | "VignetFairye" | true | 17 |

| Index | Preset | pcVignette.Enabled | pcVignette.Strength | pcVignette.Feather |
| 24 | "VignetFairye" | true | 1.98 | 50 |

| Index | Preset | vignetting.amount | vignetting.radius | vignetting.strength |
| 5 | "Piazza" | 59 | 77 | 1 |
)";

// The tables name the vignetting fields in lower case.
const std::map<std::string, std::string> fieldAliases = {
    {"vignetting.amount", "vignetting.Amount"},
    {"vignetting.radius", "vignetting.Radius"},
    {"vignetting.strength", "vignetting.Strength"},
};

// Cuts one table row into its cells. Each cell is stored when its closing '|' is reached, so text
// after the last bar is dropped, and a line with no bar after its first character gives an empty
// vector.
std::vector<std::string> splitRow(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    // Starts at 1 to step over the row's opening '|'; from 0 that bar would add an empty first
    // cell and shift every column by one.
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|') {
            const auto first = cell.find_first_not_of(' ');
            const auto last = cell.find_last_not_of(' ');
            // Trims the padding spaces. A cell of nothing but spaces becomes an empty string,
            // because find_first_not_of finds nothing in it and substr must not be called with
            // npos.
            cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// One tabulated value: the row "5 | "Piazza" | 59 | 77 | 1" of the vignetting table becomes three
// of these, all with index 5 and presetName Piazza.
struct TableCell {
    int index;
    // Without the quotation marks that the table puts round it.
    std::string presetName;
    // The group.Field key used by presetGroupFields(), with any alias already resolved.
    std::string field;
    // Still text; the type is settled only when the field's set function parses it.
    std::string value;
};

// Flattens all tables into one list, in table order. The header row last read gives the field name
// of each column, so cells are matched to fields by position. The text is parsed anew on each
// call, and a malformed row is reported each time.
std::vector<TableCell> readTables()
{
    std::vector<TableCell> cells;
    std::istringstream in(presetTables);
    std::vector<std::string> header;
    std::string line;
    while (std::getline(in, line)) {
        // A blank line ends a table. Clearing the header makes a table without its own header row
        // fail the size check below instead of borrowing the previous table's field names. The raw
        // string opens with a newline, so the first line read is blank too.
        if (line.empty()) {
            header.clear();
            continue;
        }
        const std::vector<std::string> row = splitRow(line);
        if (row.at(0) == "Index") {
            header = row;
            continue;
        }
        // An ASSERT cannot be used in a function that returns a value, so a row of the wrong
        // length is only reported here and the loop below is bounded by both sizes.
        EXPECT_EQ(row.size(), header.size()) << line;
        // Columns 0 and 1 hold the index and the preset name; the values start at 2.
        for (std::size_t c = 2; c < row.size() && c < header.size(); ++c) {
            // An en dash, not the hyphen that starts negative numbers such as -4. It produces no
            // cell, so the field keeps whatever the base record holds.
            if (row[c] == "\u2013") {
                continue;
            }
            const auto alias = fieldAliases.find(header[c]);
            // The substr call strips the quotation marks: "Piazza" with its quotes has 8
            // characters, and 6 of them are taken from position 1.
            cells.push_back({std::stoi(row[0]), row[1].substr(1, row[1].size() - 2),
                             alias == fieldAliases.end() ? header[c] : alias->second, row[c]});
        }
    }
    return cells;
}

// Access to one field of the record by its group.Field name: a typed write
// from table text, a comparison and a change to a non-default value.
struct FieldAccess {
    // Parses the text and writes it to the field; false when the text does not suit the field's
    // type. Any of the three functions may be empty, and calling an empty std::function throws, so
    // users test for it first.
    std::function<bool(ProcessingSettings&, const std::string&)> set;
    // Exact equality of this one field in two records, with no tolerance for doubles.
    std::function<bool(const ProcessingSettings&, const ProcessingSettings&)> same;
    // Moves the field away from its current value, whatever that is; applied once to a default
    // record it gives a non-default one.
    std::function<void(ProcessingSettings&)> perturb;
};

// The tables write doubles with a decimal point and ints without one, so a
// field of the wrong type fails to take its value.
bool parseValue(const std::string& text, int& out)
{
    // strtol leaves end at the first character it did not read. For "0.2" that is the point, so an
    // int field refuses the text and out stays as it was. Empty text needs its own test, since end
    // then also stands on the terminator.
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Takes "200.0" but refuses "50", which has no decimal point. Unlike the int version, it writes
// out even when it returns false.
bool parseValue(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && text.find('.') != std::string::npos;
}

// Accepts exactly "true" and "false"; other text sets out to false and is reported through the
// return value.
bool parseValue(const std::string& text, bool& out)
{
    out = text == "true";
    return text == "true" || text == "false";
}

// Registers one field under its group.Field name. T selects the functions stored, and get returns
// a reference to the field inside whichever record it is given, so one getter serves for reading
// and writing. The stored lambdas hold copies of get and outlive this call.
template <typename T, typename Get>
void addField(std::map<std::string, FieldAccess>& fields, const std::string& name, Get get)
{
    // get takes a non-const record because set and perturb write through it; the casts let the
    // comparison use the same getter, and it only reads.
    auto same = [get](const ProcessingSettings& a, const ProcessingSettings& b) {
        return get(const_cast<ProcessingSettings&>(a)) == get(const_cast<ProcessingSettings&>(b));
    };
    // The branches must be if constexpr: an ordinary if would compile all of them for each T, and
    // adding 7 or indexing does not fit every field type.
    if constexpr (std::is_same_v<T, ChannelMixerRow>) {
        // A mixer row is split over four entries. The entry for the row, such as channelMixer.Red,
        // compares and perturbs all three elements but cannot be set from text.
        fields[name] = {nullptr, same, [get](ProcessingSettings& s) {
                            for (int& v : get(s)) {
                                v += 7;
                            }
                        }};
        for (int i = 0; i < 3; ++i) {
            // The entries channelMixer.Red[0] to channelMixer.Red[2] match the table headers and
            // can only be set. Leaving out their other functions keeps a difference from being
            // named twice and an element from being shifted twice.
            fields[name + "[" + std::to_string(i) + "]"] = {
                [get, i](ProcessingSettings& s, const std::string& text) { return parseValue(text, get(s)[i]); },
                nullptr, nullptr};
        }
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>) {
        // The type that get returns picks the parseValue overload, which is how a value written in
        // the wrong form is caught. Adding 7 changes the value whatever the default is: 0 becomes
        // 7, 0.2 becomes 7.2.
        fields[name] = {[get](ProcessingSettings& s, const std::string& text) { return parseValue(text, get(s)); },
                        same, [get](ProcessingSettings& s) { get(s) += 7; }};
    } else if constexpr (std::is_same_v<T, bool>) {
        // A bool has only one other value, so flipping it is the perturbation.
        fields[name] = {[get](ProcessingSettings& s, const std::string& text) { return parseValue(text, get(s)); },
                        same, [get](ProcessingSettings& s) { get(s) = !get(s); }};
    } else {
        // Texts, curves and thresholds: never written by a preset, compared only.
        fields[name] = {nullptr, same, nullptr};
    }
}

// Applied to each entry of a field list; init and policy are part of the list's form but are not
// used here. It relies on the locals fields, prefix and groupOf at the place of expansion. An
// entry named Strength in softLight is registered as softLight.Strength.
#define PRESET_TEST_FIELD(type, name, init, policy) \
    addField<type>(fields, prefix + #name, [groupOf](ProcessingSettings& s) -> type& { return groupOf(s).name; });

// Runs one group's field list through PRESET_TEST_FIELD. The braces give each group its own prefix
// and groupOf, so the macro can be used repeatedly in one function. The explicit reference return
// type matters: without it the lambda would return a copy of the group and writes would be lost.
#define PRESET_TEST_GROUP(member, FIELDS)                                                    \
    {                                                                                        \
        const std::string prefix = #member ".";                                              \
        auto groupOf = [](ProcessingSettings& s) -> decltype(s.member)& { return s.member; }; \
        FIELDS(PRESET_TEST_FIELD)                                                            \
    }

// Every field of the groups that presets write.
const std::map<std::string, FieldAccess>& presetGroupFields()
{
    // Built once, on the first call, and shared by all later callers. Being a std::map, it is
    // walked in name order, which fixes the order of names in failure messages.
    static const std::map<std::string, FieldAccess> all = [] {
        std::map<std::string, FieldAccess> fields;
        // A group needs a line here before a table can name its fields; otherwise tabulatedPreset
        // reports "no member for" them, and they are neither perturbed nor named by
        // differingFields.
        PRESET_TEST_GROUP(exposure, KX_EXPOSURE_FIELDS)
        PRESET_TEST_GROUP(localContrast, KX_LOCAL_CONTRAST_FIELDS)
        PRESET_TEST_GROUP(sharpening, KX_SHARPENING_FIELDS)
        PRESET_TEST_GROUP(vibrance, KX_VIBRANCE_FIELDS)
        PRESET_TEST_GROUP(impulseDenoise, KX_IMPULSE_DENOISE_FIELDS)
        PRESET_TEST_GROUP(edgePreservingToneMap, KX_EPD_FIELDS)
        PRESET_TEST_GROUP(fattalToneMapping, KX_FATTAL_FIELDS)
        PRESET_TEST_GROUP(shadowsHighlights, KX_SHADOWS_HIGHLIGHTS_FIELDS)
        PRESET_TEST_GROUP(channelMixer, KX_CHANNEL_MIXER_FIELDS)
        PRESET_TEST_GROUP(softLight, KX_SOFT_LIGHT_FIELDS)
        PRESET_TEST_GROUP(pcVignette, KX_PC_VIGNETTE_FIELDS)
        PRESET_TEST_GROUP(vignetting, KX_VIGNETTING_FIELDS)
        return fields;
    }();
    return all;
}

// The names of the preset-group fields where a and b differ, for messages.
std::string differingFields(const ProcessingSettings& a, const ProcessingSettings& b)
{
    // Stays empty when no listed field differs, which is why the tests compare the result with "".
    // Two differences read like "exposure.Black, vibrance.Pastels".
    std::string names;
    for (const auto& [name, access] : presetGroupFields()) {
        // Skips the single mixer elements, which have no comparison; their row's entry covers
        // them.
        if (access.same && !access.same(a, b)) {
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    return names;
}

// The record the tables give for preset index, written over base.
ProcessingSettings tabulatedPreset(int index, ProcessingSettings base)
{
    // Cells of other presets are passed over, so an index without any cell returns base unchanged.
    // For index 24 over the default record, exposure.Brightness becomes 3, Contrast -1 and
    // Saturation 23, while exposure.Black keeps its default.
    for (const TableCell& cell : readTables()) {
        if (cell.index != index) {
            continue;
        }
        const auto field = presetGroupFields().find(cell.field);
        // Catches a header that names no known field as well as one that can only be compared,
        // such as a whole mixer row without [n].
        if (field == presetGroupFields().end() || !field->second.set) {
            ADD_FAILURE() << "no member for " << cell.field;
            continue;
        }
        // base is this function's own copy, so writing to it leaves the caller's record alone.
        EXPECT_TRUE(field->second.set(base, cell.value))
            << cell.field << " does not take " << cell.value << " (type differs?)";
    }
    return base;
}

using Builder = void (*)(ProcessingSettings&);
// Indexed by catalogue position: builders[k] must belong to presetName(k), and there must be
// presetCount entries, because the loops below use k without a bounds check. A new preset needs
// its entry here, in the names list and in the tables.
const Builder builders[] = {
    applyPresetBegonie,     applyPresetChrunchy,     applyPresetDynamicHollow, applyPresetTheElder,
    applyPresetVacuous,     applyPresetPiazza,       applyPresetAozora,        applyPresetChesky,
    applyPresetDarkMetropolitan, applyPresetFronzone, applyPresetGlamourNude,  applyPresetGreenLily,
    applyPresetHarmal,      applyPresetMateGrey,     applyPresetStrongHoney,   applyPresetTwoTone,
    applyPresetBlackKokoro, applyPresetBrightHikari, applyPresetDeepAvocado,   applyPresetDramatica,
    applyPresetFortisEnhanced, applyPresetFreya,     applyPresetNamaewa,       applyPresetStrongHold,
    applyPresetVignetFairye,
};

// Fixes the number, spelling and order of the names, since a preset's index is also its key in the
// tables and in builders.
TEST(PresetCatalogue, NamesInCatalogueOrder)
{
    const char* const names[] = {
        "Begonie",     "Chrunchy",     "DynamicHollow", "TheElder",     "Vacuous",        "Piazza",
        "Aozora",      "Chesky",       "DarkMetropolitan", "Fronzone",  "GlamourNude",    "GreenLily",
        "Harmal",      "MateGrey",     "StrongHoney",   "TwoTone",      "BlackKokoro",    "BrightHikari",
        "DeepAvocado", "Dramatica",    "FortisEnhanced", "Freya",       "Namaewa",        "StrongHold",
        "VignetFairye",
    };
    ASSERT_EQ(presetCount, 25);
    // Must be an ASSERT, because the loop reads names[k] up to presetCount.
    ASSERT_EQ(std::size(names), static_cast<std::size_t>(presetCount));
    for (int k = 0; k < presetCount; ++k) {
        ASSERT_NE(presetName(k), nullptr);
        EXPECT_STREQ(presetName(k), names[k]) << "index " << k;
    }
    // The nearest index on each side of the valid range 0 to 24 gives a null name.
    EXPECT_EQ(presetName(-1), nullptr);
    EXPECT_EQ(presetName(presetCount), nullptr);
}

// Checks that index and name agree in the tables, so that a row numbered wrongly is reported as
// such and not as a wrong preset value.
TEST(PresetCatalogue, TableRowsNameTheirPresets)
{
    std::vector<TableCell> cells = readTables();
    // With no cells the loop below would pass without checking anything.
    ASSERT_FALSE(cells.empty());
    for (const TableCell& cell : cells) {
        ASSERT_GE(cell.index, 0);
        ASSERT_LT(cell.index, presetCount);
        EXPECT_STREQ(presetName(cell.index), cell.presetName.c_str());
    }
}

// Compares three records for each preset: the one from the tables, the one from buildPreset and
// the one from calling the builder directly.
TEST(PresetCatalogue, EachPresetIsTheDefaultWithItsTabulatedFields)
{
    const ProcessingSettings base = makePresetBase();
    EXPECT_TRUE(base == ProcessingSettings());
    for (int k = 0; k < presetCount; ++k) {
        SCOPED_TRACE(presetName(k));
        const ProcessingSettings expected = tabulatedPreset(k, base);
        const ProcessingSettings built = buildPreset(k);
        // Compares the listed fields first because a failure then names them; the == on the next
        // line can only say that the whole records differ.
        EXPECT_EQ(differingFields(built, expected), "");
        EXPECT_TRUE(built == expected);
        EXPECT_FALSE(built == base) << "a preset changes something";
        // The builder table behind buildPreset pairs each name with its builder.
        ProcessingSettings direct = makePresetBase();
        // A builder works on top of the record it is given, so it gets a fresh base on each pass;
        // reusing one would carry over the previous preset's fields.
        builders[k](direct);
        EXPECT_TRUE(direct == built);
        EXPECT_TRUE(buildPreset(k) == built) << "building twice gives equal records";
    }
}

// Both sides start from the same changed record. Suppose a builder also wrote an unlisted int
// field with its default d: over the default record that is invisible, but here the field holds d
// + 7 in expected and d in written, so it is named.
TEST(PresetCatalogue, BuildersWriteOnlyTheirTabulatedFields)
{
    ProcessingSettings changed;
    for (const auto& [name, access] : presetGroupFields()) {
        // Texts, curves and thresholds have no perturb and stay at their defaults, as do the
        // single mixer elements, which their row's entry has already shifted.
        if (access.perturb) {
            access.perturb(changed);
        }
    }
    // Makes sure that the perturbation took effect; on an unchanged record this test would show no
    // more than the one before it.
    ASSERT_NE(differingFields(changed, ProcessingSettings()), "");
    for (int k = 0; k < presetCount; ++k) {
        SCOPED_TRACE(presetName(k));
        // A new copy for each preset, so that what one builder writes does not reach the next.
        ProcessingSettings written = changed;
        builders[k](written);
        const ProcessingSettings expected = tabulatedPreset(k, changed);
        EXPECT_EQ(differingFields(written, expected), "");
        EXPECT_TRUE(written == expected);
    }
}

// Unlike presetName, which returns null for these two indices, buildPreset still returns a usable
// record, so the record alone does not tell a caller that the index was out of range.
TEST(PresetCatalogue, IndexOutsideTheCatalogueGivesTheDefaultRecord)
{
    EXPECT_TRUE(buildPreset(-1) == ProcessingSettings());
    EXPECT_TRUE(buildPreset(presetCount) == ProcessingSettings());
}

} // namespace
