// Runs one processing job the way the application does: a ProcessImaging
// thread whose signal reaches a receiver on this thread by a queued
// connection, waited for in an event loop.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include "kxengine/pipeline/processimaging.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"

namespace rendertest {

// The receiving side of the queued signal needs an application object.
inline void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "render-test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

struct Outcome {
    std::vector<QImage> pictures;  // every emission, in order
    std::vector<QString> statuses; // every status emission, in order
    std::vector<kxengine::RunTraceEntry> trace;
    bool finishedInTime = false;
};

// Starts a thread for job, waits for it to finish and for its queued events.
inline Outcome runJob(kxengine::ProcessingJobImpl* job)
{
    ensureApplication();
    Outcome outcome;
    kxengine::ProcessImaging thread(job);
    QObject receiver;
    QEventLoop loop;
    QObject::connect(&thread, &kxengine::ProcessImaging::emitResultImage, &receiver,
                     [&outcome](QImage image) { outcome.pictures.push_back(image); });
    QObject::connect(&thread, &kxengine::ProcessImaging::emitRenderStatus, &receiver,
                     [&outcome](const QString& status) { outcome.statuses.push_back(status); });
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    outcome.finishedInTime = thread.wait(60000);
    // Events posted just before the end are delivered here.
    QCoreApplication::processEvents();
    outcome.trace = thread.trace;
    return outcome;
}

// Renders picture (as "photo.png") with record through a whole job at scale
// (the job's); the empty picture when no source opens or the job emits other
// than one.
inline QImage renderPicture(const QImage& picture, const kxengine::ProcessingSettings& record,
                            bool earlyResize = true, double scale = 1.0)
{
    QImage copy = picture;
    int error = -1;
    kxengine::StdImageSource* source = kxengine::openImageSource(&copy, "photo.png", false, &error);
    if (!source) {
        return QImage();
    }
    const Outcome outcome = runJob(new kxengine::ProcessingJobImpl(source, record, earlyResize, scale));
    source->releaseReference();
    return outcome.pictures.size() == 1 ? outcome.pictures[0] : QImage();
}

// The largest difference of one channel between two pictures of one size.
inline int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace rendertest
