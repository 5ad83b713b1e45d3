// The editing panel's slider scales, from the panel's row table.
#include "app/slidermapping.h"

#include <cmath>
#include <cstring>

#include "kxengine/params/panelsliderrows.h"

namespace {

struct ScaledSlider {
    const char* name;
    SliderScale scale;
};

// Keeps three columns of a row: the widget name as a string, the offset and the divisor.
#define KX_SLIDER_SCALE(section, widget, y, captionWidth, caption, minimum, maximum, initial, fieldText, \
                        reset, offset, divisor, write, field, fieldWidget)                               \
    {#widget, {offset, divisor}},

// Every panel slider; one not listed here stands for its own position.
constexpr ScaledSlider scaledSliders[] = {KX_PANEL_SLIDER_ROWS(KX_SLIDER_SCALE)};

#undef KX_SLIDER_SCALE

} // namespace

SliderScale sliderScaleFor(const QString& sliderName)
{
    const QByteArray name = sliderName.toLatin1();
    for (const ScaledSlider& entry : scaledSliders) {
        if (std::strcmp(entry.name, name.constData()) == 0) {
            return entry.scale;
        }
    }
    return {0.0, 1.0};
}

double sliderValueFromPosition(const QString& sliderName, int position)
{
    const SliderScale scale = sliderScaleFor(sliderName);
    return (position - scale.offset) / scale.divisor;
}

int truncateTowardZero(double value)
{
    // NaN would slip past both limit tests below, and casting it to int is undefined.
    if (!std::isfinite(value)) {
        return 0;
    }
    const double nearest = std::round(value);
    // The tolerance is absolute and works on both sides: 114.99999999 becomes 115, while 114.9999
    // stays and truncates to 114.
    if (std::fabs(value - nearest) < 1e-7) {
        value = nearest;
    }
    const double truncated = std::trunc(value);
    // The limits are tested before the cast because converting a double outside int's range is
    // undefined.
    if (truncated >= 2147483647.0) {
        return 2147483647;
    }
    if (truncated <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int>(truncated);
}

int sliderPositionFromValue(const QString& sliderName, double value)
{
    const SliderScale scale = sliderScaleFor(sliderName);
    return truncateTowardZero(value * scale.divisor + scale.offset);
}

QString formatSliderValue(double x)
{
    // A negative fraction makes this difference negative, so -0.25 takes the branch below; 4.999
    // gives "5.00" here.
    if (x - std::trunc(x) > 0.0) {
        return QString::number(x, 'f', 2);
    }
    return QString::number(x, 'g', 6);
}

QString sliderFieldText(double x)
{
    QString text = formatSliderValue(x);
    // At most one zero goes, so "5.00" becomes "5.0". The test for a point keeps the last zero of
    // 4750.
    if (text.endsWith(QLatin1Char('0')) && text.contains(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}
