// Skin-tone protection: the appearance-model change factor and the skin
// zones of L*, Lab hue and chroma used by vibrance and the detail tools.
#include "kxengine/colour/skintoneprotection.h"

#include <cmath>

namespace kxengine {
namespace ColorMath {

// Turns the hue into a position q and the change into a ratio r = c / d, lets skinProtectRamp find
// how much of an increase is kept, and has skinProtectBlend choose between the protected and the
// full change by the size of v. The early exits overwrite v; the normal path multiplies it.
void skinProtectScaleForHue(float J, float H, float c, float d, float limit, float width, int mode, float sk,
                            float outputScale, float& v)
{
    // Hue position: 8.6°..74° is the skin band (0.15..1.3), 355°..8.6° the
    // lower margin and 74°..95° the upper one. 0° is the same hue as 360°,
    // so it joins the lower margin too.
    float q;
    if (H > 8.6f && H <= 74.f) {
        // The four lines join up at their shared hues: 8.6° gives about 0.15 and 74° about 1.3
        // from either side, 0° and 360° both give -0.04. The outer ends, 355° and 95°, fall on
        // -0.15 and 1.6, the edges of a 0.3 margin.
        q = 0.017584097f * H - 0.0012f;
    } else if (H >= 0.f && H <= 8.6f) {
        q = 0.022093022f * H - 0.04f;
    } else if (H > 355.f && H <= 360.f) {
        q = 0.022f * H - 7.96f;
    } else if (H > 74.f && H < 95.f) {
        q = 0.24285f + 0.014285715f * H;
    } else {
        // A NaN hue fails all the range tests and also ends here.
        v = c * outputScale;
        return;
    }

    const float r = c / d;
    if (!std::isfinite(r)) {
        // d = 0: a change from nothing has no ratio to protect.
        v = c * outputScale;
        return;
    }

    // The pieces meet without a jump: 2.5·16 = 40, 2.5·22 = 55, 145 - 1.5·60 = 55 and 145 - 1.5·70
    // = 40.
    if (mode == 1) {
        if (J < 16.f) {
            limit = 40.f;
        } else if (J < 22.f) {
            limit = 2.5f * J;
        } else if (J < 60.f) {
            limit = 55.f;
        } else if (J < 70.f) {
            limit = 145.f - 1.5f * J;
        } else {
            limit = 40.f;
        }
    }

    // Decreases pass unprotected.
    float aIn = r;
    float aOut = r;
    if (r > 1.f) {
        // These starting values stay in force when sk is 99.9999 or more, as skinProtectRamp then
        // returns at once.
        float kIn = 0.999001f;
        float kOut = 1.f;
        skinProtectRamp(sk, r, 0.f, q, 0.3f, kIn, kOut);
        // Only the part of the ratio above 1 is scaled. With sk = 50 and r = 1.4, kIn is about
        // 0.4995 and aIn about 1.2, so a 40% increase becomes about 20%.
        aIn = kIn * (r - 1.f) + 1.f;
        aOut = kOut * (r - 1.f) + 1.f;
    }

    // Starting from r gives the full change wherever skinProtectBlend writes nothing, as for v at
    // or above limit + width. The margin of 0.3 must be the same in both helper calls.
    float factor = r;
    skinProtectBlend(q, v, limit, aIn, width, aOut, 0.3f, r, factor);
    v *= factor;
}

// Lightness picks one of three branches (85 and up, 20 to 85, below 20). Within a branch the core
// window is tested first and the weaker surrounding zones after it, so the order of the tests
// decides which factor wins where windows overlap.
void skinToneChromaFactor(float L, float H, float C, float& factor)
{
    // No zone reaches beyond these; most pixels leave here.
    if (!(C > 7.f && C < 63.f && H > -0.2f && H < 1.65f)) {
        // The negated test also catches a NaN chroma or hue, which leaves factor untouched.
        return;
    }

    if (L >= 85.f) {
        // Tested before the split at 92, so it holds there too: L = 95, H = 1, C = 10 gives 0.3,
        // not the 0.4 of the zone below.
        if (H > 0.72999996f && H < 1.2299999f && C > 8.f && C < 22.f) {
            factor = 0.3f;
            return;
        }
        if (L >= 92.f) {
            if (H > 0.8f && H < 1.65f) {
                if (C > 7.f && C < 15.f) {
                    factor = 0.4f;
                } else if (C >= 15.f && C < 18.f) {
                    factor = 0.6f;
                }
            } else if (H > -0.1f && H <= 0.8f && C > 7.f && C < 18.f) {
                factor = 0.6f;
            }
            // Returns even without a match, so the wider zones that follow do not apply from 92
            // up. With H = 1 and C = 25, L = 95 keeps factor while L = 88 sets 0.4.
            return;
        }
        if (H > 0.7f && H < 1.4f && C > 7.f && C < 34.f) {
            factor = 0.4f;
        } else if (H > 0.f && H < 1.65f && C > 7.f && C < 43.f) {
            factor = 0.6f;
        }
        return;
    }

    if (L >= 20.f) {
        bool core;
        if (L >= 70.f) {
            core = H > 0.4f && H < 1.29f && C > 8.f && C < 50.f;
        } else if (L >= 52.f) {
            core = H > 0.3f && H < 1.37f && C > 11.f && C < 47.f;
        } else if (L >= 35.f) {
            core = H > 0.3f && H < 1.27f && C > 13.f && C < 44.f;
        } else {
            core = H > 0.3f && H < 1.22f && C > 7.f && C < 40.f;
        }
        // A colour that just misses the core drops to the next zone: L = 60, H = 1, C = 10 is
        // under the core's chroma floor of 11 and gets 0.4.
        if (core) {
            factor = 0.3f;
        } else if (H > -0.18f && H < 1.5f) {
            if (C > 7.f && C < 56.f) {
                factor = 0.4f;
            } else if (C >= 56.f && C < 63.f) {
                factor = 0.6f;
            }
        } else if (H >= 1.5f && H < 1.65f && C > 7.f && C < 63.f) {
            factor = 0.6f;
        }
        return;
    }

    if (!(L < 20.f)) {
        return; // NaN
    }
    const bool core = L > 10.f ? (H > -0.2f && H < 1.05f && C > 8.f && C < 28.f)
                               : (H > -0.18f && H < 1.f && C > 8.f && C < 28.f);
    if (core) {
        factor = 0.3f;
    } else if (H > -0.18f && H < 1.f) {
        if (C > 7.f && C < 40.f) {
            factor = 0.4f;
        } else if (C >= 40.f && C < 50.f) {
            factor = 0.6f;
        }
    } else if (H >= 1.f && H < 1.6f && C > 7.f && C < 50.f) {
        factor = 0.6f;
    }
}

namespace {

// The zone rules with bounds; weights a, b, d stand where the fixed
// classification has 0.3, 0.4 and 0.6. Returns whether a zone matched.
bool tunedZone(float L, float H, float C, float b1, float b2, float b3, float a, float b, float d, float& out)
{
    // Only chroma is screened here; the hue limits move with the bounds, so no fixed hue gate
    // would be right.
    if (!(C > 7.f && C < 63.f)) {
        return false;
    }
    // Open at both ends. If the shifted bounds cross, the window is empty and simply never
    // matches.
    const auto in = [H](float lo, float hi) { return H > lo && H < hi; };

    if (L >= 85.f) {
        if (in(0.53f + b2 - 0.05f, b3 + 0.05f) && C > 8.f && C < 22.f) {
            out = a;
            return true;
        }
        if (L >= 92.f) {
            if (in(b2 + 0.4f, b3)) {
                if (C > 7.f && C < 15.f) {
                    out = b;
                    return true;
                }
                if (H > b1 && C >= 15.f && C < 18.f) {
                    out = d;
                    return true;
                }
            }
            if (in(b1, b3) && H <= b2 + 0.4f && C > 7.f && C < 18.f) {
                out = d;
                return true;
            }
            return false;
        }
        if (in(b2 + 0.4f, b3 - 0.3f) && C > 7.f && C < 34.f) {
            out = b;
            return true;
        }
        if (in(b1 + 0.05f, b3) && C > 7.f && C < 43.f) {
            out = d;
            return true;
        }
        return false;
    }

    if (L >= 20.f) {
        bool core;
        if (L >= 70.f) {
            core = in(b2 + 0.15f, b3 - 0.2f + 0.25f) && C > 8.f && C < 50.f;
        } else if (L >= 52.f) {
            core = in(b2, b3 + 0.1f) && C > 11.f && C < 47.f;
        } else if (L >= 35.f) {
            core = in(b2, b3 + 0.02f) && C > 13.f && C < 44.f;
        } else {
            core = in(b2, b3 + 0.02f) && C > 7.f && C < 40.f;
        }
        if (core) {
            out = a;
            return true;
        }
        // The lower hue limit works out as b1 - 0.13; b1 = -0.05 gives the -0.18 used by the fixed
        // classification.
        const float lo = b1 + 0.07f - 0.2f;
        if (in(lo, b3 - 0.2f)) {
            if (C > 7.f && C < 56.f) {
                out = b;
                return true;
            }
            if (C >= 56.f && C < 63.f) {
                out = d;
                return true;
            }
        }
        // The last 0.2 radians below b3 get the weak weight d over the whole chroma range.
        if (in(lo, b3) && H >= b3 - 0.2f && C > 7.f && C < 63.f) {
            out = d;
            return true;
        }
        return false;
    }

    if (!(L < 20.f)) {
        return false; // NaN
    }
    const bool core = L >= 10.f ? in(b2 - 0.25f - 0.2f, b3 - 0.3f + 0.1f) && C > 8.f && C < 28.f
                                : in(b2 - 0.2f - 0.2f, b3 - 0.3f + 0.1f) && C > 8.f && C < 28.f;
    if (core) {
        out = a;
        return true;
    }
    const float lo = b1 + 0.07f - 0.2f;
    if (in(lo, b3 - 0.2f)) {
        if (C > 7.f && C < 40.f) {
            out = b;
            return true;
        }
        if (C >= 40.f && C < 50.f) {
            out = d;
            return true;
        }
    }
    // Near black this outer strip is only 0.1 wide, from b3 - 0.2 up to b3 - 0.1.
    if (in(lo, b3 - 0.1f) && H >= b3 - 0.2f && C > 7.f && C < 50.f) {
        out = d;
        return true;
    }
    return false;
}

} // namespace

void skinToneChromaFactorTuned(float L, float H, float C, float s, float& factor, bool damp, float b1, float b2,
                               float b3, float b4, int mode)
{
    // Weight for the core. For s = 50, a is about 0.50, b 0.70 and d 0.80; for s = 0 all three are
    // about 0.999, and for s = 100 a reaches 0.
    const float a = (100.f - s) / 100.1f;

    if ((b1 > -0.3f && b4 < 2.f) || mode == 0) {
        const float b = (100.f - 0.6f * s) / 100.1f;
        const float d = (100.f - 0.4f * s) / 100.1f;
        // Writes factor only when a zone matches. The damping below multiplies whatever factor
        // then holds, matched or not.
        tunedZone(L, H, C, b1, b2, b3, a, b, d, factor);
        if (s > 85.f && C < 20.f && damp) {
            // Runs from about 1 at s = 85 to 0 at s = 100, so the damping sets in without a
            // visible step; s = 90 gives about 0.67.
            factor *= 6.66f - 0.0666f * s;
        }
        return;
    }

    if (mode != 1) {
        return;
    }
    // The intervals b1 < H < b2 and b3 < H < b4 are empty when their ends
    // coincide, so the divisions never see a zero.
    if (H >= b2 && H <= b3) {
        // The trapezoid looks at hue alone, not at L or C. The side pieces give 1 at b1 and b4 and
        // reach a at b2 and b3, so they join this plateau; outside b1..b4 factor is kept.
        factor = a;
    } else if (H > b1 && H < b2) {
        factor = 1.f + (H - b1) * (1.f - a) / (b1 - b2);
    } else if (H > b3 && H < b4) {
        factor = 1.f + (H - b4) * (a - 1.f) / (b3 - b4);
    }
}

} // namespace ColorMath
} // namespace kxengine
