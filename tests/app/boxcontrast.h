// How readable a message box is as drawn: the contrast (WCAG 2) of its text
// and of each button's text against what lies behind them.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

namespace boxcontrast {

inline double relativeLuminance(const QColor& colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ground of region is its most frequent colour; the ink, the pixel that
// stands out most against it. 1 for a region of one colour.
inline double inkContrast(const QImage& region)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < region.height(); ++y) {
        for (int x = 0; x < region.width(); ++x) {
            ++counts[region.pixel(x, y) | 0xFF000000u];
        }
    }
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    double best = 1.0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        best = std::max(best, contrastRatio(QColor(ground), QColor(it.key())));
    }
    return best;
}

struct BoxContrast {
    double text = 0;
    // The lowest of the buttons'.
    double buttons = 0;
};

// Shows box long enough to draw it, then measures its text and buttons.
inline BoxContrast measure(QMessageBox& box)
{
    box.show();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    const QImage drawn = box.grab().toImage();
    box.hide();

    BoxContrast result;
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        result.text = inkContrast(drawn.copy(QRect(label->mapTo(&box, QPoint(0, 0)), label->size())));
    }
    result.buttons = box.buttons().isEmpty() ? 0 : 1e9;
    for (QAbstractButton* button : box.buttons()) {
        const QRect area(button->mapTo(&box, QPoint(0, 0)), button->size());
        // Inside the frame: the ground is the button's face.
        result.buttons = std::min(result.buttons, inkContrast(drawn.copy(area.adjusted(3, 3, -3, -3))));
    }
    return result;
}

// The contrast the toolkit's boxes have and every text should keep.
constexpr double readable = 4.5;

} // namespace boxcontrast
