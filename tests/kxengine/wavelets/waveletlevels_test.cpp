// The wavelet-levels pass end to end, its level limits, tiles, denoise and
// chroma side, and the finishing filter.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/denoise/waveletshrinkage.h"
#include "kxengine/filters/boxblur.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/chromabylevels.h"
#include "kxengine/wavelets/luminancedenoiselevels.h"
#include "kxengine/wavelets/waveletfinishingfilter.h"
#include "kxengine/wavelets/waveletlevellimits.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/waveletlevelstatistics.h"
#include "kxengine/filters/waveletpyramid.h"
#include "support/pictureerror.h"
#include "wavelettestcurves.h"

using namespace kxengine;

namespace {

// Declared ahead of its definition because the fixture below calls it.
std::unique_ptr<LabPlanes> photoLab(const ImageOps& ops);

class WaveletLevelsTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the tests find the engine already started.
    static void SetUpTestSuite() { initialiseEngine(); }
    // The photo in engine Lab; fails the test when it does not load.
    std::unique_ptr<LabPlanes> photo()
    {
        std::unique_ptr<LabPlanes> lab = photoLab(ops);
        // ASSERT_TRUE cannot be used in a function that returns a value. Each caller therefore
        // asserts the pointer itself before it reads the photo.
        EXPECT_TRUE(lab) << "the test photo did not load";
        return lab;
    }
    // Must stay above ops: members are built in the order they are declared, and ops takes the
    // address of record.
    ProcessingSettings record;
    ImageOps ops{&record};
};

// The photo in engine Lab (linearised sRGB through the working matrices).
std::unique_ptr<LabPlanes> photoLab(const ImageOps& ops)
{
    // The path is relative, so the tests need the directory that contains tests/ as their working
    // directory. Converting an image that did not load gives another null image, which is why one
    // check afterwards is enough.
    const QImage photo = QImage("tests/kxengine/wavelets/data/chelsea.png").convertToFormat(QImage::Format_RGB888);
    if (photo.isNull()) {
        return nullptr;
    }
    Imagefloat rgb(photo.width(), photo.height());
    for (int y = 0; y < photo.height(); ++y) {
        // Fetched anew for each row, as QImage pads its rows to a multiple of four bytes and the
        // pixels are not contiguous across rows.
        const uchar* row = photo.constScanLine(y);
        for (int x = 0; x < photo.width(); ++x) {
            // A plain power of 2.2 scaled to 65535: byte 255 gives 65535 and byte 128 about 14400.
            const auto linear = [](uchar v) { return 65535.f * std::pow(v / 255.f, 2.2f); };
            rgb.r(y, x) = linear(row[3 * x]);
            rgb.g(y, x) = linear(row[3 * x + 1]);
            rgb.b(y, x) = linear(row[3 * x + 2]);
        }
    }
    auto lab = std::make_unique<LabPlanes>(photo.width(), photo.height());
    ops.rgbToLab(&rgb, lab.get(), "sRGB");
    return lab;
}

// One run of the complete pass. Tests edit group and call run, as often as they like on the same
// object.
struct Pass {
    WaveletSettings group;
    WaveletGroupCurves c;
    LUTf finishing;
    Pass() { group.Enabled = true; }
    void run(ImageOps& ops, LabPlanes& source, LabPlanes& destination, int skip = 1)
    {
        // Rebuilt on each run, so changes made to group between two runs reach the curves.
        c.build(group);
        ops.processWaveletLevels(&source, &destination, 2, group, c.level, c.denoise, c.denoise2, c.blur, c.rg, c.sh,
                                 c.by, c.w, c.wl, finishing, skip);
    }
};

double worstDifference(const LabPlanes& a, const LabPlanes& b, float** LabPlanes::*plane)
{
    // Walks the size of a, so b must be at least as large. The member pointer picks the plane, and
    // a result of 0.0 means that no pixel differs.
    double worst = 0.0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            worst = std::max(worst, static_cast<double>(std::fabs((a.*plane)[y][x] - (b.*plane)[y][x])));
        }
    }
    return worst;
}

void fill(LabPlanes& lab, float L, float a, float b)
{
    for (int y = 0; y < lab.height; ++y) {
        std::fill(lab.L[y], lab.L[y] + lab.width, L);
        std::fill(lab.a[y], lab.a[y] + lab.width, a);
        std::fill(lab.b[y], lab.b[y] + lab.width, b);
    }
}

using picturetest::lineError;

// RMS of the lightness steps along row y (column < 0) or column x (row < 0).
double lineDetail(const LabPlanes& lab, int row, int column)
{
    // A row of 0 or more picks the row, and otherwise the column counts; callers pass -1 for the
    // one they do not want. Steps of 3 and 4 give sqrt(25 / 2), about 3.54.
    const int count = row >= 0 ? lab.width : lab.height;
    double sum = 0.0;
    for (int i = 1; i < count; ++i) {
        const double d = row >= 0 ? lab.L[row][i] - lab.L[row][i - 1] : lab.L[i][column] - lab.L[i - 1][column];
        sum += d * d;
    }
    return std::sqrt(sum / (count - 1));
}

// How much of its detail a line loses from `before` to `after`.
double lineSoftening(const LabPlanes& before, const LabPlanes& after, int row, int column)
{
    // Detail falling from 100 to 60 gives 0.4, and a line that gained detail gives a negative
    // value. The line must not be flat in before, since its detail is the divisor.
    return 1.0 - lineDetail(after, row, column) / lineDetail(before, row, column);
}

// Median softening of the rows (or columns) at least `margin` lines inside.
double medianInsideSoftening(const LabPlanes& before, const LabPlanes& after, bool rows, int margin)
{
    // The side has to be longer than twice the margin, or there is no line to take a median of.
    const int count = rows ? before.height : before.width;
    std::vector<double> s;
    for (int i = margin; i < count - margin; ++i) {
        s.push_back(rows ? lineSoftening(before, after, i, -1) : lineSoftening(before, after, -1, i));
    }
    // Puts just the middle element in its place, which is all a median needs. With an even number
    // of lines it is the upper of the two middle ones.
    std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
    return s[s.size() / 2];
}

// Peak signal-to-noise ratio of the lightness, against its full scale of 32768.
double psnrL(const LabPlanes& a, const LabPlanes& b) { return picturetest::psnr(a, b, 32768.0); }

} // namespace

TEST_F(WaveletLevelsTest, FinishingOnWithNeutralCurvesRebuildsThePhoto)
{
    const std::unique_ptr<LabPlanes> photo = this->photo();
    ASSERT_TRUE(photo);
    // The merges clamp their coefficient index at the border, so the outer
    // lines come back only approximately. Measured: 58.0 / 58.0 / 55.6 /
    // 53.0 / 51.6 dB, worst line 530 / 678 / 661 / 770 / 860.
    struct Bound {
        const char* filter;
        double psnr;      // at least, dB of the lightness range
        double worstLine; // at most, RMS of the outer three lines
    };
    for (const auto& [filter, psnr, worstLineBound] : {Bound{"2_", 57.5, 580.0}, Bound{"4_", 57.5, 740.0},
                                                       Bound{"6_", 55.1, 720.0}, Bound{"10_", 52.5, 840.0},
                                                       Bound{"14_", 51.0, 940.0}}) {
        LabPlanes lab(*photo);
        Pass pass;
        pass.group.FinishingEnabled = true; // every level is decomposed and rebuilt
        pass.group.WaveletFilter = filter;
        pass.run(ops, lab, lab);
        // Lightness of 0 or less comes out as 1; the photo has none.
        const int margin = 16;
        // Away from the border the rebuild has to be nearly exact: 0.05 on a scale of 32768. The
        // looser bounds below are for the outer lines and for the picture as a whole.
        double inside = 0.0;
        for (int y = margin; y < lab.height - margin; ++y) {
            for (int x = margin; x < lab.width - margin; ++x) {
                inside = std::max(inside, static_cast<double>(std::fabs(lab.L[y][x] - photo->L[y][x])));
            }
        }
        EXPECT_LT(inside, 0.05) << filter;
        const double worstLine = picturetest::worstOuterLine(
            lab.width, lab.height, 3, [&](int row, int column) { return lineError(lab, *photo, row, column); });
        EXPECT_LE(worstLine, worstLineBound) << filter;
        // 57.5 dB against 32768 corresponds to an RMS error of about 44, and 51 dB to about 92.
        EXPECT_GE(psnrL(lab, *photo), psnr) << filter;
        EXPECT_EQ(worstDifference(lab, *photo, &LabPlanes::a), 0.0) << filter;
    }
}

TEST_F(WaveletLevelsTest, AllSwitchesOffDecomposesNothing)
{
    const std::unique_ptr<LabPlanes> photo = this->photo();
    ASSERT_TRUE(photo);
    LabPlanes lab(*photo);
    // Both cases of the rule are planted, a negative lightness and an exact zero, so that the
    // floor of 1 is seen even though nothing is decomposed.
    lab.L[5][7] = -3.f; // written as 1
    lab.L[6][7] = 0.f;
    Pass pass;
    pass.group.ContrastEnabled = true; // on, but every level contrast is 0
    pass.run(ops, lab, lab);
    EXPECT_EQ(lab.L[5][7], 1.f);
    EXPECT_EQ(lab.L[6][7], 1.f);
    // The two planted pixels get their photo values back, so the comparison can demand that the
    // rest is untouched.
    lab.L[5][7] = photo->L[5][7];
    lab.L[6][7] = photo->L[6][7];
    EXPECT_EQ(worstDifference(lab, *photo, &LabPlanes::L), 0.0);
    EXPECT_EQ(worstDifference(lab, *photo, &LabPlanes::b), 0.0);
}

TEST_F(WaveletLevelsTest, LevelContrastRaisesDetailAndLeavesFlatAreasFlat)
{
    const std::unique_ptr<LabPlanes> photo = this->photo();
    ASSERT_TRUE(photo);
    LabPlanes lab(*photo);
    Pass pass;
    pass.group.ContrastEnabled = true;
    pass.group.LevelContrast = {40, 40, 40, 0, 0, 0, 0, 0, 0};
    pass.run(ops, lab, lab);
    EXPECT_GT(worstDifference(lab, *photo, &LabPlanes::L), 100.0);

    // A constant picture has no detail, and raising zero detail must leave it flat; the small
    // bound allows for rounding in the rebuild. The same Pass is reused on a picture of another
    // size.
    LabPlanes flat(200, 150);
    fill(flat, 20000.f, 1000.f, -2000.f);
    const LabPlanes before(flat);
    pass.run(ops, flat, flat);
    EXPECT_LT(worstDifference(flat, before, &LabPlanes::L), 0.05);
}

TEST_F(WaveletLevelsTest, ImageLevelLimits)
{
    WaveletLevelSettings s;
    s.levelCount = 7;
    // The shorter side bounds the count by powers of two: 32 fits into 40 and 64 does not, so 5 of
    // the 7 levels remain. With 4 requested the request is the smaller limit.
    EXPECT_EQ(waveletImageLevelLimit(40, 40, 1, s), 5);
    s.levelCount = 4;
    EXPECT_EQ(waveletImageLevelLimit(40, 40, 1, s), 4);
    s.levelCount = 9;
    EXPECT_EQ(waveletImageLevelLimit(3000, 2000, 1, s), 9);
    // A contrast on the tenth level lifts the limit from 9 to 10, which 2000 pixels allow since
    // 1024 fits.
    s.levelContrast[9] = 1.f;
    EXPECT_EQ(waveletImageLevelLimit(3000, 2000, 1, s), 10);
    s.levelContrast[9] = 0.f;
    EXPECT_EQ(waveletImageLevelLimit(300, 200, 1, s), 7);
    // The preview divisor counts towards the size: 200 alone holds 7 levels, while 200 * 4 = 800
    // holds 512 and so 9.
    EXPECT_EQ(waveletImageLevelLimit(300, 200, 4, s), 9);
    s.levelCount = 0;
    EXPECT_EQ(waveletImageLevelLimit(3000, 2000, 1, s), 0);
    s.denoiseEnabled = true;
    // Denoise asks for 6 levels even when none are requested, but the picture still has the last
    // word: 63 pixels hold 32 and not 64, so 5.
    EXPECT_EQ(waveletImageLevelLimit(3000, 2000, 1, s), 6);
    EXPECT_EQ(waveletImageLevelLimit(3000, 63, 1, s), 5);
    // Tiles follow the same rule on their shorter side: 600 holds 512 and gives 9, and 100 holds
    // 64 and gives 6.
    EXPECT_EQ(waveletTileLevelLimit(600, 800, 10), 9);
    EXPECT_EQ(waveletTileLevelLimit(600, 800, 8), 8);
    EXPECT_EQ(waveletTileLevelLimit(100, 800, 9), 6);
}

TEST_F(WaveletLevelsTest, LevelCountZeroLeavesTheDestinationUnlessDenoising)
{
    LabPlanes source(50, 40);
    fill(source, 0.f, 0.f, 0.f); // would become 1 if the pass ran
    // A separate destination with a value the pass would never produce tells whether it was
    // written at all.
    LabPlanes destination(50, 40);
    fill(destination, -5.f, 0.f, 0.f);
    Pass pass;
    pass.group.LevelCount = 0;
    pass.run(ops, source, destination);
    EXPECT_EQ(destination.L[10][10], -5.f);
    pass.group.DenoiseEnabled = true;
    pass.run(ops, source, destination);
    // The zero source arrives as 1, so the pass ran for the denoise alone.
    EXPECT_EQ(destination.L[10][10], 1.f);
}

TEST_F(WaveletLevelsTest, LumaLevelCount)
{
    WaveletLevelSettings s;
    s.selection = LevelSelection::All;
    const Wavblcurve noBlur;
    EXPECT_EQ(planLumaLevels(s, 8, noBlur).levels, 0);
    s.levelContrast[2] = 5.f;
    // The count is the highest level in use plus one: contrast on index 2 needs levels 0 to 2.
    EXPECT_EQ(planLumaLevels(s, 8, noBlur).levels, 3);
    s.denoiseEnabled = true;
    EXPECT_EQ(planLumaLevels(s, 8, noBlur).levels, 6);
    s.chromaDenoiseFine = 0.5f;
    // The plan answers 7 although the limit passed is 5, so its count can exceed what the picture
    // holds and must be bounded before levels are accessed.
    EXPECT_EQ(planLumaLevels(s, 5, noBlur).levels, 7);
    s = WaveletLevelSettings();
    s.finishingEnabled = true;
    EXPECT_EQ(planLumaLevels(s, 8, noBlur).levels, 8);
    s = WaveletLevelSettings();
    s.toningMode = 1;
    const LumaLevelPlan toning = planLumaLevels(s, 8, noBlur);
    EXPECT_EQ(toning.levels, 1);
    // The plan writes to the settings it is given: toning needs a level to work on, so a contrast
    // of 0.01 is put on the first one. Code that reads levelContrast after planning sees that
    // value.
    EXPECT_FLOAT_EQ(s.levelContrast[0], 0.01f);
}

TEST_F(WaveletLevelsTest, FeatherWeightsOnInsideEdgesOnly)
{
    std::vector<float> w(10);
    // Arguments are the start of the tile, its length, the length of the picture and the width of
    // the ramp. Here the tile covers the whole picture, so neither end has a neighbour to blend
    // with.
    featherWeights(0, 10, 10, 4, w.data());
    EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](float v) { return v == 1.f; }));
    featherWeights(5, 10, 30, 4, w.data());
    EXPECT_EQ(w[0], 0.f);
    // The ramp is a squared sine: about 0.146 at step 1 and 0.854 at step 3. These add up to 1, so
    // two crossing ramps keep a flat value.
    EXPECT_NEAR(w[1], std::pow(std::sin(M_PI / 8.0), 2.0), 1e-6);
    EXPECT_NEAR(w[3], std::pow(std::sin(3.0 * M_PI / 8.0), 2.0), 1e-6);
    EXPECT_EQ(w[4], 1.f);
    EXPECT_EQ(w[9], 0.f);
    // This tile runs from 20 to 30, the end of the picture. It fades in on the left and keeps full
    // weight on the right, where no other tile would make up for a fade.
    featherWeights(20, 10, 30, 4, w.data());
    EXPECT_EQ(w[0], 0.f);
    EXPECT_EQ(w[9], 1.f); // the picture's border
}

TEST_F(WaveletLevelsTest, BigTilesKeepAFlatPictureFlatAcrossTheSeams)
{
    // Long and narrow, to get seams without much work. On a flat picture, overlapping weights that
    // did not sum to one would show as a step.
    LabPlanes flat(3000, 40);
    fill(flat, 15000.f, 500.f, 700.f);
    const LabPlanes before(flat);
    Pass pass;
    pass.group.TileChoice = "big";
    pass.group.FinishingEnabled = true;
    pass.run(ops, flat, flat);
    EXPECT_LT(worstDifference(flat, before, &LabPlanes::L), 0.05);
    EXPECT_LT(worstDifference(flat, before, &LabPlanes::a), 1e-3);
}

TEST_F(WaveletLevelsTest, DenoiseOnASmallPictureStaysInsideItsLevels)
{
    // Level contrast up to level 4 asks for 5 levels; the denoise of the
    // levels asks for 6 of them.
    LabPlanes lab(40, 40);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-800.f, 800.f);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            lab.L[y][x] = 16000.f + noise(rng);
            lab.a[y][x] = noise(rng);
            lab.b[y][x] = noise(rng);
        }
    }
    const LabPlanes original(lab);
    Pass pass;
    pass.group.DenoiseEnabled = true;
    pass.group.ContrastEnabled = true;
    pass.group.LevelContrast = {10, 10, 10, 10, 10, 0, 0, 0, 0};
    pass.group.DenoiseLevel1 = FourPointThreshold<double>(0.0, 40.0, false);
    pass.group.DenoiseCurveAmount = 15.0;
    // 40 pixels hold 5 levels, one fewer than the denoise wants, so this run passes the end of the
    // decomposition unless the count is bounded.
    pass.run(ops, lab, lab);
    EXPECT_GT(worstDifference(lab, original, &LabPlanes::L), 1.0);
    // With chroma denoise the a and b levels are shrunk too (7 asked).
    pass.group.ChromaDenoiseFine = 20.0;
    pass.group.ChromaDenoiseCoarse = 30.0;
    pass.run(ops, lab, lab);
    EXPECT_GT(worstDifference(lab, original, &LabPlanes::a), 1.0);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The check covers all three planes, because a read past the last level or a division
            // by an empty band may show as NaN or infinity in any of them.
            ASSERT_TRUE(std::isfinite(lab.L[y][x]) && std::isfinite(lab.a[y][x]) && std::isfinite(lab.b[y][x]));
        }
    }
}

TEST_F(WaveletLevelsTest, DenoiseVariancesAndProfiles)
{
    WaveletLevelSettings s;
    s.denoiseLevelStrength[0] = 10.f;
    float V[6];
    lumaBandVariances(s, V);
    EXPECT_NEAR(V[0], 0.0100352f, 1e-7f);
    // There are five strengths for six variances, and the last one repeats the fifth.
    EXPECT_EQ(V[5], V[4]);
    struct Case {
        float profile, dark, bright;
    };
    // Positive profiles lower the bright factor and leave the dark one at 1; the negative ones
    // here halve the dark factor. A profile of 30 gives the same as 10, so the value is limited.
    for (const Case c : {Case{10.f, 1.f, 0.1f}, Case{0.f, 1.f, 1.f}, Case{-2.f, 0.5f, 1.f}, Case{7.f, 1.f, 0.25f},
                         Case{-9.f, 0.5f, 1.f}, Case{30.f, 1.f, 0.1f}}) {
        float d, b;
        lumaNoiseProfileFactors(c.profile, d, b);
        EXPECT_FLOAT_EQ(d, c.dark) << c.profile;
        EXPECT_FLOAT_EQ(b, c.bright) << c.profile;
    }
}

TEST_F(WaveletLevelsTest, WeakBandsDenoiseNothing)
{
    std::vector<float> plane(64 * 48);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> noise(-600.f, 600.f);
    for (float& v : plane) {
        v = 12000.f + noise(rng);
    }
    LabPlanes tile(64, 48);
    for (int y = 0; y < 48; ++y) {
        std::copy(plane.begin() + y * 64, plane.begin() + (y + 1) * 64, tile.L[y]);
        std::fill(tile.a[y], tile.a[y] + 64, 0.f);
        std::fill(tile.b[y], tile.b[y] + 64, 0.f);
    }
    WaveletPyramid pyramid(plane.data(), 64, 48, 6, 1, 1, 1, 6);
    // The 64 x 48 plane has level planes of 32 x 24, and one direction of the finest level is
    // copied before the call.
    const std::vector<float> before(pyramid.levels[0]->planes[1], pyramid.levels[0]->planes[1] + 32 * 24);
    WaveletLevelSettings s;
    s.denoiseEnabled = true;
    // Strengths this small count as off: the band must come back bit for bit, and yet the
    // statistics have to be filled for later passes.
    std::fill(s.denoiseLevelStrength, s.denoiseLevelStrength + 5, 0.1f);
    const float madL[30] = {};
    WaveletLevelStatistics st;
    denoiseLuminanceLevels(tile, pyramid, madL, 6, s, SampledCurve(std::vector<double>{0.0}), WavCurve(), false, 1,
                           st);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pyramid.levels[0]->planes[1]));
    EXPECT_GT(st.maximum[0], 0.f); // the source statistics were taken
}

TEST_F(WaveletLevelsTest, ChromaVariancesAndLevelCounts)
{
    WaveletLevelSettings s;
    float a[7], b[7];
    chromaDenoiseVariances(s, a, b);
    for (int k = 0; k < 6; ++k) {
        // Without any strength the variances stay at a small positive floor instead of 0, and that
        // floor is ten times higher on the seventh level.
        EXPECT_FLOAT_EQ(a[k], 1e-6f);
        EXPECT_FLOAT_EQ(b[k], 1e-6f);
    }
    EXPECT_FLOAT_EQ(a[6], 1e-5f);
    s.chromaDenoiseFine = 1.f;
    s.chromaDenoiseBalance = 10.f;
    chromaDenoiseVariances(s, a, b);
    // The variance is the strength squared. A balance of 10 doubles the fine strength on a, giving
    // 2 * 2 = 4, and leaves b at 1.
    EXPECT_FLOAT_EQ(a[0], 4.f); // fine strength 2 on a
    EXPECT_FLOAT_EQ(b[0], 1.f); // 1 on b

    WaveletLevelSettings off;
    off.selection = LevelSelection::All;
    EXPECT_EQ(chromaLevelCount(off, 8, true), 0);
    // The settings add up on the same object from here on, and each one asks for more levels than
    // those before: 3, then 7, then the full 8.
    off.chromaByLevel[2] = 5.f;
    EXPECT_EQ(chromaLevelCount(off, 8, true), 3);
    off.chromaDenoiseFine = 0.5f;
    EXPECT_EQ(chromaLevelCount(off, 8, false), 7);
    off.chromaResidualContrast = 10.f;
    EXPECT_EQ(chromaLevelCount(off, 8, false), 8);
}

TEST_F(WaveletLevelsTest, FinishingFilterStrengthZeroKeepsTheLightness)
{
    const std::unique_ptr<LabPlanes> photo = this->photo();
    ASSERT_TRUE(photo);
    LabPlanes lab(*photo);
    WaveletLevelSettings s;
    s.filterLength = 6;
    s.lastLevelBlend = 1.f;
    FinishingFilterSettings filter;
    filter.radius = 3.f;
    filter.strength = 0.f;
    filter.levelBlend = 0.2f;
    applyWaveletFinishingFilter(lab, filter, s, SampledCurve(std::vector<double>{0.0}), 5, 1);
    // Strength 0 must be exact, not merely close, so the filter may not pass the lightness through
    // any rounding step.
    EXPECT_EQ(worstDifference(lab, *photo, &LabPlanes::L), 0.0);
    filter.strength = 1.5f; // counts as 1: the lightness is smoothed
    applyWaveletFinishingFilter(lab, filter, s, SampledCurve(std::vector<double>{0.0}), 5, 1);
    EXPECT_GT(worstDifference(lab, *photo, &LabPlanes::L), 10.0);
    EXPECT_EQ(worstDifference(lab, *photo, &LabPlanes::a), 0.0);
}

TEST_F(WaveletLevelsTest, FinishingFilterNeedsRadiusAndSwitch)
{
    const std::unique_ptr<LabPlanes> photo = this->photo();
    ASSERT_TRUE(photo);
    LabPlanes lab(*photo);
    Pass pass;
    pass.group.GuidedFilterRadius = 5.0;
    pass.group.GuidedFilterBlend = 100.0;
    pass.run(ops, lab, lab); // finishing switch off
    // A radius and a blend alone do nothing; the finishing switch decides whether the filter runs.
    EXPECT_EQ(worstDifference(lab, *photo, &LabPlanes::L), 0.0);
    pass.group.FinishingEnabled = true;
    pass.run(ops, lab, lab);
    EXPECT_GT(worstDifference(lab, *photo, &LabPlanes::L), 10.0);
}

TEST_F(WaveletLevelsTest, AFailedDecompositionEndsTheRender)
{
    std::vector<float> plane(16, 1.f);
    // Failure arrives as an exception and not as a null result, so it travels up through the
    // render.
    EXPECT_THROW(decomposePlane(plane.data(), 4, 4, 2, 1, 5), std::bad_alloc); // no 5-tap filter
}

TEST_F(WaveletLevelsTest, ShrinkersStayFiniteOnZerosAndStopAtTheLastLevel)
{
    std::vector<float> plane(64 * 48);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> noise(-600.f, 600.f);
    for (float& v : plane) {
        v = 1000.f + noise(rng);
    }
    WaveletPyramid luma(plane.data(), 64, 48, 3, 1, 1, 1, 6);
    WaveletPyramid chroma(plane.data(), 64, 48, 3, 1, 1, 1, 6);
    // A zero map and zero noise estimates make each variance zero, the case where a shrink factor
    // turns into 0 / 0 if nothing guards its divisor.
    const std::vector<float> zeroMap(64 * 48, 0.f);
    const float madL[30] = {};
    const float perLevel[7] = {1, 1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(denoiseLuminanceWavelet(luma, zeroMap.data(), madL, perLevel, 6)); // asks for 6 of 3 levels
    // The luminance pyramid, already shrunk above, guides the chroma shrink. Both chroma variants
    // work on the same chroma pyramid one after the other.
    EXPECT_TRUE(denoiseChromaWavelet(luma, chroma, zeroMap.data(), madL, perLevel, 2, 100.f, true, false, false));
    EXPECT_TRUE(denoiseChromaWaveletBiShrink(luma, chroma, zeroMap.data(), madL, perLevel, 2, 100.f, true, false,
                                             false));
    for (int k = 0; k <= 2; ++k) {
        for (int d = 1; d <= 3; ++d) {
            for (int i = 0; i < 32 * 24; ++i) {
                ASSERT_TRUE(std::isfinite(luma.levels[k]->planes[d][i]));
                ASSERT_TRUE(std::isfinite(chroma.levels[k]->planes[d][i]));
            }
        }
    }
}

TEST_F(WaveletLevelsTest, LuminanceShrinkMatchesItsFormulaOnEveryCoefficient)
{
    // 35 x 21: levels of 18 x 11, so the four-lane loop leaves a remainder.
    const int w = 35, h = 21, lw = 18, lh = 11;
    std::vector<float> plane(static_cast<std::size_t>(w) * h);
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> noise(-900.f, 900.f);
    for (float& v : plane) {
        v = 9000.f + noise(rng);
    }
    WaveletPyramid pyramid(plane.data(), w, h, 2, 1, 1, 1, 6);
    std::vector<float> map(static_cast<std::size_t>(lw) * lh);
    for (std::size_t i = 0; i < map.size(); ++i) {
        // Each seventh entry is 0 to reach the branch without noise variance; the others run from
        // 0.2 to 0.69.
        map[i] = i % 7 == 0 ? 0.f : 0.2f + 0.01f * static_cast<float>(i % 50);
    }
    // Three estimates per level, indexed 3 * level + direction - 1, so entry 4 belongs to level 1,
    // direction 2.
    const float madL[30] = {900.f, 400.f, 100.f, 300.f, 200.f, 50.f};
    const float perLevel[6] = {0.5f, 0.25f, 1.f, 1.f, 1.f, 1.f};
    std::vector<std::vector<float>> expected;
    // The expected planes have to be complete before the shrink runs, because it overwrites the
    // coefficients they are computed from.
    for (int k = 0; k < 2; ++k) {
        for (int d = 1; d <= 3; ++d) {
            const float* c = pyramid.levels[k]->planes[d];
            // The estimate is weighted by 5 at level 0 and by 2.5 at level 1: entry 0 gives 900 *
            // 5 = 4500, entry 4 gives 200 * 2.5 = 500.
            const float sigma = madL[3 * k + d - 1] * 5.f / (k + 1);
            std::vector<float> G(map.size()), Gs(map.size());
            for (std::size_t i = 0; i < map.size(); ++i) {
                // With sigma 4500, map 0.5 and level factor 0.5 this is 562.5. A coefficient of
                // 100 then has e of about 0.139 and a factor G of 10000 / 10078, about 0.992, so
                // strong detail is hardly touched.
                const double sv = sigma * map[i] * map[i] * perLevel[k];
                const double c2 = static_cast<double>(c[i]) * c[i];
                // Where the map is 0 the exponent would divide by zero, so the noise term is
                // dropped and G stays close to 1 for any sizeable coefficient.
                const double e = sv > 0.0 ? std::exp(-c2 / (9.0 * sv)) : 0.0;
                G[i] = static_cast<float>(c2 / (c2 + sv * e + 0.01));
            }
            boxAveragePlaneStrided(G.data(), Gs.data(), k + 2, lw, lh);
            std::vector<float> out(map.size());
            for (std::size_t i = 0; i < map.size(); ++i) {
                // Averages the factor with its box mean, each weighted by itself, so the larger
                // one counts more. If both are 1 the result is 2 / 2.01, about 0.995, and the 0.01
                // keeps the divisor above zero where both vanish.
                out[i] = c[i] * (G[i] * G[i] + Gs[i] * Gs[i]) / (G[i] + Gs[i] + 0.01f);
            }
            expected.push_back(out);
        }
    }
    // Asks for 6 levels of a pyramid with 2, so the call must stop at the last one as well as
    // match the formula.
    ASSERT_TRUE(denoiseLuminanceWavelet(pyramid, map.data(), madL, perLevel, 6));
    for (int k = 0; k < 2; ++k) {
        for (int d = 1; d <= 3; ++d) {
            const std::vector<float>& e = expected[static_cast<std::size_t>(3 * k + d - 1)];
            for (std::size_t i = 0; i < e.size(); ++i) {
                ASSERT_NEAR(pyramid.levels[k]->planes[d][i], e[i], 1e-3f + 1e-4f * std::fabs(e[i]))
                    << k << " " << d << " " << i;
            }
        }
    }
}

TEST_F(WaveletLevelsTest, APreviewDivisorBelowOneCountsAsOne)
{
    const std::unique_ptr<LabPlanes> photo = this->photo();
    ASSERT_TRUE(photo);
    LabPlanes atZero(*photo), atOne(*photo);
    Pass pass;
    pass.group.ContrastEnabled = true;
    pass.group.LevelContrast = {30, 20, 10, 0, 0, 0, 0, 0, 0};
    pass.run(ops, atZero, atZero, 0);
    pass.run(ops, atOne, atOne, 1);
    // The two renders differ in nothing but the divisor, so a divisor of 0 must take exactly the
    // path of 1.
    EXPECT_EQ(worstDifference(atZero, atOne, &LabPlanes::L), 0.0);
}

TEST_F(WaveletLevelsTest, FinishingRadiusShrinksWithThePreviewButNotBelowOne)
{
    const std::unique_ptr<LabPlanes> photo = this->photo();
    ASSERT_TRUE(photo);
    WaveletLevelSettings s;
    s.filterLength = 6;
    FinishingFilterSettings filter;
    filter.strength = 1.f;
    const SampledCurve noHue(std::vector<double>{0.0});
    LabPlanes preview(*photo), full(*photo), wider(*photo);
    filter.radius = 3.f;
    applyWaveletFinishingFilter(preview, filter, s, noHue, 5, 4); // 3 / 4 -> 1
    applyWaveletFinishingFilter(wider, filter, s, noHue, 5, 1);
    filter.radius = 1.f;
    applyWaveletFinishingFilter(full, filter, s, noHue, 5, 1);
    // Equality alone would also hold if the radius had no effect; the comparison with the wider
    // radius below rules that out.
    EXPECT_EQ(worstDifference(preview, full, &LabPlanes::L), 0.0);
    EXPECT_GT(worstDifference(wider, full, &LabPlanes::L), 1.0);
}

TEST_F(WaveletLevelsTest, LevelContrastSoftensTheOutermostLinesLikeTheInside)
{
    const std::unique_ptr<LabPlanes> photo = this->photo();
    ASSERT_TRUE(photo);
    // The merges clamp the most where a side ends an even size: the photo's
    // last row, and the last column of a copy one column narrower. The
    // neutral pass (finishing on, neutral curves) decomposes and rebuilds
    // the same seven levels, so both renders share the rebuild of the outer
    // lines and only the level contrast differs. Measured softening of the
    // last row over the median inside, per filter: 0.64 / 0.56 / 0.66 /
    // 0.61 / 0.51 (0.08 / 0.07 / 0.01 / -0.02 / -0.07 while the border was
    // kept aside); last column 0.80 to 0.95; the first row and column lose
    // more than the inside.
    LabPlanes narrower(photo->width - 1, photo->height);
    for (int y = 0; y < photo->height; ++y) {
        // Copying one column less makes the other side end the way the photo's last row does.
        std::copy(photo->L[y], photo->L[y] + narrower.width, narrower.L[y]);
        std::copy(photo->a[y], photo->a[y] + narrower.width, narrower.a[y]);
        std::copy(photo->b[y], photo->b[y] + narrower.width, narrower.b[y]);
    }
    using picturetest::Line;
    for (const LabPlanes* picture : {photo.get(), &narrower}) {
        const Line lines[] = {{"first row", 0, -1}, {"last row", picture->height - 1, -1}, {"first column", -1, 0},
                              {"last column", -1, picture->width - 1}};
        for (const char* filter : {"2_", "4_", "6_", "10_", "14_"}) {
            // Both renders start from the same picture. The neutral one serves as the reference
            // instead of the photo, so that the error of the rebuild itself does not count as
            // softening.
            LabPlanes neutral(*picture), softened(*picture);
            Pass rebuild;
            rebuild.group.FinishingEnabled = true;
            rebuild.group.WaveletFilter = filter;
            rebuild.run(ops, neutral, neutral);
            Pass contrast;
            contrast.group.WaveletFilter = filter;
            contrast.group.ContrastEnabled = true;
            contrast.group.LevelContrast = {-60, -60, -60, -60, -60, -60, -60, 0, 0};
            contrast.run(ops, softened, softened);

            for (const Line& line : lines) {
                const double inside = medianInsideSoftening(neutral, softened, line.row >= 0, 16);
                // Needed before the next check: with an inside softening of zero or below, the
                // bound of 0.4 * inside would ask nothing of the outer line.
                ASSERT_GT(inside, 0.1) << filter;
                const double outer = lineSoftening(neutral, softened, line.row, line.column);
                // An inside softening of 0.5 asks for at least 0.2 on the outer line. The lowest
                // ratio measured above is 0.51, so 0.4 leaves some room, while the ratios of 0.08
                // and less would fail.
                EXPECT_GE(outer, 0.4 * inside) << filter << ", " << picture->width << " wide, " << line.name;
            }
        }
    }
}
