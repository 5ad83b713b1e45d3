// Diagnostic text dump of the record's preset and panel fields, and three
// small helpers of the same module: a copy of the panel's static value
// snapshot into a record, ";"-separated numbers, and byte counts with a unit.
// Nothing in the application calls them; they run on the GUI thread if
// anything does.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "kxengine/params/channelmixersettings.h"

namespace kxengine {

class ProcessingSettings;
struct SharpeningSettings;

// The panel's copy of the values it writes, each of the type of the record
// field it feeds (record units, not slider positions), except the channel
// mixer's nine values, in percent.
struct SliderSnapshot {
    struct Exposure {
        bool Auto = false;
        double Clip = 0.0;
        double exposure_Compensation = 0.0;
        int Brightness = 0;
        int Contrast = 0;
        int Saturation = 0;
        int Black = 0;
        int HighlightCompr = 0;
        int HighlightComprThreshold = 0;
        int ShadowCompr = 0;
        bool ClampOOG = false;
    } exposure;
    struct ShadowsHighlights {
        bool Enabled = false;
        int Radius = 0;
        int Highlights = 0;
        int HighlightTonalWidth = 0;
        int Shadows = 0;
        int ShadowTonalWidth = 0;
    } shadowsHighlights;
    struct EdgePreservingToneMap {
        bool Enabled = false;
        double Strength = 0.0;
        double Gamma = 0.0;
        double EdgeStopping = 0.0;
        double Scale = 0.0;
        int ReweightingIterates = 0;
    } edgePreservingToneMap;
    struct FattalToneMapping {
        bool Enabled = false;
        int Threshold = 0;
        int Amount = 0;
        int Anchor = 0;
    } fattalToneMapping;
    struct Sharpening {
        bool Enabled = false;
        double Contrast = 0.0;
        std::string Method; // not applied: the method is always "usm"
        double Radius = 0.0;
        double BlurRadius = 0.0;
        int Amount = 0;
    } sharpening;
    struct LocalContrast {
        bool Enabled = false;
        int Radius = 0;
        double Amount = 0.0;
        double Darkness = 0.0;
        double Lightness = 0.0;
    } localContrast;
    struct ImpulseDenoise {
        bool Enabled = false;
        int Threshold = 0;
    } impulseDenoise;
    struct WhiteBalance {
        bool Enabled = false;
        std::string Setting; // not applied: the setting is always "AUTO"
        int Temperature = 0;
        double Green = 0.0;
        double Equal = 0.0;
        double TemperatureBias = 0.0;
    } whiteBalance;
    struct Vibrance {
        bool Enabled = false;
        int Pastels = 0;
        int Saturated = 0;
        bool ProtectSkins = false;
        bool AvoidColorShift = false;
        bool PastSatTog = false;
        std::vector<double> SkinTonesCurve;
    } vibrance;
    struct ChannelMixer {
        bool Enabled = false;
        ChannelMixerRow Red{};
        ChannelMixerRow Green{};
        ChannelMixerRow Blue{};
    } channelMixer;
    struct SoftLight {
        bool Enabled = false;
        int Strength = 0;
    } softLight;
    struct PcVignette {
        bool Enabled = false;
        double Strength = 0.0;
        int Feather = 0;
        int Roundness = 0;
    } pcVignette;
};

// The module's static snapshot: zero numbers, empty texts, an empty list.
// Nothing writes it.
const SliderSnapshot& panelSnapshot();

// The sharpening values the panel never offers: method "usm", threshold
// 60/0, no edge mode or halo control, the deconvolution defaults.
void writePanelSharpeningConstants(SharpeningSettings& sharpening);

// Writes the snapshot into target the way the panel writes itself, but with
// Auto, Clip, ClampOOG, HighlightComprThreshold, ShadowCompr, Saturated,
// ProtectSkins, AvoidColorShift, PastSatTog, TemperatureBias and the skin-tone
// list from the snapshot too, and each channel-mixer value times 10. The
// sharpening constants and texts ("usm", "AUTO") are the panel's.
void applySliderSnapshot(ProcessingSettings& target);
void applySliderSnapshot(const SliderSnapshot& snapshot, ProcessingSettings& target);

// The 96 lines of the dump, without line ends: section labels, then each
// key followed directly by its value (flags 0/1, ints in decimal, doubles
// with 6 significant digits as %g, texts as they are).
QStringList parameterDumpLines(const ProcessingSettings& settings);

// Writes the dump to <directory>/DataFile/<yyyy-MM-dd HH-mm-ss>- AllParams.txt
// with the local time, creating the folders as needed; directory defaults to
// the user's application data location. A name already taken (a second dump
// in the same second) gets " (2)", " (3)", ... before ".txt" instead of being
// appended to. Returns false when the folder cannot be made or the file not
// written; writtenPath (when given) receives the file's path on success.
bool dumpAllParams(const ProcessingSettings& settings, const QString& directory = QString(),
                   QString* writtenPath = nullptr);
// The same with the time stamp given.
bool dumpAllParams(const ProcessingSettings& settings, const QString& directory, const QDateTime& localTime,
                   QString* writtenPath);

// The numbers of a text split at every ";", empty parts kept: a part that is
// not a number gives 0. One empty part after a trailing ";" is not a number
// of the list, so "1;2;" and "1;2" both give 1, 2 and "" gives nothing.
std::vector<double> splitDoubles(const QString& text);

// "%1 %2": the count in Bytes, KB, MB or GB (powers of 1024) with two
// decimals; 0 or less gives "0.00 " with no unit.
QString formatByteSize(qint64 bytes);

} // namespace kxengine
