// Under a virtual X server: the about box and the update window are drawn
// on the screen as their forms say, and the spline widget draws its points
// and curve with OpenGL. A parent test starts this program again under
// xvfb-run and reads the result; skipped where xvfb-run is missing.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/aboutdialog.h"
#include "app/splines/splinedisplayerwidget.h"
#include "app/updatewindow.h"
#include "childprocesstests.h"
#include "mainwindowtestsupport.h"
#include "settingssandbox.h"
#include "updatestubserver.h"

using mainwindowtest::waitUntil;

namespace {

// Leaks of the X and OpenGL libraries at exit are theirs, not ours.
const char* const graphicsLeakSuppressions =
    "leak:libGLX_mesa.so\nleak:libGLX.so\nleak:libGL.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\n"
    "leak:libglapi.so\nleak:libX11.so\nleak:libxcb\nleak:libdbus-1.so\nleak:libfontconfig.so\nleak:libEGL\n";

TEST(XvfbWindows, AboutUpdateAndSplineWidgetAreDrawn)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QFile suppressions(temp.filePath(QStringLiteral("lsan.supp")));
    ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
    suppressions.write(graphicsLeakSuppressions);
    suppressions.close();

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    extra.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    extra.insert(QStringLiteral("LUMIVEX_SCREENSHOT_FOLDER"), temp.path());
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const childtests::ChildRun run = childtests::runChild(
        self, {xvfbRun, QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24 -nolisten tcp")},
        "XvfbChild", extra, 120000);
    const bool passed = run.passed("XvfbChild", "AboutBoxAndUpdateWindowAreDrawn")
                        && run.passed("XvfbChild", "SplineWidgetDrawsItsPointsAndCurve");
    if (!passed) {
        temp.setAutoRemove(false);
    }
    EXPECT_TRUE(passed) << "screenshots kept in " << temp.path().toStdString() << "\n" << run.output.toStdString();
}

struct Colour {
    int r;
    int g;
    int b;
};

bool near(QRgb pixel, Colour c, int tolerance)
{
    return std::abs(qRed(pixel) - c.r) <= tolerance && std::abs(qGreen(pixel) - c.g) <= tolerance
           && std::abs(qBlue(pixel) - c.b) <= tolerance;
}

int countNear(const QImage& image, const QRect& area, Colour c, int tolerance)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += near(image.pixel(x, y), c, tolerance) ? 1 : 0;
        }
    }
    return n;
}

int distinctColours(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> seen;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++seen[image.pixel(x, y) & 0xffffff];
        }
    }
    return seen.size();
}

void keep(const QImage& image, const char* name)
{
    const QString folder = qEnvironmentVariable("LUMIVEX_SCREENSHOT_FOLDER");
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(QString::fromLatin1(name)));
    }
}

bool exposed(QWidget& widget)
{
    return widget.windowHandle() && widget.windowHandle()->isExposed();
}

// What the X server shows of a window, once it has been drawn.
QImage screenOf(QWidget& window)
{
    waitUntil([&] { return exposed(window); }, 10000);
    // Let the first paint reach the server.
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() > 500; }, 1000);
    const QRect frame = window.geometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

CHILD_TEST(XvfbChild, AboutBoxAndUpdateWindowAreDrawn)
{
    mainwindowtest::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SettingsSandbox settings;
    updatestub::Server server(updatestub::respond(
        200, updatestub::updateReply("2.1.0", "Sharper thumbnails, faster export and a new preset.")));
    settings.serveUpdatesFrom(server.port());

    about box;
    box.move(0, 0);
    box.show();
    UpdateWindow update;
    update.runMessageBox = [](QMessageBox&) { return int(QMessageBox::Ok); };
    update.quitApplication = [] {};
    update.move(600, 0);
    ASSERT_TRUE(waitUntil([&] { return update.reportedVersion() == QStringLiteral("2.1.0"); }));
    ASSERT_TRUE(update.isVisible());

    const QImage aboutShot = screenOf(box);
    keep(aboutShot, "about.png");
    ASSERT_EQ(aboutShot.size(), QSize(450, 260));
    // The banner: the picture, with many colours and its blue circle.
    EXPECT_GT(distinctColours(aboutShot, QRect(0, 0, 450, 200)), 100);
    EXPECT_GT(countNear(aboutShot, QRect(80, 40, 60, 20), Colour{0x1b, 0x74, 0xe0}, 40), 200);
    // Below it the dark background with white text: the version line, the
    // address and "Visit website".
    const QRect below(0, 200, 450, 60);
    EXPECT_GT(countNear(aboutShot, below, Colour{0x11, 0x11, 0x0b}, 8), 450 * 60 / 2);
    EXPECT_GT(countNear(aboutShot, QRect(20, 210, 101, 16), Colour{255, 255, 255}, 60), 20);
    EXPECT_GT(countNear(aboutShot, QRect(20, 230, 161, 16), Colour{255, 255, 255}, 60), 20);
    EXPECT_GT(countNear(aboutShot, QRect(330, 220, 101, 23), Colour{255, 255, 255}, 60), 20);

    const QImage updateShot = screenOf(update);
    keep(updateShot, "update.png");
    ASSERT_EQ(updateShot.size(), QSize(400, 200));
    EXPECT_GT(countNear(updateShot, updateShot.rect(), Colour{34, 34, 36}, 6), 400 * 200 / 2);
    // The service's words in white, the orange button with its text.
    EXPECT_GT(countNear(updateShot, QRect(20, 20, 360, 131), Colour{255, 255, 255}, 60), 100);
    EXPECT_GT(countNear(updateShot, QRect(290, 170, 91, 23), Colour{0xEC, 0x9C, 0x00}, 30), 91 * 23 / 2);
    EXPECT_GT(countNear(updateShot, QRect(290, 170, 91, 23), Colour{255, 255, 255}, 60), 10);
}

// Scene (x, y) is pixel (x + 10, 254 − y) in a 264 × 264 widget: the
// camera at (122, 122) shows 132 units either side.
QPoint pixelOf(float x, float y)
{
    return QPoint(qRound(x + 10.f), qRound(254.f - y));
}

CHILD_TEST(XvfbChild, SplineWidgetDrawsItsPointsAndCurve)
{
    mainwindowtest::ensureApplication();
    SplineCurveData data;
    data.points = {{20.f, 30.f}, {100.f, 200.f}, {180.f, 60.f}, {240.f, 150.f}};
    SplineDisplayerWidget widget(1.0);
    widget.resize(264, 264);
    widget.move(0, 300);
    widget.setCurveData(&data);
    widget.selectPoint(2);
    widget.show();
    ASSERT_TRUE(waitUntil([&] { return exposed(widget); }, 10000));
    ASSERT_TRUE(widget.isValid()) << "no OpenGL context";
    const QImage frame = widget.grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    keep(frame, "spline.png");
    ASSERT_EQ(frame.size(), QSize(264, 264));

    const Colour background{13, 18, 20};
    EXPECT_GT(countNear(frame, frame.rect(), background, 3), 264 * 264 * 3 / 4);
    // The points as white squares of 9 pixels, the selected one red and 12
    // wide; the grey strip crosses each of them.
    for (int i : {0, 1, 3}) {
        const QPoint centre = pixelOf(data.points[std::size_t(i)].x, data.points[std::size_t(i)].y);
        EXPECT_GT(countNear(frame, QRect(centre - QPoint(4, 4), QSize(9, 9)), Colour{255, 255, 255}, 10), 40) << i;
    }
    const QPoint selected = pixelOf(180.f, 60.f);
    EXPECT_GT(countNear(frame, QRect(selected - QPoint(6, 6), QSize(12, 12)), Colour{255, 0, 0}, 10), 80);
    // The curve runs between the points: a grey line over about 220 columns.
    const int grey = countNear(frame, frame.rect(), Colour{128, 128, 128}, 20);
    EXPECT_GT(grey, 200);
    EXPECT_LT(grey, 264 * 8);
}

} // namespace
