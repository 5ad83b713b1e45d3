// Between editing-panel slider positions and the parameter values they
// stand for: x = (position − offset) / divisor and back, per slider object
// name; a slider the table does not list stands for its position.
#pragma once

#include <QString>

struct SliderScale {
    double offset;
    double divisor;
};

SliderScale sliderScaleFor(const QString& sliderName);

double sliderValueFromPosition(const QString& sliderName, int position);

// The position for value x, truncated toward zero. A product that lands a
// rounding error below a whole number (1.15 × 100 = 114.99999999999999)
// counts as that number, so a typed 1.15 reaches position 115.
int sliderPositionFromValue(const QString& sliderName, double value);

// Truncation toward zero that forgives such a rounding error.
int truncateTowardZero(double value);

// The value-field text of x before the trailing-zero trim: two decimals when
// x has a positive fraction (0.50), otherwise the shortest form with at most
// six significant digits (4750, -0.25, 1).
QString formatSliderValue(double x);

// What a value field shows for x: formatSliderValue with one trailing "0"
// after a decimal point dropped (0.50 becomes 0.5).
QString sliderFieldText(double x);
