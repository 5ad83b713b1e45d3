// The editing panel: slider scales and value-field texts, typed values,
// the reset, section toggles, what a release writes into currentSettings,
// how that meets a preset, and "discard all changes".
#include "mainwindowtestsupport.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/forms/mainwindowform.h"
#include "app/presetcatalogue.h"
#include "app/slidermapping.h"

using kxengine::currentSettings;
using namespace mainwindowtest;

namespace {

// QImage equality also compares the pixel format, so both sides go to RGB32 first. That format
// carries no alpha, so only size and colour decide.
bool samePixels(const QPixmap& a, const QPixmap& b)
{
    return a.toImage().convertToFormat(QImage::Format_RGB32) == b.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Goes position to value and back for each integer step of each slider. The way back truncates, so
// a value a hair under its step would land one position lower: 1.15 * 100 is slightly less than
// 115 in binary floating point and a bare cut would give 114.
TEST(SliderMappingTest, EveryPositionOfEveryPanelSliderSurvivesTheRoundTrip)
{
    // A QApplication must exist before the QMainWindow below is constructed, and a plain TEST has
    // no fixture to provide one.
    ensureApplication();
    QMainWindow host;
    Ui_MainWindow form;
    form.setupUi(&host);
    const QList<QSlider*> sliders = host.findChildren<QSlider*>();
    // The count keeps the loop from passing on an empty or partial list. Adding a slider to the
    // form or removing one means changing this number.
    ASSERT_EQ(sliders.size(), 47);
    for (QSlider* slider : sliders) {
        const QString name = slider->objectName();
        for (int v = slider->minimum(); v <= slider->maximum(); ++v) {
            const double x = sliderValueFromPosition(name, v);
            ASSERT_EQ(sliderPositionFromValue(name, x), v) << name.toStdString() << " at " << v;
        }
    }
}

// Pins offset and scale by example. Exposure compensation is (position - 500) / 100, so 450 gives
// -0.5; tone map strength is (position - 100) / 100; the equalizer is (position - 50) / 100, so
// 130 gives 0.8; the mixer is (position - 5000) / 10, so 4990 gives -1. A name outside the table
// maps one to one.
TEST(SliderMappingTest, ScalesOfTheTable)
{
    const struct {
        const char* slider;
        int position;
        double value;
    } cases[] = {
        {"exposure_compensationSlider", 510, 0.1},  {"exposure_compensationSlider", 450, -0.5},
        {"exposure_compensationSlider", 1700, 12.0}, {"tm_strengthSlider", 0, -1.0},
        {"tm_gammaSlider", 80, 0.8},                 {"wb_equalizerSlider", 130, 0.8},
        {"cm_red1Slider", 6000, 100.0},              {"cm_blue2Slider", 4990, -1.0},
        {"vf_strengthSlider", 600, 0.0},             {"wb_temperatureSlider", 4750, 4750.0},
        {"vibrance_saturatedSlider", -7, -7.0},      {"not_a_panel_slider", 42, 42.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(sliderValueFromPosition(c.slider, c.position), c.value) << c.slider << " " << c.position;
    }
    EXPECT_EQ(sliderPositionFromValue("tm_gammaSlider", 1.15), 115) << "no rounding error below 115";
    // The allowance for rounding error must stay tiny: 0.999 stands for 99.9 and still has to drop
    // to 99, not round up to 100.
    EXPECT_EQ(sliderPositionFromValue("tm_gammaSlider", 0.999), 99) << "still truncated toward zero";
    // The offset goes in before the cut: -0.999 * 100 + 100 is 0.1, which becomes 0. Cutting first
    // would give -99 + 100 = 1.
    EXPECT_EQ(sliderPositionFromValue("tm_strengthSlider", -0.999), 0);
    // Rounding down instead would give -3 here.
    EXPECT_EQ(truncateTowardZero(-2.7), -2);
}

TEST(SliderMappingTest, ValueTexts)
{
    // Whole numbers carry no decimals in either text. In these rows a positive fraction is padded
    // to two decimals when formatted, and the field text drops the trailing zero again. Negative
    // fractions are not padded, so -0.5 reads the same in both.
    const struct {
        double x;
        const char* formatted;
        const char* field;
    } cases[] = {
        {0.5, "0.50", "0.5"},   {1.1, "1.10", "1.1"},   {0.25, "0.25", "0.25"}, {4750.0, "4750", "4750"},
        {1.0, "1", "1"},        {12.0, "12", "12"},     {-0.25, "-0.25", "-0.25"}, {-0.5, "-0.5", "-0.5"},
        {-10.0, "-10", "-10"},  {0.0, "0", "0"},        {1.5, "1.50", "1.5"},   {60000.0, "60000", "60000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatSliderValue(c.x), c.formatted) << c.x;
        EXPECT_EQ(sliderFieldText(c.x), c.field) << c.x;
    }
}

// A field is found by its slider's name plus "_2". Moving the slider from code, with no drag or
// release, must be enough to refresh the text, which shows the scaled value: position 255 of the
// edge slider reads 2.55.
TEST_F(MainWindowTest, ValueFieldsFollowTheirSliders)
{
    const struct {
        const char* slider;
        int position;
        const char* text;
    } cases[] = {
        {"exposure_compensationSlider", 510, "0.1"}, {"exposure_compensationSlider", 450, "-0.5"},
        {"exposure_compensationSlider", 1700, "12"}, {"tm_strengthSlider", 0, "-1"},
        {"tm_edgeSlider", 255, "2.55"},              {"cm_red1Slider", 4990, "-1"},
        {"wb_equalizerSlider", 200, "1.5"},          {"sharpen_blurRadiusSlider", 110, "1.1"},
    };
    for (const auto& c : cases) {
        slider(c.slider)->setValue(c.position);
        EXPECT_EQ(field((std::string(c.slider) + "_2").c_str())->text(), c.text) << c.slider << " " << c.position;
    }
}

// Typed text becomes a number, is clamped to the slider's range and then turned into a position.
// Text that is no number counts as 0, which is position 100 for tone map strength but lies below
// the gamma range and ends at its minimum, 80. For the mixer, 12.5 * 10 + 5000 gives 5125.
TEST_F(MainWindowTest, TypedValuesAreClampedAndMoveTheSlider)
{
    const struct {
        const char* slider;
        int start;
        const char* typed;
        int position;
        const char* text;
    } cases[] = {
        {"tm_strengthSlider", 150, "not a number", 100, "0"},
        {"tm_gammaSlider", 100, "not a number", 80, "0.8"},
        {"tm_gammaSlider", 80, "not a number", 80, "0.80"},
        {"tm_gammaSlider", 100, "99", 150, "1.5"},
        {"tm_gammaSlider", 100, "1.15", 115, "1.15"},
        {"exposure_blackSlider", 0, "-20000", -16384, "-16384"},
        {"cm_green3Slider", 5000, "12.5", 5125, "12.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " typed " + c.typed);
        // The start position matters for the text too. QSlider emits no valueChanged when its
        // value stays the same, so the row that starts at 80 and ends at 80 keeps the padded
        // "0.80", while the row that moves there from 100 shows "0.8".
        slider(c.slider)->setValue(c.start);
        QLineEdit* f = field((std::string(c.slider) + "_2").c_str());
        typeIntoField(f, QString::fromLatin1(c.typed));
        EXPECT_EQ(slider(c.slider)->value(), c.position);
        EXPECT_EQ(f->text(), c.text);
    }
    EXPECT_EQ(window->runningJobCount(), 0) << "no photo, no render";
}

// One release of one slider must copy the whole panel into currentSettings, not just that slider's
// own field. The moves are therefore made silently and a single, arbitrary slider is released at
// the end.
TEST_F(MainWindowTest, ReleaseWritesTheWholePanel)
{
    // The photo comes first because loading resets the panel and would undo the moves below.
    loadPhoto(200, 150);
    ASSERT_TRUE(settle());
    const struct {
        const char* slider;
        int position;
    } moves[] = {
        {"exposure_compressionSlider", 120}, {"exposure_blackSlider", -300}, {"exposure_saturationSlider", 25},
        {"sh_radiusSlider", 12},             {"tm_strengthSlider", 250},     {"tm_reweightingSlider", 3},
        {"drc_detailSlider", 77},            {"sharpen_contrastSlider", 35}, {"sharpen_thresholdSlider", 900},
        {"lc_lightnessSlidrt", 250},         {"nr_gammaSlider", 99},         {"wb_tinkSlider", 150},
        {"vibrance_pastelSlider", 25},       {"cm_red1Slider", 4990},        {"cm_blue3Slider", 5123},
        {"sl_strengthSlider", 70},           {"vf_featherSlider", 10},
    };
    // setValue emits no sliderReleased, so these moves change the widgets without triggering the
    // write under test.
    for (const auto& m : moves) {
        slider(m.slider)->setValue(m.position);
    }
    widget<QPushButton>(*window, "shButton")->click();
    widget<QPushButton>(*window, "cmButton")->click();
    // Two values planted behind the panel's back. The release must overwrite Clip, which the panel
    // writes as 0, and leave the vignetting amount, which it does not own.
    currentSettings.exposure.Clip = 0.5;
    currentSettings.vignetting.Amount = 33;
    emit slider("nr_gammaSlider")->sliderReleased();

    // Read straight after the signal, with no event loop in between: the release handler itself
    // has to fill the settings, before the render it starts has finished.
    const kxengine::ProcessingSettings& s = currentSettings;
    EXPECT_EQ(s.exposure.HighlightCompr, 120);
    EXPECT_EQ(s.exposure.Black, -300);
    EXPECT_EQ(s.exposure.Saturation, 25);
    EXPECT_DOUBLE_EQ(s.exposure.exposure_Compensation, 0.0);
    EXPECT_EQ(s.exposure.Clip, 0.0);
    EXPECT_FALSE(s.exposure.Auto);
    EXPECT_FALSE(s.exposure.ClampOOG);
    EXPECT_EQ(s.exposure.ShadowCompr, 50);
    EXPECT_TRUE(s.shadowsHighlights.Enabled);
    EXPECT_EQ(s.shadowsHighlights.Radius, 12);
    EXPECT_EQ(s.shadowsHighlights.ShadowTonalWidth, 40) << "loading reset the panel";
    EXPECT_FALSE(s.edgePreservingToneMap.Enabled);
    // Values are written even while their section is switched off. Position 250 gives (250 - 100)
    // / 100 = 1.5.
    EXPECT_DOUBLE_EQ(s.edgePreservingToneMap.Strength, 1.5);
    EXPECT_EQ(s.edgePreservingToneMap.ReweightingIterates, 3);
    EXPECT_EQ(s.fattalToneMapping.Threshold, 77) << "detail goes to the threshold";
    EXPECT_EQ(s.fattalToneMapping.Amount, 30);
    EXPECT_DOUBLE_EQ(s.sharpening.Contrast, 35.0);
    EXPECT_EQ(s.sharpening.Method, "usm");
    EXPECT_EQ(s.sharpening.Threshold.BottomLeft, 60) << "the threshold slider is not read";
    EXPECT_EQ(s.sharpening.Threshold.TopLeft, 0);
    EXPECT_EQ(s.sharpening.Threshold.BottomRight, 0);
    EXPECT_EQ(s.sharpening.Threshold.TopRight, 0);
    EXPECT_FALSE(s.sharpening.Threshold.StartsAtFull);
    EXPECT_FALSE(s.sharpening.Threshold.FourPoints);
    EXPECT_DOUBLE_EQ(s.sharpening.DeconvRadius, 0.75);
    EXPECT_DOUBLE_EQ(s.localContrast.Lightness, 2.5);
    EXPECT_EQ(s.impulseDenoise.Threshold, 99);
    EXPECT_EQ(s.whiteBalance.Setting, "AUTO");
    EXPECT_EQ(s.whiteBalance.Temperature, 4750);
    EXPECT_DOUBLE_EQ(s.whiteBalance.Green, 1.5);
    EXPECT_EQ(s.whiteBalance.Equal, 0.8) << "position 130 of the equalizer";
    EXPECT_EQ(s.vibrance.Pastels, 25);
    // Only the pastel slider was moved, yet both fields receive its 25.
    EXPECT_EQ(s.vibrance.Saturated, 25);
    EXPECT_TRUE(s.channelMixer.Enabled);
    // Mixer rows hold ten times the value shown in the field, which equals position - 5000: 4990
    // shows -1 and is stored as -10, and 5123 is stored as 123. The untouched diagonal of green
    // stands at its reset position 6000, hence 1000.
    EXPECT_EQ(s.channelMixer.Red, (kxengine::ChannelMixerRow{-10, 0, 0}));
    EXPECT_EQ(s.channelMixer.Green, (kxengine::ChannelMixerRow{0, 1000, 0}));
    EXPECT_EQ(s.channelMixer.Blue, (kxengine::ChannelMixerRow{0, 0, 123}));
    EXPECT_EQ(s.softLight.Strength, 70);
    EXPECT_EQ(s.pcVignette.Strength, 0.0) << "position 600";
    EXPECT_EQ(s.pcVignette.Feather, 10);
    EXPECT_EQ(s.vignetting.Amount, 33) << "not a panel field";
    EXPECT_TRUE(busy());
    ASSERT_TRUE(settle());
}

// Choosing a preset replaces currentSettings as a whole but puts the panel at its reset positions
// instead of showing the preset's values. The next release then writes those positions over the
// preset, so only fields the panel does not own survive from it.
TEST_F(MainWindowTest, APresetIsTakenWholeAndTheNextReleaseRewritesOnlyThePanel)
{
    loadPhoto(200, 150);
    ASSERT_TRUE(waitForThumbnails());
    auto* list = widget<QListWidget>(*window, "listWidget");

    // Aozora switches the channel mixer on; the reset unchecked its toggle.
    slider("cm_red2Slider")->setValue(7000);
    // Together with the slider move above, this takes the panel away from its reset state, so the
    // checks after the click can tell that choosing a preset reset it.
    widget<QPushButton>(*window, "cmButton")->click();
    // List rows follow the preset numbering: row 6 must apply buildPreset(6).
    emit list->clicked(list->model()->index(6, 0));
    EXPECT_EQ(currentSettings, buildPreset(6));
    EXPECT_TRUE(buildPreset(6).channelMixer.Enabled);
    EXPECT_FALSE(widget<QPushButton>(*window, "cmButton")->isChecked());
    EXPECT_EQ(slider("cm_red2Slider")->value(), 5000);
    EXPECT_TRUE(window->isFromPreset());
    dragSlider("exposure_lightnessSlider", 10);
    EXPECT_FALSE(currentSettings.channelMixer.Enabled);
    EXPECT_FALSE(window->isFromPreset());

    // Piazza's vignetting is no panel field and stays; a preset's pastel
    // value gives way to the panel's.
    emit list->clicked(list->model()->index(5, 0));
    dragSlider("exposure_lightnessSlider", 20);
    EXPECT_EQ(currentSettings.vignetting.Amount, buildPreset(5).vignetting.Amount);
    // Guards the check above: if this preset's vignetting equalled the default, its survival would
    // prove nothing.
    EXPECT_NE(buildPreset(5).vignetting, kxengine::ProcessingSettings().vignetting);
    // Looks for the first preset with a nonzero pastel value rather than relying on a fixed
    // number. The panel's pastel slider stands at 0, so the release must bring the field back to
    // 0.
    for (int k = 0; k < presetCount; ++k) {
        if (buildPreset(k).vibrance.Pastels != 0) {
            emit list->clicked(list->model()->index(k, 0));
            dragSlider("exposure_lightnessSlider", 30);
            EXPECT_EQ(currentSettings.vibrance.Pastels, 0) << presetName(k);
            break;
        }
    }
    ASSERT_TRUE(settle());
}

TEST_F(MainWindowTest, TogglesSwitchTheirDotAndRenderAfterThePause)
{
    loadPhoto(200, 150);
    ASSERT_TRUE(settle());
    const QPixmap enabled(":/new/icon/enabled-dot");
    const QPixmap disabled(":/new/icon/disabled-dot");
    // A missing resource yields a null pixmap, and two null pixmaps would compare equal, so the
    // dot checks would pass without any icon.
    ASSERT_FALSE(enabled.isNull());
    auto* toggle = widget<QPushButton>(*window, "vfButton");
    auto* dot = widget<QLabel>(*window, "vfButton_2");

    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(samePixels(dot->pixmap(Qt::ReturnByValue), enabled));
    // Switching on and off again at once renders once, after the pause.
    EXPECT_EQ(window->runningJobCount(), 0);
    EXPECT_FALSE(busy());
    toggle->click();
    EXPECT_TRUE(samePixels(dot->pixmap(Qt::ReturnByValue), disabled));
    EXPECT_TRUE(window->previewRenderScheduled());
    // Taken after both clicks while the render is still waiting. The number must then grow by
    // exactly one, which shows that the two clicks were merged into a single request.
    const quint64 before = window->newestPreviewRequest();
    ASSERT_TRUE(settle());
    EXPECT_EQ(window->newestPreviewRequest() - before, 1u);
    EXPECT_FALSE(currentSettings.pcVignette.Enabled);

    // The reset unchecks without a click; the dot follows all the same, and
    // the switched-off section renders after the pause.
    toggle->click();
    ASSERT_TRUE(settle());
    // A button unchecked from code emits toggled but not clicked, so the dot and the delayed
    // render must not depend on clicked.
    window->setSliderDefaultValue();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(samePixels(dot->pixmap(Qt::ReturnByValue), disabled));
    EXPECT_TRUE(window->previewRenderScheduled());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(currentSettings.pcVignette.Enabled);
}

TEST_F(MainWindowTest, ResetPutsEverySliderAtItsResetPosition)
{
    const struct {
        const char* slider;
        int position;
    } resets[] = {
        {"exposure_compensationSlider", 500}, {"sh_sTonalWSlider", 40},   {"sh_hTonalWSlider", 70},
        {"tm_strengthSlider", 150},           {"drc_amountSlider", 30},   {"sharpen_amoutSlider", 200},
        {"sharpen_blurRadiusSlider", 20},     {"lc_radiusSlider", 80},    {"nr_gammaSlider", 50},
        {"wb_temperatureSlider", 4750},       {"wb_equalizerSlider", 130}, {"cm_green2Slider", 6000},
        {"cm_blue1Slider", 5000},             {"sl_strengthSlider", 30},  {"vf_strengthSlider", 600},
    };
    for (const auto& r : resets) {
        // Moves each slider off its reset position first, so that the reset has something to do.
        slider(r.slider)->setValue(slider(r.slider)->minimum() + 1);
    }
    slider("vibrance_saturatedSlider")->setValue(33);
    // The reset moves widgets only. The settings record must stay as it was, since with no photo
    // loaded no render follows to write the panel into it.
    const kxengine::ProcessingSettings before = currentSettings;
    window->setSliderDefaultValue();
    for (const auto& r : resets) {
        EXPECT_EQ(slider(r.slider)->value(), r.position) << r.slider;
    }
    EXPECT_EQ(field("sh_sTonalWSlider_2")->text(), "40");
    EXPECT_EQ(slider("vibrance_saturatedSlider")->value(), 33) << "the hidden row is not reset";
    EXPECT_EQ(currentSettings, before);
    EXPECT_EQ(window->runningJobCount(), 0);
}

TEST_F(MainWindowTest, DiscardAsksAndOnYesShowsThePhotoAndResetsThePanel)
{
    loadPhoto(200, 150);
    dragSlider("exposure_contrastSlider", 40);
    ASSERT_TRUE(settle());
    const QImage result = window->lastPreviewResult();
    ASSERT_FALSE(result.isNull());
    ASSERT_NE(currentSettings, kxengine::ProcessingSettings());
    auto* recover = widget<QAbstractButton>(*window, "btn_Recover");

    // The recorder answers the question in the user's place and keeps what would have been shown.
    boxes->answer = QMessageBox::No;
    recover->click();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    // This reference points into the recorder's list. The second click below records another box,
    // so it must not be read after that.
    const ShownBox& box = boxes->boxes[0];
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.title, "Discard changes");
    EXPECT_EQ(box.text, "Do you want to discard all changes?");
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.defaultButton, QMessageBox::NoButton);
    EXPECT_EQ(slider("exposure_contrastSlider")->value(), 40);

    boxes->answer = QMessageBox::Yes;
    recover->click();
    EXPECT_EQ(slider("exposure_contrastSlider")->value(), 0);
    EXPECT_FALSE(window->isFromPreset());
    EXPECT_EQ(widget<PixLabel>(*window, "image_label")->currentPicture().toImage().convertToFormat(QImage::Format_RGB32),
              window->loadedImage().convertToFormat(QImage::Format_RGB32));
    // The main view has gone back to the photo, but the "after" view and the last result keep the
    // old render until the new preview replaces them.
    EXPECT_EQ(widget<PixLabel>(*window, "filter_image")->currentPicture().toImage().convertToFormat(QImage::Format_RGB888),
              result);
    EXPECT_EQ(window->lastPreviewResult(), result);
    EXPECT_EQ(currentSettings, kxengine::ProcessingSettings()) << "the record goes with the panel";
    // The photo shows until the reset panel's own preview arrives.
    EXPECT_TRUE(window->previewRenderScheduled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(currentSettings.exposure.Contrast, 0);
    // The expected picture is rendered from currentSettings as they stand after settling, because
    // by then the reset panel has been written into them.
    EXPECT_EQ(window->lastPreviewResult(), renderLikeAJob(previewSource, currentSettings));
}

// With no photo loaded, the question is still asked and the panel still reset, but neither view
// may get a picture back.
TEST_F(MainWindowTest, DiscardAfterAClearLeavesTheDropZoneEmpty)
{
    loadPhoto(200, 150);
    dragSlider("exposure_contrastSlider", 40);
    ASSERT_TRUE(settle());
    widget<QAbstractButton>(*window, "btn_Clear")->click();

    boxes->answer = QMessageBox::Yes;
    widget<QAbstractButton>(*window, "btn_Recover")->click();
    ASSERT_EQ(boxes->count("Discard changes"), 1);
    auto* drop = widget<PixLabel>(*window, "image_label");
    EXPECT_TRUE(drop->currentPicture().isNull()) << "the cleared photo does not come back";
    EXPECT_TRUE(widget<PixLabel>(*window, "filter_image")->currentPicture().isNull());
    EXPECT_TRUE(drop->text().contains("Drag and Drop Your Photo Here"));
    EXPECT_EQ(slider("exposure_contrastSlider")->value(), 0);
}

// The highlighted row of the preset list is the preset that is applied:
// once the photo is back to the plain panel, or gone, or replaced, no row is,
// and the list looks as it did before any click.
TEST_F(MainWindowTest, NoPresetStaysHighlightedOnceItIsNoLongerApplied)
{
    // Here path names a way of leaving the preset and serves as the trace label; it is not a file
    // path. The leave function carries out that step.
    struct Case {
        const char* path;
        std::function<void()> leave;
    };
    const QString photo = writePhoto(folder, QStringLiteral("photo.png"), makePhoto(200, 150));
    // The picture argument is null, so the window has to take the photo from the path.
    const auto loadThePhoto = [this, &photo] { window->loadImage(QImage(), photo); };
    const std::vector<Case> cases = {
        {"Discard, Yes", [this] { widget<QAbstractButton>(*window, "btn_Recover")->click(); }},
        {"Clear", [this] { widget<QAbstractButton>(*window, "btn_Clear")->click(); }},
        {"Remove Photo", [this] { widget<QAction>(*window, "actionRemove_Photo")->trigger(); }},
        {"a new photo", loadThePhoto},
    };
    auto* list = widget<QListWidget>(*window, "listWidget");
    // Compares the list as painted, which also catches a highlight or focus mark that the
    // selection does not report.
    const auto looks = [list] { return list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        loadThePhoto();
        ASSERT_TRUE(waitForThumbnails());
        // The list's scroll bar comes with its layout, after the items.
        ASSERT_TRUE(settle());
        // The baseline must wait for the finished layout: a scroll bar appearing later would
        // change the viewport's width and make the final comparison fail.
        const QImage unclicked = looks();
        clickListRow(list, 1);
        ASSERT_TRUE(window->isFromPreset());
        ASSERT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(1)}) << "the clicked preset shows";
        // Shows that a highlight is visible in the grab at all; without this, the equality at the
        // end could hold for the wrong reason.
        ASSERT_NE(looks(), unclicked);
        boxes->answer = QMessageBox::Yes;
        c.leave();
        EXPECT_TRUE(list->selectedItems().isEmpty());
        // Once the list is filled again for the photo, still none.
        if (window->loadedImagePath().isEmpty()) {
            // Cases that leave the window without a photo load it again here, so each case ends
            // with a filled list that can be compared with the baseline.
            loadThePhoto();
        }
        ASSERT_TRUE(waitForThumbnails());
        ASSERT_TRUE(settle());
        EXPECT_TRUE(list->selectedItems().isEmpty());
        // The current row is separate from the selection in Qt and can remain after the selection
        // is cleared, so it is checked on its own.
        EXPECT_EQ(list->currentRow(), -1);
        EXPECT_EQ(looks(), unclicked);
        ASSERT_TRUE(settle());
    }
}
