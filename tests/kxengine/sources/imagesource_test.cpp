// Reference counting of image sources and the answers of the base operations.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/LUT.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/sources/imagesource.h"
#include "kxengine/sources/stdimagesource.h"

using namespace kxengine;

namespace {

// Reports its own destruction through a counter owned by the test, so a deletion can still be seen
// once the object is gone. The counter must outlive the source, and it is atomic because the last
// release may come from any thread.
class TrackedSource : public StdImageSource {
public:
    explicit TrackedSource(std::atomic<int>& destroyed) : destroyed(destroyed) {}
    ~TrackedSource() override { ++destroyed; }

private:
    std::atomic<int>& destroyed;
};

// An outer image that keeps the do-nothing reference hooks.
class PlainInitialImage : public InitialImage {
public:
    explicit PlainInitialImage(bool& destroyed) : destroyed(destroyed) {}
    ~PlainInitialImage() override { destroyed = true; }
    std::string sourceName() const override { return "plain"; }
    cmsHPROFILE inputIccProfile() const override { return nullptr; }
    FramesData* frameMetadata() const override { return nullptr; }
    ImageSource* asImageSource() override { return nullptr; }

private:
    bool& destroyed;
};

// What a job does with its source: one reference for as long as it lives.
class SourceHolder {
public:
    explicit SourceHolder(ImageSource* source) : source(source) { source->addReference(); }
    // A copy takes a reference of its own, because its destructor will give one back. With a plain
    // pointer copy the count would reach zero while other holders still point at the source.
    SourceHolder(const SourceHolder& other) : source(other.source) { source->addReference(); }
    // A memberwise assignment would overwrite the pointer without releasing the old source or
    // adding a reference to the new one, so assignment is ruled out.
    SourceHolder& operator=(const SourceHolder&) = delete;
    ~SourceHolder() { source->releaseReference(); }

private:
    ImageSource* source;
};

} // namespace

TEST(ImageSourceReferences, NewSourceStartsAtOneAndLastReleaseDeletes)
{
    std::atomic<int> destroyed{0};
    auto* source = new TrackedSource(destroyed);
    EXPECT_EQ(source->referenceCountNow(), 1);
    EXPECT_EQ(source->asImageSource(), source);
    // The count goes from 1 to 2 and back to 1; the creator's reference keeps the source alive in
    // between.
    source->addReference();
    source->releaseReference();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(source->referenceCountNow(), 1);
    // This gives back the creator's reference. From here on the pointer dangles, and only the
    // external counter may be read.
    source->releaseReference();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(ImageSourceReferences, InitialImageHooksNeverDelete)
{
    bool destroyed = false;
    auto* image = new PlainInitialImage(destroyed);
    image->addReference();
    image->releaseReference();
    // Two releases against one addition would use up a counted object that starts at one; here
    // they do nothing, so the test has to delete the image itself.
    image->releaseReference();
    EXPECT_FALSE(destroyed);
    delete image;
    EXPECT_TRUE(destroyed);
}

TEST(ImageSourceReferences, CopiesOnManyThreadsDeleteExactlyOnce)
{
    constexpr int threadCount = 8;
    constexpr int copiesPerThread = 2000;
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> destroyed{0};
        auto* source = new TrackedSource(destroyed);
        {
            const SourceHolder original(source);
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (int t = 0; t < threadCount; ++t) {
                threads.emplace_back([&] {
                    // The threads spin until all have been created, so that their additions and
                    // releases overlap as much as possible.
                    while (!go.load()) {
                    }
                    std::vector<SourceHolder> copies;
                    // Without the reservation the vector would copy its holders each time it grew,
                    // as they have no move constructor, and add further reference traffic to the
                    // 2,000 copies.
                    copies.reserve(copiesPerThread);
                    for (int i = 0; i < copiesPerThread; ++i) {
                        copies.push_back(original);
                    }
                });
            }
            go = true;
            for (std::thread& t : threads) {
                t.join();
            }
            // The 8 × 2,000 = 16,000 copies died with their threads' vectors. What remains is the
            // creator's reference and the one held by `original`; a lost update would show as
            // another number.
            EXPECT_EQ(source->referenceCountNow(), 2);
        }
        EXPECT_EQ(destroyed.load(), 0);
        // The creator's reference and the jobs' last ones race for the delete.
        std::vector<std::unique_ptr<SourceHolder>> last;
        for (int t = 0; t < threadCount; ++t) {
            // The creator's reference is still held here, so the holders can be built without
            // danger of deletion. The count rises from 1 to 9.
            last.push_back(std::make_unique<SourceHolder>(source));
        }
        std::atomic<bool> start{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            // `t` is captured by value because the loop goes on changing it. Each thread resets
            // only its own element, so the vector needs no lock.
            threads.emplace_back([&last, &start, t] {
                while (!start.load()) {
                }
                last[t].reset();
            });
        }
        start = true;
        // One of nine competing releases. Any of them may be the last, so the source must not be
        // touched after this line.
        source->releaseReference();
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(destroyed.load(), 1);
    }
}

TEST(ImageSourceBase, AnswersOfTheBaseOperations)
{
    std::atomic<int> destroyed{0};
    auto* source = new TrackedSource(destroyed);
    // The qualified name bypasses virtual dispatch and asks the base class itself; the unqualified
    // call below reaches the answer of the derived class.
    EXPECT_DOUBLE_EQ(source->ImageSource::reservedRealQuery36(), 1.0);
    EXPECT_DOUBLE_EQ(source->reservedRealQuery36(), 0.0);

    std::vector<double> curve{1.0, 0.25, 0.5, 0.75};
    // Whatever comes in, four values or none, is replaced by a single 0.0.
    source->matchedToneCurve(ColorManagementSettings(), curve);
    EXPECT_EQ(curve, std::vector<double>{0.0});
    std::vector<double> empty;
    source->matchedToneCurve(ColorManagementSettings(), empty);
    EXPECT_EQ(empty, std::vector<double>{0.0});

    // Arbitrary start values: the base version must leave both arguments as they were.
    int w = 7, h = 9;
    source->ImageSource::fullDimensions(w, h, 1);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
    source->releaseReference();
}

TEST(ImageSourceBase, ChannelHistogramsClearOnlyTablesWithStorage)
{
    std::atomic<int> destroyed{0};
    auto* source = new TrackedSource(destroyed);
    // Two tables of different sizes and one without storage, to show that each is cleared over its
    // own length.
    LUT<unsigned> red(16), green, blue(4);
    for (int i = 0; i < 16; ++i) {
        red[i] = 100u + i;
    }
    for (int i = 0; i < 4; ++i) {
        blue[i] = 7u;
    }
    source->channelHistograms(red, green, blue);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(red[i], 0u) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(blue[i], 0u) << i;
    }
    // The table without storage must stay that way; clearing must not allocate it.
    EXPECT_EQ(green.getSize(), 0u);
    source->releaseReference();
}
