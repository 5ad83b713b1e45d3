// Main window: the editing panel. Each slider mirrors its value into the
// field named after it with "_2"; a release (or a typed value) writes the
// whole panel into currentSettings and renders a preview at once, and every
// other change (wheel, keys, a section switch, a discard) renders one once
// the burst it belongs to is over, so the preview always shows what Export
// would write. A reset (and so a discard, a clear and a new photo) puts the
// panel and the record back to their defaults, every dot showing its switch;
// a preset click resets the panel and takes the preset's record whole.
#include "app/mainwindow.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "app/forms/editingpanelrows.h"
#include "app/forms/mainwindowform.h"
#include "app/slidermapping.h"
#include "kxengine/params/panelsliderrows.h"
#include "kxengine/params/parameterdump.h"
#include "kxengine/params/processingsettings.h"

using kxengine::currentSettings;

namespace {

// The panel's sliders by section, with the position the reset sets.
struct PanelSlider {
    editingpanel::Section section;
    QSlider* Ui_MainWindow::*slider;
    int reset;
};

#define KX_PANEL_SLIDER(section, widget, y, captionWidth, caption, minimum, maximum, initial, fieldText, \
                        reset, offset, divisor, write, field, fieldWidget)                               \
    {editingpanel::section, &Ui_MainWindow::widget, reset},
const PanelSlider panelSliders[] = {KX_PANEL_SLIDER_ROWS(KX_PANEL_SLIDER)};
#undef KX_PANEL_SLIDER

// The section's dot, the label named after its switch with "_2", shows
// whether the switch is on.
void showSectionState(QPushButton* toggle)
{
    QWidget* parent = toggle->parentWidget();
    auto* indicator = parent ? parent->findChild<QLabel*>(toggle->objectName() + QStringLiteral("_2"),
                                                          Qt::FindDirectChildrenOnly)
                             : nullptr;
    if (indicator) {
        indicator->setPixmap(QPixmap(toggle->isChecked() ? QStringLiteral(":/new/icon/enabled-dot")
                                                         : QStringLiteral(":/new/icon/disabled-dot")));
    }
}

} // namespace

void MainWindow::initView()
{
    for (int s = 0; s < editingpanel::sectionCount; ++s) {
        const auto section = static_cast<editingpanel::Section>(s);
        for (const PanelSlider& row : panelSliders) {
            if (row.section != section || row.reset == kxengine::panelNotReset) {
                continue;
            }
            QSlider* slider = ui->*row.slider;
            QWidget* parent = slider->parentWidget();
            QLineEdit* field = parent ? parent->findChild<QLineEdit*>(slider->objectName() + QStringLiteral("_2"),
                                                                       Qt::FindDirectChildrenOnly)
                                      : nullptr;
            view_BindingMethod(slider, field);
        }
        if (QPushButton* toggle = editingpanel::sectionToggle(*ui, section)) {
            button_BindingMethod(toggle);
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
    // A drag renders on its release; every other move renders after a pause.
    auto* moved = qobject_cast<QSlider*>(origin);
    if (!moved || !moved->isSliderDown()) {
        schedulePreviewRender();
    }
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
    if (!toggle) {
        return;
    }
    showSectionState(toggle);
    // The switch is the panel's from now on, as a slider move would be: the
    // preset record alone would leave it out of the preview and the export.
    fromPreset = false;
    schedulePreviewRender();
}

void MainWindow::schedulePreviewRender()
{
    previewRenderTimer->start(previewCoalesceMs);
}

bool MainWindow::previewRenderScheduled() const
{
    return previewRenderTimer->isActive();
}

void MainWindow::renderScheduledPreview()
{
    // What exportTo would render now.
    if (fromPreset) {
        runPresetJob(false);
    } else {
        runSliderJob(false);
    }
}

void MainWindow::setSliderDefaultValue()
{
    // The reset panel stands for the default record: what a preset (or an
    // earlier panel) left in fields the panel does not show goes with it.
    // A preset click assigns its record right after.
    currentSettings = kxengine::ProcessingSettings();
    fromPreset = false;
    for (int s = 0; s < editingpanel::sectionCount; ++s) {
        const auto section = static_cast<editingpanel::Section>(s);
        if (QPushButton* toggle = editingpanel::sectionToggle(*ui, section)) {
            // setChecked emits no clicked(): the dot is set here.
            toggle->setChecked(false);
            showSectionState(toggle);
        }
        for (const PanelSlider& row : panelSliders) {
            if (row.section == section && row.reset != kxengine::panelNotReset) {
                (ui->*row.slider)->setValue(row.reset);
            }
        }
    }
    // What the next export renders has changed, even where no slider moved.
    // A preset click or a clear decides at once what (if anything) renders.
    schedulePreviewRender();
}

void MainWindow::runSliderJob(bool forExport)
{
    if (imagePath.isEmpty() || !previewSource) {
        return;
    }
    const auto value = [this](QSlider* slider) { return getSliderValue(slider, slider->value()); };
    const auto whole = [&value](QSlider* slider) { return truncateTowardZero(value(slider)); };

    // What the panel writes without a slider: fixed values and the toggles.
    kxengine::ExposureSettings& exposure = currentSettings.exposure;
    exposure.Auto = false;
    exposure.ClampOOG = false;
    exposure.Clip = 0.0;
    exposure.HighlightReconstruction = false;
    exposure.HighlightComprThreshold = 0;
    exposure.ShadowCompr = 50;

    currentSettings.shadowsHighlights.Lab = false;
    currentSettings.shadowsHighlights.Enabled = ui->shButton->isChecked();
    currentSettings.edgePreservingToneMap.Enabled = ui->tmButton->isChecked();
    currentSettings.fattalToneMapping.Enabled = ui->drcButton->isChecked();
    currentSettings.sharpening.Enabled = ui->sharpeningButton->isChecked();
    kxengine::writePanelSharpeningConstants(currentSettings.sharpening);
    currentSettings.localContrast.Enabled = ui->lcButton->isChecked();
    currentSettings.impulseDenoise.Enabled = ui->nrButton->isChecked();

    kxengine::WhiteBalanceSettings& wb = currentSettings.whiteBalance;
    wb.Enabled = ui->wbButton->isChecked();
    wb.Setting = "AUTO";
    wb.TemperatureBias = 0.0;

    kxengine::VibranceSettings& vibrance = currentSettings.vibrance;
    vibrance.Enabled = ui->vibranceButton->isChecked();
    vibrance.ProtectSkins = false;
    vibrance.AvoidColorShift = true;
    vibrance.PastSatTog = true;

    currentSettings.channelMixer.Enabled = ui->cmButton->isChecked();
    currentSettings.softLight.Enabled = ui->slButton->isChecked();
    currentSettings.pcVignette.Enabled = ui->vfButton->isChecked();

    // Every slider the panel reads, row by row of the panel's table.
#define KX_PANEL_WRITE_Value(widget, field) currentSettings.field = value(ui->widget);
#define KX_PANEL_WRITE_Whole(widget, field) currentSettings.field = whole(ui->widget);
#define KX_PANEL_WRITE_MixerEntry(widget, field) currentSettings.field = truncateTowardZero(value(ui->widget) * 10.0);
#define KX_PANEL_WRITE_Unread(widget, field)
#define KX_PANEL_WRITE(section, widget, y, captionWidth, caption, minimum, maximum, initial, fieldText, reset, \
                       offset, divisor, write, field, fieldWidget)                                             \
    KX_PANEL_WRITE_##write(widget, field)
    KX_PANEL_SLIDER_ROWS(KX_PANEL_WRITE)
#undef KX_PANEL_WRITE
#undef KX_PANEL_WRITE_Unread
#undef KX_PANEL_WRITE_MixerEntry
#undef KX_PANEL_WRITE_Whole
#undef KX_PANEL_WRITE_Value
    // The saturated-tones slider is not read: both tones follow the pastel one.
    vibrance.Saturated = vibrance.Pastels;

    qDebug().nospace().noquote() << "[Debug] wb enabled:: " << (wb.Enabled ? "true" : "false");
    qDebug().nospace().noquote() << "[Debug] wb method:: " << QString::fromStdString(wb.Setting);
    qDebug().nospace().noquote() << "[Debug] wb temperature:: " << wb.Temperature;
    qDebug().nospace().noquote() << "[Debug] wb green:: " << wb.Green;
    qDebug().nospace().noquote() << "[Debug] wb equal:: " << wb.Equal;
    qDebug().nospace().noquote() << "[Debug] wb tempBias:: " << wb.TemperatureBias;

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
    clearPresetHighlight();
    // After a clear the photo is gone from the views; it does not come back.
    if (!imagePath.isEmpty()) {
        showFilteredImage(originalImage);
    }
    // The reset panel is what an export would render now; the photo shows
    // until its preview arrives.
    setSliderDefaultValue();
}

void MainWindow::clearPresetHighlight()
{
    ui->listWidget->clearSelection();
    ui->listWidget->setCurrentItem(nullptr);
}
