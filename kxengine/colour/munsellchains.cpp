// The Munsell hue lookup chains, zone by zone and band by band, as data, so
// the lookup itself is one short walk over at most 14 links.
#include "kxengine/colour/munsellchains.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "kxengine/core/assertion.h"

namespace kxengine {
namespace ColorMath {

namespace {

// Old chroma is compared as u <= oldChromaMax, and the bounds table reads 6..139, so this largest
// 16-bit value lets a link take part at every one of them.
constexpr std::uint16_t anyChroma = 0xFFFF;

// Bounds name lines here; byPosition below turns them into chain positions.
constexpr MunsellHueBound at(int line, float offset)
{
    // Naming the line twice keeps one formula for every bound: (T + T) · 0.5 + offset is T +
    // offset, since doubling and halving a float of this size is exact. A line at −1.2 with offset
    // −0.035 gives −1.235.
    return {static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(line), false, 0.5f, offset};
}

// Halfway between two lines. Neighbouring links must name the same pair: both then compute the
// same bits, so their ranges meet with no gap or overlap from rounding.
constexpr MunsellHueBound mid(int a, int b)
{
    return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), false, 0.5f, 0.f};
}

constexpr MunsellHueBound halfAt(int line, float offset)
{
    return {static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(line), false, 0.25f, offset * 0.5f};
}

// Takes the bound by value and returns a changed copy, so the same `mid` expression can end one
// link exclusively and start the next inclusively.
constexpr MunsellHueBound closed(MunsellHueBound b)
{
    b.inclusive = true;
    return b;
}

// [low, high)
constexpr MunsellChainLink closedOpen(int line, int uMin, int uMax, int limit, MunsellHueBound low, MunsellHueBound high)
{
    return {static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(limit), static_cast<std::uint16_t>(uMin),
            static_cast<std::uint16_t>(uMax), closed(low), high};
}

// (low, high]
constexpr MunsellChainLink openClosed(int line, int uMin, int uMax, int limit, MunsellHueBound low, MunsellHueBound high)
{
    return {static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(limit), static_cast<std::uint16_t>(uMin),
            static_cast<std::uint16_t>(uMax), low, closed(high)};
}

// Distances in hue added to a line's own value, mostly at the outer ends of a family, where there
// is no neighbour to take a midpoint with.
constexpr float t35 = 0.035f;
constexpr float t52 = 0.052f;
constexpr float t43 = 0.043f;

// Zone 1, −2.48 < h < −0.55: blue to purple. From L* 35 up, an open-bottom
// family of blues is tried first from its highest hue down, then the rest of
// the chain from its lowest hue up.
constexpr MunsellChainLink zone1Band05Lines[] = {
    closedOpen(138, 0, 45, 49, at(138, -t35), at(138, t52)),
    closedOpen(146, 0, 85, 89, at(146, -t52), mid(146, 154)),
    closedOpen(154, 0, 85, 89, mid(146, 154), at(154, t52)),
    closedOpen(162, 0, anyChroma, 139, at(162, -t52), mid(162, 170)),
    closedOpen(170, 0, anyChroma, 139, mid(162, 170), mid(170, 178)),
    closedOpen(178, 0, anyChroma, 139, mid(170, 178), mid(178, 184)),
    closedOpen(184, 0, anyChroma, 139, mid(178, 184), mid(184, 190)),
    closedOpen(190, 0, anyChroma, 139, mid(184, 190), mid(190, 196)),
    closedOpen(196, 0, anyChroma, 139, mid(190, 196), halfAt(196, t35)),
};

constexpr MunsellChainLink zone1Band15Lines[] = {
    closedOpen(137, 0, 85, 89, at(137, -t35), mid(137, 145)),
    closedOpen(145, 0, 85, 89, mid(137, 145), mid(145, 153)),
    closedOpen(153, 0, 85, 89, mid(145, 153), at(153, t52)),
    closedOpen(161, 0, anyChroma, 139, at(153, t52), mid(161, 169)),
    closedOpen(169, 0, anyChroma, 139, mid(161, 169), mid(169, 177)),
    closedOpen(177, 0, anyChroma, 139, mid(169, 177), mid(177, 183)),
    closedOpen(183, 0, anyChroma, 139, mid(177, 183), mid(183, 189)),
    closedOpen(189, 0, anyChroma, 139, mid(183, 189), mid(189, 195)),
    closedOpen(195, 0, anyChroma, 139, mid(189, 195), halfAt(195, t35)),
};

// The same shape as the band below with every line number one lower; an edit to one of the two
// normally has a counterpart in the other.
constexpr MunsellChainLink zone1Band25Lines[] = {
    closedOpen(136, 0, 85, 89, at(136, -t35), mid(136, 144)),
    closedOpen(144, 0, 85, 89, mid(136, 144), mid(144, 152)),
    closedOpen(152, 0, 85, 89, mid(144, 152), at(152, t52)),
    closedOpen(160, 0, anyChroma, 139, at(152, t52), mid(160, 168)),
    closedOpen(168, 0, anyChroma, 139, mid(160, 168), mid(168, 176)),
    closedOpen(176, 0, anyChroma, 139, mid(168, 176), mid(176, 182)),
    closedOpen(182, 0, anyChroma, 139, mid(176, 182), mid(182, 188)),
    closedOpen(188, 0, anyChroma, 139, mid(182, 188), mid(188, 194)),
    closedOpen(194, 0, anyChroma, 139, mid(188, 194), halfAt(194, t35)),
};

constexpr MunsellChainLink zone1Band35Lines[] = {
    openClosed(130, 0, 74, 75, mid(125, 130), mid(130, 135)),
    openClosed(125, 0, 69, 70, mid(120, 125), mid(125, 130)),
    openClosed(120, 0, 69, 70, mid(115, 120), mid(120, 125)),
    openClosed(115, 0, 69, 70, mid(110, 115), mid(115, 120)),
    openClosed(110, 0, 69, 70, at(110, -t35), mid(110, 115)),
    closedOpen(135, 0, 85, 89, at(135, -t35), mid(135, 143)),
    closedOpen(143, 0, 85, 89, mid(135, 143), mid(143, 151)),
    closedOpen(151, 0, 85, 89, mid(143, 151), at(151, t52)),
    closedOpen(159, 0, anyChroma, 139, at(151, t52), mid(159, 167)),
    closedOpen(167, 0, anyChroma, 139, mid(159, 167), mid(167, 175)),
    closedOpen(175, 0, anyChroma, 139, mid(167, 175), mid(175, 181)),
    closedOpen(181, 0, anyChroma, 139, mid(175, 181), mid(181, 187)),
    closedOpen(187, 0, anyChroma, 139, mid(181, 187), mid(187, 193)),
    closedOpen(193, 0, anyChroma, 139, mid(187, 193), halfAt(193, t35)),
};

// Fourteen links, the longest a chain gets here. The first five stop at old chroma 78 and the
// other nine at 85, so at 80 only the second family is tried, and from 86 up no link takes part
// and the lookup finds no line.
constexpr MunsellChainLink zone1Band45Lines[] = {
    openClosed(129, 0, 78, 79, mid(124, 129), mid(129, 134)),
    openClosed(124, 0, 78, 79, mid(119, 124), mid(124, 129)),
    openClosed(119, 0, 78, 79, mid(114, 119), mid(119, 124)),
    openClosed(114, 0, 78, 79, mid(109, 114), mid(114, 119)),
    openClosed(109, 0, 78, 79, at(109, -t35), mid(109, 114)),
    closedOpen(134, 0, 85, 89, at(134, -t35), mid(134, 142)),
    closedOpen(142, 0, 85, 89, mid(134, 142), mid(142, 150)),
    closedOpen(150, 0, 85, 89, mid(142, 150), mid(150, 158)),
    closedOpen(158, 0, 85, 89, mid(150, 158), mid(158, 166)),
    closedOpen(166, 0, 85, 89, mid(158, 166), mid(166, 174)),
    closedOpen(174, 0, 85, 89, mid(166, 174), mid(174, 180)),
    closedOpen(180, 0, 85, 89, mid(174, 180), mid(180, 186)),
    closedOpen(186, 0, 85, 89, mid(180, 186), mid(186, 192)),
    closedOpen(192, 0, 85, 89, mid(186, 192), halfAt(192, t35)),
};

// Band 45 with every line number one lower and the same chroma ranges.
constexpr MunsellChainLink zone1Band55Lines[] = {
    openClosed(128, 0, 78, 79, mid(123, 128), mid(128, 133)),
    openClosed(123, 0, 78, 79, mid(118, 123), mid(123, 128)),
    openClosed(118, 0, 78, 79, mid(113, 118), mid(118, 123)),
    openClosed(113, 0, 78, 79, mid(108, 113), mid(113, 118)),
    openClosed(108, 0, 78, 79, at(108, -t35), mid(108, 113)),
    closedOpen(133, 0, 85, 89, at(133, -t35), mid(133, 141)),
    closedOpen(141, 0, 85, 89, mid(133, 141), mid(141, 149)),
    closedOpen(149, 0, 85, 89, mid(141, 149), mid(149, 157)),
    closedOpen(157, 0, 85, 89, mid(149, 157), mid(157, 165)),
    closedOpen(165, 0, 85, 89, mid(157, 165), mid(165, 173)),
    closedOpen(173, 0, 85, 89, mid(165, 173), mid(173, 179)),
    closedOpen(179, 0, 85, 89, mid(173, 179), mid(179, 185)),
    closedOpen(185, 0, 85, 89, mid(179, 185), mid(185, 191)),
    closedOpen(191, 0, 85, 89, mid(185, 191), halfAt(191, t35)),
};

constexpr MunsellChainLink zone1Band65Lines[] = {
    openClosed(127, 0, 49, 49, mid(122, 127), mid(127, 132)),
    openClosed(122, 0, 49, 49, mid(117, 122), mid(122, 127)),
    openClosed(117, 0, 49, 49, mid(112, 117), mid(117, 122)),
    openClosed(112, 0, 49, 49, mid(107, 112), mid(112, 117)),
    openClosed(107, 0, 49, 49, at(107, -t35), mid(107, 112)),
    closedOpen(132, 0, 49, 49, at(132, -t35), mid(132, 140)),
    closedOpen(140, 0, 49, 49, mid(132, 140), mid(140, 148)),
    closedOpen(148, 0, 49, 49, mid(140, 148), mid(148, 156)),
    closedOpen(156, 0, 49, 49, mid(148, 156), mid(156, 164)),
    closedOpen(164, 0, 49, 49, mid(156, 164), mid(164, 172)),
    closedOpen(172, 0, 49, 49, mid(164, 172), at(172, t35)),
};

constexpr MunsellChainLink zone1Band75Lines[] = {
    openClosed(126, 0, 39, 39, mid(121, 126), mid(126, 131)),
    openClosed(121, 0, 39, 39, mid(116, 121), mid(121, 126)),
    openClosed(116, 0, 39, 39, mid(111, 116), mid(116, 121)),
    openClosed(111, 0, 49, 49, mid(106, 111), mid(111, 116)),
    openClosed(106, 0, 49, 49, at(106, -t35), mid(106, 111)),
    closedOpen(131, 0, 49, 49, at(131, -t35), mid(131, 139)),
    closedOpen(139, 0, 49, 49, mid(131, 139), mid(139, 147)),
    closedOpen(147, 0, 49, 49, mid(139, 147), mid(147, 155)),
    closedOpen(155, 0, 49, 49, mid(147, 155), mid(155, 163)),
    closedOpen(163, 0, 49, 49, mid(155, 163), mid(163, 171)),
    closedOpen(171, 0, 49, 49, mid(163, 171), at(171, t35)),
};

// Zone 2, 0.44 < h < 1.52: red to yellow, tried from the highest hue down.
constexpr MunsellChainLink zone2Band15Lines[] = {
    openClosed(105, 0, 45, 49, mid(97, 105), at(105, t35)),
    openClosed(97, 0, 45, 49, at(97, -t35), mid(97, 105)),
};

constexpr MunsellChainLink zone2Band25Lines[] = {
    openClosed(104, 0, 84, 89, mid(96, 104), at(104, t35)),
    openClosed(96, 0, 84, 89, mid(89, 96), mid(96, 104)),
    openClosed(89, 0, 84, 89, mid(83, 89), mid(89, 96)),
    openClosed(83, 0, 84, 49, mid(76, 83), mid(83, 89)),
    openClosed(76, 0, 84, 89, mid(70, 76), mid(76, 83)),
    openClosed(70, 0, 84, 89, mid(65, 70), mid(70, 76)),
    openClosed(65, 0, 84, 89, mid(60, 65), mid(65, 70)),
    openClosed(60, 0, 84, 89, mid(55, 60), mid(60, 65)),
    openClosed(55, 0, 84, 89, at(55, -t35), mid(55, 60)),
};

// The line numbers of band 25, each one lower; the next three tables continue the same step down.
constexpr MunsellChainLink zone2Band35Lines[] = {
    openClosed(103, 0, 84, 89, mid(95, 103), at(103, t35)),
    openClosed(95, 0, 84, 89, mid(88, 95), mid(95, 103)),
    openClosed(88, 0, 84, 89, mid(82, 88), mid(88, 95)),
    openClosed(82, 0, 84, 89, mid(75, 82), mid(82, 88)),
    openClosed(75, 0, 84, 89, mid(69, 75), mid(75, 82)),
    openClosed(69, 0, 84, 89, mid(64, 69), mid(69, 75)),
    openClosed(64, 0, 84, 89, mid(59, 64), mid(64, 69)),
    openClosed(59, 0, 84, 89, mid(54, 59), mid(59, 64)),
    openClosed(54, 0, 84, 89, at(54, -t35), mid(54, 59)),
};

constexpr MunsellChainLink zone2Band45Lines[] = {
    openClosed(102, 0, 84, 89, mid(94, 102), at(102, t35)),
    openClosed(94, 0, 84, 89, mid(87, 94), mid(94, 102)),
    openClosed(87, 0, 84, 89, mid(81, 87), mid(87, 94)),
    openClosed(81, 0, 84, 89, mid(74, 81), mid(81, 87)),
    openClosed(74, 0, 84, 89, mid(68, 74), mid(74, 81)),
    openClosed(68, 0, 84, 89, mid(63, 68), mid(68, 74)),
    openClosed(63, 0, 84, 89, mid(58, 63), mid(63, 68)),
    openClosed(58, 0, 84, 89, mid(53, 58), mid(58, 63)),
    openClosed(53, 0, 84, 89, at(53, -t35), mid(53, 58)),
};

constexpr MunsellChainLink zone2Band55Lines[] = {
    openClosed(101, 0, anyChroma, 139, mid(93, 101), at(101, t35)),
    openClosed(93, 0, anyChroma, 139, mid(86, 93), mid(93, 101)),
    openClosed(86, 0, anyChroma, 139, mid(80, 86), mid(86, 93)),
    openClosed(80, 0, anyChroma, 139, mid(73, 80), mid(80, 86)),
    openClosed(73, 0, anyChroma, 139, mid(67, 73), mid(73, 80)),
    openClosed(67, 0, 84, 89, mid(62, 67), mid(67, 73)),
    openClosed(62, 0, 84, 89, mid(57, 62), mid(62, 67)),
    openClosed(57, 0, 84, 89, mid(52, 57), mid(57, 62)),
    openClosed(52, 0, 84, 89, at(52, -t35), mid(52, 57)),
};

// Splits at old chroma 84 just as band 55 does, after its fifth link.
constexpr MunsellChainLink zone2Band65Lines[] = {
    openClosed(100, 0, anyChroma, 139, mid(92, 100), at(100, t35)),
    openClosed(92, 0, anyChroma, 139, mid(85, 92), mid(92, 100)),
    openClosed(85, 0, anyChroma, 139, mid(79, 85), mid(85, 92)),
    openClosed(79, 0, anyChroma, 139, mid(72, 79), mid(79, 85)),
    openClosed(72, 0, anyChroma, 139, mid(66, 72), mid(72, 79)),
    openClosed(66, 0, 84, 89, mid(61, 66), mid(66, 72)),
    openClosed(61, 0, 84, 89, mid(56, 61), mid(61, 66)),
    openClosed(56, 0, 84, 89, mid(51, 56), mid(56, 61)),
    openClosed(51, 0, 84, 89, at(51, -t35), mid(51, 56)),
};

constexpr MunsellChainLink zone2Band75Lines[] = {
    openClosed(99, 0, anyChroma, 139, mid(91, 99), at(99, t35)),
    openClosed(91, 0, anyChroma, 139, mid(84, 91), mid(91, 99)),
    openClosed(84, 0, 84, 49, mid(78, 84), mid(84, 91)),
    openClosed(78, 0, 44, 139, mid(71, 78), mid(78, 84)),
    openClosed(71, 0, 44, 49, at(71, -t35), mid(71, 78)),
};

// The brightest band keeps a ±0.035 window around each line; where two
// windows overlap, the line tried first wins.
constexpr MunsellChainLink zone2Band85Lines[] = {
    openClosed(98, 0, 84, 89, at(98, -t35), at(98, t35)),
    openClosed(90, 0, 84, 89, at(90, -t35), at(90, t35)),
    openClosed(77, 0, 44, 49, at(77, -t35), at(77, t35)),
};

// Zone 3, 1.87 < h < 3.09: yellow-green to green, from the highest hue down.
constexpr MunsellChainLink zone3Band25Lines[] = {
    openClosed(41, 0, anyChroma, 139, mid(35, 41), at(41, t35)),
    openClosed(35, 0, anyChroma, 139, mid(29, 35), mid(35, 41)),
    openClosed(29, 0, anyChroma, 139, mid(23, 29), mid(29, 35)),
    openClosed(23, 0, anyChroma, 139, mid(17, 23), mid(23, 29)),
    openClosed(17, 0, 84, 89, mid(11, 17), mid(17, 23)),
    openClosed(11, 0, 84, 89, mid(5, 11), mid(11, 17)),
    openClosed(5, 0, 84, 89, at(5, -t35), mid(5, 11)),
};

// The line numbers follow the same steps of 6 as zone3WideBand below, but the last three links
// stop at old chroma 84, so this band has to be written out.
constexpr MunsellChainLink zone3Band35Lines[] = {
    openClosed(40, 0, anyChroma, 139, mid(34, 40), at(40, t35)),
    openClosed(34, 0, anyChroma, 139, mid(28, 34), mid(34, 40)),
    openClosed(28, 0, anyChroma, 139, mid(22, 28), mid(28, 34)),
    openClosed(22, 0, anyChroma, 139, mid(16, 22), mid(22, 28)),
    openClosed(16, 0, 84, 89, mid(10, 16), mid(16, 22)),
    openClosed(10, 0, 84, 89, mid(4, 10), mid(10, 16)),
    openClosed(4, 0, 84, 89, at(4, -t35), mid(4, 10)),
};

// Bands 45..85 of zone 3 share one pattern: lines top, top − 6, ..., top − 36.
constexpr std::array<MunsellChainLink, 7> zone3WideBand(int top)
{
    // Value-initialised because a constexpr function before C++20 may not leave a local
    // uninitialised; every element is then overwritten.
    std::array<MunsellChainLink, 7> links{};
    // The first and last links are set apart from the loop because each has a neighbour on one
    // side only and closes with a 0.035 offset on the other.
    links[0] = openClosed(top, 0, anyChroma, 139, mid(top - 6, top), at(top, t35));
    for (int i = 1; i < 6; ++i) {
        const int k = top - 6 * i;
        links[i] = openClosed(k, 0, anyChroma, 139, mid(k - 6, k), mid(k, k + 6));
    }
    links[6] = openClosed(top - 36, 0, anyChroma, 139, at(top - 36, -t35), mid(top - 36, top - 30));
    return links;
}

constexpr auto zone3Band45Lines = zone3WideBand(39);
constexpr auto zone3Band55Lines = zone3WideBand(38);
constexpr auto zone3Band65Lines = zone3WideBand(37);
constexpr auto zone3Band75Lines = zone3WideBand(36);

// Zone 4, −0.27 < h < 0.44: reds. Which lines serve depends on the old chroma
// more than on the lightness; each chroma group is tried from its highest hue
// down.
constexpr MunsellChainLink zone4Band05Lines[] = {
    openClosed(50, 0, 44, 44, at(50, -t43), at(50, t35)),
    openClosed(47, 0, 44, 44, mid(44, 47), at(47, t43)),
    openClosed(44, 0, 44, 44, at(44, -t35), mid(44, 47)),
    openClosed(49, 45, 69, 70, mid(46, 49), at(49, t35)),
    openClosed(46, 45, 69, 70, mid(43, 46), mid(46, 49)),
    openClosed(43, 45, 69, 70, at(43, -t35), mid(43, 46)),
    openClosed(48, 70, 84, 85, mid(45, 48), at(48, t35)),
    openClosed(45, 70, 84, 85, mid(42, 45), mid(45, 48)),
    openClosed(42, 70, 84, 85, at(42, -t35), mid(42, 45)),
};

// Two chroma groups, 0..69 and 70..84, which never take part together, so their hue ranges may
// overlap freely. In band 05 above, with three groups, old chroma 50 activates links 3, 4 and 5,
// an active mask of 0x38.
constexpr MunsellChainLink zone4Band15Lines[] = {
    openClosed(49, 0, 69, 70, mid(46, 49), at(49, t35)),
    openClosed(46, 0, 69, 70, mid(43, 46), mid(46, 49)),
    openClosed(43, 0, 69, 70, at(43, -t35), mid(43, 46)),
    openClosed(48, 70, 84, 85, mid(45, 48), at(48, t35)),
    openClosed(45, 70, 84, 85, mid(42, 45), mid(45, 48)),
    openClosed(42, 70, 84, 85, at(42, -t35), mid(42, 45)),
};

// One group serves all old chromas up to 84. This is zone 4's last band, so reds of L* 35 and up
// have no chain.
constexpr MunsellChainLink zone4Band25Lines[] = {
    openClosed(48, 0, 84, 85, mid(45, 48), at(48, t35)),
    openClosed(45, 0, 84, 85, mid(42, 45), mid(45, 48)),
    openClosed(42, 0, 84, 85, at(42, -t35), mid(42, 45)),
};

// The tables above name lines; the lookup wants the position, within the
// chain, of each line a bound reads, so it can read every line once per
// lookup. A bound naming a line outside its chain fails to compile.
constexpr std::uint8_t positionOf(const MunsellChainLink* links, std::size_t count, std::uint8_t line)
{
    // Returns the first match, so a line must appear only once in a chain; a second link on the
    // same line would never be the one a bound refers to.
    for (std::size_t i = 0; i < count; ++i) {
        if (links[i].line == line) {
            return static_cast<std::uint8_t>(i);
        }
    }
    // Reached only when the search fails. The results below are constexpr variables, and a throw
    // cannot be part of a constant expression, which is what turns the mistake into a compile
    // error.
    throw "bound reads a line outside its chain";
}

// Rewrites the bounds only: link.line stays a line number, since it selects the hue table, while a
// and b become indices into the entries read for the chain. In zone 1's band 05 the second link's
// mid(146, 154) becomes positions 1 and 2.
template<std::size_t N>
constexpr std::array<MunsellChainLink, N> byPosition(const MunsellChainLink* links)
{
    std::array<MunsellChainLink, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = links[i];
        // Positions are looked up in the untouched input, so rewriting one link cannot disturb the
        // search for another.
        for (MunsellHueBound* b : {&out[i].low, &out[i].high}) {
            b->a = positionOf(links, N, b->a);
            b->b = positionOf(links, N, b->b);
        }
    }
    return out;
}

// Takes N from the table itself, so adding a link needs no count edited. The pointer form cannot
// deduce N and is chosen only when N is given explicitly, as here.
template<std::size_t N>
constexpr std::array<MunsellChainLink, N> byPosition(const MunsellChainLink (&links)[N])
{
    return byPosition<N>(&links[0]);
}

// The same for the std::array tables that zone3WideBand returns.
template<std::size_t N>
constexpr std::array<MunsellChainLink, N> byPosition(const std::array<MunsellChainLink, N>& links)
{
    return byPosition<N>(links.data());
}

// These must be objects of static storage, not temporaries: each MunsellChain keeps a bare pointer
// to its links.
constexpr auto zone1Band05 = byPosition(zone1Band05Lines);
constexpr auto zone1Band15 = byPosition(zone1Band15Lines);
constexpr auto zone1Band25 = byPosition(zone1Band25Lines);
constexpr auto zone1Band35 = byPosition(zone1Band35Lines);
constexpr auto zone1Band45 = byPosition(zone1Band45Lines);
constexpr auto zone1Band55 = byPosition(zone1Band55Lines);
constexpr auto zone1Band65 = byPosition(zone1Band65Lines);
constexpr auto zone1Band75 = byPosition(zone1Band75Lines);
constexpr auto zone2Band15 = byPosition(zone2Band15Lines);
constexpr auto zone2Band25 = byPosition(zone2Band25Lines);
constexpr auto zone2Band35 = byPosition(zone2Band35Lines);
constexpr auto zone2Band45 = byPosition(zone2Band45Lines);
constexpr auto zone2Band55 = byPosition(zone2Band55Lines);
constexpr auto zone2Band65 = byPosition(zone2Band65Lines);
constexpr auto zone2Band75 = byPosition(zone2Band75Lines);
constexpr auto zone2Band85 = byPosition(zone2Band85Lines);
constexpr auto zone3Band25 = byPosition(zone3Band25Lines);
constexpr auto zone3Band35 = byPosition(zone3Band35Lines);
constexpr auto zone3Band45 = byPosition(zone3Band45Lines);
constexpr auto zone3Band55 = byPosition(zone3Band55Lines);
constexpr auto zone3Band65 = byPosition(zone3Band65Lines);
constexpr auto zone3Band75 = byPosition(zone3Band75Lines);
constexpr auto zone4Band05 = byPosition(zone4Band05Lines);
constexpr auto zone4Band15 = byPosition(zone4Band15Lines);
constexpr auto zone4Band25 = byPosition(zone4Band25Lines);

// Stores a pointer into the argument, so the array has to outlive the chain. The length check
// matters because fillRow copies one entry per link into an array of munsellChainMaxLength.
template<std::size_t N>
constexpr MunsellChain chain(const std::array<MunsellChainLink, N>& links)
{
    static_assert(N <= munsellChainMaxLength, "chain longer than the lookup reads");
    return {links.data(), static_cast<int>(N)};
}

// The position in the array is the band number that bandOf returns, so the order must run from the
// darkest band up without gaps. Index 3 here is L* 35 to 45.
constexpr MunsellChain zone1Chains[] = {
    chain(zone1Band05), chain(zone1Band15), chain(zone1Band25), chain(zone1Band35),
    chain(zone1Band45), chain(zone1Band55), chain(zone1Band65), chain(zone1Band75),
};
// Starts at L* 15, so index 3 is the band from 45 to 55, not 35 to 45 as in zone 1.
constexpr MunsellChain zone2Chains[] = {
    chain(zone2Band15), chain(zone2Band25), chain(zone2Band35), chain(zone2Band45),
    chain(zone2Band55), chain(zone2Band65), chain(zone2Band75), chain(zone2Band85),
};
constexpr MunsellChain zone3Chains[] = {
    chain(zone3Band25), chain(zone3Band35), chain(zone3Band45),
    chain(zone3Band55), chain(zone3Band65), chain(zone3Band75),
};
constexpr MunsellChain zone4Chains[] = {
    chain(zone4Band05), chain(zone4Band15), chain(zone4Band25),
};

// Bands are 10 wide from `lowest`; the lowest band is open at the bottom
// except in zone 3, which starts at L* 25 inclusive. firstIndex numbers the
// chains of all zones in one run.
struct ZoneBands {
    const MunsellChain* chains;
    // Also fixes the zone's upper end, lowest + 10 · count: 85 for zone 1, 95 for zone 2, 85 for
    // zone 3 and 35 for zone 4.
    int count;
    float lowest;
    bool openBottom;
    int firstIndex;
};

constexpr int zone1Count = static_cast<int>(std::size(zone1Chains));
constexpr int zone2Count = static_cast<int>(std::size(zone2Chains));
constexpr int zone3Count = static_cast<int>(std::size(zone3Chains));
constexpr int zone4Count = static_cast<int>(std::size(zone4Chains));
// 8 + 8 + 6 + 3 = 25. The bounds table is sized by munsellChainCount and filled through
// munsellChainAt, so a mismatch would leave chains out or ask for ones that do not exist.
static_assert(zone1Count + zone2Count + zone3Count + zone4Count == munsellChainCount, "chain count");

// Row order is zone number minus 1. Each firstIndex is the sum of the counts before it, giving 0,
// 8, 16 and 22; inserting a chain shifts the indices of all later zones.
constexpr ZoneBands zoneBands[munsellZoneCount] = {
    {zone1Chains, zone1Count, 5.f, true, 0},
    {zone2Chains, zone2Count, 15.f, true, zone1Count},
    {zone3Chains, zone3Count, 25.f, false, zone1Count + zone2Count},
    {zone4Chains, zone4Count, 5.f, true, zone1Count + zone2Count + zone3Count},
};

// The band of the zone holding lightness, or −1.
int bandOf(const ZoneBands& z, float lightness)
{
    // The top is exclusive in every zone, while the bottom varies: L* 5 exactly has no band in
    // zone 1, but L* 25 exactly is band 0 in zone 3.
    const float top = z.lowest + 10.f * static_cast<float>(z.count);
    // Written so that a NaN lightness fails both tests.
    const bool aboveBottom = z.openBottom ? lightness > z.lowest : lightness >= z.lowest;
    // This has to come before the cast to int below, which is undefined for NaN and for values
    // beyond int; infinities are turned away here too.
    if (!aboveBottom || !(lightness < top)) {
        return -1;
    }
    // The quotient may land one band off at a boundary; the exact integer
    // band edges settle it.
    int band = std::min(std::max(static_cast<int>((lightness - z.lowest) * 0.1f), 0), z.count - 1);
    // One step is enough, as the rounding error is tiny against a band. Stepping down cannot reach
    // −1, because for band 0 this edge is `lowest`, which the lightness has already passed. In
    // zone 1, L* 34.9 gives 2.99, so band 2, and its edges 25 and 35 confirm it.
    if (lightness < z.lowest + 10.f * static_cast<float>(band)) {
        --band;
    } else if (band + 1 < z.count && lightness >= z.lowest + 10.f * static_cast<float>(band + 1)) {
        ++band;
    }
    return band;
}

} // namespace

int munsellHueZone(float hue)
{
    if (hue > -2.48f && hue < -0.55f) {
        return 1;
    }
    if (hue > 0.44f && hue < 1.52f) {
        return 2;
    }
    if (hue > 1.87f && hue < 3.09f) {
        return 3;
    }
    if (hue > -0.27f && hue < 0.44f) {
        return 4;
    }
    return 0;
}

// Numbers a chain across all zones, the index munsellChainBounds expects. Zone 2 at L* 47 gives
// (47 − 15) · 0.1 = 3.2, band 3, and so index 8 + 3 = 11. The result is −1 for an unknown zone or
// a lightness outside its bands.
int munsellChainIndex(int zone, float lightness)
{
    if (zone < 1 || zone > munsellZoneCount) {
        return -1;
    }
    const ZoneBands& z = zoneBands[zone - 1];
    const int band = bandOf(z, lightness);
    return band < 0 ? -1 : z.firstIndex + band;
}

// Gives the same chain as munsellChainAt(munsellChainIndex(zone, lightness)), with null in place
// of −1. The pointer refers to constant static data, so it stays valid and is not the caller's to
// free.
const MunsellChain* munsellChain(int zone, float lightness)
{
    if (zone < 1 || zone > munsellZoneCount) {
        return nullptr;
    }
    const ZoneBands& z = zoneBands[zone - 1];
    const int band = bandOf(z, lightness);
    return band < 0 ? nullptr : &z.chains[band];
}

// The inverse of munsellChainIndex: 11 falls in zone 2's run 8..15 and gives its chains[3], band
// 45. The index must be 0..munsellChainCount − 1, so a caller has to test for −1 first.
const MunsellChain& munsellChainAt(int index)
{
    for (const ZoneBands& z : zoneBands) {
        if (index >= z.firstIndex && index < z.firstIndex + z.count) {
            return z.chains[index - z.firstIndex];
        }
    }
    KX_ASSERT(false);
    // A reference cannot be null, so the first chain stands in if execution goes on past the
    // assertion.
    return zoneBands[0].chains[0];
}

} // namespace ColorMath
} // namespace kxengine
