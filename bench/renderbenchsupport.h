// What the render benchmark programs share: the generated test photo, image
// sources made the way the application makes them, one job per render run
// through ProcessImaging as the application runs it, and the peak resident
// memory of the process (Linux /proc) and a hash of a rendered picture.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QSize>

#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/processimaging.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "tests/support/processstatus.h"

namespace renderbench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in kB, or -1.
inline long statusKilobytes(const char* field)
{
    return processstatus::statusValue(field);
}

using processstatus::resetPeakResident;

// Smooth colour gradients with fine detail, so that every tool has work.
inline QImage generatedPhoto(int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        const double v = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const int detail = ((x * 13) ^ (y * 7)) & 15;
            const int r = static_cast<int>(30 + 180 * u) + detail;
            const int g = static_cast<int>(40 + 150 * v) + detail;
            const int b = static_cast<int>(60 + 120 * (1.0 - u) * v) + (detail >> 1);
            row[x] = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
        }
    }
    return photo;
}

// The photo at path, or a generated one of the given size (path then
// "generated.png") when path is empty; false, with a line on stderr, when
// the file cannot be read.
inline bool loadPhoto(std::string& path, QImage& photo, QSize generated = QSize(6000, 4000))
{
    if (path.empty()) {
        photo = generatedPhoto(generated.width(), generated.height());
        path = "generated.png";
    } else if (!photo.load(QString::fromStdString(path))) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

// A source over a copy of picture, or null (with the loader's code on
// stderr) when the loader refuses it.
inline kxengine::StdImageSource* openSource(const QImage& picture, const std::string& path)
{
    QImage copy = picture;
    int error = 0;
    kxengine::StdImageSource* source = kxengine::openImageSource(&copy, path, false, &error);
    if (!source) {
        std::fprintf(stderr, "cannot make an image source (code %d)\n", error);
    }
    return source;
}

// One job on source, run as the application runs it; the wall time from
// building the job to the end of the thread. result is the emitted picture
// (null when the render failed). scale is the job's (how many times larger
// the photo is than source's picture).
inline double renderOnce(kxengine::StdImageSource* source, const kxengine::ProcessingSettings& record,
                         QImage& result, std::vector<kxengine::RunTraceEntry>& trace, double scale = 1.0)
{
    const Clock::time_point start = Clock::now();
    auto* job = new kxengine::ProcessingJobImpl(source, record, true, scale);
    kxengine::ProcessImaging thread(job);
    // Direct: the picture is written on the worker and read after wait().
    QObject::connect(&thread, &kxengine::ProcessImaging::emitResultImage,
                     [&result](QImage image) { result = image; });
    thread.start();
    thread.wait();
    const double elapsed = millisecondsSince(start);
    trace = thread.trace;
    return elapsed;
}

// FNV-1a 64 over the size and the rows, so that two builds' pictures can be
// compared from their reports.
inline std::uint64_t pictureHash(const QImage& picture)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto add = [&h](const uchar* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            h = (h ^ bytes[i]) * 0x100000001b3ull;
        }
    };
    const int size[2] = {picture.width(), picture.height()};
    add(reinterpret_cast<const uchar*>(size), sizeof size);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * (picture.depth() / 8);
    for (int y = 0; y < picture.height(); ++y) {
        add(picture.constScanLine(y), rowBytes);
    }
    return h;
}

// Reads and writes three float planes of width x height once; the best of a
// few passes, with the pages touched beforehand.
inline double planeCopyMilliseconds(int width, int height)
{
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<float> source(3 * n);
    std::vector<float> target(3 * n, 0.f);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<float>(i & 65535);
    }
    double best = 1e300;
    for (int pass = 0; pass < 3; ++pass) {
        const Clock::time_point start = Clock::now();
        for (int plane = 0; plane < 3; ++plane) {
            std::memcpy(&target[plane * n], &source[plane * n], n * sizeof(float));
        }
        best = std::min(best, millisecondsSince(start));
    }
    // Keeps the copy from being dropped.
    if (target[n / 2] < 0.f) {
        std::puts("");
    }
    return best;
}

struct Timing {
    double best = 1e300;
    double mean = 0.0;
    // The first run, and the mean of the runs after it (0 with one run).
    double first = 0.0;
    double laterMean = 0.0;
    QSize size;
    // Some run emitted a null picture.
    bool failed = false;
    // The steps of the fastest run, and of the first.
    std::vector<kxengine::RunTraceEntry> steps;
    std::vector<kxengine::RunTraceEntry> firstSteps;
};

// repeat runs of one job each (at scale, as renderOnce); the best and the
// mean wall time.
inline Timing render(kxengine::StdImageSource* source, const kxengine::ProcessingSettings& record, int repeat,
                     double scale = 1.0)
{
    Timing t;
    for (int i = 0; i < repeat; ++i) {
        QImage result;
        std::vector<kxengine::RunTraceEntry> steps;
        const double ms = renderOnce(source, record, result, steps, scale);
        if (result.isNull()) {
            t.failed = true;
        } else {
            t.size = result.size();
        }
        if (ms < t.best) {
            t.best = ms;
            t.steps = steps;
        }
        t.mean += ms / repeat;
        if (i == 0) {
            t.first = ms;
            t.firstSteps = steps;
        } else {
            t.laterMean += ms / (repeat - 1);
        }
    }
    return t;
}

} // namespace renderbench
