// An OpenGL editor for one curve: draws a SplineCurveData's points and the
// cubic spline through them, and lets the user select and drag points (left
// button), add and delete them (right button) and pan (middle button). The
// scene lies in the plane z = −10, seen by a 90° perspective camera looking
// down −z, so it shows cameraZ + 10 scene units either side of the centre.
// GUI thread only; the record is not owned.
#pragma once

#include <QGLWidget>

#include "app/splines/splinecurvedata.h"
#include "app/splines/splinedrawing.h"

class SplineDisplayerWidget : public QGLWidget {
    Q_OBJECT

public:
    // step: the x spacing of the drawn curve's vertices.
    explicit SplineDisplayerWidget(double step, QWidget* parent = nullptr);

    // Shows data (null: nothing), clears the selection and repaints.
    void setCurveData(SplineCurveData* data);
    // Selects the point and reports it; an index outside the points only
    // repaints. Nothing without data.
    void selectPoint(int index);

    // Widget pixels to scene coordinates.
    ScenePoint screenToScene(int px, int py) const;
    // The first point within the tolerance of the scene position, reported
    // by selectValuesChanged; −1 when none (or no data). Does not select.
    int pickPoint(float sx, float sy);
    // Axes and grid; nothing calls it.
    void drawGrid();

    int selectedPoint() const { return selectedIndex; }
    float cameraPositionX() const { return cameraX; }
    float cameraPositionY() const { return cameraY; }

signals:
    void selectValuesChanged(float t, float v);
    void editorRelease();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void drawCurve();
    float sceneExtent() const { return cameraZ + 10.0f; }
    bool hasSelection() const;
    void dragSelectedPoint(int px, int py);
    void addOrDeletePoint(int px, int py);

    float cameraX = 122.0f;
    float cameraY = 122.0f;
    float cameraZ = 122.0f;
    int lastMouseX = 0;
    int lastMouseY = 0;
    int selectedIndex = -1;
    SplineCurveData* curveData = nullptr;
    double step;
    int viewportWidth = 0;
    int viewportHeight = 0;
};
