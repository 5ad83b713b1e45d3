// A picture of a dark and a bright half (engine Lab) for the tests of spot
// masks, a lightness mask curve that covers the dark half, and the changes
// of each half inside a spot of extents 900 / 2000.
#pragma once

#include <cstdlib>
#include <vector>

#include "spottoolfixture.h"

namespace spottest {

// Left of kEdge dark (L* 40), right of it bright (L* 60); both carry grain,
// chroma noise and, if asked, a grid of impulses for the noise tools.
constexpr int kEdge = W / 2 - 16;

inline LabPlanes twoHalves(bool impulses = true)
{
    LabPlanes lab(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int grain = ((x * 73 + y * 151) ^ (x * y)) % 17 - 8;
            const bool impulse = impulses && x % 9 == 4 && y % 7 == 3;
            lab.L[y][x] = (x < kEdge ? 13107.f : 19661.f) + 40.f * grain + (impulse ? 6000.f : 0.f);
            lab.a[y][x] = 300.f * ((x * 5 + y * 11) % 7 - 3) + (impulse ? 4000.f : 0.f);
            lab.b[y][x] = -250.f * ((x * 13 + y * 3) % 5 - 2);
        }
    }
    return lab;
}

// Lightness mask: full below L* 44 (mask input 0.44), none above L* 56.
inline const std::vector<double> kDarkMask = {1.0, 0.0, 0.0, 0.35, 0.35, 0.44, 0.0, 0.35, 0.35,
                                              0.56, 1.0, 0.35, 0.35, 1.0, 1.0, 0.35, 0.35};

// Whether (x, y) lies in the inner part of a spot of extents 900 (half its
// ellipse's area) and away from the edge between the halves.
inline bool innerAwayFromEdge(int x, int y)
{
    const double dx = (x - W / 2) / (0.45 * W);
    const double dy = (y - H / 2) / (0.45 * H);
    return dx * dx + dy * dy <= 0.5 && std::abs(x - kEdge) >= 10;
}

// Changed pixels of each half within innerAwayFromEdge, counted over L and
// over a and b.
struct HalfChanges {
    int dark = 0;
    int bright = 0;
    int darkChroma = 0;
    int brightChroma = 0;
};
inline HalfChanges changesByHalf(const LabPlanes& before, const LabPlanes& after)
{
    HalfChanges c;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (!innerAwayFromEdge(x, y)) {
                continue;
            }
            const bool dark = x < kEdge;
            if (after.L[y][x] != before.L[y][x]) {
                ++(dark ? c.dark : c.bright);
            }
            if (after.a[y][x] != before.a[y][x] || after.b[y][x] != before.b[y][x]) {
                ++(dark ? c.darkChroma : c.brightChroma);
            }
        }
    }
    return c;
}

} // namespace spottest
