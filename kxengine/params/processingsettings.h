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

namespace kxengine {

class ProcessingSettings {
public:
    ExposureSettings exposure;
    LabAdjustmentSettings labAdjustments;
    RetinexSettings retinex;
    LocalContrastSettings localContrast;
    RgbCurvesSettings rgbCurves;
    ColorToningSettings colorToning;
    SharpeningSettings sharpening;
    SharpeningSettings postResizeSharpening;
    SourceSharpeningSettings sourceSharpening;
    EdgeSharpeningSettings edgeSharpening;
    MicroContrastSettings microContrast;
    VibranceSettings vibrance;
    WhiteBalanceSettings whiteBalance;
    ColorAppearanceSettings colorAppearance;
    DefringeSettings defringe;
    ImpulseDenoiseSettings impulseDenoise;
    NoiseReductionSettings noiseReduction;
    EpdSettings edgePreservingToneMap;
    FattalSettings fattalToneMapping;
    ShadowsHighlightsSettings shadowsHighlights;
    CropSettings crop;
    CoarseTransformSettings coarseTransform;
    TransformOptionsSettings transformOptions;
    RotationSettings rotation;
    DistortionSettings distortion;
    LensProfileSettings lensProf;
    PerspectiveSettings perspective;
    GraduatedFilterSettings graduatedFilter;
    LocalAdjustmentSettings localAdjustments;
    PcVignetteSettings pcVignette;
    CaCorrectionSettings caCorrection;
    VignettingSettings vignetting;
    ChannelMixerSettings channelMixer;
    BlackWhiteSettings blackWhite;
    ResizeSettings resize;
    ColorManagementSettings colorManagement;
    RawSettings raw;
    WaveletSettings wavelet;
    DetailLevelsSettings detailLevels;
    HsvCurvesSettings hsvCurves;
    FilmSimulationSettings filmSimulation;
    SoftLightSettings softLight;
    DehazeSettings dehaze;
    RawChannelRatioSettings rawChannelRatios;
    ReservedSettings reservedGroup;
    MetadataSettings metadata;

    // Every group at its defaults, postResizeSharpening and reservedGroup as
    // resetToDefaults leaves them.
    ProcessingSettings();

    // Fresh defaults for every group but retinex and rawChannelRatios (kept
    // as they are) and reservedGroup (its numbers and flag reset, its text
    // kept); postResizeSharpening gets its deconvolution values.
    void resetToDefaults();

    // Heap forms: create returns a record the caller owns; destroy frees it
    // (null does nothing), the second form also nulls the caller's pointer.
    static ProcessingSettings* create();
    static void destroy(ProcessingSettings* settings);
    static void destroy(ProcessingSettings** settings);
    static void destroy(std::nullptr_t) {}

    // All groups but sourceSharpening and reservedGroup, each by its own
    // equality.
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
