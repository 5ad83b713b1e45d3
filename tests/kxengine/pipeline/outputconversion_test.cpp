// Output conversion: the window rule, the formula path against a
// double-precision sRGB reference, a file-profile path, and the byte formula.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/image8.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/pipeline/outputconversion.h"
#include "support/lanetestvalues.h"

using namespace kxengine;

namespace {

// Holds either L, a, b or red, green, blue, in that order.
struct Triple {
    double a, b, c;
};

double cieFInverse(double f)
{
    return f > 6.0 / 29.0 ? f * f * f : (116.0 * f - 16.0) * 27.0 / 24389.0;
}

// Lab (engine units) to linear sRGB 0..65535 through D50 XYZ, in double.
Triple referenceLinearSrgb(const Triple& lab)
{
    // With a = b = 0 all three f values are equal, so a neutral Lab colour gives XYZ in the
    // proportions of the D50 white.
    const double fy = (lab.a / 327.68 + 16.0) / 116.0;
    const double x = 65535.0 * 0.9642 * cieFInverse(fy + lab.b / 327.68 / 500.0);
    const double y = 65535.0 * cieFInverse(fy);
    const double z = 65535.0 * 0.8249 * cieFInverse(fy - lab.c / 327.68 / 200.0);
    // For white the red row adds up to about 1.0001, slightly above full scale, so the encoders
    // have to clamp before they apply the curve.
    return {3.1338561 * x - 1.6168667 * y - 0.4906146 * z, -0.9787684 * x + 1.9161415 * y + 0.033454 * z,
            0.0719453 * x - 0.2289914 * y + 1.4052427 * z};
}

// The engine's sRGB-style curve, 0..65535 in and out, clamped first.
double engineEncode(double v)
{
    const double t = std::fmin(std::fmax(v / 65535.0, 0.0), 1.0);
    // The two pieces meet near 0.0393: 12.9231 × 0.00304 is 0.03929, and the power branch gives
    // the same to about four decimals.
    return 65535.0 * (t <= 0.00304 ? 12.9231 * t : 1.055 * std::pow(t, 1.0 / 2.4) - 0.055);
}

// The published sRGB curve, for a transform into Little CMS's sRGB profile.
double publishedEncode(double v)
{
    const double t = std::fmin(std::fmax(v / 65535.0, 0.0), 1.0);
    // Its constants differ slightly from those of engineEncode, so each output path is held
    // against the curve it really uses.
    return 65535.0 * (t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1.0 / 2.4) - 0.055);
}

// Black and white must stay at indices 0 and 1, where a test looks for its anchor points. 1000
// lies below L* = 8 and takes the linear branch, and the last two are saturated enough to leave
// the sRGB gamut. Ten entries make two groups of four and a tail of two.
const std::vector<Triple> labSamples = {
    {0, 0, 0},           {32768, 0, 0},       {16384, 0, 0},         {1000, 0, 0},
    {20000, 5000, -6000}, {25000, -8000, 9000}, {30000, 3000, 1000},   {12000, 1500, -2500},
    {18000, 30000, 0},   {10000, 0, -30000},
};

// Repeats the same samples in each row, so column i holds sample i whatever the row.
LabPlanes labOf(const std::vector<Triple>& values, int rows = 1)
{
    LabPlanes lab(int(values.size()), rows);
    for (int y = 0; y < rows; ++y) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            lab.L[y][i] = float(values[i].a);
            lab.a[y][i] = float(values[i].b);
            lab.b[y][i] = float(values[i].c);
        }
    }
    return lab;
}

class OutputConversion : public ::testing::Test {
protected:
    // Both the engine's conversions and the reference forms in this suite read these tables, so
    // they are filled before the first test.
    static void SetUpTestSuite() { ColorMath::initTables(); }
    ImageOps ops{nullptr};
    ColorManagementSettings cm;
};

} // namespace

TEST_F(OutputConversion, WindowIsMovedInsideAndShortened)
{
    // wantW and wantH are the size of the result, and originX and originY the picture position its
    // first pixel must come from.
    struct Case {
        const char* name;
        int x, y, w, h;
        int wantW, wantH, originX, originY;
    };
    // A negative origin moves to 0 and the window keeps its size: 5 × 4 at (−3, −2) stays 5 × 4
    // and is not cut to 2 × 2. Only then is it shortened to what remains, so 10 × 10 at (6, 4)
    // becomes 10 − 6 = 4 by 6 − 4 = 2.
    const Case cases[] = {
        {"whole picture", 0, 0, 10, 6, 10, 6, 0, 0},
        {"inner window", 2, 1, 5, 3, 5, 3, 2, 1},
        {"past right and bottom", 6, 4, 10, 10, 4, 2, 6, 4},
        {"negative origin keeps the size", -3, -2, 5, 4, 5, 4, 0, 0},
        {"negative origin then shortened", -3, -2, 20, 20, 10, 6, 0, 0},
        {"outside the picture", 12, 0, 4, 4, 0, 4, 0, 0},
    };
    LabPlanes lab(10, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            lab.L[y][x] = float(1000 * x + 100 * y);  // every pixel differs
            lab.a[y][x] = 0.f;
            lab.b[y][x] = 0.f;
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller owns the returned image, so it goes straight into a unique_ptr.
        std::unique_ptr<Imagefloat> out(ops.labToOutputImage(&lab, c.x, c.y, c.w, c.h, cm));
        if (c.wantW == 0) {
            // A window starting right of the picture leaves no columns. The width may be zero or
            // negative, so callers have to test for both.
            EXPECT_LE(out->getWidth(), 0);
            continue;
        }
        // Stops before the loops below, which index the result by the expected size.
        ASSERT_EQ(out->getWidth(), c.wantW);
        ASSERT_EQ(out->getHeight(), c.wantH);
        // A render of the full picture serves as reference: a windowed pixel must equal the one at
        // its shifted position here.
        std::unique_ptr<Imagefloat> whole(ops.labToOutputImage(&lab, 0, 0, 10, 6, cm));
        for (int j = 0; j < c.wantH; ++j) {
            for (int i = 0; i < c.wantW; ++i) {
                // Neighbours differ by hundreds; the tolerance covers the
                // four-pixel path versus the tail.
                EXPECT_NEAR(out->g(j, i), whole->g(c.originY + j, c.originX + i), 0.05f);
            }
        }
    }
}

TEST_F(OutputConversion, DefaultNameGivesTheSrgbEncodingOfD50Lab)
{
    LabPlanes lab = labOf(labSamples);
    std::unique_ptr<Imagefloat> out(ops.labToOutputImage(&lab, 0, 0, lab.width, 1, cm));
    ASSERT_EQ(out->getWidth(), lab.width);
    for (std::size_t i = 0; i < labSamples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        const Triple lin = referenceLinearSrgb(labSamples[i]);
        // The limit is 2 units out of 65535, well below one step of an 8-bit output. Samples
        // outside the gamut are included, since engineEncode clamps them in the same way.
        EXPECT_NEAR(out->r(0, int(i)), engineEncode(lin.a), 2.0);
        EXPECT_NEAR(out->g(0, int(i)), engineEncode(lin.b), 2.0);
        EXPECT_NEAR(out->b(0, int(i)), engineEncode(lin.c), 2.0);
    }
    // The Part's two anchor points.
    EXPECT_EQ(out->r(0, 0), 0.f);
    EXPECT_EQ(out->g(0, 0), 0.f);
    EXPECT_EQ(out->b(0, 0), 0.f);
    for (auto channel : {&Imagefloat::r, &Imagefloat::g, &Imagefloat::b}) {
        // 65.535 is 0.1 percent of full scale.
        EXPECT_NEAR((out.get()->*channel)(0, 1), 65535.f, 65.535f);
    }
}

TEST_F(OutputConversion, OutOfGamutIsClampedPerChannel)
{
    // Very saturated colours: some linear channels fall below 0 or above 65535.
    LabPlanes lab = labOf({{18000, 30000, 0}, {10000, 0, -30000}, {32000, -20000, 30000}, {36000, 0, 0}});
    // Four pixels form exactly one group, so this covers the clamp of the four-pixel path.
    std::unique_ptr<Imagefloat> out(ops.labToOutputImage(&lab, 0, 0, 4, 1, cm));
    for (int i = 0; i < 4; ++i) {
        for (auto channel : {&Imagefloat::r, &Imagefloat::g, &Imagefloat::b}) {
            const float v = (out.get()->*channel)(0, i);
            EXPECT_GE(v, 0.f);
            EXPECT_LE(v, 65535.f);
        }
    }
    EXPECT_EQ(out->g(0, 0), 0.f);      // magenta: no green
    EXPECT_EQ(out->r(0, 3), 65535.f);  // above white
}

TEST_F(OutputConversion, FourPixelPathEqualsRowTail)
{
    // Width 9: two four-pixel groups and one tail pixel; each column holds
    // the same value in every row, so comparing columns across groups works.
    const std::vector<Triple> row = {{20000, 5000, -6000}, {1000, 200, -300}, {30000, -9000, 8000},
                                     {5000, 0, 0},         {20000, 5000, -6000}, {1000, 200, -300},
                                     {30000, -9000, 8000}, {5000, 0, 0},         {20000, 5000, -6000}};
    LabPlanes lab = labOf(row, 2);
    std::unique_ptr<Imagefloat> out(ops.labToOutputImage(&lab, 0, 0, 9, 2, cm));
    for (int x = 0; x < 8; ++x) {
        const int tail = x % 4 == 0 ? 8 : x;  // column 8 is the tail
        for (auto channel : {&Imagefloat::r, &Imagefloat::g, &Imagefloat::b}) {
            EXPECT_NEAR((out.get()->*channel)(1, x), (out.get()->*channel)(1, tail), 0.02f);
        }
    }
}

TEST_F(OutputConversion, FileProfileGoesThroughLittleCms)
{
    // The engine's own sRGB profile is written out and read back as a file, so the result can be
    // predicted while the request still takes the profile path.
    const std::string bytes = ICCStore::profileToBytes(ICCStore::instance()->srgbProfile());
    ASSERT_FALSE(bytes.empty());
    const std::string path = ::testing::TempDir() + "outconv_srgb.icc";
    {
        // Binary mode matters: a text stream may change line-end bytes and damage the profile. The
        // inner block closes the file before the conversion opens it.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The file: prefix is what marks the name as a path to a profile and not as one of the
    // built-in names.
    cm.OutputProfile = "file:" + path;
    cm.OutputIntent = INTENT_RELATIVE_COLORIMETRIC;
    // The colours stay inside the gamut, so differences in how a profile transform and the formula
    // clip cannot enter the comparison.
    const std::vector<Triple> inGamut = {{32768, 0, 0}, {16384, 0, 0}, {20000, 3000, -4000}, {27000, -2000, 5000}};
    LabPlanes lab = labOf(inGamut);
    std::unique_ptr<Imagefloat> out(ops.labToOutputImage(&lab, 0, 0, lab.width, 1, cm));
    ASSERT_EQ(out->getWidth(), lab.width);
    for (std::size_t i = 0; i < inGamut.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        const Triple lin = referenceLinearSrgb(inGamut[i]);
        // 0.3 % of full scale: the profile's own matrix and curve are rounded.
        EXPECT_NEAR(out->r(0, int(i)), publishedEncode(lin.a), 200.0);
        EXPECT_NEAR(out->g(0, int(i)), publishedEncode(lin.b), 200.0);
        EXPECT_NEAR(out->b(0, int(i)), publishedEncode(lin.c), 200.0);
    }

    std::unique_ptr<Image8> bytes8(labToImage8(&lab, 0, 0, lab.width, 1, cm, false));
    ASSERT_EQ(bytes8->getWidth(), lab.width);
    for (int i = 0; i < lab.width; ++i) {
        // 65535 / 257 is 255, so the division brings the 16-bit scale down to bytes. One step of
        // tolerance allows the two images to round separately.
        EXPECT_NEAR(bytes8->r(0, i), out->r(0, i) / 257.0, 1.0);
        EXPECT_NEAR(bytes8->b(0, i), out->b(0, i) / 257.0, 1.0);
    }
    // Removed only after both conversions, since each of them is given the path through cm.
    std::remove(path.c_str());
}

TEST_F(OutputConversion, ByteFormulaAtTheNamedPoints)
{
    struct Case {
        const char* name;
        double sample;  // c × 65535
        int expected;
    };
    // One byte step is 257 units. Half of full scale is 127.5 steps and must come out as 127,
    // while 32896 is exactly 128 × 257. 128 units are 0.498 of a step and give 0.
    const Case cases[] = {
        {"full scale", 65535.0, 255},   {"above full scale", 131070.0, 255}, {"zero", 0.0, 0},
        {"negative", -500.0, 0},        {"half minus", 32767.5, 127},        {"half plus", 32896.0, 128},
        {"one step", 257.0, 1},         {"just below one step", 128.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(outputByteFromUnit(float(c.sample / 65535.0))), c.expected);
    }
    // Needs a rule of its own, because converting a NaN to an integer is undefined in C++.
    EXPECT_EQ(int(outputByteFromUnit(std::numeric_limits<float>::quiet_NaN())), 0);
    // The reduction is round(u / 257) over the whole 16-bit range.
    for (int u = 0; u <= 65535; ++u) {
        // 257 is odd, so u / 257 never falls exactly between two bytes and the way lround treats
        // ties has no influence.
        ASSERT_EQ(int(outputByteFromSample(u)), int(std::lround(u / 257.0))) << u;
    }
}

TEST_F(OutputConversion, Image8WithoutProfileUsesTheSrgbMatrixAndCurve)
{
    LabPlanes lab = labOf(labSamples);
    // The window rule applies here too: the origin −1 moves to 0 and the width 100 is shortened to
    // the ten samples.
    std::unique_ptr<Image8> out(labToImage8(&lab, -1, 0, 100, 1, cm, true));
    ASSERT_EQ(out->getWidth(), lab.width);
    for (std::size_t i = 0; i < labSamples.size(); ++i) {
        const Triple lin = referenceLinearSrgb(labSamples[i]);
        // Rounding to a byte accounts for 0.5; the remaining 0.01 is all the conversion itself may
        // be off.
        EXPECT_NEAR(out->r(0, int(i)), engineEncode(lin.a) / 257.0, 0.51) << i;
        EXPECT_NEAR(out->g(0, int(i)), engineEncode(lin.b) / 257.0, 0.51) << i;
        EXPECT_NEAR(out->b(0, int(i)), engineEncode(lin.c) / 257.0, 0.51) << i;
    }
}

namespace {

// The four-pixel form written out for one pixel: xyzFromLabVec's float
// operations, the single-precision matrix, the clamp to 0 … 65535 (NaN to
// the top) and the 4-lane lookup, which interpolates the last segment.
float groupEncode(float v)
{
    // The form of the comparison matters: it is false for NaN, so NaN becomes 65535. Written as v
    // > 65535 ? 65535 : v, it would let NaN through.
    const float below = v < 65535.f ? v : 65535.f;
    const float c = 0.f > below ? 0.f : below;
    const LUTf& t = ColorMath::srgbEncodeClipTable;
    // Only the index is capped, while the fraction below still uses the full c. Values beyond the
    // cap therefore continue along the last segment instead of stopping at its start, and entry i
    // + 1 has to exist.
    const int i = static_cast<int>(c < t.maxIndexF ? c : t.maxIndexF);
    return t.data[i] + (c - static_cast<float>(i)) * (t.data[i + 1] - t.data[i]);
}

// The order of operations and the float type of each constant are part of the expected result.
// Float arithmetic is not associative, so even an equivalent rearrangement could change the last
// bit and fail the comparison.
void groupPixel(float L, float a, float b, float out[3])
{
    using namespace ColorMath;
    const auto inverse = [](float t) { return t > inverseFBoundary ? t * t * t : (116.f * t - 16.f) * inverseKappaF; };
    const float lStar = L / labScale;
    const float fy = oneOver116 * lStar + sixteenOver116;
    const float fx = (a / labScale) * oneOver500 + fy;
    const float fz = fy - (b / labScale) * oneOver200;
    const float x = inverse(fx) * 65535.f * d50WhiteX;
    const float z = inverse(fz) * 65535.f * d50WhiteZ;
    // Y is chosen by L* itself and not by the inverse function used for X and Z. Near the boundary
    // the two tests could pick different branches, so this has to follow the engine's form.
    const float y = lStar > lightnessBoundary ? fy * fy * fy * 65535.f : lStar * 65535.f / kappaF;
    // The f suffixes keep the matrix in single precision. The tail uses double here, which is why
    // the two kinds of pixel need separate references.
    out[0] = groupEncode(3.1338561f * x - 1.6168667f * y - 0.4906146f * z);
    out[1] = groupEncode(-0.9787684f * x + 1.9161415f * y + 0.033454f * z);
    out[2] = groupEncode(0.0719453f * x - 0.2289914f * y + 1.4052427f * z);
}

// The tail's scalar form: double-precision matrix, the scalar lookup.
void tailPixel(float L, float a, float b, float out[3])
{
    float x, y, z, rgb[3];
    // Calls the engine's scalar functions instead of repeating them, so this form checks that the
    // row function's tail agrees with them.
    ColorMath::xyzFromLab(L, a, b, x, y, z);
    ColorMath::srgbFromXyzD50(x, y, z, rgb[0], rgb[1], rgb[2]);
    for (int c = 0; c < 3; ++c) {
        // NaN fails both comparisons and reaches the table lookup unchanged, whereas groupEncode
        // turns it into 65535.
        const float v = rgb[c] < 0.f ? 0.f : (rgb[c] > 65535.f ? 65535.f : rgb[c]);
        out[c] = ColorMath::srgbEncodeClipTable[v];
    }
}

} // namespace

TEST_F(OutputConversion, FormulaRowLanesGiveTheirPixelFormsBits)
{
    std::vector<float> special = lanetest::awkwardSamples();
    // 2621.44 is 8 × 327.68, the joint of the two lightness branches, and 2621.5 lies just above
    // it. The others cover negative L, exact white, and values beyond the usual range on both
    // sides.
    special.insert(special.end(), {-500.f, 2621.44f, 2621.5f, 32768.f, 40000.f, -40000.f});
    const unsigned kinds = static_cast<unsigned>(special.size());
    std::vector<LaneWidth> widths{LaneWidth::Sse};
    // The wider form is tested only where the processor supports it; elsewhere the test still
    // covers the SSE form.
    if (avx2Available()) {
        widths.push_back(LaneWidth::Avx2);
    }
    // The seed runs on through the loops, so each width and lane setting gets new data, yet every
    // run of the test repeats the same sequence.
    unsigned seed = 1u;
    for (const LaneWidth lanes : widths) {
        // The widths lie on and around multiples of 4, 8 and 16, so rows without any group,
        // without a tail and with tails of one to three pixels all occur. 301 is a long row ending
        // in one tail pixel.
        for (int width : {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 301}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " lanes " << static_cast<int>(lanes));
            std::vector<float> L(width), a(width), b(width);
            for (int x = 0; x < width; ++x) {
                // A cheap generator: mostly ordinary Lab, every fifth value special.
                seed = seed * 1103515245u + 12345u;
                const unsigned s = seed >> 8;
                L[x] = s % 5 == 0 ? special[s % kinds] : static_cast<float>(s % 33000);
                // The divisors 5, 7 and 11 differ so that special values appear alone as well as
                // together. The shifts pick the table entry from other bits, so the three channels
                // do not always receive the same one.
                a[x] = s % 7 == 0 ? special[(s >> 3) % kinds] : static_cast<float>(s % 40000) - 20000.f;
                b[x] = s % 11 == 0 ? special[(s >> 5) % kinds] : static_cast<float>((s >> 4) % 40000) - 20000.f;
            }
            std::vector<float> r(width), g(width), bl(width);
            // The lane width is passed in explicitly, so the form under test does not depend on
            // what the machine would choose.
            labRowToOutputByFormula(L.data(), a.data(), b.data(), width, r.data(), g.data(), bl.data(), lanes);
            for (int x = 0; x < width; ++x) {
                float want[3];
                // Clearing the two low bits gives the part covered by groups of four: width 23
                // gives 20, so columns 20 to 22 are tail. The rule is the same for both lane
                // widths, so with AVX2 a left-over group of four must still match the group form.
                if (x < (width & ~3)) {
                    groupPixel(L[x], a[x], b[x], want);
                } else {
                    tailPixel(L[x], a[x], b[x], want);
                }
                // No tolerance is given, unlike in the tests above. The test stops at the first
                // mismatch and prints the Lab input, enough to reproduce that pixel alone.
                ASSERT_TRUE(lanetest::sameFloat(r[x], want[0]))
                    << r[x] << " against " << want[0] << ", x " << x << " Lab " << L[x] << ", " << a[x] << ", " << b[x];
                ASSERT_TRUE(lanetest::sameFloat(g[x], want[1]))
                    << g[x] << " against " << want[1] << ", x " << x << " Lab " << L[x] << ", " << a[x] << ", " << b[x];
                ASSERT_TRUE(lanetest::sameFloat(bl[x], want[2]))
                    << bl[x] << " against " << want[2] << ", x " << x << " Lab " << L[x] << ", " << a[x] << ", " << b[x];
            }
        }
    }
}
