// Conversion of a fetched picture into the working space: every input a
// render can meet must come out as Little CMS's float transform gives it
// (relative colorimetric, no optimisation), whichever way the engine takes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <lcms2.h>

#include <gtest/gtest.h>

#include "kxengine/colour/matrixshaperconversion.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/sources/stdimagesource.h"
#include "support/lanetestvalues.h"

using namespace kxengine;

namespace {

struct ProfileClose {
    void operator()(void* p) const
    {
        if (p) {
            cmsCloseProfile(p);
        }
    }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

struct Rgb {
    float r, g, b;
};

// Every 8-bit level on each channel alone and on grey, random samples over
// the range, and the edges: 0, 65535, slightly negative, above range and
// not finite.
std::vector<Rgb> sampleSet()
{
    std::vector<Rgb> s;
    for (int v = 0; v < 256; ++v) {
        const float f = float(v * 257);
        s.push_back({f, f, f});
        s.push_back({f, 0.f, 0.f});
        s.push_back({0.f, f, 0.f});
        s.push_back({0.f, 0.f, f});
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> full(0.f, 65535.f);
    for (int i = 0; i < 2000; ++i) {
        s.push_back({full(rng), full(rng), full(rng)});
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float edges[] = {0.f, 65535.f, 0.5f, 1.f, 65534.5f, -0.5f, -1.f, -100.f, -3000.f, 65535.5f,
                           65536.f, 70000.f, 131070.f, 400000.f, 6.5535e14f};
    for (float e : edges) {
        s.push_back({e, e, e});
        s.push_back({e, 1000.f, 40000.f});
        s.push_back({30000.f, e, 0.f});
        s.push_back({65535.f, 0.f, e});
    }
    for (float e : {nan, inf, -inf}) {
        s.push_back({e, 20000.f, 20000.f});
    }
    return s;
}

// The samples in rows of an odd width, so rows end inside any lane group.
std::unique_ptr<Imagefloat> pictureOf(const std::vector<Rgb>& samples, int width)
{
    const int height = int((samples.size() + width - 1) / width);
    auto picture = std::make_unique<Imagefloat>(width, height);
    Imagefloat& image = *picture;
    for (int i = 0; i < width * height; ++i) {
        const Rgb p = i < int(samples.size()) ? samples[i] : Rgb{0.f, 0.f, 0.f};
        image.r(i / width)[i % width] = p.r;
        image.g(i / width)[i % width] = p.g;
        image.b(i / width)[i % width] = p.b;
    }
    return picture;
}

// Little CMS on one pixel, as the engine has always run it.
Rgb referenceConvert(cmsHTRANSFORM transform, Rgb p)
{
    float v[3] = {p.r / 65535.f, p.g / 65535.f, p.b / 65535.f};
    cmsDoTransform(transform, v, v, 1);
    return {v[0] * 65535.f, v[1] * 65535.f, v[2] * 65535.f};
}

// Within 1e-5 of the full range, relative to the size for samples beyond it.
bool withinTolerance(float got, float want)
{
    if (std::isnan(want)) {
        return std::isnan(got);
    }
    const double tolerance = 65535.0 * 1e-5 * std::max(1.0, std::fabs(double(want)) / 65535.0);
    return std::fabs(double(got) - double(want)) <= tolerance;
}

// Converts the sample set through convertProfileToWorkingSpace and checks
// every sample against Little CMS from reference to the working space.
void checkAgainstLittleCms(const ColorManagementSettings& cm, cmsHPROFILE embedded, cmsHPROFILE reference,
                           const std::string& label)
{
    cmsHPROFILE working = ICCStore::instance()->workingSpaceProfile(cm.WorkingProfile);
    cmsHTRANSFORM transform = cmsCreateTransform(reference, TYPE_RGB_FLT, working, TYPE_RGB_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(transform, nullptr) << label;
    const std::vector<Rgb> samples = sampleSet();
    const int width = 37;
    const std::unique_ptr<Imagefloat> picture = pictureOf(samples, width);
    const Imagefloat& image = *picture;
    convertProfileToWorkingSpace(picture.get(), cm, embedded, 1);
    int failures = 0;
    for (std::size_t i = 0; i < samples.size() && failures < 10; ++i) {
        const Rgb want = referenceConvert(transform, samples[i]);
        const int y = int(i) / width;
        const int x = int(i) % width;
        const float got[3] = {image.r(y, x), image.g(y, x), image.b(y, x)};
        const float expected[3] = {want.r, want.g, want.b};
        for (int c = 0; c < 3; ++c) {
            if (!withinTolerance(got[c], expected[c])) {
                ADD_FAILURE() << label << ": sample " << i << " (" << samples[i].r << ", " << samples[i].g << ", "
                              << samples[i].b << ") channel " << c << " gives " << got[c] << ", Little CMS "
                              << expected[c];
                ++failures;
            }
        }
    }
    cmsDeleteTransform(transform);
}

// A matrix/shaper display profile of D65 white and the given primaries,
// its three channels on the same curve.
ProfilePtr matrixProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve)
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    ProfilePtr p(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return p;
}

const cmsCIExyYTRIPLE adobePrimaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};

ProfilePtr gammaProfile(double gamma)
{
    return matrixProfile(adobePrimaries, cmsBuildGamma(nullptr, gamma));
}

// Curves stored as a 1024-entry table (as many file profiles carry sRGB).
ProfilePtr tabulatedProfile()
{
    std::vector<cmsUInt16Number> table(1024);
    for (int i = 0; i < 1024; ++i) {
        const double v = i / 1023.0;
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        table[i] = cmsUInt16Number(std::lround(linear * 65535.0));
    }
    return matrixProfile(adobePrimaries, cmsBuildTabulatedToneCurve16(nullptr, 1024, table.data()));
}

// An RGB display profile whose device-to-PCS lookup table is no matrix at
// all; it carries colorants and curves too, which Little CMS must not use.
int bentSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
    const double x = 0.5 * r * r + 0.3 * g + 0.15 * b * g;
    const double y = 0.25 * r + 0.7 * g * g + 0.05 * b;
    const double z = 0.02 * r + 0.1 * g + 0.7 * std::sqrt(b);
    // XYZ PCS in 16 bits: 1.15 fixed point.
    out[0] = cmsUInt16Number(std::lround(std::min(x, 1.9) * 32768.0));
    out[1] = cmsUInt16Number(std::lround(std::min(y, 1.9) * 32768.0));
    out[2] = cmsUInt16Number(std::lround(std::min(z, 1.9) * 32768.0));
    return 1;
}

ProfilePtr lookupTableProfile()
{
    ProfilePtr p = gammaProfile(2.2);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
    cmsStageSampleCLut16bit(clut, bentSampler, nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsWriteTag(p.get(), cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    return p;
}

ColorManagementSettings settingsFor(const std::string& input, const std::string& working)
{
    ColorManagementSettings cm;
    cm.InputProfile = input;
    cm.WorkingProfile = working;
    return cm;
}

} // namespace

// The default input ("(cameraICC)") of a toolkit picture is Little CMS's sRGB.
TEST(WorkingSpaceConversion, SrgbIntoEveryWorkingSpaceMatchesLittleCms)
{
    ICCStore* store = ICCStore::instance();
    const std::vector<std::string> names = store->workingSpaceNames();
    ASSERT_EQ(names.size(), 10u);
    for (const std::string& name : names) {
        checkAgainstLittleCms(settingsFor("(cameraICC)", name), nullptr, store->srgbProfile(), "sRGB to " + name);
    }
}

TEST(WorkingSpaceConversion, EmbeddedProfilesMatchLittleCms)
{
    const ProfilePtr gamma22 = gammaProfile(2.2);
    const ProfilePtr gamma18 = gammaProfile(1.8);
    const ProfilePtr linear = gammaProfile(1.0);
    // A curve steeper than any table at black.
    const ProfilePtr gamma045 = gammaProfile(0.45);
    const ProfilePtr tabulated = tabulatedProfile();
    const ProfilePtr lookup = lookupTableProfile();
    const struct {
        const char* name;
        cmsHPROFILE profile;
    } cases[] = {
        {"gamma 2.2", gamma22.get()},   {"gamma 1.8", gamma18.get()},
        {"linear", linear.get()},       {"gamma 0.45", gamma045.get()},
        {"tabulated sRGB curve", tabulated.get()}, {"lookup table", lookup.get()},
    };
    const std::vector<std::string> names = ICCStore::instance()->workingSpaceNames();
    for (const auto& c : cases) {
        for (const std::string& name : names) {
            checkAgainstLittleCms(settingsFor("(embedded)", name), c.profile, c.profile,
                                  std::string(c.name) + " to " + name);
        }
    }
}

// The one-pass conversion takes exactly the pairs Little CMS converts through
// colorants and curves, with curves its tables can follow.
TEST(WorkingSpaceConversion, DirectConversionTakesPlainMatrixShaperPairsOnly)
{
    ICCStore* store = ICCStore::instance();
    cmsHPROFILE srgb = store->srgbProfile();
    for (const std::string& name : store->workingSpaceNames()) {
        EXPECT_TRUE(MatrixShaperConversion(srgb, store->workingSpaceProfile(name)).usable()) << name;
    }
    cmsHPROFILE working = store->workingSpaceProfile("Rec2020");
    const ProfilePtr gamma22 = gammaProfile(2.2);
    const ProfilePtr gamma045 = gammaProfile(0.45);
    const ProfilePtr tabulated = tabulatedProfile();
    const ProfilePtr lookup = lookupTableProfile();
    const ProfilePtr lab(cmsCreateLab4Profile(nullptr));
    EXPECT_TRUE(MatrixShaperConversion(gamma22.get(), working).usable());
    EXPECT_TRUE(MatrixShaperConversion(gammaProfile(1.0).get(), working).usable());
    EXPECT_TRUE(MatrixShaperConversion(tabulated.get(), working).usable());
    EXPECT_FALSE(MatrixShaperConversion(gamma045.get(), working).usable()) << "curve too steep for a table";
    EXPECT_FALSE(MatrixShaperConversion(lookup.get(), working).usable()) << "lookup table before colorants";
    EXPECT_FALSE(MatrixShaperConversion(lab.get(), working).usable());
    EXPECT_FALSE(MatrixShaperConversion(srgb, gamma22.get()).usable()) << "output curves not linear";
    EXPECT_FALSE(MatrixShaperConversion(nullptr, working).usable());
    EXPECT_FALSE(MatrixShaperConversion(srgb, nullptr).usable());

    // Not usable: rows stay as they are.
    float r[2] = {100.f, 200.f}, g[2] = {300.f, 400.f}, b[2] = {500.f, 600.f};
    MatrixShaperConversion(lookup.get(), working).convertRow(r, g, b, 2);
    EXPECT_EQ(r[1], 200.f);
    EXPECT_EQ(b[0], 500.f);
}

// An embedded profile that is not RGB gives way to sRGB.
TEST(WorkingSpaceConversion, NonRgbEmbeddedProfileUsesSrgb)
{
    ProfilePtr lab(cmsCreateLab4Profile(nullptr));
    checkAgainstLittleCms(settingsFor("(embedded)", "ProPhoto"), lab.get(), ICCStore::instance()->srgbProfile(),
                          "Lab embedded");
}

// A pixel's result does not depend on where it sits in a row nor on the
// picture's size.
TEST(WorkingSpaceConversion, ResultIndependentOfPositionAndSize)
{
    const std::vector<Rgb> samples = sampleSet();
    const ColorManagementSettings cm = settingsFor("(cameraICC)", "Rec2020");
    const std::unique_ptr<Imagefloat> widePicture = pictureOf(samples, 61);
    const std::unique_ptr<Imagefloat> narrowPicture = pictureOf(samples, 5);
    convertProfileToWorkingSpace(widePicture.get(), cm, nullptr, 1);
    convertProfileToWorkingSpace(narrowPicture.get(), cm, nullptr, 1);
    const Imagefloat& wide = *widePicture;
    const Imagefloat& narrow = *narrowPicture;
    for (std::size_t i = 0; i < samples.size(); i += 7) {
        const std::unique_ptr<Imagefloat> singlePicture = pictureOf({samples[i]}, 1);
        convertProfileToWorkingSpace(singlePicture.get(), cm, nullptr, 1);
        const Imagefloat& single = *singlePicture;
        const int wy = int(i) / 61, wx = int(i) % 61;
        const int ny = int(i) / 5, nx = int(i) % 5;
        const float one[3] = {single.r(0, 0), single.g(0, 0), single.b(0, 0)};
        const float inWide[3] = {wide.r(wy, wx), wide.g(wy, wx), wide.b(wy, wx)};
        const float inNarrow[3] = {narrow.r(ny, nx), narrow.g(ny, nx), narrow.b(ny, nx)};
        for (int c = 0; c < 3; ++c) {
            if (std::isnan(one[c])) {
                EXPECT_TRUE(std::isnan(inWide[c]) && std::isnan(inNarrow[c])) << i;
            } else {
                EXPECT_EQ(one[c], inWide[c]) << "sample " << i << " channel " << c;
                EXPECT_EQ(one[c], inNarrow[c]) << "sample " << i << " channel " << c;
            }
        }
    }
}

// The row conversion's lanes (4 and 8) give the plain per-pixel form's bits
// for every curve kind, on awkward samples and at widths that are no
// multiple of the lanes nor of the row's stretches.
TEST(WorkingSpaceConversion, RowLanesGiveThePixelFormsBits)
{
    ICCStore* store = ICCStore::instance();
    cmsHPROFILE working = store->workingSpaceProfile("Rec2020");
    const ProfilePtr gamma22 = gammaProfile(2.2);
    const ProfilePtr tabulated = tabulatedProfile();
    const struct {
        const char* name;
        cmsHPROFILE profile;
    } inputs[] = {{"sRGB", store->srgbProfile()}, {"gamma 2.2", gamma22.get()}, {"tabulated", tabulated.get()}};
    std::vector<LaneWidth> widths{LaneWidth::Sse};
    if (avx2Available()) {
        widths.push_back(LaneWidth::Avx2);
    }
    const std::vector<float>& awkward = lanetest::awkwardSamples();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-100.f, 66000.f);
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_int_distribution<int> which(0, static_cast<int>(awkward.size()) - 1);
    for (const auto& input : inputs) {
        const MatrixShaperConversion conversion(input.profile, working);
        ASSERT_TRUE(conversion.usable()) << input.name;
        for (const LaneWidth lanes : widths) {
            for (const int width : {1, 3, 4, 7, 8, 9, 17, 255, 256, 257, 263, 530}) {
                SCOPED_TRACE(::testing::Message() << input.name << " width " << width << " lanes "
                                                  << static_cast<int>(lanes));
                std::vector<float> in[3];
                for (std::vector<float>& channel : in) {
                    for (int x = 0; x < width; ++x) {
                        channel.push_back(pick(rng) == 0 ? awkward[which(rng)] : value(rng));
                    }
                }
                std::vector<float> out[3] = {in[0], in[1], in[2]};
                conversion.convertRow(out[0].data(), out[1].data(), out[2].data(), width, lanes);
                for (int x = 0; x < width; ++x) {
                    float want[3] = {in[0][x], in[1][x], in[2][x]};
                    conversion.convertPixel(want[0], want[1], want[2]);
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_TRUE(lanetest::sameFloat(out[c][x], want[c])) << out[c][x] << " against " << want[c]
                            << ", x " << x << " channel " << c << " of " << in[0][x] << ", " << in[1][x] << ", "
                            << in[2][x];
                    }
                }
            }
        }
    }
}
