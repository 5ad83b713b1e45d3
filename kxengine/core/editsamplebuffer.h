// The sample buffer an interactive editing tool lets a stage fill, and the
// tool (subscriber) and provider behind it. A stage given a buffer whose
// provider's subscriber has a non-zero edit ID copies its data at that point
// of its chain into the buffer of the subscriber's buffer type, and the
// provider reads averages under the pointer back. The application never
// creates any of these.
#pragma once

#include <memory>

#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/planarwhateverdata.h"

namespace kxengine {

// Buffer types of EditSubscriber::getBufferType.
enum EditBufferType : int {
    EditBufferImage = 0,
    EditBufferLab = 1,
    EditBufferPlane = 2,
};

// Values of EditSubscriber::action.
enum EditAction : int {
    EditActionNone = 0,
    EditActionDragging = 1,
    EditActionPicking = 2,
};

class EditSubscriber {
public:
    // editingType 0 is the one that samples a buffer.
    explicit EditSubscriber(int editingType) : editingType(editingType) {}
    virtual ~EditSubscriber() = default;

    // Notifications; the defaults do nothing, and switchOff hands on to
    // editingLeft.
    virtual void editingEntered() {}
    virtual void editingLeft() {}
    virtual void switchOff() { editingLeft(); }

    // What the tool does with the pointer; the defaults use none of it.
    virtual bool mouseOver(int modifiers) { return (void)modifiers, false; }
    virtual bool button1Pressed(int modifiers) { return (void)modifiers, false; }
    virtual bool button1Released() { return false; }
    virtual bool button2Pressed(int modifiers) { return (void)modifiers, false; }
    virtual bool button3Pressed(int modifiers) { return (void)modifiers, false; }
    virtual bool drag1(int modifiers) { return (void)modifiers, false; }
    virtual bool drag2(int modifiers) { return (void)modifiers, false; }
    virtual bool drag3(int modifiers) { return (void)modifiers, false; }
    virtual bool pick1(bool picked) { return (void)picked, false; }
    virtual bool pick2(bool picked) { return (void)picked, false; }
    virtual bool pick3(bool picked) { return (void)picked, false; }

    void setEditID(int id, int newBufferType)
    {
        editID = id;
        bufferType = newBufferType;
    }
    int getEditID() const { return editID; }
    int getEditingType() const { return editingType; }
    int getBufferType() const { return bufferType; }
    bool isDragging() const { return action == EditActionDragging; }
    bool isPicking() const { return action == EditActionPicking; }

    int action = EditActionNone;

private:
    int editID = 0;
    int editingType;
    int bufferType = EditBufferPlane;
};

// A pair of coordinates of the pointer.
struct EditPosition {
    int x;
    int y;
};

class EditDataProvider {
public:
    EditDataProvider() = default;
    virtual ~EditDataProvider() = default;

    // The previous subscriber, if any, is switched off first.
    virtual void setSubscriber(EditSubscriber* newSubscriber);
    virtual void clearSubscriber() { subscriber = nullptr; }
    // Switches the current subscriber off, if any.
    virtual void notifySubscriber();
    EditSubscriber* getSubscriber() const { return subscriber; }

    int getObject() const { return object; }
    void setObject(int index) { object = index; }
    float getSampleValue1() const { return sampleValues[0]; }
    float getSampleValue2() const { return sampleValues[1]; }
    float getSampleValue3() const { return sampleValues[2]; }
    void setSampleValue1(float v) { sampleValues[0] = v; }
    void setSampleValue2(float v) { sampleValues[1] = v; }
    void setSampleValue3(float v) { sampleValues[2] = v; }

    EditPosition screenPosition{-1, -1};
    EditPosition imagePosition{-1, -1};
    EditPosition screenDelta{0, 0};
    EditPosition imageDelta{0, 0};
    EditPosition previousScreenDelta{0, 0};
    EditPosition previousImageDelta{0, 0};

private:
    EditSubscriber* subscriber = nullptr;
    float sampleValues[3] = {0.f, 0.f, 0.f};
    int object = 0;
};

// Owns its buffers: resize makes the one of a subscriber's type, the stage
// fills it and sets ready, sampleAverage reads it.
class EditSampleBuffer {
public:
    explicit EditSampleBuffer(EditDataProvider* provider) : provider(provider) {}
    ~EditSampleBuffer();
    EditSampleBuffer(const EditSampleBuffer&) = delete;
    EditSampleBuffer& operator=(const EditSampleBuffer&) = delete;

    // The current subscriber's edit ID; 0 without provider or subscriber.
    int getEditID() const
    {
        const EditSubscriber* subscriber = getSubscriber();
        return subscriber ? subscriber->getEditID() : 0;
    }
    EditSubscriber* getSubscriber() const { return provider ? provider->getSubscriber() : nullptr; }

    // What a stage fills for the current subscriber: its image (buffer type
    // 0, with pixels) or its plane (type 2, with data) when its edit ID is
    // non-zero; null otherwise. The stage sets ready once it has filled it.
    Imagefloat* imageToFill();
    PlanarWhateverData<float>* planeToFill();

    // The buffer of the current subscriber's type exists; false without a
    // subscriber or for one whose editing type is not 0.
    bool hasBuffer() const;
    // Prepares the buffer of subscriber's type at width × height and frees
    // the others; a subscriber of another editing type frees them all; no
    // subscriber only clears ready. Every resize clears ready.
    void resize(int width, int height, EditSubscriber* subscriber);
    void resizeForCurrent(int width, int height) { resize(width, height, getSubscriber()); }
    void releaseBuffers();
    // The provider's three sample values: the means over the size × size
    // square around (x, y) (integer half size), positions outside skipped;
    // −1 each when the buffer is not ready. A plane fills value 1 only.
    void sampleAverage(int x, int y, int size);

    EditDataProvider* provider;
    std::unique_ptr<Imagefloat> image;
    std::unique_ptr<LabPlanes> lab;
    PlanarWhateverData<float> plane;
    bool ready = false;
};

} // namespace kxengine
