// Munsell hue correction: how far a colour's Lab hue angle must turn to stay
// on its line of constant Munsell hue when its chroma (and lightness) changes.
// Lightness is CIE L* 0..100, hue is atan2(b, a) in radians (−π..π), chroma is
// C* = √(a² + b²) / 327.68 in engine a, b units. Reads the Munsell hue lines
// (munsellhuetables.h), which initTables fills; before that nothing matches.
//
// Common rules: none of these reports an error. A colour outside the chroma
// limits, outside every hue zone or lightness band, or inside no line's hue
// interval leaves its outputs as the caller preset them, which means no
// correction. NaN inputs find no line. All are pure functions of their
// arguments and the read-only lines, safe to call from any thread.
#pragma once

#include "kxengine/core/vfloat.h"

namespace kxengine {
namespace ColorMath {

// The core lookup in hue zone 1..4: picks the zone's lightness band, finds the
// line that passes through hue at the old chroma, and on a match writes that
// line's hue at the new chroma, the difference to its hue at the old chroma,
// and found. Otherwise writes nothing. Chroma is taken as its integer part; an
// old chroma below 6 finds no line, and the new chroma is read no lower than 6
// and no higher than the line's index limit.
void lookupMunsellHue(float lightness, float hue, float chromaNew, float chromaOld, float& hueShift, int zone,
                      float& hueAtNewChroma, bool& found);

// The per-colour correction of the Lab-side tools. Only for 6 <= chromaOld <
// 140; the new chroma is limited to 6..140. Writes hueShift (0 when no line
// matches) once the hue lies in a zone. With correctLightness and a lightness
// change above 6, also looks up the hue at the old lightness (at the new
// chroma) and, when both lookups match, writes the difference of the two
// lines' hues at the new chroma to lightnessHueShift. The caller then turns
// the colour to hue + hueShift + lightnessHueShift.
void munsellHueCorrection(bool correctLightness, float lightnessNew, float lightnessOld, float hue, float chromaNew,
                          float chromaOld, float& hueShift, float& lightnessHueShift);

// Single lookup for vibrance: the same limits as munsellHueCorrection, hueShift
// only.
void munsellHueShift(float lightness, float hue, float chromaNew, float chromaOld, float& hueShift);

struct MunsellChainLink;

// The line a colour lies on at its old chroma, found once for many new
// chromas (vibrance's gamut limit steps the chroma down at a fixed lightness
// and hue).
struct MunsellLineMatch {
    bool applies = false;                   // old chroma and hue in the limits
    const MunsellChainLink* link = nullptr; // null: no line holds the colour
    float hueAtOld = 0.f;
};

MunsellLineMatch matchMunsellLine(float lightness, float hue, float chromaOld);

// The same match by walking the chain's lines one by one: the plain form the
// precomputed bounds (munsellchainbounds.h) must agree with bit for bit.
MunsellLineMatch matchMunsellLineByWalk(float lightness, float hue, float chromaOld);

// What munsellHueShift(lightness, hue, chromaNew, chromaOld) writes, through
// the match of that lightness, hue and old chroma: nothing when the match
// does not apply, 0 when no line holds the colour.
void munsellHueShiftOnLine(const MunsellLineMatch& match, float chromaNew, float& hueShift);

// Four matches read together by a four-lane kernel: lane l answers as
// munsellHueShiftOnLine does for the match set into it.
struct MunsellLineLanes {
    const float* entries[4] = {};  // the line's entries (a line of zeros for no line)
    // The highest entry read: munsellHueAt clamps the index to the line's
    // index limit, lifts it to 6, then the table clamps it to its last
    // entry; a new chroma held to 6..140 has an index of at least 6, so the
    // three come down to one upper bound.
    vint lastRead = {};
    vfloat hueAtOld = {};
    vmask applies = {};

    // Every lane without a match.
    MunsellLineLanes();
    void set(int lane, const MunsellLineMatch& match);
};

// munsellHueShiftOnLine of every lane at its new chroma; a lane whose match
// does not apply gives its preset value.
inline vfloat munsellHueShiftOnLines(const MunsellLineLanes& lanes, vfloat chromaNew, vfloat preset)
{
    // The new chroma held to 6..140 as munsellHueShiftOnLine holds it (NaN
    // to 6), then its integer part.
    const vfloat limited = vself(chromaNew > F2V(140.f), F2V(140.f),
                                 vself(chromaNew > F2V(6.f), chromaNew, F2V(6.f)));
    const vint n = vtruncatef(limited);
    const vint index = vselfi(lanes.lastRead < n, lanes.lastRead, n);
    const vfloat atNew = {lanes.entries[0][index[0]], lanes.entries[1][index[1]], lanes.entries[2][index[2]],
                          lanes.entries[3][index[3]]};
    return vself(lanes.applies, atNew - lanes.hueAtOld, preset);
}

} // namespace ColorMath
} // namespace kxengine
