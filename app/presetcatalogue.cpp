// The preset builders: each writes its preset's values over a default record.
// A value equal to the default is still written where the preset lists it,
// so each builder reads as the preset's full list of values.
#include "app/presetcatalogue.h"

using kxengine::ChannelMixerRow;
using kxengine::ProcessingSettings;

namespace {

using PresetBuilder = void (*)(ProcessingSettings&);

// Keeps a preset's name and its builder in one row, so reordering the table moves both together
// and presetName and buildPreset cannot disagree about an index.
struct PresetEntry {
    const char* name;
    PresetBuilder apply;
};

// The position here is the preset's index, from Begonie at 0 to VignetFairye at 24. A row too many
// does not compile, but a row too few does: the last entry would then hold null pointers, and
// buildPreset would call one. Change presetCount together with the rows.
const PresetEntry presetEntries[presetCount] = {
    {"Begonie", applyPresetBegonie},
    {"Chrunchy", applyPresetChrunchy},
    {"DynamicHollow", applyPresetDynamicHollow},
    {"TheElder", applyPresetTheElder},
    {"Vacuous", applyPresetVacuous},
    {"Piazza", applyPresetPiazza},
    {"Aozora", applyPresetAozora},
    {"Chesky", applyPresetChesky},
    {"DarkMetropolitan", applyPresetDarkMetropolitan},
    {"Fronzone", applyPresetFronzone},
    {"GlamourNude", applyPresetGlamourNude},
    {"GreenLily", applyPresetGreenLily},
    {"Harmal", applyPresetHarmal},
    {"MateGrey", applyPresetMateGrey},
    {"StrongHoney", applyPresetStrongHoney},
    {"TwoTone", applyPresetTwoTone},
    {"BlackKokoro", applyPresetBlackKokoro},
    {"BrightHikari", applyPresetBrightHikari},
    {"DeepAvocado", applyPresetDeepAvocado},
    {"Dramatica", applyPresetDramatica},
    {"FortisEnhanced", applyPresetFortisEnhanced},
    {"Freya", applyPresetFreya},
    {"Namaewa", applyPresetNamaewa},
    {"StrongHold", applyPresetStrongHold},
    {"VignetFairye", applyPresetVignetFairye},
};

// Six exposure values the presets write together.
void setExposureKeepingShadows(ProcessingSettings& s, double compensation, int brightness, int black,
                               int contrast, int saturation, int highlightCompr)
{
    // ShadowCompr and HighlightComprThreshold are left as the record has them, which after
    // makePresetBase means their defaults.
    s.exposure.exposure_Compensation = compensation;
    s.exposure.Brightness = brightness;
    s.exposure.Black = black;
    s.exposure.Contrast = contrast;
    s.exposure.Saturation = saturation;
    s.exposure.HighlightCompr = highlightCompr;
}

// The eight values of the "full exposure" presets: the same with the shadow
// compression and the highlight threshold.
void setExposure(ProcessingSettings& s, double compensation, int brightness, int black, int contrast,
                 int saturation, int shadowCompr, int highlightCompr, int highlightComprThreshold)
{
    // The argument order differs between the two helpers: here shadowCompr comes before
    // highlightCompr. Chesky's closing 50, 38, 0 therefore gives ShadowCompr 50, HighlightCompr 38
    // and a threshold of 0.
    setExposureKeepingShadows(s, compensation, brightness, black, contrast, saturation, highlightCompr);
    s.exposure.ShadowCompr = shadowCompr;
    s.exposure.HighlightComprThreshold = highlightComprThreshold;
}

// Replaces all nine coefficients, so a caller must also give the ones it wants unchanged. Builders
// that write single elements, such as Green[1], keep the default for the rest of the row.
void setChannelMixer(ProcessingSettings& s, ChannelMixerRow red, ChannelMixerRow green, ChannelMixerRow blue)
{
    s.channelMixer.Enabled = true;
    s.channelMixer.Red = red;
    s.channelMixer.Green = green;
    s.channelMixer.Blue = blue;
}

// Every vibrance preset gives pastel and saturated tones the same amount.
void setVibrance(ProcessingSettings& s, int amount)
{
    // Without the switch the amounts would be stored in a section still marked as off, if that is
    // its default. Amounts may be negative, from -45 in BlackKokoro to 66 in VignetFairye, and are
    // stored unclamped.
    s.vibrance.Enabled = true;
    s.vibrance.Pastels = amount;
    s.vibrance.Saturated = amount;
}

void setImpulseDenoise(ProcessingSettings& s, int threshold)
{
    s.impulseDenoise.Enabled = true;
    s.impulseDenoise.Threshold = threshold;
}

void setSoftLight(ProcessingSettings& s, int strength)
{
    s.softLight.Enabled = true;
    s.softLight.Strength = strength;
}

// Three ints in a row: swapped arguments still compile. The order is threshold, amount, anchor, so
// Piazza's 259, 5, 36 means threshold 259, amount 5 and anchor 36.
void setFattal(ProcessingSettings& s, int threshold, int amount, int anchor)
{
    s.fattalToneMapping.Enabled = true;
    s.fattalToneMapping.Threshold = threshold;
    s.fattalToneMapping.Amount = amount;
    s.fattalToneMapping.Anchor = anchor;
}

// ReweightingIterates is not among the values written; a preset that needs it sets it separately,
// as Dramatica does.
void setToneMap(ProcessingSettings& s, double strength, double gamma, double edgeStopping, double scale)
{
    s.edgePreservingToneMap.Enabled = true;
    s.edgePreservingToneMap.Strength = strength;
    s.edgePreservingToneMap.Gamma = gamma;
    s.edgePreservingToneMap.EdgeStopping = edgeStopping;
    s.edgePreservingToneMap.Scale = scale;
}

void setLocalContrast(ProcessingSettings& s, int radius, double amount, double darkness, double lightness)
{
    s.localContrast.Enabled = true;
    s.localContrast.Radius = radius;
    s.localContrast.Amount = amount;
    s.localContrast.Darkness = darkness;
    s.localContrast.Lightness = lightness;
}

// Each amount is followed by its own tonal width, highlights before shadows, with the shared
// radius last. StrongHoney's 11, 70, 0, 40, 37 gives highlights 11 over width 70, shadows 0 over
// width 40 and radius 37.
void setShadowsHighlights(ProcessingSettings& s, int highlights, int highlightWidth, int shadows,
                          int shadowWidth, int radius)
{
    s.shadowsHighlights.Enabled = true;
    s.shadowsHighlights.Highlights = highlights;
    s.shadowsHighlights.HighlightTonalWidth = highlightWidth;
    s.shadowsHighlights.Shadows = shadows;
    s.shadowsHighlights.ShadowTonalWidth = shadowWidth;
    s.shadowsHighlights.Radius = radius;
}

} // namespace

// The pointer leads to a string literal, so it stays valid for the whole run and must not be
// freed. Check for nullptr before making a string of it.
const char* presetName(int index)
{
    if (index < 0 || index >= presetCount) {
        return nullptr;
    }
    return presetEntries[index].name;
}

// buildPreset takes its starting record from here, so a change to this record shows in every
// preset wherever the builder leaves a field alone.
ProcessingSettings makePresetBase()
{
    return ProcessingSettings();
}

// Builds a new record on each call, so a caller may alter the result without affecting later ones.
// A bad index gives no error, only the defaults; presetName is the call that tells the two cases
// apart.
ProcessingSettings buildPreset(int index)
{
    ProcessingSettings settings = makePresetBase();
    // The check must come before the table is read: index 25 would already lie past the last
    // entry.
    if (index >= 0 && index < presetCount) {
        presetEntries[index].apply(settings);
    }
    return settings;
}

void applyPresetBegonie(ProcessingSettings& s)
{
    s.exposure.Brightness = -4;
    s.exposure.Contrast = 16;
    s.exposure.Saturation = 50;
    setLocalContrast(s, 92, 0.2, 0.78, 1.09);
    s.sharpening.Enabled = true;
    setVibrance(s, 21);
    setImpulseDenoise(s, 50);
    // Only Strength is given. Calling setToneMap instead would also overwrite Gamma, EdgeStopping
    // and Scale, which stay at their defaults here.
    s.edgePreservingToneMap.Enabled = true;
    s.edgePreservingToneMap.Strength = 0.76;
    setFattal(s, 0, 30, 50);
    s.shadowsHighlights.Enabled = true;
    s.shadowsHighlights.Shadows = 54;
    s.shadowsHighlights.ShadowTonalWidth = 40;
    s.channelMixer.Enabled = true;
    // The first index picks the output row and the second an element counted from 0: this is the
    // middle value of the green row, and the line below sets the first of the blue row.
    s.channelMixer.Green[1] = 936;
    s.channelMixer.Blue[0] = -100;
}

void applyPresetChrunchy(ProcessingSettings& s)
{
    s.exposure.Saturation = 27;
    setLocalContrast(s, 40, 0.2, 0.13, 0.14);
    setVibrance(s, -3);
    s.edgePreservingToneMap.Enabled = true;
    s.edgePreservingToneMap.Strength = 1.13;
    s.edgePreservingToneMap.Gamma = 1.42;
    s.channelMixer.Enabled = true;
    s.channelMixer.Red[1] = -20;
    s.channelMixer.Red[2] = 200;
    s.channelMixer.Green[1] = 1056;
    setSoftLight(s, 34);
}

void applyPresetDynamicHollow(ProcessingSettings& s)
{
    s.exposure.Saturation = 20;
    // Radius and Amount keep their defaults, which is why setLocalContrast, with its four required
    // values, is not called.
    s.localContrast.Enabled = true;
    s.localContrast.Darkness = 0.25;
    s.localContrast.Lightness = 1.7;
    setVibrance(s, 24);
    s.edgePreservingToneMap.Enabled = true;
    s.edgePreservingToneMap.Strength = 1.39;
    s.edgePreservingToneMap.Gamma = 1.23;
    s.edgePreservingToneMap.EdgeStopping = 1.13;
    setFattal(s, 7, 1, 11);
    s.channelMixer.Enabled = true;
    s.channelMixer.Red[1] = 657;
    s.channelMixer.Blue[2] = 1135;
    setSoftLight(s, 49);
}

void applyPresetTheElder(ProcessingSettings& s)
{
    s.exposure.Contrast = 19;
    s.exposure.Saturation = 36;
    s.localContrast.Enabled = true;
    s.localContrast.Darkness = 2.51;
    s.localContrast.Lightness = 1.37;
    s.sharpening.Enabled = true;
    // Only the sharpening contrast departs from the defaults; Piazza also sets the blur radius,
    // radius and amount.
    s.sharpening.Contrast = 200.0;
    setVibrance(s, -43);
    setImpulseDenoise(s, 50);
    s.edgePreservingToneMap.Enabled = true;
    s.edgePreservingToneMap.Strength = 0.75;
    setFattal(s, 117, 6, 69);
    s.shadowsHighlights.Enabled = true;
    s.shadowsHighlights.Highlights = 10;
    s.shadowsHighlights.ShadowTonalWidth = 40;
    // Switched on with its identity rows.
    s.channelMixer.Enabled = true;
    setSoftLight(s, 38);
}

void applyPresetVacuous(ProcessingSettings& s)
{
    s.exposure.Saturation = 12;
    s.localContrast.Enabled = true;
    s.localContrast.Darkness = 0.33;
    s.localContrast.Lightness = 0.16;
    setVibrance(s, 14);
    s.edgePreservingToneMap.Enabled = true;
    s.edgePreservingToneMap.Strength = 0.5;
    s.edgePreservingToneMap.EdgeStopping = 1.5;
    s.edgePreservingToneMap.Scale = 1.52;
    s.channelMixer.Enabled = true;
    // Four off-diagonal elements change, while the diagonal, Red[0], Green[1] and Blue[2], stays
    // at its default.
    s.channelMixer.Red[2] = 100;
    s.channelMixer.Green[2] = -100;
    s.channelMixer.Blue[0] = 100;
    s.channelMixer.Blue[1] = 100;
    setSoftLight(s, 38);
}

void applyPresetPiazza(ProcessingSettings& s)
{
    s.exposure.Contrast = 16;
    s.exposure.Saturation = -8;
    setLocalContrast(s, 80, 0.2, 2.01, 2.04);
    s.sharpening.Enabled = true;
    s.sharpening.Contrast = 33.0;
    s.sharpening.BlurRadius = 0.2;
    s.sharpening.Radius = 0.5;
    s.sharpening.Amount = 200;
    setVibrance(s, -20);
    setImpulseDenoise(s, 72);
    setToneMap(s, 1.14, 1.33, 2.9, 1.0);
    setFattal(s, 259, 5, 36);
    s.shadowsHighlights.Enabled = true;
    s.shadowsHighlights.HighlightTonalWidth = 70;
    s.shadowsHighlights.Shadows = 14;
    s.shadowsHighlights.ShadowTonalWidth = 35;
    s.shadowsHighlights.Radius = 40;
    setSoftLight(s, 18);
    // This section is separate from the pcVignette one that VignetFairye fills, so a change to one
    // preset's vignette has no bearing on the other's.
    s.vignetting.Amount = 59;
    s.vignetting.Radius = 77;
    s.vignetting.Strength = 1;
}

// TwoTone shares all these values but two: brightness is -4 here and -30 there, and the first blue
// coefficient is 10 here and 100 there.
void applyPresetAozora(ProcessingSettings& s)
{
    setExposure(s, 0.08, -4, -394, 2, 4, 50, 0, 0);
    setVibrance(s, -10);
    setChannelMixer(s, {1000, 0, 0}, {0, 1000, 0}, {10, 458, 1096});
    setSoftLight(s, 30);
}

void applyPresetChesky(ProcessingSettings& s)
{
    setExposure(s, -0.19, 22, -16384, 16, 16, 50, 38, 0);
    setChannelMixer(s, {1135, -219, 100}, {60, 1135, 0}, {737, -60, 2610});
}

// Writes exposure alone and switches nothing off. Applied over a record that already holds Aozora,
// it would leave that preset's vibrance, mixer and soft light on; buildPreset avoids this by
// starting from a new record.
void applyPresetDarkMetropolitan(ProcessingSettings& s)
{
    setExposure(s, 0.15, -45, 386, 11, -21, 50, 40, 0);
}

void applyPresetFronzone(ProcessingSettings& s)
{
    setExposure(s, 0.22, -30, 8380, -5, 24, 50, 66, 0);
    setChannelMixer(s, {1534, -20, -299}, {0, 1056, -60}, {-20, 458, 1494});
}

void applyPresetGlamourNude(ProcessingSettings& s)
{
    setExposure(s, 0.0, 2, 191, 0, 3, 50, 0, 0);
    setVibrance(s, 62);
    setChannelMixer(s, {1000, -60, -60}, {20, 1000, 0}, {100, 100, 1000});
}

void applyPresetGreenLily(ProcessingSettings& s)
{
    setExposure(s, -0.06, 0, 2141, 0, 0, 50, 0, 0);
    setVibrance(s, 8);
    setChannelMixer(s, {1175, 0, 0}, {0, 1000, 0}, {0, 0, 697});
}

void applyPresetHarmal(ProcessingSettings& s)
{
    setExposure(s, 0.08, -3, -9, -23, 70, 50, 10, 0);
    // Only the -2 at the start of the green row sets this mixer apart from plain rows of 1000 on
    // the diagonal.
    setChannelMixer(s, {1000, 0, 0}, {-2, 1000, 0}, {0, 0, 1000});
}

void applyPresetMateGrey(ProcessingSettings& s)
{
    setExposure(s, -0.06, -38, 6431, 0, 0, 50, 0, 0);
}

void applyPresetStrongHoney(ProcessingSettings& s)
{
    setExposure(s, -0.19, 4, 386, -20, 23, 50, 10, 0);
    setLocalContrast(s, 80, 0.27, 1.51, 0.72);
    setVibrance(s, 12);
    setToneMap(s, 0.2, 1.0, 1.0, 1.0);
    setShadowsHighlights(s, 11, 70, 0, 40, 37);
    setChannelMixer(s, {976, 6, 2}, {0, 1016, 20}, {60, 0, 1016});
    setSoftLight(s, 49);
}

void applyPresetTwoTone(ProcessingSettings& s)
{
    setExposure(s, 0.08, -30, -394, 2, 4, 50, 0, 0);
    setVibrance(s, -10);
    setChannelMixer(s, {1000, 0, 0}, {0, 1000, 0}, {100, 458, 1096});
    setSoftLight(s, 30);
}

void applyPresetBlackKokoro(ProcessingSettings& s)
{
    // Uses the six-value helper, so unlike the presets built with setExposure it does not force
    // ShadowCompr to 50.
    setExposureKeepingShadows(s, 0.0, -22, 1364, -6, 4, 0);
    setVibrance(s, -45);
    setToneMap(s, 0.5, 1.14, 2.48, 7.36);
}

void applyPresetBrightHikari(ProcessingSettings& s)
{
    setExposureKeepingShadows(s, 0.0, 7, 8380, 0, 100, 0);
    setVibrance(s, 12);
    setChannelMixer(s, {1056, 0, 0}, {0, 1000, 0}, {0, 0, 1000});
}

void applyPresetDeepAvocado(ProcessingSettings& s)
{
    setExposureKeepingShadows(s, 0.0, -8, -4, 0, 16, 0);
    setVibrance(s, 3);
    setImpulseDenoise(s, 69);
    // The green row's third coefficient, 2604, outweighs its own middle one, 1000; the order
    // inside the braces matters.
    setChannelMixer(s, {1614, 0, 0}, {0, 1000, 2604}, {0, 0, 1000});
    setSoftLight(s, 9);
}

void applyPresetDramatica(ProcessingSettings& s)
{
    s.exposure.Contrast = 20;
    setToneMap(s, 0.7, 1.0, 1.4, 1.0);
    // Separate from the call above because setToneMap has no parameter for it. The two lines could
    // stand in either order, as neither writes the other's fields.
    s.edgePreservingToneMap.ReweightingIterates = 1;
}

void applyPresetFortisEnhanced(ProcessingSettings& s)
{
    setExposureKeepingShadows(s, 0.42, 3, 1751, 7, 35, 0);
    setVibrance(s, 16);
    setFattal(s, 93, 35, 61);
    setChannelMixer(s, {1056, 100, 0}, {0, 1000, 0}, {20, 0, 1000});
    setSoftLight(s, 24);
}

void applyPresetFreya(ProcessingSettings& s)
{
    setExposureKeepingShadows(s, -0.12, 0, -199, 17, 27, 0);
    setToneMap(s, 0.86, 1.0, 1.4, 1.0);
    // The threshold may be negative: -9 is stored as given, with amount 35 and anchor 49.
    setFattal(s, -9, 35, 49);
    setChannelMixer(s, {857, 100, 0}, {179, 1000, 0}, {-20, 0, 1000});
}

void applyPresetNamaewa(ProcessingSettings& s)
{
    s.exposure.Saturation = 61;
    setVibrance(s, 30);
    setImpulseDenoise(s, 67);
    setShadowsHighlights(s, 77, 70, 0, 40, 40);
}

void applyPresetStrongHold(ProcessingSettings& s)
{
    // The remaining exposure fields, apart from Saturation below, keep their defaults;
    // setExposureKeepingShadows would have overwritten four more.
    s.exposure.Black = 6041;
    s.exposure.Saturation = 70;
    setVibrance(s, -36);
    setImpulseDenoise(s, 67);
    setToneMap(s, 0.47, 1.0, 1.4, 1.0);
    setFattal(s, 0, 28, 50);
    setShadowsHighlights(s, 77, 70, 0, 40, 40);
}

void applyPresetVignetFairye(ProcessingSettings& s)
{
    s.exposure.Brightness = 3;
    s.exposure.Contrast = -1;
    s.exposure.Saturation = 23;
    setLocalContrast(s, 37, 0.2, 0.1, 1.11);
    setVibrance(s, 66);
    setSoftLight(s, 17);
    // pcVignette has its own switch, set here directly because this is the one preset that uses
    // the section and no helper covers it.
    s.pcVignette.Enabled = true;
    s.pcVignette.Strength = 1.98;
    s.pcVignette.Feather = 50;
}
