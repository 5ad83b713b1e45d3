// The window's render jobs: overlapping previews (only the newest request's
// picture is shown, the busy indicator waits for it), a failed preview that
// keeps the last picture, a picture that could not be denoised, the wait
// for running jobs at exit, threads the system cannot start, and a flood of
// requests that keeps threads and memory bounded.
#include "mainwindowtestsupport.h"

#include <QListWidget>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "app/jobsequence.h"
#include "kxengine/core/fftwplans.h"
#include "kxengine/sources/stdimagesource.h"
#include "support/processstatus.h"

using kxengine::currentSettings;
using namespace mainwindowtest;

TEST(JobSequenceTest, OnlyTheNewestPendingTicketCounts)
{
    JobSequence requests;
    EXPECT_FALSE(requests.pending());
    const JobSequence::Ticket first = requests.start();
    const JobSequence::Ticket second = requests.start();
    EXPECT_TRUE(requests.pending());
    EXPECT_FALSE(requests.finish(first)) << "superseded";
    EXPECT_TRUE(requests.pending());
    EXPECT_TRUE(requests.finish(second));
    EXPECT_FALSE(requests.pending());
    EXPECT_FALSE(requests.finish(second)) << "a ticket counts once";
    EXPECT_FALSE(requests.finish(first)) << "late and older";

    const JobSequence::Ticket withdrawn = requests.start();
    requests.invalidate();
    EXPECT_FALSE(requests.pending());
    EXPECT_FALSE(requests.finish(withdrawn));
    EXPECT_TRUE(requests.finish(requests.start()));
}

TEST_F(MainWindowTest, OverlappingPreviewsShowOnlyTheNewestRequest)
{
    loadPhoto(300, 200);
    ASSERT_TRUE(settle());

    dragSlider("exposure_compensationSlider", 800);
    const quint64 older = window->newestPreviewRequest();
    const kxengine::ProcessingSettings olderRecord = currentSettings;
    dragSlider("exposure_compensationSlider", 300);
    const quint64 newest = window->newestPreviewRequest();
    const kxengine::ProcessingSettings newestRecord = currentSettings;
    ASSERT_NE(older, newest);
    EXPECT_TRUE(busy());

    // Both renders end; their results are queued in whatever order they
    // finished. An older result handed in first must change nothing.
    window->waitForRunningJobs();
    const QImage marker = makePhoto(300, 200, 99);
    window->onPreviewResult(older, marker);
    EXPECT_TRUE(window->lastPreviewResult().isNull());
    EXPECT_TRUE(busy()) << "the newest request is still awaited";

    ASSERT_TRUE(settle());
    EXPECT_FALSE(busy());
    const QImage expected = renderLikeAJob(previewSource, newestRecord);
    ASSERT_NE(expected, renderLikeAJob(previewSource, olderRecord)) << "the two requests must look different";
    EXPECT_EQ(window->lastPreviewResult(), expected);
    EXPECT_EQ(widget<PixLabel>(*window, "image_label")->currentPicture().toImage().convertToFormat(QImage::Format_RGB888),
              expected);

    // The older request's result arriving after the newest is dropped too.
    window->onPreviewResult(older, marker);
    EXPECT_EQ(window->lastPreviewResult(), expected);
    EXPECT_FALSE(busy());
}

TEST_F(MainWindowTest, FailedPreviewKeepsThePreviousPictureAndSaysSo)
{
    loadPhoto(300, 200);
    dragSlider("exposure_contrastSlider", 30);
    ASSERT_TRUE(settle());
    const QImage good = window->lastPreviewResult();
    ASSERT_FALSE(good.isNull());
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());

    dragSlider("exposure_contrastSlider", 60);
    // The newest request's render fails: it arrives as a null picture.
    window->onPreviewResult(window->newestPreviewRequest(), QImage());
    EXPECT_FALSE(busy());
    EXPECT_EQ(window->lastPreviewResult(), good);
    auto* single = widget<PixLabel>(*window, "image_label");
    auto* after = widget<PixLabel>(*window, "filter_image");
    EXPECT_EQ(single->currentPicture().toImage().convertToFormat(QImage::Format_RGB888), good);
    EXPECT_EQ(after->currentPicture().toImage().convertToFormat(QImage::Format_RGB888), good);
    EXPECT_FALSE(window->statusBar()->currentMessage().isEmpty());

    // The real render of that request, still on its way, no longer counts.
    ASSERT_TRUE(settle());
    EXPECT_EQ(window->lastPreviewResult(), good);

    // The next good result clears the message.
    dragSlider("exposure_contrastSlider", 10);
    ASSERT_TRUE(settle());
    EXPECT_NE(window->lastPreviewResult(), good);
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

TEST_F(MainWindowTest, APreviewThatCouldNotBeDenoisedSaysSo)
{
    loadPhoto(300, 200);
    ASSERT_TRUE(settle());
    currentSettings.noiseReduction.Enabled = true;
    currentSettings.noiseReduction.Luma = 30.0;
    // The noise reduction's DCT buffers cannot be had: the picture comes,
    // not denoised, and the status bar says so.
    const std::size_t saved = kxengine::FftwFloatBuffer::sizeLimit();
    kxengine::FftwFloatBuffer::setSizeLimit(1024);
    dragSlider("exposure_contrastSlider", 30);
    const bool settled = settle();
    kxengine::FftwFloatBuffer::setSizeLimit(saved);
    ASSERT_TRUE(settled);
    EXPECT_FALSE(window->lastPreviewResult().isNull());
    EXPECT_EQ(window->statusBar()->currentMessage(), QString("Output is not denoised!"));

    dragSlider("exposure_contrastSlider", 10);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

TEST_F(MainWindowTest, ClearingThePhotoDropsItsPendingPreview)
{
    loadPhoto(300, 200);
    dragSlider("exposure_lightnessSlider", 40);
    EXPECT_TRUE(busy());
    window->findChild<QAbstractButton*>("btn_Clear")->click();
    EXPECT_FALSE(busy());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(window->lastPreviewResult().isNull());
    EXPECT_TRUE(widget<PixLabel>(*window, "image_label")->currentPicture().isNull());
    EXPECT_EQ(window->thumbnailCount(), 0);
}

TEST_F(MainWindowTest, DestroyingTheWindowWaitsForItsRunningJobs)
{
    loadPhoto(400, 300);
    dragSlider("exposure_compensationSlider", 700);
    window->exportTo(folder.filePath("late.png"));
    EXPECT_GT(window->runningJobCount(), 0);
    // A thread destroyed while it runs aborts the process; a render that
    // outlived the window would find the engine gone.
    window.reset();
    EXPECT_EQ(previewSource, nullptr);
    EXPECT_EQ(fullSizeSource, nullptr);
    EXPECT_EQ(thumbnailSource, nullptr);
    serveEvents();
}

TEST_F(MainWindowTest, AtQuitNoJobRunsAndNoneStarts)
{
    loadPhoto(300, 200);
    dragSlider("exposure_compensationSlider", 700);
    ASSERT_GT(window->runningJobCount(), 0);
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "prepareForExit", Qt::DirectConnection));
    EXPECT_EQ(window->runningJobCount(), 0);

    serveEvents();
    dragSlider("exposure_compensationSlider", 900);
    EXPECT_EQ(window->runningJobCount(), 0);
    EXPECT_FALSE(busy());
    EXPECT_LT(window->thumbnailCount(), presetCountForTests) << "the thumbnail chain stopped";
}

TEST_F(MainWindowTest, ExportsStillRenderingOrWaitingAtQuitAreWritten)
{
    loadPhoto(300, 200);
    const QString first = folder.filePath("at-quit.png");
    const QString second = folder.filePath("waiting-at-quit.png");
    window->exportTo(first);
    window->exportTo(second);
    ASSERT_GT(window->runningJobCount(), 0);
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "prepareForExit", Qt::DirectConnection));
    // No event has been served since the exports were asked for: the files
    // are written by the exit itself, before the window (and its queued
    // results) goes; the second had to wait for the first.
    EXPECT_EQ(QImage(first).size(), QSize(300, 200));
    EXPECT_EQ(QImage(second).size(), QSize(300, 200));
    EXPECT_TRUE(boxes->boxes.empty()) << "the loop has ended: a box would stand without its window";
    EXPECT_EQ(window->runningJobCount(), 0);
    EXPECT_FALSE(busy());
}

// The system makes no thread (pthread_create's EAGAIN) for the export's
// render or for its writer: the export fails with a box, nothing is left
// counted as running, the next export starts, and the exit does not wait
// for an end that never comes.
TEST_F(MainWindowTest, AnExportWhoseThreadCannotStartFailsAndFreesItsPlace)
{
    const auto startsExceptRenders = [](QThread& thread) {
        if (!qobject_cast<kxengine::ProcessImaging*>(&thread)) {
            thread.start();
        }
    };
    const auto startsExceptWriters = [](QThread& thread) {
        if (qobject_cast<kxengine::ProcessImaging*>(&thread)) {
            thread.start();
        }
    };
    const struct {
        const char* name;
        std::function<void(QThread&)> start;
        const char* failure;
    } cases[] = {
        {"the render", startsExceptRenders, "could not be rendered"},
        {"the writer", startsExceptWriters, "could not start the writing"},
    };
    loadPhoto(300, 200);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    const auto startsAll = window->startThread;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->boxes.clear();
        window->startThread = c.start;
        const QString lost = folder.filePath(QStringLiteral("lost.png"));
        window->exportTo(lost);
        ASSERT_TRUE(settle());
        EXPECT_EQ(window->runningJobCount(), 0);
        EXPECT_FALSE(busy());
        ASSERT_EQ(boxes->count("Export Failed"), 1);
        EXPECT_TRUE(boxes->boxes.back().text.contains(QString::fromLatin1(c.failure)))
            << boxes->boxes.back().text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(lost));

        window->startThread = startsAll;
        const QString next = folder.filePath(QStringLiteral("next.png"));
        window->exportTo(next);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes->count("Export Successfully"), 1) << "the export's place was free again";
        EXPECT_EQ(QImage(next).size(), QSize(300, 200));
        QFile::remove(next);
    }

    // At quit, with an export asked for whose render cannot start.
    window->startThread = startsExceptRenders;
    window->exportTo(folder.filePath(QStringLiteral("at-quit.png")));
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "prepareForExit", Qt::DirectConnection));
    EXPECT_EQ(window->runningJobCount(), 0);
    EXPECT_FALSE(busy());
}

// Two hundred panel actions as fast as the events come: releases, typed
// values, presets and exports. Only a few previews render at a time, the
// exports are all written, memory stays near that of one full-size render,
// and the last request's picture is the one shown.
TEST_F(MainWindowTest, AFloodOfPanelActionsKeepsThreadsAndMemoryBounded)
{
    // What the photo costs opened and exported once: its sources, the warm
    // blocks of the load and one full-size render.
    ASSERT_TRUE(processstatus::resetPeakResident()) << "the kernel does not reset the peak resident size";
    const long before = processstatus::statusValue("VmRSS");
    loadPhoto(2400, 1600);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(settle());
    window->exportTo(folder.filePath("single.png"));
    ASSERT_TRUE(settle());
    const long single = processstatus::statusValue("VmHWM") - before;
    ASSERT_GT(single, 0);

    auto* list = widget<QListWidget>(*window, "listWidget");
    const char* const fields[] = {"exposure_contrastSlider_2", "exposure_saturationSlider_2"};
    const int threadsBefore = int(processstatus::statusValue("Threads"));
    int peakThreads = threadsBefore;
    int peakJobs = 0;
    const auto sample = [&] {
        peakThreads = std::max(peakThreads, int(processstatus::statusValue("Threads")));
        peakJobs = std::max(peakJobs, window->runningJobCount());
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(1);

    ASSERT_TRUE(processstatus::resetPeakResident());
    QStringList exports;
    for (int i = 0; i < 200; ++i) {
        switch (i % 8) {
        case 0:
        case 6:
            dragSlider("exposure_compensationSlider", 200 + 7 * i);
            break;
        case 2:
            dragSlider(i % 16 == 2 ? "exposure_contrastSlider" : "exposure_saturationSlider", i % 200 - 100);
            break;
        case 3:
        case 4:
            typeIntoField(field(fields[i % 2]), QString::number(i % 60 - 30));
            break;
        case 5:
            emit list->clicked(list->model()->index(i % presetCountForTests, 0));
            break;
        default:
            if (i % 50 == 7) {
                exports.append(folder.filePath(QStringLiteral("flood-%1.png").arg(i)));
                window->exportTo(exports.back());
            } else {
                dragSlider("exposure_lightnessSlider", i % 100 - 50);
            }
            break;
        }
        sample();
        QCoreApplication::processEvents();
    }
    // The last action: a release whose picture differs from the one before.
    const kxengine::ProcessingSettings previousRecord = currentSettings;
    dragSlider("exposure_compensationSlider", 450);
    const kxengine::ProcessingSettings newestRecord = currentSettings;
    ASSERT_TRUE(settle());
    sampler.stop();
    const long flood = processstatus::statusValue("VmHWM") - before;

    // The previews and one export at a time; besides them only the file
    // writes of the exports before it.
    EXPECT_LE(peakJobs, MainWindow::previewJobLimit + 1);
    EXPECT_LE(peakThreads - threadsBefore, MainWindow::previewJobLimit + 3);
    if (processstatus::residentSizesAreTheProgramsOwn) {
        EXPECT_LE(flood, 2 * single) << "MB: " << (flood >> 10) << " in the flood, " << (single >> 10)
                                     << " opened and exported once";
    }

    EXPECT_FALSE(busy());
    EXPECT_EQ(boxes->count("Export Successfully"), exports.size() + 1);
    for (const QString& path : exports) {
        EXPECT_EQ(QImage(path).size(), QSize(2400, 1600)) << path.toStdString();
    }
    const QImage expected = renderLikeAJob(previewSource, newestRecord);
    ASSERT_NE(expected, renderLikeAJob(previewSource, previousRecord));
    EXPECT_EQ(window->lastPreviewResult(), expected);
    EXPECT_EQ(shown(widget<PixLabel>(*window, "image_label")), expected.convertToFormat(QImage::Format_RGB32));
}
