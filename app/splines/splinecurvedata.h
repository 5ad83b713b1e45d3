// The record the spline widget shows and edits: a curve's control points
// (x strictly increasing) and the bounds that keep a bounded curve and its
// dragged points inside. The owner keeps it alive while it is shown.
#pragma once

#include <vector>

#include <QString>

struct SplinePoint {
    float x;
    float y;
};

struct SplineCurveData {
    // Only kind 0, the cubic spline, is drawn.
    int kind = 0;
    QString name;
    std::vector<SplinePoint> points;
    bool bounded = false;
    // Smallest x, largest y, largest x, smallest y.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};
