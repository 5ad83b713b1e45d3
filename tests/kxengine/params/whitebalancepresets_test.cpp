/*
 * Checks the preset table that buildWhiteBalancePresets returns. One test covers its identity,
 * size and ends, the next compares selected rows field by field, and the last walks the whole
 * table for rules shared by its rows. Positions are part of what is tested, so inserting or moving
 * a preset means updating the indexes here.
 */
#include "kxengine/params/whitebalancepresets.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using kxengine::WhiteBalancePreset;
using kxengine::WhiteBalanceType;
using kxengine::buildWhiteBalancePresets;

TEST(WhiteBalancePresets, BuiltOnceWithEveryRow)
{
    const auto& first = buildWhiteBalancePresets();
    const auto& second = buildWhiteBalancePresets();
    // Equal addresses show that both calls return a reference to one table. Had the function
    // returned by value, the two references would be bound to separate temporaries.
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(first.size(), 34u);
    EXPECT_EQ(first.front().Key, "Camera");
    EXPECT_EQ(first.back().Key, "Custom");
}

TEST(WhiteBalancePresets, RowsMatchTheReferenceTable)
{
    struct Row {
        std::size_t index;
        const char* key;
        WhiteBalanceType type;
        const char* label;
        int temperature;
        double green;
        double equal;
    };
    // A row of every light-source kind, the water rows with their widened
    // single-precision values, and the keys with spaces and mixed case.
    const Row rows[] = {
        {0, "Camera", WhiteBalanceType::Camera, "TP_WBALANCE_CAMERA", 0, 1.0, 1.0},
        {1, "autitcgreen", WhiteBalanceType::Automatic, "TP_WBALANCE_AUTOITCGREEN", 0, 1.0, 1.0},
        {2, "autold", WhiteBalanceType::Automatic, "TP_WBALANCE_AUTOOLD", 0, 1.0, 1.0},
        {3, "Daylight", WhiteBalanceType::Daylight, "TP_WBALANCE_DAYLIGHT", 5300, 1.0, 1.0},
        {4, "Cloudy", WhiteBalanceType::Cloudy, "TP_WBALANCE_CLOUDY", 6200, 1.0, 1.0},
        {5, "Shade", WhiteBalanceType::Shade, "TP_WBALANCE_SHADE", 7600, 1.0, 1.0},
        {6, "Water 1", WhiteBalanceType::Water, "TP_WBALANCE_WATER1", 35000, 0.30000001192092896, 1.100000023841858},
        {7, "Water 2", WhiteBalanceType::Water, "TP_WBALANCE_WATER2", 48000, 0.6299999952316284, 1.3799999952316284},
        {8, "Tungsten", WhiteBalanceType::Tungsten, "TP_WBALANCE_TUNGSTEN", 2856, 1.0, 1.0},
        {9, "Fluo F1", WhiteBalanceType::Fluorescent, "TP_WBALANCE_FLUO1", 6430, 1.0, 1.0},
        {18, "Fluo F10", WhiteBalanceType::Fluorescent, "TP_WBALANCE_FLUO10", 5300, 1.0, 1.0},
        {20, "Fluo F12", WhiteBalanceType::Fluorescent, "TP_WBALANCE_FLUO12", 3000, 1.0, 1.0},
        {21, "HMI Lamp", WhiteBalanceType::Lamp, "TP_WBALANCE_HMI", 4800, 1.0, 1.0},
        {23, "JudgeIII Lamp", WhiteBalanceType::Lamp, "TP_WBALANCE_JUDGEIII", 5100, 1.0, 1.0},
        {27, "NG Solux Lamp 4700K", WhiteBalanceType::Lamp, "TP_WBALANCE_SOLUX47_NG", 4480, 1.0, 1.0},
        {28, "LED LSI Lumelex 2040", WhiteBalanceType::Led, "TP_WBALANCE_LED_LSI", 2970, 1.0, 1.0},
        {29, "LED CRS SP12 WWMR16", WhiteBalanceType::Led, "TP_WBALANCE_LED_CRS", 3050, 1.0, 1.0},
        {30, "Flash 5500K", WhiteBalanceType::Flash, "TP_WBALANCE_FLASH55", 5500, 1.0, 1.0},
        {32, "Flash 6500K", WhiteBalanceType::Flash, "TP_WBALANCE_FLASH65", 6500, 1.0, 1.0},
        {33, "Custom", WhiteBalanceType::Custom, "TP_WBALANCE_CUSTOM", 0, 1.0, 1.0},
    };
    const auto& presets = buildWhiteBalancePresets();
    // This has to stop the test, because the loop indexes the table without a bounds check and its
    // last row reads index 33.
    ASSERT_EQ(presets.size(), 34u);
    for (const Row& r : rows) {
        const WhiteBalancePreset& p = presets[r.index];
        EXPECT_EQ(p.Key, r.key) << r.index;
        EXPECT_EQ(p.Type, r.type) << r.key;
        EXPECT_EQ(p.Label, r.label) << r.key << ": no translation is installed";
        EXPECT_EQ(p.Temperature, r.temperature) << r.key;
        // The comparison is exact, so the water rows need the widened values: 0.3 stored in single
        // precision becomes 0.30000001192092896 as a double, and a plain 0.3 would not match.
        EXPECT_EQ(p.Green, r.green) << r.key;
        EXPECT_EQ(p.Equal, r.equal) << r.key;
    }
}

TEST(WhiteBalancePresets, CommonRules)
{
    std::set<std::string> keys;
    for (const WhiteBalancePreset& p : buildWhiteBalancePresets()) {
        // insert reports false in second when the key is already in the set, which names the
        // repeated key at its second appearance.
        EXPECT_TRUE(keys.insert(p.Key).second) << "duplicate key " << p.Key;
        EXPECT_EQ(p.Bias, 0.0) << p.Key;
        // Searching backwards from position 0 can only match at the very start, so the result is 0
        // for a label with the prefix and npos for the rest.
        EXPECT_EQ(p.Label.rfind("TP_WBALANCE_", 0), 0u) << p.Key;
        if (p.Type != WhiteBalanceType::Water) {
            EXPECT_EQ(p.Green, 1.0) << p.Key;
            EXPECT_EQ(p.Equal, 1.0) << p.Key;
        }
        const bool ownTemperature = p.Type == WhiteBalanceType::Camera || p.Type == WhiteBalanceType::Automatic
            || p.Type == WhiteBalanceType::Custom;
        // The rule works both ways: a Daylight row at 0 would fail, and so would a Custom row at
        // 5000.
        EXPECT_EQ(p.Temperature == 0, ownTemperature) << p.Key;
    }
}

} // namespace
