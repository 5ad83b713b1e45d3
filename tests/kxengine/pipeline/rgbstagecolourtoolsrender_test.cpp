// The RGB stage's colour tools switched on in the record of a whole render:
// each one changes the picture, black-and-white gives grey pixels and says
// "Force BW", film simulation with the empty store and a group that is on but
// neutral leave the render byte-identical to the default one.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "pipelinetestsupport.h"
#include "renderjobsupport.h"

using namespace kxengine;

namespace {

// Renders one small test picture through the full job with a given settings record and compares
// the outcome with the render of a default record. The fixture's render() returns the finished
// picture together with the text the job printed, so a test can check pixels and console messages
// from the same run. The tests cover three outcomes: the picture must differ, must be grey, or
// must be identical. Each builds its own records, and they share only the engine start-up done
// before the first one.
struct Rendered {
    // Stays a null image when the job delivers no picture, which is why the tests compare sizes
    // before they trust a pixel check.
    QImage picture;
    std::string printed;
};

class RgbColourToolsRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }

    // Builds the same 150 x 120 pattern and a new source on every call, so two results can differ
    // only through the record.
    static Rendered render(const ProcessingSettings& record)
    {
        QImage picture = pipelinetest::patternPicture(150, 120);
        int error = -1;
        StdImageSource* source = openImageSource(&picture, "photo.png", false, &error);
        EXPECT_NE(source, nullptr);
        ::testing::internal::CaptureStdout();
        // Output capture starts after the source is opened, so only text from the job itself lands
        // in printed. It has to be ended before returning, because gtest allows one stdout capture
        // at a time.
        const rendertest::Outcome outcome = rendertest::runJob(new ProcessingJobImpl(source, record, true));
        Rendered result;
        result.printed = ::testing::internal::GetCapturedStdout();
        // The source is released only after the job has run, as the job reads from it.
        source->releaseReference();
        EXPECT_EQ(outcome.pictures.size(), 1u);
        // The size check above records a failure but does not stop the function, so the index
        // needs its own guard. ASSERT macros cannot be used here because the function returns a
        // value.
        if (!outcome.pictures.empty()) {
            result.picture = outcome.pictures[0];
        }
        return result;
    }
};

// Exact comparison of the 8-bit channels, with no tolerance. An empty picture counts as grey
// because the loops never run.
bool allGrey(const QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) != qGreen(p) || qBlue(p) != qGreen(p)) {
                return false;
            }
        }
    }
    return true;
}

// Puts a leading 1 before the points and gives each point four numbers, the last two 0. For
// example {{0.0, 0.6}, {0.5, 0.45}} becomes 1, 0, 0.6, 0, 0, 0.5, 0.45, 0, 0.
std::vector<double> flatList(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<double> list{1.0};
    for (const auto& p : points) {
        list.insert(list.end(), {p.first, p.second, 0.0, 0.0});
    }
    return list;
}

} // namespace

TEST_F(RgbColourToolsRender, EachToolChangesTheRender)
{
    const QImage plain = render(ProcessingSettings()).picture;
    ASSERT_FALSE(plain.isNull());
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; all they change
        // is the record passed in.
        void (*switchOn)(ProcessingSettings&);
    } tools[] = {
        {"saturation slider", [](ProcessingSettings& s) { s.exposure.Saturation = 60; }},
        {"HSV hue curve",
         [](ProcessingSettings& s) {
             s.hsvCurves.Enabled = true;
             s.hsvCurves.HueCurve = flatList({{0.0, 0.6}, {0.5, 0.45}});
         }},
        {"HSV value curve",
         [](ProcessingSettings& s) {
             s.hsvCurves.Enabled = true;
             s.hsvCurves.ValueCurve = flatList({{0.2, 0.8}, {0.7, 0.3}});
         }},
        {"toning by the RGB method",
         [](ProcessingSettings& s) {
             s.colorToning.Enabled = true;
             // No colour is set here, so the record's default toning colours alone must be enough
             // to change the picture.
             s.colorToning.Method = "RGBSliders";
         }},
        {"toning by split sliders",
         [](ProcessingSettings& s) {
             s.colorToning.Enabled = true;
             s.colorToning.Method = "Splitco";
             s.colorToning.GreenMed = 35.0;
         }},
        {"toning by two colours",
         [](ProcessingSettings& s) {
             s.colorToning.Enabled = true;
             s.colorToning.Method = "Splitlr";
         }},
        {"toning by colour curves",
         [](ProcessingSettings& s) {
             s.colorToning.Enabled = true;
             s.colorToning.Method = "Lab";
         }},
    };
    for (const auto& tool : tools) {
        // A new record for each tool keeps the previous tool's settings from causing the
        // difference.
        ProcessingSettings record;
        tool.switchOn(record);
        const Rendered r = render(record);
        // Must come before the inequality: a null or wrongly sized picture would also differ from
        // the plain one and let the check pass for nothing.
        ASSERT_EQ(r.picture.size(), plain.size()) << tool.name;
        EXPECT_NE(r.picture, plain) << tool.name;
    }
}

TEST_F(RgbColourToolsRender, BlackAndWhiteGivesGreyAndSaysForceBw)
{
    const QImage plain = render(ProcessingSettings()).picture;
    // The last name matches no method, and must still give grey and the message.
    for (const char* method : {"Desaturation", "LumEqualizer", "ChannelMixer", "NoSuchAlgorithm"}) {
        ProcessingSettings record;
        record.blackWhite.Enabled = true;
        record.blackWhite.Method = method;
        record.blackWhite.AutoMixer = true;
        record.blackWhite.LuminanceCurve = flatList({{0.0, 0.8}, {0.5, 0.3}});
        const Rendered r = render(record);
        ASSERT_EQ(r.picture.size(), plain.size()) << method;
        EXPECT_TRUE(allGrey(r.picture)) << method;
        EXPECT_NE(r.printed.find("Force BW\n"), std::string::npos) << method;
        // The automatic weights are printed once computed.
        const bool mixer = std::string(method) == "ChannelMixer";
        // Both sides are booleans. For ChannelMixer the text must be missing (true == true); for
        // the other three it must be present (false == false).
        EXPECT_EQ(r.printed.find("Auto B&W coefs:   R=-9000.00") == std::string::npos, mixer) << method;
    }
    // With colour toning on the result is not forced to grey.
    ProcessingSettings toned;
    toned.blackWhite.Enabled = true;
    toned.colorToning.Enabled = true;
    toned.colorToning.Method = "Splitlr";
    const Rendered r = render(toned);
    EXPECT_EQ(r.printed.find("Force BW"), std::string::npos);
    // This also fails for a missing picture, since allGrey() returns true for an empty one.
    EXPECT_FALSE(allGrey(r.picture));
}

TEST_F(RgbColourToolsRender, NeutralGroupsLeaveTheRenderAsItWas)
{
    const QImage plain = render(ProcessingSettings()).picture;
    const struct {
        const char* name;
        void (*switchOn)(ProcessingSettings&);
    } cases[] = {
        {"film simulation with the empty store",
         [](ProcessingSettings& s) {
             s.filmSimulation.Enabled = true;
             // Nothing in this suite puts a film table into the store, so the name cannot be found
             // and the render must carry on unchanged.
             s.filmSimulation.ClutFilename = "Fuji Velvia.png";
         }},
        {"film simulation without a file", [](ProcessingSettings& s) { s.filmSimulation.Enabled = true; }},
        {"HSV curves on, all of kind 0", [](ProcessingSettings& s) { s.hsvCurves.Enabled = true; }},
        {"toning by the RGB method without colours",
         [](ProcessingSettings& s) {
             s.colorToning.Enabled = true;
             s.colorToning.Method = "RGBSliders";
             // Zeroing this value in both colours is what makes the group neutral; the same method
             // with its default colours has to change the picture in EachToolChangesTheRender.
             s.colorToning.ShadowsColor.BottomLeft = 0;
             s.colorToning.HighlightsColor.BottomLeft = 0;
         }},
    };
    for (const auto& c : cases) {
        ProcessingSettings record;
        c.switchOn(record);
        EXPECT_EQ(render(record).picture, plain) << c.name;
    }
}
