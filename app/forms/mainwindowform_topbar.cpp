// The top bar: the logo and the tool buttons at fixed positions, in groups
// whose outer corners are rounded.
#include "app/forms/mainwindowform.h"
#include "app/forms/formpalettes.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A table gives each tool button its form field, place, icon and look, and setupTopBar turns the
// rows into child widgets of one bar. Two helpers build the style sheet of a button from its row,
// rounding the corners on the side the row names. The bar needs centralwidget and verticalLayout
// to exist beforehand. Texts are set separately by retranslateTopBar, which reads the fields
// setupTopBar has filled and so must run after it.
enum class Corners { square, left, right };

struct ToolButtonEntry {
    QToolButton* Ui_MainWindow::*button;
    const char* name;
    // Left edge in pixels inside the bar. Buttons are 50 wide, so a step of 50 makes neighbours
    // touch.
    int x;
    const char* icon;
    int iconSize;
    Corners corners;
    const char* text;  // null: the button has no text
    bool whitePalette;
    // With tracking on, the button receives mouse moves even while no mouse button is held.
    bool mouseTracking;
};

// The x values form the groups: 200, 250 and 300 touch and end at 350, and the next group starts
// at 370 after a gap of 20. Moving one button means moving its neighbours and checking which of
// them carry the rounded corners.
const ToolButtonEntry toolButtons[] = {
    {&Ui_MainWindow::btn_Add, "btn_Add", 200, ":/new/icon/add", 26, Corners::left,
     QT_TRANSLATE_NOOP("MainWindow", "Add"), true, false},
    {&Ui_MainWindow::btn_Clear, "btn_Clear", 250, ":/new/icon/clear", 26, Corners::square,
     QT_TRANSLATE_NOOP("MainWindow", "Clear"), true, false},
    {&Ui_MainWindow::btn_Recover, "btn_Recover", 300, ":/new/icon/recover", 21, Corners::right,
     QT_TRANSLATE_NOOP("MainWindow", "Original"), true, true},
    {&Ui_MainWindow::btn_ZoomIn, "btn_ZoomIn", 370, ":/new/icon/zoomin", 26, Corners::left,
     QT_TRANSLATE_NOOP("MainWindow", "Zoom In"), true, false},
    {&Ui_MainWindow::btn_ZoomOut, "btn_ZoomOut", 420, ":/new/icon/zoomout", 26, Corners::square,
     QT_TRANSLATE_NOOP("MainWindow", "Zoom Out"), true, false},
    {&Ui_MainWindow::btn_fitscreen, "btn_fitscreen", 470, ":/new/icon/fitscreen", 28, Corners::right,
     QT_TRANSLATE_NOOP("MainWindow", "Fit"), true, false},
    {&Ui_MainWindow::btn_Original, "btn_Original", 540, ":/new/icon/original", 26, Corners::left,
     QT_TRANSLATE_NOOP("MainWindow", "Original"), true, true},
    {&Ui_MainWindow::btn_OriginalWid, "btn_OriginalWid", 590, ":/new/icon/single", 24, Corners::square,
     QT_TRANSLATE_NOOP("MainWindow", "Original"), true, true},
    {&Ui_MainWindow::btn_compared, "btn_compared", 640, ":/new/icon/compare3", 24, Corners::right,
     QT_TRANSLATE_NOOP("MainWindow", "Compare"), true, true},
    {&Ui_MainWindow::btn_Upgrade, "btn_Upgrade", 760, ":/new/icon/upgrade", 24, Corners::square,
     nullptr, false, false},
    {&Ui_MainWindow::btn_Home, "btn_Home", 810, ":/new/icon/website", 26, Corners::right,
     nullptr, false, false},
};

QString cornerRadii(Corners corners)
{
    // No radius declarations at all, so the button's rule sets only the background.
    if (corners == Corners::square)
        return QString();
    // Corners::left gives %1 = 17px and %2 = 0px, rounding both left corners and neither right
    // one. 17 is half the button height of 34 set in setupTopBar, so the end is a full half
    // circle; change the two together.
    const char* left = corners == Corners::left ? "17px" : "0px";
    const char* right = corners == Corners::right ? "17px" : "0px";
    return QString::fromUtf8(
               "border-top-left-radius:%1;border-top-right-radius:%2;"
               "border-bottom-left-radius:%1;border-bottom-right-radius:%2;")
        .arg(QString::fromUtf8(left), QString::fromUtf8(right));
}

QString toolButtonSheet(const ToolButtonEntry& entry, bool bySelectorClass)
{
    // The first rule matches only buttons inside a tool bar, so none of
    // these; it is part of the look all the same.
    const QString selector = bySelectorClass ? QString::fromUtf8("QToolButton")
                                             : QString::fromUtf8("#") + QString::fromUtf8(entry.name);
    // For btn_Home the selector is "#btn_Home", giving one rule with the grey background and
    // right-hand radii and one for :hover. The hover rule changes only the colour, so the rounding
    // stays.
    return QString::fromUtf8("QToolBar QToolButton{border: 0px;background-color:rgb(255,255,255)}\n")
        + selector + QString::fromUtf8("{background-color:#47484a;") + cornerRadii(entry.corners)
        + QString::fromUtf8("}\n") + selector
        + QString::fromUtf8(":hover{background-color:rgb(0,138,255)}");
}

} // namespace

void Ui_MainWindow::setupTopBar()
{
    // Everything in the bar is a child of this widget, so disabling it, as
    // MainWindow::endAfterExports does, disables the logo and all the buttons.
    menuWidget = new QWidget(centralwidget);
    menuWidget->setObjectName(QString::fromUtf8("menuWidget"));
    menuWidget->setMinimumSize(QSize(0, 50));
    // 16777215 is Qt's largest widget size, so the width is unlimited and only the height is held
    // between 50 and 60.
    menuWidget->setMaximumSize(QSize(16777215, 60));
    menuWidget->setAutoFillBackground(false);
    // Without a selector these declarations also reach the child widgets, which is why the logo's
    // own sheet resets background and border.
    menuWidget->setStyleSheet(QString::fromUtf8(
        "border-style:solid;border-bottom-width:1px;border-bottom-color:#47484a;background-color:#222224"));

    logo = new QToolButton(menuWidget);
    logo->setObjectName(QString::fromUtf8("logo"));
    logo->setGeometry(QRect(10, 7, 161, 36));
    logo->setFocusPolicy(Qt::TabFocus);
    logo->setLayoutDirection(Qt::LeftToRight);
    logo->setStyleSheet(QString::fromUtf8("background:transparent;border:0px;color: white;font-size:14px;font:bold"));
    QIcon logoIcon;
    logoIcon.addFile(QString::fromUtf8(":/new/icon/logo"), QSize(), QIcon::Normal, QIcon::Off);
    logo->setIcon(logoIcon);
    logo->setIconSize(QSize(40, 40));
    logo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    const QPalette palette = flatPalette(QColor(255, 255, 255), QColor(0x47, 0x48, 0x4a));
    for (const ToolButtonEntry& entry : toolButtons) {
        QToolButton* button = new QToolButton(menuWidget);
        this->*entry.button = button;
        // The "#" selector in the button's sheet matches this object name; with another name the
        // button would lose its colours and corners.
        button->setObjectName(QString::fromUtf8(entry.name));
        const bool isAdd = entry.button == &Ui_MainWindow::btn_Add;
        if (isAdd) {
            button->setEnabled(true);
            QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            policy.setHeightForWidth(button->sizePolicy().hasHeightForWidth());
            button->setSizePolicy(policy);
        }
        // 8 + 34 = 42, which leaves 8 pixels below the button at the bar's minimum height of 50.
        button->setGeometry(QRect(entry.x, 8, 50, 34));
        if (entry.whitePalette)
            button->setPalette(palette);
        // Clicking these buttons leaves the keyboard focus where it was; btn_Add keeps the default
        // policy.
        if (!isAdd)
            button->setFocusPolicy(Qt::NoFocus);
        button->setMouseTracking(entry.mouseTracking);
        button->setStyleSheet(toolButtonSheet(entry, isAdd));
        QIcon icon;
        icon.addFile(QString::fromUtf8(entry.icon), QSize(), QIcon::Normal, QIcon::Off);
        button->setIcon(icon);
        button->setIconSize(QSize(entry.iconSize, entry.iconSize));
        // Only the icon is drawn, so the text set by retranslateTopBar does not show on the
        // button.
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
    }

    // A layout places widgets in the order they are added, so when this method is called decides
    // where the bar sits in verticalLayout.
    verticalLayout->addWidget(menuWidget);
}

void Ui_MainWindow::retranslateTopBar()
{
    // The leading space is part of the lookup key, so translations must be filed under the text
    // with it.
    logo->setText(QCoreApplication::translate("MainWindow", " Lumivex"));
    for (const ToolButtonEntry& entry : toolButtons) {
        QToolButton* button = this->*entry.button;
#if QT_CONFIG(tooltip)
        button->setToolTip(QString());
#endif
        // btn_Upgrade and btn_Home have no text and are skipped. The three buttons with the source
        // text "Original" share one translation, since context and text are the same.
        if (entry.text)
            button->setText(QCoreApplication::translate("MainWindow", entry.text));
    }
}
