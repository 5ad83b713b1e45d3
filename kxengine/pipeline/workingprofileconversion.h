// The target spaces and the parametric tone curve of the working-profile
// conversion (ImageOps::convertWorkingProfile): CIE xy primaries (Y of each
// 1) and the white, and the Little CMS curve a gamma and a toe slope give.
#pragma once

#include <string>

namespace kxengine {

struct EncodingSpace {
    const char* name;
    // Kelvin for cmsWhitePointFromTemp, or 0 when the white is (whiteX, whiteY).
    double whiteTemperature;
    double whiteX;
    double whiteY;
    double red[2];
    double green[2];
    double blue[2];
};

// The row of name; any name without one (such as "ProPhoto") gets the
// ProPhoto primaries with the 5003 K white.
const EncodingSpace& encodingSpace(const std::string& name);

// A Little CMS parametric curve: its type and seven parameters.
struct ParametricCurve {
    int type;
    double parameters[7];
};

// For gamma >= 1 the curve of curveType with that gamma; a gamma below 1 is
// inverted and so is the curve (the type negated). Slope 0 stands for 1e-9.
ParametricCurve encodingToneCurve(int curveType, double gamma, double slope);

} // namespace kxengine
