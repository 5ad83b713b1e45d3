// Default curve lists of a spot and the spot's equality.
#include "kxengine/params/localadjustmentspot.h"

namespace kxengine {
namespace spotcurves {

const std::vector<double>& diagonalIdentity()
{
    // The leading 3 is the curve kind, not a coordinate; the x, y pairs start at index 1.
    static const std::vector<double> curve{3.0, 0.0, 0.0, 1.0, 1.0};
    return curve;
}

const std::vector<double>& flatHalfSixPoints()
{
    // After the kind come groups of four, and the line breaks do not follow them: the second row
    // ends with the x of the fifth point, 0.666, and its y opens the third row.
    static const std::vector<double> curve{1.0,   0.0,  0.5,  0.35, 0.35, 0.166, 0.5,  0.35, 0.35,
                                           0.333, 0.5,  0.35, 0.35, 0.5,  0.5,   0.35, 0.35, 0.666,
                                           0.5,   0.35, 0.35, 0.833, 0.5, 0.35,  0.35};
    return curve;
}

const std::vector<double>& flatFull()
{
    static const std::vector<double> curve{1.0, 0.0, 1.0, 0.35, 0.35, 0.5, 1.0, 0.35, 0.35, 1.0, 1.0, 0.35, 0.35};
    return curve;
}

const std::vector<double>& flatHalf()
{
    // Same x positions and tangents as flatFull; only the three y values differ.
    static const std::vector<double> curve{1.0, 0.0, 0.5, 0.35, 0.35, 0.5, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35};
    return curve;
}

const std::vector<double>& flatHalfTwoPoints()
{
    // Point n starts at index 1 + 4 * n, so the second point's x, 1.0, is at index 5.
    static const std::vector<double> curve{1.0, 0.0, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35};
    return curve;
}

const std::vector<double>& flatZero()
{
    // The first point's left tangent is 0, unlike the other flat defaults.
    static const std::vector<double> curve{1.0, 0.0, 0.0, 0.0, 0.35, 0.5, 0.0, 0.35, 0.35, 1.0, 0.0, 0.35, 0.35};
    return curve;
}

const std::vector<double>& retinexGain()
{
    // The peak sits right of the middle, at x 0.7, and both ends share the y 0.12.
    static const std::vector<double> curve{1.0, 0.0, 0.12, 0.35, 0.35, 0.7, 0.5, 0.35, 0.35, 1.0, 0.12, 0.35, 0.35};
    return curve;
}

const std::vector<double>& raisedMiddle()
{
    // 0.35 serves here as a y, an x and a tangent, so count in fours from index 1. The tangents
    // are 0 on the right of the first point and on both sides of the last.
    static const std::vector<double> curve{1.0, 0.0,  0.35, 0.35, 0.0,  0.35, 0.75, 0.35, 0.35,
                                           0.6, 0.75, 0.35, 0.35, 1.0,  0.35, 0.0,  0.0};
    return curve;
}

const std::vector<double>& flatThreeQuarters()
{
    static const std::vector<double> curve{1.0, 0.0, 0.75, 0.35, 0.35, 1.0, 0.75, 0.35, 0.35};
    return curve;
}

const std::vector<double>& risingThenFalling()
{
    // The last point is at x 0.9, not 1, and has y 0.
    static const std::vector<double> curve{1.0, 0.0, 0.25, 0.35, 0.35, 0.5, 0.75, 0.35, 0.35, 0.9, 0.0, 0.35, 0.35};
    return curve;
}

} // namespace spotcurves

// Out of line: 468 comparisons are worth compiling once.
bool LocalAdjustmentSpot::operator==(const LocalAdjustmentSpot& other) const
{
    // The list that declares the members also drives this comparison, so a field added there as
    // kxparams::Compared is covered without an edit here.
    return KX_SETTINGS_FIELDS_EQUAL(LocalAdjustmentSpot, KX_LOCAL_ADJUSTMENT_SPOT_FIELDS);
}

} // namespace kxengine
