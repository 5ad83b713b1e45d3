// The 47 slider rows of the editing panel, built from the panel's row table
// (kxengine/params/panelsliderrows.h). A row is a caption, a horizontal
// slider and a value field named after the slider with "_2"; the field texts
// are the parameter values the initial positions stand for (the window's
// slider mapping), not the positions themselves.
#include "app/forms/editingpanelrows.h"

#include "app/forms/mainwindowform.h"
#include "kxengine/params/panelsliderrows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

namespace editingpanel {
namespace {

using kxengine::panelToolkitDefault;

// Turns the panel's row table into widgets and fills in their texts. Each table row becomes an
// entry that holds its numbers, strings and pointers to members of the form, so a single builder
// can create any row and store the widgets where the form declares them. buildSliderRows creates
// the rows of one section without text; retranslateSliderRows then writes captions and field texts
// for the whole table. It follows the stored pointers, so every section with rows must be built
// before it runs.
struct SliderRowEntry {
    Section section;
    QWidget* Ui_MainWindow::*row;
    QLabel* Ui_MainWindow::*caption;
    QSlider* Ui_MainWindow::*slider;
    // One of field and labelField is null in each entry; a non-null field means the value widget
    // is a line edit.
    QLineEdit* Ui_MainWindow::*field;
    QLabel* Ui_MainWindow::*labelField;  // the one row whose field is a label
    // Becomes the slider's object name and the stem of the other three names.
    const char* name;
    int y;
    int captionWidth;
    const char* captionText;
    // The minimum is always applied. maximum and initial may hold panelToolkitDefault, which
    // leaves the value QSlider starts with.
    int minimum;
    int maximum;
    int initial;
    const char* fieldText;
};

// The form declares each value field as a line edit or a label; the entry
// keeps the member under its own kind.
constexpr QLineEdit* Ui_MainWindow::*lineEditOf(QLineEdit* Ui_MainWindow::*member) { return member; }
// Overload resolution on the declared type of the "_2" member picks the function, so a label
// member gives null here and itself from labelOf.
constexpr QLineEdit* Ui_MainWindow::*lineEditOf(QLabel* Ui_MainWindow::*) { return nullptr; }
constexpr QLabel* Ui_MainWindow::*labelOf(QLineEdit* Ui_MainWindow::*) { return nullptr; }
constexpr QLabel* Ui_MainWindow::*labelOf(QLabel* Ui_MainWindow::*member) { return member; }

// The initialisers must follow the member order of SliderRowEntry, and the parameter list must
// match the table's. Pasting builds the member names: a widget called abc gives abc_row,
// abc_caption, abc and abc_2. The parameters after fieldText are not used here.
#define KX_FORM_ROW(section, widget, y, captionWidth, caption, minimum, maximum, initial, fieldText, reset, \
                    offset, divisor, write, field, fieldWidget)                                             \
    {section,                                                                                               \
     &Ui_MainWindow::widget##_row,                                                                          \
     &Ui_MainWindow::widget##_caption,                                                                      \
     &Ui_MainWindow::widget,                                                                                \
     lineEditOf(&Ui_MainWindow::widget##_2),                                                                \
     labelOf(&Ui_MainWindow::widget##_2),                                                                   \
     #widget,                                                                                               \
     y,                                                                                                     \
     captionWidth,                                                                                          \
     QT_TRANSLATE_NOOP("MainWindow", caption),                                                              \
     minimum,                                                                                               \
     maximum,                                                                                               \
     initial,                                                                                               \
     fieldText},

// In creation order. Rows stand 38 px apart from y 40, except where a
// section's lower rows sit two pixels higher.
const SliderRowEntry sliderRows[] = {KX_PANEL_SLIDER_ROWS(KX_FORM_ROW)};

#undef KX_FORM_ROW

// The negative margins let the handle stand out of the 3 px groove: 3 + 5 + 4 gives a height of
// 12, which with width 12 and radius 6 makes a circle.
const char* const sliderSheet =
    "QSlider::groove:horizontal,QSlider::add-page:horizontal{height:3px;border-radius:3px;background:#18181a}\n"
    "QSlider::sub-page:horizontal{height:8px;border-radius:3px;background:#008aff}\n"
    "QSlider::handle:horizontal{width:12px;margin-top:-5px;margin-bottom:-4px;border-radius:6px;"
    "background:qradialgradient(spread:pad,cx:0.5,cy:0.5,radius:0.5,fx:0.5,fy:0.5,"
    "stop:0.6 #565656,stop:0.8 #565656)}\n"
    "QSlider::groove:vertical,QSlider::sub-page:vertical{width:8px;border-radius:3px;background:#D8D8D8}\n"
    "QSlider::add-page:vertical{width:8px;border-radius:3px;background:#008aff}";

const Qt::Alignment fieldAlignment = Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter;

// Creates one row and stores its four widgets through the entry's member pointers. Qt's parent
// links own them: the section owns the row, and the row owns the rest. Positions are fixed, not
// laid out: the slider ends at 15 + 20 = 35, inside the row's 38 px, and a row at y 40 meets the
// next at 78.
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
    // The range has to be set before the value, because setValue clamps to the current range. With
    // QSlider's starting maximum of 99, an initial value of 150 would be cut to 99.
    slider->setMinimum(entry.minimum);
    if (entry.maximum != panelToolkitDefault)
        slider->setMaximum(entry.maximum);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    if (entry.initial != panelToolkitDefault)
        slider->setValue(entry.initial);
    // A QSlider created with just a parent is vertical, so the wide, flat geometry needs this
    // call.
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

// Walks the whole table and keeps its order, which matters where rows overlap: a sibling created
// later is drawn over an earlier one. A section with no entries creates nothing.
void buildSliderRows(Ui_MainWindow& ui, Section section, QWidget* sectionWidget)
{
    for (const SliderRowEntry& entry : sliderRows) {
        if (entry.section == section)
            buildRow(ui, entry, sectionWidget);
    }
}

// Writes the table's initial field texts without reading the sliders, so a call after a slider has
// moved puts the initial text back in its field.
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
