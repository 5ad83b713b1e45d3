// The window's actions and its menu bar. Ctrl+X exits and Ctrl+O zooms out:
// the shortcuts belong to these actions, not to cut and open.
#include "app/forms/mainwindowform.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// Two constant tables drive the whole menu bar: one describes the actions, the other says which
// menu holds which action. setupActions creates the actions and stores each in its form field,
// then setupMenus reads those fields to fill the menus, so it has to run second. Neither sets a
// visible text; retranslateMenus does that and needs both to have run. As it creates nothing, it
// can be called again after a change of language.
struct ActionEntry {
    // A pointer to member needs no object, so the table can be constant and shared;
    // this->*entry.action picks the field in a particular form.
    QAction* Ui_MainWindow::*action;
    const char* name;
    // QT_TRANSLATE_NOOP only marks the literal for extraction and leaves it untranslated. The
    // lookup in retranslateMenus must use the same context, "MainWindow", to find it.
    const char* text;
    const char* shortcut;  // null: no shortcut
};

// In creation order, which is also menu order.
const ActionEntry actions[] = {
    {&Ui_MainWindow::actionAdd_Photo, "actionAdd_Photo", QT_TRANSLATE_NOOP("MainWindow", "Add Photo"),
     QT_TRANSLATE_NOOP("MainWindow", "Ctrl+N")},
    {&Ui_MainWindow::actionRemove_Photo, "actionRemove_Photo", QT_TRANSLATE_NOOP("MainWindow", "Remove Photo"),
     QT_TRANSLATE_NOOP("MainWindow", "Ctrl+D")},
    {&Ui_MainWindow::actionSave_As, "actionSave_As", QT_TRANSLATE_NOOP("MainWindow", "Save As"),
     QT_TRANSLATE_NOOP("MainWindow", "Ctrl+E")},
    {&Ui_MainWindow::actionExit, "actionExit", QT_TRANSLATE_NOOP("MainWindow", "Exit"),
     QT_TRANSLATE_NOOP("MainWindow", "Ctrl+X")},
    {&Ui_MainWindow::actionDiscard_All_Change, "actionDiscard_All_Change",
     QT_TRANSLATE_NOOP("MainWindow", "Discard All Change"), nullptr},
    {&Ui_MainWindow::actionZoom_In, "actionZoom_In", QT_TRANSLATE_NOOP("MainWindow", "Zoom In"),
     QT_TRANSLATE_NOOP("MainWindow", "Ctrl+I")},
    {&Ui_MainWindow::actionZoom_Out, "actionZoom_Out", QT_TRANSLATE_NOOP("MainWindow", "Zoom Out"),
     QT_TRANSLATE_NOOP("MainWindow", "Ctrl+O")},
    {&Ui_MainWindow::actionFit_Screen, "actionFit_Screen", QT_TRANSLATE_NOOP("MainWindow", "Fit Screen"),
     QT_TRANSLATE_NOOP("MainWindow", "Ctrl+F")},
    {&Ui_MainWindow::actionSingle_View, "actionSingle_View", QT_TRANSLATE_NOOP("MainWindow", "Single View"),
     nullptr},
    {&Ui_MainWindow::actionBefore_After_View, "actionBefore_After_View",
     QT_TRANSLATE_NOOP("MainWindow", "Before / After"), nullptr},
    {&Ui_MainWindow::actionLumivex_Tutorial, "actionLumivex_Tutorial",
     QT_TRANSLATE_NOOP("MainWindow", "Lumivex Tutorial"), nullptr},
    {&Ui_MainWindow::actionCorvella_Blog, "actionCorvella_Blog", QT_TRANSLATE_NOOP("MainWindow", "Corvella Blog"),
     nullptr},
    {&Ui_MainWindow::actionUpdate, "actionUpdate", QT_TRANSLATE_NOOP("MainWindow", "Check For Update"), nullptr},
    {&Ui_MainWindow::actionAbout_Lumivex, "actionAbout_Lumivex", QT_TRANSLATE_NOOP("MainWindow", "About Lumivex"),
     nullptr},
};

// A menu entry: an action, or a separator where the action is null.
struct MenuEntry {
    QMenu* Ui_MainWindow::*menu;
    const char* name;
    const char* title;
    // Places not listed in the initialiser become null. All six may be used, since entryCount
    // needs no terminating null.
    QAction* Ui_MainWindow::*entries[6];
};

const MenuEntry menus[] = {
    {&Ui_MainWindow::menuFile, "menuFile", QT_TRANSLATE_NOOP("MainWindow", "File"),
     {&Ui_MainWindow::actionAdd_Photo, &Ui_MainWindow::actionRemove_Photo, &Ui_MainWindow::actionSave_As,
      nullptr, &Ui_MainWindow::actionExit}},
    {&Ui_MainWindow::menuEdit, "menuEdit", QT_TRANSLATE_NOOP("MainWindow", "Edit"),
     {&Ui_MainWindow::actionDiscard_All_Change, nullptr, &Ui_MainWindow::actionZoom_In,
      &Ui_MainWindow::actionZoom_Out, &Ui_MainWindow::actionFit_Screen}},
    {&Ui_MainWindow::menuView, "menuView", QT_TRANSLATE_NOOP("MainWindow", "View"),
     {&Ui_MainWindow::actionSingle_View, &Ui_MainWindow::actionBefore_After_View}},
    {&Ui_MainWindow::menuTutorial, "menuTutorial", QT_TRANSLATE_NOOP("MainWindow", "Tutorial"),
     {&Ui_MainWindow::actionLumivex_Tutorial, nullptr, &Ui_MainWindow::actionCorvella_Blog}},
    {&Ui_MainWindow::menuAbout, "menuAbout", QT_TRANSLATE_NOOP("MainWindow", "About"),
     {&Ui_MainWindow::actionUpdate, &Ui_MainWindow::actionAbout_Lumivex}},
};

// Entries of a MenuEntry: the array is padded with nulls after the last one,
// so trailing nulls are not separators.
int entryCount(const MenuEntry& entry)
{
    int n = int(sizeof(entry.entries) / sizeof(entry.entries[0]));
    // For File, n drops from 6 to 5 and stops at actionExit, so the null at index 3 survives as a
    // separator; for About it stops at 2. The n > 0 test ends the loop for an entry with nothing
    // but nulls before it would read index -1.
    while (n > 0 && entry.entries[n - 1] == nullptr)
        --n;
    return n;
}

} // namespace

void Ui_MainWindow::setupActions(QMainWindow* MainWindow)
{
    for (const ActionEntry& entry : actions) {
        // The window as parent owns the action and lets MainWindow::endAfterExports reach it
        // through findChildren.
        QAction* action = new QAction(MainWindow);
        // Slots such as on_actionExit_triggered follow Qt's pattern for connecting by object name,
        // so a name changed here must change there too.
        action->setObjectName(QString::fromUtf8(entry.name));
        this->*entry.action = action;
    }
}

void Ui_MainWindow::setupMenus(QMainWindow* MainWindow)
{
    menuBar = new QMenuBar(MainWindow);
    menuBar->setObjectName(QString::fromUtf8("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 1150, 25));
    // The disabled rule comes after the selected and pressed ones on purpose: with equal
    // specificity the later rule wins, so a disabled item keeps its grey text even while
    // highlighted.
    menuBar->setStyleSheet(QString::fromUtf8(
        "QMenu{background-color:#177df7;color:white;border:1px solid #0b2545}\n"
        "QMenu::item{color:white}\n"
        "QMenu::item:selected{background-color:#0b2545;color:white}\n"
        "QMenu::item:pressed{color:white}\n"
        // What a waiting window no longer takes must look so.
        "QMenu::item:disabled{color:rgb(140, 140, 144)}\n"
        "QMenuBar{background-color:#47484a;color:white;border:1px solid #0b2545}\n"
        "QMenuBar::item:selected{background-color:#0b2545;color:white}"));
    for (const MenuEntry& entry : menus) {
        // The menu bar as parent is what lets its style sheet reach the QMenu rules' targets.
        QMenu* menu = new QMenu(menuBar);
        menu->setObjectName(QString::fromUtf8(entry.name));
        this->*entry.menu = menu;
    }
    MainWindow->setMenuBar(menuBar);

    // Table order gives the order of the menus in the bar. The actions are only referenced here;
    // they still belong to the window.
    for (const MenuEntry& entry : menus) {
        QMenu* menu = this->*entry.menu;
        menuBar->addAction(menu->menuAction());
        const int n = entryCount(entry);
        for (int i = 0; i < n; ++i) {
            if (entry.entries[i])
                menu->addAction(this->*entry.entries[i]);
            else
                menu->addSeparator();
        }
    }
}

void Ui_MainWindow::retranslateMenus()
{
    for (const ActionEntry& entry : actions) {
        QAction* action = this->*entry.action;
        action->setText(QCoreApplication::translate("MainWindow", entry.text));
        // An action without a shortcut is left untouched. The key text itself goes through
        // translation, so a language can assign other keys.
        if (entry.shortcut)
            action->setShortcut(QKeySequence(QCoreApplication::translate("MainWindow", entry.shortcut)));
    }
    // The parentheses are needed because -> binds tighter than ->*.
    for (const MenuEntry& entry : menus)
        (this->*entry.menu)->setTitle(QCoreApplication::translate("MainWindow", entry.title));
}
