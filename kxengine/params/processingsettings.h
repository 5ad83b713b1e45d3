// The processing-parameter record: every setting of every pipeline step, in
// 46 groups in a fixed order. A plain value: each job gets a deep copy, and
// copies share no storage, so the GUI thread may change its record while
// workers render from theirs.
#pragma once

#include <cstddef>
#include <string>

#include "kxengine/params/blackwhitesettings.h"
#include "kxengine/params/cacorrectionsettings.h"
#include "kxengine/params/channelmixersettings.h"
#include "kxengine/params/coarsetransformsettings.h"
#include "kxengine/params/colorappearancesettings.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/params/colortoningsettings.h"
#include "kxengine/params/cropsettings.h"
#include "kxengine/params/defringesettings.h"
#include "kxengine/params/dehazesettings.h"
#include "kxengine/params/detaillevelssettings.h"
#include "kxengine/params/distortionsettings.h"
#include "kxengine/params/edgesharpeningsettings.h"
#include "kxengine/params/epdsettings.h"
#include "kxengine/params/exposuresettings.h"
#include "kxengine/params/fattalsettings.h"
#include "kxengine/params/filmsimulationsettings.h"
#include "kxengine/params/graduatedfiltersettings.h"
#include "kxengine/params/hsvcurvessettings.h"
#include "kxengine/params/impulsedenoisesettings.h"
#include "kxengine/params/labadjustmentsettings.h"
#include "kxengine/params/lensprofilesettings.h"
#include "kxengine/params/localadjustmentsettings.h"
#include "kxengine/params/localcontrastsettings.h"
#include "kxengine/params/metadatasettings.h"
#include "kxengine/params/microcontrastsettings.h"
#include "kxengine/params/noisereductionsettings.h"
#include "kxengine/params/pcvignettesettings.h"
#include "kxengine/params/perspectivesettings.h"
#include "kxengine/params/rawchannelratiosettings.h"
#include "kxengine/params/rawsettings.h"
#include "kxengine/params/reservedsettings.h"
#include "kxengine/params/resizesettings.h"
#include "kxengine/params/retinexsettings.h"
#include "kxengine/params/rgbcurvessettings.h"
#include "kxengine/params/rotationsettings.h"
#include "kxengine/params/shadowshighlightssettings.h"
#include "kxengine/params/sharpeningsettings.h"
#include "kxengine/params/softlightsettings.h"
#include "kxengine/params/sourcesharpeningsettings.h"
#include "kxengine/params/transformoptionssettings.h"
#include "kxengine/params/vibrancesettings.h"
#include "kxengine/params/vignettingsettings.h"
#include "kxengine/params/waveletsettings.h"
#include "kxengine/params/whitebalancesettings.h"

// Every group of the record once, in record order:
//   G(type, member, field list, reset, equality)
// reset: ResetToDefault (resetToDefaults assigns fresh defaults) or
// KeptOnReset (left as it is; reservedGroup's numbers and flag are reset by
// hand). equality: Compared (takes part in ==) or NotCompared.
#define KX_PROCESSING_GROUPS(G)                                                                               \
    G(ExposureSettings, exposure, KX_EXPOSURE_FIELDS, ResetToDefault, Compared)                               \
    G(LabAdjustmentSettings, labAdjustments, KX_LAB_ADJUSTMENT_FIELDS, ResetToDefault, Compared)              \
    G(RetinexSettings, retinex, KX_RETINEX_FIELDS, KeptOnReset, Compared)                                     \
    G(LocalContrastSettings, localContrast, KX_LOCAL_CONTRAST_FIELDS, ResetToDefault, Compared)               \
    G(RgbCurvesSettings, rgbCurves, KX_RGB_CURVES_FIELDS, ResetToDefault, Compared)                           \
    G(ColorToningSettings, colorToning, KX_COLOR_TONING_FIELDS, ResetToDefault, Compared)                     \
    G(SharpeningSettings, sharpening, KX_SHARPENING_FIELDS, ResetToDefault, Compared)                         \
    G(SharpeningSettings, postResizeSharpening, KX_SHARPENING_FIELDS, ResetToDefault, Compared)               \
    G(SourceSharpeningSettings, sourceSharpening, KX_SOURCE_SHARPENING_FIELDS, ResetToDefault, NotCompared)   \
    G(EdgeSharpeningSettings, edgeSharpening, KX_EDGE_SHARPENING_FIELDS, ResetToDefault, Compared)            \
    G(MicroContrastSettings, microContrast, KX_MICRO_CONTRAST_FIELDS, ResetToDefault, Compared)               \
    G(VibranceSettings, vibrance, KX_VIBRANCE_FIELDS, ResetToDefault, Compared)                               \
    G(WhiteBalanceSettings, whiteBalance, KX_WHITE_BALANCE_FIELDS, ResetToDefault, Compared)                  \
    G(ColorAppearanceSettings, colorAppearance, KX_COLOR_APPEARANCE_FIELDS, ResetToDefault, Compared)         \
    G(DefringeSettings, defringe, KX_DEFRINGE_FIELDS, ResetToDefault, Compared)                               \
    G(ImpulseDenoiseSettings, impulseDenoise, KX_IMPULSE_DENOISE_FIELDS, ResetToDefault, Compared)            \
    G(NoiseReductionSettings, noiseReduction, KX_NOISE_REDUCTION_FIELDS, ResetToDefault, Compared)            \
    G(EpdSettings, edgePreservingToneMap, KX_EPD_FIELDS, ResetToDefault, Compared)                            \
    G(FattalSettings, fattalToneMapping, KX_FATTAL_FIELDS, ResetToDefault, Compared)                          \
    G(ShadowsHighlightsSettings, shadowsHighlights, KX_SHADOWS_HIGHLIGHTS_FIELDS, ResetToDefault, Compared)   \
    G(CropSettings, crop, KX_CROP_FIELDS, ResetToDefault, Compared)                                           \
    G(CoarseTransformSettings, coarseTransform, KX_COARSE_TRANSFORM_FIELDS, ResetToDefault, Compared)         \
    G(TransformOptionsSettings, transformOptions, KX_TRANSFORM_OPTIONS_FIELDS, ResetToDefault, Compared)      \
    G(RotationSettings, rotation, KX_ROTATION_FIELDS, ResetToDefault, Compared)                               \
    G(DistortionSettings, distortion, KX_DISTORTION_FIELDS, ResetToDefault, Compared)                         \
    G(LensProfileSettings, lensProf, KX_LENS_PROFILE_FIELDS, ResetToDefault, Compared)                        \
    G(PerspectiveSettings, perspective, KX_PERSPECTIVE_FIELDS, ResetToDefault, Compared)                      \
    G(GraduatedFilterSettings, graduatedFilter, KX_GRADUATED_FILTER_FIELDS, ResetToDefault, Compared)         \
    G(LocalAdjustmentSettings, localAdjustments, KX_LOCAL_ADJUSTMENT_FIELDS, ResetToDefault, Compared)        \
    G(PcVignetteSettings, pcVignette, KX_PC_VIGNETTE_FIELDS, ResetToDefault, Compared)                        \
    G(CaCorrectionSettings, caCorrection, KX_CA_CORRECTION_FIELDS, ResetToDefault, Compared)                  \
    G(VignettingSettings, vignetting, KX_VIGNETTING_FIELDS, ResetToDefault, Compared)                         \
    G(ChannelMixerSettings, channelMixer, KX_CHANNEL_MIXER_FIELDS, ResetToDefault, Compared)                  \
    G(BlackWhiteSettings, blackWhite, KX_BLACK_WHITE_FIELDS, ResetToDefault, Compared)                        \
    G(ResizeSettings, resize, KX_RESIZE_FIELDS, ResetToDefault, Compared)                                     \
    G(ColorManagementSettings, colorManagement, KX_COLOR_MANAGEMENT_FIELDS, ResetToDefault, Compared)         \
    G(RawSettings, raw, KX_RAW_FIELDS, ResetToDefault, Compared)                                              \
    G(WaveletSettings, wavelet, KX_WAVELET_FIELDS, ResetToDefault, Compared)                                  \
    G(DetailLevelsSettings, detailLevels, KX_DETAIL_LEVELS_FIELDS, ResetToDefault, Compared)                  \
    G(HsvCurvesSettings, hsvCurves, KX_HSV_CURVES_FIELDS, ResetToDefault, Compared)                           \
    G(FilmSimulationSettings, filmSimulation, KX_FILM_SIMULATION_FIELDS, ResetToDefault, Compared)            \
    G(SoftLightSettings, softLight, KX_SOFT_LIGHT_FIELDS, ResetToDefault, Compared)                           \
    G(DehazeSettings, dehaze, KX_DEHAZE_FIELDS, ResetToDefault, Compared)                                     \
    G(RawChannelRatioSettings, rawChannelRatios, KX_RAW_CHANNEL_RATIO_FIELDS, KeptOnReset, Compared)          \
    G(ReservedSettings, reservedGroup, KX_RESERVED_FIELDS, KeptOnReset, NotCompared)                          \
    G(MetadataSettings, metadata, KX_METADATA_FIELDS, ResetToDefault, Compared)

namespace kxengine {

class ProcessingSettings {
public:
#define KX_DECLARE_PROCESSING_GROUP(Type, member, FIELDS, reset, equality) Type member;
    KX_PROCESSING_GROUPS(KX_DECLARE_PROCESSING_GROUP)
#undef KX_DECLARE_PROCESSING_GROUP

    // Every group at its defaults, postResizeSharpening and reservedGroup as
    // resetToDefaults leaves them.
    ProcessingSettings();

    // Fresh defaults for every ResetToDefault group; of the others retinex
    // and rawChannelRatios stay as they are and reservedGroup has its numbers
    // and flag reset, its text kept. postResizeSharpening gets its
    // deconvolution values.
    void resetToDefaults();

    // Heap forms: create returns a record the caller owns; destroy frees it
    // (null does nothing), the second form also nulls the caller's pointer.
    static ProcessingSettings* create();
    static void destroy(ProcessingSettings* settings);
    static void destroy(ProcessingSettings** settings);
    static void destroy(std::nullptr_t) {}

    // Every Compared group (all but sourceSharpening and reservedGroup),
    // each by its own equality.
    bool operator==(const ProcessingSettings& other) const;
    bool operator!=(const ProcessingSettings& other) const { return !(*this == other); }

private:
    void applyResetValues();
};

// The application's current record. GUI thread only; jobs take copies.
extern ProcessingSettings currentSettings;

// Name for output without colour management, in sRGB.
extern const std::string noColorManagementOutputName;

} // namespace kxengine
