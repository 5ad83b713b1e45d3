// The editing panel: twelve fixed-height sections stacked in the scrolled
// column. Each section has a heading (a checkable toggle, or for EXPOSURE a
// label drawn like a checked toggle so it cannot be switched off), a 12 x 12
// indicator dot over the heading's left end, and its slider rows.
#include "app/forms/editingpanelrows.h"
#include "app/forms/mainwindowform.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

using editingpanel::Section;

// One row describes one section. The pointers to members let a single loop build every section and
// still store each widget in its own named field of Ui_MainWindow.
struct SectionEntry {
    Section section;
    QWidget* Ui_MainWindow::*widget;
    const char* widgetName;
    // Holds the untranslated source text, which retranslateEditingPanel uses as the lookup key.
    const char* heading;
    QPushButton* Ui_MainWindow::*toggle;  // null for EXPOSURE
    const char* toggleName;
    QLabel* Ui_MainWindow::*indicator;
    const char* indicatorName;
    // Serves as both minimum and maximum height, so it has to leave room for the heading, which
    // ends at y 29, and for the slider rows below it.
    int height;
};

// Fills four fields in the order the struct declares them. KX_TOGGLE(shButton) gives the member
// shButton, its name "shButton", the member shButton_2 and the name "shButton_2", so an indicator
// must be named after its toggle.
#define KX_TOGGLE(button) &Ui_MainWindow::button, #button, &Ui_MainWindow::button##_2, #button "_2"
#define KX_TEXT(text) QT_TRANSLATE_NOOP("MainWindow", text)

// Row order is the order on screen, from top to bottom. Headings are translation keys down to the
// last character, including the space that ends "SHADOWS / HIGHLIGHTS ".
const SectionEntry sections[] = {
    {editingpanel::exposure, &Ui_MainWindow::widget_4, "widget_4", KX_TEXT("EXPOSURE"), nullptr, "exposure_label",
     &Ui_MainWindow::label_3, "label_3", 270},
    {editingpanel::shadowsHighlights, &Ui_MainWindow::widget_5, "widget_5", KX_TEXT("SHADOWS / HIGHLIGHTS "),
     KX_TOGGLE(shButton), 230},
    {editingpanel::toneMapping, &Ui_MainWindow::widget_6, "widget_6", KX_TEXT("TONE MAPPING"), KX_TOGGLE(tmButton),
     230},
    {editingpanel::dynamicRangeCompression, &Ui_MainWindow::widget_7, "widget_7",
     KX_TEXT("DYNAMIC RANGE COMPRESSION"), KX_TOGGLE(drcButton), 154},
    {editingpanel::sharpening, &Ui_MainWindow::widget_8, "widget_8", KX_TEXT("SHARPENING"),
     KX_TOGGLE(sharpeningButton), 230},
    {editingpanel::localContrast, &Ui_MainWindow::widget_9, "widget_9", KX_TEXT("LOCAL CONTRAST"),
     KX_TOGGLE(lcButton), 192},
    {editingpanel::noiseReduction, &Ui_MainWindow::NoseReduction, "NoseReduction", KX_TEXT("NOISE REDUCTION"),
     KX_TOGGLE(nrButton), 78},
    {editingpanel::whiteBalance, &Ui_MainWindow::WhiteBalance, "WhiteBalance", KX_TEXT("WHITE BALANCE"),
     KX_TOGGLE(wbButton), 154},
    {editingpanel::vibrance, &Ui_MainWindow::Vibrance, "Vibrance", KX_TEXT("VIBRANCE"), KX_TOGGLE(vibranceButton),
     78},
    {editingpanel::channelMixer, &Ui_MainWindow::ChannelMixer, "ChannelMixer", KX_TEXT("CHANNEL MIXER"),
     KX_TOGGLE(cmButton), 382},
    {editingpanel::softLight, &Ui_MainWindow::SoftLight, "SoftLight", KX_TEXT("SOFT LIGHT"), KX_TOGGLE(slButton),
     78},
    {editingpanel::vignetteFilter, &Ui_MainWindow::VigneteeFilter, "VigneteeFilter", KX_TEXT("VIGNETTE FILTER"),
     KX_TOGGLE(vfButton), 154},
};

#undef KX_TOGGLE
#undef KX_TEXT

// The pressed rule uses the checked colour, so a toggle turns blue as soon as the mouse goes down,
// before its state changes.
const char* const toggleSheet =
    "QPushButton{color: #fdfdfd;background-color: #4c658a;border: 1px solid #4c658a;"
    "border-top-left-radius: 5px;border-bottom-left-radius: 5px;"
    "border-top-right-radius: 5px;border-bottom-right-radius: 5px}\n"
    "QPushButton:checked{background-color: #177df7;color: white}\n"
    "QPushButton:pressed{background-color: #177df7}";

// Repeats the checked toggle's blue and corner radii; a change to one sheet has to be made in the
// other for the headings to keep matching.
const char* const fixedHeadingSheet =
    "color: white;border: 1px solid #177df7;background-color: #177df7;"
    "border-top-left-radius: 5px;border-bottom-left-radius: 5px;"
    "border-top-right-radius: 5px;border-bottom-right-radius: 5px;";

const QRect headingGeometry(10, 5, 263, 24);

QWidget* buildHeading(Ui_MainWindow& ui, const SectionEntry& entry, QWidget* section)
{
    QFont font;
    font.setPointSize(10);
    // A null pointer to member marks the section that cannot be switched off, and toggleName then
    // names the label instead.
    if (!entry.toggle) {
        QLabel* label = new QLabel(section);
        label->setObjectName(QString::fromUtf8(entry.toggleName));
        label->setGeometry(headingGeometry);
        font.setBold(false);
        font.setWeight(QFont::Normal);
        font.setKerning(true);
        label->setFont(font);
        label->setLayoutDirection(Qt::LeftToRight);
        label->setStyleSheet(QString::fromUtf8(fixedHeadingSheet));
        label->setAlignment(Qt::AlignCenter);
        // Stored directly because the row's toggle field can only point to a QPushButton member,
        // not to a QLabel.
        ui.exposure_label = label;
        return label;
    }
    QPushButton* button = new QPushButton(section);
    button->setObjectName(QString::fromUtf8(entry.toggleName));
    button->setGeometry(headingGeometry);
    button->setFont(font);
    button->setStyleSheet(QString::fromUtf8(toggleSheet));
    button->setCheckable(true);
    // Starting unchecked agrees with the disabled dot that buildIndicator gives the same section.
    button->setChecked(false);
    ui.*entry.toggle = button;
    return button;
}

void buildIndicator(Ui_MainWindow& ui, const SectionEntry& entry, QWidget* section)
{
    QLabel* dot = new QLabel(section);
    dot->setObjectName(QString::fromUtf8(entry.indicatorName));
    // Centred on the heading's height: the heading's middle is at 5 + 12 = 17, and so is the
    // dot's, at 11 + 6. Moving headingGeometry means moving this too.
    dot->setGeometry(QRect(15, 11, 12, 12));
    // Without a transparent background the label would inherit the section's dark colour and show
    // as a square on the heading.
    dot->setStyleSheet(QString::fromUtf8("background-color: rgba(255, 255, 255, 0);"));
    if (entry.toggle) {
        dot->setPixmap(QPixmap(QString::fromUtf8(":/new/icon/disabled-dot")));
    } else {
        dot->setPixmap(QPixmap(QString::fromUtf8(":/new/icon/enabled-dot")));
        dot->setAlignment(Qt::AlignCenter);
    }
    ui.*entry.indicator = dot;
}

} // namespace

// Needs scrollAreaWidgetContents to exist already, and must run before retranslateEditingPanel and
// sectionToggle, which read the pointers stored here.
void Ui_MainWindow::setupEditingPanel()
{
    scrollAreaWidgetContents->setStyleSheet(QString::fromUtf8("background-color: #222224;"));
    verticalLayout_3 = new QVBoxLayout(scrollAreaWidgetContents);
    // With no margins, the column is the sum of the section heights, 2230, plus eleven gaps of 5,
    // which makes 2285 pixels.
    verticalLayout_3->setSpacing(5);
    verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    for (const SectionEntry& entry : sections) {
        QWidget* section = new QWidget(scrollAreaWidgetContents);
        section->setObjectName(QString::fromUtf8(entry.widgetName));
        section->setMinimumSize(QSize(0, entry.height));
        // Only the height is pinned; the width is left free to follow the column.
        section->setMaximumSize(QSize(16777215, entry.height));
        section->setStyleSheet(QString::fromUtf8("background-color: #222224;"));
        this->*entry.widget = section;
        // The dot is created after the heading so that it is drawn on top.
        buildHeading(*this, entry, section);
        buildIndicator(*this, entry, section);
        editingpanel::buildSliderRows(*this, entry.section, section);
        verticalLayout_3->addWidget(section);
    }
}

// Looks each heading up from its source text rather than from what the widget shows, so it can be
// run again after a change of language.
void Ui_MainWindow::retranslateEditingPanel()
{
    for (const SectionEntry& entry : sections) {
        const QString heading = QCoreApplication::translate("MainWindow", entry.heading);
        if (entry.toggle)
            (this->*entry.toggle)->setText(heading);
        else
            exposure_label->setText(heading);
    }
    editingpanel::retranslateSliderRows(*this);
}

// Searches by the section field, not by position, so reordering the table does not affect it. The
// result is null for EXPOSURE and for a section without a row, so callers have to check it. The
// button still belongs to the panel.
QPushButton* editingpanel::sectionToggle(const Ui_MainWindow& ui, Section section)
{
    for (const SectionEntry& entry : sections) {
        if (entry.section == section)
            return entry.toggle ? ui.*entry.toggle : nullptr;
    }
    return nullptr;
}
