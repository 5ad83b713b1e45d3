// The editing interfaces' buffer handling and the pointer averages.
#include "kxengine/core/editsamplebuffer.h"

#include <algorithm>

namespace kxengine {

namespace {

// The part of the size × size square around (x, y) inside width × height.
struct SampleSquare {
    // x0 and y0 are inside the square, x1 and y1 just past it.
    int x0, y0, x1, y1;
    SampleSquare(int x, int y, int size, int width, int height)
    {
        // Computed in long long because a pointer position near the int limits would overflow.
        // With x = 1, size = 5 and width = 10, left is −1, so x0 becomes 0 and x1 becomes 4:
        // columns 0 to 3 count.
        const long long left = static_cast<long long>(x) - size / 2;
        const long long top = static_cast<long long>(y) - size / 2;
        x0 = static_cast<int>(std::clamp<long long>(left, 0, width));
        y0 = static_cast<int>(std::clamp<long long>(top, 0, height));
        x1 = static_cast<int>(std::clamp<long long>(left + std::max(size, 0), 0, width));
        y1 = static_cast<int>(std::clamp<long long>(top + std::max(size, 0), 0, height));
    }
};

// The mean of rows[y][x] over the square; 0 when no position counts.
template <typename Rows>
float squareMean(const Rows& rows, const SampleSquare& square)
{
    // Summing in double keeps small samples from being rounded away in a large square.
    double sum = 0.0;
    long long count = 0;
    for (int y = square.y0; y < square.y1; ++y) {
        for (int x = square.x0; x < square.x1; ++x) {
            sum += rows[y][x];
            ++count;
        }
    }
    return count ? static_cast<float>(sum / static_cast<double>(count)) : 0.f;
}

} // namespace

void EditDataProvider::setSubscriber(EditSubscriber* newSubscriber)
{
    // The outgoing subscriber hears of it while it is still the current one. Passing the same
    // subscriber again switches it off too, whereas clearSubscriber drops it without a call.
    if (subscriber) {
        subscriber->switchOff();
    }
    subscriber = newSubscriber;
}

void EditDataProvider::notifySubscriber()
{
    // The subscriber stays set; only its switchOff runs.
    if (subscriber) {
        subscriber->switchOff();
    }
}

EditSampleBuffer::~EditSampleBuffer() = default;

namespace {

bool bufferOfType(const EditSampleBuffer& buffer, int type)
{
    switch (type) {
    case EditBufferImage:
        return buffer.image != nullptr;
    case EditBufferLab:
        return buffer.lab != nullptr;
    case EditBufferPlane:
        return buffer.plane.data != nullptr;
    // Unknown types have no buffer, including the −1 that sampleAverage uses when there is no
    // subscriber.
    default:
        return false;
    }
}

} // namespace

Imagefloat* EditSampleBuffer::imageToFill()
{
    const EditSubscriber* subscriber = getSubscriber();
    const bool wanted = subscriber && subscriber->getEditID() != 0 && subscriber->getBufferType() == EditBufferImage;
    // An image object can exist without pixels, so its width is tested as well as the pointer.
    return wanted && image && image->getWidth() > 0 ? image.get() : nullptr;
}

PlanarWhateverData<float>* EditSampleBuffer::planeToFill()
{
    const EditSubscriber* subscriber = getSubscriber();
    const bool wanted = subscriber && subscriber->getEditID() != 0 && subscriber->getBufferType() == EditBufferPlane;
    // The plane is a member rather than a pointer, so its data tells whether it is allocated.
    return wanted && plane.data ? &plane : nullptr;
}

bool EditSampleBuffer::hasBuffer() const
{
    const EditSubscriber* subscriber = getSubscriber();
    if (!subscriber || subscriber->getEditingType() != 0) {
        return false;
    }
    return bufferOfType(*this, subscriber->getBufferType());
}

// The type comes from the argument, while hasBuffer and sampleAverage ask the provider's current
// subscriber. After a change to a subscriber of another buffer type, resize has to run again
// before they find a buffer.
void EditSampleBuffer::resize(int width, int height, EditSubscriber* subscriber)
{
    if (subscriber) {
        if (subscriber->getEditingType() != 0) {
            releaseBuffers();
            return;
        }
        const int type = subscriber->getBufferType();
        if (type == EditBufferImage) {
            if (image) {
                image->allocate(width, height);
            } else {
                image = std::make_unique<Imagefloat>(width, height);
            }
        } else {
            image.reset();
        }
        if (type == EditBufferLab) {
            if (!lab || lab->width != width || lab->height != height) {
                // Freeing the old planes first avoids holding both sizes at once, and leaves lab
                // null should the new allocation throw.
                lab.reset();
                lab = std::make_unique<LabPlanes>(width, height);
            }
        } else {
            lab.reset();
        }
        if (type == EditBufferPlane) {
            plane.allocate(width, height);
        } else if (plane.data) {
            plane.allocate(0, 0);
        }
    }
    // Even at an unchanged size the old samples no longer count; sampleAverage reports −1 until a
    // stage has filled the buffer and set ready.
    ready = false;
}

void EditSampleBuffer::releaseBuffers()
{
    image.reset();
    lab.reset();
    plane.allocate(0, 0);
    ready = false;
}

void EditSampleBuffer::sampleAverage(int x, int y, int size)
{
    const EditSubscriber* subscriber = getSubscriber();
    const int type = subscriber ? subscriber->getBufferType() : -1;
    if (!ready || !subscriber || !bufferOfType(*this, type)) {
        if (provider) {
            provider->setSampleValue1(-1.f);
            provider->setSampleValue2(-1.f);
            provider->setSampleValue3(-1.f);
        }
        return;
    }
    // A plane sets only v1, so the other two reach the provider as −1.
    float v1 = -1.f, v2 = -1.f, v3 = -1.f;
    if (type == EditBufferLab) {
        lab->getSquareAverage(v1, v2, v3, x, y, size);
    } else if (type == EditBufferPlane) {
        v1 = squareMean(plane.rows, SampleSquare(x, y, size, plane.getWidth(), plane.getHeight()));
    } else {
        // One square serves all three channels, as they share the image's size. If it lies wholly
        // outside, the means are 0, not the −1 that stands for no reading.
        const SampleSquare square(x, y, size, image->getWidth(), image->getHeight());
        v1 = squareMean(image->r, square);
        v2 = squareMean(image->g, square);
        v3 = squareMean(image->b, square);
    }
    if (provider) {
        provider->setSampleValue1(v1);
        provider->setSampleValue2(v2);
        provider->setSampleValue3(v3);
    }
}

} // namespace kxengine
