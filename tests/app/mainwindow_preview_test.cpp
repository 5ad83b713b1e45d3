// What you see is what you export: every change of the panel that changes
// the record the next export would render ends with a preview of exactly
// that record, and a burst of changes renders once, after its last step.
#include "mainwindowtestsupport.h"

#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWheelEvent>

#include "app/presetcatalogue.h"

using kxengine::currentSettings;
using namespace mainwindowtest;

namespace {

// Sends the notches straight to the widget with sendEvent(), which returns after the widget has
// handled each one. No event loop runs between the steps, so the pause timer cannot fire in the
// middle of a burst, however slow the machine is.
void wheelOver(QWidget* target, int steps)
{
    const QPointF centre(target->width() / 2.0, target->height() / 2.0);
    for (int i = 0; i < steps; ++i) {
        // The angle delta is in eighths of a degree, so 120 is the 15 degrees of one ordinary
        // wheel notch. The empty pixel delta and NoScrollPhase make it a plain mouse wheel, not a
        // touchpad.
        QWheelEvent wheel(centre, target->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &wheel);
    }
}

// The events go directly to the widget, so it needs neither the focus nor an active window. As
// with the wheel, both are handled before the call returns.
void pressKey(QWidget* target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Each section switch and the field of the record it turns on.
struct SectionSwitch {
    // Object name of the switch. With "_2" appended it also names the label that holds the
    // section's dot, so renaming a button in the form means renaming both.
    const char* toggle;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // one reads the record it is handed, so the table never holds a stale copy of the settings.
    bool (*enabled)(const kxengine::ProcessingSettings&);
};

// The helpers of the fixture loop over this table. A section left out of it would be neither
// switched on nor checked, and no test would notice.
const SectionSwitch sectionSwitches[] = {
    {"shButton", [](const kxengine::ProcessingSettings& s) { return s.shadowsHighlights.Enabled; }},
    {"tmButton", [](const kxengine::ProcessingSettings& s) { return s.edgePreservingToneMap.Enabled; }},
    {"drcButton", [](const kxengine::ProcessingSettings& s) { return s.fattalToneMapping.Enabled; }},
    {"sharpeningButton", [](const kxengine::ProcessingSettings& s) { return s.sharpening.Enabled; }},
    {"lcButton", [](const kxengine::ProcessingSettings& s) { return s.localContrast.Enabled; }},
    {"nrButton", [](const kxengine::ProcessingSettings& s) { return s.impulseDenoise.Enabled; }},
    {"wbButton", [](const kxengine::ProcessingSettings& s) { return s.whiteBalance.Enabled; }},
    {"vibranceButton", [](const kxengine::ProcessingSettings& s) { return s.vibrance.Enabled; }},
    {"cmButton", [](const kxengine::ProcessingSettings& s) { return s.channelMixer.Enabled; }},
    {"slButton", [](const kxengine::ProcessingSettings& s) { return s.softLight.Enabled; }},
    {"vfButton", [](const kxengine::ProcessingSettings& s) { return s.pcVignette.Enabled; }},
};

// Comparing images takes the pixel format into account, so both sides are brought to one format
// first. Otherwise equal dots could differ merely because one pixmap has an alpha channel.
QImage asRgb32(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class PreviewFollowsEveryChange : public MainWindowTest {
protected:
    // The photo is small enough that preview and full size are one picture,
    // so the exported file and the preview must agree pixel for pixel.
    void SetUp() override
    {
        // A fatal failure in the base SetUp() returns from that function only. The wrapper stops
        // this one too, before it uses a window that may not exist.
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        loadPhoto(300, 200);
        // The tests read runningJobCount() and count preview requests, so the work that the load
        // started has to be over before they begin.
        ASSERT_TRUE(waitForThumbnails());
        ASSERT_TRUE(settle());
    }

    // Exports and compares the file with the preview on show.
    void expectPreviewIsTheExport(const char* change)
    {
        SCOPED_TRACE(change);
        // Taken before the export starts, so the comparison is with the picture that was on show
        // when the user would have asked for the file.
        const QImage preview = window->lastPreviewResult();
        ASSERT_FALSE(preview.isNull());
        const QString target = folder.filePath(QStringLiteral("check.png"));
        window->exportTo(target);
        ASSERT_TRUE(settle());
        QImageReader reader(target);
        // The comparison needs the format of the preview, RGB888. A file that cannot be read gives
        // a null image, which stays null here and then fails against the preview.
        const QImage exported = reader.read().convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(exported, preview);
        // Ties the pair to the current record. Without it, a stale preview and an equally stale
        // export would agree with each other and pass.
        EXPECT_EQ(preview, renderLikeAJob(previewSource, currentSettings));
    }

    QPushButton* sectionToggle(const SectionSwitch& section)
    {
        return widget<QPushButton>(*window, section.toggle);
    }

    // Clicks just the switches that are off, because a click on a checked one would turn it off
    // again. The clicks form one burst, and one settle() at the end waits for its render.
    void switchEverySectionOn()
    {
        for (const SectionSwitch& section : sectionSwitches) {
            if (!sectionToggle(section)->isChecked()) {
                sectionToggle(section)->click();
            }
        }
        ASSERT_TRUE(settle());
    }

    // Every section's dot shows whether its switch is on.
    void expectDotsShowTheSwitches(const char* change)
    {
        SCOPED_TRACE(change);
        const QImage on = asRgb32(QPixmap(":/new/icon/enabled-dot"));
        const QImage off = asRgb32(QPixmap(":/new/icon/disabled-dot"));
        // If the resources were missing, both pixmaps would be null and equal, and the checks
        // below could no longer tell on from off.
        ASSERT_NE(on, off);
        for (const SectionSwitch& section : sectionSwitches) {
            const bool checked = sectionToggle(section)->isChecked();
            // For "shButton" this looks up "shButton_2". The temporary string lives until the end
            // of the whole expression, so c_str() stays valid during the lookup.
            const QImage dot =
                asRgb32(widget<QLabel>(*window, (std::string(section.toggle) + "_2").c_str())->pixmap(Qt::ReturnByValue));
            // Needed beside the next check: a label with no picture, or a wrong one, is not equal
            // to the on dot and would pass there as a correct "off".
            EXPECT_TRUE(dot == on || dot == off) << section.toggle;
            EXPECT_EQ(dot == on, checked) << section.toggle << "'s dot";
        }
    }

    // The record rendered last turns on exactly the sections whose switch
    // is on.
    void expectRecordFollowsTheSwitches(const char* change)
    {
        SCOPED_TRACE(change);
        for (const SectionSwitch& section : sectionSwitches) {
            // Compares in both directions, so a section that renders although its switch is off
            // fails just like one that is on and does not render.
            EXPECT_EQ(section.enabled(currentSettings), sectionToggle(section)->isChecked()) << section.toggle;
        }
    }

    // Holds when the panel has written the record. Right after a preset click it does not: the
    // preset may turn on a section whose switch is off, so that case checks the dots and the
    // preview separately. The record is compared last and so also shows what the export left in
    // it.
    void expectPanelTellsTheTruth(const char* change)
    {
        expectDotsShowTheSwitches(change);
        expectPreviewIsTheExport(change);
        expectRecordFollowsTheSwitches(change);
    }

    // A photo just loaded shows as it is, and so it is exported: nothing a
    // preset left in the record comes with it.
    void expectThePhotoAsItIsIsTheExport(const char* change)
    {
        // A load renders no preview, so expectPreviewIsTheExport() would stop at its null check
        // here. The export is compared with the loaded photo instead.
        SCOPED_TRACE(change);
        const QString target = folder.filePath(QStringLiteral("as-it-is.png"));
        window->exportTo(target);
        ASSERT_TRUE(settle());
        expectRecordFollowsTheSwitches(change);
        // Vignetting has no switch on the panel, so comparing the switches cannot reveal that a
        // preset's value stayed behind.
        EXPECT_EQ(currentSettings.vignetting, kxengine::ProcessingSettings().vignetting) << "the preset went too";
        const QImage exported = QImage(target).convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(exported, renderLikeAJob(fullSizeSource, currentSettings));
        // With every section off and the sliders reset, rendering must change no pixel, so the
        // file equals the photo itself.
        EXPECT_EQ(exported, window->loadedImage().convertToFormat(QImage::Format_RGB888));
    }

    void expectEverySwitchOff(const char* change)
    {
        SCOPED_TRACE(change);
        for (const SectionSwitch& section : sectionSwitches) {
            EXPECT_FALSE(sectionToggle(section)->isChecked()) << section.toggle;
        }
    }

    void clickPreset(int row)
    {
        auto* list = widget<QListWidget>(*window, "listWidget");
        // Emits the list's signal directly instead of sending a mouse click, so the row need not
        // be scrolled into view. The list's own selection does not change.
        emit list->clicked(list->model()->index(row, 0));
        ASSERT_TRUE(settle());
    }

    // Lets a change's pause pass and its render arrive; renders gets the
    // number of preview renders that started meanwhile. False when the
    // render did not arrive in time.
    bool settleCountingRenders(quint64* renders)
    {
        // The number of renders is the difference between two readings of the request counter, so
        // each call counts from its own start and earlier renders do not matter.
        const quint64 before = window->newestPreviewRequest();
        // The wait has to end before the counter is read again, and its outcome is kept so that
        // the count is filled in even after a timeout.
        const bool settled = settle();
        *renders = window->newestPreviewRequest() - before;
        return settled;
    }
};

TEST_F(PreviewFollowsEveryChange, WheelStepsRenderOnceAfterTheLast)
{
    QSlider* saturation = slider("exposure_saturationSlider");
    const QImage before = window->lastPreviewResult();
    wheelOver(saturation, 5);
    // Makes sure that the wheel moved the slider. With the value still at 0, the checks below
    // would be about a change that never happened.
    ASSERT_NE(saturation->value(), 0);
    // No event loop has run since the last notch, so the pause must still be pending and no job
    // can have started.
    EXPECT_TRUE(window->previewRenderScheduled());
    EXPECT_EQ(window->runningJobCount(), 0) << "nothing renders while the wheel turns";
    quint64 renders = 0;
    ASSERT_TRUE(settleCountingRenders(&renders));
    // The final picture alone would not show five renders in a row, since the last of them would
    // look right. The count does.
    EXPECT_EQ(renders, 1u);
    EXPECT_NE(window->lastPreviewResult(), before);
    EXPECT_EQ(currentSettings.exposure.Saturation, saturation->value());
    expectPreviewIsTheExport("wheel");
}

TEST_F(PreviewFollowsEveryChange, WheelAfterAPresetLeavesThePresetAndRendersThePanel)
{
    auto* list = widget<QListWidget>(*window, "listWidget");
    emit list->clicked(list->model()->index(7, 0));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(window->isFromPreset());
    // A preset is rendered from its own record and not from the panel, whose switches the click
    // has turned off.
    EXPECT_EQ(window->lastPreviewResult(), renderLikeAJob(previewSource, buildPreset(7)));

    wheelOver(slider("exposure_saturationSlider"), 2);
    // The link to the preset is dropped by the wheel step itself, before the pause has passed and
    // before anything renders.
    EXPECT_FALSE(window->isFromPreset());
    quint64 renders = 0;
    ASSERT_TRUE(settleCountingRenders(&renders));
    EXPECT_EQ(renders, 1u);
    expectPreviewIsTheExport("wheel after a preset");
}

TEST_F(PreviewFollowsEveryChange, KeyboardStepsRender)
{
    QSlider* contrast = slider("exposure_contrastSlider");
    // Two different step sizes in one burst: the page step and the single step share one pause, so
    // one render is expected below.
    pressKey(contrast, Qt::Key_PageUp);
    pressKey(contrast, Qt::Key_Up);
    ASSERT_GT(contrast->value(), 0);
    quint64 renders = 0;
    ASSERT_TRUE(settleCountingRenders(&renders));
    EXPECT_EQ(renders, 1u);
    EXPECT_EQ(currentSettings.exposure.Contrast, contrast->value());
    expectPreviewIsTheExport("keyboard");
}

TEST_F(PreviewFollowsEveryChange, ASectionSwitchRenders)
{
    auto* toggle = widget<QPushButton>(*window, "vfButton");
    toggle->click();
    quint64 renders = 0;
    ASSERT_TRUE(settleCountingRenders(&renders));
    EXPECT_EQ(renders, 1u);
    EXPECT_TRUE(currentSettings.pcVignette.Enabled);
    ASSERT_NO_FATAL_FAILURE(expectPreviewIsTheExport("switch on"));

    // After a preset the switch counts too: it is the panel's from now on.
    auto* list = widget<QListWidget>(*window, "listWidget");
    // The preset click also turns the switches off, so the next click on this one turns it on
    // again and not off.
    emit list->clicked(list->model()->index(3, 0));
    ASSERT_TRUE(settle());
    toggle->click();
    EXPECT_FALSE(window->isFromPreset());
    // Overwrites the earlier count with a new difference, so 1 is again the expected number and
    // not 2.
    ASSERT_TRUE(settleCountingRenders(&renders));
    EXPECT_EQ(renders, 1u);
    EXPECT_TRUE(currentSettings.pcVignette.Enabled);
    expectPreviewIsTheExport("switch on after a preset");
}

TEST_F(PreviewFollowsEveryChange, ATypedValueRendersAtOnce)
{
    QLineEdit* exposure = field("exposure_compensationSlider_2");
    exposure->setText(QStringLiteral("1.5"));
    // Setting the text from code does not finish an edit. The Return key makes the line edit
    // report one, as it does for a user who types the number.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(exposure, &press);
    // Checked before any event loop runs, so the job must have been started inside the key press
    // itself. A render behind the pause would show 0 jobs here.
    EXPECT_GT(window->runningJobCount(), 0);
    EXPECT_FALSE(window->previewRenderScheduled()) << "the render started supersedes the pause";
    // The slider holds hundredths above an offset of 500: 1.5 * 100 + 500 = 650. In the same way a
    // position of 600 stands for 1.0.
    EXPECT_EQ(slider("exposure_compensationSlider")->value(), 650);
    ASSERT_TRUE(settle());
    expectPreviewIsTheExport("typed value");
}

TEST_F(PreviewFollowsEveryChange, ADiscardRendersTheResetPanel)
{
    dragSlider("exposure_contrastSlider", 60);
    widget<QPushButton>(*window, "slButton")->click();
    ASSERT_TRUE(settle());
    // The question comes up during the click, so its answer has to be set beforehand.
    boxes->answer = QMessageBox::Yes;
    widget<QAbstractButton>(*window, "btn_Recover")->click();
    quint64 renders = 0;
    ASSERT_TRUE(settleCountingRenders(&renders));
    // The discard resets a slider and a switch at once, and both changes must end in a single
    // render.
    EXPECT_EQ(renders, 1u);
    EXPECT_FALSE(currentSettings.softLight.Enabled);
    EXPECT_EQ(currentSettings.exposure.Contrast, 0);
    expectPreviewIsTheExport("discard");
}

TEST_F(PreviewFollowsEveryChange, ADragRendersOnItsReleaseOnly)
{
    QSlider* lightness = slider("exposure_lightnessSlider");
    // Read before the drag, so a render started by one of the moves would be counted along with
    // that of the release.
    const quint64 before = window->newestPreviewRequest();
    // Marks the handle as held, which is what sets these moves apart from wheel and key steps,
    // where each change starts the pause.
    lightness->setSliderDown(true);
    // Eight moves, from 5 to 40. None of them may start a render or schedule one.
    for (int position = 5; position <= 40; position += 5) {
        lightness->setValue(position);
    }
    EXPECT_FALSE(window->previewRenderScheduled());
    // Letting go emits the release.
    lightness->setSliderDown(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(window->newestPreviewRequest() - before, 1u);
    expectPreviewIsTheExport("drag");
}

// A reset, a preset click, a discard, a clear and a new photo each leave a
// panel whose dots show its switches and whose preview is the export.
TEST_F(PreviewFollowsEveryChange, AfterAResetThePanelShowsWhatRenders)
{
    switchEverySectionOn();
    // Also the starting point for the reset: it proves that all the switches were on in the
    // record, so the later "off" is a real change.
    expectPanelTellsTheTruth("every section on");
    // No slider moves: only the switches change.
    window->setSliderDefaultValue();
    ASSERT_TRUE(settle());
    expectEverySwitchOff("reset");
    expectPanelTellsTheTruth("reset");
}

TEST_F(PreviewFollowsEveryChange, AfterAPresetClickThePanelShowsWhatRenders)
{
    switchEverySectionOn();
    // Aozora switches its channel mixer on itself.
    clickPreset(6);
    expectEverySwitchOff("preset");
    expectDotsShowTheSwitches("preset");
    // Row 6 has its channel mixer on while the panel's switch is off. The record and the switches
    // differ at this point, so expectPanelTellsTheTruth() would fail here.
    EXPECT_EQ(currentSettings, buildPreset(6)) << "the preset is taken whole";
    expectPreviewIsTheExport("preset");

    // The next change writes the whole panel over the preset.
    widget<QPushButton>(*window, "tmButton")->click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(window->isFromPreset());
    expectPanelTellsTheTruth("switch after a preset");
    EXPECT_TRUE(currentSettings.edgePreservingToneMap.Enabled);
    // The mixer was on in the preset alone. Writing the panel, where its switch is off, turns it
    // off in the record as well.
    EXPECT_FALSE(currentSettings.channelMixer.Enabled);
}

TEST_F(PreviewFollowsEveryChange, AfterADiscardThePanelShowsWhatRenders)
{
    // Piazza's vignetting is no panel field; the switches are the panel's.
    clickPreset(5);
    // If this preset had the default vignetting, the last check of the test would pass even when
    // the discard left the preset's record in place.
    ASSERT_NE(buildPreset(5).vignetting, kxengine::ProcessingSettings().vignetting);
    switchEverySectionOn();
    // Switching the sections on writes the panel's fields and leaves the others alone, so the
    // preset's vignetting is still there for the discard to remove.
    ASSERT_EQ(currentSettings.vignetting, buildPreset(5).vignetting);
    boxes->answer = QMessageBox::Yes;
    widget<QAbstractButton>(*window, "btn_Recover")->click();
    ASSERT_TRUE(settle());
    expectEverySwitchOff("discard");
    expectPanelTellsTheTruth("discard");
    EXPECT_EQ(currentSettings.vignetting, kxengine::ProcessingSettings().vignetting) << "the preset went too";
}

TEST_F(PreviewFollowsEveryChange, AfterAClearThePanelShowsWhatRendersForTheNextPhoto)
{
    clickPreset(5);
    switchEverySectionOn();
    widget<QAbstractButton>(*window, "btn_Clear")->click();
    // Checked straight after the click without waiting: the panel is reset as part of the clear,
    // not by a later event.
    expectEverySwitchOff("clear");
    expectDotsShowTheSwitches("clear");

    loadPhoto(300, 200, 60, "second.png");
    ASSERT_TRUE(settle());
    expectDotsShowTheSwitches("photo after a clear");
    expectThePhotoAsItIsIsTheExport("photo after a clear");
}

TEST_F(PreviewFollowsEveryChange, AfterANewPhotoThePanelShowsWhatRenders)
{
    clickPreset(5);
    switchEverySectionOn();
    // Loads over a panel with every section on and no clear in between, so the load itself has to
    // do the reset.
    loadPhoto(300, 200, 60, "second.png");
    ASSERT_TRUE(settle());
    expectEverySwitchOff("new photo");
    expectDotsShowTheSwitches("new photo");
    expectThePhotoAsItIsIsTheExport("new photo");

    // And a change now renders exactly the panel.
    widget<QPushButton>(*window, "tmButton")->click();
    ASSERT_TRUE(settle());
    // The click has produced a preview of the new photo, so the full check can be used again.
    expectPanelTellsTheTruth("switch on the new photo");
}

TEST_F(MainWindowTest, LoadingOrClearingRendersNoPreview)
{
    loadPhoto(200, 150);
    // Has to come before settle(), which would let a wrongly scheduled pause run out and hide it.
    EXPECT_FALSE(window->previewRenderScheduled()) << "the reset of a load is no edit";
    ASSERT_TRUE(settle());
    // Confirms it from the other side: no render was started directly, without the pause, either.
    EXPECT_TRUE(window->lastPreviewResult().isNull());
    widget<QAbstractButton>(*window, "btn_Clear")->click();
    EXPECT_FALSE(window->previewRenderScheduled());
}
