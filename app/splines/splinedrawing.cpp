// The spline widget's geometry.
#include "app/splines/splinedrawing.h"


#include "app/splines/splinecurves.h"

bool isDrawnCurve(const SplineCurveData* data)
{
    // The null test has to come first. Callers dereference the record as soon as this returns
    // true.
    return data && data->points.size() >= 2 && data->kind == 0;
}

std::vector<ScenePoint> curveStripVertices(const SplineCurveData* data, double step)
{
    std::vector<ScenePoint> vertices;
    if (!isDrawnCurve(data)) {
        return vertices;
    }
    // Built for this one drawing.
    aaAaa::aaCubicSpline spline(*data);
    const SplinePoint& first = data->points.front();
    const SplinePoint& last = data->points.back();
    vertices.push_back({first.x, first.y});
    // valueAt leaves y alone when it fails, so a vertex that cannot be evaluated repeats the
    // previous height, beginning with this one.
    double y = first.y;
    // A step that is not positive would never reach the end.
    if (step > 0.0) {
        for (long long k = 1;; ++k) {
            // Multiplying by k avoids the rounding error that repeated addition of step would
            // build up.
            const double x = double(first.x) + double(k) * step;
            // Stopping early keeps a tiny last segment from appearing before the end point. For x
            // from 0 to 10 with step 2 the loop gives 2, 4 and 6, since 8 < 8 fails, and 10 is
            // added after it.
            if (!(x < double(last.x) - step)) {
                break;
            }
            spline.valueAt(x, &y);
            // A cubic can swing past the bounds between points that lie inside them.
            if (data->bounded) {
                if (y > data->top) {
                    y = data->top;
                } else if (y < data->bottom) {
                    y = data->bottom;
                }
            }
            vertices.push_back({x, y});
        }
    }
    vertices.push_back({last.x, last.y});
    return vertices;
}

double gridSpacing(double extent)
{
    if (extent > 300.0) {
        return 160.0;
    }
    if (extent > 220.0) {
        return 80.0;
    }
    // The limits are exclusive: the widget's starting extent of 132 gives 40, while exactly 80
    // falls through to 20.
    if (extent > 80.0) {
        return 40.0;
    }
    return 20.0;
}

std::vector<SceneSegment> gridSegments(double extent, ScenePoint topLeft, ScenePoint bottomRight)
{
    const double s = gridSpacing(extent);
    std::vector<SceneSegment> segments = {{{0.0, 0.0}, {240.0, 0.0}}, {{0.0, 0.0}, {0.0, 240.0}}};
    // Starts one spacing out because the axis already covers 0. With a spacing of 40 and a top
    // edge at 250, the lines are at 40, 80 and so on to 240.
    for (double y = s; y <= topLeft.y; y += s) {
        segments.push_back({{0.0, y}, {240.0, y}});
    }
    for (double y = -s; y >= bottomRight.y; y -= s) {
        segments.push_back({{0.0, y}, {240.0, y}});
    }
    for (double x = s; x <= bottomRight.x; x += s) {
        segments.push_back({{x, 0.0}, {x, 240.0}});
    }
    for (double x = -s; x >= topLeft.x; x -= s) {
        segments.push_back({{x, 0.0}, {x, 240.0}});
    }
    return segments;
}
