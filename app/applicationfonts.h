// The fonts the program carries: DejaVu Sans, its text font, and the
// full-width forms and CJK punctuation of Droid Sans Fallback, which DejaVu
// lacks (the update text's full-width colons among them). Registering is
// done once; later calls return what the first found.
#pragma once

#include <QFont>

// The text font at pixelSize with the full-width forms as its fallback; the
// toolkit's default font as it is (with that fallback) where the embedded
// one did not register.
QFont applicationFont(int pixelSize);

// font with the full-width forms as its fallback.
QFont withFullWidthForms(const QFont& font);
