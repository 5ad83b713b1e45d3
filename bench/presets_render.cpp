// Times every effect preset of the catalogue on the render road: a photo (a
// file, or a generated 24 MP picture) becomes the thumbnail, preview and
// full-size sources the application builds, and each preset renders one job
// per size through ProcessImaging as the application runs it. Prints one row
// per preset: the best milliseconds per size and the peak resident memory of
// that preset's renders.
//
//   bench_presets_render [photo|-] [--no-full] [--repeat N] [--preset K[,K...]] [--memory] [--memory-stages]
//                        [--generated WxH]
//
// --no-full skips the full-size renders, --repeat runs each render N times
// (best of N, default 3), --preset keeps only the listed catalogue indexes.
// --memory prints instead the peak resident memory of one full-size export
// per preset (and of the default record), each in a process of its own set
// up as the window is for a loaded photo: the three sources, the block pool
// limited and warmed, then the render. A fresh process per preset keeps what
// one preset's render leaves behind (the allocator's retained pages, the
// pool's blocks) out of the next one's figure. --generated sets the size of
// the generated photo (default 6000x4000), e.g. 8660x5774 for 50 MP. Beside
// each measured figure stands the export's estimate (exportMemoryNeed, the
// one the window checks before an export), which must be no lower than what
// the render added and no more than a quarter above it.
// --memory-stages measures instead each stage of the estimate's table alone:
// the default record with that stage's group of the first preset running it.
// Its "added" figures less the default record's are the table's costs.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include "app/presetcatalogue.h"
#include "bench/renderbenchsupport.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/core/renderblockwarmup.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/exportmemory.h"
#include "kxengine/sources/stdimagesource.h"
#include "support/photosources.h"

using namespace kxengine;
using namespace renderbench;

namespace {

struct PresetRow {
    int index;
    Timing thumbnail;
    Timing preview;
    Timing full;
    bool fullRendered;
    // kB; -1 when the kernel cannot restart the peak.
    long peak;
    long residentBefore;
};

// "K[,K...]" with every K a catalogue index; false for anything else.
bool parsePresetList(const std::string& text, std::vector<int>& indexes)
{
    std::vector<int> parsed;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const long k = part.empty() ? -1 : std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || k < 0 || k >= presetCount) {
            return false;
        }
        parsed.push_back(static_cast<int>(k));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    indexes = parsed;
    return true;
}

// A time cell: the best run, "failed" when a run gave no picture.
std::string cell(const Timing& t)
{
    if (t.failed) {
        return "failed";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", t.best);
    return text;
}

void printTable(const std::vector<PresetRow>& rows)
{
    const double megabyte = 1024.0;
    std::printf("%3s  %-17s %11s %11s %11s %9s %9s\n", "#", "preset", "thumb ms", "preview ms", "full ms", "peak MB",
                "added MB");
    for (const PresetRow& row : rows) {
        std::string peak = "-";
        std::string added = "-";
        if (row.peak > 0 && row.residentBefore > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", row.peak / megabyte);
            peak = text;
            std::snprintf(text, sizeof text, "%.1f", (row.peak - row.residentBefore) / megabyte);
            added = text;
        }
        std::printf("%3d  %-17s %11s %11s %11s %9s %9s\n", row.index, presetName(row.index),
                    cell(row.thumbnail).c_str(), cell(row.preview).c_str(),
                    row.fullRendered ? cell(row.full).c_str() : "-", peak.c_str(), added.c_str());
    }
}

// The slowest preset at one size, for the summary; null when none rendered.
const PresetRow* slowest(const std::vector<PresetRow>& rows, const Timing PresetRow::*size)
{
    const PresetRow* worst = nullptr;
    for (const PresetRow& row : rows) {
        if (!(row.*size).failed && (!worst || (row.*size).best > (worst->*size).best)) {
            worst = &row;
        }
    }
    return worst;
}

void printSlowest(const char* label, const std::vector<PresetRow>& rows, const Timing PresetRow::*size)
{
    if (const PresetRow* worst = slowest(rows, size)) {
        std::printf("slowest %s: %.2f ms (%d %s)\n", label, (worst->*size).best, worst->index,
                    presetName(worst->index));
    }
}

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [photo|-] [--no-full] [--repeat N] [--preset K[,K...]] [--memory] [--memory-stages] "
                 "[--generated WxH]\n",
                 program);
    return 1;
}

// The child's one line on stdout (the engine writes its own lines there too).
constexpr const char* memoryLineTag = "export-peak-kB:";

// The three sources the application builds of a loaded photo; each holds
// its own copy of the pixels, and the references go with this.
struct PhotoSources {
    PhotoSources(const QImage& photo, const std::string& path)
        : thumbnailPicture(photosources::thumbnailPicture(photo)),
          previewPicture(photosources::previewPicture(photo)),
          thumbnail(openSource(thumbnailPicture, path)),
          preview(openSource(previewPicture, path)),
          full(openSource(photo, path))
    {
    }
    ~PhotoSources()
    {
        for (StdImageSource* source : {thumbnail, preview, full}) {
            if (source) {
                source->releaseReference();
            }
        }
    }
    PhotoSources(const PhotoSources&) = delete;
    PhotoSources& operator=(const PhotoSources&) = delete;

    bool opened() const { return thumbnail && preview && full; }

    const QImage thumbnailPicture;
    const QImage previewPicture;
    StdImageSource* const thumbnail;
    StdImageSource* const preview;
    StdImageSource* const full;
};

// The engine started and the photo loaded with its three sources, as the
// application has them after a load.
struct LoadedPhoto {
    explicit LoadedPhoto(std::string path) : path(std::move(path)) {}

    bool load(QSize generated)
    {
        initialiseEngine();
        if (!loadPhoto(path, photo, generated)) {
            return false;
        }
        sources.emplace(photo, path);
        return sources->opened();
    }

    std::string path;
    QImage photo;
    std::optional<PhotoSources> sources;
};

// A memory row's record: a catalogue index, -1 for the default record, or
// stageRowBase + s for stage s of the estimate's table alone.
constexpr int stageRowBase = 1000;

// The first preset that runs stage s; -1 when none does.
int presetRunningStage(std::size_t s)
{
    for (int k = 0; k < presetCount; ++k) {
        if (stageMemoryCosts[s].runs(buildPreset(k))) {
            return k;
        }
    }
    return -1;
}

ProcessingSettings memoryRecord(int index)
{
    if (index >= stageRowBase) {
        const std::size_t s = std::size_t(index - stageRowBase);
        ProcessingSettings record;
        const int k = presetRunningStage(s);
        if (k >= 0) {
            stageMemoryCosts[s].takeStage(record, buildPreset(k));
        }
        return record;
    }
    return index < 0 ? ProcessingSettings() : buildPreset(index);
}

std::string memoryRowName(int index)
{
    if (index >= stageRowBase) {
        return std::string("+ ") + stageMemoryCosts[index - stageRowBase].stage;
    }
    return index < 0 ? "(default record)" : presetName(index);
}

bool validMemoryRow(int index)
{
    return (index >= -1 && index < presetCount)
           || (index >= stageRowBase && std::size_t(index - stageRowBase) < stageMemoryCostCount);
}

// In the child: the window's state for a loaded photo, then one full-size
// render of the record. Prints the peak above the start of the render (and
// the resident memory then); 1 when something fails.
int measureExportChild(const std::string& photoPath, int index, QSize generated)
{
    LoadedPhoto loaded(photoPath);
    if (!loaded.load(generated)) {
        return 1;
    }
    StdImageSource* const full = loaded.sources->full;
    int width = 0;
    int height = 0;
    full->fullDimensions(width, height, 0);
    blockpool::setLimit(blockpool::limitForPictures(width, height, 2));
    warmRenderBlocks(width, height);

    const ProcessingSettings record = memoryRecord(index);
    const std::size_t estimate = exportMemoryNeed(record, width, height, blockpool::statistics().keptBytes);
    const long before = statusKilobytes("VmRSS");
    // Checked, not assumed: the high-water mark must fall back to the
    // resident size, else the figure would carry the set-up's peak.
    const bool reset = resetPeakResident() && statusKilobytes("VmHWM") <= before + 1024;
    QImage result;
    std::vector<RunTraceEntry> steps;
    const double milliseconds = renderOnce(full, record, result, steps);
    const long peak = statusKilobytes("VmHWM");
    if (result.isNull()) {
        return 1;
    }
    std::printf("%s %ld %ld %d %d %d %.1f %016llx %ld\n", memoryLineTag, peak, before, reset ? 1 : 0, width, height,
                milliseconds, static_cast<unsigned long long>(pictureHash(result)), long(estimate / 1024));
    return 0;
}

struct MemoryRow {
    int index;
    long peak = -1;
    long before = -1;
    bool reset = false;
    double milliseconds = 0.0;
    unsigned long long hash = 0;
    // kB: what exportMemoryNeed expected the render to add.
    long estimate = -1;
};

// Runs the child for one record and reads its line; false when it failed.
bool runExportChild(const QString& program, const std::string& photoPath, QSize generated, MemoryRow& row,
                    int& width, int& height)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setProgram(program);
    child.setArguments({QString::fromStdString(photoPath.empty() ? std::string("-") : photoPath),
                        QStringLiteral("--memory-child"), QString::number(row.index), QStringLiteral("--generated"),
                        QStringLiteral("%1x%2").arg(generated.width()).arg(generated.height())});
    child.start();
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return false;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        int reset = 0;
        if (line.startsWith(memoryLineTag) &&
            std::sscanf(line.constData() + std::strlen(memoryLineTag), "%ld %ld %d %d %d %lf %llx %ld", &row.peak,
                        &row.before, &reset, &width, &height, &row.milliseconds, &row.hash, &row.estimate) == 8) {
            row.reset = reset != 0;
            return true;
        }
    }
    return false;
}

// The estimate against the render's added memory: "ok" within [1, 1.25].
const char* estimateVerdict(const MemoryRow& row)
{
    const long added = row.peak - row.before;
    if (row.estimate < added) {
        return "LOW";
    }
    return row.estimate > added + added / 4 ? "HIGH" : "ok";
}

int memoryReport(const std::string& photoPath, const std::vector<int>& indexes, QSize generated)
{
    std::vector<MemoryRow> rows;
    int width = 0;
    int height = 0;
    bool allRan = true;
    for (std::size_t n = 0; n < indexes.size(); ++n) {
        MemoryRow row;
        row.index = indexes[n];
        if (!runExportChild(QCoreApplication::applicationFilePath(), photoPath, generated, row, width, height)) {
            allRan = false;
        }
        rows.push_back(row);
        std::fprintf(stderr, "%zu/%zu %s\n", n + 1, indexes.size(), memoryRowName(row.index).c_str());
    }
    const double megabyte = 1024.0;
    std::printf("\nfull-size export of %d x %d (%s), one process per row, block pool set up and warmed\n", width,
                height, photoPath.empty() ? "generated.png" : photoPath.c_str());
    const double pixels = double(width) * double(height);
    std::printf("%3s  %-30s %8s %9s %9s %9s %6s %11s %6s %5s  %-16s\n", "#", "record", "full ms", "peak MB",
                "before MB", "added MB", "B/px", "estimate MB", "ratio", "check", "picture hash");
    const MemoryRow* heaviest = nullptr;
    int misses = 0;
    for (const MemoryRow& row : rows) {
        const std::string name = memoryRowName(row.index);
        const std::string number = row.index < 0 || row.index >= stageRowBase ? "-" : std::to_string(row.index);
        if (row.peak < 0) {
            std::printf("%3s  %-30s %8s\n", number.c_str(), name.c_str(), "failed");
            continue;
        }
        const long added = row.peak - row.before;
        const char* verdict = estimateVerdict(row);
        misses += std::strcmp(verdict, "ok") == 0 ? 0 : 1;
        std::printf("%3s  %-30s %8.0f %9.1f %9.1f %9.1f %6.1f %11.1f %6.3f %5s  %016llx%s\n", number.c_str(),
                    name.c_str(), row.milliseconds, row.peak / megabyte, row.before / megabyte, added / megabyte,
                    added * 1024.0 / pixels, row.estimate / megabyte, added > 0 ? double(row.estimate) / added : 0.0,
                    verdict, row.hash, row.reset ? "" : "  (peak not restarted: whole process)");
        if (!heaviest || row.peak > heaviest->peak) {
            heaviest = &row;
        }
    }
    if (heaviest) {
        std::printf("heaviest: %.1f MB (%s)\n", heaviest->peak / megabyte, memoryRowName(heaviest->index).c_str());
    }
    std::printf("estimates outside [added, 1.25 x added]: %d\n", misses);
    return allRan ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::string photoPath;
    bool withFull = true;
    int repeat = 3;
    std::vector<int> presets;
    for (int k = 0; k < presetCount; ++k) {
        presets.push_back(k);
    }
    bool photoGiven = false;
    bool memory = false;
    bool memoryStages = false;
    int memoryChild = -2;
    QSize generated(6000, 4000);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--memory") {
            memory = true;
        } else if (arg == "--memory-stages") {
            memoryStages = true;
        } else if (arg == "--generated" && i + 1 < argc) {
            int w = 0;
            int h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 1 || h < 1) {
                return usage(argv[0]);
            }
            generated = QSize(w, h);
        } else if (arg == "--memory-child" && i + 1 < argc) {
            memoryChild = std::atoi(argv[++i]);
            if (!validMemoryRow(memoryChild)) {
                return usage(argv[0]);
            }
        } else if (arg == "--no-full") {
            withFull = false;
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--preset" && i + 1 < argc) {
            if (!parsePresetList(argv[++i], presets)) {
                std::fprintf(stderr, "--preset wants catalogue indexes 0..%d, comma-separated\n", presetCount - 1);
                return 1;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return usage(argv[0]);
        } else if (!photoGiven) {
            photoGiven = true;
            if (arg != "-") {
                photoPath = arg;
            }
        } else {
            return usage(argv[0]);
        }
    }

    if (memoryChild >= -1) {
        return measureExportChild(photoPath, memoryChild, generated);
    }
    if (memory || memoryStages) {
        std::vector<int> indexes{-1};
        if (memoryStages) {
            for (std::size_t s = 0; s < stageMemoryCostCount; ++s) {
                indexes.push_back(stageRowBase + int(s));
            }
        } else {
            indexes.insert(indexes.end(), presets.begin(), presets.end());
        }
        return memoryReport(photoPath, indexes, generated);
    }

    // The three sources stay loaded throughout, as in the application.
    LoadedPhoto loaded(photoPath);
    if (!loaded.load(generated)) {
        return 1;
    }
    const PhotoSources& sources = *loaded.sources;
    const QImage& photo = loaded.photo;
    photoPath = loaded.path;
    StdImageSource* const thumbnail = sources.thumbnail;
    StdImageSource* const preview = sources.preview;
    StdImageSource* const full = sources.full;
    // The scales the window renders the two smaller pictures at.
    const double thumbnailScale = photosources::thumbnailScale(photo);
    const double previewScale = photosources::previewScale(photo);

    // One untimed render per size first, so that the first row does not
    // carry the process's first-touch costs alone.
    const ProcessingSettings defaults;
    render(thumbnail, defaults, 1, thumbnailScale);
    render(preview, defaults, 1, previewScale);
    if (withFull) {
        render(full, defaults, 1);
    }

    std::vector<PresetRow> rows;
    for (std::size_t n = 0; n < presets.size(); ++n) {
        const int k = presets[n];
        const ProcessingSettings record = buildPreset(k);
        PresetRow row{k, {}, {}, {}, withFull, -1, -1};
        // The peak of this preset's renders, above what is loaded already.
        row.residentBefore = statusKilobytes("VmRSS");
        const bool peakReset = resetPeakResident();
        row.thumbnail = render(thumbnail, record, repeat, thumbnailScale);
        row.preview = render(preview, record, repeat, previewScale);
        if (withFull) {
            row.full = render(full, record, repeat);
        }
        row.peak = peakReset ? statusKilobytes("VmHWM") : -1;
        rows.push_back(row);
        // Progress goes to stderr: the engine writes its own lines on stdout.
        std::fprintf(stderr, "%zu/%zu %s\n", n + 1, presets.size(), presetName(k));
    }


    std::printf("\nphoto %d x %d (%s); thumbnail %d x %d, preview %d x %d; best of %d run(s) per size%s\n",
                photo.width(), photo.height(), photoPath.c_str(), sources.thumbnailPicture.width(), sources.thumbnailPicture.height(),
                sources.previewPicture.width(), sources.previewPicture.height(), repeat, withFull ? "" : "; full size skipped");
    if (rows.empty() || rows[0].peak < 0) {
        std::printf("(the kernel did not restart the resident peak: no memory columns)\n");
    }
    printTable(rows);
    printSlowest("thumbnail", rows, &PresetRow::thumbnail);
    printSlowest("preview", rows, &PresetRow::preview);
    if (withFull) {
        printSlowest("full size", rows, &PresetRow::full);
    }

    const bool anyFailed = std::any_of(rows.begin(), rows.end(), [](const PresetRow& row) {
        return row.thumbnail.failed || row.preview.failed || (row.fullRendered && row.full.failed);
    });
    return anyFailed ? 2 : 0;
}
