// Main window: starting render jobs and receiving preview results. Previews
// and exports go through the render queue: a few previews at a time (the
// newest request waiting for a free one), exports one at a time and never
// behind previews. Each preview carries its number, so only the newest
// request's picture is shown and the busy indicator waits for it.
#include "app/mainwindow.h"

#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/forms/mainwindowform.h"
#include "app/messageboxlook.h"
#include "kxengine/pipeline/processimaging.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/stdimagesource.h"

using kxengine::currentSettings;

bool MainWindow::startRender(kxengine::StdImageSource* source, const kxengine::ProcessingSettings& settings,
                             double scale, std::function<void(const QImage&)> deliver)
{
    if (!source || !acceptingJobs) {
        return false;
    }
    RenderQueue::Request request;
    request.job = std::make_unique<kxengine::ProcessingJobImpl>(source, settings, true, scale);
    request.deliver = std::move(deliver);
    launchRender(std::move(request), false);
    return true;
}

void MainWindow::launchRender(RenderQueue::Request request, bool queued)
{
    // The job took its own reference on the source and its own copy of the
    // record; the run deletes it on the worker thread.
    auto* thread = new kxengine::ProcessImaging(request.job.release(), nullptr);
    const std::function<void(const QImage&)> deliver = std::move(request.deliver);
    // Queued: the signal comes from the worker, the receiver lives here.
    connect(thread, &kxengine::ProcessImaging::emitResultImage, this, [deliver](QImage image) { deliver(image); });
    // Arrives after the picture, so a shown result does not clear it.
    connect(thread, &kxengine::ProcessImaging::emitRenderStatus, this,
            [this](const QString& status) { statusBar()->showMessage(status); });
    // Counted as running until this is served, which comes after the
    // picture: what waits starts only once a render has really ended.
    const RenderQueue::Kind kind = request.kind;
    connect(thread, &QThread::finished, this, [this, queued, kind] {
        --activeRenders;
        if (queued) {
            renderQueue.ended(kind);
            startWaitingRenders();
        }
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    if (!threadStarted(*thread)) {
        // No end will come: the request is over now, its job never ran, and
        // it gets a failed render's null picture, queued as the thread would
        // have sent it. The caller's loop takes what may start next.
        delete thread->job;
        delete thread;
        if (queued) {
            renderQueue.ended(kind);
        }
        QMetaObject::invokeMethod(this, [deliver] { deliver(QImage()); }, Qt::QueuedConnection);
        return;
    }
    // Threads that ended and were deleted leave null pointers behind.
    jobThreads.erase(std::remove_if(jobThreads.begin(), jobThreads.end(),
                                    [](const QPointer<kxengine::ProcessImaging>& t) { return t.isNull(); }),
                     jobThreads.end());
    jobThreads.append(thread);
    ++activeRenders;
    ++launchedRenders;
}

bool MainWindow::threadStarted(QThread& thread)
{
    if (startThread) {
        startThread(thread);
    }
    // One that already ended did start.
    return thread.isRunning() || thread.isFinished();
}

void MainWindow::startWaitingRenders()
{
    // The exports were given up: what waits for them is dropped with the window.
    if (exportsStopped) {
        return;
    }
    // The waiting preview is always the newest request; once that is
    // withdrawn (the photo went) or the program ends, nobody would see it.
    if (renderQueue.previewWaiting() && (!acceptingJobs || !previewRequests.pending())) {
        renderQueue.dropWaitingPreview();
        previewRequests.invalidate();
        updateBusyIndicator();
    }
    // Exports asked for still render at the end, to be written.
    for (RenderQueue::Request next = renderQueue.takeStartable(); next.job; next = renderQueue.takeStartable()) {
        const QString refused = next.refusal ? next.refusal() : QString();
        if (!refused.isEmpty()) {
            // Refused before it renders: the photo and the panel stay.
            renderQueue.ended(next.kind);
            exportFinished(false, refused);
            continue;
        }
        launchRender(std::move(next), true);
    }
}

void MainWindow::keepTrackOf(QList<QPointer<QThread>>& threads, QThread* thread)
{
    threads.erase(std::remove_if(threads.begin(), threads.end(), [](const QPointer<QThread>& t) { return t.isNull(); }),
                  threads.end());
    threads.append(thread);
}

void MainWindow::startJob(bool forExport)
{
    kxengine::StdImageSource* source = forExport ? fullSizeSource : previewSource;
    if (!source) {
        return;
    }
    if (!forExport) {
        // This render supersedes any that a pending change still asked for.
        previewRenderTimer->stop();
    }
    if (!acceptingJobs) {
        if (!forExport) {
            previewRequests.invalidate();
        }
        updateBusyIndicator();
        return;
    }
    RenderQueue::Request request;
    request.job =
        std::make_unique<kxengine::ProcessingJobImpl>(source, currentSettings, true, forExport ? 1.0 : previewScale);
    if (forExport) {
        // The path goes with the job: a later dialog does not redirect it.
        const QString path = exportPath;
        request.kind = RenderQueue::Kind::fullSize;
        request.deliver = [this, path](const QImage& image) { onExportResult(path, image); };
        // The photo's size as it is now: another photo may be open by the time it starts.
        int width = 0;
        int height = 0;
        source->fullDimensions(width, height, 0);
        request.refusal = [this, path, record = currentSettings, width, height] {
            return exportMemoryRefusal(path, record, width, height);
        };
        ++pendingExports;
    } else {
        const JobSequence::Ticket ticket = previewRequests.start();
        request.kind = RenderQueue::Kind::preview;
        request.deliver = [this, ticket](const QImage& image) { onPreviewResult(ticket, image); };
    }
    renderQueue.add(std::move(request));
    startWaitingRenders();
    updateBusyIndicator();
}

void MainWindow::onPreviewResult(quint64 sequence, QImage image)
{
    if (!previewRequests.finish(sequence)) {
        // An older request's picture, or one for a photo that is gone.
        return;
    }
    onPreviewResultShown(image);
    updateBusyIndicator();
}

void MainWindow::onPreviewResultShown(QImage image)
{
    if (image.isNull()) {
        // The views keep the last good picture rather than going blank.
        statusBar()->showMessage(tr("The preview could not be rendered; the previous picture is still shown."));
        return;
    }
    // The form has no status bar; one appears with the first failure only.
    if (auto* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->clearMessage();
    }
    lastResult = image;
    showFilteredImage(image);
}

void MainWindow::updateBusyIndicator()
{
    ui->progressBar->setVisible(previewRequests.pending() || pendingExports > 0);
}

void MainWindow::waitForRunningJobs()
{
    for (const QPointer<kxengine::ProcessImaging>& thread : jobThreads) {
        if (thread) {
            thread->wait();
        }
    }
}

int MainWindow::runningJobCount() const
{
    return activeRenders;
}

int MainWindow::showMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons, QWidget* parent,
                               QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    giveMessageBoxLook(box);
    return runMessageBox ? runMessageBox(box) : box.exec();
}
