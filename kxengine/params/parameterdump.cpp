/*
 * Formats a settings record as labelled text lines, writes them to a new time-stamped file, and
 * copies a set of slider values into a record. A dump first makes the target folder, then formats
 * the record without changing it, claims an unused file name and sends the lines through a text
 * stream, whose errors decide the result. The snapshot copy is a separate path that works by
 * direct assignments plus assignments generated from the panel's slider table. The two number
 * helpers at the end stand apart from both paths.
 */
#include "kxengine/params/parameterdump.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

#include "kxengine/params/panelsliderrows.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

const SliderSnapshot staticPanelSnapshot{};

// The field's type picks the overload, so turning an int field into a bool changes its dumped
// text: 7 becomes "1". A string literal would land here too, because pointer to bool beats the
// conversion to std::string; pass texts as std::string.
QString value(bool v)
{
    return QString::number(v ? 1 : 0);
}

QString value(int v)
{
    return QString::number(v);
}

// Six significant digits, not six decimals: 0.45 gives "0.45", but 1234567 gives "1.23457e+06".
QString value(double v)
{
    return QString::number(v, 'g', 6);
}

QString value(const std::string& v)
{
    return QString::fromStdString(v);
}

void addLine(QStringList& lines, const char* key, const QString& text)
{
    lines.append(QLatin1String(key) + text);
}

// Repeats one key for each entry, so only the line order tells the entries of a row apart.
void addRows(QStringList& lines, const char* key, const ChannelMixerRow& row)
{
    for (int contribution : row) {
        addLine(lines, key, value(contribution));
    }
}

// Tries the plain name first, then numbered ones; NewOnly makes the check
// and the creation one step, so a dump never appends to another.
bool openNewDumpFile(const QString& folder, const QString& stamp, QFile& file)
{
    constexpr int kMaxNames = 1000;
    // n = 1 gives the plain name and n = 2 adds " (2)"; after 1000 taken names the search gives
    // up.
    for (int n = 1; n <= kMaxNames; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
        file.setFileName(folder + QLatin1Char('/') + stamp + QStringLiteral("- AllParams") + suffix
                         + QStringLiteral(".txt"));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text)) {
            return true;
        }
        if (!file.exists()) {
            return false; // not a name clash: the folder refuses new files
        }
    }
    return false;
}

} // namespace

const SliderSnapshot& panelSnapshot()
{
    return staticPanelSnapshot;
}

// Leaves Enabled, Contrast, Radius, BlurRadius and Amount as the caller has them, so it can run
// before or after those are set.
void writePanelSharpeningConstants(SharpeningSettings& sharpening)
{
    sharpening.Method = "usm";
    sharpening.Threshold = FourPointThreshold<int>(60, 0, false);
    sharpening.OnlyEdges = false;
    sharpening.EdgedetectionRadius = 1.9;
    sharpening.EdgeTolerance = 1800;
    sharpening.HalocontrolEnabled = false;
    sharpening.HalocontrolAmount = 85;
    sharpening.DeconvAmount = 100;
    sharpening.DeconvRadius = 0.75;
    sharpening.DeconvIterations = 30;
    sharpening.DeconvDamping = 0;
}

// The static snapshot holds only initial values, so this sets the copied Enabled flags to false
// and the copied numbers to 0, and empties the skin-tone list. The sharpening constants are
// written all the same.
void applySliderSnapshot(ProcessingSettings& target)
{
    applySliderSnapshot(staticPanelSnapshot, target);
}

// Not a reset: fields without a counterpart in the snapshot, such as HistogramMatching, keep what
// target held. Fixed assignments come first, then the slider table generates the rest.
void applySliderSnapshot(const SliderSnapshot& snapshot, ProcessingSettings& target)
{
    // What the panel writes as constants comes from the snapshot here too.
    ExposureSettings& exposure = target.exposure;
    exposure.Auto = snapshot.exposure.Auto;
    // SliderSnapshot has no member for this, so it is forced to false whatever target held; the
    // same goes for shadowsHighlights.Lab below.
    exposure.HighlightReconstruction = false;
    exposure.ClampOOG = snapshot.exposure.ClampOOG;
    exposure.Clip = snapshot.exposure.Clip;
    exposure.HighlightComprThreshold = snapshot.exposure.HighlightComprThreshold;
    exposure.ShadowCompr = snapshot.exposure.ShadowCompr;

    target.shadowsHighlights.Lab = false;
    target.shadowsHighlights.Enabled = snapshot.shadowsHighlights.Enabled;
    target.edgePreservingToneMap.Enabled = snapshot.edgePreservingToneMap.Enabled;
    target.fattalToneMapping.Enabled = snapshot.fattalToneMapping.Enabled;
    target.sharpening.Enabled = snapshot.sharpening.Enabled;
    writePanelSharpeningConstants(target.sharpening);
    target.localContrast.Enabled = snapshot.localContrast.Enabled;
    target.impulseDenoise.Enabled = snapshot.impulseDenoise.Enabled;

    WhiteBalanceSettings& wb = target.whiteBalance;
    wb.Enabled = snapshot.whiteBalance.Enabled;
    wb.Setting = "AUTO";
    wb.TemperatureBias = snapshot.whiteBalance.TemperatureBias;

    VibranceSettings& vibrance = target.vibrance;
    vibrance.Enabled = snapshot.vibrance.Enabled;
    vibrance.Saturated = snapshot.vibrance.Saturated;
    vibrance.ProtectSkins = snapshot.vibrance.ProtectSkins;
    vibrance.AvoidColorShift = snapshot.vibrance.AvoidColorShift;
    vibrance.PastSatTog = snapshot.vibrance.PastSatTog;
    vibrance.SkinTonesCurve = snapshot.vibrance.SkinTonesCurve;

    target.channelMixer.Enabled = snapshot.channelMixer.Enabled;
    target.softLight.Enabled = snapshot.softLight.Enabled;
    target.pcVignette.Enabled = snapshot.pcVignette.Enabled;

    // The slider-fed fields, row by row of the panel's table; the snapshot
    // holds them in record units, the mixer's in percent.
#define KX_SNAPSHOT_WRITE_Value(field) target.field = snapshot.field;
#define KX_SNAPSHOT_WRITE_Whole(field) target.field = snapshot.field;
// 35 percent in the snapshot becomes 350 in the record.
#define KX_SNAPSHOT_WRITE_MixerEntry(field) target.field = snapshot.field * 10;
// Rows of this kind expand to nothing, so they leave target unchanged.
#define KX_SNAPSHOT_WRITE_Unread(field)
// Pastes the row's write kind onto KX_SNAPSHOT_WRITE_, so a new kind in the table needs its own
// macro here to compile. The field argument is used as a path on both sides, so the snapshot's
// member names must match the record's.
#define KX_SNAPSHOT_WRITE(section, widget, y, captionWidth, caption, minimum, maximum, initial, fieldText, \
                          reset, offset, divisor, write, field, fieldWidget)                               \
    KX_SNAPSHOT_WRITE_##write(field)
    KX_PANEL_SLIDER_ROWS(KX_SNAPSHOT_WRITE)
#undef KX_SNAPSHOT_WRITE
#undef KX_SNAPSHOT_WRITE_Unread
#undef KX_SNAPSHOT_WRITE_MixerEntry
#undef KX_SNAPSHOT_WRITE_Whole
#undef KX_SNAPSHOT_WRITE_Value
}

// Keys such as "Enabled=" and "Green=" occur in several sections and mean nothing without the
// label line above them, so a line must stay within its section. Exposure keys are followed by a
// space and the others are not. Mixer values appear in record units, and only the first number of
// the skin-tone list is shown.
QStringList parameterDumpLines(const ProcessingSettings& s)
{
    QStringList lines;
    lines.reserve(96);
    lines.append(QStringLiteral("Here are all Params"));

    const ExposureSettings& e = s.exposure;
    lines.append(QStringLiteral("[Exposure]"));
    addLine(lines, "Auto= ", value(e.Auto));
    addLine(lines, "Clip= ", value(e.Clip));
    addLine(lines, "exposure_Compensation= ", value(e.exposure_Compensation));
    addLine(lines, "Brightness= ", value(e.Brightness));
    addLine(lines, "Contrast= ", value(e.Contrast));
    addLine(lines, "Saturation= ", value(e.Saturation));
    addLine(lines, "Black= ", value(e.Black));
    addLine(lines, "HighlightCompr= ", value(e.HighlightCompr));
    addLine(lines, "HighlightComprThreshold= ", value(e.HighlightComprThreshold));
    addLine(lines, "ShadowCompr= ", value(e.ShadowCompr));
    addLine(lines, "HistogramMatching= ", value(e.HistogramMatching));
    addLine(lines, "CurveFromHistogramMatching= ", value(e.CurveFromHistogramMatching));
    addLine(lines, "ClampOOG = ", value(e.ClampOOG));

    const ShadowsHighlightsSettings& sh = s.shadowsHighlights;
    lines.append(QStringLiteral("[Shadows & Highlights]"));
    addLine(lines, "Enabled=", value(sh.Enabled));
    addLine(lines, "Highlights=", value(sh.Highlights));
    addLine(lines, "HighlightTonalWidth=", value(sh.HighlightTonalWidth));
    addLine(lines, "Shadows=", value(sh.Shadows));
    addLine(lines, "ShadowTonalWidth=", value(sh.ShadowTonalWidth));
    addLine(lines, "Radius=", value(sh.Radius));
    addLine(lines, "Lab=", value(sh.Lab));

    const EpdSettings& epd = s.edgePreservingToneMap;
    lines.append(QStringLiteral("[EPD]"));
    addLine(lines, "Enabled=", value(epd.Enabled));
    addLine(lines, "Strength=", value(epd.Strength));
    addLine(lines, "Gamma=", value(epd.Gamma));
    addLine(lines, "EdgeStopping=", value(epd.EdgeStopping));
    addLine(lines, "Scale=", value(epd.Scale));
    addLine(lines, "ReweightingIterates=", value(epd.ReweightingIterates));

    const FattalSettings& fattal = s.fattalToneMapping;
    lines.append(QStringLiteral("[FattalToneMapping]"));
    addLine(lines, "Enabled=", value(fattal.Enabled));
    addLine(lines, "Threshold=", value(fattal.Threshold));
    addLine(lines, "Amount=", value(fattal.Amount));
    addLine(lines, "Anchor=", value(fattal.Anchor));

    const SharpeningSettings& sharp = s.sharpening;
    lines.append(QStringLiteral("[Sharpening]"));
    addLine(lines, "Enabled=", value(sharp.Enabled));
    addLine(lines, "Contrast=", value(sharp.Contrast));
    addLine(lines, "Method=", value(sharp.Method));
    addLine(lines, "Radius=", value(sharp.Radius));
    addLine(lines, "BlurRadius=", value(sharp.BlurRadius));
    addLine(lines, "Amount=", value(sharp.Amount));
    // A fixed text, not a value from the record: value() has no overload for a FourPointThreshold.
    // PSThreshold in the vibrance section is a fixed text as well.
    lines.append(QStringLiteral("Threshold=Miss"));
    addLine(lines, "OnlyEdges=", value(sharp.OnlyEdges));
    addLine(lines, "EdgedetectionRadius=", value(sharp.EdgedetectionRadius));
    addLine(lines, "EdgeTolerance=", value(sharp.EdgeTolerance));
    addLine(lines, "HalocontrolEnabled=", value(sharp.HalocontrolEnabled));
    addLine(lines, "HalocontrolAmount=", value(sharp.HalocontrolAmount));
    addLine(lines, "DeconvRadius=", value(sharp.DeconvRadius));
    addLine(lines, "DeconvAmount=", value(sharp.DeconvAmount));
    addLine(lines, "DeconvDamping=", value(sharp.DeconvDamping));
    addLine(lines, "DeconvIterations=", value(sharp.DeconvIterations));

    const LocalContrastSettings& lc = s.localContrast;
    lines.append(QStringLiteral("[LocalContrast]"));
    addLine(lines, "Enabled=", value(lc.Enabled));
    addLine(lines, "Radius=", value(lc.Radius));
    addLine(lines, "Amount=", value(lc.Amount));
    addLine(lines, "Darkness=", value(lc.Darkness));
    addLine(lines, "Lightness=", value(lc.Lightness));

    lines.append(QStringLiteral("[Impulse Denoising]"));
    addLine(lines, "Enabled=", value(s.impulseDenoise.Enabled));
    addLine(lines, "Threshold=", value(s.impulseDenoise.Threshold));

    const WhiteBalanceSettings& wb = s.whiteBalance;
    lines.append(QStringLiteral("[White Balance]"));
    addLine(lines, "Enabled=", value(wb.Enabled));
    addLine(lines, "Setting=", value(wb.Setting));
    addLine(lines, "Temperature=", value(wb.Temperature));
    addLine(lines, "Green=", value(wb.Green));
    addLine(lines, "Equal=", value(wb.Equal));
    addLine(lines, "TemperatureBias=", value(wb.TemperatureBias));

    const VibranceSettings& vib = s.vibrance;
    lines.append(QStringLiteral("[Vibrance]"));
    addLine(lines, "Enabled=", value(vib.Enabled));
    addLine(lines, "Pastels=", value(vib.Pastels));
    addLine(lines, "Saturated=", value(vib.Saturated));
    lines.append(QStringLiteral("PSThreshold=Miss"));
    addLine(lines, "ProtectSkins=", value(vib.ProtectSkins));
    addLine(lines, "AvoidColorShift=", value(vib.AvoidColorShift));
    addLine(lines, "PastSatTog=", value(vib.PastSatTog));
    // An empty list is no curve, like the identity's kind 0.
    addLine(lines, "SkinTonesCurve=", value(vib.SkinTonesCurve.empty() ? 0.0 : vib.SkinTonesCurve.front()));

    const ChannelMixerSettings& mixer = s.channelMixer;
    lines.append(QStringLiteral("[Channel Mixer]"));
    addLine(lines, "Enabled=", value(mixer.Enabled));
    addRows(lines, "Red=", mixer.Red);
    addRows(lines, "Green=", mixer.Green);
    addRows(lines, "Blue=", mixer.Blue);

    lines.append(QStringLiteral("[SoftLight]"));
    addLine(lines, "Enabled=", value(s.softLight.Enabled));
    addLine(lines, "Strength=", value(s.softLight.Strength));

    const PcVignetteSettings& pcv = s.pcVignette;
    lines.append(QStringLiteral("[PCVignette]"));
    addLine(lines, "Enabled=", value(pcv.Enabled));
    addLine(lines, "Strength=", value(pcv.Strength));
    addLine(lines, "Feather=", value(pcv.Feather));
    addLine(lines, "Roundness=", value(pcv.Roundness));
    return lines;
}

// The overload that takes a time has no default arguments, so calls with one to three arguments
// come here without ambiguity.
bool dumpAllParams(const ProcessingSettings& settings, const QString& directory, QString* writtenPath)
{
    return dumpAllParams(settings, directory, QDateTime::currentDateTime(), writtenPath);
}

// Each failing step returns false at once, and *writtenPath is assigned only after the file has
// been closed without error, so on failure it keeps its old content.
bool dumpAllParams(const ProcessingSettings& settings, const QString& directory, const QDateTime& localTime,
                   QString* writtenPath)
{
    const QString base = directory.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : directory;
    // writableLocation can return an empty text; without this check the folder would become
    // "/DataFile" at the file system root.
    if (base.isEmpty()) {
        return false;
    }
    const QString folder = base + QStringLiteral("/DataFile");
    if (!QDir().mkpath(folder)) {
        qDebug() << "[Debug] can't mkdir " << "can't mkdir";
        return false;
    }

    // The time uses dashes because Windows file names cannot contain a colon. The stamp is no
    // finer than a second, so openNewDumpFile has to deal with name clashes.
    const QString stamp = localTime.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QStringList lines = parameterDumpLines(settings);

    // Must be declared before the stream, so that it outlives it: QTextStream may still flush to
    // its device when destroyed.
    QFile file;
    if (!openNewDumpFile(folder, stamp, file)) {
        return false;
    }
    QTextStream out(&file);
    for (const QString& line : lines) {
        out << line << '\n';
    }
    // Text may still sit in the stream's buffer; without this flush the check below could miss a
    // write error.
    out.flush();
    // Taken before close(), which can reset the file's error state; the second check catches
    // errors from closing itself.
    const bool written = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        return false;
    }
    if (writtenPath) {
        *writtenPath = file.fileName();
    }
    return true;
}

std::vector<double> splitDoubles(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(';'));
    // last() is valid even for an empty text, since split then returns one empty part.
    if (parts.last().isEmpty()) {
        parts.removeLast(); // after a trailing ";", or the whole of an empty text
    }
    std::vector<double> numbers;
    numbers.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& part : parts) {
        numbers.push_back(part.toDouble()); // 0 when not a number
    }
    return numbers;
}

// The unit is chosen from the raw count, before rounding: 1536 gives "1.50 KB", and 1048575 gives
// "1024.00 KB" because it is still below the MB limit. GB is the last unit, so 2199023255552 gives
// "2048.00 GB".
QString formatByteSize(qint64 bytes)
{
    double x = static_cast<double>(bytes);
    QString unit;
    if (x <= 0.0) {
        x = 0.0;
    } else if (x < 1024.0) {
        unit = QStringLiteral("Bytes");
    } else if (x < 1048576.0) {
        x /= 1024.0;
        unit = QStringLiteral("KB");
    } else if (x < 1073741824.0) {
        x /= 1048576.0;
        unit = QStringLiteral("MB");
    } else {
        x /= 1073741824.0;
        unit = QStringLiteral("GB");
    }
    return QStringLiteral("%1 %2").arg(x, 0, 'f', 2).arg(unit);
}

} // namespace kxengine
