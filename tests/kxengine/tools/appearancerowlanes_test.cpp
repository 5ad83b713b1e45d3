// The lane forms of the colour-appearance rows against their plain forms, bit
// for bit, at both lane widths: the forward row, the adjustments of every
// algorithm and curve mode, and the inverse row with and without the gamut
// fit, on awkward samples (zeros of both signs, negatives, NaN, infinities,
// subnormals, values far out of range) and row lengths that are no multiple
// of the lane count; and the lightness measure's four-lane weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/colorappearancesettings.h"
#include "kxengine/tools/appearanceadjustments.h"
#include "kxengine/tools/appearancerows.h"
#include "kxengine/tools/appearancesetup.h"
#include "kxengine/tools/histogramcount.h"

using namespace kxengine;

namespace {

// Stored Lab values are Lab units times this factor, so L 100 is held as 32768.
constexpr float kLab = 327.68f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kTiny = std::numeric_limits<float>::denorm_min();
const char* const kCorrelateNames[6] = {"J", "C", "h", "Q", "M", "s"};

class AppearanceRowLanes : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite, so each test body finds the
    // engine already initialised and builds only its own data.
    static void SetUpTestSuite() { initialiseEngine(); }
};

// The four-lane form is checked on any machine, the wider one only where the processor offers it.
// On a machine without AVX2 the tests still pass, but say nothing about the AVX2 code.
std::vector<LaneWidth> laneWidths()
{
    std::vector<LaneWidth> widths = {LaneWidth::Sse};
    if (avx2Available()) {
        widths.push_back(LaneWidth::Avx2);
    }
    return widths;
}

// Comparing the bits tells -0 from 0, which == takes for equal. The copy through memcpy avoids
// reading a float through an integer pointer, which the language leaves undefined.
std::uint32_t bitsOf(float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Counts (and reports the first few) samples whose bits differ. Any NaN
// matches any NaN: which of two NaN operands an instruction passes on (and
// so the sign of the NaN) follows the compiler's operand order, not the
// source.
int mismatches(const std::vector<float>& want, const std::vector<float>& got, const char* what)
{
    int n = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const bool same = bitsOf(want[i]) == bitsOf(got[i]) || (std::isnan(want[i]) && std::isnan(got[i]));
        // n counts each differing sample, but only the first four print, so one broken lane does
        // not flood the log. The increment sits behind !same and so leaves equal samples
        // uncounted.
        if (!same && n++ < 4) {
            ADD_FAILURE() << what << " at " << i << ": " << want[i] << " against " << got[i];
        }
    }
    return n;
}

// A deterministic spread of values in [lo, hi).
float spread(int i, float lo, float hi)
{
    // The unsigned product wraps modulo 2^32. Its upper 24 bits fit a float exactly and are
    // divided by 2^24, giving a fraction from 0 up to but not including 1. Index 0 gives lo, and
    // index 1 gives 10368889 / 16777216, about 0.618 of the way to hi. The same index gives the
    // same fraction in each call, so callers shift the index to get unrelated channels.
    const std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
    return lo + (hi - lo) * static_cast<float>(h >> 8) / 16777216.f;
}

const std::vector<float>& awkward()
{
    // The order matters: labSamples takes the entries up to index 10 (the last is -1e30) as they
    // are and scales the later ones to stored Lab units. A new special value belongs before 65535,
    // and the limit in labSamples must then move with it.
    static const std::vector<float> v = {0.f, -0.f, kNaN, kInf, -kInf, kTiny, -kTiny, 1e-30f, -1e-30f, 1e30f, -1e30f,
                                         65535.f, 65536.f, -1.f, 1.f, 100.f, 360.f, 8.6f, 74.f, 95.f, 355.f};
    return v;
}

// Row lengths: short, no multiple of 4 or 16, and long enough for both.
const int kLengths[] = {1, 3, 4, 15, 16, 17, 37, 4001};

// Lab rows: photo-like colours with the awkward values in each channel.
void labSamples(int count, std::vector<float>& L, std::vector<float>& a, std::vector<float>& b)
{
    L.resize(count);
    a.resize(count);
    b.resize(count);
    const std::vector<float>& odd = awkward();
    for (int i = 0; i < count; ++i) {
        // The shifts of 7001 and 9103 keep a and b from following L, since spread depends on the
        // index alone.
        L[i] = spread(i, -5.f, 110.f) * kLab;
        a[i] = spread(i + 7001, -140.f, 140.f) * kLab;
        b[i] = spread(i + 9103, -140.f, 140.f) * kLab;
        // In each run of 29 samples the first 21 get one awkward value and the last 8 stay
        // ordinary. The run number picks the channel: samples 0 to 28 change L, 29 to 57 change a,
        // 58 to 86 change b, and then it starts again with L. A row of 37 therefore reaches only
        // the first 8 awkward values in a, and it takes the row of 4001 to see them all in each
        // channel.
        const int k = i % 29;
        if (k < static_cast<int>(odd.size())) {
            float* channel[] = {L.data(), a.data(), b.data()};
            // Past index 10 the entries are plain numbers meant in Lab units, so 100 becomes
            // 32768. The earlier ones are stored raw, which keeps the smallest subnormal a
            // subnormal.
            channel[(i / 29) % 3][i] = odd[k] * (k > 10 ? kLab : 1.f);
        }
    }
}

// The two setters derive the remaining fields from these few numbers, and the tests read such
// derived fields as scene.Wh and scene.FLpow025. Scene and viewing differ in white (D65 against
// D50), background, surround and adaptation, so the forward and inverse rows run on different
// constants. appendWhiteGreys repeats the viewing numbers and must change with them.
struct Conditions {
    AppearanceScene scene;
    AppearanceViewing viewing;
    Conditions()
    {
        const float sceneWhite[3] = {95.04f, 100.f, 108.88f};
        const float viewingWhite[3] = {96.42f, 100.f, 82.49f};
        setSceneConditions(scene, 18.f, 2.f, 0.69f, 1.f, 2000.f, sceneWhite);
        setViewingConditions(viewing, 20.f, 2.f, 0.59f, 0.9f, 16.f, viewingWhite);
    }
};

TEST_F(AppearanceRowLanes, ForwardRowGivesThePlainBits)
{
    const Conditions k;
    for (const int count : kLengths) {
        std::vector<float> L, a, b;
        labSamples(count, L, a, b);
        std::vector<std::vector<float>> want(6, std::vector<float>(count));
        // The plain row is computed once for each length and serves as the reference for both lane
        // widths.
        correlatesFromLabRowPlain(k.scene, L.data(), a.data(), b.data(), count, want[0].data(), want[1].data(),
                                  want[2].data(), want[3].data(), want[4].data(), want[5].data());
        for (const LaneWidth width : laneWidths()) {
            SCOPED_TRACE(testing::Message() << "count " << count << " width " << static_cast<int>(width));
            // Fresh rows for each width start at 0, so samples a lane form leaves out cannot pass
            // on results left by the width before.
            std::vector<std::vector<float>> got(6, std::vector<float>(count));
            correlatesFromLabRow(k.scene, L.data(), a.data(), b.data(), count, got[0].data(), got[1].data(),
                                 got[2].data(), got[3].data(), got[4].data(), got[5].data(), width);
            for (int c = 0; c < 6; ++c) {
                EXPECT_EQ(mismatches(want[c], got[c], kCorrelateNames[c]), 0);
            }
        }
    }
}

// Correlate rows: sweeps over each correlate's range (strides apart, so the
// six meet in many combinations) past both ends, then the awkward values in
// each of the six.
std::vector<std::vector<float>> correlateSamples(const AppearanceScene& scene, int count)
{
    // The tops lie past the usual ranges. Hue runs from -5 to 365, across both ends of the circle.
    // Brightness goes to 1.15 times the white's. Colourfulness is chroma times FLpow025 in the
    // model, so its top is chroma's 160 scaled the same way.
    const float top[6] = {112.f, 160.f, 365.f, 1.15f * scene.Wh, 160.f * scene.FLpow025, 160.f};
    std::vector<std::vector<float>> rows(6, std::vector<float>(count));
    for (int c = 0; c < 6; ++c) {
        for (int i = 0; i < count; ++i) {
            rows[c][i] = spread(i + 1013 * c, c == 2 ? -5.f : -1.f, top[c]);
        }
    }
    const std::vector<float>& odd = awkward();
    // Every third sample has one correlate replaced while its other five keep their swept values.
    // At i = 21, for example, k is 7 and the row is 3, so Q becomes 1e-30.
    for (int i = 0; i < count; i += 3) {
        const int k = (i / 3) % static_cast<int>(odd.size());
        rows[(i / 7) % 6][i] = odd[k];
    }
    // Brightness about the white's, where the combined algorithm's lightness
    // reaches the top of its table.
    for (int i = 2; i < count; i += 13) {
        // The factor climbs from 0.998 in steps of 0.00002 and passes 1 where i % 150 is 100,
        // ending near 1.001, so the samples lie on both sides of the white's brightness. This loop
        // must come after the awkward values, or they could replace some of these.
        rows[3][i] = scene.Wh * (0.998f + 0.00002f * static_cast<float>(i % 150));
    }
    return rows;
}

// Curves of 65536 entries: one that bends up, one lowered to 0 at the dark end.
LUTf bentCurve()
{
    // With flags 0 neither clip flag is set, whereas loweredCurve sets both, so lookups past the
    // table ends are compared under either setting.
    LUTf t(65536, 0);
    for (int i = 0; i < 65536; ++i) {
        const float x = static_cast<float>(i);
        // The sine term grows with x, lifting the lower half and pulling down the upper half. A
        // quarter of the way up it adds about 2250, and at three quarters it takes off about 6750.
        // Both ends stay in place.
        t[i] = x + 9000.f * std::sin(x / 65535.f * 6.2831853f) * (x / 65535.f);
    }
    return t;
}

LUTf loweredCurve()
{
    LUTf t(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        // Entries up to 8181 are 0, as 1.1 * 8181 is still below 9000. The last entry is about
        // 63088, so this curve does not reach the top of the range.
        t[i] = std::max(0.f, 1.1f * static_cast<float>(i) - 9000.f);
    }
    return t;
}

// AppearanceAdjustments keeps pointers to these tables, so a Tables object has to outlive the
// adjustments that use it.
struct Tables {
    LUTf curveJ{32768, LUT_CLIP_ABOVE};
    LUTf curveQ{32768, LUT_CLIP_ABOVE};
    LUTf raised = bentCurve();
    LUTf lowered = loweredCurve();
    Tables()
    {
        for (int i = 0; i < 32768; ++i) {
            const float x = static_cast<float>(i) / 32767.f;
            // The table maps its index range to lightness 0 to 100 with a lift in between: halfway
            // along it gives about 57.4 instead of 50.
            curveJ[i] = 100.f * std::pow(x, 0.8f);
            // A few zeros (the brightness divisor's guard), the ends kept.
            curveQ[i] = i < 40 ? 0.f : static_cast<float>(i) * (1.f + 0.4f * x * (1.f - x));
        }
    }
};

// Algorithm 0 works with chroma, 1 with saturation, 2 with colourfulness and 3 with all of them.
// The cases for 0 to 2 set only their own slider beside the skin protection.
struct SliderCase {
    int algorithm;
    double chroma, saturation, colourfulness, hueRotation, skin;
};

TEST_F(AppearanceRowLanes, AdjustmentsGiveThePlainBitsForEveryAlgorithmAndCurveMode)
{
    // Each slider case meets each curve case at two lengths. The reference comes from the scalar
    // adjustAppearance, one sample at a time, and the row form must give the same bits.
    const Conditions k;
    const Tables t;
    const SliderCase sliders[] = {
        {3, 0, 0, 0, 0, 0},         {3, 40, 30, 25, -20, 50},    {3, -100, -100, -100, 30, 0},
        {3, 100, 100, 100, 180, 100}, {0, 60, 0, 0, 0, 30},      {0, -40, 0, 0, 0, 0},
        {1, 0, 70, 0, 0, 20},       {1, 0, -100, 0, 0, 100},     {2, 0, 0, 45, 0, 40},
        {2, 0, 0, 100, 0, 0},
    };
    struct CurveCase {
        // c1 to c3 say whether a curve is set at all, and a false one becomes a null pointer. m1
        // to m3 are the modes, where the cases use 0 and 1 for the first two curves and 0 to 2 for
        // the third.
        bool c1, c2, c3;
        int m1, m2, m3;
    };
    const CurveCase curves[] = {
        {false, false, false, 0, 0, 0}, {true, true, true, 0, 0, 0}, {true, true, true, 1, 1, 1},
        {true, true, true, 0, 1, 2},    {false, true, true, 1, 1, 0}, {true, false, true, 1, 0, 2},
        {false, true, false, 0, 1, 0},
    };
    for (const SliderCase& sc : sliders) {
        ColorAppearanceSettings group;
        group.Chroma = sc.chroma;
        group.Saturation = sc.saturation;
        group.Colorfulness = sc.colourfulness;
        group.HueRotation = sc.hueRotation;
        group.SkinProtection = sc.skin;
        for (const CurveCase& cc : curves) {
            AppearanceAdjustments p;
            setAppearanceSliders(p, group, sc.algorithm);
            setAppearanceScene(p, k.scene.Wh, k.scene.Aw, k.scene.c, k.scene.FLpow025);
            p.curveJ = &t.curveJ;
            p.curveQ = &t.curveQ;
            // Curves 1 and 3 share the table without clip flags and curve 2 has the clipped one,
            // so a single case can mix both kinds of lookup.
            p.curve1 = cc.c1 ? &t.raised : nullptr;
            p.curve2 = cc.c2 ? &t.lowered : nullptr;
            p.curve3 = cc.c3 ? &t.raised : nullptr;
            p.mode1 = cc.m1;
            p.mode2 = cc.m2;
            p.mode3 = cc.m3;
            // Both lengths are a multiple of 16 plus one, which leaves a single sample after the
            // full blocks at either lane width.
            for (const int count : {17, 4001}) {
                const std::vector<std::vector<float>> in = correlateSamples(k.scene, count);
                std::vector<std::vector<float>> want(6, std::vector<float>(count));
                for (int x = 0; x < count; ++x) {
                    const AppearanceCorrelates r =
                        adjustAppearance(p, {in[0][x], in[1][x], in[2][x], in[3][x], in[4][x], in[5][x]});
                    // The order J, C, h, Q, M, s is shared by the input rows, the output rows and
                    // kCorrelateNames. Changing it in one place would compare the wrong
                    // correlates.
                    const float values[6] = {r.J, r.C, r.h, r.Q, r.M, r.s};
                    for (int c = 0; c < 6; ++c) {
                        want[c][x] = values[c];
                    }
                }
                const float* const inRows[6] = {in[0].data(), in[1].data(), in[2].data(),
                                                in[3].data(), in[4].data(), in[5].data()};
                for (const LaneWidth width : laneWidths()) {
                    SCOPED_TRACE(testing::Message() << "algorithm " << sc.algorithm << " chroma " << sc.chroma
                                                    << " skin " << sc.skin << " curves " << cc.c1 << cc.c2 << cc.c3
                                                    << " modes " << cc.m1 << cc.m2 << cc.m3 << " count " << count
                                                    << " width " << static_cast<int>(width));
                    std::vector<std::vector<float>> got(6, std::vector<float>(count));
                    float* const outRows[6] = {got[0].data(), got[1].data(), got[2].data(),
                                               got[3].data(), got[4].data(), got[5].data()};
                    // Output goes to rows of its own, so the input is still intact for the next
                    // width.
                    adjustAppearanceRow(p, inRows, outRows, count, width);
                    for (int c = 0; c < 6; ++c) {
                        EXPECT_EQ(mismatches(want[c], got[c], kCorrelateNames[c]), 0);
                    }
                }
            }
        }
    }
}

// Greys just below and at the white under the viewing conditions, whose XYZ
// come back in the top segment of the Lab tables.
void appendWhiteGreys(const Conditions& k, std::vector<std::vector<float>>& rows)
{
    // These numbers repeat the viewing side of Conditions, and the white is read back from it.
    // Only with matching conditions does the inverse row bring each grey back to about the
    // lightness it started from.
    AppearanceScene viewingScene;
    const float white[3] = {k.viewing.Xw, k.viewing.Yw, k.viewing.Zw};
    setSceneConditions(viewingScene, 20.f, 2.f, 0.59f, 0.9f, 16.f, white);
    constexpr int n = 1024;
    std::vector<float> L(n), a(n, 0.f), b(n, 0.f);
    for (int i = 0; i < n; ++i) {
        // L falls from 32768.5 in steps of 0.01 to about 32758.3. It equals the white's 32768 at i
        // = 50, so the first fifty greys lie just above white.
        L[i] = 32768.5f - 0.01f * static_cast<float>(i);
    }
    std::vector<std::vector<float>> greys(6, std::vector<float>(n));
    correlatesFromLabRowPlain(viewingScene, L.data(), a.data(), b.data(), n, greys[0].data(), greys[1].data(),
                              greys[2].data(), greys[3].data(), greys[4].data(), greys[5].data());
    // All six rows grow together although the inverse row reads only J, C and h, so the set keeps
    // one common length.
    for (int c = 0; c < 6; ++c) {
        rows[c].insert(rows[c].end(), greys[c].begin(), greys[c].end());
    }
}

TEST_F(AppearanceRowLanes, InverseRowGivesThePlainBitsWithAndWithoutTheGamutFit)
{
    const Conditions k;
    // XYZ (D50) to sRGB and to a wide space: many colours leave the first,
    // few the second.
    const float narrow[3][3] = {{3.1338561f, -1.6168667f, -0.4906146f},
                                {-0.9787684f, 1.9161415f, 0.0334540f},
                                {0.0719453f, -0.2289914f, 1.4052427f}};
    const float wide[3][3] = {{1.3459433f, -0.2556075f, -0.0511118f},
                              {-0.5445989f, 1.5081673f, 0.0205351f},
                              {0.f, 0.f, 1.2118128f}};
    for (const bool fit : {false, true}) {
        for (const bool highlight : {false, true}) {
            // The loop holds pointers to whole 3 by 3 arrays, so no matrix decays to a row pointer
            // and the copy below reads all nine numbers.
            for (const auto* matrix : {&narrow, &wide}) {
                AppearanceGamut gamut;
                gamut.fit = fit;
                gamut.highlight = highlight;
                std::memcpy(gamut.xyzToWorking, *matrix, sizeof gamut.xyzToWorking);
                for (const int count : kLengths) {
                    std::vector<std::vector<float>> in = correlateSamples(k.scene, count);
                    // The greys make the longest row 4001 + 1024 = 5025 samples, again one more
                    // than a multiple of 16. Later sizes and calls must use total, not count.
                    if (count > 1000) {
                        appendWhiteGreys(k, in);
                    }
                    const int total = static_cast<int>(in[0].size());
                    // The one scratch buffer, three values a sample, goes to the plain form and
                    // then to each lane form with the last call's contents still in it. A form
                    // that read scratch before writing it could give different bits here.
                    std::vector<float> wantL(total), wantA(total), wantB(total), scratch(3 * total);
                    labFromCorrelatesRowPlain(k.viewing, gamut, in[0].data(), in[1].data(), in[2].data(), total,
                                              wantL.data(), wantA.data(), wantB.data(), scratch.data());
                    for (const LaneWidth width : laneWidths()) {
                        SCOPED_TRACE(testing::Message() << "fit " << fit << " highlight " << highlight << " count "
                                                        << total << " width " << static_cast<int>(width));
                        std::vector<float> L(total), a(total), b(total);
                        labFromCorrelatesRow(k.viewing, gamut, in[0].data(), in[1].data(), in[2].data(), total,
                                             L.data(), a.data(), b.data(), scratch.data(), width);
                        EXPECT_EQ(mismatches(wantL, L, "L"), 0);
                        EXPECT_EQ(mismatches(wantA, a, "a"), 0);
                        EXPECT_EQ(mismatches(wantB, b, "b"), 0);
                    }
                }
            }
        }
    }
}

} // namespace

TEST_F(AppearanceRowLanes, LightnessMeasureCountsAsThePlainWeights)
{
    // Widths 1, 5 and 13 leave one pixel over after groups of four, and 64 leaves none.
    for (const int width : {1, 5, 13, 64}) {
        LabPlanes lab(width, 3);
        const std::vector<float>& odd = awkward();
        for (int i = 0; i < 3 * width; ++i) {
            // Indexing from row 0 up to 3 * width walks all three rows, which relies on the rows
            // lying one after another without padding. Every fourth sample is awkward. As 4 and 21
            // share no factor, the whole list comes round within 84 samples, which only width 64
            // has.
            lab.L[0][i] = i % 4 == 3 ? odd[i % odd.size()] * kLab : spread(i, -3.f, 105.f) * kLab;
        }
        // Every band edge, exactly and a hair above.
        for (int i = 0; i < width && i < 18; ++i) {
            // Each pair of pixels takes one edge from 10 to 90: pixel 0 is exactly 10, pixel 1 the
            // next float above it, pixel 2 exactly 20. This overwrites part of the middle row, so
            // it must follow the general fill. Only width 64 reaches the edge at 90.
            const float edge = 10.f * static_cast<float>(i / 2 + 1) * kLab;
            lab.L[1][i] = i % 2 ? std::nextafter(edge, kInf) : edge;
        }
        LUTu wantL(32768, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true), wantQ(32768, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
        double sum = 0.0;
        for (int i = 0; i < 3 * width; ++i) {
            const float l = lab.L[0][i];
            const float weighted = l * appearanceLightnessWeight(l / 327.68f);
            countInto(wantL, weighted);
            // Brightness is the square root of lightness on the same 32768 scale, so 8192 counts
            // at 16384. Written as > 0, the test sends NaN as well as negative values to 0 before
            // the root.
            countInto(wantQ, weighted > 0.f ? std::sqrt(weighted / 32768.f) * 32768.f : 0.f);
            sum += weighted;
        }
        LUTu gotL(32768, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true), gotQ(32768, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
        const float mean = measureAppearanceLightness(lab, gotL, gotQ);
        // The sum is kept and divided in double and rounded to float once at the end. Rounding
        // earlier could change the last bit, which this comparison would notice.
        EXPECT_EQ(bitsOf(mean), bitsOf(static_cast<float>(sum / (3.0 * width) / 327.68))) << width;
        for (int bin = 0; bin < 32768; ++bin) {
            // ASSERT ends the test at the first wrong bin, where EXPECT could report thousands of
            // them.
            ASSERT_EQ(gotL[bin], wantL[bin]) << width << " lightness bin " << bin;
            ASSERT_EQ(gotQ[bin], wantQ[bin]) << width << " brightness bin " << bin;
        }
    }
}
