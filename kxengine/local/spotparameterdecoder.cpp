// Decoding one spot of the record into its working parameters.
#include <cmath>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/local/spotrecordmap.h"
#include "kxengine/local/spotworkingparameters.h"
#include "kxengine/params/localadjustmentsettings.h"

namespace kxengine {

namespace {

constexpr unsigned bit(SpotPreview p) { return 1u << static_cast<int>(p); }

constexpr unsigned kInverseSelectors =
    bit(SpotPreview::ColorInverse) | bit(SpotPreview::ExposureInverse) | bit(SpotPreview::ShadowsHighlightsInverse);
// The twelve selectors of the tools' own masks.
constexpr unsigned kTwelve = ((1u << kSpotPreviewCount) - 1u) & ~kInverseSelectors;

constexpr unsigned allBut(unsigned kept) { return kTwelve & ~kept; }

// A gate opens when its switch is set (no switch: always), the spot is active
// where asked, and none of the blocking previews is shown.
struct GateRow {
    bool SpotWorkingParameters::*gate;
    bool LocalAdjustmentSpot::*enabled; // null: no switch of its own
    bool needsActive;
    unsigned blockedBy;
};

// In the order of the working record: the sixteen run gates, then the mask
// gates that depend on the previews (colorMaskUseDct and retinexMaskAfter are
// plain copies of the record map). Blur and noise's denoise needs the spot
// active too, so that an inactive spot runs no denoise.
constexpr GateRow kGates[] = {
    {&SpotWorkingParameters::colorLightActive, &LocalAdjustmentSpot::ColorLightEnabled, true,
     allBut(bit(SpotPreview::Color) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::blurActive, &LocalAdjustmentSpot::BlurNoiseEnabled, true, allBut(bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::toneMappingActive, &LocalAdjustmentSpot::ToneMappingEnabled, true,
     allBut(bit(SpotPreview::ToneMapping) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::dehazeRetinexActive, &LocalAdjustmentSpot::RetinexEnabled, true,
     allBut(bit(SpotPreview::Retinex) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::sharpeningActive, &LocalAdjustmentSpot::SharpenEnabled, true,
     allBut(bit(SpotPreview::Sharpening) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::localContrastActive, &LocalAdjustmentSpot::LocalContrastEnabled, true,
     allBut(bit(SpotPreview::LocalContrast) | bit(SpotPreview::Retinex) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::softLightActive, &LocalAdjustmentSpot::SoftLightEnabled, true,
     allBut(bit(SpotPreview::SoftLight) | bit(SpotPreview::Sharpening) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::detailLevelsActive, &LocalAdjustmentSpot::DetailLevelsEnabled, true,
     allBut(bit(SpotPreview::DetailLevels) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::denoiseActive, &LocalAdjustmentSpot::BlurNoiseEnabled, true, 0u},
    {&SpotWorkingParameters::vibranceActive, &LocalAdjustmentSpot::VibranceEnabled, true, 0u},
    {&SpotWorkingParameters::exposureActive, &LocalAdjustmentSpot::ExposureEnabled, true,
     allBut(bit(SpotPreview::Exposure) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::shadowsHighlightsActive, &LocalAdjustmentSpot::ShadowsHighlightsEnabled, true,
     allBut(bit(SpotPreview::ShadowsHighlights) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::vibranceToolActive, &LocalAdjustmentSpot::VibranceEnabled, true,
     allBut(bit(SpotPreview::Vibrance) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::logEncodingActive, &LocalAdjustmentSpot::LogEncodingEnabled, true, 0u},
    {&SpotWorkingParameters::commonMaskActive, &LocalAdjustmentSpot::CommonMaskEnabled, true,
     allBut(bit(SpotPreview::Vibrance) | bit(SpotPreview::CommonMask) | bit(SpotPreview::Blur))},
    {&SpotWorkingParameters::colorMaskEnabled, &LocalAdjustmentSpot::ColorLightMaskEnabled, false, kTwelve},
    {&SpotWorkingParameters::colorInverseMaskEnabled, &LocalAdjustmentSpot::ColorLightMaskEnabled, false,
     allBut(bit(SpotPreview::Color)) | bit(SpotPreview::ColorInverse)},
    {&SpotWorkingParameters::exposureMaskEnabled, &LocalAdjustmentSpot::ExposureMaskEnabled, false, kTwelve},
    {&SpotWorkingParameters::exposureInverseMaskEnabled, &LocalAdjustmentSpot::ExposureMaskEnabled, false,
     allBut(bit(SpotPreview::Exposure)) | bit(SpotPreview::ExposureInverse)},
    {&SpotWorkingParameters::shadowsHighlightsMaskEnabled, &LocalAdjustmentSpot::ShadowsHighlightsMaskEnabled, false,
     kTwelve},
    {&SpotWorkingParameters::shadowsHighlightsInverseMaskEnabled,
     &LocalAdjustmentSpot::ShadowsHighlightsMaskEnabled, false,
     allBut(bit(SpotPreview::ShadowsHighlights)) | bit(SpotPreview::ShadowsHighlightsInverse)},
    {&SpotWorkingParameters::vibranceMaskEnabled, &LocalAdjustmentSpot::VibranceMaskEnabled, false, kTwelve},
    {&SpotWorkingParameters::localContrastMaskEnabled, &LocalAdjustmentSpot::LocalContrastMaskEnabled, false,
     kTwelve},
    {&SpotWorkingParameters::noPreview, nullptr, false, kTwelve},
    {&SpotWorkingParameters::detailLevelsMaskEnabled, &LocalAdjustmentSpot::DetailLevelsMaskEnabled, false, kTwelve},
    {&SpotWorkingParameters::retinexMaskEnabled, &LocalAdjustmentSpot::RetinexMaskEnabled, false, kTwelve},
    {&SpotWorkingParameters::toneMappingMaskEnabled, &LocalAdjustmentSpot::ToneMappingMaskEnabled, false, kTwelve},
    {&SpotWorkingParameters::blurMaskEnabled, &LocalAdjustmentSpot::BlurNoiseMaskEnabled, false, kTwelve},
    // The common mask's own mask switch is the record's CommonMaskFlag3;
    // CommonMaskEnabled switches the tool (commonMaskActive above).
    {&SpotWorkingParameters::commonMaskEnabled, &LocalAdjustmentSpot::CommonMaskFlag3, false,
     allBut(bit(SpotPreview::CommonMask))},
};

unsigned shownPreviews(const SpotPreviewSelectors& previews)
{
    unsigned shown = 0;
    for (int i = 0; i < kSpotPreviewCount; ++i) {
        if (previews[static_cast<std::size_t>(i)] != 0) {
            shown |= 1u << i;
        }
    }
    return shown;
}

// Steps of the decoding.

void decodeGeometry(const LocalAdjustmentSpot& spot, int fullWidth, int fullHeight, SpotWorkingParameters& out)
{
    constexpr double s = 1.0 / 2000.0;
    const double W = fullWidth;
    const double H = fullHeight;
    out.xc = static_cast<float>((spot.CenterX * s + 0.5) * W);
    out.yc = static_cast<float>((spot.CenterY * s + 0.5) * H);
    out.lx = static_cast<float>(spot.Extents[0] * s * W);
    out.lxL = static_cast<float>(spot.Extents[1] * s * W);
    out.ly = static_cast<float>(spot.Extents[2] * s * H);
    out.lyT = static_cast<float>(spot.Extents[3] * s * H);
}

void decodeMappedFields(const LocalAdjustmentSpot& spot, SpotWorkingParameters& out)
{
#define KX_DECODE_ROW(field, source, conversion) spotconvert::store(out.field, spotconvert::conversion(spot.source));
    KX_SPOT_RECORD_MAP(KX_DECODE_ROW)
#undef KX_DECODE_ROW

    // Low and high of the first grid's two components, then the second
    // grid's as positions 6, 8, 5, 7 of the eight.
    out.colorGrid = {static_cast<float>(spot.ColorLightGridLow1),   static_cast<float>(spot.ColorLightGridLow2),
                     static_cast<float>(spot.ColorLightGridHigh1),  static_cast<float>(spot.ColorLightGridHigh2),
                     static_cast<float>(spot.ColorLightGrid2Low2),  static_cast<float>(spot.ColorLightGrid2High2),
                     static_cast<float>(spot.ColorLightGrid2Low1),  static_cast<float>(spot.ColorLightGrid2High1)};
    out.constantOne = 1;
    out.reservedFlag = false;
    out.reservedGate = false;
    out.sharpenInverse = false;
}

void decodeGates(const LocalAdjustmentSpot& spot, const SpotPreviewSelectors& previews, SpotWorkingParameters& out)
{
    const unsigned shown = shownPreviews(previews);
    for (const GateRow& row : kGates) {
        const bool switched = row.enabled == nullptr || spot.*(row.enabled);
        out.*(row.gate) = switched && (!row.needsActive || spot.Active) && (shown & row.blockedBy) == 0;
    }
}

// The four luminance denoise amounts from the denoise level curve: all 0
// unless the curve is in use, blur and noise is on and some sample of
// x = 0 .. 499 is not 0.
void decodeDenoiseLevels(const LocalAdjustmentSpot& spot, const LocwavCurve& curve, bool inUse,
                         SpotWorkingParameters& out)
{
    out.denoiseLumaLevel0 = out.denoiseLumaLevel1 = out.denoiseLumaLevel2 = out.denoiseLumaCoarse = 0.f;
    if (!curve.isInUse() || !inUse || !spot.BlurNoiseEnabled) {
        return;
    }
    bool any = false;
    for (int x = 0; x < 500 && !any; ++x) {
        const float v = curve[static_cast<float>(x)];
        any = v != 0.f; // a NaN counts too
    }
    if (any) {
        out.denoiseLumaLevel0 = curve[0.f] * 250.f;
        out.denoiseLumaLevel1 = curve[166.f] * 250.f;
        out.denoiseLumaLevel2 = curve[323.f] * 250.f;
        out.denoiseLumaCoarse = curve[500.f] * 200.f;
    }
}

// The spot's common scope replaces the own scopes of colour and light,
// shadows/highlights and vibrance.
void decodeSharedScope(const LocalAdjustmentSpot& spot, SpotWorkingParameters& out)
{
    const int scope = spotconvert::truncatedInt(spot.Scope);
    out.colorSensitivity = scope;
    out.shadowsHighlightsSensitivity = scope;
    out.commonSensitivity = scope;
    out.vibranceSensitivity = scope;
}

} // namespace

SpotDecodeStatus decodeSpotParameters(int spotIndex, int fullWidth, int fullHeight,
                                      const LocalAdjustmentSettings& group, SpotWorkingParameters& out,
                                      bool deltaEPreview, const SpotPreviewSelectors& previews,
                                      const LocwavCurve& denoiseLevelCurve, bool denoiseCurveInUse)
{
    out = SpotWorkingParameters();
    const LocalAdjustmentSpot* spot = spotIndex >= 0 ? group.spotAt(static_cast<std::size_t>(spotIndex)) : nullptr;
    if (spot == nullptr) {
        return SpotDecodeStatus::NoSuchSpot;
    }
    if (spot->Extents.size() < 4) {
        return SpotDecodeStatus::ShortExtents;
    }
    decodeGeometry(*spot, fullWidth, fullHeight, out);
    decodeMappedFields(*spot, out);
    out.deltaEPreview = deltaEPreview;
    out.previews = previews;
    decodeGates(*spot, previews, out);
    decodeDenoiseLevels(*spot, denoiseLevelCurve, denoiseCurveInUse, out);
    decodeSharedScope(*spot, out);
    return SpotDecodeStatus::Decoded;
}

} // namespace kxengine
