// The main window's frame and work area: window settings, central layout,
// preset list, picture views, panel column and bottom bar.
#include "app/forms/mainwindowform.h"
#include "app/forms/formpalettes.h"

#include "app/zoomablelabel.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QMainWindow>
#include <QMetaObject>
#include <QPalette>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds the main window's widget tree and stores each widget in a form member that later steps
// read, so the order of the steps matters. setupUi runs them: window settings and actions, then
// the top bar, work area and bottom bar stacked in one vertical layout, then menus, texts and slot
// connections. The work area holds three columns, the preset list, the picture pages and the
// scrolled editing panel. Texts are set separately in retranslateUi, which needs the complete
// tree.
const char* const scrollBarRules =
    "QScrollBar:vertical{background-color: rgb(157,159,158);width:8px}\n"
    "QScrollBar::handle:vertical{background: rgb(157,159,158)}\n"
    "QScrollBar::add-line:vertical{height: 0px}\n"
    "QScrollBar::sub-line:vertical{height: 0px}\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background-color: rgb(71,72,74)}";

// Has no selector, so on a page it also applies to the widgets inside; a label's own sheet
// overrides it.
const char* const pictureViewSheet = "color: rgb(255, 255, 255); border-width: 0; border-style:outset;";

// Qt's upper limit for a widget dimension, 2^24 - 1, used here to mean that a direction has no
// maximum.
constexpr int qwidgetSizeMax = 16777215;

// Gives the three text roles of one colour group the same colour and leaves the roles not named
// here as they were.
void setColours(QPalette& palette, QPalette::ColorGroup group, const QColor& text, const QColor& dark)
{
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::ButtonText, text);
    palette.setColor(group, QPalette::Dark, dark);
}

} // namespace

// Fills in the form's pointers, which hold no usable value before this call.
void Ui_MainWindow::setupUi(QMainWindow* MainWindow)
{
    setupWindowFrame(MainWindow);
    setupActions(MainWindow);

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QString::fromUtf8("centralwidget"));
    centralwidget->setAutoFillBackground(false);
    verticalLayout = new QVBoxLayout(centralwidget);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    setupTopBar();

    setupWorkArea();
    setupBottomBar();
    // Stretch can be set just for items already in the layout, so this follows the three steps.
    // The work area is index 1 and the bottom bar index 2, which requires the top bar to add
    // exactly one item. With stretch 0 the top bar keeps its own height and the rest is shared 17
    // to 2: of 570 px that would be 510 and 60, but the bottom bar stops at its maximum of 50.
    verticalLayout->setStretch(0, 0);
    verticalLayout->setStretch(1, 17);
    verticalLayout->setStretch(2, 2);

    MainWindow->setCentralWidget(centralwidget);
    setupMenus(MainWindow);

    // Comes after all building steps because it writes to widgets from each of them.
    retranslateUi(MainWindow);

    // The starting pages are chosen before the slots are connected, so these changes do not reach
    // slots connected by name. connectSlotsByName goes last because it looks up existing children
    // by object name; a widget created or named later would not be connected.
    stackedWidget->setCurrentIndex(0);
    tabWidget->setCurrentIndex(0);
    QMetaObject::connectSlotsByName(MainWindow);
}

void Ui_MainWindow::setupWindowFrame(QMainWindow* MainWindow)
{
    // A name already given by the caller is kept.
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QString::fromUtf8("MainWindow"));
    MainWindow->resize(1150, 700);
    MainWindow->setMinimumSize(QSize(1150, 700));
    MainWindow->setMaximumSize(QSize(qwidgetSizeMax, 1000));

    QPalette palette;
    const QColor black(0, 0, 0);
    const QColor dark(41, 50, 69);
    setColours(palette, QPalette::Active, black, dark);
    setColours(palette, QPalette::Inactive, black, dark);
    // Disabled text takes the dark colour, unlike the black of the other two groups.
    setColours(palette, QPalette::Disabled, dark, dark);
    MainWindow->setPalette(palette);

    QIcon icon;
    icon.addFile(QString::fromUtf8(":/new/icon/logo"), QSize(), QIcon::Normal, QIcon::Off);
    MainWindow->setWindowIcon(icon);
    MainWindow->setStyleSheet(QString());
}

// Adds three columns from left to right; the order of the addWidget calls on horizontalLayout sets
// their places. The outer two have fixed widths of 210 and 300, so the view takes up every change
// in window width. At the minimum window width it gets 1150 - 210 - 300 = 640 px, which equals the
// minimum width of stackedWidget.
void Ui_MainWindow::setupWorkArea()
{
    widget_2 = new QWidget(centralwidget);
    widget_2->setObjectName(QString::fromUtf8("widget_2"));
    widget_2->setStyleSheet(QString::fromUtf8("background-color: rgb(41, 50, 65);"));
    horizontalLayout = new QHBoxLayout(widget_2);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    // Preset list.
    listView_widget = new QWidget(widget_2);
    listView_widget->setObjectName(QString::fromUtf8("listView_widget"));
    listView_widget->setMinimumSize(QSize(210, 0));
    listView_widget->setMaximumSize(QSize(210, qwidgetSizeMax));
    listView_widget->setStyleSheet(QString::fromUtf8("background-color: rgb(29, 37, 48);"));
    horizontalLayout_4 = new QHBoxLayout(listView_widget);
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setObjectName(QString::fromUtf8("horizontalLayout_4"));
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    listWidget = new QListWidget(listView_widget);
    listWidget->setObjectName(QString::fromUtf8("listWidget"));
    QFont listFont;
    listFont.setFamily(QString::fromUtf8("Microsoft YaHei UI"));
    listWidget->setFont(listFont);
    // setStyleSheet replaces the previous sheet, so the list's rules and the shared scroll bar
    // rules have to be joined into one string.
    listWidget->setStyleSheet(QString::fromUtf8(
        "QListWidget{border-style:solid;border-right-width:1px;border-right-color:#47484a;background-color: #222224}\n"
        "QListWidget:item{border-style:solid;background-color: transparent;border-bottom-color:#707070;"
        "border-bottom-width:1px;height:130px;color:white}\n"
        "QListWidget::item:hover{background-color:#707070;padding-top:0px;padding-bottom:0px}\n"
        "QListWidget::item:selected{background-color:#177df7}\n")
        + QString::fromUtf8(scrollBarRules));
    listWidget->setIconSize(QSize(180, 120));
    listWidget->setResizeMode(QListView::Fixed);
    listWidget->setSpacing(10);
    // Switching the view mode sets defaults for properties not set explicitly, so the resize mode
    // and spacing above stay in force.
    listWidget->setViewMode(QListView::IconMode);
    horizontalLayout_4->addWidget(listWidget);
    horizontalLayout->addWidget(listView_widget);

    // View area: busy bar over the single and before/after pages.
    viewWidget = new QWidget(widget_2);
    viewWidget->setObjectName(QString::fromUtf8("viewWidget"));
    viewWidget->setStyleSheet(QString::fromUtf8(
        "border-style:solid;border-right-width:1px;border-right-color:#47484a;background-color: #222224"));
    imageLayout = new QVBoxLayout(viewWidget);
    imageLayout->setSpacing(0);
    imageLayout->setObjectName(QString::fromUtf8("imageLayout"));
    imageLayout->setContentsMargins(0, 0, 0, 0);
    progressBar = new QProgressBar(viewWidget);
    progressBar->setObjectName(QString::fromUtf8("progressBar"));
    progressBar->setMaximumSize(QSize(qwidgetSizeMax, 2));
    progressBar->setStyleSheet(QString::fromUtf8(
        "QProgressBar{background-color: #FFFFFF}\n"
        "QProgressBar::chunk{background-color: qlineargradient(spread:pad, x1:0, x2:1, y1:0, y2:0,"
        "stop: 0 #13315c, stop: 0.5 #597397, stop: 1 #13315c)}\n"
        "QProgressBar{text-align: center}"));
    // With minimum and maximum both 0, QProgressBar shows a moving busy indicator instead of a
    // percentage.
    progressBar->setMaximum(0);
    progressBar->setValue(-1);
    progressBar->setTextVisible(false);
    imageLayout->addWidget(progressBar);

    stackedWidget = new QStackedWidget(viewWidget);
    stackedWidget->setObjectName(QString::fromUtf8("stackedWidget"));
    stackedWidget->setMinimumSize(QSize(640, 0));
    stackedWidget->setStyleSheet(QString());
    // Created without a parent; addWidget hands it to stackedWidget. The order of the addWidget
    // calls fixes the page indices: this page is 0, which setupUi selects, and page_4 is 1.
    image_widget = new QWidget();
    image_widget->setObjectName(QString::fromUtf8("image_widget"));
    image_widget->setStyleSheet(QString::fromUtf8(pictureViewSheet));
    horizontalLayout_5 = new QHBoxLayout(image_widget);
    horizontalLayout_5->setObjectName(QString::fromUtf8("horizontalLayout_5"));
    image_label = new PixLabel(image_widget);
    image_label->setObjectName(QString::fromUtf8("image_label"));
    // Widgets refuse drops by default, so without this the label would get no drag and drop
    // events.
    image_label->setAcceptDrops(true);
    QFont dropFont;
    dropFont.setFamily(QString::fromUtf8("MS PGothic"));
    dropFont.setPointSize(20);
    dropFont.setBold(false);
    dropFont.setItalic(false);
    image_label->setFont(dropFont);
    // This sheet wins over the page's border-width of 0, which is what makes the dashed frame
    // visible. Its font also takes precedence over dropFont, so a change of font must be made in
    // both places.
    image_label->setStyleSheet(QString::fromUtf8(
        "border:2px dashed #47484a; font: 20pt \"MS PGothic\"; margin:40px;"));
    image_label->setAlignment(Qt::AlignCenter);
    horizontalLayout_5->addWidget(image_label);
    stackedWidget->addWidget(image_widget);

    page_4 = new QWidget();
    page_4->setObjectName(QString::fromUtf8("page_4"));
    page_4->setStyleSheet(QString::fromUtf8(pictureViewSheet));
    horizontalLayout_6 = new QHBoxLayout(page_4);
    horizontalLayout_6->setObjectName(QString::fromUtf8("horizontalLayout_6"));
    original_image = new PixLabel(page_4);
    original_image->setObjectName(QString::fromUtf8("original_image"));
    original_image->setMinimumSize(QSize(308, 0));
    original_image->setStyleSheet(QString());
    original_image->setAlignment(Qt::AlignCenter);
    horizontalLayout_6->addWidget(original_image);
    filter_image = new PixLabel(page_4);
    filter_image->setObjectName(QString::fromUtf8("filter_image"));
    filter_image->setAlignment(Qt::AlignCenter);
    horizontalLayout_6->addWidget(filter_image);
    stackedWidget->addWidget(page_4);
    imageLayout->addWidget(stackedWidget);
    horizontalLayout->addWidget(viewWidget);

    // Panel column: one untitled tab holding the scrolled editing panel.
    rightWidget = new QWidget(widget_2);
    rightWidget->setObjectName(QString::fromUtf8("rightWidget"));
    rightWidget->setMinimumSize(QSize(300, 0));
    rightWidget->setMaximumSize(QSize(300, qwidgetSizeMax));
    rightWidget->setStyleSheet(QString::fromUtf8("background-color: rgb(29, 37, 48);"));
    horizontalLayout_2 = new QHBoxLayout(rightWidget);
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    tabWidget = new QTabWidget(rightWidget);
    tabWidget->setObjectName(QString::fromUtf8("tabWidget"));
    tabWidget->setLayoutDirection(Qt::LeftToRight);
    // A max-height of 0 collapses the tab bar, so the single untitled tab takes no visible space.
    tabWidget->setStyleSheet(QString::fromUtf8(
        "QTabBar::tab{border-color: rgb(29, 37, 48);color: rgb(255, 255, 255);"
        "background-color: rgb(29, 37, 48);max-height:0;min-width:10}\n"
        "QTabBar::tab:selected{background-color: rgb(29, 37, 48)}\n"
        "QTabBar::tab:first{border-top-left-radius: 5px;border-bottom-left-radius: 5px;border-right: 0}\n"
        "QTabBar::tab::middle{border-right: 0}\n"
        "QTabBar::tab:last{border-top-right-radius: 5px;border-bottom-right-radius: 5px}\n"
        "QTabWidget{border-style:solid;border-right-width:1px;border-right-color:#47484a;background-color: #222224}\n"
        "QTabWidget::pane{border: none}"));
    tabWidget->setTabPosition(QTabWidget::North);
    tabWidget->setTabShape(QTabWidget::Rounded);
    tabWidget->setElideMode(Qt::ElideLeft);
    tabWidget->setUsesScrollButtons(true);
    tabWidget->setDocumentMode(false);
    tabWidget->setTabBarAutoHide(false);
    // Has no parent until addTab hands it to tabWidget.
    widget = new QWidget();
    widget->setObjectName(QString::fromUtf8("widget"));
    widget->setStyleSheet(QString::fromUtf8("background-color: #222224;"));
    horizontalLayout_3 = new QHBoxLayout(widget);
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
    // Negative margins keep the style's default above and below.
    horizontalLayout_3->setContentsMargins(0, -1, 0, -1);
    scrollArea = new QScrollArea(widget);
    scrollArea->setObjectName(QString::fromUtf8("scrollArea"));
    scrollArea->setStyleSheet(QString::fromUtf8(scrollBarRules));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setLineWidth(1);
    // The scroll area resizes its contents to the viewport, so the geometry set below is just a
    // starting size. Its width of 292 is what the 300 px column leaves beside the 8 px scroll bar.
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QString::fromUtf8("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(QRect(0, 0, 292, 2285));
    // The panel is filled before setWidget, as QScrollArea requires: contents that get their
    // layout after that call are not shown on their own.
    setupEditingPanel();
    scrollArea->setWidget(scrollAreaWidgetContents);
    horizontalLayout_3->addWidget(scrollArea);
    tabWidget->addTab(widget, QString());
    horizontalLayout_2->addWidget(tabWidget);
    horizontalLayout->addWidget(rightWidget);

    verticalLayout->addWidget(widget_2);
}

// Adds the last item of verticalLayout, a strip at most 50 px high that holds the export button.
void Ui_MainWindow::setupBottomBar()
{
    widget1 = new QWidget(centralwidget);
    widget1->setObjectName(QString::fromUtf8("widget1"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // A new QSizePolicy has this flag cleared, so the widget's own setting is carried over before
    // the policy is replaced.
    policy.setHeightForWidth(widget1->sizePolicy().hasHeightForWidth());
    widget1->setSizePolicy(policy);
    widget1->setMaximumSize(QSize(qwidgetSizeMax, 50));
    // The button is fixed at 281 px, narrower than the bar, and has no alignment, so it sits at
    // the leading edge. Right-to-left direction makes that the right-hand side.
    widget1->setLayoutDirection(Qt::RightToLeft);
    widget1->setStyleSheet(QString::fromUtf8(
        "border-style:solid;border-top-width:1px;border-top-color:#47484a;background-color:#222224"));
    verticalLayout_2 = new QVBoxLayout(widget1);
    verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));

    Export_Photo = new QToolButton(widget1);
    Export_Photo->setObjectName(QString::fromUtf8("Export_Photo"));
    Export_Photo->setMinimumSize(QSize(281, 36));
    Export_Photo->setMaximumSize(QSize(281, 36));
    // The fill is the same colour as #EC9C00 in the sheet below; change the two together.
    Export_Photo->setPalette(flatPalette(QColor(255, 255, 255), QColor(0xEC, 0x9C, 0x00)));
    QFont font;
    font.setFamily(QString::fromUtf8("Bahnschrift SemiBold"));
    font.setWeight(87);
    Export_Photo->setFont(font);
    Export_Photo->setFocusPolicy(Qt::NoFocus);
    // The #Export_Photo rules match by object name, so renaming the button would drop them. Their
    // size and weight override those of the font set above, while its family stays in use.
    Export_Photo->setStyleSheet(QString::fromUtf8(
        "QToolBar QToolButton{color: rgb(255, 255, 255);border: 0px}\n"
        "#Export_Photo{font-size:14px;font-weight:700;background-color:#EC9C00;"
        "border-top-left-radius:4px;border-top-right-radius:4px;"
        "border-bottom-left-radius:4px;border-bottom-right-radius:4px}\n"
        "#Export_Photo:hover{background-color:#e19213}"));
    Export_Photo->setIconSize(QSize(32, 32));
    Export_Photo->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Export_Photo->setAutoRaise(true);
    verticalLayout_2->addWidget(Export_Photo);

    verticalLayout->addWidget(widget1);
}

// Creates nothing, so it can run again after a language change, but it needs setupUi to have built
// the widgets. It also writes the three picture labels again, not just the menus, buttons and
// captions.
void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow)
{
    MainWindow->setWindowTitle(QCoreApplication::translate("MainWindow", "Lumivex - v2.0"));
    retranslateMenus();
    retranslateTopBar();
    // The whole literal, markup and trailing line breaks included, is the lookup key for
    // translations; after any edit, existing translations no longer match and the source text is
    // shown.
    image_label->setText(QCoreApplication::translate(
        "MainWindow",
        "<html><head/><body><p align=\"center\"><span style=\" font-size:20pt; color:#ffffff;\\\">"
        "Drag and Drop Your Photo Here</span></p></body></html>\n\n"));
    original_image->setText(QString());
    filter_image->setText(QString());
    retranslateEditingPanel();
    // Looks the tab up by its page, so the call does not depend on the tab's position.
    tabWidget->setTabText(tabWidget->indexOf(widget), QString());
    Export_Photo->setText(QCoreApplication::translate("MainWindow", "Export Photo"));
}
