// Munsell hue correction: zone and band first, then the band's chain of
// Munsell lines, tested against its precomputed bounds (or walked line by
// line before they exist), all in single precision as the chains are defined.
#include "kxengine/colour/munsellcorrection.h"

#include <algorithm>
#include <cmath>

#include "kxengine/colour/munsellchainbounds.h"
#include "kxengine/colour/munsellchains.h"
#include "kxengine/colour/munsellhuetables.h"
#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

namespace {

constexpr float lowestChroma = 6.f;
constexpr float chromaLimit = 140.f;
constexpr float lightnessStep = 6.f;
constexpr int firstFilledEntry = 6;
// Far above any table; keeps the integer conversion defined for huge inputs.
constexpr float chromaIndexCap = 4096.f;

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

// The old chroma as the chains index it; false for an old chroma below 6 (or
// NaN): entries below 6 are not part of any line, and intervals built there
// would turn the hue by a whole line.
inline bool oldChromaIndex(float chromaOld, int& u)
{
    if (!(chromaOld >= lowestChroma)) {
        return false;
    }
    u = static_cast<int>(std::min(chromaOld, chromaIndexCap));
    return true;
}

// The plain walk: the line of the chain that answers for hue at the old
// chroma, its link and its entry there, or null.
const MunsellChainLink* walkMunsellChain(const MunsellChain* chain, float hue, int u, float& hueAtOld)
{
    if (chain == nullptr || munsellHueTables[chain->links[0].line].size == 0) {
        return nullptr;
    }
    // Every line of the chain at the old chroma, read once; the bounds share
    // them.
    const MunsellChainLink* links = chain->links;
    const int count = chain->count;
    float t[munsellChainMaxLength];
    for (int i = 0; i < count; ++i) {
        t[i] = munsellEntryAt(links[i].line, u);
    }
    for (int i = 0; i < count; ++i) {
        const MunsellChainLink& link = links[i];
        // oldChromaMin <= u <= oldChromaMax in one unsigned comparison.
        if (static_cast<unsigned>(u - link.oldChromaMin) > static_cast<unsigned>(link.oldChromaMax - link.oldChromaMin)) {
            continue;
        }
        if (!(aboveLow(link.low, munsellBoundValue(link.low, t), hue) &
              belowHigh(link.high, munsellBoundValue(link.high, t), hue))) {
            continue;
        }
        hueAtOld = t[i];
        return &link;
    }
    return nullptr;
}

// The walk's answer through the chain's precomputed bounds at u: every link
// tested at once, the first that holds the hue wins, as in the walk.
const MunsellChainLink* boundsMunsellChain(const MunsellChainBounds& bounds, float hue, int u, float& hueAtOld)
{
    const MunsellChain& chain = *bounds.chain;
    if (munsellHueTables[chain.links[0].line].size == 0) {
        return nullptr;
    }
    const MunsellBoundsRow& row = bounds.row(u);
    const vfloat h = F2V(hue);
    unsigned holds = 0;
    for (int k = 0; k * 4 < chain.count; ++k) {
        const vfloat low = LVF(row.low + 4 * k);
        const vfloat high = LVF(row.high + 4 * k);
        const vmask above = (h > low) | (bounds.inclusiveLow[k] & (h == low));
        const vmask below = (h < high) | (bounds.inclusiveHigh[k] & (h == high));
        holds |= vmaskBits(above & below) << (4 * k);
    }
    holds &= row.active;
    if (holds == 0) {
        return nullptr;
    }
    const int i = __builtin_ctz(holds);
    hueAtOld = munsellEntryAt(chain.links[i].line, u);
    return &chain.links[i];
}

// The line of the chain of zone and lightness that answers for hue at the
// old chroma: through the bounds where they are built (old chromas 6..139),
// else by the walk.
const MunsellChainLink* findMunsellLine(float lightness, float hue, float chromaOld, int zone, float& hueAtOld)
{
    int u = 0;
    if (!oldChromaIndex(chromaOld, u)) {
        return nullptr;
    }
    const int chainIndex = munsellChainIndex(zone, lightness);
    if (chainIndex < 0) {
        return nullptr;
    }
    const MunsellChainBounds* bounds = munsellChainBounds(chainIndex);
    if (bounds && u < munsellBoundsChromaEnd) {
        return boundsMunsellChain(*bounds, hue, u, hueAtOld);
    }
    return walkMunsellChain(&munsellChainAt(chainIndex), hue, u, hueAtOld);
}

// The line's hue at the new chroma, read no lower than its first filled entry
// and no higher than its index limit.
float munsellHueAt(const MunsellChainLink& link, float chromaNew)
{
    const int n = static_cast<int>(std::min(std::max(chromaNew, 0.f), chromaIndexCap));
    const int j = std::max(std::min(n, static_cast<int>(link.indexLimit)), firstFilledEntry);
    return munsellEntryAt(link.line, j);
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

namespace {

MunsellLineMatch matchLine(float lightness, float hue, float chromaOld, bool byWalk)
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
    if (!byWalk) {
        match.link = findMunsellLine(lightness, hue, chromaOld, zone, match.hueAtOld);
        return match;
    }
    int u = 0;
    if (oldChromaIndex(chromaOld, u)) {
        match.link = walkMunsellChain(munsellChain(zone, lightness), hue, u, match.hueAtOld);
    }
    return match;
}

} // namespace

MunsellLineMatch matchMunsellLine(float lightness, float hue, float chromaOld)
{
    return matchLine(lightness, hue, chromaOld, false);
}

MunsellLineMatch matchMunsellLineByWalk(float lightness, float hue, float chromaOld)
{
    return matchLine(lightness, hue, chromaOld, true);
}

void munsellHueShiftOnLine(const MunsellLineMatch& match, float chromaNew, float& hueShift)
{
    if (!match.applies) {
        return;
    }
    hueShift = match.link ? munsellHueAt(*match.link, limitNewChroma(chromaNew)) - match.hueAtOld : 0.f;
}

namespace {

// What a lane without a line reads: entries of 0 (an unlinked match shifts
// by 0 − 0 = 0).
constexpr float noLineEntries[1] = {0.f};

} // namespace

MunsellLineLanes::MunsellLineLanes()
{
    for (int lane = 0; lane < 4; ++lane) {
        set(lane, MunsellLineMatch());
    }
}

void MunsellLineLanes::set(int lane, const MunsellLineMatch& match)
{
    applies[lane] = match.applies ? -1 : 0;
    if (match.link) {
        const LUTf& t = munsellHueTables[match.link->line];
        const int lastIndex = static_cast<int>(t.lastIndex);
        const int indexLimit = match.link->indexLimit;
        entries[lane] = t.data;
        lastRead[lane] = std::min(std::max(indexLimit, firstFilledEntry), lastIndex);
        hueAtOld[lane] = match.hueAtOld;
    } else {
        entries[lane] = noLineEntries;
        lastRead[lane] = 0;
        hueAtOld[lane] = 0.f;
    }
}

} // namespace ColorMath
} // namespace kxengine
