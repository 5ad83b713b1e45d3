#include "kxengine/params/processingsettings.h"

namespace kxengine {

const std::string noColorManagementOutputName = "No ICM: sRGB output";

ProcessingSettings currentSettings;

// The members already hold their group defaults, so a full reset here would
// build every group twice; only what the reset does beyond the defaults is
// left to do.
ProcessingSettings::ProcessingSettings()
{
    applyResetValues();
}

void ProcessingSettings::resetToDefaults()
{
    exposure = ExposureSettings();
    labAdjustments = LabAdjustmentSettings();
    localContrast = LocalContrastSettings();
    rgbCurves = RgbCurvesSettings();
    colorToning = ColorToningSettings();
    sharpening = SharpeningSettings();
    postResizeSharpening = SharpeningSettings();
    sourceSharpening = SourceSharpeningSettings();
    edgeSharpening = EdgeSharpeningSettings();
    microContrast = MicroContrastSettings();
    vibrance = VibranceSettings();
    whiteBalance = WhiteBalanceSettings();
    colorAppearance = ColorAppearanceSettings();
    defringe = DefringeSettings();
    impulseDenoise = ImpulseDenoiseSettings();
    noiseReduction = NoiseReductionSettings();
    edgePreservingToneMap = EpdSettings();
    fattalToneMapping = FattalSettings();
    shadowsHighlights = ShadowsHighlightsSettings();
    crop = CropSettings();
    coarseTransform = CoarseTransformSettings();
    transformOptions = TransformOptionsSettings();
    rotation = RotationSettings();
    distortion = DistortionSettings();
    lensProf = LensProfileSettings();
    perspective = PerspectiveSettings();
    graduatedFilter = GraduatedFilterSettings();
    localAdjustments = LocalAdjustmentSettings();
    pcVignette = PcVignetteSettings();
    caCorrection = CaCorrectionSettings();
    vignetting = VignettingSettings();
    channelMixer = ChannelMixerSettings();
    blackWhite = BlackWhiteSettings();
    resize = ResizeSettings();
    colorManagement = ColorManagementSettings();
    raw = RawSettings();
    wavelet = WaveletSettings();
    detailLevels = DetailLevelsSettings();
    hsvCurves = HsvCurvesSettings();
    filmSimulation = FilmSimulationSettings();
    softLight = SoftLightSettings();
    dehaze = DehazeSettings();
    metadata = MetadataSettings();
    // retinex and rawChannelRatios are set only at construction.
    applyResetValues();
}

void ProcessingSettings::applyResetValues()
{
    reservedGroup.Number1 = -1;
    reservedGroup.Number2 = 0;
    reservedGroup.Flag = false;

    postResizeSharpening.Contrast = 15.0;
    postResizeSharpening.Method = "rld";
    postResizeSharpening.DeconvAmount = 100;
    postResizeSharpening.DeconvRadius = 0.45;
    postResizeSharpening.DeconvIterations = 100;
    postResizeSharpening.DeconvDamping = 0;
}

ProcessingSettings* ProcessingSettings::create()
{
    return new ProcessingSettings();
}

void ProcessingSettings::destroy(ProcessingSettings* settings)
{
    delete settings;
}

void ProcessingSettings::destroy(ProcessingSettings** settings)
{
    if (settings) {
        delete *settings;
        *settings = nullptr;
    }
}

bool ProcessingSettings::operator==(const ProcessingSettings& other) const
{
    return exposure == other.exposure
        && labAdjustments == other.labAdjustments
        && retinex == other.retinex
        && localContrast == other.localContrast
        && rgbCurves == other.rgbCurves
        && colorToning == other.colorToning
        && sharpening == other.sharpening
        && postResizeSharpening == other.postResizeSharpening
        && edgeSharpening == other.edgeSharpening
        && microContrast == other.microContrast
        && vibrance == other.vibrance
        && whiteBalance == other.whiteBalance
        && colorAppearance == other.colorAppearance
        && defringe == other.defringe
        && impulseDenoise == other.impulseDenoise
        && noiseReduction == other.noiseReduction
        && edgePreservingToneMap == other.edgePreservingToneMap
        && fattalToneMapping == other.fattalToneMapping
        && shadowsHighlights == other.shadowsHighlights
        && crop == other.crop
        && coarseTransform == other.coarseTransform
        && transformOptions == other.transformOptions
        && rotation == other.rotation
        && distortion == other.distortion
        && lensProf == other.lensProf
        && perspective == other.perspective
        && graduatedFilter == other.graduatedFilter
        && localAdjustments == other.localAdjustments
        && pcVignette == other.pcVignette
        && caCorrection == other.caCorrection
        && vignetting == other.vignetting
        && channelMixer == other.channelMixer
        && blackWhite == other.blackWhite
        && resize == other.resize
        && colorManagement == other.colorManagement
        && raw == other.raw
        && wavelet == other.wavelet
        && detailLevels == other.detailLevels
        && hsvCurves == other.hsvCurves
        && filmSimulation == other.filmSimulation
        && softLight == other.softLight
        && dehaze == other.dehaze
        && rawChannelRatios == other.rawChannelRatios
        && metadata == other.metadata;
}

} // namespace kxengine
