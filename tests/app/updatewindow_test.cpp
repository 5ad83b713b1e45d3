// The update window: its form, the request to a stand-in update service on
// a loopback port for every answer the service can give (or not give), the
// plain-text display of what it says, and the hand-over to the updater.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextBrowser>
#include <QTextFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/updatewindow.h"
#include "boxcontrast.h"
#include "childprocesstests.h"
#include "mainwindowtestsupport.h"
#include "settingssandbox.h"
#include "support/processstatus.h"
#include "updatestubserver.h"

using mainwindowtest::waitUntil;

namespace {

// Runs a real UpdateWindow against loopback servers and compares what it shows, stores and starts.
// A test points the settings at a server, then builds a WatchedWindow, which replaces the window's
// box and quit callbacks, and calls settle() to run the event loop until the reply is gone; then
// it reads the text, button and recorded boxes. The settings must come first, because building the
// window is enough to start the request. Two tests start this program again as a child process,
// one to measure memory and one to run from a folder that holds an updater.
const QString foundText = QString::fromUtf8("Found new version and please click \"update\"!\nVersion\uFF1AV%1\n"
                                            "Update Information\uFF1A%2");
const QString connectionError =
    QStringLiteral("Can not connect to the server. Please try again later or check your network.");

// Values copied out of a box while the callback holds it, so that later checks do not depend on
// how long the box lives.
struct SeenBox {
    QMessageBox::Icon icon;
    QString text;
    bool hasParent;
};

// A window whose boxes and quit are recorded.
struct WatchedWindow {
    // The callbacks are set after UpdateWindow's constructor has returned, so a box is recorded
    // when the window raises it later, from the event loop. Even a host that is not set has to be
    // reported that way.
    explicit WatchedWindow(int timeoutMs = UpdateWindow::defaultTimeoutMs)
        : window(std::make_unique<UpdateWindow>(nullptr, timeoutMs))
    {
        // Captures this, so a WatchedWindow must stay where it was built. Returning Ok without
        // running the box keeps the test from waiting for a click.
        window->runMessageBox = [this](QMessageBox& box) {
            boxes.push_back({box.icon(), box.text(), box.parentWidget() != nullptr});
            return int(QMessageBox::Ok);
        };
        window->quitApplication = [this] { ++quits; };
    }

    // Found by object name, so renaming the widget in the form gives a null pointer here; the form
    // test asserts both widgets for that reason.
    QTextBrowser* text() const { return window->findChild<QTextBrowser*>(QStringLiteral("textBrowser")); }
    QPushButton* button() const { return window->findChild<QPushButton*>(QStringLiteral("update_btn")); }
    int liveReplies() const { return window->findChildren<QNetworkReply*>().size(); }

    // The reply is handled and deleted, and what it queued has run.
    bool settle()
    {
        // Zero replies is also true when none was ever made, so a true result does not prove that
        // a request went out. Tests that need this look at the server's requests.
        const bool done = waitUntil([this] { return liveReplies() == 0; }, 10000);
        mainwindowtest::serveEvents();
        return done;
    }

    // Held by pointer so that a test can destroy the window early and time it, while the recorded
    // boxes stay readable.
    std::unique_ptr<UpdateWindow> window;
    std::vector<SeenBox> boxes;
    // A count and not a flag, so that 1 also shows that the quit was not asked for twice.
    int quits = 0;
};

class UpdateWindowTest : public ::testing::Test {
protected:
    // Widgets need an application object, so it is made before the first test of the suite. The
    // child tests do not use this fixture and make their own.
    static void SetUpTestSuite() { mainwindowtest::ensureApplication(); }

    // GoogleTest builds a new fixture object for each test, so each starts with its own sandbox;
    // the checks for the default version and for nothing stored rely on that.
    SettingsSandbox settings;
};

TEST_F(UpdateWindowTest, FormAsDrawnAndNotShownByItsConstructor)
{
    WatchedWindow watched;
    UpdateWindow& w = *watched.window;
    EXPECT_EQ(w.objectName(), QStringLiteral("UpdateWindow"));
    EXPECT_EQ(w.size(), QSize(400, 200));
    // A minimum and a maximum equal to the size mean that the user cannot resize the window.
    EXPECT_EQ(w.minimumSize(), QSize(400, 200));
    EXPECT_EQ(w.maximumSize(), QSize(400, 200));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.styleSheet(), QStringLiteral("background-color: rgb(34, 34, 36);"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Check new version and update"));
    EXPECT_FALSE(w.isVisible());

    QTextBrowser* text = watched.text();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->geometry(), QRect(20, 20, 360, 131));
    EXPECT_EQ(text->styleSheet(), QStringLiteral("color: rgb(255, 255, 255);\nborder-width: 0;\nborder-style:outset"));
    // Two separate switches: the first keeps the browser from following a clicked link itself, the
    // second from handing it to the desktop.
    EXPECT_FALSE(text->openLinks());
    EXPECT_FALSE(text->openExternalLinks());
    QPushButton* button = watched.button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(290, 170, 91, 23));
    EXPECT_EQ(button->text(), QStringLiteral("Update"));
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#update_btn{\n\tfont-size:14px;")));
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("background-color:#EC9C00;")));
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#update_btn:hover{\n\tbackground-color:#e19213;\n}")));

    EXPECT_EQ(w.updaterFolder(), QCoreApplication::applicationDirPath());
    // A new store reads the default version.
    EXPECT_EQ(w.storedVersion(), QStringLiteral("2.0.0"));
    // Lets the request begun by the constructor end before the sandbox goes. The result is not
    // checked, as no server was set up here.
    watched.settle();
}

// The button disabled after a failed request must not look as if it could
// still be pressed: its background and its text both differ.
TEST_F(UpdateWindowTest, DisabledButtonHasALookOfItsOwn)
{
    WatchedWindow watched;
    // A reply that came in between the two grabs could change the button, so the request has to be
    // over first.
    ASSERT_TRUE(watched.settle());
    QPushButton* button = watched.button();
    // Set by hand because, with no host in the settings, the window has already disabled its
    // button.
    button->setEnabled(true);
    const QImage enabled = button->grab().toImage();
    button->setEnabled(false);
    const QImage disabled = button->grab().toImage();
    ASSERT_EQ(enabled.size(), disabled.size());
    // An eighth in from the left and half way down, which is (11, 11) for the 91 x 23 button:
    // beside the centred caption, so the background is what gets compared.
    const QPoint corner(enabled.width() / 8, enabled.height() / 2);
    EXPECT_NE(enabled.pixel(corner), disabled.pixel(corner)) << "background";
    EXPECT_NE(enabled, disabled);
    EXPECT_NE(button->palette().color(QPalette::Disabled, QPalette::ButtonText),
              button->palette().color(QPalette::Active, QPalette::ButtonText))
        << "text";
}

TEST_F(UpdateWindowTest, StoredVersionIsReadAndAnInvalidOneIgnored)
{
    settings.set(settingKeys::version, QStringLiteral("2.0.9"));
    // Each of these lines builds a window of its own after the value is set, so the result does
    // not depend on when the window reads the store.
    EXPECT_EQ(WatchedWindow().window->storedVersion(), QStringLiteral("2.0.9"));
    // Begins like a valid version, so a check of the beginning alone would let it through. The
    // whole text is refused and the default comes back.
    settings.set(settingKeys::version, QStringLiteral("2.0.9\"; drop"));
    EXPECT_EQ(WatchedWindow().window->storedVersion(), QStringLiteral("2.0.0"));
}

// One row per answer of the service. The stored version is 2.0.9 unless
// the row says otherwise.
TEST_F(UpdateWindowTest, EveryAnswerOfTheService)
{
    struct Case {
        const char* name;
        updatestub::Responder responder;
        const char* stored;
        bool connectionBox;
        QString text;
        bool shown;
        QString buttonText;
    };
    using updatestub::respond;
    using updatestub::updateReply;
    const QString none = QStringLiteral("No new version right now.");
    // The rows have four outcomes. A newer version shows the window with its text; one that is not
    // newer, absent or invalid gives the "no new version" text and Close; a body that is not a
    // JSON object leaves text and button as they were; a failed transfer gives the box. Failing
    // rows carry 9.0.0, which would show up if the body were read after all. The oversized bodies
    // start with 71680 spaces, which JSON allows, so their size alone makes them fail.
    const std::vector<Case> cases = {
        {"newer version", respond(200, updateReply("2.0.10", "Faster export")), "2.0.9", false,
         foundText.arg(QStringLiteral("2.0.10"), QStringLiteral("Faster export")), true, QStringLiteral("Update")},
        {"same version", respond(200, updateReply("2.0.9", "x")), "2.0.9", false, none, false, QStringLiteral("Close")},
        {"older by text, newer by number is not older", respond(200, updateReply("2.0.9", "x")), "2.0.10", false, none,
         false, QStringLiteral("Close")},
        {"no data member", respond(200, R"({"code":0})"), "2.0.9", false, none, false, QStringLiteral("Close")},
        {"version that is no version", respond(200, updateReply("3.0; rm -rf ~", "x")), "2.0.9", false, none, false,
         QStringLiteral("Close")},
        {"JSON that is not an object", respond(200, "[1, 2]"), "2.0.9", false, QString(), false,
         QStringLiteral("Update")},
        {"not JSON", respond(200, "<html>gateway</html>"), "2.0.9", false, QString(), false, QStringLiteral("Update")},
        {"status 500", respond(500, updateReply("9.0.0", "x")), "2.0.9", true, QString(), false,
         QStringLiteral("Update")},
        {"body over the cap without a length", respond(200, QByteArray(70 * 1024, ' ') + updateReply("9.0.0", "x"), false),
         "2.0.9", true, QString(), false, QStringLiteral("Update")},
        {"body over the cap with its length", respond(200, QByteArray(70 * 1024, ' ') + updateReply("9.0.0", "x")),
         "2.0.9", true, QString(), false, QStringLiteral("Update")},
        // Only an uncompressed body is asked for, so no other is read.
        {"compressed body", respond(200, updatestub::gzipped(updateReply("9.0.0", "x")), true, "Content-Encoding: gzip\r\n"),
         "2.0.9", true, QString(), false, QStringLiteral("Update")},
        {"body that stops at a NUL", respond(200, updateReply("2.1.0", "ok") + QByteArray(1, '\0') + "garbage"),
         "2.0.9", false, foundText.arg(QStringLiteral("2.1.0"), QStringLiteral("ok")), true,
         QStringLiteral("Update")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the window and so destroyed after it. A new server per row also starts with
        // an empty request list.
        updatestub::Server server(c.responder);
        settings.serveUpdatesFrom(server.port());
        settings.set(settingKeys::version, QString::fromLatin1(c.stored));
        WatchedWindow watched;
        ASSERT_TRUE(watched.settle());
        // Exactly one request, so nothing is retried. It has to be an ASSERT because the next
        // lines index the list.
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(server.requests[0].startsWith("GET /GetUpdateInfo?productName=Lumivex HTTP/1.1\r\n"));
        EXPECT_TRUE(server.requests[0].contains("Host: 127.0.0.1:" + QByteArray::number(server.port())));
        // When the caller sets this header itself, Qt neither offers gzip nor unpacks a compressed
        // reply on its own.
        EXPECT_TRUE(server.requests[0].contains("\r\nAccept-Encoding: identity\r\n")) << server.requests[0].constData();
        EXPECT_EQ(watched.boxes.size(), c.connectionBox ? 1u : 0u);
        // The EXPECT above does not end the test, so an empty list has to be ruled out before
        // indexing.
        if (c.connectionBox && !watched.boxes.empty()) {
            EXPECT_EQ(watched.boxes[0].text, connectionError);
            EXPECT_FALSE(watched.boxes[0].hasParent);
            EXPECT_FALSE(watched.button()->isEnabled());
            EXPECT_TRUE(watched.window->reportedVersion().isEmpty());
        } else {
            EXPECT_TRUE(watched.button()->isEnabled());
        }
        EXPECT_EQ(watched.text()->toPlainText(), c.text);
        // The test does not call show(), so visibility here is the window's own decision.
        EXPECT_EQ(watched.window->isVisible(), c.shown);
        EXPECT_EQ(watched.button()->text(), c.buttonText);
        // Nothing is stored before the updater has started.
        EXPECT_EQ(settings.stored(settingKeys::version).toString(), QString::fromLatin1(c.stored));
        EXPECT_EQ(watched.liveReplies(), 0);
    }
}

// The cases where no answer comes: each ends in the connection box, with
// the reply deleted.
TEST_F(UpdateWindowTest, NoAnswerGivesTheConnectionBox)
{
    struct Case {
        const char* name;
        std::function<void(SettingsSandbox&)> configure;
    };
    // The three servers live outside the loop, so their request lists are totals that can be
    // checked once the rows are done.
    updatestub::Server slow(updatestub::silent());
    updatestub::Server elsewhere(updatestub::respond(200, updatestub::updateReply("9.0.0", "moved")));
    // The address holds a port that is known only once the second server exists, so elsewhere has
    // to be built before redirecting.
    const QByteArray location = "Location: http://127.0.0.1:" + QByteArray::number(elsewhere.port())
                                + "/GetUpdateInfo?productName=Lumivex\r\n";
    updatestub::Server redirecting(updatestub::respond(302, QByteArray(), true, location));
    const std::vector<Case> cases = {
        {"slow server", [&](SettingsSandbox& s) { s.serveUpdatesFrom(slow.port()); }},
        {"no server", [&](SettingsSandbox& s) { s.serveUpdatesFrom(updatestub::closedPort()); }},
        {"redirect to another host and port", [&](SettingsSandbox& s) { s.serveUpdatesFrom(redirecting.port()); }},
        {"host not set", [](SettingsSandbox&) {}},
        {"host with a path", [](SettingsSandbox& s) { s.set(settingKeys::updateHost, QStringLiteral("example.org/x?y")); }},
        {"port out of range", [](SettingsSandbox& s) {
             // The host is valid here, so the port alone has to cause the failure: 99999 is above
             // 65535, the highest TCP port.
             s.set(settingKeys::updateHost, QStringLiteral("127.0.0.1"));
             s.set(settingKeys::updatePort, 99999);
         }},
        {"port not a number", [](SettingsSandbox& s) {
             s.set(settingKeys::updateHost, QStringLiteral("127.0.0.1"));
             s.set(settingKeys::updatePort, QStringLiteral("eighty"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sandbox per row, so that a host or port from the row before cannot remain. The "host
        // not set" row comes straight after one that sets an address.
        SettingsSandbox own;
        c.configure(own);
        // 300 ms lets the silent server's row end by the window's own time limit, far inside the
        // 10 seconds that settle() allows.
        WatchedWindow watched(300);
        ASSERT_TRUE(watched.settle());
        // Waited for apart from settle(), which returns at once if no reply exists and may then be
        // ahead of the box.
        ASSERT_TRUE(waitUntil([&] { return !watched.boxes.empty(); }, 5000));
        EXPECT_EQ(watched.boxes[0].text, connectionError);
        EXPECT_FALSE(watched.button()->isEnabled());
        EXPECT_TRUE(watched.text()->toPlainText().isEmpty());
        EXPECT_EQ(watched.liveReplies(), 0);
    }
    // One request at each of these servers shows that neither the timeout nor the redirect led to
    // a second try. The empty list of the third shows that the redirect was not followed, although
    // its answer offered 9.0.0.
    EXPECT_EQ(slow.requests.size(), 1);
    EXPECT_EQ(redirecting.requests.size(), 1);
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

TEST_F(UpdateWindowTest, DefaultPortIs81)
{
    // Only the host is stored, so the port in the address has to be the default. The address is
    // built without a window, so no request is made to this name.
    settings.set(settingKeys::updateHost, QStringLiteral("updates.example"));
    const QUrl url = UpdateWindow::serviceAddress();
    EXPECT_EQ(url.toString(), QStringLiteral("http://updates.example:81/GetUpdateInfo?productName=Lumivex"));
}

// Markup and links in the service's words are shown as they are.
TEST_F(UpdateWindowTest, InformationIsPlainText)
{
    WatchedWindow watched;
    // The constructor's own request has to be over first, or its result could arrive after the
    // reply applied by hand.
    watched.settle();
    // Read as rich text, these words would come back changed: "&amp;" as "&", the tags gone and
    // the image as an object character. Equal plain text therefore shows that nothing was
    // interpreted.
    const QString info = QStringLiteral("<a href=\"file:///etc/passwd\">click</a> <b>bold</b> &amp; <img src=x>");
    QJsonObject data;
    data.insert(QStringLiteral("updateVersion"), QStringLiteral("3.0.0"));
    data.insert(QStringLiteral("updateInfo"), info);
    QJsonObject root;
    root.insert(QStringLiteral("data"), data);
    ASSERT_EQ(watched.window->applyUpdateReply(QString::fromUtf8(QJsonDocument(root).toJson())), 0);
    EXPECT_EQ(watched.text()->toPlainText(), foundText.arg(QStringLiteral("3.0.0"), info));
    // Walks through the fragments of each block, since a link or an image is a property of a
    // fragment's format and not of its letters.
    for (QTextBlock block = watched.text()->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            EXPECT_FALSE(it.fragment().charFormat().isAnchor());
            EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
        }
    }
    // Text that does not parse returns -1 and leaves the version from the earlier reply in place.
    EXPECT_EQ(watched.window->applyUpdateReply(QStringLiteral("{not json")), -1);
    EXPECT_EQ(watched.window->reportedVersion(), QStringLiteral("3.0.0"));
}

// A whole reply's worth of information without a line break: the window
// shows its start and lays it out at once.
TEST_F(UpdateWindowTest, ALongInformationTextIsShownCutAndLaidOutAtOnce)
{
    WatchedWindow watched;
    watched.settle();
    // One word of 60000 letters offers no place to wrap, so a line break has to be found inside
    // the word.
    const QString info(60000, QLatin1Char('w'));
    QJsonObject data;
    data.insert(QStringLiteral("updateVersion"), QStringLiteral("3.0.0"));
    data.insert(QStringLiteral("updateInfo"), info);
    QJsonObject root;
    root.insert(QStringLiteral("data"), data);
    // The clock covers the repaint and the queued events too, because layout work can be put off
    // until the text is painted.
    QElapsedTimer shown;
    shown.start();
    ASSERT_EQ(watched.window->applyUpdateReply(QString::fromUtf8(QJsonDocument(root).toJson())), 0);
    watched.window->repaint();
    mainwindowtest::serveEvents();
    EXPECT_LT(shown.elapsed(), 200) << "ms to show the information";
    const QString text = watched.text()->toPlainText();
    // Compares the first 100 letters, not the exact place of the cut. The checks below ask for an
    // ellipsis at the end and fewer than 2200 characters out of more than 60000.
    EXPECT_TRUE(text.startsWith(foundText.arg(QStringLiteral("3.0.0"), info.left(100))));
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
    EXPECT_LT(text.size(), 2200);
}

// A service that never finishes its answer's head, sends a head of a
// quarter of a million lines, or answers "100 Continue" without end: closing
// the window as the program closes it (deleted once the loop comes back)
// never holds up the main loop, as a 10 ms timer on it sees.
TEST_F(UpdateWindowTest, ClosingDuringAHostileAnswerNeverBlocksTheLoop)
{
    const struct {
        const char* name;
        updatestub::Responder responder;
    } cases[] = {
        {"endless headers", updatestub::endlessHeaders()},
        {"very many headers", updatestub::manyHeaders(250000)},
        {"endless 100 Continue", updatestub::endlessContinues()},
    };
    for (const auto& c : cases) {
        updatestub::Server server(c.responder);
        settings.serveUpdatesFrom(server.port());
        // Made with new and without an owner, because WA_DeleteOnClose deletes it. WatchedWindow,
        // which owns its window, would delete it a second time.
        auto* window = new UpdateWindow;
        window->runMessageBox = [](QMessageBox&) { return int(QMessageBox::Ok); };
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Becomes null when the window is destroyed. It guards the close and the final delete, and
        // shows that the closed window has really gone.
        QPointer<UpdateWindow> alive(window);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }, 5000)) << c.name;
        // The user reads the window a while before closing it.
        waitUntil([] { return false; }, 1500);

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        // restart() returns the time since the last tick, so a loop held up for 300 ms gives a gap
        // of about 300 instead of about 10.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        // The timer and the clock start before close(), so time spent inside close() itself counts
        // as a pause.
        ticker.start(10);
        sinceTick.start();
        if (alive) {
            window->close();
        }
        QElapsedTimer watching;
        watching.start();
        // processEvents() called outside a running event loop leaves DeferredDelete events queued.
        // Without sending them by hand the closed window would stay alive and the check below
        // would fail.
        while (watching.elapsed() < 700) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // What the program's own loop does: the closed window goes.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ticker.stop();
        // Adds the gap that is still open, so a pause after the last tick is not missed.
        longestGap = std::max(longestGap, sinceTick.elapsed());
        EXPECT_LT(longestGap, 100) << c.name << ": ms of the longest pause of the main loop";
        EXPECT_TRUE(alive.isNull()) << c.name;
        // Does nothing when the window has gone, as deleting null has no effect; it frees the
        // window if the check above failed.
        delete alive.data();
    }
}

TEST_F(UpdateWindowTest, ButtonClosesWhenThereIsNothingNewer)
{
    // The store is empty, so the window compares with its default 2.0.0, and the same version is
    // not newer.
    updatestub::Server server(updatestub::respond(200, updatestub::updateReply("2.0.0", "")));
    settings.serveUpdatesFrom(server.port());
    WatchedWindow watched;
    // The window does not show itself when there is nothing newer. Without this call it would be
    // hidden already and the check after the click would prove nothing.
    watched.window->show();
    ASSERT_TRUE(watched.settle());
    ASSERT_EQ(watched.button()->text(), QStringLiteral("Close"));
    watched.button()->click();
    EXPECT_FALSE(watched.window->isVisible());
    EXPECT_EQ(watched.quits, 0);
}

// Closing the window while its request is open ends the request: no box
// comes afterwards.
TEST_F(UpdateWindowTest, ClosingDuringTheRequestEndsItWithoutABox)
{
    updatestub::Server slow(updatestub::silent());
    settings.serveUpdatesFrom(slow.port());
    WatchedWindow watched(300);
    watched.window->show();
    // Waits until the request has reached the server, so that close() meets an open request and
    // not one still to be sent.
    ASSERT_TRUE(waitUntil([&] { return slow.requests.size() == 1; }, 5000));
    watched.window->close();
    EXPECT_TRUE(watched.settle());
    // Past the request's own time limit.
    waitUntil([] { return false; }, 600);
    // The reply would also vanish at its 300 ms limit, but with a box. No box after a further 600
    // ms is what shows that closing ended it.
    EXPECT_TRUE(watched.boxes.empty());
    EXPECT_EQ(watched.liveReplies(), 0);
}

// A service that answers with a gzip body of 1 MB inflating to 1 GiB and no
// length: run in a child process of its own, so that its peak memory is the
// reply's alone.
TEST_F(UpdateWindowTest, CompressedFloodStaysSmallAndClosingReturnsAtOnce)
{
    // Resolves to the running program itself, whatever the working directory or the way it was
    // started.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const childtests::ChildRun run = childtests::runChild(self, {}, "CompressedFloodChild", QProcessEnvironment(), 120000);
    EXPECT_TRUE(run.passed("CompressedFloodChild", "StaysSmallAndClosesAtOnce")) << run.output.toStdString();
}

// Opens two windows on the same flood. The first runs to its end and must give the connection box;
// the second is closed and destroyed in the middle of the answer, under a clock. Memory is
// compared at the end and so covers both.
CHILD_TEST(CompressedFloodChild, StaysSmallAndClosesAtOnce)
{
    mainwindowtest::ensureApplication();
    SettingsSandbox settings;
    updatestub::Server server(
        updatestub::respond(200, updatestub::gzipBomb(1024), false, "Content-Encoding: gzip\r\n"));
    settings.serveUpdatesFrom(server.port());
    // Read after the server and its compressed body have been built, so that their memory is not
    // counted against the replies.
    const long before = processstatus::statusValue("VmRSS");
    {
        WatchedWindow watched;
        ASSERT_TRUE(watched.settle());
        ASSERT_TRUE(waitUntil([&] { return !watched.boxes.empty(); }, 5000));
        EXPECT_EQ(watched.boxes[0].text, connectionError);
        EXPECT_TRUE(watched.text()->toPlainText().isEmpty());
    }
    {
        WatchedWindow watched;
        watched.window->show();
        // The first window's request is in the list already, so the second one makes two.
        ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2; }, 5000));
        // A condition that is never true makes waitUntil run its full time, here 50 ms for the
        // answer to begin.
        waitUntil([] { return false; }, 50);
        QElapsedTimer closing;
        closing.start();
        watched.window->close();
        // Destroyed at once and not by a later event, so the measured time includes the
        // destructor's work on the open reply.
        watched.window.reset();
        EXPECT_LT(closing.elapsed(), 1000);
    }
    mainwindowtest::serveEvents();
    if (processstatus::residentSizesAreTheProgramsOwn) {
        // VmHWM is the highest resident size so far, in kB. The peak may lie less than 102400 kB
        // above the start, about a tenth of the inflated body.
        EXPECT_LT(processstatus::statusValue("VmHWM") - before, 100L * 1024) << "kB above the resident size before";
    }
}

// Qt takes a plain function as message handler, which cannot capture anything, so the handler
// finds the test's list through this pointer.
QStringList* capturedDebug = nullptr;

void captureDebug(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedDebug) {
        capturedDebug->append(message);
    }
}

// Without the updater the program stays, says so and keeps the old version.
TEST_F(UpdateWindowTest, MissingUpdaterGivesAnErrorBoxAndNoQuit)
{
    QTemporaryDir emptyFolder;
    updatestub::Server server(updatestub::respond(200, updatestub::updateReply("2.0.1", "new")));
    settings.serveUpdatesFrom(server.port());
    WatchedWindow watched;
    ASSERT_TRUE(watched.settle());
    ASSERT_EQ(watched.window->reportedVersion(), QStringLiteral("2.0.1"));
    // Two ways to have no updater: a folder without the file, and an empty name, which the window
    // turns into "." and so looks for "./AutoUpdate.exe".
    for (const QString& folder : {emptyFolder.path(), QString()}) {
        watched.window->setUpdateDir(folder);
        QStringList debug;
        // Set before the handler is installed and cleared after the old one is back, so the
        // handler does not write to a list that has gone.
        capturedDebug = &debug;
        const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
        watched.button()->click();
        qInstallMessageHandler(previous);
        capturedDebug = nullptr;
        const QString expected = folder.isEmpty() ? QStringLiteral("./AutoUpdate.exe") : folder + QStringLiteral("/AutoUpdate.exe");
        EXPECT_TRUE(debug.contains(QStringLiteral("update path: \"%1\"").arg(expected))) << debug.join('\n').toStdString();
        ASSERT_FALSE(watched.boxes.empty());
        EXPECT_EQ(watched.boxes.back().icon, QMessageBox::Warning);
        EXPECT_TRUE(watched.boxes.back().text.contains(QStringLiteral("AutoUpdate.exe")));
        EXPECT_EQ(watched.quits, 0);
        // Still without any value: the default 2.0.0 is not written to the store, and neither is
        // the reported 2.0.1.
        EXPECT_FALSE(settings.stored(settingKeys::version).isValid());
    }
    EXPECT_EQ(watched.window->updaterFolder(), QStringLiteral("."));
}

// The updater beside the program: this test program is linked into a
// temporary folder with a stand-in AutoUpdate.exe, and a copy run from
// there checks the start, the store and the quit.
TEST_F(UpdateWindowTest, UpdaterBesideTheProgramIsStartedThenTheProgramQuits)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Made beside the program and not in the system's temporary folder, because a hard link has to
    // stay on the same file system.
    QTemporaryDir folder(QFileInfo(self).absolutePath() + QStringLiteral("/updater-test-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QFileInfo(self).fileName());
    // A hard link gives the program a real path in the new folder. A symbolic link would resolve
    // to the original, and the program would look for the updater there. Where linking fails, the
    // file is copied.
    if (::link(QFile::encodeName(self).constData(), QFile::encodeName(copy).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(self, copy));
    }
    QFile updater(folder.filePath(QStringLiteral("AutoUpdate.exe")));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    // Arguments would show up in the marker: there must be none.
    updater.write("#!/bin/sh\necho \"$#\" > started\n");
    // Closed before it is started, since Linux refuses to execute a file that is still open for
    // writing.
    updater.close();
    updater.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const childtests::ChildRun run = childtests::runChild(copy, {}, "UpdaterChild", QProcessEnvironment(), 60000);
    EXPECT_TRUE(run.passed("UpdaterChild", "StartsTheUpdaterBesideTheProgram")) << run.output.toStdString();
    // The script writes to a relative path, so finding the marker here also shows that the updater
    // ran with this folder as its working directory.
    QFile marker(folder.filePath(QStringLiteral("started")));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly)) << run.output.toStdString();
    EXPECT_EQ(marker.readAll().trimmed(), QByteArray("0"));
}

// Runs inside the linked copy and does not call setUpdateDir(), so the updater has to be found
// through the program's own folder. The quit is merely recorded, which leaves the child running to
// wait for the marker.
CHILD_TEST(UpdaterChild, StartsTheUpdaterBesideTheProgram)
{
    mainwindowtest::ensureApplication();
    SettingsSandbox settings;
    updatestub::Server server(updatestub::respond(200, updatestub::updateReply("2.0.1", "new")));
    settings.serveUpdatesFrom(server.port());
    WatchedWindow watched;
    ASSERT_TRUE(watched.settle());
    ASSERT_EQ(watched.window->updaterFolder(), QCoreApplication::applicationDirPath());
    ASSERT_TRUE(watched.window->isVisible());
    watched.button()->click();
    EXPECT_TRUE(watched.boxes.empty());
    EXPECT_EQ(watched.quits, 1);
    EXPECT_EQ(settings.stored(settingKeys::version).toString(), QStringLiteral("2.0.1"));
    // The updater is a process of its own and may still be starting when click() returns, so its
    // file is waited for.
    EXPECT_TRUE(waitUntil([] { return QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/started")); },
                          10000));
}

} // namespace

// Both boxes of the window, the updater's on the dark window and the
// connection's without a parent, are drawn readable.
TEST_F(UpdateWindowTest, EveryBoxOfTheWindowIsReadable)
{
    QTemporaryDir emptyFolder;
    updatestub::Server server(updatestub::respond(200, updatestub::updateReply("2.0.1", "new")));
    settings.serveUpdatesFrom(server.port());
    std::vector<boxcontrast::BoxContrast> seen;
    {
        WatchedWindow watched;
        ASSERT_TRUE(watched.settle());
        // Replaces the recorder once the reply is handled; a newer version raises no box, so the
        // click brings the first one. Measuring inside the callback is needed, as the box exists
        // there.
        watched.window->runMessageBox = [&seen](QMessageBox& box) {
            seen.push_back(boxcontrast::measure(box));
            return int(QMessageBox::Ok);
        };
        watched.window->setUpdateDir(emptyFolder.path());
        watched.button()->click();
        ASSERT_EQ(seen.size(), 1u) << "the updater box";
    }
    // No connection can be made to port 0, so the next window ends in the connection box.
    settings.serveUpdatesFrom(0);
    {
        WatchedWindow watched;
        // Set before the event loop runs again, which is early enough because the box comes from
        // the loop and not from the constructor.
        watched.window->runMessageBox = [&seen](QMessageBox& box) {
            seen.push_back(boxcontrast::measure(box));
            return int(QMessageBox::Ok);
        };
        ASSERT_TRUE(waitUntil([&seen] { return seen.size() == 2; }));
    }
    for (const boxcontrast::BoxContrast& box : seen) {
        EXPECT_GE(box.text, boxcontrast::readable);
        EXPECT_GE(box.buttons, boxcontrast::readable);
    }
}

// The full-width colons of the found text are drawn with a font that has
// them, not as the missing-glyph box.
TEST_F(UpdateWindowTest, TheFullWidthColonIsDrawnWithAFontThatHasIt)
{
    WatchedWindow watched;
    ASSERT_TRUE(watched.settle());
    ASSERT_EQ(watched.window->applyUpdateReply(QString::fromUtf8(updatestub::updateReply("9.0.0", "notes"))), 0);
    QTextDocument* document = watched.text()->document();
    // Lays the text out as the browser draws it.
    document->documentLayout()->documentSize();
    const QChar colon(0xFF1A);
    int colons = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Searching on from at + 1 also finds a second colon in the same block.
        for (int at = block.text().indexOf(colon); at >= 0; at = block.text().indexOf(colon, at + 1)) {
            ++colons;
            // Asks for the glyphs of this one character. The run names the font that was really
            // used after any fallback, which may differ from the font that was set.
            const QList<QGlyphRun> runs = block.layout()->glyphRuns(at, 1);
            ASSERT_EQ(runs.size(), 1) << block.text().toStdString();
            const QRawFont font = runs[0].rawFont();
            EXPECT_TRUE(font.supportsCharacter(colon)) << font.familyName().toStdString();
            ASSERT_EQ(runs[0].glyphIndexes().size(), 1);
            EXPECT_NE(runs[0].glyphIndexes()[0], 0u) << "glyph 0 is the missing-glyph box";
        }
    }
    // One colon after "Version" and one after "Update Information". The count also keeps the test
    // from passing when the loop finds none.
    EXPECT_EQ(colons, 2);
    EXPECT_TRUE(QFontMetrics(watched.text()->font()).inFont(colon));
}
