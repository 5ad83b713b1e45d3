// The 47 slider rows of the editing panel. A row is a caption, a horizontal
// slider and a value field named after the slider with "_2"; the field texts
// are the parameter values the initial positions stand for (the window's
// slider mapping), not the positions themselves.
#include "app/forms/editingpanelrows.h"

#include "app/forms/mainwindowform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

#include <climits>

namespace editingpanel {
namespace {

// A range end or initial position the slider keeps from the toolkit.
constexpr int toolkitDefault = INT_MIN;

struct SliderRowEntry {
    Section section;
    QWidget* Ui_MainWindow::*row;
    QLabel* Ui_MainWindow::*caption;
    QSlider* Ui_MainWindow::*slider;
    QLineEdit* Ui_MainWindow::*field;
    QLabel* Ui_MainWindow::*labelField;  // the one row whose field is a label
    const char* name;
    int y;
    int captionWidth;
    const char* captionText;
    int minimum;
    int maximum;
    int initial;
    const char* fieldText;
};

#define KX_ROW(slider)                                                                             \
    &Ui_MainWindow::slider##_row, &Ui_MainWindow::slider##_caption, &Ui_MainWindow::slider,        \
        &Ui_MainWindow::slider##_2, nullptr, #slider
#define KX_LABEL_ROW(slider)                                                                       \
    &Ui_MainWindow::slider##_row, &Ui_MainWindow::slider##_caption, &Ui_MainWindow::slider,        \
        nullptr, &Ui_MainWindow::slider##_2, #slider
#define KX_TEXT(text) QT_TRANSLATE_NOOP("MainWindow", text)

// In creation order. Rows stand 38 px apart from y 40, except where a
// section's lower rows sit two pixels higher, and the two VIBRANCE rows,
// which share y 40: the second covers the first.
const SliderRowEntry sliderRows[] = {
    {exposure, KX_ROW(exposure_compensationSlider), 40, 161, KX_TEXT("Exposure compensation"), 0, 1700, 500, "0"},
    {exposure, KX_ROW(exposure_compressionSlider), 78, 151, KX_TEXT("Exposure  Compression"), 0, 500, 0, "0"},
    {exposure, KX_ROW(exposure_blackSlider), 116, 131, KX_TEXT("Black"), -16384, 32560, 0, "0"},
    {exposure, KX_ROW(exposure_lightnessSlider), 154, 131, KX_TEXT("Lightness"), -100, 100, 0, "0"},
    {exposure, KX_ROW(exposure_contrastSlider), 192, 131, KX_TEXT("Contrast"), -100, 100, 0, "0"},
    {exposure, KX_ROW(exposure_saturationSlider), 230, 131, KX_TEXT("Saturation"), -100, 100, 0, "0"},

    {shadowsHighlights, KX_ROW(sh_highlightsSlider), 40, 131, KX_TEXT("Highlights"), 0, 100, 0, "0"},
    {shadowsHighlights, KX_ROW(sh_hTonalWSlider), 78, 131, KX_TEXT("Highlights tonal width"), 10, 100, 70, "70"},
    {shadowsHighlights, KX_ROW(sh_shadowsSlider), 116, 131, KX_TEXT("Shadows"), 0, 100, 0, "0"},
    {shadowsHighlights, KX_ROW(sh_sTonalWSlider), 152, 131, KX_TEXT("Shadows tonal width"), 10, 100, 30, "30"},
    {shadowsHighlights, KX_ROW(sh_radiusSlider), 190, 131, KX_TEXT("Radius"), 1, 100, 40, "40"},

    {toneMapping, KX_ROW(tm_strengthSlider), 40, 131, KX_TEXT("Strength"), 0, 300, 150, "0.5"},
    {toneMapping, KX_ROW(tm_gammaSlider), 78, 131, KX_TEXT("Gamma"), 80, 150, 100, "1"},
    {toneMapping, KX_ROW(tm_edgeSlider), 116, 131, KX_TEXT("Edge"), 10, 400, 140, "1.4"},
    {toneMapping, KX_ROW(tm_scaleSlider), 152, 131, KX_TEXT("Scale"), 10, 1000, 100, "1"},
    {toneMapping, KX_ROW(tm_reweightingSlider), 190, 131, KX_TEXT("Reweighting Lterates"), 0, 9, 0, "0"},

    {dynamicRangeCompression, KX_ROW(drc_amountSlider), 40, 131, KX_TEXT("Amount"), 1, 100, 30, "30"},
    {dynamicRangeCompression, KX_ROW(drc_detailSlider), 78, 131, KX_TEXT("Detail"), -100, 300, 0, "0"},
    {dynamicRangeCompression, KX_ROW(drc_anchorSlider), 116, 131, KX_TEXT("Anchor"), 1, 100, 50, "50"},

    {sharpening, KX_ROW(sharpen_contrastSlider), 40, 131, KX_TEXT("Contrast threshold"), 0, 200, 20, "20"},
    // No initial position of its own: it stands at its minimum.
    {sharpening, KX_ROW(sharpen_blurRadiusSlider), 78, 131, KX_TEXT("Blur radius"), 20, 200, toolkitDefault, "0.2"},
    {sharpening, KX_ROW(sharpen_amoutSlider), 116, 131, KX_TEXT("Amount"), 1, 1000, 200, "200"},
    {sharpening, KX_ROW(sharpen_thresholdSlider), 152, 131, KX_TEXT("Threshold"), 0, 1140, 0, "0"},
    {sharpening, KX_ROW(sharpen_radiusSlider), 190, 131, KX_TEXT("Radius"), 30, 300, 50, "0.5"},

    {localContrast, KX_ROW(lc_radiusSlider), 40, 131, KX_TEXT("Radius"), 20, 200, 80, "80"},
    {localContrast, KX_ROW(lc_amountSlider), 78, 131, KX_TEXT("Amount"), 0, 100, 20, "0.2"},
    {localContrast, KX_ROW(lc_darknessLevelSlider), 116, 131, KX_TEXT("Darkness Level"), 0, 300, 100, "1"},
    {localContrast, KX_ROW(lc_lightnessSlidrt), 152, 131, KX_TEXT("Lightness Level"), 0, 300, 100, "1"},

    // Keeps the toolkit's maximum of 99.
    {noiseReduction, KX_ROW(nr_gammaSlider), 40, 131, KX_TEXT("Gamma"), 0, toolkitDefault, 50, "50"},

    {whiteBalance, KX_ROW(wb_temperatureSlider), 40, 131, KX_TEXT("Temperature"), 1500, 60000, 4750, "4750"},
    {whiteBalance, KX_ROW(wb_tinkSlider), 78, 131, KX_TEXT("Tink"), 2, 1000, 100, "1"},
    // Its field reads "0" although position 130 stands for 0.8.
    {whiteBalance, KX_ROW(wb_equalizerSlider), 116, 131, KX_TEXT("Blue/Red Equalizer"), 130, 200, 130, "0"},

    {vibrance, KX_LABEL_ROW(vibrance_saturatedSlider), 40, 131, KX_TEXT("Saturated Tones"), -100, 100, 0, "0"},
    {vibrance, KX_ROW(vibrance_pastelSlider), 40, 131, KX_TEXT("Pastel Tones"), -100, 100, 0, "0"},

    {channelMixer, KX_ROW(cm_red1Slider), 40, 131, KX_TEXT("Red 1"), 0, 10000, 6000, "100"},
    {channelMixer, KX_ROW(cm_red2Slider), 78, 131, KX_TEXT("Red 2"), 0, 10000, 5000, "0"},
    {channelMixer, KX_ROW(cm_red3Slider), 116, 131, KX_TEXT("Red 3"), 0, 10000, 5000, "0"},
    {channelMixer, KX_ROW(cm_green1Slider), 154, 131, KX_TEXT("Green 1"), 0, 10000, 5000, "0"},
    {channelMixer, KX_ROW(cm_green2Slider), 192, 131, KX_TEXT("Green 2"), 0, 10000, 6000, "100"},
    {channelMixer, KX_ROW(cm_green3Slider), 230, 131, KX_TEXT("Green 3"), 0, 10000, 5000, "0"},
    {channelMixer, KX_ROW(cm_blue1Slider), 268, 131, KX_TEXT("Blue 1"), 0, 10000, 5000, "0"},
    {channelMixer, KX_ROW(cm_blue2Slider), 306, 131, KX_TEXT("Blue 2"), 0, 10000, 5000, "0"},
    {channelMixer, KX_ROW(cm_blue3Slider), 344, 131, KX_TEXT("Blue 3"), 0, 10000, 6000, "100"},

    {softLight, KX_ROW(sl_strengthSlider), 40, 131, KX_TEXT("Strength"), 0, 100, 30, "30"},

    {vignetteFilter, KX_ROW(vf_strengthSlider), 40, 131, KX_TEXT("Strength"), 0, 1200, 600, "0"},
    {vignetteFilter, KX_ROW(vf_featherSlider), 78, 131, KX_TEXT("Feather"), 0, 100, 50, "50"},
    {vignetteFilter, KX_ROW(vf_roundnessSlider), 116, 131, KX_TEXT("Roundness"), 0, 100, 50, "50"},
};

#undef KX_ROW
#undef KX_LABEL_ROW
#undef KX_TEXT

const char* const sliderSheet =
    "QSlider::groove:horizontal,QSlider::add-page:horizontal{height:3px;border-radius:3px;background:#18181a}\n"
    "QSlider::sub-page:horizontal{height:8px;border-radius:3px;background:#008aff}\n"
    "QSlider::handle:horizontal{width:12px;margin-top:-5px;margin-bottom:-4px;border-radius:6px;"
    "background:qradialgradient(spread:pad,cx:0.5,cy:0.5,radius:0.5,fx:0.5,fy:0.5,"
    "stop:0.6 #565656,stop:0.8 #565656)}\n"
    "QSlider::groove:vertical,QSlider::sub-page:vertical{width:8px;border-radius:3px;background:#D8D8D8}\n"
    "QSlider::add-page:vertical{width:8px;border-radius:3px;background:#008aff}";

const Qt::Alignment fieldAlignment = Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter;

void buildRow(Ui_MainWindow& ui, const SliderRowEntry& entry, QWidget* sectionWidget)
{
    const QString name = QString::fromUtf8(entry.name);
    QWidget* row = new QWidget(sectionWidget);
    row->setObjectName(name + QString::fromUtf8("_row"));
    row->setGeometry(QRect(10, entry.y, 263, 38));
    ui.*entry.row = row;

    QLabel* caption = new QLabel(row);
    caption->setObjectName(name + QString::fromUtf8("_caption"));
    caption->setGeometry(QRect(0, 0, entry.captionWidth, 16));
    caption->setStyleSheet(QString::fromUtf8("color: rgb(255, 255, 255);"));
    ui.*entry.caption = caption;

    QSlider* slider = new QSlider(row);
    slider->setObjectName(name);
    slider->setGeometry(QRect(0, 15, 263, 20));
    slider->setStyleSheet(QString::fromUtf8(sliderSheet));
    slider->setMinimum(entry.minimum);
    if (entry.maximum != toolkitDefault)
        slider->setMaximum(entry.maximum);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    if (entry.initial != toolkitDefault)
        slider->setValue(entry.initial);
    slider->setOrientation(Qt::Horizontal);
    ui.*entry.slider = slider;

    const QString fieldName = name + QString::fromUtf8("_2");
    const QRect fieldGeometry(205, 0, 54, 12);
    if (entry.field) {
        QLineEdit* field = new QLineEdit(row);
        field->setObjectName(fieldName);
        field->setGeometry(fieldGeometry);
        field->setStyleSheet(QString::fromUtf8(
            "color: rgb(255, 255, 255); border-width: 0; border-style:outset; font:9pt \"Arial\";"));
        field->setAlignment(fieldAlignment);
        ui.*entry.field = field;
    } else {
        QLabel* field = new QLabel(row);
        field->setObjectName(fieldName);
        field->setGeometry(fieldGeometry);
        field->setStyleSheet(QString::fromUtf8("color: rgb(255, 255, 255); font: 8pt \"Arial\";"));
        field->setFrameShape(QFrame::NoFrame);
        field->setAlignment(fieldAlignment);
        ui.*entry.labelField = field;
    }
}

} // namespace

void buildSliderRows(Ui_MainWindow& ui, Section section, QWidget* sectionWidget)
{
    for (const SliderRowEntry& entry : sliderRows) {
        if (entry.section == section)
            buildRow(ui, entry, sectionWidget);
    }
}

void retranslateSliderRows(Ui_MainWindow& ui)
{
    for (const SliderRowEntry& entry : sliderRows) {
        (ui.*entry.caption)->setText(QCoreApplication::translate("MainWindow", entry.captionText));
        const QString text = QCoreApplication::translate("MainWindow", entry.fieldText);
        if (entry.field)
            (ui.*entry.field)->setText(text);
        else
            (ui.*entry.labelField)->setText(text);
    }
}

} // namespace editingpanel
