/*
 * Holds renders back until a slot is free: add stores a request, takeStartable moves one out and
 * counts it. Each job handed out needs one ended call of its kind, or its slot stays taken.
 */
#include "app/renderqueue.h"

#include <utility>

void RenderQueue::add(Request request)
{
    if (!request.job) {
        return;
    }
    if (request.kind == Kind::preview) {
        waitingPreview = std::move(request);
    } else {
        waitingExports.push_back(std::move(request));
    }
}

RenderQueue::Request RenderQueue::takeStartable()
{
    Request next;
    // An export first: it never waits behind previews.
    if (runningFullSize == 0 && !waitingExports.empty()) {
        next = std::move(waitingExports.front());
        waitingExports.pop_front();
        ++runningFullSize;
    } else if (runningPreviews < previewLimit && waitingPreview.job) {
        next = std::move(waitingPreview);
        // A moved-from deliver or refusal may still hold its captures; a fresh Request releases
        // them.
        waitingPreview = Request();
        ++runningPreviews;
    }
    return next;
}

void RenderQueue::ended(Kind kind)
{
    int& count = kind == Kind::preview ? runningPreviews : runningFullSize;
    if (count > 0) {
        --count;
    }
}
