// The slider rows of the editing panel, built section by section from the
// panel's row table (editingpanel_sliders.cpp) for the panel builder
// (editingpanel.cpp), and the sections' toggles for the window.
#pragma once

class QPushButton;
class QWidget;
class Ui_MainWindow;

namespace editingpanel {

// Sections of the panel, top to bottom.
enum Section {
    exposure,
    shadowsHighlights,
    toneMapping,
    dynamicRangeCompression,
    sharpening,
    localContrast,
    noiseReduction,
    whiteBalance,
    vibrance,
    channelMixer,
    softLight,
    vignetteFilter,
    sectionCount
};

// Creates the rows of section inside sectionWidget, top row first, and
// stores them in ui.
void buildSliderRows(Ui_MainWindow& ui, Section section, QWidget* sectionWidget);
// Sets the captions and the initial value-field texts of every row.
void retranslateSliderRows(Ui_MainWindow& ui);

// The section's heading toggle; null for EXPOSURE, which has none.
QPushButton* sectionToggle(const Ui_MainWindow& ui, Section section);

} // namespace editingpanel
