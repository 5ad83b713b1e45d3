// The editing panel's slider scales: which sliders stand for scaled values.
#include "app/slidermapping.h"

#include <cmath>
#include <cstring>

namespace {

struct ScaledSlider {
    const char* name;
    SliderScale scale;
};

// Every slider not listed here stands for its own position.
constexpr ScaledSlider scaledSliders[] = {
    {"exposure_compensationSlider", {500.0, 100.0}},
    {"tm_strengthSlider", {100.0, 100.0}},
    {"tm_gammaSlider", {0.0, 100.0}},
    {"tm_edgeSlider", {0.0, 100.0}},
    {"tm_scaleSlider", {0.0, 100.0}},
    {"sharpen_blurRadiusSlider", {0.0, 100.0}},
    {"sharpen_radiusSlider", {0.0, 100.0}},
    {"lc_amountSlider", {0.0, 100.0}},
    {"lc_darknessLevelSlider", {0.0, 100.0}},
    {"lc_lightnessSlidrt", {0.0, 100.0}},
    {"wb_tinkSlider", {0.0, 100.0}},
    {"wb_equalizerSlider", {50.0, 100.0}},
    {"cm_red1Slider", {5000.0, 10.0}},
    {"cm_red2Slider", {5000.0, 10.0}},
    {"cm_red3Slider", {5000.0, 10.0}},
    {"cm_green1Slider", {5000.0, 10.0}},
    {"cm_green2Slider", {5000.0, 10.0}},
    {"cm_green3Slider", {5000.0, 10.0}},
    {"cm_blue1Slider", {5000.0, 10.0}},
    {"cm_blue2Slider", {5000.0, 10.0}},
    {"cm_blue3Slider", {5000.0, 10.0}},
    {"vf_strengthSlider", {600.0, 100.0}},
};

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
    if (!std::isfinite(value)) {
        return 0;
    }
    const double nearest = std::round(value);
    if (std::fabs(value - nearest) < 1e-7) {
        value = nearest;
    }
    const double truncated = std::trunc(value);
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
    if (x - std::trunc(x) > 0.0) {
        return QString::number(x, 'f', 2);
    }
    return QString::number(x, 'g', 6);
}

QString sliderFieldText(double x)
{
    QString text = formatSliderValue(x);
    if (text.endsWith(QLatin1Char('0')) && text.contains(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}
