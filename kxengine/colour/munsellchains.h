// The chains of the Munsell hue lookup: for each hue zone and lightness band,
// the Munsell lines to try in test order, each with the old chroma it takes
// part at, the hue interval it answers for and the highest entry read at the
// new chroma. Bounds are built from the lines' entries at the old chroma.
// Internal to the Munsell hue correction; tests read it too.
#pragma once

#include <cstdint>

namespace kxengine {
namespace ColorMath {

// One end of a hue interval, from entries T of the chain's lines at the old
// chroma: (T[a] + T[b]) * weight + addend, where a and b are positions of
// links in the same chain. The three forms the chains use come out exactly
// as written, since scaling a float by a power of two is exact:
//   T[k] + d         a = b = k, weight 0.5, addend d
//   (T[j] + T[k])/2  weight 0.5, addend 0
//   (T[k] + d) / 2   a = b = k, weight 0.25, addend d / 2
struct MunsellHueBound {
    std::uint8_t a;
    std::uint8_t b;
    bool inclusive;
    float weight;
    float addend;
};

struct MunsellChainLink {
    std::uint8_t line;
    std::uint8_t indexLimit;     // highest entry read at the new chroma
    std::uint16_t oldChromaMin;  // takes part for oldChromaMin <= u <= oldChromaMax
    std::uint16_t oldChromaMax;
    MunsellHueBound low;
    MunsellHueBound high;
};

struct MunsellChain {
    const MunsellChainLink* links;
    int count;
};

constexpr int munsellZoneCount = 4;
constexpr int munsellChainMaxLength = 14;
// Chains of all zones and bands together.
constexpr int munsellChainCount = 25;

// Zone 1..4 by hue (radians), 0 when the hue lies in no zone. Each zone's
// range is open at both ends.
int munsellHueZone(float hue);

// The chain of the zone's band holding lightness (L*), or null when the zone
// is not 1..4 or the lightness lies outside its bands.
const MunsellChain* munsellChain(int zone, float lightness);

// The same chain as a number 0..munsellChainCount−1, or −1 where munsellChain
// gives null; munsellChainAt turns the number back into the chain (fatal
// assertion outside the range).
int munsellChainIndex(int zone, float lightness);
const MunsellChain& munsellChainAt(int index);

} // namespace ColorMath
} // namespace kxengine
