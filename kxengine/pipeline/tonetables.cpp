// Highlight compression, shadow table, out-of-gamut clamp and tone table of
// the RGB stage; see tonetables.h.
#include "kxengine/pipeline/tonetables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/pipeline/rgbstagelookup.h"
#include "kxengine/pipeline/rgbstagepixelops.h"

namespace kxengine {

using namespace rgbstage;

namespace {

// Gives the multiplier for one channel, not the new value. NaN fails the first comparison and so
// reaches the code for values from 65535 up, not the table.
inline float highlightFactor(const LUTf& table, const HighlightCompression& hc, float c)
{
    if (c < 65535.f) {
        return table[c];
    }
    // Without compression the factor is the plain exposure 2^ec. Leaving here also keeps a k of 0
    // out of the division at the end.
    if (!(hc.k > 0.f)) {
        return hc.e;
    }
    float shifted = c + hc.s - 65536.f;
    // The last line divides by shifted, so an exact 0 is replaced by a tiny value; the quotient
    // there stays close to its limit, hc.e.
    if (shifted == 0.f) {
        shifted = 1e-6f;
    }
    float x = hc.e * shifted / hc.s * hc.k;
    // The logarithm needs an argument above 0, so x is held just above -1.
    if (x <= -1.f) {
        x = -0.999999f;
    }
    // With ec 1, hc 50 and ht 0, e is 2, k is 1 and s is 65535.9. A channel of 65536 then has
    // shifted 65535.9 and x 2, and its factor is ln 3, about 1.0986 instead of the uncompressed 2.
    return hc.s / (shifted * hc.k) * std::log(1.f + x);
}

} // namespace

HighlightCompression highlightCompressionFor(double ec, int hc, int ht)
{
    HighlightCompression out;
    out.e = static_cast<float>(std::pow(2.0, ec));
    // Positive compensation strengthens the compression: hc 50 gives k 0.5 at ec 0 and 1.0 at ec
    // 1. Zero or negative compensation leaves it at hc / 100.
    out.k = ec > 0.0 ? static_cast<float>(hc * (ec + 1.0) / 100.0) : static_cast<float>(hc / 100.0);
    // d is the input value that exposure lifts to 65536, or 65536 itself when the picture is not
    // brightened. With ec 1 and ht 100, d is 32768 and s is 65536 - 16384.1 = 49151.9.
    const double d = out.e > 1.f ? 65536.0 / out.e : 65536.0;
    out.s = static_cast<float>(65536.0 - (ht / 200.0 * d + 0.1));
    return out;
}

void compressHighlights(const LUTf& highlightTable, const HighlightCompression& hc, float& r, float& g, float& b)
{
    // All three factors are read before any channel changes. One shared multiplier keeps the
    // ratios between the channels, which separate factors would shift.
    const float fr = highlightFactor(highlightTable, hc, r);
    const float fg = highlightFactor(highlightTable, hc, g);
    const float fb = highlightFactor(highlightTable, hc, b);
    const float m = (fr + fg + fb) / 3.f;
    r *= m;
    g *= m;
    b *= m;
}

void compressHighlightsTile(const LUTf& highlightTable, const HighlightCompression& hc, float* r, float* g, float* b,
                            int width, int height, int stride)
{
    // Only a group lying wholly in 0 .. < 65535 takes the table path: below 0
    // the table's own clip rule applies, from 65535 up the compression curve.
    const auto below = [](vfloat v) { return (v >= F2V(0.f)) & (v < F2V(65535.f)); };
    forEachTilePixel(
        r, g, b, width, height, stride,
        [&](float& rr, float& gg, float& bb) { compressHighlights(highlightTable, hc, rr, gg, bb); },
        [&](vfloat& vr, vfloat& vg, vfloat& vb) {
            // Returning false hands the group to the per-pixel function above. A NaN lane fails
            // both comparisons and so goes that way too.
            if (!allLanes(below(vr) & below(vg) & below(vb))) {
                return false;
            }
            // The sum runs in the order red, green, blue and is then divided by 3, as in the
            // per-pixel form; another order could round differently.
            const vfloat m = (lookupInTable(highlightTable, vr) + lookupInTable(highlightTable, vg)
                              + lookupInTable(highlightTable, vb))
                             / F2V(3.f);
            vr *= m;
            vg *= m;
            vb *= m;
            return true;
        });
}

bool highlightCompressionIsIdentity(const LUTf& highlightTable, const HighlightCompression& hc)
{
    // An empty table must be refused here, since all_of over no entries would return true. With k
    // not above 0 the factor from 65535 up is e, so e has to be exactly 1 as well.
    if (hc.e != 1.f || hc.k > 0.f || highlightTable.getSize() == 0) {
        return false;
    }
    const float* data = highlightTable.data;
    return std::all_of(data, data + highlightTable.getSize(), [](float v) { return v == 1.f; });
}

void applyShadowTable(const LUTf& shadowTable, float& r, float& g, float& b)
{
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    // Only the table index is limited; the channels keep their full values, so a pixel above 65535
    // is scaled and not clipped here.
    const float s = lookupInTable(shadowTable, clampToRange(y));
    r *= s;
    g *= s;
    b *= s;
}

void applyShadowTableTile(const LUTf& shadowTable, float* r, float* g, float* b, int width, int height, int stride)
{
    forEachTilePixel(
        r, g, b, width, height, stride, [&](float& rr, float& gg, float& bb) { applyShadowTable(shadowTable, rr, gg, bb); },
        [&](vfloat& vr, vfloat& vg, vfloat& vb) {
            const vfloat y = F2V(0.299f) * vr + F2V(0.587f) * vg + F2V(0.114f) * vb;
            const vfloat s = lookupInTable(shadowTable, clampToRange(y));
            vr *= s;
            vg *= s;
            vb *= s;
            // No group is ever declined, because the limited index suits the table for any input.
            return true;
        });
}

void clampOutOfGamut(float& r, float& g, float& b)
{
    // Negatives go first, so the hue-stable clip receives none. NaN fails these comparisons and
    // stays as it is.
    r = r < 0.f ? 0.f : r;
    g = g < 0.f ? 0.f : g;
    b = b < 0.f ? 0.f : b;
    if (r > 65535.f || g > 65535.f || b > 65535.f) {
        clipRgbHueStable(r, g, b);
    }
}

void clampOutOfGamutTile(float* r, float* g, float* b, int width, int height, int stride)
{
    const vfloat zero = F2V(0.f);
    const vfloat top = F2V(65535.f);
    forEachTilePixel(
        r, g, b, width, height, stride, [](float& rr, float& gg, float& bb) { clampOutOfGamut(rr, gg, bb); },
        [&](vfloat& vr, vfloat& vg, vfloat& vb) {
            // Groups with a channel above the top go pixel by pixel.
            if (vanyTrue((vr > top) | (vg > top) | (vb > top))) {
                return false;
            }
            vr = vself(vr < zero, zero, vr);
            vg = vself(vg < zero, zero, vg);
            vb = vself(vb < zero, zero, vb);
            return true;
        });
}

int histogramShiftFor(unsigned size)
{
    int shift = 0;
    // Grows the shift while the next coarser binning still has at least size bins. For 256 it
    // stops at 8: 65536 >> 8 is 256, but 65536 >> 9 is only 128, and the highest index is 65535 >>
    // 8 = 255. The bound of 16 ends the loop for a size of 0.
    while (shift < 16 && (65536u >> (shift + 1)) >= size) {
        ++shift;
    }
    return shift;
}

void countToneTableInput(const ToneTableHistogram& histogram, float r, float g, float b)
{
    const LUTf& encode = ColorMath::srgbEncodeClipTable;
    const float y = encode[r] * histogram.weights[0] + encode[g] * histogram.weights[1]
                    + encode[b] * histogram.weights[2];
    // Limited before the conversion so that NaN and huge values stay defined.
    const int index = static_cast<int>(y > 0.f ? (y < 65535.f ? y : 65535.f) : 0.f) >> histogram.shift;
    LUT<unsigned>& counts = *histogram.counts;
    // This is a plain increment, so threads must not count into the same histogram at the same
    // time.
    ++counts[index];
}

void applyToneTable(const LUTf& toneTable, const ToneTableHistogram& histogram, float& r, float& g, float& b)
{
    // Counting comes first because the histogram describes the input of the table; pixels that are
    // left unchanged below are counted too.
    if (histogram.counts) {
        countToneTableInput(histogram, r, g, b);
    }
    // One channel in range is enough for all three to be looked up: 70000, 100, -5 reads the table
    // at 65535, 100 and 0.
    if (!inRange(r) && !inRange(g) && !inRange(b)) {
        return;
    }
    r = lookupInTable(toneTable, clampToRange(r));
    g = lookupInTable(toneTable, clampToRange(g));
    b = lookupInTable(toneTable, clampToRange(b));
}

void applyToneTableTile(const LUTf& toneTable, const ToneTableHistogram& histogram, float* r, float* g, float* b,
                        int width, int height, int stride)
{
    forEachTilePixel(
        r, g, b, width, height, stride,
        [&](float& rr, float& gg, float& bb) { applyToneTable(toneTable, histogram, rr, gg, bb); },
        [&](vfloat& vr, vfloat& vg, vfloat& vb) {
            // The lanes are counted while they still hold the input values, before the selects
            // below overwrite them.
            if (histogram.counts) {
                for (int k = 0; k < 4; ++k) {
                    countToneTableInput(histogram, vr[k], vg[k], vb[k]);
                }
            }
            // The mask is made from all three channels before any is written; computed later, it
            // would test table output instead of input.
            const vmask keep = ~(inRange(vr) | inRange(vg) | inRange(vb));
            // The lookup also runs for lanes that are kept, which the limited index allows, and
            // the select then restores their old value.
            vr = vself(keep, vr, lookupInTable(toneTable, clampToRange(vr)));
            vg = vself(keep, vg, lookupInTable(toneTable, clampToRange(vg)));
            vb = vself(keep, vb, lookupInTable(toneTable, clampToRange(vb)));
            return true;
        });
}

} // namespace kxengine
