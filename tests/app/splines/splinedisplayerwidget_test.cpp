// The spline widget's editing without a display: the scene mapping, point
// picking and the mouse commands on a widget that is never shown (so no
// OpenGL runs). Its drawing is checked under Xvfb (tests/app).
#include <cmath>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/splines/splinedisplayerwidget.h"

namespace {

// Drives the spline widget with synthetic mouse events and checks the curve record it edits, its
// selection, its camera and its signals. The fixture owns the record and gives the widget a
// pointer, so edits show up directly in data. Signals are collected in reported and releases,
// while pixelOf turns scene points into pixels for the events. A drag needs a press on a point
// first, because the move acts on the point that the press selected.
struct Reported {
    float t;
    float v;
};

// Each test gets a new record and widget, while the QApplication is shared by the whole process.
class SplineWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A QWidget cannot be created without a QApplication, and a process may have just one, so
        // an existing instance is reused. It keeps references to argc and argv, which is why they
        // are static.
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "splinedisplayerwidget_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    void SetUp() override
    {
        // 200 × 100: scene x spans camera ± 132 over 100 pixels each side,
        // y camera ± 132 over 50.
        widget.resize(200, 100);
        // The second point sits at the camera centre (122, 122). The x values ascend, which the
        // neighbour limits and the insertion order rely on.
        data.points = {{100.f, 100.f}, {122.f, 122.f}, {150.f, 110.f}, {200.f, 140.f}};
        widget.setCurveData(&data);
        QObject::connect(&widget, &SplineDisplayerWidget::selectValuesChanged,
                         [this](float t, float v) { reported.push_back({t, v}); });
        QObject::connect(&widget, &SplineDisplayerWidget::editorRelease, [this] { ++releases; });
    }

    // The widget pixel of a scene point.
    QPoint pixelOf(float x, float y) const
    {
        // This inverts screenToScene, with y flipped because pixels count downwards. Rounding to
        // whole pixels moves a point by at most 0.66 in x and 1.32 in y, well inside the picking
        // tolerance of 6.6. For example, (150, 110) becomes pixel (121, 55).
        return QPoint(qRound(100.0 + (x - 122.0) / 132.0 * 100.0), qRound(50.0 - (y - 122.0) / 132.0 * 50.0));
    }

    // The event goes straight to the widget and is handled before the call returns, so results can
    // be checked at once. For a move, button is NoButton and held tells which button is dragging.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    }

    void click(QPoint at, Qt::MouseButton button)
    {
        send(QEvent::MouseButtonPress, at, button, button);
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }

    std::vector<float> xs() const
    {
        std::vector<float> out;
        for (const SplinePoint& p : data.points) {
            out.push_back(p.x);
        }
        return out;
    }

    // Declared before the widget and so destroyed after it: the widget's pointer to the record
    // stays valid for the widget's whole life.
    SplineCurveData data;
    SplineDisplayerWidget widget{1.0};
    std::vector<Reported> reported;
    int releases = 0;
};

TEST_F(SplineWidgetTest, ScreenToSceneMapsTheViewToTheCameraExtent)
{
    ScenePoint centre = widget.screenToScene(100, 50);
    EXPECT_FLOAT_EQ(float(centre.x), 122.f);
    EXPECT_FLOAT_EQ(float(centre.y), 122.f);
    ScenePoint corner = widget.screenToScene(0, 0);
    EXPECT_FLOAT_EQ(float(corner.x), -10.f);
    EXPECT_FLOAT_EQ(float(corner.y), 254.f);
    corner = widget.screenToScene(200, 100);
    EXPECT_FLOAT_EQ(float(corner.x), 254.f);
    EXPECT_FLOAT_EQ(float(corner.y), -10.f);
    // An odd size truncates its half.
    widget.resize(201, 101);
    // 201 / 2 gives 100, so pixel 100 is still the exact centre.
    EXPECT_FLOAT_EQ(float(widget.screenToScene(100, 50).x), 122.f);
    // A widget too small to have a half stays finite.
    widget.resize(1, 0);
    const ScenePoint tiny = widget.screenToScene(0, 0);
    EXPECT_TRUE(std::isfinite(tiny.x) && std::isfinite(tiny.y));
}

TEST_F(SplineWidgetTest, PickPointUsesTheToleranceAndReportsTheHit)
{
    // Tolerance (122 + 10) × 0.05 = 6.6.
    EXPECT_EQ(widget.pickPoint(150.f + 6.5f, 110.f - 6.5f), 2);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].t, 150.f);
    EXPECT_EQ(reported[0].v, 110.f);
    EXPECT_EQ(widget.pickPoint(150.f + 6.7f, 110.f), -1);
    EXPECT_EQ(reported.size(), 1u);
    // Picking does not select.
    EXPECT_EQ(widget.selectedPoint(), -1);
    widget.setCurveData(nullptr);
    EXPECT_EQ(widget.pickPoint(150.f, 110.f), -1);
}

TEST_F(SplineWidgetTest, SelectPointReportsValidIndicesOnly)
{
    widget.selectPoint(1);
    EXPECT_EQ(widget.selectedPoint(), 1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].t, 122.f);
    // Index 4 is one past the last point. The call keeps the old selection and emits nothing.
    widget.selectPoint(4);
    EXPECT_EQ(widget.selectedPoint(), 1);
    EXPECT_EQ(reported.size(), 1u);
    // Setting the data clears the selection, even when it is the same record.
    widget.setCurveData(&data);
    EXPECT_EQ(widget.selectedPoint(), -1);
}

TEST_F(SplineWidgetTest, PressSelectsAndReportsThenThePosition)
{
    const QPoint at = pixelOf(150.f, 110.f);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(widget.selectedPoint(), 2);
    // The first report carries the point's own coordinates, the second the scene position of the
    // press. They differ by the pixel rounding: 150 against about 149.72.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].t, 150.f);
    const ScenePoint scene = widget.screenToScene(at.x(), at.y());
    EXPECT_EQ(reported[1].t, float(scene.x));
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(releases, 1);
    // A press on empty space selects nothing; its release reports no edit.
    click(pixelOf(130.f, 40.f), Qt::LeftButton);
    EXPECT_EQ(widget.selectedPoint(), -1);
    EXPECT_EQ(releases, 1);
}

TEST_F(SplineWidgetTest, DraggingStopsOneUnitFromTheNeighbours)
{
    send(QEvent::MouseButtonPress, pixelOf(122.f, 122.f), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(widget.selectedPoint(), 1);
    send(QEvent::MouseMove, pixelOf(180.f, 130.f), Qt::NoButton, Qt::LeftButton);
    // The neighbours are at 100 and 150, so x is held between 101 and 149 while y follows the
    // pointer freely.
    EXPECT_EQ(data.points[1].x, 149.f);
    EXPECT_FLOAT_EQ(data.points[1].y, float(widget.screenToScene(pixelOf(180.f, 130.f).x(), pixelOf(180.f, 130.f).y()).y));
    EXPECT_EQ(reported.back().t, 149.f);
    send(QEvent::MouseMove, pixelOf(50.f, 130.f), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(data.points[1].x, 101.f);
}

TEST_F(SplineWidgetTest, BoundedDragStaysInsideTheBounds)
{
    data.bounded = true;
    data.left = 90.f;
    data.right = 210.f;
    data.top = 130.f;
    data.bottom = 95.f;
    send(QEvent::MouseButtonPress, pixelOf(200.f, 140.f), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(widget.selectedPoint(), 3);
    send(QEvent::MouseMove, pixelOf(240.f, 240.f), Qt::NoButton, Qt::LeftButton);
    // The last point has no right neighbour, so the right bound of 210 stops it instead; the
    // pointer's y of about 240 is cut to the top, 130.
    EXPECT_EQ(data.points[3].x, 210.f);
    EXPECT_EQ(data.points[3].y, 130.f);
    send(QEvent::MouseMove, pixelOf(180.f, 0.f), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(data.points[3].y, 95.f);
}

TEST_F(SplineWidgetTest, RightClickAddsInsideAndDeletesInnerPoints)
{
    // Left of the first point: nothing is added.
    click(pixelOf(60.f, 100.f), Qt::RightButton);
    EXPECT_EQ(data.points.size(), 4u);
    // Between the second and third point: added in order, then picked.
    const QPoint inside = pixelOf(135.f, 60.f);
    click(inside, Qt::RightButton);
    ASSERT_EQ(data.points.size(), 5u);
    // The new point takes the scene position of the whole pixel, not the 135 asked for: pixel 110
    // maps back to 135.2.
    const float added = float(widget.screenToScene(inside.x(), inside.y()).x);
    EXPECT_EQ(xs(), (std::vector<float>{100.f, 122.f, added, 150.f, 200.f}));
    EXPECT_EQ(widget.selectedPoint(), 2);
    // A right click on it deletes it.
    click(inside, Qt::RightButton);
    EXPECT_EQ(xs(), (std::vector<float>{100.f, 122.f, 150.f, 200.f}));
    EXPECT_EQ(widget.selectedPoint(), -1);
}

TEST_F(SplineWidgetTest, RightClickOnAnEndPointSelectsButNeverDeletes)
{
    // The end points are copied into the list before any click, so the expected x does not depend
    // on the record afterwards.
    for (const SplinePoint end : {data.points.front(), data.points.back()}) {
        click(pixelOf(end.x, end.y), Qt::RightButton);
        EXPECT_EQ(data.points.size(), 4u);
        EXPECT_GE(widget.selectedPoint(), 0);
        EXPECT_EQ(data.points[std::size_t(widget.selectedPoint())].x, end.x);
    }
}

TEST_F(SplineWidgetTest, MiddleButtonPansAndTheWheelIsIgnored)
{
    send(QEvent::MouseButtonPress, QPoint(50, 50), Qt::MiddleButton, Qt::MiddleButton);
    send(QEvent::MouseMove, QPoint(60, 40), Qt::NoButton, Qt::MiddleButton);
    // Ten pixels move the camera by 3 units, a rate of 0.3 per pixel rather than the view's own
    // scale. Moving right and up lowers both coordinates, so the scene follows the pointer.
    EXPECT_FLOAT_EQ(widget.cameraPositionX(), 122.f - 3.f);
    EXPECT_FLOAT_EQ(widget.cameraPositionY(), 122.f - 3.f);
    EXPECT_EQ(data.points.size(), 4u);

    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // The event is accepted beforehand, so finding it unaccepted afterwards proves that its
    // handling turned it down.
    wheel.accept();
    QCoreApplication::sendEvent(&widget, &wheel);
    EXPECT_FALSE(wheel.isAccepted());
}

TEST_F(SplineWidgetTest, WithoutDataTheMouseChangesNothing)
{
    // The record still exists but is detached, so neither adding nor dragging may reach it.
    widget.setCurveData(nullptr);
    click(QPoint(100, 50), Qt::RightButton);
    send(QEvent::MouseMove, QPoint(120, 50), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(widget.selectedPoint(), -1);
    EXPECT_EQ(data.points.size(), 4u);
}

} // namespace
