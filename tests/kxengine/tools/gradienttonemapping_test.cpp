// Gradient-domain tone mapping: the group's values and limits, the working
// sizes, the verbose line, identities (flat and black pictures, the luminance
// modes), the anchor, non-finite samples, sample anchoring on narrow planes,
// and whole renders with the group on, including an allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QImage>

#include "kxengine/core/fftwplans.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/renderjobsupport.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "kxengine/tools/gradienttonemap.h"

using namespace kxengine;

namespace {

// The non-finite test plants these two in a picture. A NaN compares unequal even to itself, so it
// has to be checked with isnan, while an infinity can be compared directly.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class GradientToneMapping : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test, so the tests share one initialised
    // engine. The parameter and size tests use plain TEST because they call functions on numbers
    // and need no picture.
    static void SetUpTestSuite() { initialiseEngine(); }
};

// Each channel gets its own level, so a flat picture can still have a colour. Rows are filled one
// at a time through their pointers, which assumes nothing about how the rows lie in memory.
std::unique_ptr<Imagefloat> uniformPicture(int w, int h, float r, float g, float b)
{
    auto picture = std::make_unique<Imagefloat>(w, h);
    for (int y = 0; y < h; ++y) {
        std::fill(picture->r.ptrs[y], picture->r.ptrs[y] + w, r);
        std::fill(picture->g.ptrs[y], picture->g.ptrs[y] + w, g);
        std::fill(picture->b.ptrs[y], picture->b.ptrs[y] + w, b);
    }
    return picture;
}

// A dark left quarter and a bright rest with fine texture, grey: the median
// lies in the bright part.
std::unique_ptr<Imagefloat> stepPicture(int w, int h)
{
    // The generator is created here with a fixed seed, so two calls with the same size give the
    // same picture sample for sample. LiftsShadowsAndKeepsTheAnchorsBrightness relies on that for
    // its untouched copy.
    auto picture = std::make_unique<Imagefloat>(w, h);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> texture(0.8f, 1.2f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // One texture draw serves all three channels, which keeps the pixel grey. Dark samples
            // lie around 480 to 720 and bright ones around 32000 to 48000, so the two parts cannot
            // overlap. With w = 64 the dark part is columns 0 to 15.
            const float v = (x < w / 4 ? 600.f : 40000.f) * texture(rng);
            picture->r.ptrs[y][x] = v;
            picture->g.ptrs[y][x] = v;
            picture->b.ptrs[y][x] = v;
        }
    }
    return picture;
}

// The samples come out plane by plane and then row by row, so sample (x, y) of plane p sits at (p
// * height + y) * width + x. Comparing two such vectors tests for exact equality, and a NaN in
// either makes them differ.
std::vector<float> samplesOf(const Imagefloat& picture)
{
    std::vector<float> s;
    for (const auto* plane : {&picture.r, &picture.g, &picture.b}) {
        for (int y = 0; y < picture.getHeight(); ++y) {
            s.insert(s.end(), plane->ptrs[y], plane->ptrs[y] + picture.getWidth());
        }
    }
    return s;
}

// The default arguments give alpha 1.3, beta 0.94 and an anchor at half, the first row of the
// parameter table below. Tests that need a clear lift of the shadows pass amount 35 instead.
FattalSettings group(int threshold = 30, int amount = 20, int anchor = 50)
{
    FattalSettings fattal;
    fattal.Enabled = true;
    fattal.Threshold = threshold;
    fattal.Amount = amount;
    fattal.Anchor = anchor;
    return fattal;
}

// Runs the tone mapping on picture and returns what it wrote to standard
// output.
std::string toneMap(Imagefloat* picture, const FattalSettings& fattal, int detailLevel = 3)
{
    ProcessingSettings record;
    ImageOps ops(&record);
    // GoogleTest allows one capture of standard output at a time, so a caller must not have its
    // own open when it calls this helper.
    testing::internal::CaptureStdout();
    // The 0 after the detail level selects the picture as the target, so the row pointers and the
    // plane size can be null and zero. The last argument is the sample anchoring that the
    // narrow-plane test turns on.
    ops.ToneMapFattal02(picture, &fattal, detailLevel, 0, nullptr, 0, 0, 0);
    return testing::internal::GetCapturedStdout();
}

// Tells whether n has the form FFTW handles best: powers of 2, 3, 5 and 7 with at most one factor
// of 11 or 13. 2080 = 32 * 5 * 13 passes, while 143 = 11 * 13 leaves 1 but has two large factors
// and fails. n must be at least 1, because 0 is divisible by 2 for ever.
bool isSmooth(int n)
{
    int largeFactors = 0;
    for (const int p : {2, 3, 5, 7, 11, 13}) {
        while (n % p == 0) {
            n /= p;
            // The comparison adds 1 for a division by 11 or 13 and 0 for the smaller primes.
            largeFactors += p >= 11;
        }
    }
    return n == 1 && largeFactors <= 1;
}

} // namespace

TEST(FattalToneParameters, AlphaBetaAndAnchorFromTheGroup)
{
    struct Case {
        const char* name;
        int threshold;
        int amount;
        int anchor;
        bool runs;
        float alpha;
        float beta;
        float anchorFraction;
    };
    // The rows follow alpha = 1 + 0.01 per threshold step upwards and 1 - 0.009 per step
    // downwards, and beta = 1 - 0.003 * amount. Threshold -111 leaves 0.001 and -112 would give
    // -0.008; amount 333 leaves 0.001 and 334 would give -0.002. The limits are therefore the last
    // whole steps at which both exponents stay positive.
    const Case cases[] = {
        {"defaults", 30, 20, 50, true, 1.3f, 0.94f, 0.5f},
        {"threshold 0 is exactly 1", 0, 20, 50, true, 1.f, 0.94f, 0.5f},
        {"steps below 0 are 0.009", -10, 20, 50, true, 0.91f, 0.94f, 0.5f},
        {"threshold 10", 10, 0, 50, true, 1.1f, 1.f, 0.5f},
        {"threshold -111 still runs", -111, 20, 50, true, 0.001f, 0.94f, 0.5f},
        {"threshold -112 does nothing", -112, 20, 50, false, 0.f, 0.f, 0.f},
        {"amount 333 still runs", 30, 333, 50, true, 1.3f, 0.001f, 0.5f},
        {"amount 334 does nothing", 30, 334, 50, false, 0.f, 0.f, 0.f},
        {"anchor 0 is 1 %", 30, 20, 0, true, 1.3f, 0.94f, 0.01f},
        {"negative anchor is 1 %", 30, 20, -7, true, 1.3f, 0.94f, 0.01f},
        {"anchor above 100 is 100 %", 30, 20, 140, true, 1.3f, 0.94f, 1.f},
    };
    for (const Case& c : cases) {
        FattalToneParameters p;
        ASSERT_EQ(fattalToneParameters(group(c.threshold, c.amount, c.anchor), 3, false, p), c.runs) << c.name;
        // The zeros in the rejected rows are fillers, so nothing is compared once the function has
        // said no.
        if (!c.runs) {
            continue;
        }
        // An absolute tolerance is needed at the limits. There 0.001 is what remains after
        // subtracting from 1, so it carries the rounding error of numbers near 1, far more than
        // the few units in the last place that EXPECT_FLOAT_EQ allows.
        EXPECT_NEAR(p.alpha, c.alpha, 2e-6f) << c.name;
        EXPECT_NEAR(p.beta, c.beta, 2e-6f) << c.name;
        EXPECT_FLOAT_EQ(p.noise, 0.01f * p.alpha) << c.name;
        EXPECT_FLOAT_EQ(p.anchorFraction, c.anchorFraction) << c.name;
    }
    FattalToneParameters p;
    // The table's tolerance would accept an alpha slightly off 1, so exact equality is asked for
    // here. The && reads alpha after the function has accepted the group.
    EXPECT_EQ(fattalToneParameters(group(0, 20), 3, false, p) && p.alpha == 1.f, true);
    // The numbers are the valid defaults, so the switch alone must cause the refusal.
    FattalSettings off = group();
    off.Enabled = false;
    EXPECT_FALSE(fattalToneParameters(off, 3, false, p));
}

TEST(FftFriendlySize, StatedValues)
{
    // The result is not simply the next number with small factors. 3000 = 8 * 3 * 125 already has
    // that form and is still raised to 3072, as 6000 is to 6144, so a plain search upwards from n
    // would fail these rows.
    const std::pair<int, int> cases[] = {{1, 1},       {2, 2},       {3, 3},       {1024, 1024}, {2049, 2080},
                                         {3000, 3072}, {4000, 4096}, {4096, 4096}, {6000, 6144}};
    for (const auto& c : cases) {
        EXPECT_EQ(fftFriendlySize(c.first), c.second) << c.first;
    }
}

TEST(FftFriendlySize, SmallPrimesWithinOneSeventhAbove)
{
    for (int n = 1; n <= 70000; ++n) {
        const int s = fftFriendlySize(n);
        ASSERT_GE(s, n);
        // The bound s <= n + n / 7 in whole numbers, which avoids a rounded division. For 2049 it
        // reads 7 * 2080 = 14560 against 8 * 2049 = 16392. Below 7 it leaves no room at all, so
        // those sizes must map to themselves.
        ASSERT_LE(7LL * s, 8LL * n) << n;
        ASSERT_TRUE(isSmooth(s)) << n << " -> " << s;
    }
}

TEST_F(GradientToneMapping, VerboseLineWithTheParameters)
{
    auto picture = stepPicture(40, 30);
    // Comparing the whole output also proves that nothing else is printed for a picture of finite
    // samples. The second call can work on the already mapped picture because the line depends on
    // the settings and the detail level.
    EXPECT_EQ(toneMap(picture.get(), group()), "ToneMapFattal02: alpha = 1.3, beta = 0.94, detail_level = 3\n");
    // The detail level is printed as passed.
    EXPECT_EQ(toneMap(picture.get(), group(-10, 35), 7),
              "ToneMapFattal02: alpha = 0.91, beta = 0.895, detail_level = 7\n");
}

TEST_F(GradientToneMapping, OffOrOutOfRangeChangesNothingAndSaysNothing)
{
    FattalSettings off = group();
    off.Enabled = false;
    // Three separate reasons to do nothing: the switch, a threshold one step too low and an amount
    // one step too high.
    for (const FattalSettings& fattal : {off, group(-112, 20), group(30, 334)}) {
        auto picture = stepPicture(24, 16);
        const std::vector<float> before = samplesOf(*picture);
        EXPECT_EQ(toneMap(picture.get(), fattal), "");
        EXPECT_EQ(samplesOf(*picture), before);
    }
    // The nearest accepted values on the other side of both limits. Without them, a tool that
    // refused far too much would still pass the loop above.
    for (const FattalSettings& fattal : {group(-111, 20), group(30, 333)}) {
        auto picture = stepPicture(24, 16);
        const std::vector<float> before = samplesOf(*picture);
        // The tone mapping runs inside this check, so it has to come before the comparison of the
        // samples.
        EXPECT_NE(toneMap(picture.get(), fattal).find("ToneMapFattal02: alpha = "), std::string::npos);
        EXPECT_NE(samplesOf(*picture), before);
    }
}

TEST_F(GradientToneMapping, FlatAndBlackPicturesStayAsTheyAre)
{
    for (const float level : {20000.f, 0.f, 0.5f}) {
        auto picture = uniformPicture(37, 23, level, level * 0.8f, level * 0.6f);
        const std::vector<float> before = samplesOf(*picture);
        toneMap(picture.get(), group(30, 35));
        // Exact equality asks for a factor of exactly 1 on a flat picture. For black it also shows
        // that no 0 / 0 slipped in, since a NaN would make the vectors differ.
        EXPECT_EQ(samplesOf(*picture), before) << level;
    }
}

TEST_F(GradientToneMapping, LiftsShadowsAndKeepsTheAnchorsBrightness)
{
    auto picture = stepPicture(64, 48);
    auto before = stepPicture(64, 48);
    toneMap(picture.get(), group(30, 35, 50));
    double darkBefore = 0.0, darkAfter = 0.0;
    std::vector<float> brightBefore, brightAfter;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float g0 = before->g.ptrs[y][x];
            const float g1 = picture->g.ptrs[y][x];
            ASSERT_TRUE(std::isfinite(g1));
            // Column 16 is where stepPicture changes from dark to bright at this width.
            if (x < 16) {
                darkBefore += g0;
                darkAfter += g1;
            } else {
                brightBefore.push_back(g0);
                brightAfter.push_back(g1);
            }
        }
    }
    // Both sums run over the same pixels, so their ratio is the ratio of the mean levels.
    EXPECT_GT(darkAfter, 1.5 * darkBefore);
    // The median (the anchor) lies in the bright part and keeps its level.
    auto median = [](std::vector<float> v) {
        // The rank is a third because v holds the bright part alone. Of 3072 pixels 768 are dark,
        // so the picture's median at rank 1536 is rank 768 of the 2304 bright ones. The vector is
        // taken by value because nth_element reorders it.
        std::nth_element(v.begin(), v.begin() + v.size() / 3, v.end());
        return v[v.size() / 3];
    };
    EXPECT_NEAR(median(brightAfter), median(brightBefore), 0.05 * median(brightBefore));
}

TEST_F(GradientToneMapping, NonFiniteSamplesKeepTheirValueAndAreReportedOnce)
{
    auto picture = stepPicture(40, 30);
    // The three bad samples sit in different pixels and different channels, which gives the 3 in
    // the expected report.
    picture->r.ptrs[5][5] = kNaN;
    picture->g.ptrs[20][30] = kInf;
    picture->b.ptrs[7][3] = -kInf;
    const std::vector<float> before = samplesOf(*picture);
    const std::string output = toneMap(picture.get(), group());
    EXPECT_TRUE(std::isnan(picture->r.ptrs[5][5]));
    EXPECT_EQ(picture->g.ptrs[20][30], kInf);
    EXPECT_EQ(picture->b.ptrs[7][3], -kInf);
    const std::vector<float> after = samplesOf(*picture);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (std::isfinite(before[i])) {
            // A NaN that entered a Fourier transform would spread to all of its output, so finite
            // neighbours show that the bad samples were kept out of the computation.
            ASSERT_TRUE(std::isfinite(after[i])) << i;
            changed += after[i] != before[i];
        }
    }
    // Guards against passing because the tool gave up on the picture and returned it unchanged.
    EXPECT_GT(changed, after.size() / 2);
    EXPECT_NE(output.find("ToneMapFattal02: 3 samples without a finite result kept their value\n"),
              std::string::npos)
        << output;
}

TEST_F(GradientToneMapping, BrightenedPixelKeepsANegativeChannel)
{
    auto picture = stepPicture(40, 30);
    // Column 4 lies in the dark quarter, columns 0 to 9 here, where the mapping brightens.
    picture->r.ptrs[10][4] = -300.f;
    const float green = picture->g.ptrs[10][4];
    toneMap(picture.get(), group(30, 35));
    ASSERT_GT(picture->g.ptrs[10][4], green); // f > 1 here
    // Multiplying by a factor above 1 would push the channel further down, for example to -450 at
    // 1.5, so the negative value has to be left exactly as it was.
    EXPECT_EQ(picture->r.ptrs[10][4], -300.f);
}

TEST_F(GradientToneMapping, SidesOfExactlyAPowerOfTwo)
{
    // Worked at 4097 x 3: the write-back reads one column further on, at
    // most the last one.
    auto picture = stepPicture(4096, 2);
    toneMap(picture.get(), group());
    // The picture has to come back whole, including the last column and row, where the sample one
    // step further on does not exist.
    for (const float v : samplesOf(*picture)) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(GradientToneMapping, LuminanceModesScaleThePlane)
{
    // A flat plane gives f = 1: mode 1 scales by 0.5, mode -1 by -0.5, and
    // the picture is not read.
    for (const int mode : {1, -1}) {
        std::vector<float> samples(30 * 20, 1234.f);
        // The tool takes the plane as an array of row pointers, which here point into one
        // contiguous block, 30 samples apart.
        std::vector<float*> rows;
        for (int y = 0; y < 20; ++y) {
            rows.push_back(samples.data() + y * 30);
        }
        ProcessingSettings record;
        ImageOps ops(&record);
        const FattalSettings fattal = group();
        testing::internal::CaptureStdout();
        // With a mode other than 0 the target is the rows and their size, so a null picture is
        // accepted.
        ops.ToneMapFattal02(nullptr, &fattal, 3, mode, rows.data(), 30, 20, 0);
        testing::internal::GetCapturedStdout();
        for (const float v : samples) {
            ASSERT_EQ(v, 617.f * mode);
        }
    }
}

TEST_F(GradientToneMapping, SampleAnchoringOnNarrowPlanes)
{
    // 200 samples along the longer side and at least one across.
    for (const auto& size : {std::pair<int, int>{1, 300}, std::pair<int, int>{300, 1}, std::pair<int, int>{50, 40}}) {
        // The generator restarts for each size, so a failure at one size does not depend on those
        // before it.
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> d(100.f, 30000.f);
        std::vector<float> samples(static_cast<std::size_t>(size.first * size.second));
        for (float& v : samples) {
            v = d(rng);
        }
        std::vector<float*> rows;
        for (int y = 0; y < size.second; ++y) {
            rows.push_back(samples.data() + y * size.first);
        }
        ProcessingSettings record;
        ImageOps ops(&record);
        const FattalSettings fattal = group();
        testing::internal::CaptureStdout();
        // On a 300 x 1 plane a proportional count across would be 200 / 300, below one, which is
        // why at least one is needed. On 50 x 40 there are more sample positions than columns, so
        // positions have to repeat.
        ops.ToneMapFattal02(nullptr, &fattal, 3, 1, rows.data(), size.first, size.second, 1);
        testing::internal::GetCapturedStdout();
        for (const float v : samples) {
            ASSERT_TRUE(std::isfinite(v));
        }
    }
}

TEST_F(GradientToneMapping, EmptyTargetsAreLeftAlone)
{
    Imagefloat empty;
    EXPECT_EQ(toneMap(&empty, group()), "");
    EXPECT_EQ(toneMap(nullptr, group()), "");
    ProcessingSettings record;
    ImageOps ops(&record);
    const FattalSettings fattal = group();
    // Nothing is asserted for these two calls. They pass by returning, first with no rows in a
    // luminance mode and then with neither picture nor settings.
    ops.ToneMapFattal02(nullptr, &fattal, 3, 1, nullptr, 0, 0, 0);
    ops.ToneMapFattal02(nullptr, nullptr, 3, 0, nullptr, 0, 0, 0);
}

// ---- whole renders --------------------------------------------------------

namespace {

// A dark left quarter and a bright rest with texture, as a photo.
QImage contrastyPhoto(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The pattern depends on the position alone and stays within 0 to 15, so the photo is
            // the same in each run and the bright part peaks at 230, inside 8 bits.
            const int texture = ((x * 7) ^ (y * 5)) & 15;
            const int base = x < width / 4 ? 12 : 215;
            row[x] = qRgb(base + texture, base + texture / 2, base + texture / 3);
        }
    }
    return picture;
}

struct Render {
    QImage picture;
    std::string output;
};

Render render(const QImage& photo, const ProcessingSettings& record)
{
    // The source takes a pointer to a modifiable image, so it gets a copy and the tests can render
    // the same photo again.
    QImage copy = photo;
    int error = -1;
    StdImageSource* source = openImageSource(&copy, "photo.png", false, &error);
    EXPECT_NE(source, nullptr);
    testing::internal::CaptureStdout();
    const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
    Render result;
    result.output = testing::internal::GetCapturedStdout();
    // The source's reference is given back after the job has run, since the job works on it until
    // then.
    source->releaseReference();
    // A render that fails still delivers one picture, a null one, so the allocation test also
    // meets this count. The check does not stop the function, hence the guard before the element
    // is read.
    EXPECT_EQ(outcome.pictures.size(), 1u);
    if (!outcome.pictures.empty()) {
        result.picture = outcome.pictures[0];
    }
    return result;
}

// The column range is half open and must not be empty, because its width is part of the divisor.
double meanOfColumns(const QImage& picture, int x0, int x1)
{
    double sum = 0.0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += qGreen(picture.pixel(x, y));
        }
    }
    return sum / ((x1 - x0) * picture.height());
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

} // namespace

TEST_F(GradientToneMapping, RenderWithTheGroupOnLiftsTheShadows)
{
    const QImage photo = contrastyPhoto(240, 160);
    ProcessingSettings plain;
    ProcessingSettings toned;
    toned.fattalToneMapping = group(30, 35, 50);
    const Render before = render(photo, plain);
    const Render after = render(photo, toned);
    ASSERT_EQ(after.picture.size(), photo.size());
    EXPECT_EQ(count(before.output, "ToneMapFattal02:"), 0u);
    // Exactly one line means the tool ran once for the whole render.
    EXPECT_EQ(count(after.output, "ToneMapFattal02: alpha = 1.3, beta = 0.895, detail_level = 3\n"), 1u);
    // The dark part is columns 0 to 59. Measuring 5 to 54 and, for the bright part, 130 to 229
    // keeps away from the step between them.
    EXPECT_GT(meanOfColumns(after.picture, 5, 55), meanOfColumns(before.picture, 5, 55) + 5.0);
    EXPECT_NEAR(meanOfColumns(after.picture, 130, 230), meanOfColumns(before.picture, 130, 230), 10.0);
}

TEST_F(GradientToneMapping, AllocationFailureInTheToolEndsTheRenderWithAnEmptyPicture)
{
    const QImage photo = contrastyPhoto(200, 150);
    ProcessingSettings toned;
    toned.fattalToneMapping = group();
    // The limit is static, so it outlives this test and has to be put back. A plane of 200 x 150
    // floats takes 120000 bytes, above the 65536 set below.
    const std::size_t limit = FftwFloatBuffer::sizeLimit();
    // No plane of the picture's size (the luminance comes first) can be had;
    // the rest of the render allocates nothing from FFTW.
    FftwFloatBuffer::setSizeLimit(64 * 1024);
    testing::internal::CaptureStderr();
    const Render failed = render(photo, toned);
    const std::string log = testing::internal::GetCapturedStderr();
    // Rendered while the limit is still low, which shows that a render without the tool does not
    // need those planes.
    const Render plain = render(photo, ProcessingSettings());
    // Restored before the checks, since the last render below needs the full limit again and shows
    // that the failed one left nothing broken behind.
    FftwFloatBuffer::setSizeLimit(limit);
    EXPECT_TRUE(failed.picture.isNull());
    EXPECT_NE(log.find("Render ended with the empty picture: FFTW plane of 200 x 150 could not be allocated"),
              std::string::npos)
        << log;
    EXPECT_EQ(plain.picture.size(), photo.size());
    EXPECT_EQ(render(photo, toned).picture.size(), photo.size());
}
