// The main window's remaining commands: the exit question, the about box
// and the update window (a new parentless window per click, deleted when
// closed), the web pages, and "Discard All Change", which does nothing.
#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include "app/aboutdialog.h"
#include "app/updatewindow.h"
#include "boxcontrast.h"
#include "mainwindowtestsupport.h"
#include "settingssandbox.h"
#include "updatestubserver.h"
#include "urlrecorder.h"

using namespace mainwindowtest;

namespace {

// Takes a snapshot of the application's top-level widgets and keeps those that qobject_cast
// recognises as T, hidden ones included. The caller gets plain pointers without ownership; because
// the list is a copy, the windows can be deleted while it is walked, as TearDown does.
template <class T>
QList<T*> openWindows()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (T* window = qobject_cast<T*>(widget)) {
            found.append(window);
        }
    }
    return found;
}

// What the exit question looked like, copied out while the box is up, so that a test can check it
// after the box is gone. The starting values of the flags and the icon are the opposite of what
// the exit test expects, so a field that is not filled in fails there.
struct ExitBox {
    QString title;
    QString text;
    QStringList buttons;
    QString defaultButton;
    bool escapeButton = true;
    bool parentIsWindow = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class CommandsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the next line already works on the window.
        MainWindowTest::SetUp();
        // Exit's last step is replaced by a recorder: the code is noted and the test's own event
        // loop goes on.
        window->exitEventLoop = [this](int code) { exitCodes.push_back(code); };
    }

    void TearDown() override
    {
        // These windows have no parent, so one that a test leaves open has to be deleted here;
        // otherwise it would still be counted by openWindows() in the next test.
        for (UpdateWindow* w : openWindows<UpdateWindow>()) {
            delete w;
        }
        for (about* a : openWindows<about>()) {
            delete a;
        }
        MainWindowTest::TearDown();
    }

    // Answers the exit question with the button of that text.
    void answerExitWith(const QString& answer)
    {
        // The handler stays installed after this function returns, hence the copy of the answer.
        // It stands in for running the box: it first records what the box shows, then clicks. A
        // second call replaces the handler but keeps the boxes recorded so far.
        window->runMessageBox = [this, answer](QMessageBox& box) {
            ExitBox seen;
            seen.title = box.windowTitle();
            seen.text = box.text();
            seen.icon = box.icon();
            for (QAbstractButton* button : box.buttons()) {
                seen.buttons << button->text();
            }
            seen.defaultButton = box.defaultButton() ? box.defaultButton()->text() : QString();
            seen.escapeButton = box.escapeButton() != nullptr;
            seen.parentIsWindow = box.parentWidget() == window.get();
            exitBoxes.push_back(seen);
            for (QAbstractButton* button : box.buttons()) {
                // The text must match exactly. If no button carries it, nothing is clicked and the
                // question stays unanswered.
                if (button->text() == answer) {
                    button->click();
                }
            }
            // The answer travels through the click and not through this value: it is 0 for "Yes"
            // and "No" alike.
            return 0;
        };
    }

    QAction* action(const char* name) { return widget<QAction>(*window, name); }

    SettingsSandbox settings;
    std::vector<int> exitCodes;
    std::vector<ExitBox> exitBoxes;
};

TEST_F(CommandsTest, ExitAsksAndEndsTheLoopOnlyOnYes)
{
    answerExitWith(QStringLiteral("No"));
    action("actionExit")->trigger();
    ASSERT_EQ(exitBoxes.size(), 1u);
    // The reference holds only until the next question, whose push_back may move the elements.
    // That is why the checks on it come before the second trigger.
    const ExitBox& box = exitBoxes[0];
    EXPECT_EQ(box.title, QStringLiteral("Exit Tip"));
    EXPECT_EQ(box.text, QStringLiteral("Do you really want exit Lumivex?"));
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(box.defaultButton, QStringLiteral("Yes"));
    EXPECT_FALSE(box.escapeButton);
    EXPECT_TRUE(box.parentIsWindow);
    EXPECT_TRUE(exitCodes.empty());

    answerExitWith(QStringLiteral("Yes"));
    action("actionExit")->trigger();
    // One code after two questions: the "No" added nothing, the "Yes" added a 0.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(CommandsTest, CtrlXAsksToExit)
{
    answerExitWith(QStringLiteral("No"));
    QApplication::setActiveWindow(window.get());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
    // sendEvent delivers the key before it returns, so the question has been asked and answered
    // when the counts are checked.
    QCoreApplication::sendEvent(window.get(), &press);
    EXPECT_EQ(exitBoxes.size(), 1u);
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(CommandsTest, EachAboutClickOpensANewParentlessBox)
{
    action("actionAbout_Lumivex")->trigger();
    // Read after each click, because the window hands out just the newest box and the second click
    // replaces the first one here.
    about* first = window->lastAboutDialog();
    action("actionAbout_Lumivex")->trigger();
    about* second = window->lastAboutDialog();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(openWindows<about>().size(), 2);
    for (about* box : {first, second}) {
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->parentWidget(), nullptr);
    }
    // Closing deletes the box; the other stays.
    first->close();
    // The deletion that follows a close is left to the event loop, so events are served before the
    // boxes are counted. From here on the first pointer must not be used.
    serveEvents();
    EXPECT_EQ(openWindows<about>().size(), 1);
    EXPECT_EQ(window->lastAboutDialog(), second);
    second->close();
    serveEvents();
    // The window must forget a deleted box, not hand out a pointer to it.
    EXPECT_EQ(window->lastAboutDialog(), nullptr);
    EXPECT_TRUE(openWindows<about>().isEmpty());
}

TEST_F(CommandsTest, EachUpdateClickSendsItsOwnRequestAndIsAnsweredInItsWindow)
{
    updatestub::Server server(updatestub::respond(200, updatestub::updateReply("2.0.3", "notes")));
    // The stub's port has to be in the settings before the first click, as the request goes out
    // with the click.
    settings.serveUpdatesFrom(server.port());
    action("actionUpdate")->trigger();
    UpdateWindow* fromMenu = window->lastUpdateWindow();
    widget<QToolButton>(*window, "btn_Upgrade")->click();
    UpdateWindow* fromButton = window->lastUpdateWindow();
    ASSERT_NE(fromMenu, nullptr);
    ASSERT_NE(fromButton, nullptr);
    EXPECT_NE(fromMenu, fromButton);
    // Two clicks must give two requests; a second window that shared the first one's request would
    // leave the count at 1 and the wait would fail.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2; }));
    for (UpdateWindow* w : {fromMenu, fromButton}) {
        EXPECT_EQ(w->parentWidget(), nullptr);
        EXPECT_TRUE(w->isVisible());
        // The reply comes in through the event loop, so the version is waited for; the notes are
        // looked at after it.
        EXPECT_TRUE(waitUntil([w] { return w->reportedVersion() == QStringLiteral("2.0.3"); }));
        EXPECT_TRUE(w->findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("notes")));
    }
    fromMenu->close();
    serveEvents();
    EXPECT_EQ(openWindows<UpdateWindow>().size(), 1);
    EXPECT_EQ(window->lastUpdateWindow(), fromButton);
}

TEST_F(CommandsTest, AuxiliaryWindowsGoWithTheMainWindow)
{
    action("actionAbout_Lumivex")->trigger();
    action("actionUpdate")->trigger();
    // A QPointer turns null when its object is destroyed, so both can still be asked about after
    // the main window is gone.
    QPointer<about> box = window->lastAboutDialog();
    QPointer<UpdateWindow> update = window->lastUpdateWindow();
    // Without this attribute an open box or update window does not count as a last window, and so
    // does not keep the program running once the main window is closed.
    EXPECT_FALSE(box->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_FALSE(update->testAttribute(Qt::WA_QuitOnClose));
    // No events are served between this and the checks: the two windows must go during the main
    // window's destruction, not some time after it.
    window.reset();
    EXPECT_TRUE(box.isNull());
    EXPECT_TRUE(update.isNull());
    // This window lacks the exitEventLoop recorder that SetUp gave the old one, so Exit must not
    // be triggered on it.
    window = std::make_unique<MainWindow>();
}

// A page that is not opened says why in a box of the window, and where the
// README tells how to set its address.
TEST_F(CommandsTest, WebPagesOpenOnlyHttpAddresses)
{
    UrlRecorder browser;
    struct Case {
        const char* name;
        const char* key;
        std::function<void()> command;
        QString address;
        QString opened;  // empty: nothing opened
        QString reason;  // the box's first sentence; empty: no box
    };
    const auto home = [this] { widget<QToolButton>(*window, "btn_Home")->click(); };
    const auto tutorial = [this] { action("actionLumivex_Tutorial")->trigger(); };
    const auto blog = [this] { action("actionCorvella_Blog")->trigger(); };
    // arg() returns a filled copy, so the one pattern serves each page name.
    const QString notHttp = QStringLiteral("The address set for %1 is not an http or https address.");
    const std::vector<Case> cases = {
        {"home page", settingKeys::productPage, home, QStringLiteral("https://www.example.com/lumivex"),
         QStringLiteral("https://www.example.com/lumivex"), QString()},
        {"tutorial", settingKeys::tutorialPage, tutorial, QStringLiteral("HTTP://Example.com/tutorial"),
         QStringLiteral("http://example.com/tutorial"), QString()},
        {"blog", settingKeys::blogPage, blog, QStringLiteral("  https://blog.example.com/a b  "),
         QStringLiteral("https://blog.example.com/a%20b"), QString()},
        {"local file", settingKeys::blogPage, blog, QStringLiteral("file:///etc/passwd"), QString(),
         notHttp.arg(QStringLiteral("the blog"))},
        {"other scheme", settingKeys::tutorialPage, tutorial, QStringLiteral("mailto:someone@example.com"), QString(),
         notHttp.arg(QStringLiteral("the tutorial page"))},
        {"no host", settingKeys::productPage, home, QStringLiteral("https:///path"), QString(),
         notHttp.arg(QStringLiteral("the product page"))},
        {"home page not set", settingKeys::productPage, home, QString(), QString(),
         QStringLiteral("No address is set for the product page.")},
        {"tutorial not set", settingKeys::tutorialPage, tutorial, QString(), QString(),
         QStringLiteral("No address is set for the tutorial page.")},
        {"blog only blanks", settingKeys::blogPage, blog, QStringLiteral("   "), QString(),
         QStringLiteral("No address is set for the blog.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both recorders are emptied for each row, so a size of 1 and the element 0 below belong
        // to this row's click.
        browser.opened.clear();
        boxes->boxes.clear();
        // Set while the window is already open: the address has to be looked up at the click, not
        // kept from the start.
        settings.set(c.key, c.address);
        c.command();
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(browser.opened.isEmpty());
        } else {
            ASSERT_EQ(browser.opened.size(), 1);
            // Compared fully encoded, because the default form would show the %20 as a blank
            // again.
            EXPECT_EQ(browser.opened[0].toString(QUrl::FullyEncoded), c.opened);
        }
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(boxes->boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes->boxes.size(), 1u);
        const ShownBox& box = boxes->boxes[0];
        EXPECT_TRUE(box.hasParent);
        EXPECT_EQ(box.text, c.reason + QStringLiteral(" The Settings section of the README tells how to set it (the key ")
                                + QString::fromLatin1(c.key) + QStringLiteral(")."));
    }
}

TEST_F(CommandsTest, DiscardAllChangeDoesNothing)
{
    UrlRecorder browser;
    // Counting all top-level widgets also catches a window of a type this test does not know.
    const int windowsBefore = QApplication::topLevelWidgets().size();
    action("actionDiscard_All_Change")->trigger();
    // Gives work that the action might have queued the chance to show before the checks.
    serveEvents();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(window->lastAboutDialog(), nullptr);
    EXPECT_EQ(window->lastUpdateWindow(), nullptr);
}

} // namespace

// Every box of the window, from the exit question to a page that did not
// open, is drawn with readable text and buttons.
TEST_F(CommandsTest, EveryBoxOfTheWindowIsReadable)
{
    UrlRecorder browser;
    std::vector<std::pair<QString, boxcontrast::BoxContrast>> seen;
    window->runMessageBox = [&seen](QMessageBox& box) {
        // Measured inside the handler, while the box still exists; the title is kept to name the
        // box in a failure.
        seen.push_back({box.windowTitle(), boxcontrast::measure(box)});
        // No button is clicked and "No" is returned, so the exit question is not agreed to and the
        // next command can follow.
        return int(QMessageBox::No);
    };
    action("actionExit")->trigger();
    widget<QToolButton>(*window, "btn_Recover")->click();
    action("actionSave_As")->trigger();
    widget<QToolButton>(*window, "btn_Home")->click();
    // One box for each of the four commands. Without this count, a command that showed none would
    // pass unnoticed.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& box : seen) {
        SCOPED_TRACE(box.first.toStdString());
        EXPECT_GE(box.second.text, boxcontrast::readable);
        EXPECT_GE(box.second.buttons, boxcontrast::readable);
    }
}

// The menu shortcuts act wherever the focus is in the window, a value field
// that would take some of the keys for its own editing included.
TEST_F(CommandsTest, MenuShortcutsActFromAValueField)
{
    // Add Photo's open dialog is turned down as soon as it is up.
    QTimer dismisser;
    // The open dialog holds up the test in an event loop of its own, and the timer keeps firing
    // inside it. A tick that finds no modal dialog does nothing.
    QObject::connect(&dismisser, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    dismisser.start(20);
    // This handler gets the boxes of the other commands too: one without a "No" button is recorded
    // and left unclicked.
    answerExitWith(QStringLiteral("No"));
    struct Case {
        const char* action;
        Qt::Key key;
    };
    const Case cases[] = {
        {"actionAdd_Photo", Qt::Key_N},     {"actionRemove_Photo", Qt::Key_D}, {"actionSave_As", Qt::Key_E},
        {"actionExit", Qt::Key_X},          {"actionZoom_In", Qt::Key_I},      {"actionZoom_Out", Qt::Key_O},
        {"actionFit_Screen", Qt::Key_F},
    };
    QLineEdit* saturation = field("exposure_saturationSlider_2");
    ASSERT_NE(saturation, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // A dialog or box of the case before took the activation with it.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // Counted afresh for each shortcut. Exactly 1 is wanted, so a key swallowed by the field
        // and a key that acts twice both fail.
        int triggered = 0;
        const QMetaObject::Connection counting =
            QObject::connect(action(c.action), &QAction::triggered, [&triggered] { ++triggered; });
        typeIntoField(saturation, QStringLiteral("50"));
        saturation->setFocus();
        ASSERT_TRUE(waitUntil([saturation] { return saturation->hasFocus(); }));
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier);
        // Sent to the field, not to the window as in CtrlXAsksToExit: the field gets the key
        // first, and Ctrl+X is its own key for cutting.
        QCoreApplication::sendEvent(saturation, &press);
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::ControlModifier);
        QCoreApplication::sendEvent(saturation, &release);
        serveEvents();
        EXPECT_EQ(triggered, 1);
        // The lambda refers to this pass's counter, so it must be disconnected before the counter
        // goes out of scope.
        QObject::disconnect(counting);
    }
    EXPECT_TRUE(exitCodes.empty());
}
