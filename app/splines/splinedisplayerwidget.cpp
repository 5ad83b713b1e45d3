// The spline widget: immediate-mode drawing and the mouse editing.
#include "app/splines/splinedisplayerwidget.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QWheelEvent>

#include <GL/glu.h>

namespace {

// sceneExtent() adds this same distance of 10 to cameraZ, so changing the plane here alone would
// make mouse positions disagree with what is drawn.
constexpr float sceneZ = -10.0f;

void vertex(const ScenePoint& p)
{
    glVertex3d(p.x, p.y, sceneZ);
}

} // namespace

SplineDisplayerWidget::SplineDisplayerWidget(double step, QWidget* parent)
    : QGLWidget(parent, nullptr, Qt::WindowFlags()), step(step)
{
    setFocusPolicy(Qt::ClickFocus);
}

void SplineDisplayerWidget::setCurveData(SplineCurveData* data)
{
    // Only the pointer is kept, so the record must stay alive until another one, or null, is set.
    // The old index means nothing in the new points and is dropped with it.
    curveData = data;
    selectedIndex = -1;
    updateGL();
}

void SplineDisplayerWidget::selectPoint(int index)
{
    if (!curveData) {
        return;
    }
    if (index >= 0 && index < int(curveData->points.size())) {
        selectedIndex = index;
        const SplinePoint& p = curveData->points[std::size_t(index)];
        emit selectValuesChanged(p.x, p.y);
    }
    updateGL();
}

bool SplineDisplayerWidget::hasSelection() const
{
    // The index is checked against the current size on each call, because the record belongs to
    // someone else and its points can shrink while selectedIndex stays the same.
    return curveData && selectedIndex >= 0 && selectedIndex < int(curveData->points.size());
}

ScenePoint SplineDisplayerWidget::screenToScene(int px, int py) const
{
    // At least one pixel: a widget of width or height 0 or 1 would divide by 0.
    const int halfW = std::max(int(width() * 0.5), 1);
    const int halfH = std::max(int(height() * 0.5), 1);
    const float e = sceneExtent();
    // The pixel's offset from the centre, as a fraction of half the widget, is scaled by the
    // extent and shifted by the camera. With a width of 400 and the starting camera, px 300 gives
    // 100 / 200 · 132 + 122 = 188. The y is negated because pixel rows grow downwards and the
    // scene grows upwards.
    const float sx = float(px - halfW) / float(halfW) * e + cameraX;
    const float sy = -float(py - halfH) / float(halfH) * e + cameraY;
    return {sx, sy};
}

int SplineDisplayerWidget::pickPoint(float sx, float sy)
{
    if (!curveData) {
        return -1;
    }
    // A twentieth of the half-extent on either side, so 6.6 units at the starting camera. The test
    // is a square around each point, and the first match in storage order wins, not the nearest
    // one.
    const float tolerance = sceneExtent() * 0.1f * 0.5f;
    for (std::size_t i = 0; i < curveData->points.size(); ++i) {
        const SplinePoint& p = curveData->points[i];
        if (std::fabs(p.x - sx) < tolerance && std::fabs(p.y - sy) < tolerance) {
            emit selectValuesChanged(p.x, p.y);
            return int(i);
        }
    }
    return -1;
}

void SplineDisplayerWidget::initializeGL()
{
    glClearColor(0.05f, 0.07f, 0.08f, 1.0f);
    glShadeModel(GL_FLAT);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
    glPointSize(9.0f);
}

void SplineDisplayerWidget::resizeGL(int w, int h)
{
    viewportWidth = w;
    viewportHeight = h;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect ratio stays 1 whatever the widget's shape, so the same extent is visible across
    // and down. screenToScene depends on this, since it uses one extent for both axes.
    gluPerspective(90.0, 1.0, 1.0, 5000.0);
    glMatrixMode(GL_MODELVIEW);
}

void SplineDisplayerWidget::paintGL()
{
    // Nothing here enables the depth test and everything lies in one plane, so the drawing order
    // alone decides what ends up on top.
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    // The target shares the eye's x and y, so panning shifts the view without tilting it.
    gluLookAt(cameraX, cameraY, cameraZ, cameraX, cameraY, cameraZ - 10.0f, 0.0, 1.0, 0.0);
    glViewport(0, 0, viewportWidth, viewportHeight);
    drawCurve();
}

void SplineDisplayerWidget::drawCurve()
{
    if (!isDrawnCurve(curveData)) {
        return;
    }
    const std::vector<ScenePoint> strip = curveStripVertices(curveData, step);

    glColor3f(1.0f, 1.0f, 1.0f);
    glPointSize(9.0f);
    glBegin(GL_POINTS);
    for (const SplinePoint& p : curveData->points) {
        vertex({p.x, p.y});
    }
    glEnd();

    // The selected point is drawn a second time, larger and in red, and so covers its white mark
    // from the pass before.
    if (hasSelection()) {
        const SplinePoint& p = curveData->points[std::size_t(selectedIndex)];
        glColor3f(1.0f, 0.0f, 0.0f);
        glPointSize(12.0f);
        glBegin(GL_POINTS);
        vertex({p.x, p.y});
        glEnd();
    }

    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_LINE_STRIP);
    for (const ScenePoint& p : strip) {
        vertex(p);
    }
    glEnd();
}

void SplineDisplayerWidget::drawGrid()
{
    const std::vector<SceneSegment> segments = gridSegments(
        sceneExtent(), screenToScene(1, 0), screenToScene(viewportWidth, viewportHeight - 1));
    glColor3f(0.15f, 0.16f, 0.17f);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The axes at the current width, the grid thinner.
        if (i == 2) {
            // OpenGL does not accept glLineWidth between glBegin and glEnd, so the batch is closed
            // first. The index 2 relies on gridSegments putting its two axes at the front.
            glEnd();
            glLineWidth(0.01f);
            glBegin(GL_LINES);
        }
        vertex(segments[i].from);
        vertex(segments[i].to);
    }
    glEnd();
}

void SplineDisplayerWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->localPos().toPoint();
    lastMouseX = position.x();
    lastMouseY = position.y();
    // The right button selects as well, because its release reads the selection to choose between
    // adding and deleting. A press that hits no point clears the selection.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        const ScenePoint scene = screenToScene(position.x(), position.y());
        selectedIndex = pickPoint(float(scene.x), float(scene.y));
        emit selectValuesChanged(float(scene.x), float(scene.y));
    }
    updateGL();
}

void SplineDisplayerWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->localPos().toPoint();
    // Dragging a point takes precedence over panning when both buttons are held.
    if (hasSelection() && (event->buttons() & Qt::LeftButton)) {
        dragSelectedPoint(position.x(), position.y());
    } else if (event->buttons() & Qt::MiddleButton) {
        // Panning moves the camera against the mouse so that the scene follows it: 10 pixels to
        // the right lower cameraX by 3 units.
        cameraY += float(position.y() - lastMouseY) * 0.3f;
        cameraX -= float(position.x() - lastMouseX) * 0.3f;
    }
    // Updated on point drags too, so that a pan beginning later measures from the latest position
    // and does not jump.
    lastMouseX = position.x();
    lastMouseY = position.y();
    updateGL();
}

// Needs a valid selection, which mouseMoveEvent checks before calling. The repaint is also left to
// that caller.
void SplineDisplayerWidget::dragSelectedPoint(int px, int py)
{
    std::vector<SplinePoint>& points = curveData->points;
    const std::size_t i = std::size_t(selectedIndex);
    const ScenePoint scene = screenToScene(px, py);
    float x = float(scene.x);
    float y = float(scene.y);
    // Neighbours keep their order: one unit apart at the closest.
    if (i + 1 < points.size() && x >= points[i + 1].x) {
        x = points[i + 1].x - 1.0f;
    }
    if (i > 0 && x <= points[i - 1].x) {
        x = points[i - 1].x + 1.0f;
    }
    // The bounds are applied after the neighbours, so with left ≤ right and bottom ≤ top the
    // stored point lies within them whatever the step before gave.
    if (curveData->bounded) {
        if (x < curveData->left) {
            x = curveData->left;
        } else if (x > curveData->right) {
            x = curveData->right;
        }
        if (y < curveData->bottom) {
            y = curveData->bottom;
        } else if (y > curveData->top) {
            y = curveData->top;
        }
    }
    points[i] = {x, y};
    emit selectValuesChanged(x, y);
}

void SplineDisplayerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!curveData) {
        return;
    }
    const QPoint position = event->localPos().toPoint();
    if (event->button() == Qt::RightButton) {
        addOrDeletePoint(position.x(), position.y());
    } else if (event->button() == Qt::LeftButton && hasSelection()) {
        // Emitted on every left release with a point selected, whether or not the point was moved.
        emit editorRelease();
    }
}

void SplineDisplayerWidget::addOrDeletePoint(int px, int py)
{
    std::vector<SplinePoint>& points = curveData->points;
    const ScenePoint scene = screenToScene(px, py);
    const float x = float(scene.x);
    const float y = float(scene.y);
    // The press has already set the selection: no point under it means add, a point means delete.
    // The release position is where a new point goes.
    if (!hasSelection()) {
        // A new point must fall strictly between the ends, and the branch below spares the first
        // and last points, so neither adding nor deleting changes the curve's x range.
        if (points.empty() || !(x > points.front().x && x < points.back().x)) {
            updateGL();
            return;
        }
        // After every point whose x is at most the new one.
        const auto after = std::upper_bound(points.begin(), points.end(), x,
                                            [](float value, const SplinePoint& p) { return value < p.x; });
        points.insert(after, {x, y});
    } else if (selectedIndex != 0 && selectedIndex != int(points.size()) - 1) {
        points.erase(points.begin() + selectedIndex);
    }
    // Inserting or erasing shifts the indices, so the selection is looked up afresh at the release
    // position. After a deletion it is −1 unless another point lies within the tolerance.
    selectedIndex = pickPoint(x, y);
    updateGL();
}

void SplineDisplayerWidget::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event goes on to the parent widget, which can then scroll. The camera's
    // height, and with it the scale, stays fixed.
    event->ignore();
}
