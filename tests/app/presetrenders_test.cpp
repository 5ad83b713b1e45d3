// Every preset on a real photo at preview size, through the render road up
// to its float result: the picture differs from the default record's, and
// no sample is NaN. The default output conversion clamps a NaN away (to
// white or black), so the renders here write to an sRGB ICC profile file
// instead: its conversion (lcms) turns a NaN of the Lab picture into about
// −1e22, and a sample that is not finite or lies far outside any colour
// counts as a NaN. The last test shows that a NaN of the Lab picture does
// land there.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QTemporaryDir>

#include "app/presetcatalogue.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/processimaging.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/rgb888conversion.h"
#include "kxengine/sources/pictureloader.h"
#include "mainwindowtestsupport.h"
#include "support/photosources.h"

namespace {

using namespace kxengine;

const char* const photoPath = "tests/kxengine/wavelets/data/chelsea.png";

// Far beyond any colour the tools make (out-of-gamut channels stay within a
// few times 65535) and far below what a NaN becomes.
constexpr float kColourBound = 1e9f;

// An sRGB ICC profile written by lcms into dir; the name the record takes.
std::string srgbProfileFile(const QTemporaryDir& dir)
{
    const std::string path = dir.filePath("srgb.icc").toStdString();
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    const bool saved = profile && cmsSaveProfileToFile(profile, path.c_str());
    if (profile) {
        cmsCloseProfile(profile);
    }
    return saved ? "file:" + path : std::string();
}

struct FloatRender {
    std::unique_ptr<Imagefloat> picture;
    QImage bytes;
};

FloatRender render(StdImageSource* source, ProcessingSettings record, const std::string& outputProfile)
{
    record.colorManagement.OutputProfile = outputProfile;
    std::vector<RunTraceEntry> trace;
    FloatRender r;
    r.picture = renderFloatPicture(new ProcessingJobImpl(source, record, true), trace);
    if (r.picture) {
        r.bytes = toRgb888Image(*r.picture);
    }
    return r;
}

// Samples that are not finite or lie beyond the bound.
long badSamples(const Imagefloat& picture)
{
    long bad = 0;
    for (int y = 0; y < picture.getHeight(); ++y) {
        for (const float* row : {picture.r(y), picture.g(y), picture.b(y)}) {
            for (int x = 0; x < picture.getWidth(); ++x) {
                bad += !(std::fabs(row[x]) <= kColourBound);
            }
        }
    }
    return bad;
}

// Share of 8-bit samples that differ by more than one level.
double changedShare(const QImage& a, const QImage& b)
{
    long changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < 3 * a.width(); ++i) {
            changed += std::abs(int(p[i]) - int(q[i])) > 1;
        }
    }
    return static_cast<double>(changed) / (3.0 * a.width() * a.height());
}

TEST(PresetRenders, EveryPresetChangesARealPhotoAndGivesNoNaN)
{
    mainwindowtest::ensureApplication();
    const QTemporaryDir dir;
    const std::string profile = srgbProfileFile(dir);
    ASSERT_FALSE(profile.empty());
    const QImage photo(photoPath);
    ASSERT_FALSE(photo.isNull()) << photoPath;
    QImage preview = photosources::previewPicture(photo);
    int error = 0;
    StdImageSource* source = openImageSource(&preview, photoPath, false, &error);
    ASSERT_NE(source, nullptr);

    const FloatRender plain = render(source, ProcessingSettings(), profile);
    ASSERT_TRUE(plain.picture);
    EXPECT_EQ(badSamples(*plain.picture), 0);
    for (int k = 0; k < presetCount; ++k) {
        const FloatRender styled = render(source, buildPreset(k), profile);
        ASSERT_TRUE(styled.picture) << presetName(k);
        ASSERT_EQ(styled.bytes.size(), plain.bytes.size()) << presetName(k);
        EXPECT_EQ(badSamples(*styled.picture), 0) << presetName(k);
        // A visible effect: a fifth of the samples move by more than a level.
        EXPECT_GT(changedShare(styled.bytes, plain.bytes), 0.2) << presetName(k);
    }
    source->releaseReference();
}

TEST(PresetRenders, ANaNOfTheLabPictureShowsInTheFloatResult)
{
    mainwindowtest::ensureApplication();
    const QTemporaryDir dir;
    ProcessingSettings record;
    record.colorManagement.OutputProfile = srgbProfileFile(dir);
    const ImageOps ops(&record);
    LabPlanes lab(4, 1);
    for (int x = 0; x < 4; ++x) {
        lab.L[0][x] = 16000.f;
        lab.a[0][x] = 1000.f;
        lab.b[0][x] = -800.f;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    lab.L[0][1] = nan;
    lab.a[0][2] = nan;
    lab.b[0][3] = nan;
    const std::unique_ptr<Imagefloat> out(ops.labToOutputImage(&lab, 0, 0, 4, 1, record.colorManagement));
    ASSERT_TRUE(out);
    EXPECT_EQ(badSamples(*out), 9);
}

} // namespace
