// Main window: the editing panel. Each slider mirrors its value into the
// field named after it with "_2"; a release (or a typed value) writes the
// whole panel into currentSettings and renders a preview; a preset click
// resets the panel and takes the preset's record whole.
#include "app/mainwindow.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/forms/mainwindowform.h"
#include "app/slidermapping.h"
#include "kxengine/params/parameterdump.h"

using kxengine::currentSettings;

void MainWindow::initView()
{
    const struct {
        std::initializer_list<QSlider*> sliders;
        QPushButton* toggle;
    } sections[] = {
        {{ui->exposure_compensationSlider, ui->exposure_compressionSlider, ui->exposure_blackSlider,
          ui->exposure_lightnessSlider, ui->exposure_contrastSlider, ui->exposure_saturationSlider},
         nullptr},
        {{ui->sh_highlightsSlider, ui->sh_hTonalWSlider, ui->sh_shadowsSlider, ui->sh_sTonalWSlider,
          ui->sh_radiusSlider},
         ui->shButton},
        {{ui->tm_strengthSlider, ui->tm_gammaSlider, ui->tm_edgeSlider, ui->tm_scaleSlider,
          ui->tm_reweightingSlider},
         ui->tmButton},
        {{ui->drc_amountSlider, ui->drc_detailSlider, ui->drc_anchorSlider}, ui->drcButton},
        {{ui->sharpen_contrastSlider, ui->sharpen_blurRadiusSlider, ui->sharpen_amoutSlider,
          ui->sharpen_thresholdSlider, ui->sharpen_radiusSlider},
         ui->sharpeningButton},
        {{ui->lc_radiusSlider, ui->lc_amountSlider, ui->lc_darknessLevelSlider, ui->lc_lightnessSlidrt},
         ui->lcButton},
        {{ui->nr_gammaSlider}, ui->nrButton},
        {{ui->wb_temperatureSlider, ui->wb_tinkSlider, ui->wb_equalizerSlider}, ui->wbButton},
        {{ui->vibrance_pastelSlider}, ui->vibranceButton},
        {{ui->cm_red1Slider, ui->cm_red2Slider, ui->cm_red3Slider, ui->cm_green1Slider, ui->cm_green2Slider,
          ui->cm_green3Slider, ui->cm_blue1Slider, ui->cm_blue2Slider, ui->cm_blue3Slider},
         ui->cmButton},
        {{ui->sl_strengthSlider}, ui->slButton},
        {{ui->vf_strengthSlider, ui->vf_featherSlider, ui->vf_roundnessSlider}, ui->vfButton},
    };
    for (const auto& section : sections) {
        for (QSlider* slider : section.sliders) {
            QWidget* row = slider->parentWidget();
            QLineEdit* field =
                row ? row->findChild<QLineEdit*>(slider->objectName() + QStringLiteral("_2"), Qt::FindDirectChildrenOnly)
                    : nullptr;
            view_BindingMethod(slider, field);
        }
        if (section.toggle) {
            button_BindingMethod(section.toggle);
        }
    }
}

void MainWindow::view_BindingMethod(QSlider* sender, QLineEdit* lineEdit)
{
    connect(sender, &QSlider::valueChanged, this, &MainWindow::sliderChanged);
    connect(sender, &QSlider::sliderReleased, this, &MainWindow::sliderRelease);
    if (lineEdit) {
        connect(lineEdit, &QLineEdit::returnPressed, this, &MainWindow::lineEditTextEdited);
    }
}

void MainWindow::button_BindingMethod(QPushButton* button)
{
    connect(button, &QPushButton::clicked, this, &MainWindow::buttonClick);
}

double MainWindow::getSliderValue(QSlider* sender, int v) const
{
    return sliderValueFromPosition(sender ? sender->objectName() : QString(), v);
}

void MainWindow::sliderChanged(int value)
{
    (void)value;
    fromPreset = false;
    QObject* origin = sender();
    QWidget* parent = origin ? qobject_cast<QWidget*>(origin->parent()) : nullptr;
    if (!parent) {
        return;
    }
    const QString name = origin->objectName();
    auto* field = parent->findChild<QLineEdit*>(name + QStringLiteral("_2"), Qt::FindDirectChildrenOnly);
    auto* slider = parent->findChild<QSlider*>(name, Qt::FindDirectChildrenOnly);
    if (!field || !slider) {
        return;
    }
    field->setText(sliderFieldText(getSliderValue(slider, slider->value())));
}

void MainWindow::lineEditTextEdited()
{
    auto* field = qobject_cast<QLineEdit*>(sender());
    QWidget* parent = field ? field->parentWidget() : nullptr;
    if (!parent) {
        return;
    }
    QString sliderName = field->objectName();
    sliderName.remove(QStringLiteral("_2"));
    auto* slider = parent->findChild<QSlider*>(sliderName, Qt::FindDirectChildrenOnly);
    if (!slider) {
        return;
    }
    const double lo = getSliderValue(slider, slider->minimum());
    const double hi = getSliderValue(slider, slider->maximum());
    // Not a number reads as 0.
    const double t = field->text().toDouble();
    double value = t;
    if (t > hi) {
        field->setText(formatSliderValue(hi));
        value = hi;
    } else if (t < lo) {
        field->setText(formatSliderValue(lo));
        value = lo;
    }
    setSliderValue(slider, value);
}

void MainWindow::setSliderValue(QSlider* sender, double v)
{
    if (!sender) {
        return;
    }
    sender->setValue(sliderPositionFromValue(sender->objectName(), v));
    qDebug().nospace() << "slider value :" << v;
    runSliderJob(false);
}

void MainWindow::sliderRelease()
{
    runSliderJob(false);
}

void MainWindow::buttonClick()
{
    auto* toggle = qobject_cast<QPushButton*>(sender());
    QWidget* parent = toggle ? toggle->parentWidget() : nullptr;
    if (!parent) {
        return;
    }
    auto* indicator =
        parent->findChild<QLabel*>(toggle->objectName() + QStringLiteral("_2"), Qt::FindDirectChildrenOnly);
    if (indicator) {
        indicator->setPixmap(QPixmap(toggle->isChecked() ? QStringLiteral(":/new/icon/enabled-dot")
                                                         : QStringLiteral(":/new/icon/disabled-dot")));
    }
}

void MainWindow::setSliderDefaultValue()
{
    struct Reset {
        QSlider* slider;
        int position;
    };
    const struct {
        QPushButton* toggle;
        std::initializer_list<Reset> resets;
    } sections[] = {
        {nullptr,
         {{ui->exposure_compensationSlider, 500},
          {ui->exposure_compressionSlider, 0},
          {ui->exposure_blackSlider, 0},
          {ui->exposure_lightnessSlider, 0},
          {ui->exposure_contrastSlider, 0},
          {ui->exposure_saturationSlider, 0}}},
        {ui->shButton,
         {{ui->sh_radiusSlider, 40},
          {ui->sh_highlightsSlider, 0},
          {ui->sh_hTonalWSlider, 70},
          {ui->sh_shadowsSlider, 0},
          {ui->sh_sTonalWSlider, 40}}},
        {ui->tmButton,
         {{ui->tm_strengthSlider, 150},
          {ui->tm_gammaSlider, 100},
          {ui->tm_edgeSlider, 140},
          {ui->tm_scaleSlider, 100},
          {ui->tm_reweightingSlider, 0}}},
        {ui->drcButton, {{ui->drc_amountSlider, 30}, {ui->drc_anchorSlider, 50}, {ui->drc_detailSlider, 0}}},
        {ui->sharpeningButton,
         {{ui->sharpen_contrastSlider, 20},
          {ui->sharpen_blurRadiusSlider, 20},
          {ui->sharpen_thresholdSlider, 0},
          {ui->sharpen_amoutSlider, 200},
          {ui->sharpen_radiusSlider, 50}}},
        {ui->lcButton,
         {{ui->lc_amountSlider, 20},
          {ui->lc_radiusSlider, 80},
          {ui->lc_darknessLevelSlider, 100},
          {ui->lc_lightnessSlidrt, 100}}},
        {ui->nrButton, {{ui->nr_gammaSlider, 50}}},
        {ui->wbButton, {{ui->wb_temperatureSlider, 4750}, {ui->wb_tinkSlider, 100}, {ui->wb_equalizerSlider, 130}}},
        {ui->vibranceButton, {{ui->vibrance_pastelSlider, 0}}},
        {ui->cmButton,
         {{ui->cm_red1Slider, 6000},
          {ui->cm_red2Slider, 5000},
          {ui->cm_red3Slider, 5000},
          {ui->cm_green1Slider, 5000},
          {ui->cm_green2Slider, 6000},
          {ui->cm_green3Slider, 5000},
          {ui->cm_blue1Slider, 5000},
          {ui->cm_blue2Slider, 5000},
          {ui->cm_blue3Slider, 6000}}},
        {ui->slButton, {{ui->sl_strengthSlider, 30}}},
        {ui->vfButton, {{ui->vf_strengthSlider, 600}, {ui->vf_featherSlider, 50}, {ui->vf_roundnessSlider, 50}}},
    };
    for (const auto& section : sections) {
        if (section.toggle) {
            // setChecked emits no clicked(), so the indicator keeps its dot.
            section.toggle->setChecked(false);
        }
        for (const Reset& reset : section.resets) {
            reset.slider->setValue(reset.position);
        }
    }
}

void MainWindow::runSliderJob(bool forExport)
{
    if (imagePath.isEmpty() || !previewSource) {
        return;
    }
    const auto value = [this](QSlider* slider) { return getSliderValue(slider, slider->value()); };
    const auto whole = [&value](QSlider* slider) { return truncateTowardZero(value(slider)); };

    kxengine::ExposureSettings& exposure = currentSettings.exposure;
    exposure.Auto = false;
    exposure.ClampOOG = false;
    exposure.Clip = 0.0;
    exposure.HighlightReconstruction = false;
    exposure.exposure_Compensation = value(ui->exposure_compensationSlider);
    exposure.HighlightCompr = whole(ui->exposure_compressionSlider);
    exposure.Black = whole(ui->exposure_blackSlider);
    exposure.Brightness = whole(ui->exposure_lightnessSlider);
    exposure.Contrast = whole(ui->exposure_contrastSlider);
    exposure.Saturation = whole(ui->exposure_saturationSlider);
    exposure.HighlightComprThreshold = 0;
    exposure.ShadowCompr = 50;

    kxengine::ShadowsHighlightsSettings& sh = currentSettings.shadowsHighlights;
    sh.Lab = false;
    sh.Enabled = ui->shButton->isChecked();
    sh.Highlights = whole(ui->sh_highlightsSlider);
    sh.HighlightTonalWidth = whole(ui->sh_hTonalWSlider);
    sh.Shadows = whole(ui->sh_shadowsSlider);
    sh.ShadowTonalWidth = whole(ui->sh_sTonalWSlider);
    sh.Radius = whole(ui->sh_radiusSlider);

    kxengine::EpdSettings& epd = currentSettings.edgePreservingToneMap;
    epd.Enabled = ui->tmButton->isChecked();
    epd.Strength = value(ui->tm_strengthSlider);
    epd.Gamma = value(ui->tm_gammaSlider);
    epd.EdgeStopping = value(ui->tm_edgeSlider);
    epd.Scale = value(ui->tm_scaleSlider);
    epd.ReweightingIterates = whole(ui->tm_reweightingSlider);

    kxengine::FattalSettings& fattal = currentSettings.fattalToneMapping;
    fattal.Enabled = ui->drcButton->isChecked();
    fattal.Amount = whole(ui->drc_amountSlider);
    fattal.Threshold = whole(ui->drc_detailSlider);
    fattal.Anchor = whole(ui->drc_anchorSlider);

    kxengine::SharpeningSettings& sharpening = currentSettings.sharpening;
    sharpening.Enabled = ui->sharpeningButton->isChecked();
    sharpening.Contrast = value(ui->sharpen_contrastSlider);
    sharpening.BlurRadius = value(ui->sharpen_blurRadiusSlider);
    sharpening.Amount = whole(ui->sharpen_amoutSlider);
    sharpening.Radius = value(ui->sharpen_radiusSlider);
    // The threshold slider renders again but is not read: the threshold is fixed.
    kxengine::writePanelSharpeningConstants(sharpening);

    kxengine::LocalContrastSettings& lc = currentSettings.localContrast;
    lc.Enabled = ui->lcButton->isChecked();
    lc.Radius = whole(ui->lc_radiusSlider);
    lc.Amount = value(ui->lc_amountSlider);
    lc.Darkness = value(ui->lc_darknessLevelSlider);
    lc.Lightness = value(ui->lc_lightnessSlidrt);

    currentSettings.impulseDenoise.Enabled = ui->nrButton->isChecked();
    currentSettings.impulseDenoise.Threshold = whole(ui->nr_gammaSlider);

    kxengine::WhiteBalanceSettings& wb = currentSettings.whiteBalance;
    wb.Enabled = ui->wbButton->isChecked();
    wb.Setting = "AUTO";
    wb.Temperature = whole(ui->wb_temperatureSlider);
    wb.Green = value(ui->wb_tinkSlider);
    wb.Equal = value(ui->wb_equalizerSlider);
    wb.TemperatureBias = 0.0;
    qDebug().nospace().noquote() << "[Debug] wb enabled:: " << (wb.Enabled ? "true" : "false");
    qDebug().nospace().noquote() << "[Debug] wb method:: " << QString::fromStdString(wb.Setting);
    qDebug().nospace().noquote() << "[Debug] wb temperature:: " << wb.Temperature;
    qDebug().nospace().noquote() << "[Debug] wb green:: " << wb.Green;
    qDebug().nospace().noquote() << "[Debug] wb equal:: " << wb.Equal;
    qDebug().nospace().noquote() << "[Debug] wb tempBias:: " << wb.TemperatureBias;

    kxengine::VibranceSettings& vibrance = currentSettings.vibrance;
    vibrance.Enabled = ui->vibranceButton->isChecked();
    vibrance.Saturated = whole(ui->vibrance_pastelSlider);
    vibrance.Pastels = whole(ui->vibrance_pastelSlider);
    vibrance.ProtectSkins = false;
    vibrance.AvoidColorShift = true;
    vibrance.PastSatTog = true;

    kxengine::ChannelMixerSettings& mixer = currentSettings.channelMixer;
    mixer.Enabled = ui->cmButton->isChecked();
    const auto mixerEntry = [&value](QSlider* slider) { return truncateTowardZero(value(slider) * 10.0); };
    mixer.Red = {mixerEntry(ui->cm_red1Slider), mixerEntry(ui->cm_red2Slider), mixerEntry(ui->cm_red3Slider)};
    mixer.Green = {mixerEntry(ui->cm_green1Slider), mixerEntry(ui->cm_green2Slider),
                   mixerEntry(ui->cm_green3Slider)};
    mixer.Blue = {mixerEntry(ui->cm_blue1Slider), mixerEntry(ui->cm_blue2Slider), mixerEntry(ui->cm_blue3Slider)};

    currentSettings.softLight.Enabled = ui->slButton->isChecked();
    currentSettings.softLight.Strength = whole(ui->sl_strengthSlider);

    kxengine::PcVignetteSettings& vignette = currentSettings.pcVignette;
    vignette.Enabled = ui->vfButton->isChecked();
    vignette.Strength = value(ui->vf_strengthSlider);
    vignette.Feather = whole(ui->vf_featherSlider);
    vignette.Roundness = whole(ui->vf_roundnessSlider);

    startJob(forExport);
}

void MainWindow::on_listWidget_clicked(QModelIndex index)
{
    setSliderDefaultValue();
    const int row = index.row();
    if (row >= 0 && row < int(presetSettings.size())) {
        currentSettings = presetSettings[row];
    }
    runPresetJob(false);
}

void MainWindow::runPresetJob(bool forExport)
{
    fromPreset = true;
    if (imagePath.isEmpty() || !previewSource) {
        return;
    }
    startJob(forExport);
}

void MainWindow::on_btn_Recover_clicked()
{
    const int answer = showMessageBox(QMessageBox::Question, tr("Discard changes"),
                                      tr("Do you want to discard all changes?"),
                                      QMessageBox::Yes | QMessageBox::No, this, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes) {
        return;
    }
    fromPreset = false;
    // After a clear the photo is gone from the views; it does not come back.
    if (!imagePath.isEmpty()) {
        showFilteredImage(originalImage);
    }
    setSliderDefaultValue();
}
