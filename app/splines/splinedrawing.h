// What the spline widget draws, as scene coordinates (the plane z = −10):
// the vertices of the curve's line strip and the grid's line segments.
// Kept apart from OpenGL so it can be checked without a display.
#pragma once

#include <vector>

#include "app/splines/splinecurvedata.h"

struct ScenePoint {
    double x;
    double y;
};

struct SceneSegment {
    ScenePoint from;
    ScenePoint to;
};

// Whether a record is drawn at all: at least two points and kind 0.
bool isDrawnCurve(const SplineCurveData* data);

// The strip through the natural cubic spline: the first point, then
// x0 + k·step for k = 1, 2, … while below xlast − step (y from the spline,
// the previous y where it cannot be evaluated, held inside top and bottom
// when bounded), then the last point. Empty when the record is not drawn;
// a step that is not positive gives the two ends only.
std::vector<ScenePoint> curveStripVertices(const SplineCurveData* data, double step);

// The grid spacing for the scene's half-extent e on screen: 160 above 300,
// 80 above 220, 40 above 80, else 20.
double gridSpacing(double extent);

// The two axes from the origin to 240, then lines of the grid's spacing
// from 0 to 240 out to the visible edges: horizontal ones up to topLeft.y
// and down to bottomRight.y, vertical ones right to bottomRight.x and left
// to topLeft.x. The axes first.
std::vector<SceneSegment> gridSegments(double extent, ScenePoint topLeft, ScenePoint bottomRight);
