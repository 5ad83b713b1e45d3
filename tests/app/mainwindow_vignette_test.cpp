// The vignette presets on a real photo, on the rendered bytes: the window's
// picture and the exported file of VignetFairye have darker corners than
// the same preset without its post-crop vignette and an unchanged middle;
// Piazza's vignetting correction lifts the corners instead.
#include "mainwindowtestsupport.h"

#include <QImageReader>
#include <QListWidget>

#include "app/presetcatalogue.h"

using namespace mainwindowtest;

namespace {

const char* const photoPath = "tests/app/data/rocket.jpg";

int presetIndex(const char* name)
{
    for (int i = 0; i < presetCount; ++i) {
        if (QString(presetName(i)) == name) {
            return i;
        }
    }
    return -1;
}

// Mean of R + G + B over a square of side s at (x, y).
double patchLevel(const QImage& picture, int x, int y, int s)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    double sum = 0.0;
    for (int j = y; j < y + s; ++j) {
        const uchar* row = rgb.constScanLine(j);
        for (int i = x; i < x + s; ++i) {
            sum += row[3 * i] + row[3 * i + 1] + row[3 * i + 2];
        }
    }
    return sum / (s * s);
}

struct Patches {
    double corners;
    double middle;
};

Patches patches(const QImage& picture)
{
    const int s = 24;
    const int w = picture.width();
    const int h = picture.height();
    return {(patchLevel(picture, 0, 0, s) + patchLevel(picture, w - s, 0, s) + patchLevel(picture, 0, h - s, s) +
             patchLevel(picture, w - s, h - s, s)) /
                4.0,
            patchLevel(picture, w / 2 - s / 2, h / 2 - s / 2, s)};
}

class VignettePresets : public MainWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        ASSERT_TRUE(QImageReader(photoPath).canRead()) << photoPath;
        window->loadImage(QImage(), photoPath);
        ASSERT_TRUE(waitForThumbnails());
    }

    // Applies the preset through the list's click on its row; shown gets
    // the preview. False when the render did not arrive in time.
    bool applyPreset(int index, QImage* shown)
    {
        auto* list = widget<QListWidget>(*window, "listWidget");
        emit list->clicked(list->model()->index(index, 0));
        if (!settle()) {
            return false;
        }
        *shown = window->lastPreviewResult();
        return true;
    }

    // Exports as name; exported gets the file's picture. False when the
    // export did not end in time.
    bool exportPicture(const QString& name, QImage* exported)
    {
        const QString path = folder.filePath(name);
        window->exportTo(path);
        if (!settle()) {
            return false;
        }
        QImageReader reader(path);
        *exported = reader.read().convertToFormat(QImage::Format_RGB888);
        return true;
    }
};

} // namespace

TEST_F(VignettePresets, VignetFairyeDarkensTheCornersInTheWindowAndTheExport)
{
    const int index = presetIndex("VignetFairye");
    ASSERT_GE(index, 0);
    kxengine::ProcessingSettings withoutVignette = buildPreset(index);
    ASSERT_TRUE(withoutVignette.pcVignette.Enabled);
    withoutVignette.pcVignette.Enabled = false;

    QImage shown;
    ASSERT_TRUE(applyPreset(index, &shown));
    ASSERT_EQ(shown.size(), QSize(640, 427));
    EXPECT_EQ(widget<PixLabel>(*window, "image_label")->currentPicture().toImage().convertToFormat(
                  QImage::Format_RGB888),
              shown.convertToFormat(QImage::Format_RGB888));
    const Patches vignetted = patches(shown);
    const Patches plain = patches(renderLikeAJob(previewSource, withoutVignette));
    EXPECT_LT(vignetted.corners, 0.75 * plain.corners);
    EXPECT_NEAR(vignetted.middle, plain.middle, 3.0);

    QImage exported;
    ASSERT_TRUE(exportPicture("fairye.png", &exported));
    ASSERT_EQ(exported.size(), QSize(640, 427));
    const Patches exportedPatches = patches(exported);
    const Patches exportedPlain = patches(renderLikeAJob(fullSizeSource, withoutVignette));
    EXPECT_LT(exportedPatches.corners, 0.75 * exportedPlain.corners);
    EXPECT_NEAR(exportedPatches.middle, exportedPlain.middle, 3.0);
}

TEST_F(VignettePresets, PiazzaVignettingCorrectionLiftsTheCorners)
{
    const int index = presetIndex("Piazza");
    ASSERT_GE(index, 0);
    kxengine::ProcessingSettings withoutCorrection = buildPreset(index);
    ASSERT_NE(withoutCorrection.vignetting.Amount, 0);
    withoutCorrection.vignetting.Amount = 0;

    QImage shown;
    ASSERT_TRUE(applyPreset(index, &shown));
    ASSERT_EQ(shown.size(), QSize(640, 427));
    const Patches plain = patches(renderLikeAJob(previewSource, withoutCorrection));
    EXPECT_GT(patches(shown).corners, 1.05 * plain.corners);
    QImage exported;
    ASSERT_TRUE(exportPicture("piazza.png", &exported));
    ASSERT_EQ(exported.size(), QSize(640, 427));
    EXPECT_GT(patches(exported).corners, 1.05 * patches(renderLikeAJob(fullSizeSource, withoutCorrection)).corners);
}
