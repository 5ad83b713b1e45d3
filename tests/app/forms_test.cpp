// The main window's form against its tables: object names and classes,
// texts, geometry, style, slider ranges and initial values, menus and
// shortcuts, the naming contract the window logic relies on, and the
// embedded resources the form names.
#include "app/forms/mainwindowform.h"
#include "app/zoomablelabel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

// Outside any namespace: Q_INIT_RESOURCE declares the resource function.
static void ensureFormsTestApplication()
{
    // Qt allows one application object per process and needs it before the first widget is
    // constructed. The check lets this helper run more than once, or beside other tests that have
    // already created the object.
    if (!QApplication::instance()) {
        // QApplication keeps a reference to argc and expects the argv data to stay valid for as
        // long as it lives, so all three are static. Plain locals would dangle once this function
        // returns.
        static int argc = 1;
        static char name[] = "forms_test";
        static char* argv[] = {name, nullptr};
        // The object stays allocated for the rest of the process, so windows built by later tests
        // still have their application.
        new QApplication(argc, argv);
    }
    // Registers the embedded resources even where nothing else pulled in
    // their initialiser; registering twice is harmless.
    Q_INIT_RESOURCE(lumivex);
}

namespace {

// Strips all white space so that style sheet checks do not depend on indentation or line breaks.
// Expected strings must be written without spaces too, even inside quoted names: font: 20pt "MS
// PGothic" compares as font:20pt"MSPGothic". The argument is taken by value, so the caller's
// string keeps its spaces.
QString squeezed(QString s)
{
    s.remove(QRegularExpression("\\s"));
    return s;
}

// Builds a fresh window and form for each test, so a test may resize, show or change a widget
// without affecting the next one. The application object is shared by the whole suite and outlives
// each window.
class FormTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture object is set up. Creating a QMainWindow in SetUp
    // without an application would abort the process.
    static void SetUpTestSuite() { ensureFormsTestApplication(); }
    void SetUp() override
    {
        // The window must exist before setupUi, which fills it with the widgets that the tests
        // then reach either through ui or by name.
        window = std::make_unique<QMainWindow>();
        ui.setupUi(window.get());
    }
    // Searches the whole object tree under the window, not only its direct children, and returns
    // null when no object has both the name and the class. With the default T any QObject matches,
    // so the same call serves widgets and actions.
    template <class T = QObject>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromUtf8(name));
    }

    // Owns the widgets through Qt's parent-child tree. The pointers in ui are plain observers and
    // are valid only while this window lives.
    std::unique_ptr<QMainWindow> window;
    Ui_MainWindow ui;
};

TEST_F(FormTest, WindowFrame)
{
    EXPECT_EQ(window->objectName(), "MainWindow");
    EXPECT_EQ(window->windowTitle(), "Lumivex - v2.0");
    EXPECT_EQ(window->size(), QSize(1150, 700));
    EXPECT_EQ(window->minimumSize(), QSize(1150, 700));
    // 16777215 is QWIDGETSIZE_MAX, Qt's default upper bound, so the width is in effect unlimited
    // while the height stops at 1000. LaidOutSizes shows both bounds at work.
    EXPECT_EQ(window->maximumSize(), QSize(16777215, 1000));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_TRUE(window->styleSheet().isEmpty());
    EXPECT_EQ(window->centralWidget(), ui.centralwidget);
    EXPECT_EQ(window->menuBar(), ui.menuBar);

    const QPalette p = window->palette();
    const QColor dark(41, 50, 69);
    // The Active and Inactive groups must agree, so the colours stay the same when the window
    // loses focus. The Disabled group differs and is checked on its own below.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(p.color(g, QPalette::WindowText), QColor(Qt::black));
        EXPECT_EQ(p.color(g, QPalette::Text), QColor(Qt::black));
        EXPECT_EQ(p.color(g, QPalette::ButtonText), QColor(Qt::black));
        EXPECT_EQ(p.color(g, QPalette::Dark), dark);
    }
    // When disabled, the three text roles leave black and take the same colour as the Dark role.
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Dark})
        EXPECT_EQ(p.color(QPalette::Disabled, r), dark);
}

// Every named object exists once, has its class, and its form member is it.
TEST_F(FormTest, ObjectNamesClassesAndMembers)
{
    // One expected object: its name, its exact class and the form member that should point to it.
    struct Named {
        const char* name;
        const char* className;
        QObject* member;
    };
    // The table is local because it copies pointers out of this fixture's ui, which are set only
    // after setupUi has run. The static tables further down hold pointers to members instead and
    // so need no live form.
    const Named named[] = {
        {"centralwidget", "QWidget", ui.centralwidget},
        {"verticalLayout", "QVBoxLayout", ui.verticalLayout},
        {"menuWidget", "QWidget", ui.menuWidget},
        {"logo", "QToolButton", ui.logo},
        {"btn_Add", "QToolButton", ui.btn_Add},
        {"btn_Clear", "QToolButton", ui.btn_Clear},
        {"btn_Recover", "QToolButton", ui.btn_Recover},
        {"btn_ZoomIn", "QToolButton", ui.btn_ZoomIn},
        {"btn_ZoomOut", "QToolButton", ui.btn_ZoomOut},
        {"btn_fitscreen", "QToolButton", ui.btn_fitscreen},
        {"btn_Original", "QToolButton", ui.btn_Original},
        {"btn_OriginalWid", "QToolButton", ui.btn_OriginalWid},
        {"btn_compared", "QToolButton", ui.btn_compared},
        {"btn_Upgrade", "QToolButton", ui.btn_Upgrade},
        {"btn_Home", "QToolButton", ui.btn_Home},
        {"widget_2", "QWidget", ui.widget_2},
        {"horizontalLayout", "QHBoxLayout", ui.horizontalLayout},
        {"listView_widget", "QWidget", ui.listView_widget},
        {"horizontalLayout_4", "QHBoxLayout", ui.horizontalLayout_4},
        {"listWidget", "QListWidget", ui.listWidget},
        {"viewWidget", "QWidget", ui.viewWidget},
        {"imageLayout", "QVBoxLayout", ui.imageLayout},
        {"progressBar", "QProgressBar", ui.progressBar},
        {"stackedWidget", "QStackedWidget", ui.stackedWidget},
        {"image_widget", "QWidget", ui.image_widget},
        {"horizontalLayout_5", "QHBoxLayout", ui.horizontalLayout_5},
        {"image_label", "PixLabel", ui.image_label},
        {"page_4", "QWidget", ui.page_4},
        {"horizontalLayout_6", "QHBoxLayout", ui.horizontalLayout_6},
        {"original_image", "PixLabel", ui.original_image},
        {"filter_image", "PixLabel", ui.filter_image},
        {"rightWidget", "QWidget", ui.rightWidget},
        {"horizontalLayout_2", "QHBoxLayout", ui.horizontalLayout_2},
        {"tabWidget", "QTabWidget", ui.tabWidget},
        {"widget", "QWidget", ui.widget},
        {"horizontalLayout_3", "QHBoxLayout", ui.horizontalLayout_3},
        {"scrollArea", "QScrollArea", ui.scrollArea},
        {"scrollAreaWidgetContents", "QWidget", ui.scrollAreaWidgetContents},
        {"verticalLayout_3", "QVBoxLayout", ui.verticalLayout_3},
        {"widget1", "QWidget", ui.widget1},
        {"verticalLayout_2", "QVBoxLayout", ui.verticalLayout_2},
        {"Export_Photo", "QToolButton", ui.Export_Photo},
        {"menuBar", "QMenuBar", ui.menuBar},
        {"menuFile", "QMenu", ui.menuFile},
        {"menuEdit", "QMenu", ui.menuEdit},
        {"menuView", "QMenu", ui.menuView},
        {"menuTutorial", "QMenu", ui.menuTutorial},
        {"menuAbout", "QMenu", ui.menuAbout},
        {"exposure_label", "QLabel", ui.exposure_label},
        {"label_3", "QLabel", ui.label_3},
    };
    for (const Named& n : named) {
        // findChildren is used rather than findChild because findChild returns a single match and
        // would hide a duplicate name. Searching for QObject also covers layouts and menus, which
        // a search for one widget class would miss.
        const QList<QObject*> found = window->findChildren<QObject*>(QString::fromUtf8(n.name));
        // A hard assertion, since the next two checks index the first element and an empty list
        // would be read out of range.
        ASSERT_EQ(found.size(), 1) << n.name;
        // className gives the object's own class and not a base class, so a plain QLabel in place
        // of a PixLabel fails here although it would convert to QLabel just as well.
        EXPECT_STREQ(found[0]->metaObject()->className(), n.className) << n.name;
        EXPECT_EQ(found[0], n.member) << n.name;
    }
}

TEST_F(FormTest, WorkAreaLayoutAndViews)
{
    EXPECT_EQ(ui.verticalLayout->spacing(), 0);
    EXPECT_EQ(ui.verticalLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    // The count is asserted before the items are read, because itemAt returns null past the end
    // and the chained widget call would crash.
    ASSERT_EQ(ui.verticalLayout->count(), 3);
    EXPECT_EQ(ui.verticalLayout->itemAt(0)->widget(), ui.menuWidget);
    EXPECT_EQ(ui.verticalLayout->itemAt(1)->widget(), ui.widget_2);
    EXPECT_EQ(ui.verticalLayout->itemAt(2)->widget(), ui.widget1);
    EXPECT_EQ(ui.verticalLayout->stretch(0), 0);
    // The two stretch values share out the height left over after the top row, 17 parts to 2. The
    // top row has stretch 0 and is bounded by its own 50 to 60 height limits.
    EXPECT_EQ(ui.verticalLayout->stretch(1), 17);
    EXPECT_EQ(ui.verticalLayout->stretch(2), 2);
    EXPECT_EQ(ui.menuWidget->minimumHeight(), 50);
    EXPECT_EQ(ui.menuWidget->maximumHeight(), 60);
    // Without a layout the children of menuWidget keep the absolute positions given by the form.
    // TopBarButtons relies on this when it compares exact rectangles.
    EXPECT_EQ(ui.menuWidget->layout(), nullptr);

    ASSERT_EQ(ui.horizontalLayout->count(), 3);
    EXPECT_EQ(ui.horizontalLayout->itemAt(0)->widget(), ui.listView_widget);
    EXPECT_EQ(ui.horizontalLayout->itemAt(1)->widget(), ui.viewWidget);
    EXPECT_EQ(ui.horizontalLayout->itemAt(2)->widget(), ui.rightWidget);
    EXPECT_EQ(ui.listView_widget->minimumWidth(), 210);
    // Equal minimum and maximum pin the width of a column. With the left column fixed at 210 and
    // the right one at 300, the extra width of the window goes to viewWidget.
    EXPECT_EQ(ui.listView_widget->maximumWidth(), 210);
    EXPECT_EQ(ui.rightWidget->minimumWidth(), 300);
    EXPECT_EQ(ui.rightWidget->maximumWidth(), 300);

    EXPECT_EQ(ui.listWidget->viewMode(), QListView::IconMode);
    EXPECT_EQ(ui.listWidget->resizeMode(), QListView::Fixed);
    EXPECT_EQ(ui.listWidget->spacing(), 10);
    EXPECT_EQ(ui.listWidget->iconSize(), QSize(180, 120));
    EXPECT_EQ(ui.listWidget->font().family(), "Microsoft YaHei UI");
    EXPECT_TRUE(squeezed(ui.listWidget->styleSheet()).contains("QListWidget:item{border-style:solid;"));
    EXPECT_TRUE(squeezed(ui.listWidget->styleSheet()).contains("QScrollBar:vertical{background-color:rgb(157,159,158);width:8px}"));

    EXPECT_EQ(ui.progressBar->maximumHeight(), 2);
    EXPECT_EQ(ui.progressBar->minimum(), 0);
    // A range of 0 to 0 puts a QProgressBar into its busy mode, which shows activity without a
    // percentage.
    EXPECT_EQ(ui.progressBar->maximum(), 0);
    // A QProgressBar that has been given no value stands one below its minimum, hence -1 for a
    // minimum of 0.
    EXPECT_EQ(ui.progressBar->value(), -1);
    EXPECT_FALSE(ui.progressBar->isTextVisible());
    EXPECT_EQ(ui.imageLayout->itemAt(0)->widget(), ui.progressBar);
    EXPECT_EQ(ui.imageLayout->itemAt(1)->widget(), ui.stackedWidget);

    EXPECT_EQ(ui.stackedWidget->minimumWidth(), 640);
    // The page order matters because pages are selected by index: 0 shows the single image and 1
    // shows the pair of images side by side. The form must start on page 0.
    ASSERT_EQ(ui.stackedWidget->count(), 2);
    EXPECT_EQ(ui.stackedWidget->widget(0), ui.image_widget);
    EXPECT_EQ(ui.stackedWidget->widget(1), ui.page_4);
    EXPECT_EQ(ui.stackedWidget->currentIndex(), 0);
    EXPECT_EQ(ui.image_widget->styleSheet(), ui.page_4->styleSheet());
    EXPECT_EQ(ui.image_label->parentWidget(), ui.image_widget);

    EXPECT_TRUE(ui.image_label->acceptDrops());
    EXPECT_EQ(ui.image_label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui.image_label->font().family(), "MS PGothic");
    EXPECT_EQ(ui.image_label->font().pointSize(), 20);
    EXPECT_FALSE(ui.image_label->font().bold());
    EXPECT_FALSE(ui.image_label->font().italic());
    EXPECT_EQ(squeezed(ui.image_label->styleSheet()), "border:2pxdashed#47484a;font:20pt\"MSPGothic\";margin:40px;");
    EXPECT_EQ(ui.image_label->text(),
              "<html><head/><body><p align=\"center\"><span style=\" font-size:20pt; color:#ffffff;\\\">"
              "Drag and Drop Your Photo Here</span></p></body></html>\n\n");
    EXPECT_EQ(ui.original_image->minimumWidth(), 308);
    EXPECT_EQ(ui.original_image->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui.filter_image->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(ui.original_image->text().isEmpty());
    EXPECT_TRUE(ui.filter_image->text().isEmpty());
    EXPECT_EQ(ui.horizontalLayout_6->itemAt(0)->widget(), ui.original_image);
    EXPECT_EQ(ui.horizontalLayout_6->itemAt(1)->widget(), ui.filter_image);

    ASSERT_EQ(ui.tabWidget->count(), 1);
    EXPECT_EQ(ui.tabWidget->widget(0), ui.widget);
    EXPECT_TRUE(ui.tabWidget->tabText(0).isEmpty());
    EXPECT_EQ(ui.tabWidget->currentIndex(), 0);
    EXPECT_EQ(ui.tabWidget->tabPosition(), QTabWidget::North);
    EXPECT_EQ(ui.tabWidget->tabShape(), QTabWidget::Rounded);
    EXPECT_EQ(ui.tabWidget->elideMode(), Qt::ElideLeft);
    EXPECT_TRUE(ui.tabWidget->usesScrollButtons());
    EXPECT_FALSE(ui.tabWidget->documentMode());
    EXPECT_FALSE(ui.tabWidget->tabBarAutoHide());
    EXPECT_TRUE(squeezed(ui.tabWidget->styleSheet()).contains("QTabBar::tab::middle{border-right:0}"));
    EXPECT_EQ(ui.horizontalLayout_3->contentsMargins().left(), 0);
    EXPECT_EQ(ui.horizontalLayout_3->contentsMargins().right(), 0);
    EXPECT_EQ(ui.horizontalLayout_3->spacing(), 0);
    EXPECT_EQ(ui.scrollArea->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(ui.scrollArea->widgetResizable());
    EXPECT_EQ(ui.scrollArea->widget(), ui.scrollAreaWidgetContents);
    // The scroll area's sheet must equal the tail of the list's sheet. right() takes as many
    // trailing characters as the scroll area's sheet has, and the comparison includes white space,
    // so an edit to the shared ending has to be made in both places.
    EXPECT_EQ(ui.scrollArea->styleSheet(), ui.listWidget->styleSheet().right(ui.scrollArea->styleSheet().size()));

    EXPECT_EQ(ui.widget1->maximumHeight(), 50);
    EXPECT_EQ(ui.widget1->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(ui.verticalLayout_2->itemAt(0)->widget(), ui.Export_Photo);
    EXPECT_EQ(ui.Export_Photo->minimumSize(), QSize(281, 36));
    // The same value as the minimum makes the button a fixed 281 by 36, which fits under the 50
    // pixel cap of the bar around it.
    EXPECT_EQ(ui.Export_Photo->maximumSize(), QSize(281, 36));
    EXPECT_EQ(ui.Export_Photo->text(), "Export Photo");
    EXPECT_EQ(ui.Export_Photo->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(ui.Export_Photo->iconSize(), QSize(32, 32));
    EXPECT_EQ(ui.Export_Photo->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(ui.Export_Photo->autoRaise());
    EXPECT_EQ(ui.Export_Photo->font().family(), "Bahnschrift SemiBold");
    // On the 0 to 99 weight scale of Qt 5, 87 is QFont::Black. Qt 6 uses a different scale, so
    // this number is tied to the Qt major version.
    EXPECT_EQ(ui.Export_Photo->font().weight(), 87);
    EXPECT_EQ(ui.Export_Photo->palette().color(QPalette::Button), QColor(0xEC, 0x9C, 0x00));
    EXPECT_EQ(ui.Export_Photo->palette().color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_TRUE(squeezed(ui.Export_Photo->styleSheet()).contains("#Export_Photo:hover{background-color:#e19213}"));
}

// Sizes once laid out: fixed columns, the extra width to the views, the
// 17 : 2 split capped at 50 for the bottom bar, the content's full height.
TEST_F(FormTest, LaidOutSizes)
{
    // A request below the minimum is raised to it in both directions, so 800 by 400 leaves the
    // window at 1150 by 700.
    window->resize(800, 400);
    EXPECT_EQ(window->size(), QSize(1150, 700));
    // Only the height is cut back: 1600 is within the width limit, while 1400 is lowered to the
    // maximum of 1000.
    window->resize(1600, 1400);
    EXPECT_EQ(window->size(), QSize(1600, 1000));
    // Layouts assign final sizes once the window is shown, and processEvents delivers the pending
    // resize and layout events. Reading the widths before this could give sizes that are not yet
    // laid out.
    window->show();
    QApplication::processEvents();

    EXPECT_EQ(ui.listView_widget->width(), 210);
    EXPECT_EQ(ui.rightWidget->width(), 300);
    // 510 is the sum of the fixed columns, 210 + 300. The equality also means that
    // horizontalLayout adds no spacing or margins between the three parts.
    EXPECT_EQ(ui.viewWidget->width(), ui.widget_2->width() - 510);
    EXPECT_GE(ui.menuWidget->height(), 50);
    EXPECT_LE(ui.menuWidget->height(), 60);
    // The cap overrides the stretch share. If the two lower rows had 950 pixels between them, 2
    // parts of 19 would be 100, so the bar stops at 50 and the work area takes the rest.
    EXPECT_LE(ui.widget1->height(), 50);
    // The content keeps its full height although the window is at most 1000 high. The part that
    // does not fit must therefore be reachable by scrolling, which the next check confirms.
    EXPECT_EQ(ui.scrollAreaWidgetContents->height(), 2285);
    EXPECT_GT(ui.scrollArea->verticalScrollBar()->maximum(), 0);
}

// The expected state of one top bar button. The y position, width and height are not stored,
// because the test uses 8, 50 and 34 for each row.
struct ToolButtonRow {
    // A pointer to member lets the table be filled before any form exists. The test applies it to
    // its own ui to get the actual button.
    QToolButton* Ui_MainWindow::*button;
    const char* name;
    int x;
    int iconSize;
    const char* corners;  // "left", "right" or "square"
    const char* text;     // null: none
    // Tells whether the button has a palette of its own with white text, as opposed to one
    // inherited from its parents.
    bool whitePalette;
    bool mouseTracking;
};

// Buttons are 50 wide, so x steps of 50 make neighbours touch and form a group: 200, 250 and 300
// end at 350, and the next group starts at 370. Rounded corners sit on the outer ends of a group.
// The last group, at 760 and 810, has a rounded end only on the right.
const ToolButtonRow toolButtonRows[] = {
    {&Ui_MainWindow::btn_Add, "btn_Add", 200, 26, "left", "Add", true, false},
    {&Ui_MainWindow::btn_Clear, "btn_Clear", 250, 26, "square", "Clear", true, false},
    {&Ui_MainWindow::btn_Recover, "btn_Recover", 300, 21, "right", "Original", true, true},
    {&Ui_MainWindow::btn_ZoomIn, "btn_ZoomIn", 370, 26, "left", "Zoom In", true, false},
    {&Ui_MainWindow::btn_ZoomOut, "btn_ZoomOut", 420, 26, "square", "Zoom Out", true, false},
    {&Ui_MainWindow::btn_fitscreen, "btn_fitscreen", 470, 28, "right", "Fit", true, false},
    {&Ui_MainWindow::btn_Original, "btn_Original", 540, 26, "left", "Original", true, true},
    {&Ui_MainWindow::btn_OriginalWid, "btn_OriginalWid", 590, 24, "square", "Original", true, true},
    {&Ui_MainWindow::btn_compared, "btn_compared", 640, 24, "right", "Compare", true, true},
    {&Ui_MainWindow::btn_Upgrade, "btn_Upgrade", 760, 24, "square", nullptr, false, false},
    {&Ui_MainWindow::btn_Home, "btn_Home", 810, 26, "right", nullptr, false, false},
};

TEST_F(FormTest, TopBarButtons)
{
    EXPECT_EQ(ui.logo->geometry(), QRect(10, 7, 161, 36));
    EXPECT_EQ(ui.logo->text(), " Lumivex");
    EXPECT_EQ(ui.logo->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(ui.logo->iconSize(), QSize(40, 40));
    EXPECT_FALSE(ui.logo->icon().isNull());
    EXPECT_FALSE(ui.logo->autoRaise());
    EXPECT_EQ(ui.logo->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(ui.logo->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(squeezed(ui.logo->styleSheet()), "background:transparent;border:0px;color:white;font-size:14px;font:bold");

    const QColor grey(0x47, 0x48, 0x4a);
    for (const ToolButtonRow& row : toolButtonRows) {
        // Adds the button's name to the message of a failing check in this pass, since the line
        // number is the same for each row.
        SCOPED_TRACE(row.name);
        // The member access row.button binds more tightly than the .* operator, so this reads as
        // ui.*(row.button) and needs no parentheses.
        QToolButton* b = ui.*row.button;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->objectName(), row.name);
        EXPECT_EQ(b->parentWidget(), ui.menuWidget);
        EXPECT_EQ(b->geometry(), QRect(row.x, 8, 50, 34));
        EXPECT_EQ(b->iconSize(), QSize(row.iconSize, row.iconSize));
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_TRUE(b->toolTip().isEmpty());
        // A null QString compares equal to an empty one, so a row without text passes whether the
        // form left the text unset or set it to an empty string.
        EXPECT_EQ(b->text(), row.text ? QString::fromUtf8(row.text) : QString());
        EXPECT_TRUE(b->autoRaise());
        EXPECT_EQ(b->hasMouseTracking(), row.mouseTracking);
        const bool isAdd = b == ui.btn_Add;
        // btn_Add is the one button in the table that the Tab key can reach. The others must
        // refuse focus altogether.
        EXPECT_EQ(b->focusPolicy(), isAdd ? Qt::TabFocus : Qt::NoFocus);
        // Qt sets this attribute when a widget is given a palette explicitly. Comparing colours
        // alone would not tell an own palette from an inherited one.
        EXPECT_EQ(b->testAttribute(Qt::WA_SetPalette), row.whitePalette);
        if (row.whitePalette) {
            EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(Qt::white));
            EXPECT_EQ(b->palette().color(QPalette::WindowText), QColor(Qt::white));
            EXPECT_EQ(b->palette().color(QPalette::Button), grey);
            EXPECT_EQ(b->palette().color(QPalette::Window), grey);
        }

        const QString sheet = squeezed(b->styleSheet());
        // The sheet of btn_Add selects by class, the others by object name, such as #btn_Clear.
        // Renaming a button therefore means changing its style sheet as well, or its rules stop
        // matching.
        const QString selector = isAdd ? QString("QToolButton") : QString("#") + row.name;
        // The first selector is a descendant rule, QToolBar QToolButton, whose space squeezed has
        // removed.
        EXPECT_TRUE(sheet.startsWith("QToolBarQToolButton{border:0px;background-color:rgb(255,255,255)}")) << qPrintable(sheet);
        EXPECT_TRUE(sheet.contains(selector + "{background-color:#47484a;")) << qPrintable(sheet);
        EXPECT_TRUE(sheet.endsWith(selector + ":hover{background-color:rgb(0,138,255)}")) << qPrintable(sheet);
        const QString corners = QString::fromUtf8(row.corners);
        // A square button must not mention a radius at all; writing one out as 0px would fail this
        // check.
        if (corners == "square") {
            EXPECT_FALSE(sheet.contains("radius"));
        } else {
            // For a "left" button l is 17px and r is 0px, so both left corners are round and both
            // right corners straight. A "right" button gives the reverse.
            const QString l = corners == "left" ? "17px" : "0px";
            const QString r = corners == "right" ? "17px" : "0px";
            EXPECT_TRUE(sheet.contains("border-top-left-radius:" + l + ";"));
            EXPECT_TRUE(sheet.contains("border-bottom-left-radius:" + l + ";"));
            EXPECT_TRUE(sheet.contains("border-top-right-radius:" + r + ";"));
            EXPECT_TRUE(sheet.contains("border-bottom-right-radius:" + r + ";"));
        }
    }
    EXPECT_EQ(ui.btn_Add->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(ui.btn_Add->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(ui.btn_Add->isEnabled());
}

TEST_F(FormTest, MenusEntriesAndShortcuts)
{
    // One expected menu entry. Where action is null the entry is a separator and the other two
    // fields are not read.
    struct Entry {
        const char* action;  // null: separator
        const char* text;
        // An empty string stands for no shortcut, since it yields an empty QKeySequence, which is
        // also what an action without a shortcut returns.
        const char* shortcut;
    };
    struct MenuRow {
        const char* name;
        const char* title;
        // A vector because the menus differ in length. Its order is the order on screen,
        // separators included.
        std::vector<Entry> entries;
    };
    const MenuRow menus[] = {
        {"menuFile", "File",
         {{"actionAdd_Photo", "Add Photo", "Ctrl+N"},
          {"actionRemove_Photo", "Remove Photo", "Ctrl+D"},
          {"actionSave_As", "Save As", "Ctrl+E"},
          {nullptr, nullptr, nullptr},
          {"actionExit", "Exit", "Ctrl+X"}}},
        {"menuEdit", "Edit",
         {{"actionDiscard_All_Change", "Discard All Change", ""},
          {nullptr, nullptr, nullptr},
          {"actionZoom_In", "Zoom In", "Ctrl+I"},
          {"actionZoom_Out", "Zoom Out", "Ctrl+O"},
          {"actionFit_Screen", "Fit Screen", "Ctrl+F"}}},
        {"menuView", "View",
         {{"actionSingle_View", "Single View", ""}, {"actionBefore_After_View", "Before / After", ""}}},
        {"menuTutorial", "Tutorial",
         {{"actionLumivex_Tutorial", "Lumivex Tutorial", ""},
          {nullptr, nullptr, nullptr},
          {"actionCorvella_Blog", "Corvella Blog", ""}}},
        {"menuAbout", "About",
         {{"actionUpdate", "Check For Update", ""}, {"actionAbout_Lumivex", "About Lumivex", ""}}},
    };

    const QList<QAction*> bar = ui.menuBar->actions();
    // Guards the loop below, which uses the same index for the bar and for the table of five rows.
    ASSERT_EQ(bar.size(), 5);
    for (int m = 0; m < 5; ++m) {
        const MenuRow& row = menus[m];
        SCOPED_TRACE(row.name);
        // An action that opens no submenu returns null here, so the pointer is asserted before it
        // is used.
        QMenu* menu = bar[m]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), row.name);
        EXPECT_EQ(menu->title(), row.title);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), int(row.entries.size()));
        for (size_t i = 0; i < row.entries.size(); ++i) {
            const Entry& e = row.entries[i];
            QAction* a = actions[int(i)];
            if (!e.action) {
                EXPECT_TRUE(a->isSeparator()) << i;
                // Separators have no name, text or shortcut to compare, so the pass ends here
                // before the null fields of the entry are touched.
                continue;
            }
            EXPECT_EQ(a->objectName(), e.action);
            EXPECT_EQ(a->text(), e.text);
            EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(e.shortcut))) << e.action;
            // The actions belong to the window and not to the menu that shows them, so removing a
            // menu would not delete them.
            EXPECT_EQ(a->parent(), window.get()) << e.action;
            // Looking the action up by name must lead to the very object in the menu, so a second
            // action with the same name elsewhere cannot take its place unnoticed.
            EXPECT_EQ(find<QAction>(e.action), a);
        }
    }
    // The two shortcuts that are not what the platform would suggest.
    EXPECT_EQ(ui.actionZoom_Out->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // Built from key codes instead of text, which checks the result independently of how the
    // shortcut strings in the table are parsed.
    EXPECT_EQ(ui.actionExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_TRUE(squeezed(ui.menuBar->styleSheet()).contains("QMenuBar{background-color:#47484a;color:white;border:1pxsolid#0b2545}"));
}

// connectSlotsByName binds on_<object>_<signal>: each object of the window's
// slot table must exist under its name and carry the signal.
TEST_F(FormTest, ObjectsOfTheSlotTableCarryTheirSignals)
{
    struct Binding {
        const char* object;
        // The signature in Qt's normalized form, as indexOfSignal compares text: no spaces, and no
        // const or reference, so clicked(const QModelIndex&) is written clicked(QModelIndex).
        const char* signal;
    };
    // clicked and triggered are declared with a defaulted bool argument, and the meta-object also
    // lists the version without it, so the short signatures can be found. The table is a
    // selection: logo and btn_Original, for instance, have no row.
    const Binding bindings[] = {
        {"btn_Add", "clicked()"},           {"btn_Clear", "clicked()"},
        {"btn_Recover", "clicked()"},       {"btn_ZoomIn", "clicked()"},
        {"btn_ZoomOut", "clicked()"},       {"btn_fitscreen", "clicked()"},
        {"btn_OriginalWid", "clicked()"},   {"btn_compared", "clicked()"},
        {"btn_Upgrade", "clicked()"},       {"btn_Home", "clicked()"},
        {"Export_Photo", "clicked()"},      {"listWidget", "clicked(QModelIndex)"},
        {"actionAdd_Photo", "triggered()"}, {"actionRemove_Photo", "triggered()"},
        {"actionSave_As", "triggered()"},   {"actionExit", "triggered()"},
        {"actionZoom_In", "triggered()"},   {"actionZoom_Out", "triggered()"},
        {"actionFit_Screen", "triggered()"}, {"actionSingle_View", "triggered()"},
        {"actionBefore_After_View", "triggered()"}, {"actionLumivex_Tutorial", "triggered()"},
        {"actionCorvella_Blog", "triggered()"}, {"actionUpdate", "triggered()"},
        {"actionAbout_Lumivex", "triggered()"},
    };
    for (const Binding& b : bindings) {
        QObject* o = find(b.object);
        ASSERT_NE(o, nullptr) << b.object;
        // indexOfSignal also searches the base classes, which matters because clicked comes from
        // QAbstractButton and not from QToolButton itself. It returns -1 when the signal does not
        // exist.
        EXPECT_GE(o->metaObject()->indexOfSignal(b.signal), 0) << b.object << " " << b.signal;
    }
}

// ---- Editing panel -------------------------------------------------------

struct SectionRow {
    const char* widget;
    const char* heading;
    const char* toggle;  // the heading's object name
    const char* indicator;
    // The fixed height has to hold the last slider row, which is 38 high. ChannelMixer's last row
    // starts at 344 and ends at 382, exactly its height, while widget_5 ends at 190 + 38 = 228 and
    // has 230.
    int height;
};

// The rows follow the order of verticalLayout_3, because PanelSections uses one index for both.
// Adding a section also changes the count of 12, the eleven gaps, the total of 2285 and, if it has
// a toggle, the count in NamingContractOfTheWindowLogic.
const SectionRow sectionRows[] = {
    {"widget_4", "EXPOSURE", "exposure_label", "label_3", 270},
    {"widget_5", "SHADOWS / HIGHLIGHTS ", "shButton", "shButton_2", 230},
    {"widget_6", "TONE MAPPING", "tmButton", "tmButton_2", 230},
    {"widget_7", "DYNAMIC RANGE COMPRESSION", "drcButton", "drcButton_2", 154},
    {"widget_8", "SHARPENING", "sharpeningButton", "sharpeningButton_2", 230},
    {"widget_9", "LOCAL CONTRAST", "lcButton", "lcButton_2", 192},
    {"NoseReduction", "NOISE REDUCTION", "nrButton", "nrButton_2", 78},
    {"WhiteBalance", "WHITE BALANCE", "wbButton", "wbButton_2", 154},
    {"Vibrance", "VIBRANCE", "vibranceButton", "vibranceButton_2", 78},
    {"ChannelMixer", "CHANNEL MIXER", "cmButton", "cmButton_2", 382},
    {"SoftLight", "SOFT LIGHT", "slButton", "slButton_2", 78},
    {"VigneteeFilter", "VIGNETTE FILTER", "vfButton", "vfButton_2", 154},
};

// Walks the sections in layout order, checks each one with its heading and indicator, and sums the
// heights to compare them with the height of the whole panel.
TEST_F(FormTest, PanelSections)
{
    EXPECT_EQ(ui.verticalLayout_3->spacing(), 5);
    EXPECT_EQ(ui.verticalLayout_3->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_EQ(ui.verticalLayout_3->count(), 12);
    int total = 0;
    for (int i = 0; i < 12; ++i) {
        const SectionRow& row = sectionRows[i];
        SCOPED_TRACE(row.widget);
        QWidget* section = ui.verticalLayout_3->itemAt(i)->widget();
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->objectName(), row.widget);
        // Minimum and maximum are both compared with the same number, because only a pinned height
        // makes the panel's total predictable.
        EXPECT_EQ(section->minimumHeight(), row.height);
        EXPECT_EQ(section->maximumHeight(), row.height);
        EXPECT_EQ(squeezed(section->styleSheet()), "background-color:#222224;");
        EXPECT_EQ(section->layout(), nullptr);
        total += row.height;

        // Looked up as a QWidget because the heading is a label in the first section and a push
        // button in the others. The search is limited to direct children, so an equal name deeper
        // down would not count.
        QWidget* heading = section->findChild<QWidget*>(row.toggle, Qt::FindDirectChildrenOnly);
        QLabel* dot = section->findChild<QLabel*>(row.indicator, Qt::FindDirectChildrenOnly);
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(heading->geometry(), QRect(10, 5, 263, 24));
        EXPECT_EQ(heading->font().pointSize(), 10);
        // The centre of this rectangle is 15 + 6 and 11 + 6, which is the point (21, 17) probed
        // below. It lies within the heading's rectangle as well, so the probe shows which of the
        // two is on top.
        EXPECT_EQ(dot->geometry(), QRect(15, 11, 12, 12));
        EXPECT_TRUE(dot->text().isEmpty());
        // The picture is turned into a QImage because pixmaps offer no comparison by content.
        // Asking for it by value avoids the older overload that returns a pointer.
        const QImage dotImage = dot->pixmap(Qt::ReturnByValue).toImage();
        EXPECT_EQ(dotImage.size(), QSize(12, 12));
        // An alpha of 0 keeps the square around the dot transparent, so the colour of the heading
        // shows through.
        EXPECT_EQ(squeezed(dot->styleSheet()), "background-color:rgba(255,255,255,0);");
        // The dot is created after the heading, so it is drawn over it.
        EXPECT_EQ(section->childAt(QPoint(21, 17)), dot);

        // The first section has no toggle: its heading is a plain label in the highlighted colour,
        // and its dot shows the enabled picture from the start.
        const bool fixedHeading = i == 0;
        if (fixedHeading) {
            QLabel* label = qobject_cast<QLabel*>(heading);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label, ui.exposure_label);
            EXPECT_EQ(label->text(), row.heading);
            EXPECT_EQ(label->alignment(), Qt::AlignCenter);
            EXPECT_TRUE(label->font().kerning());
            EXPECT_FALSE(label->font().bold());
            EXPECT_TRUE(squeezed(label->styleSheet()).startsWith("color:white;border:1pxsolid#177df7;background-color:#177df7;"));
            // The trip through a pixmap may change the pixel format, and QImage treats images of
            // different formats as unequal. Converting the resource to the dot's format first
            // leaves only the pixels to decide.
            EXPECT_EQ(dotImage, QImage(":/new/icon/enabled-dot").convertToFormat(dotImage.format()));
            EXPECT_EQ(dot->alignment(), Qt::AlignCenter);
        } else {
            QPushButton* toggle = qobject_cast<QPushButton*>(heading);
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(toggle->text(), row.heading);
            EXPECT_TRUE(toggle->isCheckable());
            // The toggles start unchecked, which has to agree with the disabled dot compared at
            // the end of this branch.
            EXPECT_FALSE(toggle->isChecked());
            const QString sheet = squeezed(toggle->styleSheet());
            EXPECT_TRUE(sheet.contains("QPushButton:checked{background-color:#177df7;color:white}"));
            EXPECT_TRUE(sheet.contains("QPushButton:pressed{background-color:#177df7}"));
            EXPECT_EQ(dotImage, QImage(":/new/icon/disabled-dot").convertToFormat(dotImage.format()));
        }
    }
    // The section heights add up to 2230, and twelve sections have eleven gaps of 5 between them,
    // so 2230 + 55 = 2285.
    EXPECT_EQ(total + 11 * 5, 2285);
    // The same total, this time as the layout computes it. This minimum is what keeps the scroll
    // area from squeezing the content into the visible height.
    EXPECT_EQ(ui.scrollAreaWidgetContents->minimumSizeHint().height(), 2285);
}

// The expected state of one slider row: the slider itself, the caption and value field beside it,
// and the section that holds them.
struct SliderRow {
    const char* section;
    QSlider* Ui_MainWindow::*slider;
    const char* name;
    // The top of the 38 pixel high row widget inside its section, not of the slider, which always
    // sits 15 pixels lower within the row.
    int y;
    const char* caption;
    int minimum, maximum, initial;
    // Stored separately because the field does not always show the raw slider value:
    // sh_radiusSlider has 40 and "40", but tm_edgeSlider has 140 and "1.4".
    const char* fieldText;
};

// Produces two initialisers from one spelling, so the member and its name cannot drift apart:
// SLIDER(sh_radiusSlider) becomes &Ui_MainWindow::sh_radiusSlider, "sh_radiusSlider". The argument
// must be the bare member name.
#define SLIDER(s) &Ui_MainWindow::s, #s
// Names and captions are compared exactly, including unusual spellings and the double space in
// "Exposure  Compression", so a change has to be made here and in the form together. Both Vibrance
// rows have y 40 and therefore occupy the same place.
const SliderRow sliderRows[] = {
    {"widget_4", SLIDER(exposure_compensationSlider), 40, "Exposure compensation", 0, 1700, 500, "0"},
    {"widget_4", SLIDER(exposure_compressionSlider), 78, "Exposure  Compression", 0, 500, 0, "0"},
    {"widget_4", SLIDER(exposure_blackSlider), 116, "Black", -16384, 32560, 0, "0"},
    {"widget_4", SLIDER(exposure_lightnessSlider), 154, "Lightness", -100, 100, 0, "0"},
    {"widget_4", SLIDER(exposure_contrastSlider), 192, "Contrast", -100, 100, 0, "0"},
    {"widget_4", SLIDER(exposure_saturationSlider), 230, "Saturation", -100, 100, 0, "0"},
    {"widget_5", SLIDER(sh_highlightsSlider), 40, "Highlights", 0, 100, 0, "0"},
    {"widget_5", SLIDER(sh_hTonalWSlider), 78, "Highlights tonal width", 10, 100, 70, "70"},
    {"widget_5", SLIDER(sh_shadowsSlider), 116, "Shadows", 0, 100, 0, "0"},
    {"widget_5", SLIDER(sh_sTonalWSlider), 152, "Shadows tonal width", 10, 100, 30, "30"},
    {"widget_5", SLIDER(sh_radiusSlider), 190, "Radius", 1, 100, 40, "40"},
    {"widget_6", SLIDER(tm_strengthSlider), 40, "Strength", 0, 300, 150, "0.5"},
    {"widget_6", SLIDER(tm_gammaSlider), 78, "Gamma", 80, 150, 100, "1"},
    {"widget_6", SLIDER(tm_edgeSlider), 116, "Edge", 10, 400, 140, "1.4"},
    {"widget_6", SLIDER(tm_scaleSlider), 152, "Scale", 10, 1000, 100, "1"},
    {"widget_6", SLIDER(tm_reweightingSlider), 190, "Reweighting Lterates", 0, 9, 0, "0"},
    {"widget_7", SLIDER(drc_amountSlider), 40, "Amount", 1, 100, 30, "30"},
    {"widget_7", SLIDER(drc_detailSlider), 78, "Detail", -100, 300, 0, "0"},
    {"widget_7", SLIDER(drc_anchorSlider), 116, "Anchor", 1, 100, 50, "50"},
    {"widget_8", SLIDER(sharpen_contrastSlider), 40, "Contrast threshold", 0, 200, 20, "20"},
    {"widget_8", SLIDER(sharpen_blurRadiusSlider), 78, "Blur radius", 20, 200, 20, "0.2"},
    {"widget_8", SLIDER(sharpen_amoutSlider), 116, "Amount", 1, 1000, 200, "200"},
    {"widget_8", SLIDER(sharpen_thresholdSlider), 152, "Threshold", 0, 1140, 0, "0"},
    {"widget_8", SLIDER(sharpen_radiusSlider), 190, "Radius", 30, 300, 50, "0.5"},
    {"widget_9", SLIDER(lc_radiusSlider), 40, "Radius", 20, 200, 80, "80"},
    {"widget_9", SLIDER(lc_amountSlider), 78, "Amount", 0, 100, 20, "0.2"},
    {"widget_9", SLIDER(lc_darknessLevelSlider), 116, "Darkness Level", 0, 300, 100, "1"},
    {"widget_9", SLIDER(lc_lightnessSlidrt), 152, "Lightness Level", 0, 300, 100, "1"},
    {"NoseReduction", SLIDER(nr_gammaSlider), 40, "Gamma", 0, 99, 50, "50"},
    {"WhiteBalance", SLIDER(wb_temperatureSlider), 40, "Temperature", 1500, 60000, 4750, "4750"},
    {"WhiteBalance", SLIDER(wb_tinkSlider), 78, "Tink", 2, 1000, 100, "1"},
    {"WhiteBalance", SLIDER(wb_equalizerSlider), 116, "Blue/Red Equalizer", 130, 200, 130, "0"},
    {"Vibrance", SLIDER(vibrance_saturatedSlider), 40, "Saturated Tones", -100, 100, 0, "0"},
    {"Vibrance", SLIDER(vibrance_pastelSlider), 40, "Pastel Tones", -100, 100, 0, "0"},
    {"ChannelMixer", SLIDER(cm_red1Slider), 40, "Red 1", 0, 10000, 6000, "100"},
    {"ChannelMixer", SLIDER(cm_red2Slider), 78, "Red 2", 0, 10000, 5000, "0"},
    {"ChannelMixer", SLIDER(cm_red3Slider), 116, "Red 3", 0, 10000, 5000, "0"},
    {"ChannelMixer", SLIDER(cm_green1Slider), 154, "Green 1", 0, 10000, 5000, "0"},
    {"ChannelMixer", SLIDER(cm_green2Slider), 192, "Green 2", 0, 10000, 6000, "100"},
    {"ChannelMixer", SLIDER(cm_green3Slider), 230, "Green 3", 0, 10000, 5000, "0"},
    {"ChannelMixer", SLIDER(cm_blue1Slider), 268, "Blue 1", 0, 10000, 5000, "0"},
    {"ChannelMixer", SLIDER(cm_blue2Slider), 306, "Blue 2", 0, 10000, 5000, "0"},
    {"ChannelMixer", SLIDER(cm_blue3Slider), 344, "Blue 3", 0, 10000, 6000, "100"},
    {"SoftLight", SLIDER(sl_strengthSlider), 40, "Strength", 0, 100, 30, "30"},
    {"VigneteeFilter", SLIDER(vf_strengthSlider), 40, "Strength", 0, 1200, 600, "0"},
    {"VigneteeFilter", SLIDER(vf_featherSlider), 78, "Feather", 0, 100, 50, "50"},
    {"VigneteeFilter", SLIDER(vf_roundnessSlider), 116, "Roundness", 0, 100, 50, "50"},
};
#undef SLIDER

TEST_F(FormTest, PanelSliderRows)
{
    const QList<QSlider*> all = ui.scrollAreaWidgetContents->findChildren<QSlider*>();
    EXPECT_EQ(all.size(), 47);
    // Together with the count above, this ties the table to the panel. A slider added to the form
    // without a row here, or the other way round, makes one of the two checks fail.
    ASSERT_EQ(std::size(sliderRows), size_t(47));

    for (const SliderRow& row : sliderRows) {
        SCOPED_TRACE(row.name);
        QSlider* slider = find<QSlider>(row.name);
        ASSERT_NE(slider, nullptr);
        // The name and the form member must lead to the same object, since code may reach a slider
        // either way.
        EXPECT_EQ(ui.*row.slider, slider);
        EXPECT_EQ(slider->minimum(), row.minimum);
        EXPECT_EQ(slider->maximum(), row.maximum);
        EXPECT_EQ(slider->value(), row.initial);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        EXPECT_EQ(slider->singleStep(), 1);
        EXPECT_EQ(slider->pageStep(), 10);
        // The slider takes the band from 15 to 35 of the row, below the value field, which ends at
        // 12. The caption ends at 16 and so shares one pixel line with it.
        EXPECT_EQ(slider->geometry(), QRect(0, 15, 263, 20));
        EXPECT_TRUE(squeezed(slider->styleSheet()).contains("QSlider::sub-page:horizontal{height:8px;border-radius:3px;background:#008aff}"));

        // Each slider has a small widget of its own around it, which also holds its caption and
        // value field. The section is therefore the grandparent of the slider.
        QWidget* rowWidget = slider->parentWidget();
        ASSERT_NE(rowWidget, nullptr);
        EXPECT_EQ(rowWidget->geometry(), QRect(10, row.y, 263, 38));
        ASSERT_NE(rowWidget->parentWidget(), nullptr);
        EXPECT_EQ(rowWidget->parentWidget()->objectName(), row.section);

        // The value field is a sibling named after the slider with "_2".
        const QString fieldName = QString::fromUtf8(row.name) + "_2";
        QWidget* field = rowWidget->findChild<QWidget*>(fieldName, Qt::FindDirectChildrenOnly);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->geometry(), QRect(205, 0, 54, 12));
        // This row lies underneath the "Pastel Tones" row, and its value field is a QLabel where
        // the other rows have a QLineEdit.
        const bool hiddenRow = slider == ui.vibrance_saturatedSlider;
        if (hiddenRow) {
            QLabel* label = qobject_cast<QLabel*>(field);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label, ui.vibrance_saturatedSlider_2);
            EXPECT_EQ(label->text(), row.fieldText);
            EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
            // AlignTrailing is the same flag as AlignRight, so the expected value is simply right
            // aligned and vertically centred.
            EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
            EXPECT_EQ(squeezed(label->styleSheet()), "color:rgb(255,255,255);font:8pt\"Arial\";");
        } else {
            QLineEdit* edit = qobject_cast<QLineEdit*>(field);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), row.fieldText);
            EXPECT_EQ(edit->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
            EXPECT_EQ(squeezed(edit->styleSheet()), "color:rgb(255,255,255);border-width:0;border-style:outset;font:9pt\"Arial\";");
        }

        // The caption: the one other label of the row.
        QLabel* caption = nullptr;
        // A null name matches children of any name, so the caption is found by elimination and
        // does not need a naming rule of its own.
        for (QLabel* l : rowWidget->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Matters for the hidden row, whose value field is itself a QLabel and would otherwise
            // be a candidate. In the other rows the field is a line edit and does not appear in
            // this list.
            if (l != field)
                caption = l;
        }
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), row.caption);
        // Two captions have a wider box than the rest. Even the widest, 161, ends before the value
        // field, which starts at x 205.
        const int captionWidth = slider == ui.exposure_compensationSlider   ? 161
                                 : slider == ui.exposure_compressionSlider ? 151
                                                                           : 131;
        EXPECT_EQ(caption->geometry(), QRect(0, 0, captionWidth, 16));
        EXPECT_EQ(squeezed(caption->styleSheet()), "color:rgb(255,255,255);");
    }
}

// What the window logic relies on: every slider but the hidden one has its
// value field, every toggle its indicator, among the same parent's children.
TEST_F(FormTest, NamingContractOfTheWindowLogic)
{
    // Goes through the sliders actually present in the panel instead of the table, so the rule
    // also holds for a slider that has no table row yet.
    for (QSlider* slider : ui.scrollAreaWidgetContents->findChildren<QSlider*>()) {
        QObject* field =
            slider->parent()->findChild<QObject*>(slider->objectName() + "_2", Qt::FindDirectChildrenOnly);
        ASSERT_NE(field, nullptr) << qPrintable(slider->objectName());
        // An equality of two conditions checks both directions at once: each slider other than the
        // hidden one must have a line edit, and the hidden one must not.
        EXPECT_EQ(qobject_cast<QLineEdit*>(field) != nullptr, slider != ui.vibrance_saturatedSlider)
            << qPrintable(slider->objectName());
    }
    const QList<QPushButton*> toggles = ui.scrollAreaWidgetContents->findChildren<QPushButton*>();
    // One toggle for each of the twelve sections except the first, whose heading is a label.
    EXPECT_EQ(toggles.size(), 11);
    for (QPushButton* toggle : toggles) {
        // The indicator is found by the same "_2" suffix as the value fields, for example shButton
        // and shButton_2. Renaming one of a pair breaks the link.
        QLabel* dot = toggle->parent()->findChild<QLabel*>(toggle->objectName() + "_2", Qt::FindDirectChildrenOnly);
        EXPECT_NE(dot, nullptr) << qPrintable(toggle->objectName());
    }
    // Panel object names never look like a slot target.
    for (QObject* o : ui.scrollAreaWidgetContents->findChildren<QObject*>())
        EXPECT_FALSE(o->objectName().startsWith("on_")) << qPrintable(o->objectName());
}

TEST_F(FormTest, PanelParticulars)
{
    // Shows the window and lets its events run first, so that the probes below work on sections
    // which have been laid out.
    window->show();
    QApplication::processEvents();
    // The "Pastel Tones" row covers the "Saturated Tones" row.
    EXPECT_EQ(ui.Vibrance->childAt(QPoint(10 + 130, 40 + 25)), ui.vibrance_pastelSlider);
    // The coordinates are those of the section: the row starts at (10, 40), and (20, 5) inside it
    // falls in the caption strip above the slider. The probe before this one, at (130, 25) inside
    // the row, falls in the slider's band.
    EXPECT_EQ(ui.Vibrance->childAt(QPoint(10 + 20, 40 + 5)), ui.vibrance_pastelSlider_caption);
    // nr_gammaSlider cannot reach 100.
    ui.nr_gammaSlider->setValue(100);
    // setValue moves an out-of-range value to the nearest limit without reporting it, so 100
    // becomes the maximum of 99.
    EXPECT_EQ(ui.nr_gammaSlider->value(), 99);
    // The blur radius stands at its minimum although its field reads 0.2.
    EXPECT_EQ(ui.sharpen_blurRadiusSlider->value(), ui.sharpen_blurRadiusSlider->minimum());
}

TEST_F(FormTest, EmbeddedResources)
{
    struct Picture {
        const char* name;
        // Braces without numbers give a default QSize, which is invalid and counts as empty, so
        // the size check is skipped for that picture.
        QSize size;  // empty: any size
    };
    const Picture pictures[] = {
        {"logo", {}},        {"add", {}},          {"clear", {}},         {"recover", {}},
        {"zoomin", {}},      {"zoomout", {}},      {"fitscreen", {}},     {"original", {}},
        {"single", {}},      {"compare3", {}},     {"upgrade", {}},       {"website", {}},
        {"enabled-dot", {12, 12}}, {"disabled-dot", {12, 12}}, {"bg-about", {450, 200}},
    };
    for (const Picture& p : pictures) {
        const QString path = QString(":/new/icon/") + p.name;
        // The resource paths carry no file extension, so the image reader has to recognise the
        // format from the data itself.
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << p.name;
        // Only the two dots and bg-about have a required size. The dots must be 12 by 12 to fill
        // their labels in the panel exactly.
        if (!p.size.isEmpty()) {
            EXPECT_EQ(image.size(), p.size) << p.name;
        }
        // Small pictures of our own.
        EXPECT_LT(QFile(path).size(), 16 * 1024) << p.name;
    }

    // Loading a font needs the application object that SetUpTestSuite has created. The call
    // returns an id, or -1 if the data cannot be used as a font.
    const int font = QFontDatabase::addApplicationFont(":/new/icon/apple-fonts");
    ASSERT_GE(font, 0);
    // The family name is read from the font data and not from the resource path, so code that
    // selects this font must ask for "DejaVu Sans".
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(font).contains("DejaVu Sans"));
    QFile licence(":/new/icon/LICENSE-DejaVu.txt");
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    // Checks the content as well as the presence of the licence text that is embedded beside the
    // font.
    EXPECT_TRUE(licence.readAll().contains("Bitstream Vera"));
}

} // namespace
