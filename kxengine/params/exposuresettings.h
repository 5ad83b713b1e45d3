// Exposure group: compensation, tone sliders, highlight and shadow
// compression and the two user tone curves that the tone-curve builder reads.
// Curve fields are point lists whose first element is the curve kind; [0] is
// the identity.
#pragma once

#include <string>
#include <vector>

#include "kxengine/params/settingsfields.h"

// Split around CurveFromHistogramMatching so the looser inequality can walk
// every field but that one.
#define KX_EXPOSURE_FIELDS_BEFORE_CURVE_CHOICE(F)                                          \
    F(bool, Auto, false, kxparams::Compared)                                               \
    F(double, Clip, 0.02, kxparams::Compared)                                              \
    F(bool, HighlightReconstruction, false, kxparams::Compared)                            \
    F(std::string, HighlightReconstructionMethod, "Blend", kxparams::Compared)             \
    F(double, exposure_Compensation, 0.0, kxparams::Compared)                              \
    F(std::vector<double>, ToneCurvePoints1, (std::vector<double>{0.0}), kxparams::Compared) \
    F(std::vector<double>, ToneCurvePoints2, (std::vector<double>{0.0}), kxparams::Compared) \
    F(int, ToneCurveMode1, 0, kxparams::Compared)                                          \
    F(int, ToneCurveMode2, 0, kxparams::Compared)                                          \
    F(int, Brightness, 0, kxparams::Compared)                                              \
    F(int, Black, 0, kxparams::Compared)                                                   \
    F(int, Contrast, 0, kxparams::Compared)                                                \
    F(int, Saturation, 0, kxparams::Compared)                                              \
    F(int, ShadowCompr, 50, kxparams::Compared)                                            \
    F(int, HighlightCompr, 0, kxparams::Compared)                                          \
    F(int, HighlightComprThreshold, 0, kxparams::Compared)                                 \
    F(bool, HistogramMatching, false, kxparams::Compared)

#define KX_EXPOSURE_CURVE_CHOICE_FIELD(F) F(bool, CurveFromHistogramMatching, false, kxparams::Compared)

#define KX_EXPOSURE_FIELDS_AFTER_CURVE_CHOICE(F) F(bool, ClampOOG, true, kxparams::Compared)

#define KX_EXPOSURE_FIELDS(F)                  \
    KX_EXPOSURE_FIELDS_BEFORE_CURVE_CHOICE(F)  \
    KX_EXPOSURE_CURVE_CHOICE_FIELD(F)          \
    KX_EXPOSURE_FIELDS_AFTER_CURVE_CHOICE(F)

namespace kxengine {

struct ExposureSettings {
    KX_SETTINGS_FIELDS(ExposureSettings, KX_EXPOSURE_FIELDS)

    // Like !=, but whether the matched curve replaces the first one does not
    // count.
    bool differsExceptCurveFromHistogramMatching(const ExposureSettings& other) const
    {
        return !(KX_SETTINGS_FIELDS_EQUAL(ExposureSettings, KX_EXPOSURE_FIELDS_BEFORE_CURVE_CHOICE)
                 && KX_SETTINGS_FIELDS_EQUAL(ExposureSettings, KX_EXPOSURE_FIELDS_AFTER_CURVE_CHOICE));
    }
};

} // namespace kxengine
