// Munsell hue correction: zone and band first, then one walk along the band's
// chain of Munsell lines, all in single precision as the chains are defined.
#include "kxengine/colour/munsellcorrection.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/munsellchains.h"
#include "kxengine/colour/munsellhuetables.h"

namespace kxengine {
namespace ColorMath {

namespace {

constexpr float lowestChroma = 6.f;
constexpr float chromaLimit = 140.f;
constexpr float lightnessStep = 6.f;
constexpr int firstFilledEntry = 6;
// Far above any table; keeps the integer conversion defined for huge inputs.
constexpr float chromaIndexCap = 4096.f;

// Entry of a line at index u, clamped to its last entry.
inline float entryAt(int line, int u)
{
    const LUTf& t = munsellHueTables[line];
    return t.data[std::min(static_cast<std::uint32_t>(u), t.lastIndex)];
}

inline float boundValue(const MunsellHueBound& b, const float* t)
{
    return (t[b.a] + t[b.b]) * b.weight + b.addend;
}

inline bool aboveLow(const MunsellHueBound& b, float bound, float hue)
{
    return (hue > bound) | (b.inclusive & (hue == bound));
}

inline bool belowHigh(const MunsellHueBound& b, float bound, float hue)
{
    return (hue < bound) | (b.inclusive & (hue == bound));
}

// Both wrappers share the chroma limits.
inline bool chromaNeedsLookup(float chromaOld)
{
    return chromaOld >= lowestChroma && chromaOld < chromaLimit;
}

inline float limitNewChroma(float chromaNew)
{
    if (chromaNew > chromaLimit) {
        return chromaLimit;
    }
    // "Not above 6" also catches NaN.
    return chromaNew > lowestChroma ? chromaNew : lowestChroma;
}

} // namespace

void lookupMunsellHue(float lightness, float hue, float chromaNew, float chromaOld, float& hueShift, int zone,
                      float& hueAtNewChroma, bool& found)
{
    // Entries below 6 are not part of any line; an old chroma there (or NaN)
    // would build intervals around 0 and turn the hue by a whole line.
    if (!(chromaOld >= lowestChroma) || std::isnan(chromaNew)) {
        return;
    }
    const MunsellChain* chain = munsellChain(zone, lightness);
    if (chain == nullptr || munsellHueTables[chain->links[0].line].size == 0) {
        return;
    }
    const int u = static_cast<int>(std::min(chromaOld, chromaIndexCap));
    const int n = static_cast<int>(std::min(std::max(chromaNew, 0.f), chromaIndexCap));

    // Every line of the chain at the old chroma, read once; the bounds share
    // them.
    const MunsellChainLink* links = chain->links;
    const int count = chain->count;
    float t[munsellChainMaxLength];
    for (int i = 0; i < count; ++i) {
        t[i] = entryAt(links[i].line, u);
    }
    for (int i = 0; i < count; ++i) {
        const MunsellChainLink& link = links[i];
        // oldChromaMin <= u <= oldChromaMax in one unsigned comparison.
        if (static_cast<unsigned>(u - link.oldChromaMin) > static_cast<unsigned>(link.oldChromaMax - link.oldChromaMin)) {
            continue;
        }
        if (!(aboveLow(link.low, boundValue(link.low, t), hue) & belowHigh(link.high, boundValue(link.high, t), hue))) {
            continue;
        }
        const int j = std::max(std::min(n, static_cast<int>(link.indexLimit)), firstFilledEntry);
        const float atNew = entryAt(link.line, j);
        hueAtNewChroma = atNew;
        hueShift = atNew - t[i];
        found = true;
        return;
    }
}

void munsellHueCorrection(bool correctLightness, float lightnessNew, float lightnessOld, float hue, float chromaNew,
                          float chromaOld, float& hueShift, float& lightnessHueShift)
{
    if (!chromaNeedsLookup(chromaOld)) {
        return;
    }
    const float chroma = limitNewChroma(chromaNew);
    const int zone = munsellHueZone(hue);
    if (zone == 0) {
        return;
    }
    float shift = 0.f;
    float hueNew = 0.f;
    bool found = false;
    lookupMunsellHue(lightnessNew, hue, chroma, chromaOld, shift, zone, hueNew, found);
    hueShift = shift;

    if (correctLightness && std::fabs(lightnessNew - lightnessOld) > lightnessStep) {
        // The hue at the old lightness, matched at the new chroma.
        float shiftOld = 0.f;
        float hueOld = 0.f;
        bool foundOld = false;
        lookupMunsellHue(lightnessOld, hue, chroma, chroma, shiftOld, zone, hueOld, foundOld);
        if (found && foundOld) {
            lightnessHueShift = hueOld - hueNew;
        }
    }
}

void munsellHueShift(float lightness, float hue, float chromaNew, float chromaOld, float& hueShift)
{
    // The correction without its lightness step, which never writes the second shift.
    float unused = 0.f;
    munsellHueCorrection(false, lightness, lightness, hue, chromaNew, chromaOld, hueShift, unused);
}

} // namespace ColorMath
} // namespace kxengine
