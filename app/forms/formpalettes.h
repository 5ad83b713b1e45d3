// Palettes of the form's flat buttons: one text colour on one fill, the same
// in every colour group so a disabled or inactive window looks the same.
#pragma once

#include <QColor>
#include <QPalette>

inline QPalette flatPalette(const QColor& text, const QColor& fill)
{
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Button, fill);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Base, fill);
        palette.setColor(group, QPalette::Window, fill);
    }
    return palette;
}
