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

namespace {

// The line of the chain that answers for hue at the old chroma: its link and
// its entry there, or null.
const MunsellChainLink* findMunsellLine(float lightness, float hue, float chromaOld, int zone, float& hueAtOld)
{
    // Entries below 6 are not part of any line; an old chroma there (or NaN)
    // would build intervals around 0 and turn the hue by a whole line.
    if (!(chromaOld >= lowestChroma)) {
        return nullptr;
    }
    const MunsellChain* chain = munsellChain(zone, lightness);
    if (chain == nullptr || munsellHueTables[chain->links[0].line].size == 0) {
        return nullptr;
    }
    const int u = static_cast<int>(std::min(chromaOld, chromaIndexCap));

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
        hueAtOld = t[i];
        return &link;
    }
    return nullptr;
}

// The line's hue at the new chroma, read no lower than its first filled entry
// and no higher than its index limit.
float munsellHueAt(const MunsellChainLink& link, float chromaNew)
{
    const int n = static_cast<int>(std::min(std::max(chromaNew, 0.f), chromaIndexCap));
    const int j = std::max(std::min(n, static_cast<int>(link.indexLimit)), firstFilledEntry);
    return entryAt(link.line, j);
}

} // namespace

void lookupMunsellHue(float lightness, float hue, float chromaNew, float chromaOld, float& hueShift, int zone,
                      float& hueAtNewChroma, bool& found)
{
    if (std::isnan(chromaNew)) {
        return;
    }
    float hueAtOld = 0.f;
    const MunsellChainLink* link = findMunsellLine(lightness, hue, chromaOld, zone, hueAtOld);
    if (link == nullptr) {
        return;
    }
    const float atNew = munsellHueAt(*link, chromaNew);
    hueAtNewChroma = atNew;
    hueShift = atNew - hueAtOld;
    found = true;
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

MunsellLineMatch matchMunsellLine(float lightness, float hue, float chromaOld)
{
    MunsellLineMatch match;
    if (!chromaNeedsLookup(chromaOld)) {
        return match;
    }
    const int zone = munsellHueZone(hue);
    if (zone == 0) {
        return match;
    }
    match.applies = true;
    match.link = findMunsellLine(lightness, hue, chromaOld, zone, match.hueAtOld);
    return match;
}

void munsellHueShiftOnLine(const MunsellLineMatch& match, float chromaNew, float& hueShift)
{
    if (!match.applies) {
        return;
    }
    hueShift = match.link ? munsellHueAt(*match.link, limitNewChroma(chromaNew)) - match.hueAtOld : 0.f;
}

} // namespace ColorMath
} // namespace kxengine
