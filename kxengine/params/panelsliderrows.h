// The editing panel's 47 slider rows, top to bottom, in one table. The form's
// rows and their members, the position-to-value mapping, the panel's reset, its record write and
// the parameter snapshot all expand it, so a row is changed in one place.
//
//   R(section, widget, y, captionWidth, caption, minimum, maximum, initial,
//     fieldText, reset, offset, divisor, write, field, fieldWidget)
//
// section: the panel section (editingpanel::Section). widget: the slider's
// object name; its row, caption and value field are named after it. y and
// captionWidth: the row's place in its section (pixels). minimum, maximum,
// initial: the slider's range and first position (panelToolkitDefault keeps
// the toolkit's). fieldText: the value field's first text. reset: the
// position the panel's reset sets (panelNotReset: the one row the panel
// neither binds, resets nor reads). offset, divisor: the parameter value of
// position v is (v - offset) / divisor. write: how the value reaches field
// of the record (and of the snapshot): Value as it is, Whole truncated
// toward zero, MixerEntry times 10 truncated, Unread not at all.
// fieldWidget: the value field's class (QLineEdit; QLabel for the one row
// whose field only shows its text).
#pragma once

#include <climits>

namespace kxengine {

// A range end or initial position the slider keeps from the toolkit.
constexpr int panelToolkitDefault = INT_MIN;
// The reset column of a row the panel leaves alone.
constexpr int panelNotReset = INT_MIN;

} // namespace kxengine

// clang-format off
#define KX_PANEL_SLIDER_ROWS(R) \
    R(exposure, exposure_compensationSlider, 40, 161, "Exposure compensation", 0, 1700, 500, "0", 500, 500.0, 100.0, Value, exposure.exposure_Compensation, QLineEdit) \
    R(exposure, exposure_compressionSlider, 78, 151, "Exposure  Compression", 0, 500, 0, "0", 0, 0.0, 1.0, Whole, exposure.HighlightCompr, QLineEdit) \
    R(exposure, exposure_blackSlider, 116, 131, "Black", -16384, 32560, 0, "0", 0, 0.0, 1.0, Whole, exposure.Black, QLineEdit) \
    R(exposure, exposure_lightnessSlider, 154, 131, "Lightness", -100, 100, 0, "0", 0, 0.0, 1.0, Whole, exposure.Brightness, QLineEdit) \
    R(exposure, exposure_contrastSlider, 192, 131, "Contrast", -100, 100, 0, "0", 0, 0.0, 1.0, Whole, exposure.Contrast, QLineEdit) \
    R(exposure, exposure_saturationSlider, 230, 131, "Saturation", -100, 100, 0, "0", 0, 0.0, 1.0, Whole, exposure.Saturation, QLineEdit) \
    \
    R(shadowsHighlights, sh_highlightsSlider, 40, 131, "Highlights", 0, 100, 0, "0", 0, 0.0, 1.0, Whole, shadowsHighlights.Highlights, QLineEdit) \
    R(shadowsHighlights, sh_hTonalWSlider, 78, 131, "Highlights tonal width", 10, 100, 70, "70", 70, 0.0, 1.0, Whole, shadowsHighlights.HighlightTonalWidth, QLineEdit) \
    R(shadowsHighlights, sh_shadowsSlider, 116, 131, "Shadows", 0, 100, 0, "0", 0, 0.0, 1.0, Whole, shadowsHighlights.Shadows, QLineEdit) \
    /* Starts at 30 but resets to 40. */ \
    R(shadowsHighlights, sh_sTonalWSlider, 152, 131, "Shadows tonal width", 10, 100, 30, "30", 40, 0.0, 1.0, Whole, shadowsHighlights.ShadowTonalWidth, QLineEdit) \
    R(shadowsHighlights, sh_radiusSlider, 190, 131, "Radius", 1, 100, 40, "40", 40, 0.0, 1.0, Whole, shadowsHighlights.Radius, QLineEdit) \
    \
    R(toneMapping, tm_strengthSlider, 40, 131, "Strength", 0, 300, 150, "0.5", 150, 100.0, 100.0, Value, edgePreservingToneMap.Strength, QLineEdit) \
    R(toneMapping, tm_gammaSlider, 78, 131, "Gamma", 80, 150, 100, "1", 100, 0.0, 100.0, Value, edgePreservingToneMap.Gamma, QLineEdit) \
    R(toneMapping, tm_edgeSlider, 116, 131, "Edge", 10, 400, 140, "1.4", 140, 0.0, 100.0, Value, edgePreservingToneMap.EdgeStopping, QLineEdit) \
    R(toneMapping, tm_scaleSlider, 152, 131, "Scale", 10, 1000, 100, "1", 100, 0.0, 100.0, Value, edgePreservingToneMap.Scale, QLineEdit) \
    R(toneMapping, tm_reweightingSlider, 190, 131, "Reweighting Lterates", 0, 9, 0, "0", 0, 0.0, 1.0, Whole, edgePreservingToneMap.ReweightingIterates, QLineEdit) \
    \
    R(dynamicRangeCompression, drc_amountSlider, 40, 131, "Amount", 1, 100, 30, "30", 30, 0.0, 1.0, Whole, fattalToneMapping.Amount, QLineEdit) \
    R(dynamicRangeCompression, drc_detailSlider, 78, 131, "Detail", -100, 300, 0, "0", 0, 0.0, 1.0, Whole, fattalToneMapping.Threshold, QLineEdit) \
    R(dynamicRangeCompression, drc_anchorSlider, 116, 131, "Anchor", 1, 100, 50, "50", 50, 0.0, 1.0, Whole, fattalToneMapping.Anchor, QLineEdit) \
    \
    R(sharpening, sharpen_contrastSlider, 40, 131, "Contrast threshold", 0, 200, 20, "20", 20, 0.0, 1.0, Value, sharpening.Contrast, QLineEdit) \
    /* No initial position of its own: it stands at its minimum. */ \
    R(sharpening, sharpen_blurRadiusSlider, 78, 131, "Blur radius", 20, 200, kxengine::panelToolkitDefault, "0.2", 20, 0.0, 100.0, Value, sharpening.BlurRadius, QLineEdit) \
    R(sharpening, sharpen_amoutSlider, 116, 131, "Amount", 1, 1000, 200, "200", 200, 0.0, 1.0, Whole, sharpening.Amount, QLineEdit) \
    /* Renders again when moved, but the threshold is fixed. */ \
    R(sharpening, sharpen_thresholdSlider, 152, 131, "Threshold", 0, 1140, 0, "0", 0, 0.0, 1.0, Unread, sharpening.Threshold, QLineEdit) \
    R(sharpening, sharpen_radiusSlider, 190, 131, "Radius", 30, 300, 50, "0.5", 50, 0.0, 100.0, Value, sharpening.Radius, QLineEdit) \
    \
    R(localContrast, lc_radiusSlider, 40, 131, "Radius", 20, 200, 80, "80", 80, 0.0, 1.0, Whole, localContrast.Radius, QLineEdit) \
    R(localContrast, lc_amountSlider, 78, 131, "Amount", 0, 100, 20, "0.2", 20, 0.0, 100.0, Value, localContrast.Amount, QLineEdit) \
    R(localContrast, lc_darknessLevelSlider, 116, 131, "Darkness Level", 0, 300, 100, "1", 100, 0.0, 100.0, Value, localContrast.Darkness, QLineEdit) \
    R(localContrast, lc_lightnessSlidrt, 152, 131, "Lightness Level", 0, 300, 100, "1", 100, 0.0, 100.0, Value, localContrast.Lightness, QLineEdit) \
    \
    /* Keeps the toolkit's maximum of 99. */ \
    R(noiseReduction, nr_gammaSlider, 40, 131, "Gamma", 0, kxengine::panelToolkitDefault, 50, "50", 50, 0.0, 1.0, Whole, impulseDenoise.Threshold, QLineEdit) \
    \
    R(whiteBalance, wb_temperatureSlider, 40, 131, "Temperature", 1500, 60000, 4750, "4750", 4750, 0.0, 1.0, Whole, whiteBalance.Temperature, QLineEdit) \
    R(whiteBalance, wb_tinkSlider, 78, 131, "Tink", 2, 1000, 100, "1", 100, 0.0, 100.0, Value, whiteBalance.Green, QLineEdit) \
    /* Its field reads "0" although position 130 stands for 0.8. */ \
    R(whiteBalance, wb_equalizerSlider, 116, 131, "Blue/Red Equalizer", 130, 200, 130, "0", 130, 50.0, 100.0, Value, whiteBalance.Equal, QLineEdit) \
    \
    /* The two rows share y 40: the second covers the first. The first has a label for its field. */ \
    R(vibrance, vibrance_saturatedSlider, 40, 131, "Saturated Tones", -100, 100, 0, "0", kxengine::panelNotReset, 0.0, 1.0, Unread, vibrance.Saturated, QLabel) \
    /* vibrance.Saturated follows this slider too. */ \
    R(vibrance, vibrance_pastelSlider, 40, 131, "Pastel Tones", -100, 100, 0, "0", 0, 0.0, 1.0, Whole, vibrance.Pastels, QLineEdit) \
    \
    R(channelMixer, cm_red1Slider, 40, 131, "Red 1", 0, 10000, 6000, "100", 6000, 5000.0, 10.0, MixerEntry, channelMixer.Red[0], QLineEdit) \
    R(channelMixer, cm_red2Slider, 78, 131, "Red 2", 0, 10000, 5000, "0", 5000, 5000.0, 10.0, MixerEntry, channelMixer.Red[1], QLineEdit) \
    R(channelMixer, cm_red3Slider, 116, 131, "Red 3", 0, 10000, 5000, "0", 5000, 5000.0, 10.0, MixerEntry, channelMixer.Red[2], QLineEdit) \
    R(channelMixer, cm_green1Slider, 154, 131, "Green 1", 0, 10000, 5000, "0", 5000, 5000.0, 10.0, MixerEntry, channelMixer.Green[0], QLineEdit) \
    R(channelMixer, cm_green2Slider, 192, 131, "Green 2", 0, 10000, 6000, "100", 6000, 5000.0, 10.0, MixerEntry, channelMixer.Green[1], QLineEdit) \
    R(channelMixer, cm_green3Slider, 230, 131, "Green 3", 0, 10000, 5000, "0", 5000, 5000.0, 10.0, MixerEntry, channelMixer.Green[2], QLineEdit) \
    R(channelMixer, cm_blue1Slider, 268, 131, "Blue 1", 0, 10000, 5000, "0", 5000, 5000.0, 10.0, MixerEntry, channelMixer.Blue[0], QLineEdit) \
    R(channelMixer, cm_blue2Slider, 306, 131, "Blue 2", 0, 10000, 5000, "0", 5000, 5000.0, 10.0, MixerEntry, channelMixer.Blue[1], QLineEdit) \
    R(channelMixer, cm_blue3Slider, 344, 131, "Blue 3", 0, 10000, 6000, "100", 6000, 5000.0, 10.0, MixerEntry, channelMixer.Blue[2], QLineEdit) \
    \
    R(softLight, sl_strengthSlider, 40, 131, "Strength", 0, 100, 30, "30", 30, 0.0, 1.0, Whole, softLight.Strength, QLineEdit) \
    \
    R(vignetteFilter, vf_strengthSlider, 40, 131, "Strength", 0, 1200, 600, "0", 600, 600.0, 100.0, Value, pcVignette.Strength, QLineEdit) \
    R(vignetteFilter, vf_featherSlider, 78, 131, "Feather", 0, 100, 50, "50", 50, 0.0, 1.0, Whole, pcVignette.Feather, QLineEdit) \
    R(vignetteFilter, vf_roundnessSlider, 116, 131, "Roundness", 0, 100, 50, "50", 50, 0.0, 1.0, Whole, pcVignette.Roundness, QLineEdit)
// clang-format on
