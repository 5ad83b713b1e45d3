// The render queue: previews a few at a time with only the newest waiting,
// exports one at a time in order and never behind previews, and a dropped
// request giving back its source.
#include "app/renderqueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kxengine/params/processingsettings.h"
#include "kxengine/sources/initialimage.h"

namespace {

// A source that only counts the references held on it.
class CountedSource : public kxengine::InitialImage {
public:
    std::string sourceName() const override { return "counted"; }
    cmsHPROFILE inputIccProfile() const override { return nullptr; }
    kxengine::FramesData* frameMetadata() const override { return nullptr; }
    kxengine::ImageSource* asImageSource() override { return nullptr; }
    void addReference() override { ++references; }
    void releaseReference() override { --references; }
    int references = 0;
};

// Requests are told apart by the label their delivery writes. A started
// request's job is gone at once, as if its render had taken it.
struct Queue {
    explicit Queue(int previewLimit) : queue(previewLimit) {}

    // Asks for a render the way the window does; what starts then.
    std::vector<std::string> ask(RenderQueue::Kind kind, const char* label)
    {
        RenderQueue::Request request;
        request.kind = kind;
        request.job = std::make_unique<kxengine::ProcessingJobImpl>(&source, kxengine::ProcessingSettings(), true);
        request.deliver = [this, label](const QImage&) { delivered.push_back(label); };
        queue.add(std::move(request));
        return start();
    }

    // Takes what may start now; the labels of those, in order.
    std::vector<std::string> start()
    {
        delivered.clear();
        for (RenderQueue::Request next = queue.takeStartable(); next.job; next = queue.takeStartable()) {
            next.deliver(QImage());
        }
        return delivered;
    }

    CountedSource source;
    RenderQueue queue;
    std::vector<std::string> delivered;
};

using Labels = std::vector<std::string>;
constexpr RenderQueue::Kind preview = RenderQueue::Kind::preview;
constexpr RenderQueue::Kind fullSize = RenderQueue::Kind::fullSize;

} // namespace

TEST(RenderQueueTest, PreviewsBeyondTheLimitWaitAndOnlyTheNewestOfThemStarts)
{
    Queue q(2);
    EXPECT_EQ(q.ask(preview, "p1"), Labels{"p1"});
    EXPECT_EQ(q.ask(preview, "p2"), Labels{"p2"});
    for (const char* label : {"p3", "p4", "p5"}) {
        EXPECT_EQ(q.ask(preview, label), Labels{}) << label;
    }
    EXPECT_TRUE(q.queue.previewWaiting());
    EXPECT_EQ(q.source.references, 1) << "p3 and p4 were replaced and gave their source back";
    EXPECT_EQ(q.start(), Labels{}) << "both previews still run";

    q.queue.ended(preview);
    EXPECT_EQ(q.start(), Labels{"p5"});
    EXPECT_FALSE(q.queue.previewWaiting());
    EXPECT_EQ(q.queue.running(preview), 2);
    q.queue.ended(preview);
    q.queue.ended(preview);
    EXPECT_EQ(q.queue.running(preview), 0);
    q.queue.ended(preview);
    EXPECT_EQ(q.queue.running(preview), 0) << "an end too many counts nothing";
    EXPECT_EQ(q.source.references, 0);
}

TEST(RenderQueueTest, ExportsRunOneAtATimeInOrderAndNeverWaitForPreviews)
{
    Queue q(2);
    q.ask(preview, "p1");
    q.ask(preview, "p2");
    EXPECT_EQ(q.ask(preview, "p3"), Labels{});
    EXPECT_EQ(q.ask(fullSize, "e1"), Labels{"e1"}) << "the previews are at their limit; the export starts all the same";
    EXPECT_EQ(q.ask(fullSize, "e2"), Labels{});
    EXPECT_EQ(q.ask(fullSize, "e3"), Labels{});
    EXPECT_EQ(q.queue.exportsWaiting(), 2);
    EXPECT_EQ(q.queue.running(fullSize), 1);

    q.queue.ended(preview);
    EXPECT_EQ(q.start(), Labels{"p3"});
    q.queue.ended(fullSize);
    EXPECT_EQ(q.start(), Labels{"e2"});
    q.queue.ended(fullSize);
    EXPECT_EQ(q.start(), Labels{"e3"});
    EXPECT_EQ(q.queue.exportsWaiting(), 0);
    EXPECT_EQ(q.source.references, 0) << "every job was handed out";
}

TEST(RenderQueueTest, ADroppedWaitingPreviewGivesItsSourceBack)
{
    Queue q(1);
    EXPECT_EQ(q.ask(preview, "p1"), Labels{"p1"});
    EXPECT_EQ(q.ask(preview, "p2"), Labels{});
    ASSERT_EQ(q.source.references, 1);
    q.queue.dropWaitingPreview();
    EXPECT_EQ(q.source.references, 0);
    q.queue.ended(preview);
    EXPECT_EQ(q.start(), Labels{});

    // A request without a job is no request.
    q.queue.add(RenderQueue::Request());
    EXPECT_FALSE(q.queue.previewWaiting());
}
