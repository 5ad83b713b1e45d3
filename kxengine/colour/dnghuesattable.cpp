// Lookups in the hue/saturation/value tables of DNG camera profiles.
#include "kxengine/colour/dnghuesattable.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/colortableset.h"

namespace kxengine {

namespace {

inline HueSatMapEntry mix(const HueSatMapEntry& a, const HueSatMapEntry& b, float f)
{
    // Hue shifts mix as plain degrees without wrapping, so −10 and 10 meet at 0.
    return {a.hueShift + f * (b.hueShift - a.hueShift), a.satScale + f * (b.satScale - a.satScale),
            a.valScale + f * (b.valScale - a.valScale)};
}

// ⌊x⌋ within 0 … top; x is finite and not negative for every caller but is
// clamped first, so the conversion is always defined.
inline int indexWithin(float x, int top)
{
    // The comparison is false for a value that is not a number, which therefore gives index 0.
    const float limited = x > 0.f ? std::min(x, static_cast<float>(top)) : 0.f;
    return static_cast<int>(limited);
}

} // namespace

HueSatTableInfo makeHueSatTableInfo(int hueDivisions, int satDivisions, int valDivisions, unsigned entryCount,
                                    bool srgbGamma)
{
    HueSatTableInfo info;
    info.hueDivisions = hueDivisions;
    info.satDivisions = satDivisions;
    info.valDivisions = valDivisions;
    info.entryCount = entryCount;
    info.srgbGamma = srgbGamma;
    // Hue is circular, so the divisions cover the whole 0 … 6 range: 90 divisions give 15 per
    // unit, and H = 2 lands on entry 30. With one division the factor 0 keeps every hue on entry
    // 0.
    info.hueFactor = hueDivisions < 2 ? 0.f : static_cast<float>(hueDivisions) / 6.f;
    // Saturation and value include both end points, so n divisions span n − 1 intervals.
    info.satFactor = static_cast<float>(satDivisions - 1);
    info.valFactor = static_cast<float>(valDivisions - 1);
    info.maxHueIndex = hueDivisions - 1;
    // One below the last entry, because a lookup also reads the next one. With 30 divisions s = 1
    // gives index 28 and fraction 1, which is entry 29.
    info.maxSatIndex = satDivisions - 2;
    // This is −1 for a single value division; lookupHueSatTable then takes its one-plane path and
    // does not use it.
    info.maxValIndex = valDivisions - 2;
    info.hueStep = satDivisions;
    info.valStep = hueDivisions * satDivisions;
    return info;
}

unsigned long long hueSatEntriesRequired(long long hueDivisions, long long satDivisions, long long valDivisions,
                                         unsigned long long limit)
{
    if (hueDivisions < 1 || satDivisions < 2 || valDivisions < 1) {
        return 0;
    }
    const unsigned long long h = static_cast<unsigned long long>(hueDivisions);
    const unsigned long long s = static_cast<unsigned long long>(satDivisions);
    const unsigned long long v = static_cast<unsigned long long>(valDivisions);
    // Dividing the limit instead of multiplying avoids overflow: h × s is formed only once it is
    // known to fit. With limit 1000, 10 × 20 × 6 fails because 6 > 1000 / 200.
    if (h > limit || s > limit / h || v > limit / (h * s)) {
        return 0;
    }
    return h * s * v;
}

void dngHsvFromRgb(float r, float g, float b, float& H, float& s, float& v)
{
    const float hi = std::max(std::max(r, g), b);
    const float lo = std::min(std::min(r, g), b);
    const float delta = hi - lo;
    v = hi / 65535.f;
    // Leaves before the divisions by delta and hi, which also covers black; v is already set.
    if (std::fabs(delta) < 0.00001f) {
        H = 0.f;
        s = 0.f;
        return;
    }
    s = delta / hi;
    // Exact comparison works because hi is a copy of one channel; ties go to red, then green. For
    // (60000, 20000, 40000) the red case gives −0.5, which wraps to 5.5.
    if (r == hi) {
        H = (g - b) / delta;
        if (H < 0.f) {
            H += 6.f;
        }
    } else if (g == hi) {
        H = 2.f + (b - r) / delta;
    } else {
        H = 4.f + (r - g) / delta;
    }
}

void dngRgbFromHsv(float H, float s, float v, float& r, float& g, float& b)
{
    const int k = H > 0.f && H < 6.f ? static_cast<int>(H) : 0;
    const float f = H - static_cast<float>(k);
    const float V = 65535.f * v;
    const float p = V - V * s;
    // V is the largest channel and p the smallest; within a sextant q falls from V to p while t
    // rises from p to V. H = 5.5 with V = 60000 and p = 20000 gives q = 40000, so (V, p, q) undoes
    // the example in dngHsvFromRgb.
    const float q = V - f * V * s;
    const float t = p + V - q;
    switch (k) {
    case 1:
        r = q, g = V, b = p;
        break;
    case 2:
        r = p, g = V, b = t;
        break;
    case 3:
        r = p, g = q, b = V;
        break;
    case 4:
        r = t, g = p, b = V;
        break;
    case 5:
        r = V, g = p, b = q;
        break;
    default:
        r = V, g = t, b = p;
        break;
    }
}

void lookupHueSatTable(const HueSatTableInfo& info, const HueSatMapEntry* entries, float& H, float& s, float& v)
{
    const float hs = H * info.hueFactor;
    const float ss = s * info.satFactor;
    const int si = indexWithin(ss, info.maxSatIndex);
    // This fraction has no cap, unlike vf below, so s above 1 continues along the slope of the
    // last interval.
    const float sf = ss - static_cast<float>(si);
    const int hi = indexWithin(hs, info.maxHueIndex);
    // The last hue entry neighbours the first: with 90 divisions, position 89.5 mixes entries 89
    // and 0 equally.
    const int hueNext = hi >= info.maxHueIndex ? 0 : hi + 1;
    const float hf = hs - static_cast<float>(hi);

    // Values in the table's own scale: the encoded one when it says so.
    const float ve = info.srgbGamma ? ColorMath::srgbEncodeUnitTable[v * 65535.f] : v;
    // Mixes four entries of one value plane, first along saturation at both hues, then along hue.
    auto acrossHueAndSat = [&](const HueSatMapEntry* plane) {
        const HueSatMapEntry* e0 = plane + hi * info.hueStep + si;
        const HueSatMapEntry* e1 = plane + hueNext * info.hueStep + si;
        return mix(mix(e0[0], e0[1], sf), mix(e1[0], e1[1], sf), hf);
    };
    HueSatMapEntry m;
    if (info.valDivisions < 2) {
        m = acrossHueAndSat(entries);
    } else {
        const float vs = ve * info.valFactor;
        const int vi = indexWithin(vs, info.maxValIndex);
        const float vf = std::min(vs - static_cast<float>(vi), 1.f);
        const HueSatMapEntry* plane = entries + vi * info.valStep;
        m = mix(acrossHueAndSat(plane), acrossHueAndSat(plane + info.valStep), vf);
    }

    // Degrees to sextants: a shift of 30 moves H by 0.5.
    H += m.hueShift * 6.f / 360.f;
    if (H < 0.f || H >= 6.f) {
        // The floor handles either direction and any number of turns: −0.5 becomes 5.5.
        H -= 6.f * std::floor(H / 6.f);
        // A hair below 0 rounds up to 6 on the way back.
        if (!(H < 6.f)) {
            H = 0.f;
        }
    }
    s *= m.satScale;
    // With srgbGamma the value scale acts on the encoded value, which is decoded afterwards;
    // otherwise it scales v directly.
    v = info.srgbGamma ? ColorMath::srgbDecodeUnitTable[ve * m.valScale * 65535.f] : v * m.valScale;
}

std::vector<HueSatMapEntry> blendHueSatMaps(const std::vector<HueSatMapEntry>& a,
                                            const std::vector<HueSatMapEntry>& b, float weight)
{
    // Entries are paired by position, so a and b need the same divisions for the pairs to describe
    // the same colours.
    std::vector<HueSatMapEntry> out(std::min(a.size(), b.size()));
    const float other = 1.f - weight;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = {weight * a[i].hueShift + other * b[i].hueShift, weight * a[i].satScale + other * b[i].satScale,
                  weight * a[i].valScale + other * b[i].valScale};
    }
    return out;
}

} // namespace kxengine
