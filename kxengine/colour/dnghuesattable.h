// Hue/saturation/value tables of DNG camera profiles (the hue/saturation maps
// and the look table) and the HSV form they are looked up in: R, G, B
// 0..65535, hue position H 0..6 (red 0), s and v fractions (v = largest / 65535).
#pragma once

#include <vector>

namespace kxengine {

// Hue shift in degrees; saturation and value scales.
struct HueSatMapEntry {
    float hueShift;
    float satScale;
    float valScale;
};

// Shape of a table, with the factors and steps its lookups use. Entry
// (value vi, hue hi, saturation si) is number vi × valStep + hi × hueStep + si.
struct HueSatTableInfo {
    int hueDivisions = 0;
    int satDivisions = 0;
    int valDivisions = 0;
    unsigned entryCount = 0;
    // Values are looked up on the sRGB-style encoded scale.
    bool srgbGamma = false;
    float hueFactor = 0.f;
    float satFactor = 0.f;
    float valFactor = 0.f;
    int maxHueIndex = 0;
    int maxSatIndex = 0;
    int maxValIndex = 0;
    int hueStep = 0;
    int valStep = 0;
};

// The info of a table of the given divisions and entry count.
HueSatTableInfo makeHueSatTableInfo(int hueDivisions, int satDivisions, int valDivisions, unsigned entryCount,
                                    bool srgbGamma);

// Entries the divisions call for: hue × sat × val, or 0 when a division is
// below its least (hue 1, saturation 2, value 1) or the product exceeds limit.
unsigned long long hueSatEntriesRequired(long long hueDivisions, long long satDivisions, long long valDivisions,
                                         unsigned long long limit);

// Grey (largest − smallest below 0.00001) has H = 0 and s = 0.
void dngHsvFromRgb(float r, float g, float b, float& H, float& s, float& v);
// H in 0 … 6; s and v are not clipped.
void dngRgbFromHsv(float H, float s, float v, float& r, float& g, float& b);

// Moves (H, s, v) by the table, interpolating between its entries: across
// hue (wrapping) and saturation, and across value for a table of more than
// one value division. Needs entries for the info's divisions. Beyond the top
// value division the top entries hold. H stays in 0 … 6.
void lookupHueSatTable(const HueSatTableInfo& info, const HueSatMapEntry* entries, float& H, float& s, float& v);

// weight × a + (1 − weight) × b per field in single precision, over the
// entries both maps hold.
std::vector<HueSatMapEntry> blendHueSatMaps(const std::vector<HueSatMapEntry>& a,
                                            const std::vector<HueSatMapEntry>& b, float weight);

} // namespace kxengine
