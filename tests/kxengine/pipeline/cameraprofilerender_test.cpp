// Whole renders from a source that carries a DNG camera profile: the RGB
// stage applies it on every tile. A profile with nothing to apply, or whose
// options are off, leaves the render byte-identical to the plain source's;
// a baseline exposure brightens like the same exposure compensation; a look
// table turns the hues.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/processingjob.h"
#include "pipelinetestsupport.h"
#include "profiledsource.h"
#include "renderjobsupport.h"
#include "tests/kxengine/curves/dngprofilefiles.h"

using namespace kxengine;
using namespace dngtest;

namespace {

const Nine cm{0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};

class CameraProfileRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    static QImage render(kxengine::StdImageSource* source, const ProcessingSettings& record)
    {
        EXPECT_NE(source, nullptr);
        if (!source) {
            return QImage();
        }
        ::testing::internal::CaptureStdout();
        const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
        ::testing::internal::GetCapturedStdout();
        source->releaseReference();
        EXPECT_EQ(outcome.pictures.size(), 1u);
        return outcome.pictures.empty() ? QImage() : outcome.pictures[0];
    }

    static QImage plain(const ProcessingSettings& record)
    {
        QImage picture = pipelinetest::patternPicture(150, 120);
        int error = -1;
        return render(openImageSource(&picture, "photo.png", false, &error), record);
    }

    static QImage profiled(const std::string& profile, const ProcessingSettings& record,
                           const QImage& picture = pipelinetest::patternPicture(150, 120))
    {
        return render(pipelinetest::profiledSource(picture, profile), record);
    }

    static std::string profileFile(const std::function<void(DcpBuilder&)>& add, const std::string& name)
    {
        DcpBuilder b;
        b.matrix(ColorMatrix1, cm).shortValue(CalibrationIlluminant1, 21);
        add(b);
        return b.save(name);
    }
};

double meanLevel(const QImage& picture)
{
    double sum = 0.0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            sum += qRed(p) + qGreen(p) + qBlue(p);
        }
    }
    return sum / (3.0 * picture.width() * picture.height());
}

TEST_F(CameraProfileRender, NothingToApplyLeavesTheRenderAlone)
{
    const ProcessingSettings record;
    const QImage reference = plain(record);
    ASSERT_FALSE(reference.isNull());

    EXPECT_EQ(profiled(profileFile([](DcpBuilder&) {}, "render-empty"), record), reference);

    // The baseline exposure is the one option on by default; with it off the
    // offset is not applied.
    ProcessingSettings noExposure;
    noExposure.colorManagement.CameraProfileOption3 = false;
    const std::string offset =
        profileFile([](DcpBuilder& b) { b.signedRational(BaselineExposureOffset, 1, 1); }, "render-offset-off");
    EXPECT_EQ(profiled(offset, noExposure), plain(noExposure));

    // A profile that fails to load gives none.
    EXPECT_EQ(profiled(profileFile([](DcpBuilder& b) { b.matrix(ColorMatrix1, {1, 2}); }, "render-bad"), record),
              reference);
}

TEST_F(CameraProfileRender, BaselineExposureBrightensLikeExposureCompensation)
{
    const std::string offset =
        profileFile([](DcpBuilder& b) { b.signedRational(BaselineExposureOffset, 1, 1); }, "render-offset");
    ProcessingSettings record;
    const QImage withProfile = profiled(offset, record);
    ASSERT_FALSE(withProfile.isNull());
    ProcessingSettings brighter;
    brighter.exposure.exposure_Compensation = 1.0;
    const QImage compensated = plain(brighter);
    EXPECT_GT(meanLevel(withProfile), meanLevel(plain(record)) + 10.0);
    EXPECT_LE(rendertest::largestDifference(withProfile, compensated), 1);
}

TEST_F(CameraProfileRender, LookTableTurnsRedToGreen)
{
    std::vector<float> turn;
    for (int i = 0; i < 12; ++i) {
        turn.insert(turn.end(), {120.f, 1.f, 1.f});
    }
    const std::string look =
        profileFile([&turn](DcpBuilder& b) { b.table(LookTableDims, LookTableData, 6, 2, 1, turn); }, "render-look");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(qRgb(200, 30, 30));
    ProcessingSettings record;
    record.colorManagement.CameraProfileOption2 = true;
    const QImage turned = profiled(look, record, red);
    ASSERT_FALSE(turned.isNull());
    const QRgb p = turned.pixel(20, 15);
    EXPECT_GT(qGreen(p), qRed(p) + 100) << qRed(p) << " " << qGreen(p) << " " << qBlue(p);
    EXPECT_GT(qGreen(p), qBlue(p) + 100);

    // The same profile with its look table not asked for changes nothing.
    ProcessingSettings off;
    EXPECT_EQ(profiled(look, off, red).pixel(20, 15), qRgb(200, 30, 30));
}

} // namespace
