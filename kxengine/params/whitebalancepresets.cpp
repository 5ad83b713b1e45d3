/*
 * Turns a constant table of rows into the shared list of white-balance presets. The first call to
 * buildWhiteBalancePresets runs makePresets, which walks the table in order, translates each label
 * key and copies the row into a WhiteBalancePreset. Later calls return a reference to the same
 * list, so its order is the table's order. A translation has to be installed before that first
 * call, because the labels are not translated again afterwards.
 */
#include "kxengine/params/whitebalancepresets.h"

#include <iterator>

#include <QCoreApplication>

namespace kxengine {

namespace {

// Holds only literals and numbers, so the table can be constexpr; strings are first built when
// makePresets copies a row.
struct PresetRow {
    const char* key;
    WhiteBalanceType type;
    const char* labelKey;
    int temperature;
    double green;
    double equal;
};

using T = WhiteBalanceType;

// The water rows were single-precision constants; keep their widened values.
constexpr PresetRow presetRows[] = {
    {"Camera", T::Camera, "TP_WBALANCE_CAMERA", 0, 1.0, 1.0},
    {"autitcgreen", T::Automatic, "TP_WBALANCE_AUTOITCGREEN", 0, 1.0, 1.0},
    {"autold", T::Automatic, "TP_WBALANCE_AUTOOLD", 0, 1.0, 1.0},
    {"Daylight", T::Daylight, "TP_WBALANCE_DAYLIGHT", 5300, 1.0, 1.0},
    {"Cloudy", T::Cloudy, "TP_WBALANCE_CLOUDY", 6200, 1.0, 1.0},
    {"Shade", T::Shade, "TP_WBALANCE_SHADE", 7600, 1.0, 1.0},
    {"Water 1", T::Water, "TP_WBALANCE_WATER1", 35000, double(0.3f), double(1.1f)},
    {"Water 2", T::Water, "TP_WBALANCE_WATER2", 48000, double(0.63f), double(1.38f)},
    {"Tungsten", T::Tungsten, "TP_WBALANCE_TUNGSTEN", 2856, 1.0, 1.0},
    {"Fluo F1", T::Fluorescent, "TP_WBALANCE_FLUO1", 6430, 1.0, 1.0},
    {"Fluo F2", T::Fluorescent, "TP_WBALANCE_FLUO2", 4230, 1.0, 1.0},
    {"Fluo F3", T::Fluorescent, "TP_WBALANCE_FLUO3", 3450, 1.0, 1.0},
    {"Fluo F4", T::Fluorescent, "TP_WBALANCE_FLUO4", 2940, 1.0, 1.0},
    {"Fluo F5", T::Fluorescent, "TP_WBALANCE_FLUO5", 6350, 1.0, 1.0},
    {"Fluo F6", T::Fluorescent, "TP_WBALANCE_FLUO6", 4150, 1.0, 1.0},
    {"Fluo F7", T::Fluorescent, "TP_WBALANCE_FLUO7", 6500, 1.0, 1.0},
    {"Fluo F8", T::Fluorescent, "TP_WBALANCE_FLUO8", 5020, 1.0, 1.0},
    {"Fluo F9", T::Fluorescent, "TP_WBALANCE_FLUO9", 4330, 1.0, 1.0},
    {"Fluo F10", T::Fluorescent, "TP_WBALANCE_FLUO10", 5300, 1.0, 1.0},
    {"Fluo F11", T::Fluorescent, "TP_WBALANCE_FLUO11", 4000, 1.0, 1.0},
    {"Fluo F12", T::Fluorescent, "TP_WBALANCE_FLUO12", 3000, 1.0, 1.0},
    {"HMI Lamp", T::Lamp, "TP_WBALANCE_HMI", 4800, 1.0, 1.0},
    {"GTI Lamp", T::Lamp, "TP_WBALANCE_GTI", 5000, 1.0, 1.0},
    {"JudgeIII Lamp", T::Lamp, "TP_WBALANCE_JUDGEIII", 5100, 1.0, 1.0},
    {"Solux Lamp 3500K", T::Lamp, "TP_WBALANCE_SOLUX35", 3480, 1.0, 1.0},
    {"Solux Lamp 4100K", T::Lamp, "TP_WBALANCE_SOLUX41", 3930, 1.0, 1.0},
    {"Solux Lamp 4700K", T::Lamp, "TP_WBALANCE_SOLUX47", 4700, 1.0, 1.0},
    {"NG Solux Lamp 4700K", T::Lamp, "TP_WBALANCE_SOLUX47_NG", 4480, 1.0, 1.0},
    {"LED LSI Lumelex 2040", T::Led, "TP_WBALANCE_LED_LSI", 2970, 1.0, 1.0},
    {"LED CRS SP12 WWMR16", T::Led, "TP_WBALANCE_LED_CRS", 3050, 1.0, 1.0},
    {"Flash 5500K", T::Flash, "TP_WBALANCE_FLASH55", 5500, 1.0, 1.0},
    {"Flash 6000K", T::Flash, "TP_WBALANCE_FLASH60", 6000, 1.0, 1.0},
    {"Flash 6500K", T::Flash, "TP_WBALANCE_FLASH65", 6500, 1.0, 1.0},
    {"Custom", T::Custom, "TP_WBALANCE_CUSTOM", 0, 1.0, 1.0},
};

std::vector<WhiteBalancePreset> makePresets()
{
    std::vector<WhiteBalancePreset> presets;
    // Sized up front so that push_back does not reallocate while the rows are added.
    presets.reserve(std::size(presetRows));
    for (const PresetRow& row : presetRows) {
        // The first argument is the translation context: a catalogue has to hold the label keys
        // under QCoreApplication for them to be found.
        const QByteArray label = QCoreApplication::translate("QCoreApplication", row.labelKey).toUtf8();
        // The values follow the field order of WhiteBalancePreset. Green and Equal are both
        // doubles, so swapping them would still compile. Bias has no column in the table and
        // starts at 0 for each preset.
        presets.push_back({row.key, row.type, std::string(label.constData(), label.size()), row.temperature,
                           row.green, row.equal, 0.0});
    }
    return presets;
}

} // namespace

const std::vector<WhiteBalancePreset>& buildWhiteBalancePresets()
{
    static const std::vector<WhiteBalancePreset> presets = makePresets();
    return presets;
}

} // namespace kxengine
