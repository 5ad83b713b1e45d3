// The editing interfaces: which buffer a subscriber gets, the averages under
// the pointer against a plain loop, and the notifications between provider
// and subscribers.

#include <gtest/gtest.h>

#include "kxengine/core/editsamplebuffer.h"

using namespace kxengine;

namespace {

// Counts the calls of editingLeft, so a test can see when the provider switches a subscriber off.
struct CountingSubscriber : EditSubscriber {
    using EditSubscriber::EditSubscriber;
    void editingLeft() override { ++left; }
    int left = 0;
};

class EditSampleBufferTest : public ::testing::Test {
protected:
    // The subscriber is attached here, so a test starts by choosing an edit ID and a buffer type.
    // subscriber and provider are declared before buffer, so they exist when it is built and
    // outlive it.
    EditSampleBufferTest() : buffer(&provider) { provider.setSubscriber(&subscriber); }

    void expectSamples(float v1, float v2, float v3)
    {
        EXPECT_FLOAT_EQ(provider.getSampleValue1(), v1);
        EXPECT_FLOAT_EQ(provider.getSampleValue2(), v2);
        EXPECT_FLOAT_EQ(provider.getSampleValue3(), v3);
    }

    EditSubscriber subscriber{0};
    EditDataProvider provider;
    EditSampleBuffer buffer;
};

// Mean of f(x, y) over the square of the sampling rule, positions inside
// width × height only.
template <typename F>
float plainMean(int x, int y, int size, int width, int height, F f)
{
    double sum = 0.0;
    int count = 0;
    // size / 2 rounds down, so an even square reaches one further to the left and top: size 3 at x
    // = 3 covers 2 to 4, size 4 at x = 0 covers −2 to 1, of which 0 and 1 count.
    for (int row = y - size / 2; row < y - size / 2 + size; ++row) {
        for (int col = x - size / 2; col < x - size / 2 + size; ++col) {
            if (row >= 0 && row < height && col >= 0 && col < width) {
                sum += f(col, row);
                ++count;
            }
        }
    }
    return count ? static_cast<float>(sum / count) : 0.f;
}

// Distinct for each position of the small buffers used here, since two positions share a value
// only when their x differs by a multiple of 10 or they are the same.
float planeValue(int x, int y) { return static_cast<float>(x * 3 + y * 10); }

} // namespace

TEST_F(EditSampleBufferTest, ABufferThatIsNotReadySamplesMinusOne)
{
    subscriber.setEditID(5, EditBufferPlane);
    buffer.resizeForCurrent(8, 6);
    ASSERT_TRUE(buffer.hasBuffer());
    // A value other than −1 goes in first, so the check shows that sampling wrote it.
    provider.setSampleValue1(3.f);
    buffer.sampleAverage(2, 2, 3);
    expectSamples(-1.f, -1.f, -1.f);
}

TEST_F(EditSampleBufferTest, PlaneAveragesSkipPositionsOutside)
{
    subscriber.setEditID(5, EditBufferPlane);
    buffer.resizeForCurrent(8, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            buffer.plane.rows[y][x] = planeValue(x, y);
        }
    }
    buffer.ready = true;
    const struct {
        int x, y, size;
    } points[] = {{3, 2, 3}, {0, 0, 4}, {7, 5, 5}, {4, 3, 1}, {20, 20, 3}};
    for (const auto& p : points) {
        // At (0, 0) with size 4 the four positions inside hold 0, 3, 10 and 13, mean 6.5. The
        // square at (20, 20) has no position inside and gives 0, unlike the −1 of a buffer that is
        // not ready. A plane has one channel, so the other two values are −1.
        buffer.sampleAverage(p.x, p.y, p.size);
        expectSamples(plainMean(p.x, p.y, p.size, 8, 6, planeValue), -1.f, -1.f);
    }
}

TEST_F(EditSampleBufferTest, ImageAndLabBuffersAverageEachChannel)
{
    subscriber.setEditID(1, EditBufferImage);
    buffer.resizeForCurrent(5, 4);
    ASSERT_NE(buffer.image, nullptr);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            buffer.image->r(y)[x] = planeValue(x, y);
            buffer.image->g(y)[x] = 2.f * planeValue(x, y);
            buffer.image->b(y)[x] = -1.f;
        }
    }
    buffer.ready = true;
    // Columns 3 and 4 of rows 2 and 3 are inside: (29 + 32 + 39 + 42) / 4 = 35.5, and 71 for g.
    buffer.sampleAverage(4, 3, 3);
    const float mean = plainMean(4, 3, 3, 5, 4, planeValue);
    expectSamples(mean, 2.f * mean, -1.f);

    subscriber.setEditID(1, EditBufferLab);
    buffer.resizeForCurrent(5, 4);
    EXPECT_EQ(buffer.image, nullptr);
    ASSERT_NE(buffer.lab, nullptr);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            buffer.lab->L[y][x] = planeValue(x, y);
            buffer.lab->a[y][x] = 1.f;
            buffer.lab->b[y][x] = 2.f;
        }
    }
    EXPECT_FALSE(buffer.ready) << "every resize clears ready";
    buffer.ready = true;
    buffer.sampleAverage(1, 1, 2);
    expectSamples(plainMean(1, 1, 2, 5, 4, planeValue), 1.f, 2.f);
}

TEST_F(EditSampleBufferTest, LabPlanesAreKeptOnlyForTheSameSize)
{
    subscriber.setEditID(1, EditBufferLab);
    buffer.resizeForCurrent(6, 4);
    const LabPlanes* first = buffer.lab.get();
    buffer.resizeForCurrent(6, 4);
    EXPECT_EQ(buffer.lab.get(), first);
    buffer.resizeForCurrent(7, 4);
    ASSERT_NE(buffer.lab, nullptr);
    EXPECT_EQ(buffer.lab->width, 7);
    EXPECT_EQ(buffer.lab->height, 4);
}

TEST_F(EditSampleBufferTest, OnlyEditingTypeZeroHasABuffer)
{
    EditSubscriber other(1);
    other.setEditID(3, EditBufferPlane);
    subscriber.setEditID(3, EditBufferPlane);
    buffer.resizeForCurrent(4, 4);
    ASSERT_TRUE(buffer.hasBuffer());
    // hasBuffer follows the current subscriber's editing type, so it turns false before the resize
    // releases the memory.
    provider.setSubscriber(&other);
    EXPECT_FALSE(buffer.hasBuffer()) << "whatever buffers exist";
    buffer.resizeForCurrent(4, 4);
    EXPECT_EQ(buffer.plane.data, nullptr) << "the buffers are released";
    // This also drops the pointer to other, which ends with the test body while the provider lives
    // on in the fixture.
    provider.clearSubscriber();
    EXPECT_EQ(buffer.getEditID(), 0);
    EXPECT_FALSE(buffer.hasBuffer());
    buffer.ready = true;
    buffer.sampleAverage(0, 0, 1);
    expectSamples(-1.f, -1.f, -1.f);
}

TEST(EditDataProvider, ASubscriberIsSwitchedOffWhenReplacedOrNotified)
{
    CountingSubscriber first(0), second(0);
    EditDataProvider provider;
    provider.notifySubscriber();
    provider.setSubscriber(&first);
    EXPECT_EQ(first.left, 0);
    provider.setSubscriber(&second);
    EXPECT_EQ(first.left, 1);
    // Notifying calls editingLeft on second but leaves it attached, as the getSubscriber check
    // shows.
    provider.notifySubscriber();
    EXPECT_EQ(second.left, 1);
    EXPECT_EQ(provider.getSubscriber(), &second);
    EXPECT_EQ(provider.imagePosition.x, -1);
    EXPECT_EQ(provider.getObject(), 0);
    first.action = EditActionPicking;
    EXPECT_TRUE(first.isPicking());
    EXPECT_FALSE(first.isDragging());
}
