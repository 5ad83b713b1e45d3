// How faithfully the preview and the thumbnails show what the export will
// be. For each photo and record (the default record and the presets) a child
// process opens the photo in the main window as a user does, clicks the
// record in the preset list, keeps the preview the window renders and the
// thumbnail of its chain, then exports through the window's own export (the
// file write replaced by keeping the picture). The export is shrunk to the
// preview's and to the thumbnail's grid by an exact area average and
// compared; see picturefidelity.h for the measures.
//
//   bench_preview_fidelity PHOTO... [--preset NAME[,NAME...]] [--jobs N] [--repeat N]
//   bench_preview_fidelity PHOTO... --time-only [--preset ...] [--repeat N] [--rounds N] [--against BINARY]
//
// --preset keeps the listed records: catalogue names (any case), indexes, or
// "default". --jobs runs that many children at once (default 4; one thread
// per render, a 24 MP export of the heaviest preset needs about 1.5 GB).
// --repeat renders each preview that many times, the median is reported
// (default 3). --time-only skips the export and the comparison: one child
// per photo and round opens the photo (the thumbnail chain timed from the
// load call to the last thumbnail) and renders every record's preview
// --repeat times; --against BINARY runs the same children of another build
// of this bench in turn with this one's (ABBA order over --rounds rounds,
// default 4) and prints the median of each and their ratio.
// The default record has no preset thumbnail; its thumbnail is a job run
// directly on the window's thumbnail source (no tool of it reaches across
// pixels, so the job path cannot matter there).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include "app/mainwindow.h"
#include "app/presetcatalogue.h"
#include "bench/picturefidelity.h"
#include "bench/renderbenchsupport.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/pipeline/processimaging.h"

using namespace picturefidelity;
using renderbench::Clock;
using renderbench::millisecondsSince;

namespace {

constexpr int defaultRecord = -1;
constexpr const char* rowTag = "fidelity-row:";
constexpr const char* thumbnailTimingTag = "timing-thumbnails:";
constexpr const char* previewTimingTag = "timing-preview:";

const char* recordName(int record) { return record == defaultRecord ? "(default record)" : presetName(record); }

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// "NAME[,NAME...]" of catalogue names (any case), indexes or "default".
bool parseRecords(const std::string& text, std::vector<int>& records)
{
    std::vector<int> parsed;
    for (const QString& part : QString::fromStdString(text).split(QLatin1Char(','))) {
        bool number = false;
        const int k = part.toInt(&number);
        if (number && k >= defaultRecord && k < presetCount) {
            parsed.push_back(k);
            continue;
        }
        if (part.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) {
            parsed.push_back(defaultRecord);
            continue;
        }
        int found = -2;
        for (int p = 0; p < presetCount; ++p) {
            if (part.compare(QLatin1String(presetName(p)), Qt::CaseInsensitive) == 0) {
                found = p;
            }
        }
        if (found < defaultRecord) {
            std::fprintf(stderr, "no record named %s\n", qPrintable(part));
            return false;
        }
        parsed.push_back(found);
    }
    records = parsed;
    return !records.empty();
}

std::string joinRecords(const std::vector<int>& records)
{
    std::string text;
    for (int r : records) {
        text += (text.empty() ? "" : ",") + std::to_string(r);
    }
    return text;
}

// Serves the window's queued results for a while.
void serveFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    } while (timer.elapsed() < milliseconds);
}

// The main window as a user has it, with the three hooks a bench needs: no
// box is shown, the export's picture is kept instead of written, and every
// render thread's wall time (start to end of the thread) is noted.
class Harness {
public:
    Harness()
    {
        window.runMessageBox = [](QMessageBox&) { return int(QMessageBox::Ok); };
        window.writeExportFile = [this](const QImage& picture, const QString&, QString*) {
            const std::lock_guard<std::mutex> lock(mutex);
            exported = picture;
            return true;
        };
        window.startThread = [this](QThread& thread) {
            if (qobject_cast<kxengine::ProcessImaging*>(&thread)) {
                const auto start = std::make_shared<Clock::time_point>(Clock::now());
                QObject::connect(
                    &thread, &QThread::finished, &thread,
                    [this, start] {
                        const std::lock_guard<std::mutex> lock(mutex);
                        renderMs.push_back(millisecondsSince(*start));
                    },
                    Qt::DirectConnection);
            }
            thread.start();
        };
        window.show();
        serveFor(50);
    }

    // Opens the photo and waits for its thumbnail chain; the time from the
    // load call to the last thumbnail, 0 when the photo did not open.
    double open(const QString& path)
    {
        takeRenderTimes();
        const Clock::time_point start = Clock::now();
        window.loadImage(QImage(), path);
        if (window.loadedImagePath().isEmpty()) {
            return 0.0;
        }
        while (window.thumbnailCount() < presetCount) {
            serveFor(1);
            giveUpAfterDeadline(start, "the thumbnails");
        }
        const double ms = millisecondsSince(start);
        settle();
        return ms;
    }

    // Clicks record in the preset list (the default record: a click on no
    // row) and waits for its preview.
    QImage preview(int record)
    {
        auto* list = window.findChild<QListWidget*>(QStringLiteral("listWidget"));
        if (!list) {
            return QImage();
        }
        const QModelIndex row = record == defaultRecord ? QModelIndex() : list->model()->index(record, 0);
        takeRenderTimes();
        emit list->clicked(row);
        settle();
        return window.lastPreviewResult();
    }

    // Exports what the last click chose, as the export button does.
    QImage exportPicture()
    {
        takeRenderTimes();
        window.exportTo(QDir::temp().filePath(QStringLiteral("lumivex-fidelity-bench.png")));
        settle();
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(exported, QImage());
    }

    // The wall times of the render threads that ended since the last call.
    std::vector<double> takeRenderTimes()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(renderMs, {});
    }

    MainWindow window;

private:
    // A render that never ends would hold the whole run: the child gives up.
    static void giveUpAfterDeadline(Clock::time_point start, const char* what)
    {
        if (millisecondsSince(start) > 15 * 60 * 1000.0) {
            std::fprintf(stderr, "%s did not arrive within 15 minutes\n", what);
            std::_Exit(3);
        }
    }

    void settle()
    {
        const Clock::time_point start = Clock::now();
        for (;;) {
            serveFor(1);
            giveUpAfterDeadline(start, "the renders");
            if (!window.previewRenderScheduled() && window.runningJobCount() == 0 && window.runningWriteCount() == 0) {
                serveFor(2);
                if (!window.previewRenderScheduled() && window.runningJobCount() == 0 &&
                    window.runningWriteCount() == 0) {
                    return;
                }
            }
        }
    }

    std::mutex mutex;
    QImage exported;
    std::vector<double> renderMs;
};

// Where the thumbnail sits in the photo scaled as the window scales it for
// the thumbnail: the scaled size and the 184 x 100 cut's corner.
struct ThumbnailCut {
    QSize scaled;
    QPoint corner;
};

// The window's thumbnail picture: scaled smoothly to the thumbnail's height
// (a wider photo) or width, the middle kept. The very long strips the window
// first narrows are refused here.
bool thumbnailCut(const QImage& upright, ThumbnailCut& cut)
{
    const double r = static_cast<double>(upright.width()) / upright.height();
    const double aspect = MainWindow::thumbnailAspect;
    if (r > 4.0 * aspect || r < aspect / 4.0) {
        return false;
    }
    // The toolkit's own rounding of the scaled size.
    const QImage scaled = r > aspect ? upright.scaledToHeight(MainWindow::thumbnailHeight, Qt::SmoothTransformation)
                                     : upright.scaledToWidth(MainWindow::thumbnailWidth, Qt::SmoothTransformation);
    cut.scaled = scaled.size();
    cut.corner = QPoint((scaled.width() - MainWindow::thumbnailWidth) / 2,
                        (scaled.height() - MainWindow::thumbnailHeight) / 2);
    return true;
}

int fidelityChild(const QString& photo, int record, int repeat)
{
    Harness harness;
    if (harness.open(photo) <= 0.0) {
        std::fprintf(stderr, "the window did not open %s\n", qPrintable(photo));
        return 1;
    }
    const std::vector<double> thumbnailTimes = harness.takeRenderTimes();
    ThumbnailCut cut;
    if (!thumbnailCut(harness.window.loadedImage(), cut)) {
        std::fprintf(stderr, "the photo's shape is one whose thumbnail the bench does not follow\n");
        return 1;
    }
    QImage thumbnail;
    double thumbnailMs = 0.0;
    if (record == defaultRecord) {
        std::vector<kxengine::RunTraceEntry> steps;
        thumbnailMs = renderbench::renderOnce(thumbnailSource, kxengine::ProcessingSettings(), thumbnail, steps);
    } else {
        thumbnail = harness.window.receivedThumbnails().value(record);
        thumbnailMs = record < int(thumbnailTimes.size()) ? thumbnailTimes[record] : 0.0;
    }

    QImage preview;
    std::vector<double> previewTimes;
    for (int i = 0; i < repeat; ++i) {
        preview = harness.preview(record);
        const std::vector<double> times = harness.takeRenderTimes();
        previewTimes.insert(previewTimes.end(), times.begin(), times.end());
    }
    const QImage exported = harness.exportPicture();
    const std::vector<double> exportTimes = harness.takeRenderTimes();
    if (preview.isNull() || thumbnail.isNull() || exported.isNull()) {
        std::fprintf(stderr, "a render failed (preview %d, thumbnail %d, export %d)\n", preview.isNull(),
                     thumbnail.isNull(), exported.isNull());
        return 1;
    }

    const Difference previewGap = compare(planeOf(preview), areaAverage(exported, preview.width(), preview.height()));
    const Plane scaled = areaAverage(exported, cut.scaled.width(), cut.scaled.height());
    const Difference thumbnailGap =
        compare(planeOf(thumbnail), picturefidelity::cut(scaled, cut.corner.x(), cut.corner.y(), thumbnail.width(),
                                                         thumbnail.height()));
    std::printf("%s %d %d %d %d %d %d %d %d %d %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %.2f %.1f %016llx\n",
                rowTag, record, exported.width(), exported.height(), preview.width(), preview.height(),
                thumbnail.width(), thumbnail.height(), cut.scaled.width(), cut.scaled.height(), previewGap.mean,
                previewGap.percentile99, previewGap.contrastDifference, previewGap.smallContrast,
                previewGap.exportContrast, thumbnailGap.mean, thumbnailGap.percentile99,
                thumbnailGap.contrastDifference, thumbnailGap.smallContrast, thumbnailGap.exportContrast,
                median(previewTimes), thumbnailMs, exportTimes.empty() ? 0.0 : exportTimes.back(),
                static_cast<unsigned long long>(renderbench::pictureHash(exported)));
    return 0;
}

int timingChild(const QString& photo, const std::vector<int>& records, int repeat)
{
    Harness harness;
    const double chainMs = harness.open(photo);
    if (chainMs <= 0.0) {
        std::fprintf(stderr, "the window did not open %s\n", qPrintable(photo));
        return 1;
    }
    const std::vector<double> thumbnailTimes = harness.takeRenderTimes();
    double sum = 0.0;
    // The chain's renders only (the load renders nothing else).
    for (double ms : thumbnailTimes) {
        sum += ms;
    }
    std::printf("%s %.2f %.2f\n", thumbnailTimingTag, chainMs, sum);
    // One untimed preview first: the first render of a process pays for
    // touching its memory.
    harness.preview(defaultRecord);
    harness.takeRenderTimes();
    for (int i = 0; i < repeat; ++i) {
        for (int record : records) {
            harness.preview(record);
            for (double ms : harness.takeRenderTimes()) {
                std::printf("%s %d %.3f\n", previewTimingTag, record, ms);
            }
        }
    }
    return 0;
}

struct Task {
    QString program;
    QStringList arguments;
    QString label;
    QByteArray output;
    bool ok = false;
};

// Runs the tasks, at most jobs at once; each keeps its standard output.
void runTasks(std::vector<Task>& tasks, int jobs)
{
    std::vector<std::pair<std::size_t, std::unique_ptr<QProcess>>> running;
    std::size_t next = 0;
    std::size_t done = 0;
    while (done < tasks.size()) {
        while (next < tasks.size() && static_cast<int>(running.size()) < jobs) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::SeparateChannels);
            process->start(tasks[next].program, tasks[next].arguments);
            running.emplace_back(next++, std::move(process));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (auto it = running.begin(); it != running.end();) {
            QProcess& p = *it->second;
            p.waitForFinished(10);
            if (p.state() != QProcess::NotRunning) {
                ++it;
                continue;
            }
            Task& task = tasks[it->first];
            task.output = p.readAllStandardOutput();
            task.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            ++done;
            std::fprintf(stderr, "%zu/%zu %s%s\n", done, tasks.size(), qPrintable(task.label),
                         task.ok ? "" : " FAILED");
            if (!task.ok) {
                std::fprintf(stderr, "%s\n", p.readAllStandardError().right(2000).constData());
            }
            it = running.erase(it);
        }
    }
}

struct Row {
    int record = 0;
    int exportWidth = 0, exportHeight = 0, previewWidth = 0, previewHeight = 0;
    int thumbnailWidth = 0, thumbnailHeight = 0, scaledWidth = 0, scaledHeight = 0;
    Difference preview;
    Difference thumbnail;
    double previewMs = 0.0, thumbnailMs = 0.0, exportMs = 0.0;
    unsigned long long hash = 0;
};

bool parseRow(const QByteArray& output, Row& row)
{
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith(rowTag)) {
            continue;
        }
        Difference& p = row.preview;
        Difference& t = row.thumbnail;
        const int n = std::sscanf(line.constData() + std::strlen(rowTag),
                                  "%d %d %d %d %d %d %d %d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %llx",
                                  &row.record, &row.exportWidth, &row.exportHeight, &row.previewWidth,
                                  &row.previewHeight, &row.thumbnailWidth, &row.thumbnailHeight, &row.scaledWidth,
                                  &row.scaledHeight, &p.mean, &p.percentile99, &p.contrastDifference,
                                  &p.smallContrast, &p.exportContrast, &t.mean, &t.percentile99,
                                  &t.contrastDifference, &t.smallContrast, &t.exportContrast, &row.previewMs,
                                  &row.thumbnailMs, &row.exportMs, &row.hash);
        return n == 23;
    }
    return false;
}

void printFidelityTable(const QString& photo, const std::vector<Row>& rows, const std::vector<int>& failed,
                        int repeat)
{
    std::printf("\n### %s", qPrintable(QFileInfo(photo).fileName()));
    if (!rows.empty()) {
        const Row& r = rows.front();
        std::printf(": photo %d x %d, preview %d x %d, thumbnail %d x %d (cut from %d x %d)", r.exportWidth,
                    r.exportHeight, r.previewWidth, r.previewHeight, r.thumbnailWidth, r.thumbnailHeight,
                    r.scaledWidth, r.scaledHeight);
    }
    std::printf("\n\n");
    std::printf("| record | preview mean | p99 | LC diff | LC preview / export | thumb mean | p99 | LC diff | "
                "LC thumb / export | preview ms | thumb ms | export ms | export hash |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        std::printf("| %s | %.2f | %.0f | %.2f | %.1f / %.1f | %.2f | %.0f | %.2f | %.1f / %.1f | %.0f | %.1f | %.0f | "
                    "%016llx |\n",
                    recordName(r.record), r.preview.mean, r.preview.percentile99, r.preview.contrastDifference,
                    r.preview.smallContrast, r.preview.exportContrast, r.thumbnail.mean, r.thumbnail.percentile99,
                    r.thumbnail.contrastDifference, r.thumbnail.smallContrast, r.thumbnail.exportContrast,
                    r.previewMs, r.thumbnailMs, r.exportMs, r.hash);
    }
    for (int record : failed) {
        std::printf("| %s | failed |\n", recordName(record));
    }
    std::printf("\nmean, p99: of |small render - export shrunk to its grid by exact area average| over R, G, B "
                "(0..255). LC: local contrast, the standard deviation of luma (0.2126 R + 0.7152 G + 0.0722 B) "
                "in a %d x %d window, mean over the picture; LC diff: mean over the pixels of |LC small - LC "
                "shrunk export|. preview ms: median of %d renders; thumb ms: one render in the window's chain "
                "(the default record's: a direct job); times taken with other children running.\n",
                contrastWindow, contrastWindow, repeat);
}

int fidelityReport(const QStringList& photos, const std::vector<int>& records, int jobs, int repeat)
{
    std::vector<Task> tasks;
    for (const QString& photo : photos) {
        for (int record : records) {
            Task task;
            task.program = QCoreApplication::applicationFilePath();
            task.arguments = QStringList{QStringLiteral("--fidelity-child"), photo, QString::number(record),
                                          QString::number(repeat)};
            task.label = QFileInfo(photo).fileName() + QLatin1Char(' ') + QLatin1String(recordName(record));
            tasks.push_back(task);
        }
    }
    runTasks(tasks, jobs);
    bool allRan = true;
    std::size_t t = 0;
    for (const QString& photo : photos) {
        std::vector<Row> rows;
        std::vector<int> failed;
        for (int record : records) {
            Row row;
            if (tasks[t].ok && parseRow(tasks[t].output, row)) {
                rows.push_back(row);
            } else {
                failed.push_back(record);
                allRan = false;
            }
            ++t;
        }
        printFidelityTable(photo, rows, failed, repeat);
    }
    return allRan ? 0 : 2;
}

// The samples of one binary's timing children.
struct Samples {
    std::vector<double> chain;
    std::vector<double> thumbnailSum;
    std::map<int, std::vector<double>> preview;
};

void readSamples(const QByteArray& output, Samples& samples)
{
    for (const QByteArray& line : output.split('\n')) {
        double a = 0.0;
        double b = 0.0;
        int record = 0;
        if (line.startsWith(thumbnailTimingTag) &&
            std::sscanf(line.constData() + std::strlen(thumbnailTimingTag), "%lf %lf", &a, &b) == 2) {
            samples.chain.push_back(a);
            samples.thumbnailSum.push_back(b);
        } else if (line.startsWith(previewTimingTag) &&
                   std::sscanf(line.constData() + std::strlen(previewTimingTag), "%d %lf", &record, &a) == 2) {
            samples.preview[record].push_back(a);
        }
    }
}

int timingReport(const QStringList& photos, const std::vector<int>& records, int repeat, int rounds,
                 const QString& against)
{
    const QStringList programs = against.isEmpty()
                                     ? QStringList{QCoreApplication::applicationFilePath()}
                                     : QStringList{QCoreApplication::applicationFilePath(), against};
    bool allRan = true;
    for (const QString& photo : photos) {
        std::vector<Samples> samples(programs.size());
        for (int round = 0; round < rounds; ++round) {
            // ABBA: neither build always runs first.
            for (int k = 0; k < programs.size(); ++k) {
                const int which = (round % 2 == 0) ? k : programs.size() - 1 - k;
                std::vector<Task> one(1);
                one[0].program = programs[which];
                one[0].arguments = QStringList{QStringLiteral("--timing-child"), photo,
                                                QString::fromStdString(joinRecords(records)), QString::number(repeat)};
                one[0].label = QStringLiteral("round %1 %2").arg(round + 1).arg(QFileInfo(programs[which]).filePath());
                runTasks(one, 1);
                allRan = allRan && one[0].ok;
                readSamples(one[0].output, samples[which]);
            }
        }
        std::printf("\n### timing, %s: medians over %d round(s) x %d render(s), one child at a time\n",
                    qPrintable(QFileInfo(photo).fileName()), rounds, repeat);
        for (int k = 0; k < programs.size(); ++k) {
            std::printf("%s: %s\n", k == 0 ? "this" : "against", qPrintable(programs[k]));
        }
        std::printf("\n| record | preview ms |%s\n|---|---|%s\n", programs.size() > 1 ? " against ms | ratio |" : "",
                    programs.size() > 1 ? "---|---|" : "");
        const auto line = [&](const char* name, const std::vector<double>& mine, const std::vector<double>* other) {
            std::printf("| %s | %.1f |", name, median(mine));
            if (other) {
                const double theirs = median(*other);
                std::printf(" %.1f | %.3f |", theirs, theirs > 0.0 ? median(mine) / theirs : 0.0);
            }
            std::printf("\n");
        };
        for (int record : records) {
            line(recordName(record), samples[0].preview[record], programs.size() > 1 ? &samples[1].preview[record] : nullptr);
        }
        line("load to the 25th thumbnail", samples[0].chain, programs.size() > 1 ? &samples[1].chain : nullptr);
        line("25 thumbnail renders, sum", samples[0].thumbnailSum,
             programs.size() > 1 ? &samples[1].thumbnailSum : nullptr);
        std::printf("\nratio: this / against.\n");
    }
    return allRan ? 0 : 2;
}

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s PHOTO... [--preset NAME[,NAME...]] [--jobs N] [--repeat N]\n"
                 "       %s PHOTO... --time-only [--preset ...] [--repeat N] [--rounds N] [--against BINARY]\n",
                 program, program);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--fidelity-child") == 0) {
        kxengine::initialiseEngine();
        return fidelityChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::max(1, std::atoi(argv[4])));
    }
    if (argc == 5 && std::strcmp(argv[1], "--timing-child") == 0) {
        std::vector<int> records;
        if (!parseRecords(argv[3], records)) {
            return 1;
        }
        kxengine::initialiseEngine();
        return timingChild(QString::fromLocal8Bit(argv[2]), records, std::max(1, std::atoi(argv[4])));
    }

    QStringList photos;
    std::vector<int> records{defaultRecord};
    for (int k = 0; k < presetCount; ++k) {
        records.push_back(k);
    }
    int jobs = 4;
    int repeat = 3;
    int rounds = 0;
    bool timeOnly = false;
    QString against;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--preset" && hasValue) {
            if (!parseRecords(argv[++i], records)) {
                return usage(argv[0]);
            }
        } else if (arg == "--jobs" && hasValue) {
            jobs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--repeat" && hasValue) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--rounds" && hasValue) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--against" && hasValue) {
            against = QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath();
        } else if (arg == "--time-only") {
            timeOnly = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage(argv[0]);
        } else {
            photos.append(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
        }
    }
    if (photos.isEmpty()) {
        return usage(argv[0]);
    }
    if (timeOnly) {
        return timingReport(photos, records, repeat, rounds > 0 ? rounds : (against.isEmpty() ? 1 : 4), against);
    }
    return fidelityReport(photos, records, jobs, repeat);
}
