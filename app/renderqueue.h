// The preview and export renders of the main window that wait for a thread.
// Previews run a few at a time, and of those asked for beyond that only the
// newest waits: it replaces an older waiting one, whose picture would never
// be shown. Exports run one at a time in the order asked, whatever the
// previews do, so that the memory of only one full-size render is in use.
// Thumbnails are their own chain of one and do not pass here.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include <QImage>

#include "kxengine/pipeline/processingjob.h"

class RenderQueue {
public:
    enum class Kind { preview, fullSize };

    // A render asked for. The job holds the source and the record as they
    // were then; deliver gets the picture on the GUI thread.
    struct Request {
        Kind kind = Kind::preview;
        std::unique_ptr<kxengine::ProcessingJobImpl> job;
        std::function<void(const QImage&)> deliver;
        // Asked right before the render starts, with the memory as it is
        // then (an export queued behind another is judged once that one is
        // done): why it may not start, or empty when it may.
        std::function<QString()> refusal;
    };

    explicit RenderQueue(int previewLimit) : previewLimit(previewLimit) {}

    // Queues request; a waiting preview is replaced by a newer one.
    void add(Request request);
    // The next request that may start now, counted as running from here on;
    // one without a job when none may.
    Request takeStartable();
    // A render that takeStartable handed out has ended.
    void ended(Kind kind);
    // The waiting preview goes (with its job and so its source reference).
    void dropWaitingPreview() { waitingPreview = Request(); }

    int running(Kind kind) const { return kind == Kind::preview ? runningPreviews : runningFullSize; }
    bool previewWaiting() const { return waitingPreview.job != nullptr; }
    int exportsWaiting() const { return int(waitingExports.size()); }

private:
    int previewLimit;
    int runningPreviews = 0;
    int runningFullSize = 0;
    Request waitingPreview;
    std::deque<Request> waitingExports;
};
