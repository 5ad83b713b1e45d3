// The sample buffer an interactive editing tool lets a stage fill, and the
// tool and provider behind it. A stage given a buffer whose provider's
// subscriber has a non-zero edit ID copies its data into the buffer of the
// subscriber's buffer type. The application never creates one of these.
#pragma once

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

class EditSubscriber {
public:
    explicit EditSubscriber(int editingType) : editingType(editingType) {}
    virtual ~EditSubscriber() = default;

    void setEditID(int id, int newBufferType)
    {
        editID = id;
        bufferType = newBufferType;
    }
    int getEditID() const { return editID; }
    int getEditingType() const { return editingType; }
    int getBufferType() const { return bufferType; }

private:
    int editID = 0;
    int editingType;
    int bufferType = EditBufferPlane;
};

class EditDataProvider {
public:
    virtual ~EditDataProvider() = default;
    void setSubscriber(EditSubscriber* newSubscriber) { subscriber = newSubscriber; }
    void clearSubscriber() { subscriber = nullptr; }
    EditSubscriber* getSubscriber() const { return subscriber; }

private:
    EditSubscriber* subscriber = nullptr;
};

// The buffers are the caller's, sized to the picture the stage works on.
class EditSampleBuffer {
public:
    explicit EditSampleBuffer(EditDataProvider* provider) : provider(provider) {}

    // The current subscriber's edit ID; 0 without provider or subscriber.
    int getEditID() const
    {
        const EditSubscriber* subscriber = provider ? provider->getSubscriber() : nullptr;
        return subscriber ? subscriber->getEditID() : 0;
    }
    EditSubscriber* getSubscriber() const { return provider ? provider->getSubscriber() : nullptr; }

    EditDataProvider* provider;
    Imagefloat* image = nullptr;
    LabPlanes* lab = nullptr;
    PlanarWhateverData<float> plane;
};

} // namespace kxengine
